#include "ui/FGreed.h"

#include "engine/CleaningRun.h"
#include "engine/base/Error.h"
#include "ui/Gauge.h"
#include "ui/WindowLook.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <string>

namespace {

TGauge* Bar(TGreed& greed, const char* name)
{
    return greed.findChild<TGauge*>(QString::fromLatin1(name));
}

bool IsBlack(QRgb pixel)
{
    return qRed(pixel) == 0 && qGreen(pixel) == 0 && qBlue(pixel) == 0;
}

bool IsWhite(QRgb pixel)
{
    return qRed(pixel) == 255 && qGreen(pixel) == 255 && qBlue(pixel) == 255;
}

// Counts the paint events of the progress window itself that reach the gap between its bars,
// the part that neither bar covers.
class GapPaints : public QObject
{
public:
    explicit GapPaints(TGreed& greed) { greed.installEventFilter(this); }
    int Count() const { return m_count; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint &&
            static_cast<QPaintEvent*>(event)->region().contains(QRect(0, 16, 374, 1))) {
            ++m_count;
        }
        return false;
    }

private:
    int m_count = 0;
};

} // namespace

class FGreedTest : public QObject
{
    Q_OBJECT

private slots:
    void windowAndBars();
    void showResetsBothBarsEveryTime();
    void showReturnsReadyForImmediatePaints();
    void showBringsToTheFront();
    void centredFirstThenWhereLeft();
    void closeHidesAndKeepsTheBar();
    void sinkDrivesPBarOnly();
    void newPercentageRepaintsTheWholeWindow();
    void cleaningRunEndsFullAndHidden_data();
    void cleaningRunEndsFullAndHidden();
};

void FGreedTest::windowAndBars()
{
    TGreed greed;
    QCOMPARE(greed.objectName(), QStringLiteral("Greed"));
    QVERIFY(!greed.isVisible());
    QCOMPARE(greed.windowTitle(), QStringLiteral("Progress"));

    const Qt::WindowFlags flags = greed.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(greed.minimumSize(), QSize(374, 33));
    QCOMPARE(greed.maximumSize(), QSize(374, 33));

    greed.Show();
    QVERIFY(!greed.isModal());
    QCOMPARE(greed.size(), QSize(374, 33));
    TGauge* pBar = Bar(greed, "PBar");
    TGauge* pSubBar = Bar(greed, "PSubBar");
    QVERIFY(pBar && pSubBar);
    QCOMPARE(pBar->geometry(), QRect(0, 0, 374, 16));
    QCOMPARE(pSubBar->geometry(), QRect(0, 17, 374, 16));

    // The windows' font, at 8 points, with Cyrillic letters.
    const QFont font = pBar->font();
    QCOMPARE(font.pointSize(), 8);
    QCOMPARE(QFontInfo(font).family(), QFontInfo(vendrik::WindowFont()).family());
    QVERIFY(QFontMetrics(font).inFont(QChar(0x0413))); // Cyrillic capital Ghe
}

void FGreedTest::showResetsBothBarsEveryTime()
{
    TGreed greed;
    TGauge* pBar = Bar(greed, "PBar");
    TGauge* pSubBar = Bar(greed, "PSubBar");

    for (int time = 1; time <= 2; ++time) {
        pBar->SetMaximum(10);
        pBar->SetPosition(7);
        pSubBar->SetPosition(30);

        greed.Show();

        QVERIFY(greed.isVisible());
        QCOMPARE(pBar->Position(), qint64{0});
        QCOMPARE(pSubBar->Position(), qint64{0});
        QCOMPARE(pBar->MaxValue(), qint64{10});
        greed.Close();
    }
}

void FGreedTest::showReturnsReadyForImmediatePaints()
{
    TGreed greed;
    TGauge* pBar = Bar(greed, "PBar");

    greed.Show();
    // From here on no event is handled, as during a run: the window must already be exposed,
    // or the bar's repaints would not reach it.
    QVERIFY(greed.windowHandle()->isExposed());
    greed.SetMaximum(100);
    const int paintsBefore = pBar->PaintCount();
    greed.SetPosition(50);
    QCOMPARE(pBar->PaintCount(), paintsBefore + 1);

    // What the screen shows of the window: PBar half black, PSubBar empty.
    const QImage shown =
        greed.screen()->grabWindow(greed.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), QSize(374, 33));
    QVERIFY(IsBlack(shown.pixel(100, 1)));
    QVERIFY(IsWhite(shown.pixel(300, 1)));
    QVERIFY(IsWhite(shown.pixel(100, 18)));
}

void FGreedTest::showBringsToTheFront()
{
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));

    TGreed greed;
    greed.Show();

    QCOMPARE(QApplication::activeWindow(), &greed);
}

void FGreedTest::centredFirstThenWhereLeft()
{
    TGreed greed;
    greed.Show();
    const QPoint screenCentre = greed.screen()->geometry().center();
    QVERIFY2((greed.geometry().center() - screenCentre).manhattanLength() <= 1,
             qPrintable(QStringLiteral("window at %1,%2")
                            .arg(greed.geometry().x())
                            .arg(greed.geometry().y())));

    const QPoint moved = greed.pos() + QPoint(-120, 75);
    greed.move(moved);
    greed.Close();
    greed.Show();
    QCOMPARE(greed.pos(), moved);
}

void FGreedTest::closeHidesAndKeepsTheBar()
{
    TGreed greed;
    TGauge* pBar = Bar(greed, "PBar");
    greed.Show();
    greed.SetMaximum(40);
    greed.SetPosition(40);

    greed.Close();

    QVERIFY(!greed.isVisible());
    QCOMPARE(pBar->MaxValue(), qint64{40});
    QCOMPARE(pBar->Position(), qint64{40});
}

