#include "ui/FGreed.h"

#include "engine/CleaningRun.h"
#include "engine/base/Error.h"
#include "ui/ElidedLabel.h"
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
#include <QPushButton>
#include <QSignalSpy>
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
    void stopAsksForTheRunToStop_data();
    void stopAsksForTheRunToStop();
    void fileRowSaysWhichFileIsRunning_data();
    void fileRowSaysWhichFileIsRunning();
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
    // Fixed, 374 wide: the two bars, then the row of the file and the Stop button.
    QCOMPARE(greed.minimumSize(), greed.maximumSize());
    QCOMPARE(greed.minimumSize().width(), 374);

    greed.Show();
    QVERIFY(!greed.isModal());
    QCOMPARE(greed.size(), greed.minimumSize());
    TGauge* pBar = Bar(greed, "PBar");
    TGauge* pSubBar = Bar(greed, "PSubBar");
    QVERIFY(pBar && pSubBar);
    QCOMPARE(pBar->geometry(), QRect(0, 0, 374, 16));
    QCOMPARE(pSubBar->geometry(), QRect(0, 17, 374, 16));
    auto* stop = greed.findChild<QPushButton*>("Stop");
    QVERIFY(stop != nullptr);
    QVERIFY(stop->geometry().top() > pSubBar->geometry().bottom());
    QVERIFY(greed.rect().contains(stop->geometry()));
    QVERIFY(stop->width() >= stop->sizeHint().width());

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
    QCOMPARE(shown.size(), greed.size());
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

    // On X11 the activation comes from the server after the window is exposed, a little later
    // on a busy machine.
    QTRY_COMPARE(QApplication::activeWindow(), &greed);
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

void FGreedTest::stopAsksForTheRunToStop_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("the Stop button") << "click";
    QTest::newRow("its Alt key") << "alt";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("closing the window") << "close";
}

void FGreedTest::stopAsksForTheRunToStop()
{
    QFETCH(QString, how);

    TGreed greed;
    QSignalSpy asked(&greed, &TGreed::StopRequested);
    auto* stop = greed.findChild<QPushButton*>("Stop");
    for (int run = 1; run <= 2; ++run) {
        greed.Show();
        QVERIFY(stop->isEnabled());
        if (how == "click") {
            QTest::mouseClick(stop, Qt::LeftButton);
        } else if (how == "alt") {
            QVERIFY(QTest::qWaitForWindowActive(&greed));
            QTest::keyClick(&greed, Qt::Key_S, Qt::AltModifier);
        } else if (how == "esc") {
            QTest::keyClick(&greed, Qt::Key_Escape);
        } else {
            greed.close();
        }
        // A mnemonic clicks the button as it shows the click, a moment later.
        QTRY_COMPARE(asked.count(), run);
        // The window stays until the run has stopped; the button has done its part.
        QVERIFY(greed.isVisible());
        QVERIFY(!stop->isEnabled());
        greed.Close();
    }
}

void FGreedTest::fileRowSaysWhichFileIsRunning_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("named"); // SetFile() follows SetFilesDone()
    QTest::addColumn<QString>("shown");

    QTest::newRow("a batch, before the file is named") << 1 << 5 << false << "File 2 of 5";
    QTest::newRow("a batch, named") << 1 << 5 << true << "File 2 of 5: report.htm";
    QTest::newRow("the last of a batch") << 4 << 5 << true << "File 5 of 5: report.htm";
    QTest::newRow("a single file: its name") << 0 << 1 << true << "report.htm";
}

void FGreedTest::fileRowSaysWhichFileIsRunning()
{
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(bool, named);
    QFETCH(QString, shown);

    TGreed greed;
    auto* file = greed.findChild<TElidedLabel*>("FileLabel");
    greed.Show();
    if (count > 1) {
        greed.SetFilesDone(index, count);
    }
    const QString path = QDir::temp().filePath("some folder/report.htm");
    if (named) {
        greed.SetFile(index, count, path);
    }
    QCOMPARE(file->text(), shown);
    QCOMPARE(file->ShownText(), shown);
    QCOMPARE(file->Details().isEmpty(), !named);
    // The next run starts with an empty row.
    greed.Close();
    greed.Show();
    QCOMPARE(file->text(), QString());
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
