#pragma once

#include "ui/CleaningJob.h"

#include <QDialog>
#include <QStringList>

#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

// The list after cleaning several files ("BatchResults"): one row per file with its folder, what
// was removed and left, the bytes in and out, and its outcome (cleaned, with what a browser
// would show otherwise and what the run dropped; failed with the reason; refused with the
// reason; or not done because the run was stopped). A file's tool tip names its output, an
// outcome's says more of it; a double click shows a cleaned output in its folder. Below the list,
// "Clean these completely" asks to clean again, completely, the files that read otherwise.
class TBatchResults : public QDialog
{
    Q_OBJECT

public:
    explicit TBatchResults(QWidget* parent = nullptr);

    // Shows `results` of a run with `options`, replacing what was shown before, with a line above
    // them that counts them.
    void SetResults(const std::vector<vendrik::FileResult>& results,
                    const vendrik::CleaningOptions& options = {});

    // The text of an outcome as the list shows it: for a cleaned file "Cleaned", followed by
    // what a browser would show otherwise (a part it hides, or else where its text differs),
    // where the text was not compared, the values and blocks that ran to the end of the input,
    // where repeating stopped and a folder not flushed, each after "; ".
    static QString OutcomeText(const vendrik::FileResult& result);
    // What the outcome's tool tip says (rich text): for a cleaned file the paragraphs of
    // RunSummary on what its text lacks (its samples read in the charset the input declares) or
    // what was dropped, or OutcomeText() when there is nothing to add.
    static QString OutcomeDetails(const vendrik::FileResult& result);
    // Whether cleaning `result`'s input again with the recommended list in both modes would be
    // worth offering: it was cleaned by a run with `options` that did not have them all, and a
    // browser would show its text otherwise.
    static bool WantsCompleteCleaning(const vendrik::FileResult& result,
                                      const vendrik::CleaningOptions& options);
    // One line counting the outcomes and naming the folder of the outputs:
    // "3 files cleaned into /home/me/clean, 1 not cleaned, 2 not done".
    static QString CountsLine(const std::vector<vendrik::FileResult>& results);

signals:
    // The user asked to see `path` in its folder.
    void ShowInFolderRequested(const QString& path);
    // The user asked to clean `inputs` (absolute paths, in the list's order) again, completely:
    // the files for which WantsCompleteCleaning() holds.
    void CleanCompletelyRequested(const QStringList& inputs);

private:
    QLabel* m_counts;
    QTreeWidget* m_list;
    QPushButton* m_cleanCompletely;
    QStringList m_readingOtherwise; // the inputs that "Clean these completely" hands on
};
