/*
 * Shows what a batch run did to each file, one row per result, and offers what can be done next.
 * The constructor builds the widgets and connections once; SetResults then refills them for a run
 * and may be called again. Two pieces of state link the rows to the buttons: the output path
 * stored in a row's first column, which "Show in folder" needs, and the list of inputs that a
 * browser would still show otherwise, which "Clean these completely" sends out. The dialog itself
 * opens no folder and cleans nothing: it emits signals for its owner to act on. The static helpers
 * turn results into text and decisions without touching the widgets.
 */
#include "ui/BatchResults.h"

#include "headers/HeaderText.h"
#include "ui/RunSummary.h"
#include "ui/TextBytes.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using vendrik::CleaningOptions;
using vendrik::CleaningReport;
using vendrik::FileResult;
using vendrik::RunSummary;

namespace {

// The order is that of the columns on screen, and the header labels in the constructor must follow
// it. kColumns comes last, so it is the number of columns.
enum Column { kFile, kFolder, kRemoved, kLeft, kBytesIn, kBytesOut, kOutcome, kColumns };

} // namespace

TBatchResults::TBatchResults(QWidget* parent)
    : QDialog(parent)
    , m_counts(new QLabel(this))
    , m_list(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("BatchResults"));
    setWindowTitle(tr("Files cleaned"));
    setSizeGripEnabled(true);

    m_list->setObjectName(QStringLiteral("ResultList"));
    m_list->setColumnCount(kColumns);
    m_list->setHeaderLabels({tr("File"), tr("Folder"), tr("Removed"), tr("Left"), tr("Bytes in"),
                             tr("Bytes out"), tr("Outcome")});
    m_list->setRootIsDecorated(false);
    // Lets Qt measure one row and assume its height for the rest, which holds as long as no cell
    // needs more than the others.
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->setStretchLastSection(true);
    for (const int column : {kRemoved, kLeft, kBytesIn, kBytesOut}) {
        m_list->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // A button with the action role does not close the dialog, unlike Close.
    QPushButton* show = buttons->addButton(tr("Show in folder"), QDialogButtonBox::ActionRole);
    show->setObjectName(QStringLiteral("ShowInFolder"));
    // Shared by the button and by activating a row. The path is read when the user acts, and a row
    // without one, meaning a file that was not cleaned, is passed over in silence.
    const auto showCurrent = [this] {
        const QTreeWidgetItem* item = m_list->currentItem();
        if (item != nullptr && !item->data(kFile, Qt::UserRole).toString().isEmpty()) {
            emit ShowInFolderRequested(item->data(kFile, Qt::UserRole).toString());
        }
    };
    connect(show, &QPushButton::clicked, this, showCurrent);
    connect(m_list, &QTreeWidget::itemActivated, this, showCurrent);
    // Follows the current row, so the button is on just for rows that have an output path. The
    // item is null when no row is current, as after the list is cleared.
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this, show](QTreeWidgetItem* item) {
        show->setEnabled(item != nullptr && !item->data(kFile, Qt::UserRole).toString().isEmpty());
    });
    // Close has the reject role, so it arrives here as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    m_cleanCompletely = new QPushButton(tr("Clean these &completely"), this);
    m_cleanCompletely->setObjectName(QStringLiteral("CleanTheseCompletely"));
    m_cleanCompletely->setToolTip(
        tr("Cleans the files that a browser would show otherwise again, with Rules > "
           "Recommended list and both boxes ticked; Rules > Undo brings back your list"));
    // Stays off until SetResults finds a file worth cleaning again.
    m_cleanCompletely->setEnabled(false);
    // The member is read at the click, so the signal carries the files of the latest results.
    connect(m_cleanCompletely, &QPushButton::clicked, this,
            [this] { emit CleanCompletelyRequested(m_readingOtherwise); });
    auto* underList = new QHBoxLayout;
    underList->addWidget(m_cleanCompletely);
    underList->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_counts);
    layout->addWidget(m_list);
    layout->addLayout(underList);
    layout->addWidget(buttons);
    // This width is a starting point: SetResults may widen the dialog but does not make it
    // narrower.
    resize(760, 320);
}

