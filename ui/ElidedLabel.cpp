/*
 * Draws one line of text, shortened to the width at hand. Painting and the tool tip both take the
 * cut text from ShownText(), so they agree on whether anything is missing. The tip is rebuilt
 * whenever the text, the details or the size changes.
 */
#include "ui/ElidedLabel.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyle>

TElidedLabel::TElidedLabel(Qt::TextElideMode mode, QWidget* parent)
    : QFrame(parent)
    , m_mode(mode)
{
    // Ignored lets a layout make the label narrower than its text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TElidedLabel::setText(const QString& text)
{
    m_text = text;
    UpdateToolTip();
    update();
}

void TElidedLabel::SetDetails(const QString& details)
{
    m_details = details;
    UpdateToolTip();
}

QString TElidedLabel::ShownText() const
{
    // The 4 pixels are the 2 that paintEvent() leaves free on each side; sizeHint() adds them too.
    return fontMetrics().elidedText(m_text, m_mode, contentsRect().width() - 4);
}

QSize TElidedLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const QMargins margins = contentsMargins();
    return {metrics.horizontalAdvance(m_text) + 4 + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

QSize TElidedLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

void TElidedLabel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(2, 0, -2, 0);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, ShownText());
}

void TElidedLabel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    UpdateToolTip();
}

void TElidedLabel::UpdateToolTip()
{
    const bool cut = ShownText() != m_text;
    QString tip;
    if (cut) {
        // The tip is rich text, so plain text is escaped; m_details is already rich and goes in
        // unchanged.
        tip = m_text.toHtmlEscaped();
    }
    if (!m_details.isEmpty()) {
        if (!tip.isEmpty()) {
            tip += QStringLiteral("<hr>");
        }
        tip += m_details;
    }
    if (!tip.isEmpty()) {
        tip = QStringLiteral("<qt>") + tip + QStringLiteral("</qt>");
    }
    setToolTip(tip);
}
