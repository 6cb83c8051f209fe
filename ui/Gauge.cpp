#include "ui/Gauge.h"

#include "engine/base/Error.h"

#include <QPainter>

#include <cstdio>
#include <string>

namespace {

// The range error names the lowest maximum above the bar's 0 and keeps the largest 32-bit
// value as its upper bound, as it always has, although the bar takes any 64-bit maximum.
constexpr long long kRangeErrorLowerBound = 1;
constexpr long long kRangeErrorUpperBound = 2147483647;

std::string RangeErrorText()
{
    char text[80];
    std::snprintf(text, sizeof text, "Value must be between %lld and %lld", kRangeErrorLowerBound,
                  kRangeErrorUpperBound);
    return text;
}

} // namespace

TGauge::TGauge(QWidget* parent)
    : QWidget(parent)
{
    // Every pixel is painted from the image, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize TGauge::sizeHint() const
{
    return QSize(374, 16);
}

void TGauge::SetMaximum(std::int64_t maximum)
{
    if (maximum == m_maximum) {
        return;
    }
    if (maximum < 0) {
        throw vendrik::Error(RangeErrorText());
    }
    m_maximum = maximum;
    if (m_position > m_maximum) {
        m_position = m_maximum;
    }
    repaint();
}

void TGauge::SetPosition(std::int64_t position)
{
    if (position < 0) {
        position = 0;
    }
    if (position > m_maximum) {
        position = m_maximum;
    }
    if (position == m_position) {
        return;
    }
    const int before = Percentage();
    m_position = position;
    // A run holds the event loop, so update() would show nothing until it ends; repaint()
    // paints now. Repainting only on a new whole percentage keeps a run to about a hundred
    // paints, however many lines it has.
    if (Percentage() != before) {
        repaint();
    }
}

int TGauge::Percentage() const
{
    if (m_maximum == 0) {
        return 0;
    }
    // Floating point, so that nothing overflows. Truncation gives the exact whole percentage as
    // long as the range stays below about 2^44 (an input of some two petabytes): beyond that
    // the rounding of a double could show the next percentage a little early.
    const double done = static_cast<double>(m_position);
    const double range = static_cast<double>(m_maximum);
    return static_cast<int>(done * 100.0 / range);
}

void TGauge::RenderImage()
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    if (m_image.size() != pixels) {
        m_image = QImage(pixels, QImage::Format_RGB32);
    }
    m_image.setDevicePixelRatio(ratio);

    const int percentage = Percentage();
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    const QRect filled(inner.left(), inner.top(), inner.width() * percentage / 100,
                       inner.height());
    const QRect empty(filled.right() + 1, inner.top(), inner.width() - filled.width(),
                      inner.height());
    const QString text = QString::asprintf("%d%%", percentage);

    QPainter painter(&m_image);
    painter.fillRect(rect(), Qt::black); // what stays of it is the frame
    painter.fillRect(empty, Qt::white);
    painter.fillRect(filled, Qt::black);

    // The text is drawn twice through complementary clips: black where the bar is white, white
    // where it is black. Without smoothing every pixel stays pure black or white, as the bar
    // has always looked.
    QFont textFont = font();
    textFont.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(textFont);
    painter.setClipRect(empty);
    painter.setPen(Qt::black);
    painter.drawText(inner, Qt::AlignCenter, text);
    painter.setClipRect(filled);
    painter.setPen(Qt::white);
    painter.drawText(inner, Qt::AlignCenter, text);
}

void TGauge::paintEvent(QPaintEvent*)
{
    ++m_paintCount;
    RenderImage();
    QPainter painter(this);
    painter.drawImage(0, 0, m_image);
}
