#pragma once

#include <QFrame>
#include <QString>

// A one-line label that shows as much of its text as fits, with "…" where it is cut (at the end,
// or in the middle for a path), and the whole text in its tool tip whenever it is cut. A tool tip
// set with SetDetails() comes after the whole text.
// A screen reader reads it as static text: its accessible name (the whole text when none is
// set), the whole text as its value and the details as its description. Given the focus
// (setFocusPolicy()), it shows a focus frame and Ctrl+C copies the whole text.
class TElidedLabel : public QFrame
{
    Q_OBJECT

public:
    explicit TElidedLabel(Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    // Rich text shown in the tool tip below the whole text (empty: none).
    void SetDetails(const QString& details);
    // The text as painted now, cut or whole.
    QString ShownText() const;
    QString Details() const { return m_details; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateToolTip();

    Qt::TextElideMode m_mode;
    QString m_text;
    QString m_details;
};
