#include "ui/WindowCommandLine.h"

#include <QDir>
#include <QTest>

namespace vendrik {

class WindowCommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

void WindowCommandLineTest::parse_data()
{
    using Action = WindowCommandLine::Action;
    QTest::addColumn<QStringList>("arguments"); // after the program's path
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("textStart");

    const QString cwd = QDir::currentPath();
    const int start = int(Action::StartWindow);
    const int answer = int(Action::Answer);
    const int refuse = int(Action::Refuse);
    const QString usage = QStringLiteral("Usage: vendrik [FILE]\n");
    const QString version = QStringLiteral("vendrik " VENDRIK_VERSION "\n");

    QTest::newRow("nothing: the window alone")
        << QStringList() << start << QStringList() << QString();
    QTest::newRow("one file, as Open with gives it")
        << QStringList{"/data/report.htm"} << start << QStringList{"/data/report.htm"} << QString();
    QTest::newRow("a relative file from the current directory")
        << QStringList{"report.htm"} << start << QStringList{cwd + "/report.htm"} << QString();
    QTest::newRow("several files go to the window, which refuses them")
        << QStringList{"/a.htm", "/b.htm"} << start << QStringList{"/a.htm", "/b.htm"} << QString();
    QTest::newRow("--help") << QStringList{"--help"} << answer << QStringList() << usage;
    QTest::newRow("-h") << QStringList{"-h"} << answer << QStringList() << usage;
    QTest::newRow("--version") << QStringList{"--version"} << answer << QStringList() << version;
    QTest::newRow("-v") << QStringList{"-v"} << answer << QStringList() << version;
    QTest::newRow("help beside Qt's own options, before Qt has taken them")
        << QStringList{"-platform", "offscreen", "--help"} << answer << QStringList() << usage;
    QTest::newRow("unknown option refused, named")
        << QStringList{"report.htm", "--fast"} << refuse << QStringList()
        << QStringLiteral("vendrik: unknown option '--fast'\nTry 'vendrik --help'.\n");
    QTest::newRow("after --, a file that looks like an option")
        << QStringList{"--", "-x.htm"} << start << QStringList{cwd + "/-x.htm"} << QString();
    QTest::newRow("after --, --help is a file")
        << QStringList{"--", "--help"} << start << QStringList{cwd + "/--help"} << QString();
}

void WindowCommandLineTest::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QStringList, files);
    QFETCH(QString, textStart);

    const WindowCommandLine commandLine =
        ParseWindowCommandLine(QStringList{"/usr/local/bin/vendrik"} + arguments);
    QCOMPARE(int(commandLine.action), action);
    QCOMPARE(commandLine.files, files);
    QVERIFY2(commandLine.text.startsWith(textStart), qPrintable(commandLine.text));
    QCOMPARE(commandLine.text.isEmpty(), textStart.isEmpty());
}

} // namespace vendrik

QTEST_GUILESS_MAIN(vendrik::WindowCommandLineTest)
#include "WindowCommandLineTest.moc"
