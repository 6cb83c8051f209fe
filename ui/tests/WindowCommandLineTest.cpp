/*
 * Checks how the window program's arguments become an action, a list of files and a text to print.
 * Each row of parse_data goes through parse, which puts a program path in front and compares all
 * three results. The main switch is whether Qt's own options are still among the arguments: if so
 * they are passed over together with their values, otherwise one left over is refused. The files
 * named need not exist, as only their paths are compared.
 */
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
    QTest::addColumn<bool>("qtOptionsPresent");  // read before the application object exists
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("textStart");

    // Relative files are expected as absolute paths from here, so the rows hold wherever the test
    // is started.
    const QString cwd = QDir::currentPath();
    // Where an absolute path starts: "Open with" hands the window whole paths.
#ifdef Q_OS_WIN
    const QString root = QStringLiteral("C:/");
#else
    const QString root = QStringLiteral("/");
#endif
    // As plain ints the actions fit a test column without declaring the enum to Qt's type system.
    const int start = int(Action::StartWindow);
    const int answer = int(Action::Answer);
    const int refuse = int(Action::Refuse);
    const QString usage = QStringLiteral("Usage: vendrik [FILE]...\n");
    // VENDRIK_VERSION has to be a string literal, since it is joined to its neighbours at compile
    // time.
    const QString version = QStringLiteral("vendrik " VENDRIK_VERSION "\n");

    QTest::newRow("nothing: the window alone")
        << QStringList() << false << start << QStringList() << QString();
    QTest::newRow("one file, as Open with gives it")
        << QStringList{root + "data/report.htm"} << false << start << QStringList{root + "data/report.htm"}
        << QString();
    QTest::newRow("a relative file from the current directory")
        << QStringList{"report.htm"} << false << start << QStringList{cwd + "/report.htm"}
        << QString();
    QTest::newRow("several files, as Open with gives them")
        << QStringList{root + "a.htm", root + "b.htm"} << false << start << QStringList{root + "a.htm", root + "b.htm"}
        << QString();
    QTest::newRow("--help") << QStringList{"--help"} << false << answer << QStringList() << usage;
    QTest::newRow("-h") << QStringList{"-h"} << false << answer << QStringList() << usage;
    QTest::newRow("--version")
        << QStringList{"--version"} << false << answer << QStringList() << version;
    QTest::newRow("-v") << QStringList{"-v"} << false << answer << QStringList() << version;
    // Help is answered even though -platform stands before it and Qt's options are said to be
    // gone, a state in which a leftover option is otherwise refused.
    QTest::newRow("help beside Qt's own options, before Qt has taken them")
        << QStringList{"-platform", "offscreen", "--help"} << false << answer << QStringList()
        << usage;
    // A refusal returns no files, not even report.htm, which came before the bad option.
    QTest::newRow("unknown option refused, named")
        << QStringList{"report.htm", "--fast"} << false << refuse << QStringList()
        << QStringLiteral("vendrik: unknown option '--fast'\nTry 'vendrik --help'.\n");
    QTest::newRow("after --, a file that looks like an option")
        << QStringList{"--", "-x.htm"} << false << start << QStringList{cwd + "/-x.htm"}
        << QString();
    QTest::newRow("after --, --help is a file")
        << QStringList{"--", "--help"} << false << start << QStringList{cwd + "/--help"}
        << QString();

    // Before the application object exists, Qt's own options are still among the arguments.
    QTest::newRow("Qt's options passed over early, with their arguments")
        << QStringList{"-platform", "offscreen", "-style", "fusion", "report.htm"} << true << start
        << QStringList{cwd + "/report.htm"} << QString();
    // An option written with = already carries its value, so the word after it is not swallowed.
    // -reverse takes no value at all, while -qwindowtitle takes "A title", which leaves one file.
    QTest::newRow("Qt's options early: two dashes, =, no argument")
        << QStringList{"--platform", "offscreen", "-style=fusion", "-reverse",
                       "-qmljsdebugger=port:1234", "-qwindowtitle", "A title", root + "a.htm"}
        << true << start << QStringList{root + "a.htm"} << QString();
    QTest::newRow("unknown option refused early, beside Qt's")
        << QStringList{"-platform", "offscreen", "--bogus", "a.htm"} << true << refuse
        << QStringList() << QStringLiteral("vendrik: unknown option '--bogus'\n");
    // The name must match as a whole: -style is one of Qt's options, but -stylefoo is not -style
    // with a value attached.
    QTest::newRow("an option only starting like one of Qt's is refused early")
        << QStringList{"-stylefoo"} << true << refuse << QStringList()
        << QStringLiteral("vendrik: unknown option '-stylefoo'\n");
    QTest::newRow("= taken only where Qt takes it")
        << QStringList{"-reverse=yes"} << true << refuse << QStringList()
        << QStringLiteral("vendrik: unknown option '-reverse=yes'\n");
    // Here --help is the window's title, so the window starts and nothing is printed.
    QTest::newRow("help early, the option's argument not mistaken for it")
        << QStringList{"-qwindowtitle", "--help"} << true << start << QStringList() << QString();
    // The same -reverse was passed over in an earlier row; only the flag differs.
    QTest::newRow("once Qt has taken its options, one left over is refused")
        << QStringList{"-reverse"} << false << refuse << QStringList()
        << QStringLiteral("vendrik: unknown option '-reverse'\n");
}

void WindowCommandLineTest::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, qtOptionsPresent);
    QFETCH(int, action);
    QFETCH(QStringList, files);
    QFETCH(QString, textStart);

    // The program's path comes first, as in argv, and must not turn up among the files.
    const WindowCommandLine commandLine =
        ParseWindowCommandLine(QStringList{"/usr/local/bin/vendrik"} + arguments,
                               qtOptionsPresent ? QtOptions::Present : QtOptions::Removed);
    QCOMPARE(int(commandLine.action), action);
    QCOMPARE(commandLine.files, files);
    // Only the start is compared, so the rows need not repeat the whole usage text. On failure the
    // actual text is printed.
    QVERIFY2(commandLine.text.startsWith(textStart), qPrintable(commandLine.text));
    // Every text starts with an empty string, so the check above proves nothing for rows that
    // expect no output. This one makes sure that their text is really empty.
    QCOMPARE(commandLine.text.isEmpty(), textStart.isEmpty());
}

} // namespace vendrik

// Runs with a QCoreApplication and no display; the state before the application object exists is
// only passed in as a parameter.
QTEST_GUILESS_MAIN(vendrik::WindowCommandLineTest)
#include "WindowCommandLineTest.moc"
