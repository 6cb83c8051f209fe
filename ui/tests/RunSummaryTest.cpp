/*
 * Checks the wording that RunSummary draws from a CleaningReport and the CleaningOptions: the
 * one-line status, the HTML table and the longer messages about runaway values, hidden parts and
 * the pass limit. The tests build a report by hand through the small helpers at the top, so no
 * cleaning runs here. Most tests come as a pair, where the _data slot supplies rows and the slot
 * of the same name fetches the columns and compares whole strings. Table output first goes through
 * a QTextDocument, so what is compared is the text a reader sees and not the markup. A change of
 * wording in RunSummary therefore has to be repeated in the rows.
 */
#include "ui/RunSummary.h"

#include "headers/HeaderText.h"

#include <QTextDocument>
#include <QtTest>

using namespace vendrik;

namespace {

// Three headers, with `left` of the second one left.
CleaningReport Report(std::int64_t left, std::int64_t lineFeedsInLines = 0)
{
    // The counts are fixed so that the totals are easy to follow: 4 + 2 + 0 removed gives the
    // “Removed 6” that the status lines expect. The third header keeps the counts that For() gave
    // it.
    CleaningReport report = CleaningReport::For({"style=", "<span", "x:str=\""});
    report.headers[0].removed = 4;
    report.headers[1].removed = 2;
    // Only this header gets a count of leftovers, so the total left in the status line equals the
    // argument.
    report.headers[1].left = left;
    report.lineFeedsInLines = lineFeedsInLines;
    return report;
}

using Runaways = std::vector<RunawayValue>;

// The fourth member stays at its default here, because a value is ended by its terminator and not
// by a text of its own.
RunawayValue Value(const char* header, Terminator terminator, std::int64_t line)
{
    return {header, terminator, line};
}

// Terminator::None together with an end text is what makes an entry a block: the rows below expect
// “block” for it in place of “value”.
RunawayValue Block(const char* entry, const char* end, std::int64_t line)
{
    return {entry, Terminator::None, line, end};
}

} // namespace

// QTest keeps the cells of a row by meta type, so these two types have to be declared before
// addColumn and QFETCH use them. The macro specialises a Qt template and must therefore stand in
// the global namespace, outside the anonymous one above.
Q_DECLARE_METATYPE(Runaways)
Q_DECLARE_METATYPE(HiddenPart::Kind)

class RunSummaryTest : public QObject
{
    Q_OBJECT

private slots:
    // The column names must match the QFETCH names in the test slot, and the cells must follow the
    // order and exact types of the columns. That is why the integers are wrapped in std::int64_t.
    // Plain string literals are turned into QString by QTest.
    void lineNamesTheBoxesThatWouldHelp_data()
    {
        QTest::addColumn<std::int64_t>("left");
        QTest::addColumn<std::int64_t>("lineFeeds");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<QString>("line");

        // With nothing left there is no advice, even though nine line feeds were counted inside
        // lines.
        QTest::newRow("nothing_left") << std::int64_t(0) << std::int64_t(9) << false << false
                                      << "Removed 6, left 0";
        QTest::newRow("left_on_crlf_lines") << std::int64_t(3) << std::int64_t(0) << false << false
                                            << "Removed 6, left 3: tick “Repeat” to remove the rest";
        // Line feeds inside lines bring in the second box: with 9 of them and “Keep line ends”
        // off, both boxes are named. With 0 of them, as in the row before, “Repeat” alone is
        // enough.
        QTest::newRow("left_on_lf_lines")
            << std::int64_t(3) << std::int64_t(9) << false << false
            << "Removed 6, left 3: tick “Keep line ends” and “Repeat” to remove the rest";
        // “Keep line ends” is already on, so it must not be advised again.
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
        const CleaningOptions options{.keepLineEnds = keep, .repeat = repeat};
        QCOMPARE(RunSummary::Line(Report(left, lineFeeds), options), line);
    }

