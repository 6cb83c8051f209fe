/*
 * Checks what the results window says about each file of a batch, and when its button offers to
 * clean files again completely. The results are built by hand and no file is created, so the paths
 * need not exist. One test feeds a single result at a time, with the options of its run, through
 * SetResults() and reads back the row's text, its tool tip and the button's state. The other
 * clicks the button for a mixed batch, catches the signal with a spy and then replaces the batch.
 */
#include "headers/HeaderText.h"
#include "ui/BatchResults.h"

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

using vendrik::CleaningOptions;
using vendrik::CleaningReport;
using vendrik::FileResult;
using vendrik::HiddenPart;
using vendrik::TextDifference;

// QTest keeps the values of a data row as QVariants, so a type used as a column has to be declared
// to the meta-type system, and that at global scope, outside any namespace.
Q_DECLARE_METATYPE(FileResult)
Q_DECLARE_METATYPE(CleaningOptions)

namespace {

// The columns of the list, as the user reads their headings.
enum Column { kFile, kFolder, kRemoved, kLeft, kBytesIn, kBytesOut, kOutcome };

// `path` under the root of the file system (on Windows, of the current drive).
QString Rooted(const char* path)
{
    // "pages/a.htm" gives "/pages/a.htm" on Linux and a path such as "C:/pages/a.htm" on Windows.
    // The slashes stay forward ones, which is why the folder column is compared through
    // toNativeSeparators().
    return QDir(QDir::rootPath()).filePath(QLatin1String(path));
}

// The output keeps the input's name in one common folder, so "one/page.htm" and "two/page.htm"
// share an output path here. The rows still differ, since the list shows the input's folder.
FileResult Cleaned(const QString& input, const CleaningReport& report)
{
    FileResult result;
    result.input = input;
    result.output = Rooted("clean/") + QFileInfo(input).fileName();
    result.outcome = FileResult::Outcome::Cleaned;
    result.report = report;
    return result;
}

// What a run with the classic list reports, before anything goes wrong.
CleaningReport Classic()
{
    CleaningReport report = CleaningReport::For(vendrik::DefaultHeaders());
    report.headers[0].removed = 4;
    return report;
}

// The outcome text counts by `inputLine`, the line in the original. `outputLine` is the line in
// the cleaned page, which only the "text changed" row looks for, in the tool tip.
CleaningReport WithDifference(TextDifference::Kind kind, std::int64_t inputLine,
                              std::int64_t outputLine, const char* input, const char* output)
{
    CleaningReport report = Classic();
    report.textDifference = TextDifference{kind, inputLine, outputLine, input, output};
    return report;
}

// Has no output and no report. The input is fixed to the page that the row test expects in the
// file and folder columns. Withheld and NotDone are used without a reason, as their expected texts
// are fixed.
FileResult NotCleaned(FileResult::Outcome outcome, const QString& reason = {})
{
    FileResult result;
    result.input = Rooted("pages/a.htm");
    result.outcome = outcome;
    result.reason = reason;
    return result;
}

// Found by object name, which therefore has to stay the one the window gives its list. The tests
// use the pointer without a null check, and it lives only as long as `results`.
QTreeWidget* List(TBatchResults& results)
{
    return results.findChild<QTreeWidget*>(QStringLiteral("ResultList"));
}

QPushButton* CleanCompletely(TBatchResults& results)
{
    return results.findChild<QPushButton*>(QStringLiteral("CleanTheseCompletely"));
}

} // namespace

// QTest runs the private slots in the order of their declaration, and runs a slot once for each
// row that the slot of the same name ending in "_data" adds.
class BatchResultsTest : public QObject
{
    Q_OBJECT

private slots:
    void rowSaysWhatBecameOfTheFile_data();
    void rowSaysWhatBecameOfTheFile();
    void cleanTheseCompletelyHandsOnTheFilesThatReadOtherwise();
};

