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
    // where the settings file lives. `progress` receives every run's progress; it must outlive
    // the window, and may be set later with SetProgressSink().
    explicit TForm1(vendrik::ProgressSink* progress = nullptr, QWidget* parent = nullptr);

    void SetProgressSink(vendrik::ProgressSink* progress) { m_progress = progress; }

    // The file dialog that picks the input; kept between runs, so it remembers the last file
    // and filter.
    QFileDialog* OpenDialog() const { return OpenDialog1; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    // Saves the header list; false (after showing the error) when that failed.
    bool FormClose();
    void SpeedButton1Click();
    void PlaceOpenDialog();

    QLabel* Label1;
    QLineEdit* Edit1;
    QToolButton* SpeedButton1;
    QLabel* Label3;
    QLineEdit* Edit2;
    QLabel* Label2;
    vendrik::HeaderMemo* Memo1;
    QPlainTextEdit* Memo2;
    QStatusBar* StatusBar1;
    QFileDialog* OpenDialog1;

    vendrik::ProgressSink* m_progress;
};
