#include "ui/FGreed.h"

#include "ui/Gauge.h"
#include "ui/WindowLook.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QRegion>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int kClientWidth = 374;
constexpr int kClientHeight = 33;
constexpr int kBarHeight = 16;
// How long Show() waits at most for the window system to expose the window.
constexpr qint64 kExposeWaitMs = 3000;

} // namespace

TGreed::TGreed(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                          | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , PBar(new TGauge(this))
    , PSubBar(new TGauge(this))
{
    setObjectName(QStringLiteral("Greed"));
    setWindowTitle(tr("Progress"));
    setToolTip(tr("Esc stops the run and keeps the old output"));

    // The bars take the window's font.
    setFont(vendrik::WindowFont());

    PBar->setObjectName(QStringLiteral("PBar"));
    PSubBar->setObjectName(QStringLiteral("PSubBar"));
    PBar->setFixedSize(kClientWidth, kBarHeight);
    PSubBar->setFixedSize(kClientWidth, kBarHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PBar);
    layout->addStretch();
    layout->addWidget(PSubBar);

    setFixedSize(kClientWidth, kClientHeight);
}

void TGreed::Show()
{
    if (!m_placed) {
        // The frame's size is not known before the window is first mapped, so the client area
        // is what gets centred.
        QRect clientArea = rect();
        clientArea.moveCenter(screen()->geometry().center());
        setGeometry(clientArea);
        m_placed = true;
    }
    show();
    raise();
    activateWindow();

    // repaint() paints nothing into a window that the window system has not exposed yet, and
    // the run that follows handles no events: without this wait the bar would stay blank for
    // the whole run. User input stays queued until the run is over.
    QElapsedTimer waited;
    waited.start();
    while (!windowHandle()->isExposed() && waited.elapsed() < kExposeWaitMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!windowHandle()->isExposed()) {
            QThread::msleep(5);
        }
    }
    // Whatever painting the exposure left queued is done before the run takes over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TGreed::Close()
{
    hide();
}

void TGreed::SetMaximum(std::int64_t maximum)
{
    PBar->SetMaximum(maximum);
}

void TGreed::SetPosition(std::int64_t position)
{
    const int before = PBar->Percentage();
    PBar->SetPosition(position);
    // PBar has repainted itself; the rest of the window follows: PSubBar, then the gap. A
    // repaint of the window alone would not reach the bars, which paint every pixel they cover.
    if (PBar->Percentage() != before) {
        PSubBar->repaint();
        repaint(QRegion(rect()).subtracted(PBar->geometry()).subtracted(PSubBar->geometry()));
    }
}

void TGreed::SetFilesDone(int done, int count)
{
    PSubBar->SetMaximum(count);
    PSubBar->SetPosition(done);
}

void TGreed::closeEvent(QCloseEvent* event)
{
    // The window goes once the run has stopped; the run hides it through Close().
    event->ignore();
    emit StopRequested();
}

void TGreed::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        emit StopRequested();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TGreed::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TGreed::FormShow()
{
    PBar->SetPosition(0);
    PSubBar->SetPosition(0);
}