// The column names and types are repeated by the QFETCH lines of the test and must match them. The
// outcome has to be equal in full, while `details` need only occur somewhere in the tool tip.
void BatchResultsTest::rowSaysWhatBecameOfTheFile_data()
{
    QTest::addColumn<FileResult>("result");
    QTest::addColumn<CleaningOptions>("options");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("details"); // a part of the outcome's tool tip
    QTest::addColumn<bool>("offered");    // "Clean these completely" is enabled for it

    const CleaningOptions classic;
    // Together with the recommended headers, these two options make up the run that counts as
    // complete in the row where a difference is found but nothing more is offered.
    CleaningOptions both;
    both.keepLineEnds = true;
    both.repeat = true;
    const QString page = Rooted("pages/a.htm");

    QTest::newRow("cleaned as it should be") << Cleaned(page, Classic()) << classic
                                             << "Cleaned" << "Cleaned" << false;
    QTest::newRow("text lost")
        << Cleaned(page, WithDifference(TextDifference::Kind::Lost, 5, 3, "Dear reader", ""))
        << classic << "Cleaned; a browser shows less text from line 5 of the original"
        << "There the original shows “Dear reader”, and the cleaned page nothing." << true;
    QTest::newRow("text gained")
        << Cleaned(page, WithDifference(TextDifference::Kind::Gained, 7, 6, "", "hidden note"))
        << classic << "Cleaned; a browser shows more text from line 7 of the original"
        << "There the cleaned page shows “hidden note”, and the original nothing." << true;
    QTest::newRow("text changed")
        << Cleaned(page, WithDifference(TextDifference::Kind::Changed, 9, 8, "a b", "ab"))
        << classic << "Cleaned; a browser shows other text from line 9 of the original"
        << "from line 9 of the original (line 8 of the cleaned page) on" << true;

    // The part left open says where the text goes: the difference it makes is not repeated.
    CleaningReport hidden = WithDifference(TextDifference::Kind::Lost, 4, 4, "rest", "");
    hidden.hidden = HiddenPart{HiddenPart::Kind::Comment, 4};
    QTest::newRow("part left open over the text it hides")
        << Cleaned(page, hidden) << classic << "Cleaned; a browser hides the page from line 4"
        << "The cleaned page opens a comment (“&lt;!--”) on line 4 and nothing closes it"
        << true;
    CleaningReport comment = Classic();
    comment.hidden = HiddenPart{HiddenPart::Kind::Comment, 35, 172};
    QTest::newRow("comment running on over another")
        << Cleaned(page, comment) << classic << "Cleaned; a browser hides lines 35 to 172"
        << "so it runs on to line 172" << true;
    // Cleaning completely again would change nothing after a run that was complete already.
    CleaningReport complete = CleaningReport::For(vendrik::RecommendedHeaders());
    complete.textDifference = TextDifference{TextDifference::Kind::Lost, 2, 2, "x", ""};
    QTest::newRow("difference after a complete cleaning")
        << Cleaned(page, complete) << both
        << "Cleaned; a browser shows less text from line 2 of the original"
        << "There the original shows “x”, and the cleaned page nothing." << false;

    CleaningReport unchecked = Classic();
    unchecked.textUnchecked = 4000;
    QTest::newRow("text not compared to the end")
        << Cleaned(page, unchecked) << classic
        << "Cleaned; its text was not compared from line 4000 of the original on"
        << "Cleaned; its text was not compared from line 4000 of the original on" << false;

    CleaningReport runaway = Classic();
    runaway.runaways = {{"style=", vendrik::Terminator::Space, 12}};
    QTest::newRow("value that never ends")
        << Cleaned(page, runaway) << classic << "Cleaned; 1 value does not end (line 12)"
        << "so everything after it was dropped." << false;
    CleaningReport runaways = Classic();
    // Values and blocks are counted apart, so the order of the lines is not kept: the values on 3
    // and 30 come first, then the block on 20. The entry with Terminator::None and a closing text
    // of its own is the block.
    runaways.runaways = {{"class=\"", vendrik::Terminator::DoubleQuote, 3},
                         {"<style...</style>", vendrik::Terminator::None, 20, "</style>"},
                         {"class=\"", vendrik::Terminator::DoubleQuote, 30}};
    runaways.passLimit = vendrik::PassLimitReached{100, 41, 2};
    QTest::newRow("values, a block and the pass limit")
        << Cleaned(page, runaways) << classic
        << "Cleaned; 2 values do not end (lines 3, 30); 1 block does not end (line 20); headers "
           "left from line 41: repeating stopped at 100 passes"
        << "The block “&lt;style...&lt;/style&gt;” on line 20 does not end" << false;
    CleaningReport unsynced = Classic();
    unsynced.folderSyncFailure = "Input/output error";
    QTest::newRow("folder not flushed")
        << Cleaned(page, unsynced) << classic
        << "Cleaned; its folder could not be flushed to disk: Input/output error"
        << "its folder could not be flushed to disk (Input/output error)" << false;

    const QString why = QStringLiteral("Cannot open file /pages/a.htm: Permission denied.");
    QTest::newRow("failed") << NotCleaned(FileResult::Outcome::Failed, why) << classic
                            << "Failed: " + why << "Failed: " + why << false;
    QTest::newRow("refused")
        << NotCleaned(FileResult::Outcome::Refused, QStringLiteral("its output would be a.htm"))
        << classic << "Not cleaned: its output would be a.htm"
        << "Not cleaned: its output would be a.htm" << false;
    QTest::newRow("not put in place") << NotCleaned(FileResult::Outcome::Withheld) << classic
                                      << "Not put in place: the old output is as it was"
                                      << "Not put in place" << false;
    QTest::newRow("not done") << NotCleaned(FileResult::Outcome::NotDone) << classic
                              << "Not done: the run was stopped" << "Not done" << false;
}

