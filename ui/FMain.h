#pragma once

#include <QWidget>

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

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateFields();
    void CreateModeBoxes();
    void CreateStatusBar();
    void CreateOpenDialog();

    void FormCreate();
    void FormShow();
    // Saves the header list; false (after showing the error) when that failed.
    bool FormClose();
    void SpeedButton1Click();
    void PlaceOpenDialog();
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
    QFileDialog* OpenDialog1;   // picks the input; kept, so it remembers the last file and filter

    vendrik::ProgressSink* m_progress = nullptr; // the progress window, or none
    bool m_openDialogFitted = false;              // sized for its columns at its first opening
};
