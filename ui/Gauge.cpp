#include "ui/Gauge.h"

#include "engine/base/Error.h"

#include <QAccessible>
#include <QAccessibleWidget>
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

class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit GaugeAccessible(TGauge* gauge) : QAccessibleWidget(gauge, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value) {
            return QString::asprintf("%d%%", Gauge()->Percentage());
        }
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return QVariant::fromValue(Gauge()->Position()); }
    // The bar only shows what its run reports.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return QVariant::fromValue(Gauge()->MaxValue()); }
    QVariant minimumValue() const override { return QVariant::fromValue(qint64{0}); }
    QVariant minimumStepSize() const override { return QVariant::fromValue(qint64{1}); }

private:
    const TGauge* Gauge() const { return static_cast<const TGauge*>(widget()); }
};

QAccessibleInterface* MakeAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("TGauge") && object != nullptr && object->isWidgetType()) {
        return new GaugeAccessible(static_cast<TGauge*>(object));
    }
    return nullptr;
}

} // namespace

TGauge::TGauge(QWidget* parent)
    : QWidget(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(MakeAccessible);
        return true;
    }();
    (void)installed;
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
    TellScreenReader();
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
        TellScreenReader();
    }
}

void TGauge::TellScreenReader()
{
    // As often as the bar repaints, about a hundred times a run at most.
    QAccessibleValueChangeEvent changed(this, QVariant::fromValue(m_position));
    QAccessible::updateAccessibility(&changed);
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

    // Ink and paper of the palette: black on white in a light one, as the bar has always
    // looked, and light on dark in a dark one.
    const QColor ink = palette().color(QPalette::Text);
    const QColor paper = palette().color(QPalette::Base);
    QPainter painter(&m_image);
    painter.fillRect(rect(), ink); // what stays of it is the frame
    painter.fillRect(empty, paper);
    painter.fillRect(filled, ink);

    // The text is drawn twice through complementary clips: ink where the bar is paper, paper
    // where it is ink. Without smoothing every pixel stays one of the two colours.
    QFont textFont = font();
    textFont.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(textFont);
    painter.setClipRect(empty);
    painter.setPen(ink);
    painter.drawText(inner, Qt::AlignCenter, text);
    painter.setClipRect(filled);
    painter.setPen(paper);
    painter.drawText(inner, Qt::AlignCenter, text);
}

void TGauge::paintEvent(QPaintEvent*)
{
    ++m_paintCount;
    RenderImage();
    QPainter painter(this);
    painter.drawImage(0, 0, m_image);
}
