#pragma once

#include <stdexcept>
#include <string>

namespace vendrik {

// The one exception type of the program. Its message is the exact text the user sees
// ("Cannot open file /tmp/a.htm", "Stream write error", ...); the error box adds the full stop.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

} // namespace vendrik