    // Also covers the footer figures, which are set by hand here because Report() leaves them
    // alone.
    void tableHoldsEveryHeaderWithItsCounts()
    {
        CleaningReport report = Report(1);
        report.passes = 3;
        report.bytesIn = 1000;
        report.bytesOut = 420;
        QTextDocument document;
        // Headers such as “<span” must reach the document escaped. Unescaped, the HTML parser
        // would take them for tags and they would be gone from the plain text.
        document.setHtml(RunSummary::Table(report, CleaningOptions{}));
        const QString text = document.toPlainText();
        // Table cells come out of toPlainText() on lines of their own, so one row reads as header,
        // removed, left: “style=”, 4, 0.
        QVERIFY2(text.contains(QStringLiteral("style=\n4\n0")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("<span\n2\n1")), qPrintable(text));
        // A header that matched nothing still gets its row, with two zeros.
        QVERIFY2(text.contains(QStringLiteral("x:str=\"\n0\n0")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Passes: 3")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Bytes: 1000 in, 420 out")), qPrintable(text));
    }

    void lineKeepsRunawaysInSight_data()
    {
        QTest::addColumn<std::int64_t>("left");
        QTest::addColumn<Runaways>("runaways");
        QTest::addColumn<QString>("line");

        QTest::newRow("one_value") << std::int64_t(0)
                                   << Runaways{Value("<span", Terminator::Angle, 12)}
                                   << "Removed 6, left 0; 1 value does not end (line 12)";
        QTest::newRow("two_values")
            << std::int64_t(0)
            << Runaways{Value("<span", Terminator::Angle, 12),
                        Value("class=", Terminator::Space, 40)}
            << "Removed 6, left 0; 2 values do not end (lines 12, 40)";
        QTest::newRow("only_the_first_lines_of_many")
            << std::int64_t(0)
            << Runaways{Value("<span", Terminator::Angle, 3), Value("<span", Terminator::Angle, 12),
                        Value("<span", Terminator::Angle, 40),
                        Value("<span", Terminator::Angle, 57)}
            << "Removed 6, left 0; 4 values do not end (lines 3, 12, 40, …)";
        QTest::newRow("a_block_is_not_a_value")
            << std::int64_t(0) << Runaways{Block("<style...</style>", "</style>", 3)}
            << "Removed 6, left 0; 1 block does not end (line 3)";
        // Fixes the order of the parts: advice about boxes first, then values, then blocks. The
        // block comes first in the list and on an earlier line, yet it is named last.
        QTest::newRow("after_the_boxes_that_would_help")
            << std::int64_t(3)
            << Runaways{Block("<!--...-->", "-->", 3),
                        Value("x:str=\"", Terminator::DoubleQuote, 9)}
            << "Removed 6, left 3: tick “Repeat” to remove the rest; "
               "1 value does not end (line 9); 1 block does not end (line 3)";
    }

    // Default options leave both boxes off, which is why the last row expects advice to tick
    // “Repeat”.
    void lineKeepsRunawaysInSight()
    {
        QFETCH(std::int64_t, left);
        QFETCH(Runaways, runaways);
        QFETCH(QString, line);
        CleaningReport report = Report(left);
        report.runaways = runaways;
        QCOMPARE(RunSummary::Line(report, CleaningOptions{}), line);
    }

    // Uses one document twice; setHtml() replaces the earlier content, so the second half sees
    // only the table with runaways.
    void tableListsEachRunawayWithItsMissingEnd()
    {
        CleaningReport report = Report(0);
        QTextDocument document;
        document.setHtml(RunSummary::Table(report, CleaningOptions{}));
        // Without runaways the heading of their table must be absent too, so a normal run shows no
        // empty section.
        QVERIFY2(!document.toPlainText().contains(QStringLiteral("Missing end")),
                 qPrintable(document.toPlainText()));

        // Covers the ways an end is shown: “>” and the end text of a block appear as they are,
        // while a space and a double quote are spelled out in words.
        report.runaways = {Value("<span", Terminator::Angle, 12),
                           Value("class=", Terminator::Space, 40),
                           Value("x:str=\"", Terminator::DoubleQuote, 41),
                           Block("<style...</style>", "</style>", 3)};
        document.setHtml(RunSummary::Table(report, CleaningOptions{}));
        const QString text = document.toPlainText();
        QVERIFY2(text.contains(QStringLiteral("Header\nLine\nMissing end\n")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("<span\n12\n>\n")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("class=\n40\nspace\n")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("x:str=\"\n41\ndouble quote\n")), qPrintable(text));
        // The last row is matched without a line break after it, since nothing here promises that
        // more text follows.
        QVERIFY2(text.contains(QStringLiteral("<style...</style>\n3\n</style>")), qPrintable(text));
    }

    void runawaysNameHeaderLineAndMissingEnd_data()
    {
        QTest::addColumn<Runaways>("runaways");
        QTest::addColumn<QString>("text");

        // An empty list must give an empty string. QCOMPARE treats a null and an empty QString as
        // equal, so either passes.
        QTest::newRow("none") << Runaways{} << QString();
        QTest::newRow("angle_named_literally")
            << Runaways{Value("<span", Terminator::Angle, 12)}
            << "The value of “<span” on line 12 does not end: no “>” follows it, so everything "
               "after it was dropped.";
        // Several messages are joined by one blank line and keep the order of the list.
        QTest::newRow("quotes_and_space_named_in_words")
            << Runaways{Value("x:str=\"", Terminator::DoubleQuote, 2),
                        Value("class=", Terminator::SingleQuote, 5),
                        Value("class=", Terminator::Space, 40)}
            << "The value of “x:str=\"” on line 2 does not end: no double quote follows it, so "
               "everything after it was dropped.\n\n"
               "The value of “class=” on line 5 does not end: no single quote follows it, so "
               "everything after it was dropped.\n\n"
               "The value of “class=” on line 40 does not end: no space follows it, so everything "
               "after it was dropped.";
        // A block has no header value, so the sentence speaks of its start and quotes the end
        // text, not a terminator.
        QTest::newRow("block_names_its_end")
            << Runaways{Block("<style...</style>", "</style>", 3)}
            << "The block “<style...</style>” on line 3 does not end: no “</style>” follows its "
               "start, so everything after it was dropped.";
    }

    void runawaysNameHeaderLineAndMissingEnd()
    {
        QFETCH(Runaways, runaways);
        QFETCH(QString, text);
        CleaningReport report = Report(0);
        report.runaways = runaways;
        QCOMPARE(RunSummary::Runaways(report), text);
    }

    // An end line of 0 stands for a part that nothing closes; 172 stands for a comment that does
    // end, but too late. The advice is expected unless the recommended list and both boxes were
    // already in use, so one missing condition out of three is enough to bring it back.
    void hiddenPartIsNamedWithItsLineAndTheCure_data()
    {
        QTest::addColumn<HiddenPart::Kind>("kind");
        QTest::addColumn<qint64>("endLine");
        QTest::addColumn<bool>("recommended");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("brief");

        // Begins with a space because it is appended to a finished sentence. The two brief texts
        // below end with one because the status line goes on with “Removed ”.
        const QString cure = " Clean it again with Rules > Recommended list, both modes, which "
                             "also ticks “Keep line ends (LF, CR LF, CR)” and “Repeat while there "
                             "is something to remove”.";
        const QString fromLine = "A browser hides the page from line 21. ";
        const QString lines = "A browser hides lines 21 to 172 of the page. ";
        QTest::newRow("comment_of_the_classic_run")
            << HiddenPart::Kind::Comment << qint64(0) << false << false << false
            << "The cleaned page opens a comment (“<!--”) on line 21 and nothing closes it, so a "
               "browser shows nothing of the page from there on." + cure
            << fromLine;
        QTest::newRow("style_with_both_boxes_but_another_list")
            << HiddenPart::Kind::Style << qint64(0) << false << true << true
            << "The cleaned page opens a style sheet (“<style>”) on line 21 and nothing closes "
               "it, so a browser shows nothing of the page from there on." + cure
            << fromLine;
        QTest::newRow("recommended_list_with_one_box")
            << HiddenPart::Kind::Script << qint64(0) << true << true << false
            << "The cleaned page opens a script (“<script>”) on line 21 and nothing closes it, "
               "so a browser shows nothing of the page from there on." + cure
            << fromLine;
        // The full message differs for a text box, since the rest of the page is shown as text,
        // but the brief form keeps the common wording.
        QTest::newRow("text_box_shows_the_rest_as_text")
            << HiddenPart::Kind::Textarea << qint64(0) << false << false << true
            << "The cleaned page opens a text box (“<textarea>”) on line 21 and nothing closes "
               "it, so a browser shows the rest of the page as text in a box." + cure
            << fromLine;
        // List and boxes are already as advised, so repeating the advice would send the user round
        // in a circle. The text ends after the first sentence.
        QTest::newRow("nothing_to_advise_after_the_cure")
            << HiddenPart::Kind::Title << qint64(0) << true << true << true
            << QString("The cleaned page opens a title (“<title>”) on line 21 and nothing closes "
                       "it, so a browser shows nothing of the page from there on.")
            << fromLine;
        QTest::newRow("comment_running_on_over_another")
            << HiddenPart::Kind::Comment << qint64(172) << false << false << false
            << "The cleaned page opens a comment (“<!--”) on line 21 with the start of another "
               "inside it, so it runs on to line 172, and a browser shows nothing of the page up "
               "to there." + cure
            << lines;
        QTest::newRow("comment_running_on_after_the_cure")
            << HiddenPart::Kind::Comment << qint64(172) << true << true << true
            << QString("The cleaned page opens a comment (“<!--”) on line 21 with the start of "
                       "another inside it, so it runs on to line 172, and a browser shows "
                       "nothing of the page up to there.")
            << lines;
    }

    void hiddenPartIsNamedWithItsLineAndTheCure()
    {
        QFETCH(HiddenPart::Kind, kind);
        QFETCH(qint64, endLine);
        QFETCH(bool, recommended);
        QFETCH(bool, keep);
        QFETCH(bool, repeat);
        QFETCH(QString, text);
        QFETCH(QString, brief);
        // The options carry no word of which list was used, so the report's own headers have to
        // tell. Report(0) has three headers of its own and stands for another list.
        CleaningReport report = recommended ? CleaningReport::For(RecommendedHeaders()) : Report(0);
        const CleaningOptions options{.keepLineEnds = keep, .repeat = repeat};
        // Checked before the hidden part is set: a page with nothing hidden gives no message.
        QCOMPARE(RunSummary::Hidden(report, options), QString());
        report.hidden = HiddenPart{kind, 21, endLine};
        QCOMPARE(RunSummary::Hidden(report, options), text);
        // The status bar and the tool tip keep it in sight once the box is gone.
        QVERIFY2(RunSummary::Line(report, options).startsWith(brief + QStringLiteral("Removed ")),
                 qPrintable(RunSummary::Line(report, options)));
        QTextDocument document;
        document.setHtml(RunSummary::Table(report, options));
        // The full message closes the table text, so anything added to the table later has to go
        // before it.
        QVERIFY2(document.toPlainText().endsWith(text), qPrintable(document.toPlainText()));
    }

    void passLimitSaysWhereHeadersAreLeft_data()
    {
        QTest::addColumn<qint64>("lines");
        QTest::addColumn<QString>("text");
        QTest::newRow("one line")
            << qint64(1)
            << QStringLiteral("Repeating stopped after 100 passes, the most it makes: line 7 of "
                              "the cleaned page still holds a garbage header. Clean the cleaned "
                              "page again to remove it.");
        QTest::newRow("several lines")
            << qint64(3)
            << QStringLiteral("Repeating stopped after 100 passes, the most it makes: line 7 of "
                              "the cleaned page still holds a garbage header, and 3 lines in all "
                              "do. Clean the cleaned page again to remove the rest.");
    }

    void passLimitSaysWhereHeadersAreLeft()
    {
        QFETCH(qint64, lines);
        QFETCH(QString, text);
        CleaningReport report = Report(0);
        QCOMPARE(RunSummary::PassLimit(report), QString());
        // The members are the passes made, the line to name and the number of lines that still
        // hold a header.
        report.passLimit = PassLimitReached{100, 7, lines};
        QCOMPARE(RunSummary::PassLimit(report), text);
        // The status bar keeps it in sight once the box is gone.
        QVERIFY2(RunSummary::Line(report, CleaningOptions{.repeat = true})
                     .contains(QStringLiteral("repeating stopped at 100 passes, headers left from "
                                              "line 7")),
                 qPrintable(RunSummary::Line(report, CleaningOptions{.repeat = true})));
    }
};

// QTextDocument belongs to Qt GUI, so this program uses QTEST_MAIN and not the guiless form. The
// .moc include has to follow the class, because Q_OBJECT is used in a source file.
QTEST_MAIN(RunSummaryTest)
#include "RunSummaryTest.moc"
