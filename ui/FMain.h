#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStatusBar;
class QToolButton;

namespace vendrik {
class HeaderMemo;
class ProgressSink;
struct CleaningOptions;
struct CleaningReport;
} // namespace vendrik

// The main window: the output name, the garbage-header list, the two boxes of the cleaning modes
// and the button that picks an input file and cleans it at once. Loads the header list when
// first shown and saves it when closed; a close whose save fails is refused, so the list is never
// lost silently. The boxes are kept in the program's own settings (QSettings "Vendrik"/"Vendrik"),
// read when the window is built and written whenever one is ticked or cleared. After each run,
// the status bar's last panel sums up what was removed and what is left.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    // Builds the window (not shown) and remembers the current directory as the start directory,
    // where the settings file lives.
    explicit TForm1(QWidget* parent = nullptr);

    // Every run reports its progress to `progress`, which must outlive the window. Without one,
    // runs report to nobody.
    void SetProgressSink(vendrik::ProgressSink* progress) { m_progress = progress; }

    // Cleans the one file of `inputPaths` into the output named in Edit2 exactly as if it had
    // been chosen in the file dialog: the path goes into Edit1, the same run follows, and its
    // errors are shown in the error box. Several files are refused with a message that says
    // the window makes one output per run and names vendrik-clean for them. What dropped files
    // and files named on the command line come to.
    void OpenFiles(const QStringList& inputPaths);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A drag of one .htm or .html file from a file manager is taken anywhere on the window and
    // cleaned; a drag of several files is taken only to say that the window cleans one at a
    // time. The fields, which take dragged text, get the same answer for dragged files.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the file dialog keeps between openings. The dialog itself is made afresh for each,
    // so that it lists folders as they are now, after the runs that changed them.
    struct OpenDialogMemory {
        QString folder;   // where it opens: the last chosen file's folder, or the last one shown
        QString fileName; // the last file chosen, offered again
        QString filter;   // the last filter chosen
        QByteArray view;  // its columns, side bar and history, as QFileDialog::saveState() gives
        QSize size;       // the size it was left at; invalid before its first opening
    };

    void CreateFields();
    void CreateModeBoxes();
    void CreateStatusBar();
    // The status bar's last panel until a run sums itself up there.
    static QString Slogan() { return tr("Clean HTML without office clutter"); }

    void FormCreate();
    void FormShow();
    // Saves the header list; false (after showing the error) when that failed.
    bool FormClose();
    void SpeedButton1Click();
    // The file dialog "OpenDialog1" as it was left last time, placed on the window's screen.
    std::unique_ptr<QFileDialog> MakeOpenDialog();
    void RememberOpenDialog(const QFileDialog& dialog);
    void PlaceOpenDialog(QFileDialog& dialog);
    // Cleans `inputPath` into `outputName`, as the folder button does once a file is chosen.
    void CleanFile(const QString& inputPath, const std::string& outputName);
    // The cleaning modes the boxes ask for.
    vendrik::CleaningOptions ChosenOptions() const;
    // Shows the run's summary in the status bar, and its runaway values in a warning box.
    void ShowRunSummary(const vendrik::CleaningReport& report,
                        const vendrik::CleaningOptions& options);

    QLabel* Label1;             // "choose a file to clean", beside Edit1
    QLineEdit* Edit1;           // the input path: shows the last file chosen; nothing reads it
    QToolButton* SpeedButton1;  // the folder button (or Ctrl+O): picks the input, cleans it at once
    QLabel* Label3;             // "cleaned file", beside Edit2
    QLineEdit* Edit2;           // the output name, read when a run starts
    QLabel* Label2;             // "garbage header", above the help text
    vendrik::HeaderMemo* Memo1; // the garbage-header list, one header per displayed line
    QPlainTextEdit* Memo2;      // the help text on the terminator rules; nothing reads it
    QCheckBox* CheckBox1;       // keep line ends, below the editors
    QCheckBox* CheckBox2;       // repeat until clean, beside CheckBox1
    QStatusBar* StatusBar1;     // three panels along the bottom edge: name, version, slogan
    QLabel* m_summaryPanel = nullptr; // the last panel: the slogan, then the last run's summary

    vendrik::ProgressSink* m_progress = nullptr; // the progress window, or none
    OpenDialogMemory m_openDialogMemory;          // the file dialog's last folder, file, filter...
};
