/*
 * Checks which output each file of a batch gets and which files are refused, first in the plan and
 * then in a real run. One test compares what PlanOutputs() decides before anything is written. The
 * other hands a BatchPlan() to a CleaningJob, waits for its Finished signal, and then compares the
 * results and the files on disk. Both work in a temporary folder and turn what they get into short
 * lines with Described(), so that the expected texts do not depend on where that folder is.
 */
#include "ui/CleaningJob.h"

#include "headers/HeaderText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using vendrik::FileResult;
using vendrik::PlannedFile;

namespace {

// A plan as "input -> output" or "input: refusal", with paths relative to `root`.
QStringList Described(const QList<PlannedFile>& plan, const QString& root)
{
    QStringList lines;
    for (const PlannedFile& file : plan) {
        const QString input = QDir(root).relativeFilePath(file.input);
        // A refusal names files by absolute path in the system's own notation. Slashes are made
        // uniform first, since only then does cutting the root match on Windows:
        // "C:\tmp\x\clean\a.htm" becomes "clean/a.htm" for the root "C:/tmp/x".
        lines << (file.refusal.isEmpty()
                      ? input + " -> " + QDir(root).relativeFilePath(file.output)
                      : input + ": " +
                            QDir::fromNativeSeparators(file.refusal).replace(root + '/', QString()));
    }
    return lines;
}

// A job's results as "input: cleaned into output", "input: failed" or "input: not cleaned:
// reason", with paths relative to `root`.
QStringList Described(const std::vector<FileResult>& results, const QString& root)
{
    QStringList lines;
    for (const FileResult& result : results) {
        const QString input = QDir(root).relativeFilePath(result.input) + ": ";
        // An outcome without a case here would add no line, and the list would come out shorter
        // than the expected one.
        switch (result.outcome) {
        case FileResult::Outcome::Cleaned:
            lines << input + "cleaned into " + QDir(root).relativeFilePath(result.output);
            break;
        case FileResult::Outcome::Failed:
            // The reason is left out, so that the expected text does not rest on the system's
            // wording of the error.
            lines << input + "failed";
            break;
        case FileResult::Outcome::Refused:
            lines << input + "not cleaned: " +
                         QDir::fromNativeSeparators(result.reason).replace(root + '/', QString());
            break;
        case FileResult::Outcome::NotDone:
            lines << input + "not done";
            break;
        case FileResult::Outcome::Withheld:
            lines << input + "not put in place";
            break;
        }
    }
    return lines;
}

// Whether names in `folder` that differ only in case name one file, as on Windows.
bool FolderIgnoresCase(const QString& folder)
{
    // Asks the folder itself rather than the platform, as the answer belongs to the file system: a
    // file is created as "probe" and looked for as "PROBE". When it cannot be created, the answer
    // is that case counts.
    QFile probe(QDir(folder).filePath("probe"));
    if (!probe.open(QIODevice::WriteOnly)) {
        return false;
    }
    probe.close();
    const bool ignores = QFileInfo::exists(QDir(folder).filePath("PROBE"));
    // Leaves the folder as it was found.
    probe.remove();
    return ignores;
}

} // namespace

class CleaningJobTest : public QObject
{
    Q_OBJECT

private slots:
    void plannedOutputs_data();
    void plannedOutputs();
    void namesThatDifferInCaseOnly_data();
    void namesThatDifferInCaseOnly();
};

