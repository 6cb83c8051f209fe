/*
 * Puts the result of a cleaning run into words for the user, in the windows' language. Line()
 * joins short pieces for the status bar, Table() builds the rich text of the tool tip, and the
 * other methods give plain sentences about one finding, some of which those two reuse. The methods
 * work from the report and options passed in and keep no state, so they can be called in any
 * order. A finding that the report does not have gives an empty string, which callers can join or
 * skip. Plain sentences may hold angle brackets and must be escaped before they go into rich text,
 * as Table() does.
 */
#include "ui/RunSummary.h"

#include "headers/HeaderText.h"
#include "ui/TextBytes.h"

#include <QStringList>

#include <algorithm>
#include <climits>
#include <initializer_list>

namespace vendrik {

namespace {

// A cell of a tool-tip table: its text (rich text) and whether it is aligned right.
struct Cell {
    // Inserted into the row as it is, so header bytes have to go through Code() first.
    QString text;
    bool right = false;
};

// One row of a tool-tip table, of header cells (th) or data cells (td).
QString TableRow(std::initializer_list<Cell> cells, bool heading = false)
{
    const QLatin1String tag(heading ? "th" : "td");
    QString row = QStringLiteral("<tr>");
    for (const Cell& cell : cells) {
        // One arg() call fills the places in a single pass: %1 serves the opening and the closing
        // tag, and a header that contains "%2" itself is not taken for a place to fill.
        row += QStringLiteral("<%1 align=\"%2\">%3</%1>")
                   .arg(tag, cell.right ? QLatin1String("right") : QLatin1String("left"),
                        cell.text);
    }
    return row + QStringLiteral("</tr>");
}

// Escaping makes a header such as <span show as text; unescaped, the tool tip would read it as a
// tag and the cell would look empty or upset the table.
QString Code(const std::string& bytes)
{
    return QStringLiteral("<code>") + BytesToText(bytes).toHtmlEscaped() +
           QStringLiteral("</code>");
}

// Leaves the table open: whoever starts with it has to append the closing tag after the last row,
// as Table() does for both of its tables.
const QLatin1String kTableStart("<table cellspacing=\"0\" cellpadding=\"2\">");

} // namespace

// Hidden() quotes this caption and the next one in its advice, so a change here changes the advice
// too. RemovedAndLeft() uses the shorter names "Keep line ends" and "Repeat", which are separate
// texts to translate.
QString RunSummary::KeepLineEndsCaption()
{
    return tr("Keep line ends (LF, CR LF, CR)");
}

QString RunSummary::RepeatCaption()
{
    return tr("Repeat while there is something to remove");
}

QString RunSummary::Line(const CleaningReport& report, const CleaningOptions& options)
{
    // A page that a browser hides comes first: the status bar may have room for little else.
    QString hidden;
    // An end line of 0 means that nothing closes the hidden part, so it runs to the end of the
    // page and there is no second line to name.
    if (report.hidden && report.hidden->endLine != 0) {
        hidden = tr("A browser hides lines %1 to %2 of the page. ")
                     .arg(report.hidden->line)
                     .arg(report.hidden->endLine);
    } else if (report.hidden) {
        hidden = tr("A browser hides the page from line %1. ").arg(report.hidden->line);
    }
    QString limit;
    if (report.passLimit) {
        // Filled in two steps: tr() puts the number of passes in place of %n and picks the plural
        // form of the translation, then arg() fills in the line.
        limit = tr("; repeating stopped at %n passes, headers left from line %1", nullptr,
                   report.passLimit->passes)
                    .arg(report.passLimit->line);
    }
    return hidden + RemovedAndLeft(report, options) + RunawaysInBrief(report, false) +
           RunawaysInBrief(report, true) + limit;
}

QString RunSummary::RemovedAndLeft(const CleaningReport& report, const CleaningOptions& options)
{
    const QString removed = QString::number(report.TotalRemoved());
    const std::int64_t left = report.TotalLeft();
    if (left == 0) {
        return tr("Removed %1, left %2").arg(removed).arg(left);
    }
    // Repeating leaves nothing, so it helps whenever it is off. Lines ended by LF alone are one
    // line to a run that does not keep line ends: keeping them cleans each line.
    QStringList helping;
    // Advised when the run met line feeds inside what it took for one line; without them, keeping
    // line ends would not split anything further.
    if (!options.keepLineEnds && report.lineFeedsInLines > 0) {
        helping << tr("Keep line ends");
    }
    if (!options.repeat) {
        helping << tr("Repeat");
    }
    // With 3 headers left, Repeat off and no line feeds inside lines, the list holds one name and
    // the text ends in: tick “Repeat” to remove the rest. The default case is the empty list:
    // Repeat was already on, and keeping line ends was on too or would not help, so there is
    // nothing to advise.
    switch (helping.size()) {
    case 1:
        return tr("Removed %1, left %2: tick “%3” to remove the rest")
            .arg(removed)
            .arg(left)
            .arg(helping[0]);
    case 2:
        return tr("Removed %1, left %2: tick “%3” and “%4” to remove the rest")
            .arg(removed)
            .arg(left)
            .arg(helping[0], helping[1]);
    default:
        return tr("Removed %1, left %2").arg(removed).arg(left);
    }
}

QString RunSummary::RunawaysInBrief(const CleaningReport& report, bool blocks)
{
    // The status bar holds one short line: a few line numbers say where to look, the table in
    // the tool tip has them all.
    constexpr int kLinesShown = 3;
    QStringList lines;
    int count = 0;
    for (const RunawayValue& runaway : report.runaways) {
        if (MissingEndOf(runaway).IsBlock() != blocks) {
            continue;
        }
        // Counting goes on past the lines shown, because the text gives the full number and the
        // ellipsis depends on it.
        if (++count <= kLinesShown) {
            lines << QString::number(runaway.line);
        }
    }
    if (count == 0) {
        return QString();
    }
    if (count > kLinesShown) {
        lines << QStringLiteral("…");
    }
    const QString where = lines.join(QStringLiteral(", "));
    // One has a text of its own because English runs without a translator, and then %n is replaced
    // by the number but the noun is not inflected: it would read "1 blocks".
    if (count == 1) {
        return blocks ? tr("; 1 block does not end (line %1)").arg(where)
                      : tr("; 1 value does not end (line %1)").arg(where);
    }
    return blocks ? tr("; %n blocks do not end (lines %1)", nullptr, count).arg(where)
                  : tr("; %n values do not end (lines %1)", nullptr, count).arg(where);
}

// The order is the tally per header, passes and bytes, then the table of values and blocks without
// an end if there are any, and last the paragraphs on a hidden page and on the pass limit. Both
// exits append those paragraphs, so a new way out must do so too.
QString RunSummary::Table(const CleaningReport& report, const CleaningOptions& options)
{
    QString table = kTableStart + TableRow({{tr("Header")},
                                            {tr("Removed"), true},
                                            {tr("Left"), true}},
                                           true);
    for (const HeaderTally& row : report.headers) {
        table += TableRow({{Code(row.header)},
                           {QString::number(row.removed), true},
                           {QString::number(row.left), true}});
    }
    table += QStringLiteral("</table><p>") + tr("Passes: %1").arg(report.passes) +
             QStringLiteral("<br>") +
             tr("Bytes: %1 in, %2 out").arg(report.bytesIn).arg(report.bytesOut) +
             QStringLiteral("</p>");
    const QString hidden = Hidden(report, options);
    QString hiddenParagraph;
    // Either text may be empty and then gets no paragraph. They are escaped here because Hidden()
    // returns plain text that quotes tags.
    for (const QString& paragraph : {hidden, PassLimit(report)}) {
        if (!paragraph.isEmpty()) {
            hiddenParagraph += QStringLiteral("<p>") + paragraph.toHtmlEscaped() +
                               QStringLiteral("</p>");
        }
    }
    if (report.runaways.empty()) {
        return table + hiddenParagraph;
    }
    table += QStringLiteral("<p>") + tr("Everything after these was dropped:") +
             QStringLiteral("</p>") + kTableStart +
             TableRow({{tr("Header")}, {tr("Line"), true}, {tr("Missing end")}}, true);
    for (const RunawayValue& runaway : report.runaways) {
        table += TableRow({{Code(runaway.header)},
                           {QString::number(runaway.line), true},
                           {EndInTable(MissingEndOf(runaway))}});
    }
    return table + QStringLiteral("</table>") + hiddenParagraph;
}

// Quotes and the space are given as words, since the bare character would be hard to make out
// between quotation marks. The other ends are quoted literally and unescaped, so the result suits
// plain text; EndInTable() is its counterpart for rich text.
QString RunSummary::EndInSentence(const MissingEnd& missing)
{
    // After "no": Russian needs these in the genitive.
    switch (missing.kind) {
    case MissingEnd::Kind::Quote:
        return tr("double quote");
    case MissingEnd::Kind::SingleQuote:
        return tr("single quote");
    case MissingEnd::Kind::Space:
        return tr("space");
    case MissingEnd::Kind::Angle:
    case MissingEnd::Kind::BlockEnd:
        break;
    }
    return tr("“%1”", "a literal end in a sentence").arg(BytesToText(missing.text));
}

// The second argument of tr() keeps these entries apart from the same words in EndInSentence(), so
// that a translation can use another case in a table cell than after "no".
QString RunSummary::EndInTable(const MissingEnd& missing)
{
    switch (missing.kind) {
    case MissingEnd::Kind::Quote:
        return tr("double quote", "table cell");
    case MissingEnd::Kind::SingleQuote:
        return tr("single quote", "table cell");
    case MissingEnd::Kind::Space:
        return tr("space", "table cell");
    case MissingEnd::Kind::Angle:
    case MissingEnd::Kind::BlockEnd:
        break;
    }
    return QStringLiteral("<code>%1</code>").arg(BytesToText(missing.text).toHtmlEscaped());
}

// Plain text, one paragraph per entry in the report's order with a blank line between them; a
// report without any gives an empty string.
QString RunSummary::Runaways(const CleaningReport& report)
{
    QStringList paragraphs;
    for (const RunawayValue& runaway : report.runaways) {
        const MissingEnd missing = MissingEndOf(runaway);
        const QString header = BytesToText(runaway.header);
        if (missing.IsBlock()) {
            paragraphs << tr("The block “%1” on line %2 does not end: no %3 follows its start, so "
                             "everything after it was dropped.")
                              .arg(header)
                              .arg(runaway.line)
                              .arg(EndInSentence(missing));
        } else {
            paragraphs << tr("The value of “%1” on line %2 does not end: no %3 follows it, so "
                             "everything after it was dropped.")
                              .arg(header)
                              .arg(runaway.line)
                              .arg(EndInSentence(missing));
        }
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

// The phrases carry their article because they are put after "opens" in the sentences of Hidden().
// They are plain text with literal angle brackets.
QString RunSummary::HiddenKindInSentence(HiddenPart::Kind kind)
{
    switch (kind) {
    case HiddenPart::Kind::Comment:
        return tr("a comment (“<!--”)");
    case HiddenPart::Kind::BogusComment:
        return tr("a declaration (“<!” or “<?”)");
    case HiddenPart::Kind::Tag:
        return tr("a tag (“<”)");
    case HiddenPart::Kind::Style:
        return tr("a style sheet (“<style>”)");
    case HiddenPart::Kind::Script:
        return tr("a script (“<script>”)");
    case HiddenPart::Kind::Title:
        return tr("a title (“<title>”)");
    case HiddenPart::Kind::Textarea:
        return tr("a text box (“<textarea>”)");
    }
    // Reached by a value that no case names; the sentence still needs a noun.
    return tr("a tag (“<”)");
}

// Picks one of three sentences: a comment that closes late, a text box that shows the rest of the
// page as its content, or any other part that hides the rest. The end line is tested first, so the
// last two are for parts that nothing closes. With `withCure` false the text stops after the
// finding.
QString RunSummary::Hidden(const CleaningReport& report, const CleaningOptions& options,
                          bool withCure)
{
    if (!report.hidden) {
        return QString();
    }
    const HiddenPart& hidden = *report.hidden;
    const QString what = HiddenKindInSentence(hidden.kind);
    QString text;
    if (hidden.endLine != 0) {
        // Only a comment ends late: one that holds the start of another.
        text = tr("The cleaned page opens a comment (“<!--”) on line %1 with the start of another "
                  "inside it, so it runs on to line %2, and a browser shows nothing of the page "
                  "up to there.")
                   .arg(hidden.line)
                   .arg(hidden.endLine);
    } else if (hidden.kind == HiddenPart::Kind::Textarea) {
        text = tr("The cleaned page opens %1 on line %2 and nothing closes it, so a browser shows "
                  "the rest of the page as text in a box.")
                   .arg(what)
                   .arg(hidden.line);
    } else {
        text = tr("The cleaned page opens %1 on line %2 and nothing closes it, so a browser shows "
                  "nothing of the page from there on.")
                   .arg(what)
                   .arg(hidden.line);
    }
    if (withCure && AdvisesCompleteCleaning(report, options)) {
        text += QLatin1Char(' ') +
                tr("Clean it again with Rules > Recommended list, both modes, which also ticks "
                   "“%1” and “%2”.")
                    .arg(KeepLineEndsCaption(), RepeatCaption());
    }
    return text;
}

// Rebuilds the header list from the rows of the report, so the answer concerns the list that the
// reported run used, whatever the editor holds by now.
bool RunSummary::AdvisesCompleteCleaning(const CleaningReport& report,
                                         const CleaningOptions& options)
{
    HeaderList used;
    used.reserve(report.headers.size());
    for (const HeaderTally& row : report.headers) {
        used.push_back(row.header);
    }
    // The namespace has to be written out: inside the class the plain name finds this method,
    // which hides the free function and takes a report instead of a list.
    return vendrik::AdvisesCompleteCleaning(used, options);
}

// Gives two sentences, the first saying where the pages start to differ and the second quoting
// what each shows there. `charset` is what PageText() needs to turn the sampled bytes into text.
QString RunSummary::TextDifference(const CleaningReport& report, const QString& charset)
{
    if (!report.textDifference) {
        return QString();
    }
    // Qualified because within the class the name TextDifference means this method, not the type.
    const vendrik::TextDifference& difference = *report.textDifference;
    QString where;
    switch (difference.kind) {
    case vendrik::TextDifference::Kind::Lost:
        where = tr("A browser would show less text of the cleaned page than of the original, from "
                   "line %1 of the original (line %2 of the cleaned page) on.");
        break;
    case vendrik::TextDifference::Kind::Gained:
        where = tr("A browser would show text of the cleaned page that it does not show of the "
                   "original, from line %1 of the original (line %2 of the cleaned page) on.");
        break;
    case vendrik::TextDifference::Kind::Changed:
        where = tr("A browser would show other text of the cleaned page than of the original, "
                   "from line %1 of the original (line %2 of the cleaned page) on.");
        break;
    }
    where = where.arg(difference.inputLine).arg(difference.outputLine);
    const QString input = PageText(difference.inputSample, charset);
    const QString output = PageText(difference.outputSample, charset);
    QString what;
    // Decided by the samples and not by the kind: an empty one means there is nothing to quote
    // from that page. If the original has "Total" there and the cleaned page has no sample, the
    // text is: There the original shows “Total”, and the cleaned page nothing.
    if (output.isEmpty()) {
        what = tr("There the original shows “%1”, and the cleaned page nothing.").arg(input);
    } else if (input.isEmpty()) {
        what = tr("There the cleaned page shows “%1”, and the original nothing.").arg(output);
    } else {
        // Both samples go in with one arg() call, so page text that happens to contain "%2" is not
        // replaced by the other sample.
        what = tr("There the original shows “%1”, and the cleaned page “%2”.").arg(input, output);
    }
    return where + QLatin1Char(' ') + what;
}

// A warning about a run that succeeded: the new file already has its name, but that name is an
// entry in the folder, and until the folder is written to disk the entry may be lost with the
// power.
QString RunSummary::FolderSync(const CleaningReport& report)
{
    if (report.folderSyncFailure.empty()) {
        return QString();
    }
    return tr("The cleaned file is in place, but its folder could not be flushed to disk (%1). "
              "A power cut now could still bring back the old file.")
        .arg(BytesToText(report.folderSyncFailure));
}

// The line named is where the user can start looking, while the number of lines says how much is
// left; when that number is 1, a separate text leaves it out.
QString RunSummary::PassLimit(const CleaningReport& report)
{
    if (!report.passLimit) {
        return QString();
    }
    const PassLimitReached& limit = *report.passLimit;
    if (limit.lines == 1) {
        return tr("Repeating stopped after %1 passes, the most it makes: line %2 of the cleaned "
                  "page still holds a garbage header. Clean the cleaned page again to remove it.")
            .arg(limit.passes)
            .arg(limit.line);
    }
    // tr() takes its number as an int while the count is handled in 64 bits, so it is capped
    // first: 3000000000 lines are reported as 2147483647, where a bare cast would typically give a
    // negative number. %n is filled here and %1 and %2 by the arg() calls after it.
    return tr("Repeating stopped after %1 passes, the most it makes: line %2 of the cleaned page "
              "still holds a garbage header, and %n lines in all do. Clean the cleaned page "
              "again to remove the rest.",
              nullptr, static_cast<int>(std::min<std::int64_t>(limit.lines, INT_MAX)))
        .arg(limit.passes)
        .arg(limit.line);
}

} // namespace vendrik
