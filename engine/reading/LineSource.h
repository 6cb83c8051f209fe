#pragma once

#include "engine/base/ByteBuffer.h"
#include "engine/reading/LineOrigins.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace vendrik {

// The rest of an input, one line at a time, as the line cleaner reads ahead through it.
class LineSource {
public:
    virtual ~LineSource() = default;

    // True when no further line can be read. Asking looks at the next byte of the input (or at
    // what ended it), so the block of the input that holds that byte counts as read from then
    // on, as LineReader::BlockPosition() tells. The line cleaner asks whenever it looks for the
    // end of a value, whether or not it reads ahead, and the progress a run reports after each
    // line depends on it: a source must not count more, or less, than this.
    virtual bool AtEnd() = 0;
    // Reads and consumes the next line, without its line end. Requires !AtEnd().
    // The bytes stay valid until the next ReadLine() call; AtEnd() does not disturb them.
    virtual std::string_view ReadLine() = 0;
    // The line end that ended the line ReadLine() returned last: "\r\n", "\r", "\n", or ""
    // when the input ended it.
    virtual std::string_view LineEnd() const = 0;
    // When the bytes that ReadLine() returned last were put together in memory of the source's
    // own (a line longer than what the source holds at a time), swaps that memory into `into`
    // and returns true: the bytes are then the caller's, in `into`, and a line of a gigabyte
    // need not be copied to be changed. Returns false, changing nothing, otherwise.
    virtual bool TakeLine(ByteBuffer& into) { return (void)into, false; }
    // The 1-based input line on which the line ReadLine() returned last began, counting CR LF,
    // a lone CR and a lone LF each as one line end, as text editors do.
    virtual std::int64_t LineNumber() const = 0;
    // Where the bytes of that line began in the input, by offset in the line, the first at 0,
    // when text was taken out of the input before the line was read (see LineOrigins). Empty
    // when the whole line began on LineNumber().
    virtual std::span<const LineOrigin> Origins() const { return {}; }
};

} // namespace vendrik
