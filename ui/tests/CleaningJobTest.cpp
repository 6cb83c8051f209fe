#include "ui/CleaningJob.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using vendrik::PlannedFile;

namespace {

// A plan as "input -> output" or "input: refusal", with paths relative to `root`.
QStringList Described(const QList<PlannedFile>& plan, const QString& root)
{
    QStringList lines;
    for (const PlannedFile& file : plan) {
        const QString input = QDir(root).relativeFilePath(file.input);
        lines << (file.refusal.isEmpty()
                      ? input + " -> " + QDir(root).relativeFilePath(file.output)
                      : input + ": " +
                            QDir::fromNativeSeparators(file.refusal).replace(root + '/', QString()));
    }
    return lines;
}

} // namespace

class CleaningJobTest : public QObject
{
    Q_OBJECT

private slots:
    void plannedOutputs_data();
    void plannedOutputs();
};

void CleaningJobTest::plannedOutputs_data()
{
    QTest::addColumn<QStringList>("inputs");   // relative to a temporary folder, which holds them
    QTest::addColumn<QString>("outputField");  // as typed; the start folder is "start"
    QTest::addColumn<QStringList>("plan");

    QTest::newRow("one file goes to the field's name, from the start folder")
        << QStringList{"in/a.htm"} << "out.htm" << QStringList{"in/a.htm -> start/out.htm"};
    QTest::newRow("one file to a name with a folder")
        << QStringList{"in/a.htm"} << "../clean/x.htm" << QStringList{"in/a.htm -> clean/x.htm"};
    QTest::newRow("one file named as its own output is left to the run to refuse")
        << QStringList{"in/a.htm"} << "../in/a.htm" << QStringList{"in/a.htm -> in/a.htm"};
    QTest::newRow("several go to the field's folder under their own names")
        << QStringList{"in/a.htm", "in/b.html"} << "../clean/x.htm"
        << QStringList{"in/a.htm -> clean/a.htm", "in/b.html -> clean/b.html"};
    QTest::newRow("several with a bare name go to the start folder")
        << QStringList{"in/a.htm", "in/b.html"} << "out.htm"
        << QStringList{"in/a.htm -> start/a.htm", "in/b.html -> start/b.html"};
    QTest::newRow("a file in the output folder would overwrite itself")
        << QStringList{"in/a.htm", "clean/c.htm"} << "../clean/x.htm"
        << QStringList{"in/a.htm -> clean/a.htm", "clean/c.htm: its output would be the file "
                                                  "itself; name another folder under “Cleaned "
                                                  "file”"};
    QTest::newRow("an output that is another input")
        << QStringList{"clean/a.htm", "in/a.htm"} << "../clean/x.htm"
        << QStringList{"clean/a.htm: its output would be the file itself; name another folder "
                       "under “Cleaned file”",
                       "in/a.htm: its output would be clean/a.htm, one of the files to clean"};
    QTest::newRow("two inputs of the same name: the second would overwrite the first's output")
        << QStringList{"in/a.htm", "other/a.htm"} << "../clean/x.htm"
        << QStringList{"in/a.htm -> clean/a.htm",
                       "other/a.htm: its output clean/a.htm is the output of in/a.htm, cleaned "
                       "before it"};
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
    QStringList paths;
    for (const QString& input : inputs) {
        QFile file(folder.filePath(input));
        QVERIFY(file.open(QIODevice::WriteOnly));
        paths << folder.filePath(input);
    }
    const QString start = folder.filePath("start");
    QCOMPARE(Described(vendrik::PlanOutputs(paths, outputField, start), root.path()), plan);
}

QTEST_GUILESS_MAIN(CleaningJobTest)
#include "CleaningJobTest.moc"
