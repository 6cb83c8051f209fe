#pragma once

#include <cstdint>
#include <string>

namespace vendrik {

// Where the text a browser shows of the output first differs from that of the input.
struct TextDifference {
    enum class Kind {
        Lost,    // the input shows text that the output does not
        Gained,  // the output shows text that the input did not (a part that hid it is gone)
        Changed, // both show text there, but not the same
    };
    Kind kind = Kind::Changed;
    // The 1-based lines, as text editors count them, where the difference begins in each; for
    // text lost at the end of the output, the output's last line, and so on.
    std::int64_t inputLine = 1;
    std::int64_t outputLine = 1;
    // What each shows from there: a few dozen bytes of text, spaces run together; empty where
    // it shows nothing more.
    std::string inputSample;
    std::string outputSample;

    bool operator==(const TextDifference&) const = default;
};

// Why a run that must keep the text refuses its output: "a browser would show less text than
// of the input, from input line 30 (output line 12)", "... more text ...", "... other text ...".
std::string TextDifferenceReason(const TextDifference& difference);

} // namespace vendrik
