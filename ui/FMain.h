#pragma once

#include <QWidget>

class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStatusBar;
class QToolButton;

namespace vendrik {
class HeaderMemo;
class ProgressSink;
} // namespace vendrik

// The main window: the output name, the garbage-header list and the button that picks an input
// file and cleans it at once. Loads the header list when first shown and saves it when closed;
// a close whose save fails is refused, so the list is never lost silently.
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
    void CreateStatusBar();
    void CreateOpenDialog();

    void FormCreate();
    void FormShow();
    // Saves the header list; false (after showing the error) when that failed.
    bool FormClose();
    void SpeedButton1Click();
    void PlaceOpenDialog();

    QLabel* Label1;             // "choose a file to clean", beside Edit1
    QLineEdit* Edit1;           // the input path: shows the last file chosen; nothing reads it
    QToolButton* SpeedButton1;  // the folder button (or Ctrl+O): picks the input, cleans it at once
    QLabel* Label3;             // "cleaned file", beside Edit2
    QLineEdit* Edit2;           // the output name, read when a run starts
    QLabel* Label2;             // "garbage header", above the help text
    vendrik::HeaderMemo* Memo1; // the garbage-header list, one header per displayed line
    QPlainTextEdit* Memo2;      // the help text on the terminator rules; nothing reads it
    QStatusBar* StatusBar1;     // three panels along the bottom edge: name, version, slogan
    QFileDialog* OpenDialog1;   // picks the input; kept, so it remembers the last file and filter

    vendrik::ProgressSink* m_progress = nullptr; // the progress window, or none
    bool m_openDialogFitted = false;              // sized for its columns at its first opening
};
