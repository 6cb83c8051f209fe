#include "ui/BatchResults.h"

#include "ui/TextBytes.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using vendrik::FileResult;

namespace {

enum Column { kFile, kRemoved, kLeft, kBytesIn, kBytesOut, kOutcome, kColumns };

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
    m_list->setHeaderLabels(
        {tr("File"), tr("Removed"), tr("Left"), tr("Bytes in"), tr("Bytes out"), tr("Outcome")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->setStretchLastSection(true);
    for (const int column : {kRemoved, kLeft, kBytesIn, kBytesOut}) {
        m_list->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* show = buttons->addButton(tr("Show in folder"), QDialogButtonBox::ActionRole);
    show->setObjectName(QStringLiteral("ShowInFolder"));
    const auto showCurrent = [this] {
        const QTreeWidgetItem* item = m_list->currentItem();
        if (item != nullptr && !item->data(kFile, Qt::UserRole).toString().isEmpty()) {
            emit ShowInFolderRequested(item->data(kFile, Qt::UserRole).toString());
        }
    };
    connect(show, &QPushButton::clicked, this, showCurrent);
    connect(m_list, &QTreeWidget::itemActivated, this, showCurrent);
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this, show](QTreeWidgetItem* item) {
        show->setEnabled(item != nullptr && !item->data(kFile, Qt::UserRole).toString().isEmpty());
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_counts);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(760, 320);
}

QString TBatchResults::OutcomeText(const FileResult& result)
{
    switch (result.outcome) {
    case FileResult::Outcome::Cleaned:
        // A page that a browser shows only in part is cleaned, but not as the user wants it;
        // nor is one that still holds headers because repeating stopped at its pass limit.
        if (!result.report.hidden) {
            if (result.report.passLimit) {
                return tr("Cleaned; headers left from line %1: repeating stopped at %2 passes")
                    .arg(result.report.passLimit->line)
                    .arg(result.report.passLimit->passes);
            }
            if (!result.report.folderSyncFailure.empty()) {
                return tr("Cleaned; its folder could not be flushed to disk: %1")
                    .arg(vendrik::BytesToText(result.report.folderSyncFailure));
            }
            return tr("Cleaned");
        }
        if (result.report.hidden->endLine != 0) {
            return tr("Cleaned; a browser hides lines %1 to %2")
                .arg(result.report.hidden->line)
                .arg(result.report.hidden->endLine);
        }
        return tr("Cleaned; a browser hides the page from line %1").arg(result.report.hidden->line);
    case FileResult::Outcome::Failed:
        return tr("Failed: %1").arg(result.reason);
    case FileResult::Outcome::Refused:
        return tr("Not cleaned: %1").arg(result.reason);
    case FileResult::Outcome::Withheld:
        return tr("Not put in place: the old output is as it was");
    case FileResult::Outcome::NotDone:
        break;
    }
    return tr("Not done: the run was stopped");
}

QString TBatchResults::CountsLine(const std::vector<FileResult>& results)
{
    int cleaned = 0;
    int failed = 0;
    int notDone = 0;
    for (const FileResult& result : results) {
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
    if (failed > 0) {
        parts << tr("%n not cleaned", nullptr, failed);
    }
    if (notDone > 0) {
        parts << tr("%n not done", nullptr, notDone);
    }
    return parts.join(QStringLiteral(", "));
}

void TBatchResults::SetResults(const std::vector<FileResult>& results)
{
    m_counts->setText(CountsLine(results));
    m_list->clear();
    const QLocale locale;
    for (const FileResult& result : results) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(kFile, QFileInfo(result.input).fileName());
        item->setToolTip(kFile, result.output.isEmpty()
                                    ? QDir::toNativeSeparators(result.input)
                                    : tr("%1\ncleaned into %2")
                                          .arg(QDir::toNativeSeparators(result.input),
                                               QDir::toNativeSeparators(result.output)));
        const bool cleaned = result.outcome == FileResult::Outcome::Cleaned;
        if (cleaned) {
            const vendrik::CleaningReport& report = result.report;
            item->setText(kRemoved, locale.toString(static_cast<qlonglong>(report.TotalRemoved())));
            item->setText(kLeft, locale.toString(static_cast<qlonglong>(report.TotalLeft())));
            item->setText(kBytesIn, locale.toString(static_cast<qlonglong>(report.bytesIn)));
            item->setText(kBytesOut, locale.toString(static_cast<qlonglong>(report.bytesOut)));
            item->setData(kFile, Qt::UserRole, result.output);
        }
        for (const int column : {kRemoved, kLeft, kBytesIn, kBytesOut}) {
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        }
        item->setText(kOutcome, OutcomeText(result));
        item->setToolTip(kOutcome, OutcomeText(result));
    }
    // Measured with the last column at its text's width, not stretched to the list's.
    m_list->header()->setStretchLastSection(false);
    int columns = 0;
    for (int column = 0; column < kColumns; ++column) {
        m_list->resizeColumnToContents(column);
        columns += m_list->columnWidth(column);
    }
    m_list->header()->setStretchLastSection(true);
    m_list->setCurrentItem(m_list->topLevelItem(0));
    // Wide enough to show every column whole, as far as the screen allows.
    const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    const int most = shown != nullptr ? shown->availableGeometry().width() * 9 / 10 : width();
    const QMargins around = layout()->contentsMargins();
    const int margins = around.left() + around.right() + 2 * m_list->frameWidth() +
                        m_list->verticalScrollBar()->sizeHint().width() + 8;
    resize(std::clamp(columns + margins, width(), std::max(width(), most)), height());
}
