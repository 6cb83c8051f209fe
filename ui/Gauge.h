#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>

// A progress bar of our own, from 0 to its maximum: a 1-pixel frame in the palette's text colour
// around an area of its base colour (black on white in a light palette) that fills with the
// text colour from the left, and the percentage written in its middle, inverted against what
// lies under it. A screen reader reads it as a progress bar: its position, maximum and
// percentage, told of each new percentage. It repaints itself at once, without the event loop, whenever the
// whole percentage it shows changes, so that it keeps moving while a blocking run holds the
// event loop. Values are 64-bit, so that inputs with more than 2^31 blocks still show their
// progress.
class TGauge : public QWidget
{
    Q_OBJECT

public:
    // A bar with maximum 100 and position 0.
    explicit TGauge(QWidget* parent = nullptr);

    std::int64_t MaxValue() const { return m_maximum; }
    std::int64_t Position() const { return m_position; }

    // Does nothing when `maximum` equals the current maximum. Throws vendrik::Error
    // "Value must be between 1 and 2147483647", changing nothing, when `maximum` is below 0.
    // Otherwise stores it, lowers the position to it if the position was above, and repaints
    // at once.
    void SetMaximum(std::int64_t maximum);
    // Clamps `position` to the range from 0 to the maximum. Does nothing when that equals the
    // current position; otherwise stores it, and repaints at once only when the whole
    // percentage shown changed.
    void SetPosition(std::int64_t position);
    // position * 100 / maximum, truncated; 0 when the maximum is 0. Always from 0 to 100.
    int Percentage() const;

    // How many times the bar has painted itself since it was made (any paint, whatever caused
    // it), so that the number of paints during a run can be checked.
    int PaintCount() const { return m_paintCount; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void RenderImage();
    void TellScreenReader();

    std::int64_t m_maximum = 100;
    std::int64_t m_position = 0;
    int m_paintCount = 0;
    QImage m_image; // the whole bar is drawn here first, then shown in one go
};