void FGreedTest::sinkDrivesPBarOnly()
{
    TGreed greed;
    TGauge* pBar = Bar(greed, "PBar");
    TGauge* pSubBar = Bar(greed, "PSubBar");
    vendrik::ProgressSink& sink = greed;

    sink.Show();
    sink.SetMaximum(7);
    sink.SetPosition(3);
    QCOMPARE(pBar->MaxValue(), qint64{7});
    QCOMPARE(pBar->Position(), qint64{3});

    // The maximum of an input that could not be opened: refused, nothing changes.
    QString message;
    try {
        sink.SetMaximum(-1);
    } catch (const vendrik::Error& error) {
        message = QString::fromUtf8(error.what());
    }
    QCOMPARE(message, QStringLiteral("Value must be between 1 and 2147483647"));
    QCOMPARE(pBar->MaxValue(), qint64{7});
    QCOMPARE(pBar->Position(), qint64{3});

    QCOMPARE(pSubBar->MaxValue(), qint64{100});
    QCOMPARE(pSubBar->Position(), qint64{0});
    sink.Close();
    QVERIFY(!greed.isVisible());
}

void FGreedTest::newPercentageRepaintsTheWholeWindow()
{
    TGreed greed;
    TGauge* pBar = Bar(greed, "PBar");
    TGauge* pSubBar = Bar(greed, "PSubBar");
    greed.Show();
    greed.SetMaximum(1000);
    const GapPaints gap(greed);
    const auto paints = [&] {
        return QList<int>{pBar->PaintCount(), pSubBar->PaintCount(), gap.Count()};
    };
    const QList<int> before = paints();

    // No event is handled from here on, as during a run. The first repaint may also paint what
    // the window system had left to paint; from then on each part is painted once a percent.
    greed.SetPosition(10); // 1 %
    const QList<int> first = paints();
    for (int part = 0; part < 3; ++part) {
        QVERIFY2(first[part] > before[part], qPrintable(QString::number(part)));
    }
    greed.SetPosition(15); // still 1 %: nothing to repaint
    QCOMPARE(paints(), first);
    greed.SetPosition(20); // 2 %
    QCOMPARE(paints(), (QList<int>{first[0] + 1, first[1] + 1, first[2] + 1}));
}

void FGreedTest::cleaningRunEndsFullAndHidden_data()
{
    QTest::addColumn<bool>("outputIsFolder");
    QTest::addColumn<QString>("error");

    QTest::newRow("cleaned into a new file") << false << QString();
    // Reported before anything is read: the progress window is never shown.
    QTest::newRow("output cannot be created") << true << QStringLiteral("Cannot create file ");
}

void FGreedTest::cleaningRunEndsFullAndHidden()
{
    QFETCH(bool, outputIsFolder);
    QFETCH(QString, error);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString inputPath = dir.filePath(QStringLiteral("in.htm"));
    const QString outputPath = dir.filePath(QStringLiteral("out.htm"));
    if (outputIsFolder) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out.htm")));
    }
    // Some 700 KiB of office HTML, in lines much shorter than a percent of the input.
    QByteArray html;
    for (int line = 0; html.size() < 700 * 1024; ++line) {
        html += "<p class=MsoNormal style='margin:0cm'><span lang=RU>Line ";
        html += QByteArray::number(line);
        html += "</span><o:p></o:p></p>\r\n";
    }
    QFile input(inputPath);
    QVERIFY(input.open(QIODevice::WriteOnly));
    QCOMPARE(input.write(html), qint64(html.size()));
    input.close();

    TGreed greed;
    TGauge* pBar = Bar(greed, "PBar");
    TGauge* pSubBar = Bar(greed, "PSubBar");
    const int paintsBefore = pBar->PaintCount();
    const int subBarPaintsBefore = pSubBar->PaintCount();

    QString message;
    try {
        vendrik::RunCleaning(QFile::encodeName(inputPath).toStdString(),
                             QFile::encodeName(outputPath).toStdString(),
                             {"class=", "style=", "<span", "</span", "<o:p", "</o:p"}, greed);
    } catch (const vendrik::Error& runError) {
        message = QString::fromUtf8(runError.what());
    }

    QCOMPARE(message, error.isEmpty() ? QString() : error + outputPath);
    QVERIFY(!greed.isVisible());
    if (outputIsFolder) {
        QCOMPARE(pBar->MaxValue(), qint64{100});
        QCOMPARE(pBar->Position(), qint64{0});
        QCOMPARE(pBar->PaintCount(), paintsBefore);
        return;
    }
    QCOMPARE(pBar->MaxValue(), qint64{html.size() / 128});
    QCOMPARE(pBar->Position(), pBar->MaxValue());
    // It was on screen during the run: the bar painted each whole percent from 1 to 100, with
    // a few paints more for the window's exposure and the new maximum, and no more.
    const int paints = pBar->PaintCount() - paintsBefore;
    QVERIFY2(paints >= 100 && paints <= 104, qPrintable(QString::number(paints)));
    // The rest of the window was repainted along with it, so that no part stayed blank.
    const int subBarPaints = pSubBar->PaintCount() - subBarPaintsBefore;
    QVERIFY2(subBarPaints >= 100 && subBarPaints <= 104, qPrintable(QString::number(subBarPaints)));
    QFile output(outputPath);
    QVERIFY(output.open(QIODevice::ReadOnly));
    const QByteArray cleaned = output.readAll();
    QVERIFY(cleaned.startsWith("<p >Line 0</p>\r\n<p >Line 1</p>\r\n"));
}

QTEST_MAIN(FGreedTest)
#include "FGreedTest.moc"
