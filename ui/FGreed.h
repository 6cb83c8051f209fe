#pragma once

#include "engine/run/ProgressSink.h"

#include <QWidget>

#include <cstdint>

class QPushButton;
class TElidedLabel;
class TGauge;

// The progress window "Градусник процесса" (object "Greed"): two bars, "PBar" at the top and
// "PSubBar" below it, then a row naming the file being cleaned ("FileLabel") with the "Stop"
// button, in a fixed dialog frame without minimise or maximise buttons.
// It is the progress sink of every cleaning run: created hidden at start-up, shown by a run at
// its start and hidden at its end. The run drives PBar; PSubBar shows how many files of a batch
// are done (0 % for a single file). Stop, Esc, or closing the window asks for the run to stop:
// StopRequested() is sent and the window stays until the run has stopped and hides it.
class TGreed : public QWidget, public vendrik::ProgressSink
{
    Q_OBJECT

public:
    // Builds the window hidden. With a `parent` it stays a window of its own, kept above it.
    explicit TGreed(QWidget* parent = nullptr);

    // Shows the window, not modal, and brings it to the front: centred on the screen the first
    // time, afterwards where it was last. Both bars go back to position 0. Returns once the
    // window system has exposed the window (or after a few seconds at most), handling no user
    // input meanwhile, so that the bar's immediate repaints reach the screen during the run.
    void Show() override;
    // Hides the window; it keeps its place and its bars' last values.
    void Close() override;
    // PBar's SetMaximum: throws vendrik::Error "Value must be between 1 and 2147483647",
    // changing nothing, for a maximum below 0.
    void SetMaximum(std::int64_t maximum) override;
    // PBar's SetPosition: clamped to the bar's range. On a new percentage the whole window is
    // repainted at once, so that a part uncovered or moved on screen during a run, which waits
    // for no event, is not left blank.
    void SetPosition(std::int64_t position) override;

    // PSubBar: `done` of `count` files of a batch are done. While files are left, the file row
    // says which one is running ("File 2 of 5"), until SetFile() names it.
    void SetFilesDone(int done, int count);
    // The file row: the file at `index` (0-based) of `count` is being cleaned from `path`:
    // "File 2 of 5: report.htm" for a batch, the file's name alone for a single file.
    void SetFile(int index, int count, const QString& path);

signals:
    // The user pressed Esc or closed the window while it was shown.
    void StopRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    void RequestStop();

    TGauge* PBar;
    TGauge* PSubBar;
    TElidedLabel* m_file;    // which file is being cleaned
    QPushButton* m_stop;     // does what Esc does
    bool m_placed = false; // shown before, so it stays where it was left
};
