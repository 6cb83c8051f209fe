#include "ui/FGreed.h"

#include "ui/ElidedLabel.h"
#include "ui/Gauge.h"
#include "ui/WindowLook.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int kClientWidth = 374;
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
    , m_file(new TElidedLabel(Qt::ElideMiddle, this))
    , m_stop(new QPushButton(tr("&Stop"), this))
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
    PBar->setAccessibleName(tr("Progress of the file"));
    PSubBar->setAccessibleName(tr("Files done"));

    m_file->setObjectName(QStringLiteral("FileLabel"));
    m_file->setAccessibleName(tr("File being cleaned"));
    m_stop->setObjectName(QStringLiteral("Stop"));
    m_stop->setToolTip(tr("Stops the run; the file being cleaned keeps its old output (Esc)"));
    m_stop->setAutoDefault(false);
    connect(m_stop, &QPushButton::clicked, this, &TGreed::RequestStop);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(6);
    row->addWidget(m_file, 1);
    row->addWidget(m_stop);

    // The bars keep their places one pixel apart at the top; the row goes below them.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PBar);
    layout->addSpacing(1);
    layout->addWidget(PSubBar);
    layout->addLayout(row);

    setFixedSize(kClientWidth, layout->sizeHint().height());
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
    if (done < count) {
        m_file->setText(tr("File %1 of %2").arg(done + 1).arg(count));
    }
}

void TGreed::SetFile(int index, int count, const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    m_file->setText(count > 1 ? tr("File %1 of %2: %3").arg(index + 1).arg(count).arg(name)
                              : name);
    m_file->SetDetails(QDir::toNativeSeparators(path).toHtmlEscaped());
}

void TGreed::RequestStop()
{
    // Once asked, the button has done its part until the next run.
    m_stop->setEnabled(false);
    emit StopRequested();
}

void TGreed::closeEvent(QCloseEvent* event)
{
    // The window goes once the run has stopped; the run hides it through Close().
    event->ignore();
    RequestStop();
}

void TGreed::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        RequestStop();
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
    m_file->setText(QString());
    m_file->SetDetails(QString());
    m_stop->setEnabled(true);
}
