#pragma once

#include "engine/search/HeaderList.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vendrik::fuzz {

// A value that ran to the end of the input, as the reference sees it.
struct ReferenceRunaway {
    std::string header;
    char terminator; // 0 for a block entry
    std::int64_t line;
    std::string end = {}; // a block entry's END

    bool operator==(const ReferenceRunaway&) const = default;
};

// One pass of the reference cleaner over a whole text.
struct ReferencePass {
    std::string output;
    std::vector<std::int64_t> outputLines; // the input line of each output byte
    std::vector<std::int64_t> removed;     // per header entry
    std::vector<std::int64_t> left;        // per header entry, counted in the output lines
    std::vector<ReferenceRunaway> runaways;
};

// The whole cleaning of an in-memory input, written as plainly as the rules read: whole
// strings, searches from the start, no buffers and no progress. The engine is checked against
// it, so it shares no code with the engine. `inputLines` gives the input line of every byte
// of `input`; each byte of text carries its line along, so that runaway values can be placed.
ReferencePass ReferenceCleanPass(std::string_view input,
                                 const std::vector<std::int64_t>& inputLines,
                                 const HeaderList& headers, bool keepLineEnds);

// The block entries' pass of the reference over a whole input.
struct ReferenceBlocks {
    bool any = false;                      // the list has block entries
    HeaderList lineHeaders;                // the list with its block entries emptied
    std::string output;                    // the input without the spans
    std::vector<std::int64_t> outputLines; // the input line of each output byte
    std::vector<std::int64_t> spans;       // per header entry
    std::vector<ReferenceRunaway> runaways;
};

// Takes out of `input` (first cut at its first byte 26 unless `keepLineEnds`) the spans of the
// block entries of `headers`: the headers with text on both sides of their first "...".
ReferenceBlocks ReferenceBlockPass(std::string_view input, const HeaderList& headers,
                                   bool keepLineEnds);

// The input line of every byte of `input`, counting CR LF, a lone CR and a lone LF each as one
// line end.
std::vector<std::int64_t> EditorLines(std::string_view input);

// One classic pass over `input`: the block pass, then ReferenceCleanPass with lines counted
// from the input's bytes, line ends not kept.
std::string ReferenceClean(std::string_view input, const HeaderList& headers);

// The input as a run with an empty header list writes it: cut at its first byte 26, split into
// lines at CR and CR LF, every line followed by CR LF.
std::string WithCrLfLineEnds(std::string_view input);

} // namespace vendrik::fuzz
