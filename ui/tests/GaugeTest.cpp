/*
 * Tests a progress bar widget, TGauge, through its stored values, its paint count, the pixels it
 * draws and what it tells accessibility tools. A method ending in _data fills a table, and Qt Test
 * runs the method of the same name once for each row, reading the columns with QFETCH. Tests that
 * count paints first put the bar on screen with ShowGauge and compare PaintCount() before and
 * after a call. The black-and-white pixel tests use Render, which grabs an unshown bar as an
 * image; FindInk then parts the percentage text from the fill under it.
 */
#include "ui/Gauge.h"

#include "engine/base/Error.h"

#include <QAccessible>
#include <QImage>
#include <QTest>

#include <cstdint>
#include <limits>

namespace {

// Its low 32 bits are all zero, so a value cut down to 32 bits anywhere would show up as 0.
constexpr std::int64_t kTwoTo40 = std::int64_t{1} << 40;
constexpr std::int64_t kTwoTo60 = std::int64_t{1} << 60;

// The bar as it is shown in the progress window.
constexpr int kWidth = 374;
// The one-pixel frame leaves 372 by 14 inner pixels: x from 1 to 372 and y from 1 to 14. The
// margins and fill widths below are worked out from these ranges.
constexpr int kHeight = 16;

// Exact match on the three channels, alpha ignored. A smoothed text pixel fails both this and
// IsWhite, which is how FindInk finds greys.
bool IsBlack(QRgb pixel)
{
    return qRed(pixel) == 0 && qGreen(pixel) == 0 && qBlue(pixel) == 0;
}

bool IsWhite(QRgb pixel)
{
    return qRed(pixel) == 255 && qGreen(pixel) == 255 && qBlue(pixel) == 255;
}

// The maximum goes in before the position because SetPosition clamps to the maximum in force at
// that moment. The conversion to RGB32 gives the pixel checks one known format, whatever format
// the grab returns.
QImage Render(std::int64_t maximum, std::int64_t position)
{
    TGauge gauge;
    gauge.resize(kWidth, kHeight);
    gauge.SetMaximum(maximum);
    gauge.SetPosition(position);
    return gauge.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// What the bar paints over its plain black-and-white fill: the percentage text.
struct Ink {
    QRect bounds;      // smallest rectangle around every text pixel
    int onBlack = 0;   // text pixels inside the filled part (they are white)
    int onWhite = 0;   // text pixels in the empty part (they are black)
    int greys = 0;     // inner pixels that are neither black nor white
};

// Reads the text out of a bar whose fill ends after `fillWidth` inner columns: every inner
// pixel that differs from the fill under it.
Ink FindInk(const QImage& image, int fillWidth)
{
    // The bounds start as a null rectangle, and uniting that with the first text pixel gives just
    // that pixel. If no text is found they stay empty, which the caller checks before it uses the
    // margins.
    Ink ink;
    for (int y = 1; y < image.height() - 1; ++y) {
        for (int x = 1; x < image.width() - 1; ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Inner columns are numbered from 1, the same as x, so a width of 186 covers x = 1 to
            // 186 and x = 187 is the first empty column. 0 fills nothing and 372 fills everything.
            const bool inFill = x <= fillWidth;
            if (!IsBlack(pixel) && !IsWhite(pixel)) {
                ++ink.greys;
            } else if (inFill && IsWhite(pixel)) {
                // A fill edge in another place than `fillWidth` also lands here or in the branch
                // below, as ink running through the full inner height. The caller's check on the
                // top and bottom rows relies on that.
                ++ink.onBlack;
                ink.bounds |= QRect(x, y, 1, 1);
            } else if (!inFill && IsBlack(pixel)) {
                ++ink.onWhite;
                ink.bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

} // namespace

// Qt Test finds the tests as private slots through the meta-object, so a new test must be declared
// there to run. No state is shared: each test builds its own TGauge.
class GaugeTest : public QObject
{
    Q_OBJECT

private slots:
    void percentage_data();
    void percentage();
    void setMaximum_data();
    void setMaximum();
    void rangeError_data();
    void rangeError();
    void setPosition_data();
    void setPosition();
    void runPaintsOncePerPercent();
    void frame_data();
    void frame();
    void fillAndInvertedText_data();
    void fillAndInvertedText();
    void coloursComeFromThePalette_data();
    void coloursComeFromThePalette();
    void screenReaderFollowsTheValue();

private:
    // A bar on screen, so that its repaints really paint and can be counted.
    void ShowGauge(TGauge& gauge)
    {
        gauge.resize(kWidth, kHeight);
        gauge.show();
        // The wait handles the events of showing the window, so that the first paint is over
        // before a test takes its starting count.
        QVERIFY(QTest::qWaitForWindowExposed(&gauge));
    }
};

void GaugeTest::percentage_data()
{
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("storedPosition");
    QTest::addColumn<int>("percentage");

    QTest::newRow("start") << qint64{100} << qint64{0} << qint64{0} << 0;
    QTest::newRow("half") << qint64{100} << qint64{50} << qint64{50} << 50;
    // 2 * 100 / 3 is 66.67, which must come out as 66.
    QTest::newRow("truncated, not rounded") << qint64{3} << qint64{2} << qint64{2} << 66;
    QTest::newRow("whole input read") << qint64{7} << qint64{7} << qint64{7} << 100;
    // A maximum of 0 leaves nothing to divide by. The position is clamped to 0 and the percentage
    // is fixed at 0.
    QTest::newRow("maximum 0 shows 0 whatever the position")
        << qint64{0} << qint64{5} << qint64{0} << 0;
    QTest::newRow("above the maximum is clamped") << qint64{10} << qint64{25} << qint64{10} << 100;
    QTest::newRow("below 0 is clamped") << qint64{10} << qint64{-3} << qint64{0} << 0;
    // The constants are wrapped in qint64 because std::int64_t may be a different type of the same
    // size, and QFETCH needs exactly the type that the column was declared with.
    QTest::newRow("maximum beyond 32 bits") << qint64{kTwoTo40} << qint64{kTwoTo40 / 2}
                                            << qint64{kTwoTo40 / 2} << 50;
    // One short of the whole is 99.99... percent. It must stay at 99, so that 100 appears only
    // when everything is done.
    QTest::newRow("one block short of a 2^40 maximum")
        << qint64{kTwoTo40} << qint64{kTwoTo40 - 1} << qint64{kTwoTo40 - 1} << 99;
    // The position is about 8.6e17, and times 100 that is about 8.6e19, past the 9.2e18 that a
    // signed 64-bit number holds.
    QTest::newRow("position times 100 beyond 64 bits does not overflow")
        << qint64{kTwoTo60} << qint64{kTwoTo60 / 4 * 3} << qint64{kTwoTo60 / 4 * 3} << 75;
}

void GaugeTest::percentage()
{
    QFETCH(qint64, maximum);
    QFETCH(qint64, position);
    QFETCH(qint64, storedPosition);
    QFETCH(int, percentage);

    TGauge gauge;
    gauge.SetMaximum(maximum);
    gauge.SetPosition(position);
    QCOMPARE(gauge.Position(), storedPosition);
    QCOMPARE(gauge.Percentage(), percentage);
}

void GaugeTest::setMaximum_data()
{
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<qint64>("expectedPosition");
    QTest::addColumn<bool>("repaints");

    // Every row starts from maximum 100 and position 40.
    QTest::newRow("same maximum changes nothing") << qint64{100} << qint64{40} << false;
    // In each repainting row the percentage changes along with the maximum: from 40 to 20 here,
    // then to 100, 0 and 0 in the rows below.
    QTest::newRow("larger maximum keeps the position") << qint64{200} << qint64{40} << true;
    QTest::newRow("smaller maximum lowers the position") << qint64{30} << qint64{30} << true;
    QTest::newRow("maximum 0 takes the position to 0") << qint64{0} << qint64{0} << true;
    QTest::newRow("maximum beyond 32 bits is taken") << qint64{kTwoTo40} << qint64{40} << true;
}

void GaugeTest::setMaximum()
{
    QFETCH(qint64, maximum);
    QFETCH(qint64, expectedPosition);
    QFETCH(bool, repaints);

    TGauge gauge;
    ShowGauge(gauge);
    // No maximum is set first: the test relies on a new bar having a maximum of 100. The count is
    // taken after this call, so its paint is left out.
    gauge.SetPosition(40);
    const int paintsBefore = gauge.PaintCount();

    gauge.SetMaximum(maximum);

    QCOMPARE(gauge.MaxValue(), maximum);
    QCOMPARE(gauge.Position(), expectedPosition);
    // One paint at most, even where the call changes both the maximum and the position, as in the
    // step from 100 and 40 down to 30 and 30.
    QCOMPARE(gauge.PaintCount() - paintsBefore, repaints ? 1 : 0);
}

// Only negative maximums are refused. 0 is a valid one, as the tables of percentage() and
// setMaximum() show.
void GaugeTest::rangeError_data()
{
    QTest::addColumn<qint64>("maximum");

    QTest::newRow("one below 0") << qint64{-1};
    QTest::newRow("far below 0") << std::numeric_limits<qint64>::min();
}

void GaugeTest::rangeError()
{
    QFETCH(qint64, maximum);

    TGauge gauge;
    ShowGauge(gauge);
    // Values that a new bar does not have, so that a refused call which reset the bar would be
    // noticed.
    gauge.SetMaximum(1000);
    gauge.SetPosition(250);
    const int paintsBefore = gauge.PaintCount();

    // Stays empty if nothing is thrown, so a call that is wrongly accepted fails the comparison of
    // the message below.
    QString message;
    try {
        gauge.SetMaximum(maximum);
    } catch (const vendrik::Error& error) {
        message = QString::fromUtf8(error.what());
    }

    QCOMPARE(message, QStringLiteral("Value must be between 1 and 2147483647"));
    // The refusal must come before any change: maximum, position and paint count are all as they
    // were.
    QCOMPARE(gauge.MaxValue(), qint64{1000});
    QCOMPARE(gauge.Position(), qint64{250});
    QCOMPARE(gauge.PaintCount(), paintsBefore);
}

void GaugeTest::setPosition_data()
{
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<qint64>("startPosition");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("expectedPosition");
    QTest::addColumn<bool>("repaints");

    // With a maximum of 1000 one percent is 10 steps: position 10 is 1 %, and 19 is still 1 %.
    // That is why this row paints and the next one does not.
    QTest::newRow("a new whole percentage repaints at once")
        << qint64{1000} << qint64{0} << qint64{10} << qint64{10} << true;
    QTest::newRow("a step within the same percentage is stored without a paint")
        << qint64{1000} << qint64{10} << qint64{19} << qint64{19} << false;
    QTest::newRow("the same position does nothing")
        << qint64{1000} << qint64{10} << qint64{10} << qint64{10} << false;
    // 5000 is clamped to 1000, where the bar already stands. The comparison with the old position
    // has to use the clamped value.
    QTest::newRow("clamped back to where it was does nothing")
        << qint64{1000} << qint64{1000} << qint64{5000} << qint64{1000} << false;
    QTest::newRow("maximum 0 never repaints")
        << qint64{0} << qint64{0} << qint64{7} << qint64{0} << false;
    QTest::newRow("going back to 0 repaints")
        << qint64{1000} << qint64{500} << qint64{0} << qint64{0} << true;
}

void GaugeTest::setPosition()
{
    QFETCH(qint64, maximum);
    QFETCH(qint64, startPosition);
    QFETCH(qint64, position);
    QFETCH(qint64, expectedPosition);
    QFETCH(bool, repaints);

    TGauge gauge;
    ShowGauge(gauge);
    gauge.SetMaximum(maximum);
    gauge.SetPosition(startPosition);
    const int paintsBefore = gauge.PaintCount();

    // No event is handled between the call and the count: a paint that waited for the event
    // loop would not be counted.
    gauge.SetPosition(position);

    QCOMPARE(gauge.Position(), expectedPosition);
    QCOMPARE(gauge.PaintCount() - paintsBefore, repaints ? 1 : 0);
}

void GaugeTest::runPaintsOncePerPercent()
{
    TGauge gauge;
    ShowGauge(gauge);
    // One percent is 1000 blocks, so block 999 still shows 0 % and block 1000 is the first to
    // paint.
    constexpr qint64 kBlocks = 100000;
    gauge.SetMaximum(kBlocks);
    const int paintsBefore = gauge.PaintCount();

    // A run of many small steps, handling no events, as a cleaning run does.
    for (qint64 block = 1; block <= kBlocks; ++block) {
        const int percentageBefore = gauge.Percentage();
        const int paints = gauge.PaintCount();
        gauge.SetPosition(block);
        // Ties each paint to the very step that changes the percentage. The total after the loop
        // would not notice a paint that came some steps late.
        if (gauge.Percentage() != percentageBefore) {
            QCOMPARE(gauge.PaintCount(), paints + 1);
        }
    }

    // One paint for each whole percent from 1 to 100, and none in between.
    QCOMPARE(gauge.PaintCount() - paintsBefore, 100);
    QCOMPARE(gauge.Percentage(), 100);
}

void GaugeTest::frame_data()
{
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<qint64>("position");

    QTest::newRow("empty") << qint64{100} << qint64{0};
    QTest::newRow("half") << qint64{100} << qint64{50};
    QTest::newRow("full") << qint64{100} << qint64{100};
    QTest::newRow("maximum 0") << qint64{0} << qint64{0};
}

void GaugeTest::frame()
{
    QFETCH(qint64, maximum);
    QFETCH(qint64, position);

    const QImage image = Render(maximum, position);
    // Checked first, so that the loops below read inside the image.
    QCOMPARE(image.size(), QSize(kWidth, kHeight));
    for (int x = 0; x < kWidth; ++x) {
        QVERIFY2(IsBlack(image.pixel(x, 0)), qPrintable(QStringLiteral("top, x=%1").arg(x)));
        QVERIFY2(IsBlack(image.pixel(x, kHeight - 1)),
                 qPrintable(QStringLiteral("bottom, x=%1").arg(x)));
    }
    for (int y = 0; y < kHeight; ++y) {
        QVERIFY2(IsBlack(image.pixel(0, y)), qPrintable(QStringLiteral("left, y=%1").arg(y)));
        QVERIFY2(IsBlack(image.pixel(kWidth - 1, y)),
                 qPrintable(QStringLiteral("right, y=%1").arg(y)));
    }
}

void GaugeTest::fillAndInvertedText_data()
{
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<qint64>("position");
    // Worked out from the whole percentage, rounded down: 372 * 50 / 100 = 186, and 372 * 66 / 100
    // = 245.52 gives 245. The exact two thirds would give 248, so the 66 % row tells the two ways
    // apart.
    QTest::addColumn<int>("fillWidth"); // of the 372 inner columns
    QTest::addColumn<bool>("textOnBlack");
    QTest::addColumn<bool>("textOnWhite");

    QTest::newRow("0 %: no fill, black text") << qint64{100} << qint64{0} << 0 << false << true;
    QTest::newRow("50 %: left half black, text inverted across the edge")
        << qint64{100} << qint64{50} << 186 << true << true;
    QTest::newRow("66 %: fill in proportion to the truncated percentage")
        << qint64{3} << qint64{2} << 245 << true << false;
    QTest::newRow("100 %: all black, white text") << qint64{7} << qint64{7} << 372 << true << false;
    QTest::newRow("maximum 0: no fill") << qint64{0} << qint64{0} << 0 << false << true;
}

void GaugeTest::fillAndInvertedText()
{
    QFETCH(qint64, maximum);
    QFETCH(qint64, position);
    QFETCH(int, fillWidth);
    QFETCH(bool, textOnBlack);
    QFETCH(bool, textOnWhite);

    const QImage image = Render(maximum, position);
    const Ink ink = FindInk(image, fillWidth);

    // Black and white only: the text is not smoothed into greys.
    QCOMPARE(ink.greys, 0);
    // Everything but the text is the fill: the text is a small block in the middle, and
    // outside it the bar is black up to the fill's edge and white after it.
    QVERIFY(!ink.bounds.isEmpty());
    // Rows 1 and 14 must be free of ink. A fill that ends one column off would leave a stripe of
    // ink through all the inner rows, these two included, and fail here.
    QVERIFY2(ink.bounds.top() > 1 && ink.bounds.bottom() < kHeight - 2,
             "the top and bottom inner rows show the fill's edge alone");
    QVERIFY2(ink.bounds.width() < 60, qPrintable(QStringLiteral("text %1 pixels wide")
                                                    .arg(ink.bounds.width())));
    // Inner columns free on each side of the text. Text from x = 174 to 199 leaves 173 on the left
    // and 372 - 199 = 173 on the right.
    const int leftMargin = ink.bounds.left() - 1;
    const int rightMargin = kWidth - 2 - ink.bounds.right();
    QVERIFY2(qAbs(leftMargin - rightMargin) <= 2,
             qPrintable(QStringLiteral("margins %1 and %2").arg(leftMargin).arg(rightMargin)));
    const int topMargin = ink.bounds.top() - 1;
    const int bottomMargin = kHeight - 2 - ink.bounds.bottom();
    // The bounds enclose the ink of the glyphs, not the font's line height, so the two margins
    // need not be equal.
    QVERIFY2(qAbs(topMargin - bottomMargin) <= 3,
             qPrintable(QStringLiteral("margins %1 and %2").arg(topMargin).arg(bottomMargin)));
    // Inverted text: white where it lies on black, black where it lies on white.
    QCOMPARE(ink.onBlack > 0, textOnBlack);
    QCOMPARE(ink.onWhite > 0, textOnWhite);
}

void GaugeTest::coloursComeFromThePalette_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("base");

    QTest::newRow("light: black on white") << QColor(Qt::black) << QColor(Qt::white);
    // Neither colour is pure black or white, so IsBlack and IsWhite are of no use here and the
    // pixels are compared with the palette's own colours.
    QTest::newRow("dark: light on dark") << QColor(230, 230, 230) << QColor(30, 30, 30);
}

void GaugeTest::coloursComeFromThePalette()
{
    QFETCH(QColor, text);
    QFETCH(QColor, base);

    TGauge gauge;
    QPalette palette = gauge.palette();
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Base, base);
    gauge.setPalette(palette);
    gauge.resize(kWidth, kHeight);
    // Against the default maximum of 100 this is 50 %, which puts the fill's edge after x = 186,
    // in the middle of the text.
    gauge.SetPosition(50);
    const QImage image = gauge.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.pixelColor(0, 0), text);                    // the frame
    QCOMPARE(image.pixelColor(100, 1), text);                  // the fill
    QCOMPARE(image.pixelColor(kWidth - 3, kHeight - 2), base); // the empty part
    // The percentage in the two colours only, inverted against what lies under it.
    int inText = 0;
    int inBase = 0;
    for (int y = 1; y < kHeight - 1; ++y) {
        for (int x = 1; x < kWidth - 1; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            QVERIFY(pixel == text || pixel == base);
            // Right of the fill the text colour can only come from the percentage, and inside the
            // fill the same holds for the base colour. Both counts must be above 0, since the text
            // lies across the edge.
            inText += x > 186 && pixel == text ? 1 : 0;
            inBase += x <= 186 && pixel == base ? 1 : 0;
        }
    }
    QVERIFY(inText > 0 && inBase > 0);
}

void GaugeTest::screenReaderFollowsTheValue()
{
    TGauge gauge;
    gauge.setAccessibleName(QStringLiteral("Progress of the file"));
    // Qt owns the interface it returns and the test must not delete it. It works on a bar that was
    // never shown.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&gauge);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->role(), QAccessible::ProgressBar);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Progress of the file"));
    QAccessibleValueInterface* value = accessible->valueInterface();
    QVERIFY(value != nullptr);

    // A value passed on as a 32-bit number would read as 0 here, for the maximum as well as for
    // the position.
    gauge.SetMaximum(kTwoTo40);
    gauge.SetPosition(kTwoTo40 / 4);
    QCOMPARE(value->minimumValue().toLongLong(), 0);
    QCOMPARE(value->maximumValue().toLongLong(), kTwoTo40);
    QCOMPARE(value->currentValue().toLongLong(), kTwoTo40 / 4);
    QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("25%"));

    // A position beyond the maximum reads as the bar shows it: clamped.
    gauge.SetMaximum(200);
    // The maximum has just dropped to 200 and taken the old position down with it; 150 of 200 is
    // 75 %.
    gauge.SetPosition(150);
    QCOMPARE(value->currentValue().toLongLong(), 150);
    QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("75%"));
    gauge.SetPosition(500);
    QCOMPARE(value->currentValue().toLongLong(), 200);
    QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("100%"));
}

QTEST_MAIN(GaugeTest)
#include "GaugeTest.moc"
