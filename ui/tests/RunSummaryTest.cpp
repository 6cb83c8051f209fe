#include "ui/RunSummary.h"

#include <QTextDocument>
#include <QtTest>

using namespace vendrik;

namespace {

// Three headers, with `left` of the second one left.
CleaningReport Report(std::int64_t left, std::int64_t lineFeedsInLines = 0)
{
    CleaningReport report = CleaningReport::For({"style=", "<span", "x:str=\""});
    report.headers[0].removed = 4;
    report.headers[1].removed = 2;
    report.headers[1].left = left;
    report.lineFeedsInLines = lineFeedsInLines;
    return report;
}

} // namespace

class RunSummaryTest : public QObject
{
    Q_OBJECT

private slots:
    void lineNamesTheBoxesThatWouldHelp_data()
    {
        QTest::addColumn<std::int64_t>("left");
        QTest::addColumn<std::int64_t>("lineFeeds");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<QString>("line");

        QTest::newRow("nothing_left") << std::int64_t(0) << std::int64_t(9) << false << false
                                      << "Removed 6, left 0";
        QTest::newRow("left_on_crlf_lines") << std::int64_t(3) << std::int64_t(0) << false << false
                                            << "Removed 6, left 3: tick “Repeat” to remove the rest";
        QTest::newRow("left_on_lf_lines")
            << std::int64_t(3) << std::int64_t(9) << false << false
            << "Removed 6, left 3: tick “Keep line ends” and “Repeat” to remove the rest";
        QTest::newRow("left_keeping_line_ends")
            << std::int64_t(1) << std::int64_t(0) << true << false
            << "Removed 6, left 1: tick “Repeat” to remove the rest";
    }

    void lineNamesTheBoxesThatWouldHelp()
    {
        QFETCH(std::int64_t, left);
        QFETCH(std::int64_t, lineFeeds);
        QFETCH(bool, keep);
        QFETCH(bool, repeat);
        QFETCH(QString, line);
        QCOMPARE(RunSummary::Line(Report(left, lineFeeds), CleaningOptions{keep, repeat}), line);
    }

    void tableHoldsEveryHeaderWithItsCounts()
    {
        CleaningReport report = Report(1);
        report.passes = 3;
        report.bytesIn = 1000;
        report.bytesOut = 420;
        QTextDocument document;
        document.setHtml(RunSummary::Table(report));
        const QString text = document.toPlainText();
        QVERIFY2(text.contains(QStringLiteral("style=\n4\n0")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("<span\n2\n1")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("x:str=\"\n0\n0")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Passes: 3")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Bytes: 1000 in, 420 out")), qPrintable(text));
    }

    void runawaysNameHeaderLineAndMissingEnd()
    {
        CleaningReport report = Report(0);
        QCOMPARE(RunSummary::Runaways(report), QString());
        report.runaways.push_back({"<span", Terminator::Angle, 12});
        report.runaways.push_back({"class=", Terminator::Space, 40});
        QCOMPARE(RunSummary::Runaways(report),
                 QStringLiteral("The value of “<span” on line 12 does not end: no “>” follows "
                                "it, so everything after it was dropped.\n\n"
                                "The value of “class=” on line 40 does not end: no space follows "
                                "it, so everything after it was dropped."));
    }
};

QTEST_MAIN(RunSummaryTest)
#include "RunSummaryTest.moc"
