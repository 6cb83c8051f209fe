#pragma once

#include "engine/run/CleaningReport.h"

#include <string>

namespace vendrik {

// What --report prints after an input: tab-separated rows, each named by its first field, so
// that `awk -F'\t' '$1 == "header"'` picks the rows of the header table; lines starting with
// "#" name the columns for people. Headers and file names come last in their rows, with tabs,
// backslashes and other control bytes written as \t, \\ and \xHH. Ends with an empty line.
//
//   report  in.htm  out.htm
//   #       removed left    header
//   header  12      0       style=
//   total   12      0
//   #       in      out
//   bytes   15477   9021
//   passes  3
//   #       line    end     header          (only when a value ran to the end)
//   runaway 17      >       <span
//   #       line    kind    to              (only when a browser hides part of the output)
//   hidden  40      comment end             (left open: hidden to the end of the page)
//   hidden  35      comment 172             (a comment holding another's start, up to 172)
//   #       kind    in      out             (only when a browser would show other text of
//   text    lost    30      12               the output than of the input: lost, gained or
//                                            changed, from those input and output lines)
//   #       from                            (only when the text was not compared from there
//   unchecked 4000                           on: the input ran too far ahead of the output)
//   #       line    lines                   (only when --repeat stopped at its pass limit
//   unfinished 12   4                        with headers left: the first line, and how many)
std::string ReportTable(const std::string& input, const std::string& output,
                        const CleaningReport& report);

// The warning for a value that ran to the end of `input`, without the program's name:
// "in.htm:17: no \">\" ends the value of \"<span\"; everything after it was dropped", or for
// a block entry "in.htm:3: no \"-->\" ends the block of \"<!--...-->\"; ...".
std::string RunawayWarning(const std::string& input, const RunawayValue& runaway);

// The word --report gives a text difference of `kind`: "lost", "gained" or "changed".
std::string TextKindWord(TextDifference::Kind kind);

// The warning for an output that a browser shows other text of than of the input, without the
// program's name: "out.htm:12: a browser shows less text here than in the input: \"Total\"
// where line 30 of the input shows \"Sales Total\"", with the advice to clean completely when
// `advise`.
std::string TextDifferenceWarning(const std::string& output, const TextDifference& difference,
                                  bool advise);

// The warning for a repeating run that stopped at its pass limit with headers left in
// `output`, without the program's name: "out.htm:12: still holds a garbage header after 100
// passes, the most --repeat makes (so do 3 more lines); clean the output again to remove the
// rest".
std::string PassLimitWarning(const std::string& output, const PassLimitReached& limit);

// The word --report gives a hidden part of `kind`: "comment", "declaration", "tag", "style",
// "script", "title" or "textarea".
std::string HiddenKindWord(HiddenPart::Kind kind);

// The warning for a part of `output` that a browser hides, without the program's name:
// "out.htm:40: a comment opens here (\"<!--\") and nothing closes it, so a browser shows
// nothing of the page from here on", or for a comment that holds another's start
// "out.htm:35: a comment opens here (\"<!--\") and runs on over the start of another to line
// 172, so a browser hides everything up to there", followed, when `advise`, by "; clean with
// --recommended --keep-line-ends --repeat".
std::string HiddenPartWarning(const std::string& output, const HiddenPart& hidden, bool advise);

// The warning for an output whose folder could not be flushed to disk after it was put in place,
// without the program's name: "out.htm: the cleaned file is in place, but its folder could not
// be flushed to disk (Input/output error); a power cut now could still bring back the old file".
std::string FolderSyncWarning(const std::string& output, const std::string& reason);

} // namespace vendrik
