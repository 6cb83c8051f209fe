/*
 * Draws one line of text, shortened with an ellipsis to the width it has, and keeps the whole text
 * within reach. The tool tip shows the full text when it is cut, followed by optional rich-text
 * details, and the copy key takes the full text. Changes of text, details or size lead to
 * UpdateToolTip(), which compares what fits with what was set. Screen readers get the unshortened
 * text through an accessible interface that the first label registers.
 */
#include "ui/ElidedLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextDocumentFragment>

namespace {

// Gives assistive tools the full text as the value, and also as the name unless the label has an
// accessible name of its own.
class ElidedLabelAccessible : public QAccessibleWidget
{
public:
    explicit ElidedLabelAccessible(TElidedLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        const auto* label = static_cast<const TElidedLabel*>(widget());
        switch (kind) {
        case QAccessible::Name:
            return label->accessibleName().isEmpty() ? label->text() : label->accessibleName();
        case QAccessible::Value:
            return label->text();
        case QAccessible::Description:
            if (!label->accessibleDescription().isEmpty()) {
                return label->accessibleDescription();
            }
            // Details are rich text, so the tags are taken out before they are read aloud.
            return QTextDocumentFragment::fromHtml(label->Details()).toPlainText();
        default:
            return QAccessibleWidget::text(kind);
        }
    }
};

QAccessibleInterface* MakeAccessible(const QString& className, QObject* object)
{
    // The class name is what makes the cast below valid. For other objects, nullptr leaves the
    // choice to Qt's other factories.
    if (className == QLatin1String("TElidedLabel") && object != nullptr &&
        object->isWidgetType()) {
        return new ElidedLabelAccessible(static_cast<TElidedLabel*>(object));
    }
    return nullptr;
}

} // namespace

TElidedLabel::TElidedLabel(Qt::TextElideMode mode, QWidget* parent)
    : QFrame(parent)
    , m_mode(mode)
{
    // The static's initialiser runs once, with the first label, however many follow.
    static const bool installed = [] {
        QAccessible::installFactory(MakeAccessible);
        return true;
    }();
    (void)installed;
    // Ignoring the width hint keeps a long text from widening the window; the layout alone decides
    // the width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TElidedLabel::setText(const QString& text)
{
    // Setting the same text again causes no repaint and no announcement.
    if (text == m_text) {
        return;
    }
    m_text = text;
    UpdateToolTip();
    update();
    // Mirrors ElidedLabelAccessible::text(): without an accessible name the text is the name,
    // otherwise it is just the value, and the event has to match.
    if (accessibleName().isEmpty()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    } else {
        QAccessibleValueChangeEvent changed(this, m_text);
        QAccessible::updateAccessibility(&changed);
    }
}

void TElidedLabel::SetDetails(const QString& details)
{
    m_details = details;
    UpdateToolTip();
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

QString TElidedLabel::ShownText() const
{
    // The 4 pixels are the 2 on each side that paintEvent() leaves free: contents 100 wide give
    // the text 96. sizeHint() adds the same 4, so keep the three in step.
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
    // Leaves the text out of the width, so that the label can shrink down to its margins.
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
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = contentsRect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void TElidedLabel::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        // Copies the whole text, not the shortened one on screen.
        QApplication::clipboard()->setText(m_text);
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void TElidedLabel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // A new width can start or end the cutting, and with it the need for the full text in the tip.
    UpdateToolTip();
}

void TElidedLabel::UpdateToolTip()
{
    const bool cut = ShownText() != m_text;
    QString tip;
    if (cut) {
        // The text is plain and has to be escaped, while the details are markup already. A cut
        // "a<b" with the details "<i>x</i>" gives "<qt>a&lt;b<hr><i>x</i></qt>".
        tip = m_text.toHtmlEscaped();
    }
    if (!m_details.isEmpty()) {
        if (!tip.isEmpty()) {
            tip += QStringLiteral("<hr>");
        }
        tip += m_details;
    }
    if (!tip.isEmpty()) {
        // The outer tag makes Qt read the tip as rich text even when it holds no other tag;
        // otherwise an escaped "&lt;" could be shown literally.
        tip = QStringLiteral("<qt>") + tip + QStringLiteral("</qt>");
    }
    setToolTip(tip);
}