QString TBatchResults::OutcomeText(const FileResult& result)
{
    // Outcomes other than Cleaned return their whole text here; Cleaned goes on to collect notes.
    // With no default label, compilers can warn when a new outcome is not handled.
    switch (result.outcome) {
    case FileResult::Outcome::Cleaned:
        break;
    case FileResult::Outcome::Failed:
        return tr("Failed: %1").arg(result.reason);
    case FileResult::Outcome::Refused:
        return tr("Not cleaned: %1").arg(result.reason);
    case FileResult::Outcome::Withheld:
        return tr("Not put in place: the old output is as it was");
    case FileResult::Outcome::NotDone:
        return tr("Not done: the run was stopped");
    }
    // A cleaned page may still not be what the user wants: one that a browser shows otherwise,
    // one cut short by a value that never ended, one that still holds headers.
    const CleaningReport& report = result.report;
    QStringList notes{tr("Cleaned")};
    if (report.hidden && report.hidden->endLine != 0) {
        notes << tr("a browser hides lines %1 to %2")
                     .arg(report.hidden->line)
                     .arg(report.hidden->endLine);
    } else if (report.hidden) {
        notes << tr("a browser hides the page from line %1").arg(report.hidden->line);
    } else if (report.textDifference) {
        // A part left open says more than the text that it hides: where it starts.
        const std::int64_t line = report.textDifference->inputLine;
        switch (report.textDifference->kind) {
        case vendrik::TextDifference::Kind::Lost:
            notes << tr("a browser shows less text from line %1 of the original").arg(line);
            break;
        case vendrik::TextDifference::Kind::Gained:
            notes << tr("a browser shows more text from line %1 of the original").arg(line);
            break;
        case vendrik::TextDifference::Kind::Changed:
            notes << tr("a browser shows other text from line %1 of the original").arg(line);
            break;
        }
    }
    // Independent of the notes above: a page may have a difference and also a stretch that was not
    // compared.
    if (report.textUnchecked) {
        notes << tr("its text was not compared from line %1 of the original on")
                     .arg(*report.textUnchecked);
    }
    // The two brief texts are added without a separator, unlike the notes before them, so they
    // must bring their own when they are not empty.
    QString text = notes.join(QStringLiteral("; ")) + RunSummary::RunawaysInBrief(report, false) +
                   RunSummary::RunawaysInBrief(report, true);
    if (report.passLimit) {
        text += QStringLiteral("; ") +
                tr("headers left from line %1: repeating stopped at %2 passes")
                    .arg(report.passLimit->line)
                    .arg(report.passLimit->passes);
    }
    // The page itself still counts as cleaned; this failure is added as a remark and does not
    // change the outcome. The message is held as bytes, so it is converted before it is shown.
    if (!report.folderSyncFailure.empty()) {
        text += QStringLiteral("; ") + tr("its folder could not be flushed to disk: %1")
                                           .arg(vendrik::BytesToText(report.folderSyncFailure));
    }
    return text;
}

// Builds the tooltip of the outcome column: one paragraph for each thing worth explaining about a
// cleaned page. Other outcomes have no report to explain and reuse the text of the cell.
QString TBatchResults::OutcomeDetails(const FileResult& result)
{
    if (result.outcome != FileResult::Outcome::Cleaned) {
        return OutcomeText(result);
    }
    // As in OutcomeText, a hidden part goes before a text difference, and only one of them is
    // explained.
    const CleaningReport& report = result.report;
    // The part left open says where the text goes missing; the button below the list is the cure.
    const QString text =
        report.hidden            ? RunSummary::Hidden(report, CleaningOptions{}, false)
        : report.textDifference ? RunSummary::TextDifference(report, vendrik::DeclaredCharset(
                                                                         result.input))
                                : QString();
    QString details;
    for (const QString& paragraph : {text, RunSummary::Runaways(report),
                                     RunSummary::PassLimit(report), RunSummary::FolderSync(report)}) {
        // Empty texts are skipped, so they leave no gaps. The text is escaped before its blank
        // lines become paragraph breaks; the other way round the inserted tags would be escaped
        // too and show up as text.
        if (!paragraph.isEmpty()) {
            details += QStringLiteral("<p>") +
                       paragraph.toHtmlEscaped().replace(QStringLiteral("\n\n"),
                                                         QStringLiteral("</p><p>")) +
                       QStringLiteral("</p>");
        }
    }
    // With nothing to explain, the tooltip repeats the short text.
    return details.isEmpty() ? OutcomeText(result) : details;
}

bool TBatchResults::WantsCompleteCleaning(const FileResult& result,
                                          const CleaningOptions& options)
{
    // A file that was not cleaned, or that reads the same in a browser, is ruled out at once. For
    // the rest the answer depends on the options of the run, through AdvisesCompleteCleaning.
    if (result.outcome != FileResult::Outcome::Cleaned ||
        (!result.report.textDifference && !result.report.hidden)) {
        return false;
    }
    return vendrik::RunSummary::AdvisesCompleteCleaning(result.report, options);
}

// Sums the run up in one line. Three cleaned files, one failed, one refused and one withheld give
// "3 files cleaned into /out, 2 not cleaned, 1 not done".
QString TBatchResults::CountsLine(const std::vector<FileResult>& results)
{
    int cleaned = 0;
    int failed = 0;
    int notDone = 0;
    for (const FileResult& result : results) {
        // Five outcomes fall into three counts: a refused file counts as failed, and a withheld
        // one as not done, though their rows word them differently.
        switch (result.outcome) {
        case FileResult::Outcome::Cleaned:
            ++cleaned;
            break;
        case FileResult::Outcome::Failed:
        case FileResult::Outcome::Refused:
            ++failed;
            break;
        case FileResult::Outcome::NotDone:
        case FileResult::Outcome::Withheld:
            ++notDone;
            break;
        }
    }
    // The first result with an output path gives the folder for the whole line: /out/a.html gives
    // /out.
    QString folder;
    for (const FileResult& result : results) {
        if (!result.output.isEmpty()) {
            folder = QDir::toNativeSeparators(QFileInfo(result.output).absolutePath());
            break;
        }
    }
    // Where nothing was cleaned there is no folder to name.
    QStringList parts{cleaned == 0   ? tr("No file cleaned")
                      : cleaned == 1 ? tr("1 file cleaned into %1").arg(folder)
                                     : tr("%n files cleaned into %1", nullptr, cleaned).arg(folder)};
    // Counts of zero are left out, so a run without trouble shows its first part alone.
    if (failed > 0) {
        parts << tr("%n not cleaned", nullptr, failed);
    }
    if (notDone > 0) {
        parts << tr("%n not done", nullptr, notDone);
    }
    return parts.join(QStringLiteral(", "));
}

