#pragma once

#include <string_view>

namespace vendrik {

// The rest of an input, one line at a time, as the line cleaner reads ahead through it.
class LineSource {
public:
    virtual ~LineSource() = default;

    // True when no further line can be read.
    virtual bool AtEnd() = 0;
    // Reads and consumes the next line, without its line end. Requires !AtEnd().
    // The bytes stay valid until the next ReadLine() call; AtEnd() does not disturb them.
    virtual std::string_view ReadLine() = 0;
};

} // namespace vendrik