void CleaningJobTest::plannedOutputs_data()
{
    QTest::addColumn<QStringList>("inputs");   // relative to a temporary folder, which holds them
    QTest::addColumn<QString>("outputField");  // as typed; the start folder is "start"
    QTest::addColumn<QStringList>("plan");

    // A relative name in the field is taken from the start folder, so "out.htm" becomes
    // start/out.htm, and "../clean/x.htm" in the next row becomes clean/x.htm.
    QTest::newRow("one file goes to the field's name, from the start folder")
        << QStringList{"in/a.htm"} << "out.htm" << QStringList{"in/a.htm -> start/out.htm"};
    QTest::newRow("one file to a name with a folder")
        << QStringList{"in/a.htm"} << "../clean/x.htm" << QStringList{"in/a.htm -> clean/x.htm"};
    // With a single file the plan lets the output equal the input. With several, the same clash is
    // refused in the plan, as the rows below show.
    QTest::newRow("one file named as its own output is left to the run to refuse")
        << QStringList{"in/a.htm"} << "../in/a.htm" << QStringList{"in/a.htm -> in/a.htm"};
    // For more than one input only the folder of the field counts. The name x.htm is dropped and
    // each file keeps its own.
    QTest::newRow("several go to the field's folder under their own names")
        << QStringList{"in/a.htm", "in/b.html"} << "../clean/x.htm"
        << QStringList{"in/a.htm -> clean/a.htm", "in/b.html -> clean/b.html"};
    QTest::newRow("several with a bare name go to the start folder")
        << QStringList{"in/a.htm", "in/b.html"} << "out.htm"
        << QStringList{"in/a.htm -> start/a.htm", "in/b.html -> start/b.html"};
    // A refusal concerns one file only: in/a.htm keeps its place in the plan beside the refused
    // clean/c.htm.
    QTest::newRow("a file in the output folder would overwrite itself")
        << QStringList{"in/a.htm", "clean/c.htm"} << "../clean/x.htm"
        << QStringList{"in/a.htm -> clean/a.htm", "clean/c.htm: its output would be the file "
                                                  "itself; name another folder under “Cleaned "
                                                  "file”"};
    // clean/a.htm is refused itself, yet still counts as a file to clean, so in/a.htm may not be
    // written over it.
    QTest::newRow("an output that is another input")
        << QStringList{"clean/a.htm", "in/a.htm"} << "../clean/x.htm"
        << QStringList{"clean/a.htm: its output would be the file itself; name another folder "
                       "under “Cleaned file”",
                       "in/a.htm: its output would be clean/a.htm, one of the files to clean"};
    // The earlier input keeps the output name and the later one is refused, with the message
    // naming the input that took it.
    QTest::newRow("two inputs of the same name: the second would overwrite the first's output")
        << QStringList{"in/a.htm", "other/a.htm"} << "../clean/x.htm"
        << QStringList{"in/a.htm -> clean/a.htm",
                       "other/a.htm: its output clean/a.htm is the output of in/a.htm, cleaned "
                       "before it"};
    // The plan compares names with their case, so both files pass here, on any file system. The
    // test after this one shows what the run makes of them.
    QTest::newRow("names that differ in case only are decided at the second one's turn")
        << QStringList{"in/Page.htm", "other/page.htm"} << "../clean/x.htm"
        << QStringList{"in/Page.htm -> clean/Page.htm", "other/page.htm -> clean/page.htm"};
    QTest::newRow("one file named as the settings file of the start folder")
        << QStringList{"in/a.htm"} << "Vendrik.ini"
        << QStringList{"in/a.htm: Cannot create file start/Vendrik.ini: it is the header file."};
}

void CleaningJobTest::plannedOutputs()
{
    QFETCH(QStringList, inputs);
    QFETCH(QString, outputField);
    QFETCH(QStringList, plan);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    QDir folder(root.path());
    for (const char* name : {"start", "in", "clean", "other"}) {
        QVERIFY(folder.mkdir(name));
    }
    // The window's header list, saved in the start folder.
    QFile settings(folder.filePath("start/Vendrik.ini"));
    // Created empty, so that the row naming Vendrik.ini as its output meets a file that exists.
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.close();
    QStringList paths;
    for (const QString& input : inputs) {
        QFile file(folder.filePath(input));
        QVERIFY(file.open(QIODevice::WriteOnly));
        paths << folder.filePath(input);
    }
    const QString start = folder.filePath("start");
    QCOMPARE(Described(vendrik::PlanOutputs(paths, outputField, start), root.path()), plan);
}

