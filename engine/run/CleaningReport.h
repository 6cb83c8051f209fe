#pragma once

#include "engine/page/HiddenText.h"
#include "engine/page/TextDifference.h"
#include "engine/search/HeaderList.h"
#include "engine/search/Terminator.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vendrik {

// What one header of the list did in a run.
struct HeaderTally {
    std::string header;
    std::int64_t removed = 0; // occurrences removed, with their values, over all passes
    std::int64_t left = 0;    // occurrences in the output, counted line by line as written
};

// A value that did not end before the input did, so that everything after it was dropped.
struct RunawayValue {
    std::string header;
    Terminator terminator; // the end that was looked for and never found (None: see `end`)
    // The 1-based line of the input where the header stood, counting CR LF, a lone CR and a
    // lone LF each as one line end, as text editors do.
    std::int64_t line;
    // For a block entry START...END: the END that never came (the terminator is then None).
    std::string end = {};
};

// What a runaway value waited for and never met: the one description of a missing end that
// every front end words in its own way.
struct MissingEnd {
    enum class Kind {
        Quote,       // a double quote ended a value begun by `x:str="` or `class="`
        SingleQuote, // a single quote
        Space,       // the space after an unquoted value
        Angle,       // the ">" of a tag
        BlockEnd,    // the END of a block entry START...END
    };
    Kind kind;
    std::string text; // the literal end: "\"", "'", " ", ">", or the block entry's END

    // True for a block entry's END, false for the end of a value.
    bool IsBlock() const { return kind == Kind::BlockEnd; }

    bool operator==(const MissingEnd&) const = default;
};

// What `runaway` waited for: its block entry's END when it has one, else its terminator (a
// terminator of None, which no value runs away with, counts as ">").
MissingEnd MissingEndOf(const RunawayValue& runaway);

// A repeating run that stopped at its pass limit (CleaningOptions::passLimit) with headers still
// in lines that its last pass changed: cleaning the output again removes more.
struct PassLimitReached {
    int passes; // the passes made: the limit
    // The first line of the output that still holds a header, 1-based, counting CR LF, a lone
    // CR and a lone LF each as one line end, as text editors do.
    std::int64_t line;
    std::int64_t lines; // the lines written that still hold one
};

// What a cleaning run did, for people to read and for scripts to check.
struct CleaningReport {
    // One row per entry of the header list, in list order (repeated and empty entries too).
    std::vector<HeaderTally> headers;
    std::int64_t bytesIn = 0;  // the input's size
    std::int64_t bytesOut = 0; // the bytes the run wrote (or would have, had the output opened)
    int passes = 1;            // the passes over the text: more than one only when repeating
    std::vector<RunawayValue> runaways; // in the order they were met
    // Without kept line ends: the lone LFs read as ordinary bytes inside lines. A text editor
    // shows each as a line end, so any at all mean lines that only keeping line ends cleans
    // one by one.
    std::int64_t lineFeedsInLines = 0;
    // What a browser hides of the output (see HiddenTextGuard::Hidden()): the part that
    // nothing in it closes, so that nothing of the page shows from there on, the last one open
    // at the end; else the first comment that holds the start of another, which hides the page
    // up to its end (its endLine). Nothing when the output reads as it should, or when there
    // was no output to write.
    std::optional<HiddenPart> hidden;
    // Where the text a browser shows of the output first differs from that of the input (see
    // TextCheck), if it does; nothing when they show the same, or when there was no output.
    std::optional<TextDifference> textDifference;
    // The input line from which on the text was not compared, where the input ran too far
    // ahead of the output for the check to hold (see TextCheck::kMostAhead).
    std::optional<std::int64_t> textUnchecked;
    // Why the output's folder could not be flushed to disk once the new output was in its
    // place (the system's reason), or "" when it was. The run has succeeded, and the new file is
    // there and complete; only a power cut right after it could still bring back the old one.
    std::string folderSyncFailure;
    // Set when repeating stopped at the pass limit with headers left (see PassLimitReached);
    // their occurrences are then in the `left` counts too.
    std::optional<PassLimitReached> passLimit;

    // A report with one zeroed row for each entry of `headers`.
    static CleaningReport For(const HeaderList& headers);

    std::int64_t TotalRemoved() const;
    std::int64_t TotalLeft() const;
};

} // namespace vendrik
