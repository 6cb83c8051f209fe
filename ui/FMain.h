#pragma once

#include "ui/OpenDialog.h"

#include <QHash>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QStatusBar;
class QToolButton;
class TBatchResults;
class TElidedLabel;
class TGreed;

namespace vendrik {
class BatchPlan;
class CleaningJob;
class HeaderMemo;
struct FileResult;
struct CleaningOptions;
struct CleaningReport;

// The program's own settings (the mode boxes, the recent files, the window's place), apart from
// the header list:
// QSettings "Vendrik"/"Vendrik" on Linux, an INI file of the user's profile on Windows.
QSettings ProgramSettings();
} // namespace vendrik

// The main window: a menu bar, then the output name, the garbage-header list, the two boxes of
// the cleaning modes and the button that picks an input file and cleans it at once; below them
// the row that names the last output (with "Open" and "Show in folder") and the status bar.
// Loads the header list when first shown and saves it when closed; a close whose save fails is
// refused unless the user chooses to close without saving, so the list is never lost silently.
// The boxes, the recent files and the window's size and place are kept in the program's own
// settings (ProgramSettings()); the window comes back where it was left, on a screen that
// exists. Runs go on a thread of their own: the window answers during a run, and Esc or "Stop"
// in the progress window stops it.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    // Builds the window (not shown) and remembers the current directory as the start directory,
    // where the settings file lives and where a bare output name is written.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Every run shows its progress in `progress`, which must outlive the window, and stops when
    // it asks to. Without one, runs show no progress.
    void SetProgressWindow(TGreed* progress);

    // Cleans `inputPaths`, absolute paths in order: one file into the output named in Edit2,
    // exactly as if it had been chosen in the file dialog; several one after another, each into
    // the folder of Edit2 under its own name, followed by the list of what became of each.
    // Files that are not .htm or .html are refused with a word. Files that come during a run are
    // cleaned once it has ended. What dropped files, files named on the command line and files
    // handed over by a second start come to.
    void OpenFiles(const QStringList& inputPaths);

    // True while a run is going on.
    bool IsRunning() const { return m_job != nullptr; }
    // Stops the run going on, if any: the file being cleaned keeps its old output.
    void StopRun();