void CleaningJobTest::namesThatDifferInCaseOnly_data()
{
    // Cleaned into "clean"; an input under "missing" is not there.
    QTest::addColumn<QStringList>("inputs");
    // Two expectations for each row, as the same inputs end differently by file system. The test
    // picks one after probing the output folder.
    QTest::addColumn<QStringList>("whereCaseIsIgnored"); // what became of each
    QTest::addColumn<QStringList>("whereCaseCounts");

    QTest::newRow("two")
        << QStringList{"in/Page.htm", "other/page.htm"}
        << QStringList{"in/Page.htm: cleaned into clean/Page.htm",
                       "other/page.htm: not cleaned: Cannot create file clean/page.htm: written "
                       "already by this command."}
        << QStringList{"in/Page.htm: cleaned into clean/Page.htm",
                       "other/page.htm: cleaned into clean/page.htm"};
    // The third file is refused because of the first: the second wrote nothing, so it took no
    // name.
    QTest::newRow("three, the first of them refusing the others")
        << QStringList{"in/Page.htm", "other/page.htm", "more/PAGE.htm"}
        << QStringList{"in/Page.htm: cleaned into clean/Page.htm",
                       "other/page.htm: not cleaned: Cannot create file clean/page.htm: written "
                       "already by this command.",
                       "more/PAGE.htm: not cleaned: Cannot create file clean/PAGE.htm: written "
                       "already by this command."}
        << QStringList{"in/Page.htm: cleaned into clean/Page.htm",
                       "other/page.htm: cleaned into clean/page.htm",
                       "more/PAGE.htm: cleaned into clean/PAGE.htm"};
    // A name is taken by writing, not by planning. The first input cannot be opened, so
    // clean/Page.htm never comes to be and both expectations are the same.
    QTest::newRow("the first failed: nothing was written for the second to be refused")
        << QStringList{"missing/Page.htm", "other/page.htm"}
        << QStringList{"missing/Page.htm: failed", "other/page.htm: cleaned into clean/page.htm"}
        << QStringList{"missing/Page.htm: failed", "other/page.htm: cleaned into clean/page.htm"};
}

// Outputs that a folder which ignores case takes for one file: the first one written is kept,
// and the others are refused at their turn, as vendrik-clean refuses them.
void CleaningJobTest::namesThatDifferInCaseOnly()
{
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, whereCaseIsIgnored);
    QFETCH(QStringList, whereCaseCounts);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    QDir folder(root.path());
    for (const char* name : {"start", "in", "clean", "other", "more"}) {
        QVERIFY(folder.mkdir(name));
    }
    QStringList paths;
    for (int i = 0; i < inputs.size(); ++i) {
        paths << folder.filePath(inputs[i]);
        // Neither the file nor the folder "missing" is created, so the job fails to read that
        // input.
        if (!inputs[i].startsWith("missing/")) {
            QFile file(paths.last());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The input's index is its text, which lets the check at the end tell whose content an
            // output holds. The file is closed when `file` goes out of scope, before the job
            // starts.
            file.write("<p class=x>" + QByteArray::number(i) + "</p>");
        }
    }

    vendrik::CleaningJob job(vendrik::BatchPlan(paths, "../clean/x.htm", folder.filePath("start")),
                             vendrik::DefaultHeaders(), {});
    // Connected before Start(), so that the signal is counted however early it comes.
    QSignalSpy finished(&job, &vendrik::CleaningJob::Finished);
    job.Start();
    // Handles events while it waits, so that a signal queued to this thread can arrive, and gives
    // up after a time limit.
    QTRY_COMPARE(finished.count(), 1);

    // Probed only after the job has finished, so that the probe file is not in the output folder
    // during the run.
    const bool ignoresCase = FolderIgnoresCase(folder.filePath("clean"));
    QCOMPARE(Described(job.Results(), root.path()),
             ignoresCase ? whereCaseIsIgnored : whereCaseCounts);
    // Each output cleaned holds its own input's text: none was written over by another.
    for (std::size_t i = 0; i < job.Results().size(); ++i) {
        // Results come in the order of the inputs, failed and refused ones included, so index i
        // also is the number written into input i.
        const FileResult& result = job.Results()[i];
        if (result.outcome == FileResult::Outcome::Cleaned) {
            QFile output(result.output);
            QVERIFY(output.open(QIODevice::ReadOnly));
            // For input 1 the class=x is gone while the space before it stays, the text is still
            // 1, and a carriage return and line feed end the line, although the input had none.
            QCOMPARE(output.readAll(), "<p >" + QByteArray::number(static_cast<int>(i)) +
                                           "</p>\r\n");
        }
    }
}

// A QCoreApplication is enough: the job needs an event loop for its signal but no window, so the
// test runs without a display.
QTEST_GUILESS_MAIN(CleaningJobTest)
#include "CleaningJobTest.moc"
