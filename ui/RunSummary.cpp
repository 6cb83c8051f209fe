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
    return table;
}

QString RunSummary::Runaways(const CleaningReport& report)
{
    QStringList paragraphs;
    for (const RunawayValue& runaway : report.runaways) {
        QString end;
        switch (runaway.terminator) {
        case Terminator::DoubleQuote:
            end = tr("double quote");
            break;
        case Terminator::SingleQuote:
            end = tr("single quote");
            break;
        case Terminator::Space:
            end = tr("space");
            break;
        case Terminator::Angle:
        case Terminator::None:
            end = tr("“>”");
            break;
        }
        paragraphs << tr("The value of “%1” on line %2 does not end: no %3 follows it, so "
                         "everything after it was dropped.")
                          .arg(BytesToText(runaway.header))
                          .arg(runaway.line)
                          .arg(end);
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace vendrik
