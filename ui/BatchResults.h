#pragma once

#include "ui/CleaningJob.h"

#include <QDialog>

#include <vector>

class QLabel;
class QTreeWidget;

// The list after cleaning several files ("BatchResults"): one row per file with what was
// removed and left, the bytes in and out, and its outcome (cleaned, failed with the reason,
// refused with the reason, or not done because the run was stopped). A file's tool tip names its
// output; a double click shows a cleaned output in its folder.
class TBatchResults : public QDialog
{
    Q_OBJECT

public:
    explicit TBatchResults(QWidget* parent = nullptr);

    // Shows `results`, replacing what was shown before, with a line above them that counts them.
    void SetResults(const std::vector<vendrik::FileResult>& results);

    // The text of an outcome as the list shows it.
    static QString OutcomeText(const vendrik::FileResult& result);
    // One line counting the outcomes and naming the folder of the outputs:
    // "3 files cleaned into /home/me/clean, 1 not cleaned, 2 not done".
    static QString CountsLine(const std::vector<vendrik::FileResult>& results);

signals:
    // The user asked to see `path` in its folder.
    void ShowInFolderRequested(const QString& path);

private:
    QLabel* m_counts;
    QTreeWidget* m_list;
};