signals:
    // A run (of one file or several) has ended and the window shows its outcome.
    void RunFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The fields keep their places at the smallest size and take what room the window gains.
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // A drag of files among which there is a .htm or .html page is taken anywhere on the window:
    // while it is over the window the status bar says where the pages will be cleaned to, and
    // dropped, the pages are cleaned and the other files named as left alone. A drag without a
    // page is refused. The fields, which take dragged text, give the same answer for dragged
    // files.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Places the fields in the client area as its size asks (see resizeEvent()).
    void LayOutFields();
    // Moves and, if need be, shrinks the window (not below its smallest size) so that it lies
    // whole on the available area of the screen it is mostly on, or the nearest one.
    void KeepOnScreen();
    // The help text's background from the window's palette (see changeEvent()).
    void SetHelpTextColours();
    // Answers a drag of files as dragEnterEvent() tells, and says in the status bar where the
    // pages would go; refused, it says nothing.
    void AnswerFileDrag(QDropEvent* event, const QStringList& files);
    // The status bar's words while `files` (with at least one page) are dragged over the window.
    QString DropHint(const QStringList& files) const;
    void CreateMenus();
    void CreateFields();
    void CreateModeBoxes();
    void CreateOutputRow();
    void CreateStatusBar();
    // The status bar's last panel until a run sums itself up there.
    static QString Slogan() { return tr("Clean HTML without office clutter"); }

    // The status bar's last panel while no run has summed itself up: the slogan, or with the
    // classic list and neither box ticked, where the complete cleaning is.
    void ShowIdleText();
    void FormCreate();
    void FormShow();
    // Shows in a panel of the status bar that the header list could not be loaded, and which
    // list the editor shows instead, for as long as HeaderMemo::LoadProblem() says so.
    void ShowListProblem();
    // Saves the header list; false when that failed and the user chose to keep the window open.
    bool FormClose();
    void SpeedButton1Click();
    void OpenSeveralClick();
    // The files chosen in the file dialog, which keeps what was left in it; none when cancelled.
    QStringList ChooseFiles(OpenDialog::Choice choice);
    // Starts cleaning `inputPaths` into what `outputField` names (or queues them behind the run
    // going on as a run of their own, for the field as it is when their turn comes). Several
    // files that would replace files of the user's ask first, unless `askBeforeReplacing` is
    // false.
    void StartRun(const QStringList& inputPaths, const QString& outputField,
                  bool askBeforeReplacing = true);
    // Where the files of a run go. For several: when each would be cleaned into an input, the
    // user may choose a folder for them instead; and when any would replace a file that exists,
    // the user chooses once to replace them all, skip them, or cancel (nothing then).
    std::optional<vendrik::BatchPlan> PlanRun(const QStringList& inputPaths,
                                              const QString& outputField, bool askBeforeReplacing);
    // The folder a user chooses for a batch whose files would each be cleaned into an input;
    // empty when cancelled.
    QString ChooseOutputFolder();
    void RunEnded();
    // Starts the first run of files that came during the last one, if any.
    void StartWaitingRun();
    // Cleans `inputs`, files of the last batch, again into their outputs with the recommended
    // list and both modes, in one step that Rules > Undo takes back.
    void CleanCompletely(const QStringList& inputs);
    // The file at `index` of the run is cleaned, but a browser would show other text of it:
    // asks whether to clean it completely instead, keep it, or leave the old output.
    void AskAboutChangedText(int index);
    // The cleaning modes the boxes ask for.
    vendrik::CleaningOptions ChosenOptions() const;
    // Shows the run's summary in the status bar, and its runaway values in a warning box.
    void ShowRunSummary(const vendrik::CleaningReport& report,
                        const vendrik::CleaningOptions& options, const QString& output);
    void ShowOutput(const QString& path, bool written);
    void UpdateOutputHint();
    // Puts the inputs of `results` that were cleaned first in the recent files, the last of
    // them on top, keeping the most recent eight.
    void AddRecentFiles(const std::vector<vendrik::FileResult>& results);
    // The recent files, then "Clear list" below them; disabled when there are none.
    void FillRecentMenu();
    // Empties the recent files.
    void ClearRecentFiles();
    void UseRecommendedRules();

    QMenuBar* MainMenu;
    QWidget* m_client;          // the form's controls, below the menu bar
    QLabel* Label1;             // "choose a file to clean", beside Edit1
    QLineEdit* Edit1;           // the input path: shows the last file chosen; nothing reads it
    QToolButton* SpeedButton1;  // the folder button (or Ctrl+O): picks the input, cleans it at once
    QLabel* Label3;             // "cleaned file", beside Edit2
    QLineEdit* Edit2;           // the output name, read when a run starts
    QLabel* Label2;             // "garbage header", above the help text
    vendrik::HeaderMemo* Memo1; // the garbage-header list, one header per displayed line
    QPlainTextEdit* Memo2 = nullptr; // the help text on the terminator rules; read-only
    QCheckBox* CheckBox1;       // keep line ends, below the editors
    QCheckBox* CheckBox2;       // repeat until clean, beside CheckBox1
    QWidget* m_outputRow;       // the last output: its path, "Open", "Show in folder"
    TElidedLabel* m_outputPath;
    QToolButton* m_openOutput;
    QToolButton* m_showOutput;
    QStatusBar* StatusBar1;     // panels along the bottom edge: name, version, summary (and the
                                // header list's load problem, while there is one)
    TElidedLabel* m_summaryPanel = nullptr; // the slogan, then the last run's summary
    TElidedLabel* m_listProblemPanel = nullptr; // why the header list was not loaded, if so
    QAction* m_openAction = nullptr;
    QAction* m_openSeveralAction = nullptr;
    QAction* m_showOutputAction = nullptr;
    QMenu* m_recentMenu = nullptr;

    QPointer<TGreed> m_progress;                 // the progress window, or none
    OpenDialog m_openDialog;                     // what the file dialog keeps between openings
    std::unique_ptr<vendrik::CleaningJob> m_job; // the run going on, if any
    QList<QStringList> m_waitingRuns;            // files that came during the run, by hand-over
    // The input and output of a run whose result the user chose to clean completely instead.
    std::optional<std::pair<QString, QString>> m_cleanCompletely;
    bool m_changedTextKept = false; // the user kept the run's page after being asked
    QHash<QString, QString> m_batchOutputs; // the last batch's cleaned inputs and their outputs
    QString m_lastOutput;                        // the last output written, for Open/Show
    bool m_closeAfterRun = false;                // the window was closed during a run
    bool m_summaryShown = false;                 // the last panel sums up a run
    TBatchResults* m_batchResults = nullptr;
};