// Replaces everything shown for an earlier run. The options must be those of the run that gave the
// results, since they decide which files are offered for complete cleaning.
void TBatchResults::SetResults(const std::vector<FileResult>& results,
                               const CleaningOptions& options)
{
    m_counts->setText(CountsLine(results));
    // Deletes the old rows and the paths stored in them; the list of files to clean again is
    // emptied with them, or files of the previous run would be sent too.
    m_list->clear();
    m_readingOtherwise.clear();
    const QLocale locale;
    for (const FileResult& result : results) {
        // Constructing the item with the list as parent appends it and makes the list its owner.
        auto* item = new QTreeWidgetItem(m_list);
        const QFileInfo input(result.input);
        item->setText(kFile, input.fileName());
        // Files of the same name from several folders are told apart by it.
        item->setText(kFolder, QDir::toNativeSeparators(input.absolutePath()));
        item->setToolTip(kFolder, item->text(kFolder));
        // Both paths go into one arg call, which fills the places in a single pass. With two calls
        // in a row, a "%2" in the first path would be taken for a place to fill.
        item->setToolTip(kFile, result.output.isEmpty()
                                    ? QDir::toNativeSeparators(result.input)
                                    : tr("%1\ncleaned into %2")
                                          .arg(QDir::toNativeSeparators(result.input),
                                               QDir::toNativeSeparators(result.output)));
        const bool cleaned = result.outcome == FileResult::Outcome::Cleaned;
        // The numbers of other outcomes stay blank instead of showing 0, which would look like a
        // measured result.
        if (cleaned) {
            const vendrik::CleaningReport& report = result.report;
            item->setText(kRemoved, locale.toString(static_cast<qlonglong>(report.TotalRemoved())));
            item->setText(kLeft, locale.toString(static_cast<qlonglong>(report.TotalLeft())));
            item->setText(kBytesIn, locale.toString(static_cast<qlonglong>(report.bytesIn)));
            item->setText(kBytesOut, locale.toString(static_cast<qlonglong>(report.bytesOut)));
            // The stored path is what makes "Show in folder" available for this row; rows of other
            // outcomes have none, even if their tooltip names an output.
            item->setData(kFile, Qt::UserRole, result.output);
        }
        for (const int column : {kRemoved, kLeft, kBytesIn, kBytesOut}) {
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        }
        item->setText(kOutcome, OutcomeText(result));
        item->setToolTip(kOutcome, OutcomeDetails(result));
        // Inputs, not outputs, are collected, in the order of the rows.
        if (WantsCompleteCleaning(result, options)) {
            m_readingOtherwise << result.input;
        }
    }
    m_cleanCompletely->setEnabled(!m_readingOtherwise.isEmpty());
    // Measured with the last column at its text's width, not stretched to the list's.
    m_list->header()->setStretchLastSection(false);
    // Adds up the widths the columns need for their contents. Stretching is switched back on after
    // the loop, once the sum is known.
    int columns = 0;
    for (int column = 0; column < kColumns; ++column) {
        m_list->resizeColumnToContents(column);
        columns += m_list->columnWidth(column);
    }
    m_list->header()->setStretchLastSection(true);
    // Done after the rows have their paths, as the change of current row sets the state of "Show
    // in folder". Without results the item is null and no row becomes current.
    m_list->setCurrentItem(m_list->topLevelItem(0));
    // Wide enough to show every column whole, as far as the screen allows.
    const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    // At most nine tenths of the usable screen width: 1920 gives 1728. With no screen known, the
    // present width is the limit and the dialog keeps its size.
    const int most = shown != nullptr ? shown->availableGeometry().width() * 9 / 10 : width();
    const QMargins around = layout()->contentsMargins();
    // Adds what surrounds the columns, including room for a vertical scroll bar even when none is
    // shown, so that one appearing does not cover the last column.
    const int margins = around.left() + around.right() + 2 * m_list->frameWidth() +
                        m_list->verticalScrollBar()->sizeHint().width() + 8;
    // The upper bound is raised to the present width where the screen limit is smaller, because
    // std::clamp requires bounds in order. At width 760 with a limit of 1728, a need of 1100 gives
    // 1100 and one of 2000 gives 1728; with a limit of 720 the width stays 760.
    resize(std::clamp(columns + margins, width(), std::max(width(), most)), height());
}