void BatchResultsTest::rowSaysWhatBecameOfTheFile()
{
    QFETCH(FileResult, result);
    QFETCH(CleaningOptions, options);
    QFETCH(QString, outcome);
    QFETCH(QString, details);
    QFETCH(bool, offered);

    TBatchResults results;
    results.SetResults({result}, options);
    // Read straight after SetResults(), with no event handled and the window never shown, so the
    // list must be filled and the button set before that call returns.
    const QTreeWidgetItem* row = List(results)->topLevelItem(0);
    QCOMPARE(row->text(kFile), QStringLiteral("a.htm"));
    QCOMPARE(row->text(kFolder), QDir::toNativeSeparators(Rooted("pages")));
    QCOMPARE(row->text(kOutcome), outcome);
    QVERIFY2(row->toolTip(kOutcome).contains(details), qPrintable(row->toolTip(kOutcome)));
    QCOMPARE(CleanCompletely(results)->isEnabled(), offered);
}

// A batch from two folders, with pages of the same name: the folder column tells them apart, and
// the button hands on, in the list's order, just the pages a browser would show otherwise.
void BatchResultsTest::cleanTheseCompletelyHandsOnTheFilesThatReadOtherwise()
{
    // Entries 0 and 3 differ in their text, entry 1 reads as before and entry 2 failed. The button
    // must hand on 0 and 3, in that order.
    const std::vector<FileResult> batch{
        Cleaned(Rooted("one/page.htm"),
                WithDifference(TextDifference::Kind::Lost, 5, 5, "text", "")),
        Cleaned(Rooted("two/page.htm"), Classic()),
        NotCleaned(FileResult::Outcome::Failed, QStringLiteral("Stream read error.")),
        Cleaned(Rooted("two/other.htm"),
                WithDifference(TextDifference::Kind::Changed, 1, 1, "a", "b")),
    };
    TBatchResults results;
    results.SetResults(batch, CleaningOptions{});
    QTreeWidget* list = List(results);
    QCOMPARE(list->topLevelItem(0)->text(kFile), list->topLevelItem(1)->text(kFile));
    QCOMPARE(list->topLevelItem(0)->text(kFolder), QDir::toNativeSeparators(Rooted("one")));
    QCOMPARE(list->topLevelItem(1)->text(kFolder), QDir::toNativeSeparators(Rooted("two")));

    // A spy records only what is emitted after it was made, so it has to come before the click.
    QSignalSpy requested(&results, &TBatchResults::CleanCompletelyRequested);
    // A disabled button ignores a click, so the single emission also proves that the button was
    // enabled for this batch.
    QTest::mouseClick(CleanCompletely(results), Qt::LeftButton);
    QCOMPARE(requested.count(), 1);
    // The first at(0) picks the emission, the second its first argument: the paths of the inputs,
    // not of the outputs.
    QCOMPARE(requested.at(0).at(0).toStringList(),
             (QStringList{Rooted("one/page.htm"), Rooted("two/other.htm")}));

    // A later batch whose pages read as before offers nothing, and hands on nothing old.
    results.SetResults({batch[1]}, CleaningOptions{});
    QVERIFY(!CleanCompletely(results)->isEnabled());
}

// Makes a QApplication, which the widgets of the window need.
QTEST_MAIN(BatchResultsTest)
#include "BatchResultsTest.moc"
