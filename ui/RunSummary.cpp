#include "ui/RunSummary.h"

#include "ui/TextBytes.h"

#include <QStringList>

namespace vendrik {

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
    return RemovedAndLeft(report, options) + RunawaysInBrief(report, false) +
           RunawaysInBrief(report, true);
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
    if (!options.keepLineEnds && report.lineFeedsInLines > 0) {
        helping << tr("Keep line ends");
    }
    if (!options.repeat) {
        helping << tr("Repeat");
    }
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
    if (count == 1) {
        return blocks ? tr("; 1 block does not end (line %1)").arg(where)
                      : tr("; 1 value does not end (line %1)").arg(where);
    }
    return blocks ? tr("; %n blocks do not end (lines %1)", nullptr, count).arg(where)
                  : tr("; %n values do not end (lines %1)", nullptr, count).arg(where);
}

QString RunSummary::Table(const CleaningReport& report)
{
    QString table = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\"><tr><th align=\"left\">") +
                    tr("Header") + QStringLiteral("</th><th align=\"right\">") + tr("Removed") +
                    QStringLiteral("</th><th align=\"right\">") + tr("Left") +
                    QStringLiteral("</th></tr>");
    for (const HeaderTally& row : report.headers) {
        table += QStringLiteral("<tr><td><code>%1</code></td><td align=\"right\">%2</td>"
                                "<td align=\"right\">%3</td></tr>")
                     .arg(BytesToText(row.header).toHtmlEscaped())
                     .arg(row.removed)
                     .arg(row.left);
    }
    table += QStringLiteral("</table><p>") + tr("Passes: %1").arg(report.passes) +
             QStringLiteral("<br>") +
             tr("Bytes: %1 in, %2 out").arg(report.bytesIn).arg(report.bytesOut) +
             QStringLiteral("</p>");
    if (report.runaways.empty()) {
        return table;
    }
    table += QStringLiteral("<p>") + tr("Everything after these was dropped:") +
             QStringLiteral("</p><table cellspacing=\"0\" cellpadding=\"2\"><tr>"
                            "<th align=\"left\">") +
             tr("Header") + QStringLiteral("</th><th align=\"right\">") + tr("Line") +
             QStringLiteral("</th><th align=\"left\">") + tr("Missing end") +
             QStringLiteral("</th></tr>");
    for (const RunawayValue& runaway : report.runaways) {
        table += QStringLiteral("<tr><td><code>%1</code></td><td align=\"right\">%2</td>"
                                "<td>%3</td></tr>")
                     .arg(BytesToText(runaway.header).toHtmlEscaped())
                     .arg(runaway.line)
                     .arg(EndInTable(MissingEndOf(runaway)));
    }
    return table + QStringLiteral("</table>");
}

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

} // namespace vendrik
