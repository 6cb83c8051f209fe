/*
 * Puts the results of a cleaning run into words: one tab-separated table for scripts and a set of
 * one-line warnings for people. The functions keep no state and only return text; printing it is
 * left to the caller. ReportTable builds its lines with Row, which joins fields as they are, so
 * free text such as file names and headers goes through Escaped first. The warnings start with the
 * file they speak of, and with a line number where there is one.
 */
#include "cli/RunReport.h"

#include <cstdio>

namespace vendrik {
namespace {

// `text` with what would break a tab-separated line written as escapes.
std::string Escaped(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters below. As unsigned values they reach the last branch, so UTF-8 text is kept
        // as it is.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t') {
            escaped += "\\t";
        } else if (c == '\\') {
            // Doubled so that a backslash followed by "t" in a name can be told from a tab.
            escaped += "\\\\";
        } else if (byte < 0x20 || byte == 0x7f) {
            // Room for the backslash, the "x", two digits and the closing NUL: a line feed becomes
            // \x0a.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            escaped += hex;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// Joins the fields with tabs and ends the line: "bytes", "10", "7" become one line with two tabs.
// The fields must hold no raw tab or line feed. The first must not be empty, since an empty row is
// how the loop knows that no tab is due yet; the callers here all start with a fixed word.
std::string Row(std::initializer_list<std::string> fields)
{
    std::string row;
    for (const std::string& field : fields) {
        row += row.empty() ? field : '\t' + field;
    }
    return row + '\n';
}

// The end a runaway value waited for, as the table writes it: a space by name, so that the
// field is never blank, any other end as it stands.
std::string EndField(const MissingEnd& missing)
{
    return missing.kind == MissingEnd::Kind::Space ? "space" : Escaped(missing.text);
}

// The end a runaway value waited for, as a warning names it.
std::string EndWords(const MissingEnd& missing)
{
    // The kinds that leave the switch are shown by their own text in double quotes, the others by
    // a name, as a quoted quote or space would be hard to read.
    switch (missing.kind) {
    case MissingEnd::Kind::Quote:
        return "double quote";
    case MissingEnd::Kind::SingleQuote:
        return "single quote";
    case MissingEnd::Kind::Space:
        return "space";
    case MissingEnd::Kind::Angle:
    case MissingEnd::Kind::BlockEnd:
        break;
    }
    return '"' + missing.text + '"';
}

} // namespace

std::string ReportTable(const std::string& input, const std::string& output,
                        const CleaningReport& report)
{
    using std::to_string;
    std::string table = Row({"report", Escaped(input), Escaped(output)});
    // Rows that start with "#" name the columns of the rows after them.
    table += Row({"#", "removed", "left", "header"});
    for (const HeaderTally& row : report.headers) {
        table += Row({"header", to_string(row.removed), to_string(row.left), Escaped(row.header)});
    }
    table += Row({"total", to_string(report.TotalRemoved()), to_string(report.TotalLeft())});
    table += Row({"#", "in", "out"});
    table += Row({"bytes", to_string(report.bytesIn), to_string(report.bytesOut)});
    table += Row({"passes", to_string(report.passes)});
    // This section and those after it are written only when there is something to tell, so a
    // reader has to go by the first field of a row and not by its position.
    if (!report.runaways.empty()) {
        table += Row({"#", "line", "end", "header"});
        for (const RunawayValue& runaway : report.runaways) {
            table += Row({"runaway", to_string(runaway.line), EndField(MissingEndOf(runaway)),
                          Escaped(runaway.header)});
        }
    }
    if (report.hidden) {
        // Where the hidden part ends: the line of its late end, or the end of the page.
        const HiddenPart& hidden = *report.hidden;
        table += Row({"#", "line", "kind", "to"});
        // An end line of 0 means that the part is never closed, which the table writes as "end".
        table += Row({"hidden", to_string(hidden.line), HiddenKindWord(hidden.kind),
                      hidden.endLine != 0 ? to_string(hidden.endLine) : "end"});
    }
    if (report.textDifference) {
        const TextDifference& text = *report.textDifference;
        table += Row({"#", "kind", "in", "out"});
        table += Row({"text", TextKindWord(text.kind), to_string(text.inputLine),
                      to_string(text.outputLine)});
    }
    if (report.textUnchecked) {
        table += Row({"#", "from"});
        table += Row({"unchecked", to_string(*report.textUnchecked)});
    }
    if (report.passLimit) {
        table += Row({"#", "line", "lines"});
        table += Row({"unfinished", to_string(report.passLimit->line),
                      to_string(report.passLimit->lines)});
    }
    // The empty line closes the table, so that the tables of several inputs stay apart.
    return table + '\n';
}

std::string TextKindWord(TextDifference::Kind kind)
{
    switch (kind) {
    case TextDifference::Kind::Lost:
        return "lost";
    case TextDifference::Kind::Gained:
        return "gained";
    case TextDifference::Kind::Changed:
        break;
    }
    return "changed";
}

std::string TextDifferenceWarning(const std::string& output, const TextDifference& difference,
                                  bool advise)
{
    // An empty sample becomes the bare word nothing, which the missing quotes tell from a page
    // that really shows "nothing". Escaping keeps control characters in a sample from breaking the
    // warning into several lines.
    const auto shown = [](const std::string& sample) {
        if (sample.empty()) {
            return std::string("nothing");
        }
        std::string quoted(1, '"');
        quoted += Escaped(sample);
        quoted += '"';
        return quoted;
    };
    std::string what;
    switch (difference.kind) {
    case TextDifference::Kind::Lost:
        what = "a browser shows less text here than in the input: ";
        break;
    case TextDifference::Kind::Gained:
        what = "a browser shows text here that the input did not show: ";
        break;
    case TextDifference::Kind::Changed:
        what = "a browser shows other text here than in the input: ";
        break;
    }
    return output + ":" + std::to_string(difference.outputLine) + ": " + what +
           shown(difference.outputSample) + " where line " + std::to_string(difference.inputLine) +
           " of the input shows " + shown(difference.inputSample) +
           (advise ? "; clean with --recommended --keep-line-ends --repeat" : "");
}

std::string RunawayWarning(const std::string& input, const RunawayValue& runaway)
{
    const MissingEnd missing = MissingEndOf(runaway);
    const char* what = missing.IsBlock() ? "block" : "value";
    // The line is one of the input, unlike in the warnings that point into the output.
    return input + ':' + std::to_string(runaway.line) + ": no " + EndWords(missing) + " ends the " +
           what + " of \"" + runaway.header + "\"; everything after it was dropped";
}

std::string PassLimitWarning(const std::string& output, const PassLimitReached& limit)
{
    // The count includes the line that the warning names, so that one is taken off: 1 adds
    // nothing, 2 gives "1 more line" and 4 gives "3 more lines".
    const std::int64_t more = limit.lines - 1;
    const std::string others =
        more == 0 ? ""
                  : " (so do " + std::to_string(more) + (more == 1 ? " more line)" : " more lines)");
    return output + ':' + std::to_string(limit.line) + ": still holds a garbage header after " +
           std::to_string(limit.passes) + " passes, the most --repeat makes" + others +
           "; clean the output again to remove the rest";
}

std::string HiddenKindWord(HiddenPart::Kind kind)
{
    // The word is a field of the table and also the tag name in HiddenPartWarning, so a new
    // wording changes both.
    return std::string(NameOf(kind));
}

std::string HiddenPartWarning(const std::string& output, const HiddenPart& hidden, bool advise)
{
    std::string what;
    switch (hidden.kind) {
    case HiddenPart::Kind::Comment:
        // Only a comment has a wording for an end that comes late. It finishes with the line
        // number, which "up to there" in the second half of the sentence refers to.
        what = hidden.endLine != 0
                   ? "a comment opens here (\"<!--\") and runs on over the start of another to "
                     "line " + std::to_string(hidden.endLine)
                   : "a comment opens here (\"<!--\") and nothing closes it";
        break;
    case HiddenPart::Kind::BogusComment:
        what = "a declaration opens here (\"<!\" or \"<?\") and no \">\" closes it";
        break;
    case HiddenPart::Kind::Tag:
        what = "a tag opens here (\"<\") and no \">\" closes it";
        break;
    case HiddenPart::Kind::Style:
    case HiddenPart::Kind::Script:
    case HiddenPart::Kind::Title:
    case HiddenPart::Kind::Textarea:
        // The four elements share one sentence, with the name and the closing text looked up by
        // kind.
        what = "a <" + HiddenKindWord(hidden.kind) + "> opens here and no \"" +
               std::string(CloserOf(hidden.kind)) + "\" closes it";
        break;
    }
    // A text box shows what follows it as its text; every other part shows nothing of it, up
    // to its end when it has one.
    const char* const shown = hidden.endLine != 0
                                  ? ", so a browser hides everything up to there"
                              : hidden.kind == HiddenPart::Kind::Textarea
                                  ? ", so a browser shows the rest of the page as text in a box"
                                  : ", so a browser shows nothing of the page from here on";
    // The parts join into one sentence: the position, what was opened, what a browser makes of it
    // and, if asked for, the advice.
    return output + ':' + std::to_string(hidden.line) + ": " + what + shown +
           (advise ? "; clean with --recommended --keep-line-ends --repeat" : "");
}

std::string FolderSyncWarning(const std::string& output, const std::string& reason)
{
    // There is no line number, as this concerns the file as a whole.
    return output + ": the cleaned file is in place, but its folder could not be flushed to disk (" +
           reason + "); a power cut now could still bring back the old file";
}

} // namespace vendrik
