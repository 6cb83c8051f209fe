/*
 * Checks three decisions drawn from a DisplayEnvironment: which display a platform reaches, which
 * platforms to try and in what order, and whether a window can be shown at all. The tables write
 * the environment as "NAME=value" strings, which EnvironmentOf turns into the struct, so the tests
 * never change the variables of their own process. The tests of the last two decisions are skipped
 * on Windows.
 */
#include "ui/WindowDisplay.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace vendrik {

namespace {

// An environment from "NAME=value" items: -platform and -display as "-platform=..." and
// "-display=...", the rest by their variables' names.
DisplayEnvironment EnvironmentOf(const QStringList& items)
{
    // A field that no item names keeps its default value, which stands for a variable that is not
    // set.
    DisplayEnvironment environment;
    for (const QString& item : items) {
        const QString name = item.section(QLatin1Char('='), 0, 0);
        // Takes everything after the first '=', so a value may itself contain that sign.
        const QString value = item.section(QLatin1Char('='), 1);
        QString* field = name == QLatin1String("-platform")          ? &environment.platformOption
                         : name == QLatin1String("-display")         ? &environment.displayOption
                         : name == QLatin1String("QT_QPA_PLATFORM")  ? &environment.qpaPlatform
                         : name == QLatin1String("DISPLAY")          ? &environment.x11Display
                         : name == QLatin1String("WAYLAND_DISPLAY")  ? &environment.waylandDisplay
                         : name == QLatin1String("XDG_SESSION_TYPE") ? &environment.sessionType
                         : name == QLatin1String("XDG_RUNTIME_DIR")  ? &environment.runtimeFolder
                                                                     : nullptr;
        // Stops the whole run, because a misspelt name in a row would otherwise pass for an unset
        // variable and the row would test something else.
        if (field == nullptr) {
            qFatal("no such variable: %s", qPrintable(name));
        }
        *field = value;
    }
    return environment;
}

} // namespace

class WindowDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void displayOf_data();
    void displayOf();
    void platformsToTry_data();
    void platformsToTry();
    void canShowWindow_data();
    void canShowWindow();
};

// The expected name is a normal form: different spellings of one display must give the same kind
// and name, and different displays must not. ":0", ":0.1" and "unix:0.0" therefore all end as
// ":0", while ":1" stays apart.
void WindowDisplayTest::displayOf_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");

    const int none = int(WindowDisplay::Kind::None);
    const int x11 = int(WindowDisplay::Kind::X11);
    const int wayland = int(WindowDisplay::Kind::Wayland);
    const int other = int(WindowDisplay::Kind::Other);
    const QString xcb = QStringLiteral("xcb");
    const QString runtime = QStringLiteral("XDG_RUNTIME_DIR=/run/user/1000");

    QTest::newRow("X11: the local display") << xcb << QStringList{"DISPLAY=:0"} << x11 << ":0";
    QTest::newRow("X11: its first screen is the display")
        << xcb << QStringList{"DISPLAY=:0.0"} << x11 << ":0";
    QTest::newRow("X11: another screen is the same display")
        << xcb << QStringList{"DISPLAY=:0.1"} << x11 << ":0";
    QTest::newRow("X11: unix as host is the local display")
        << xcb << QStringList{"DISPLAY=unix:0.0"} << x11 << ":0";
    QTest::newRow("X11: unix as protocol is the local display")
        << xcb << QStringList{"DISPLAY=unix/:0"} << x11 << ":0";
    // The number is compared by value and not as written, so ":01" and ":1" are one display.
    QTest::newRow("X11: a number written with a zero before it")
        << xcb << QStringList{"DISPLAY=:01"} << x11 << ":1";
    QTest::newRow("X11: another number is another display")
        << xcb << QStringList{"DISPLAY=:1"} << x11 << ":1";
    // The host is put in lower case and the screen after the dot is dropped, which leaves
    // "remote.example:10".
    QTest::newRow("X11: the host stays, in lower case")
        << xcb << QStringList{"DISPLAY=Remote.Example:10.0"} << x11 << "remote.example:10";
    // The host is kept although it names this machine: shortened to ":10", it would be mixed up
    // with a local display of that number.
    QTest::newRow("X11: a forwarded display stays apart from the local one")
        << xcb << QStringList{"DISPLAY=localhost:10.0"} << x11 << "localhost:10";
    QTest::newRow("X11: the TCP protocol reaches the same host's display")
        << xcb << QStringList{"DISPLAY=tcp/remote:2"} << x11 << "remote:2";
    // A path keeps its capitals and its dots, so neither the lower-casing of hosts nor the cutting
    // of screens may touch it.
    QTest::newRow("X11: a socket's path stays as it is")
        << xcb << QStringList{"DISPLAY=/private/tmp/com.apple.launchd.Ab/org.xquartz:0"} << x11
        << "/private/tmp/com.apple.launchd.Ab/org.xquartz:0";
    QTest::newRow("X11: -display wins over DISPLAY")
        << xcb << QStringList{"DISPLAY=:0", "-display=:2.0"} << x11 << ":2";
    // For xcb a Wayland socket does not help; with no X11 display the kind is None and the name is
    // empty.
    QTest::newRow("X11: no display") << xcb << QStringList{"WAYLAND_DISPLAY=wayland-0"} << none
                                     << QString();

    QTest::newRow("Wayland: a name in the runtime folder")
        << "wayland" << QStringList{"WAYLAND_DISPLAY=wayland-1", runtime} << wayland
        << "/run/user/1000/wayland-1";
    // Must give the same name as the row before, where the path was put together from the runtime
    // folder and wayland-1.
    QTest::newRow("Wayland: the same socket by its full path")
        << "wayland" << QStringList{"WAYLAND_DISPLAY=/run/user/1000/wayland-1"} << wayland
        << "/run/user/1000/wayland-1";
    // A full path is not joined to the runtime folder, and its doubled slash becomes a single one.
    QTest::newRow("Wayland: a full path, whatever the runtime folder")
        << "wayland" << QStringList{"WAYLAND_DISPLAY=/tmp/w//wayland-9", runtime} << wayland
        << "/tmp/w/wayland-9";
    // With WAYLAND_DISPLAY unset the name wayland-0 is assumed, and DISPLAY is ignored because the
    // platform asked for is wayland.
    QTest::newRow("Wayland: by default wayland-0")
        << "wayland" << QStringList{runtime, "DISPLAY=:0"} << wayland
        << "/run/user/1000/wayland-0";
    QTest::newRow("Wayland: a name without a runtime folder reaches nothing")
        << "wayland" << QStringList{"WAYLAND_DISPLAY=wayland-0"} << none << QString();
    QTest::newRow("Wayland: its variants are Wayland")
        << "wayland-egl" << QStringList{"WAYLAND_DISPLAY=wayland-0", runtime} << wayland
        << "/run/user/1000/wayland-0";

    // The name is the platform's own, and none of the X11 or Wayland variables affect it.
    QTest::newRow("another platform is a display of its own")
        << "offscreen" << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", runtime}
        << other << "offscreen";
}

void WindowDisplayTest::displayOf()
{
    QFETCH(QString, platform);
    QFETCH(QStringList, environment);
    QFETCH(int, kind);
    QFETCH(QString, name);

    const WindowDisplay display = DisplayOf(platform, EnvironmentOf(environment));
    QCOMPARE(int(display.kind), kind);
    QCOMPARE(display.name, name);
}

// The order of the expected list matters. The -platform option beats QT_QPA_PLATFORM, which beats
// what the session suggests, and a platform asked for gets no fallback added.
void WindowDisplayTest::platformsToTry_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("platforms");

    QTest::newRow("nothing: Qt's default") << QStringList() << QStringList{"xcb"};
    QTest::newRow("an X11 session") << QStringList{"DISPLAY=:0", "XDG_SESSION_TYPE=x11"}
                                    << QStringList{"xcb"};
    QTest::newRow("a Wayland session with X11 beside it: Wayland first")
        << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0"}
        << QStringList{"wayland", "xcb"};
    QTest::newRow("a Wayland session told only by its type")
        << QStringList{"XDG_SESSION_TYPE=wayland"} << QStringList{"wayland", "xcb"};
    QTest::newRow("QT_QPA_PLATFORM wins over the session")
        << QStringList{"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0", "QT_QPA_PLATFORM=xcb"}
        << QStringList{"xcb"};
    // The list is split at ';', the argument after ':' is cut off and the name is put in lower
    // case, so "Wayland:foo" becomes "wayland".
    QTest::newRow("QT_QPA_PLATFORM lists several, with arguments")
        << QStringList{"QT_QPA_PLATFORM=Wayland:foo;offscreen"}
        << QStringList{"wayland", "offscreen"};
    QTest::newRow("-platform wins over QT_QPA_PLATFORM")
        << QStringList{"QT_QPA_PLATFORM=offscreen", "-platform=minimal"}
        << QStringList{"minimal"};
}

void WindowDisplayTest::platformsToTry()
{
#ifdef Q_OS_WIN
    // QSKIP returns from the function, so on Windows the comparison below is not reached.
    QSKIP("Windows has one platform, whatever the environment says");
#endif
    QFETCH(QStringList, environment);
    QFETCH(QStringList, platforms);

    QCOMPARE(PlatformsToTry(EnvironmentOf(environment)), platforms);
}

void WindowDisplayTest::canShowWindow_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("waylandSocketThere"); // wayland-0 in the runtime folder
    QTest::addColumn<bool>("canShow");

    // False even though the socket is there: an empty environment leads to xcb in the table of
    // platforms, and xcb has no DISPLAY to go to.
    QTest::newRow("nothing") << QStringList() << true << false;
    QTest::newRow("DISPLAY") << QStringList{"DISPLAY=:0"} << false << true;
    QTest::newRow("-display without DISPLAY") << QStringList{"-display=:1"} << false << true;
    // A display named outright is enough. No wayland-1 exists in the runtime folder, and the
    // answer is still yes.
    QTest::newRow("WAYLAND_DISPLAY") << QStringList{"WAYLAND_DISPLAY=wayland-1"} << false << true;
    QTest::newRow("a platform that needs no display")
        << QStringList{"QT_QPA_PLATFORM=offscreen"} << false << true;
    QTest::newRow("X11 asked for, only Wayland there")
        << QStringList{"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wayland-0"} << true << false;
    // This row and the next differ only in the socket: when the session's type is the only sign of
    // Wayland, the default wayland-0 has to exist.
    QTest::newRow("a Wayland session without its compositor's socket")
        << QStringList{"XDG_SESSION_TYPE=wayland"} << false << false;
    QTest::newRow("a Wayland session with the default socket")
        << QStringList{"XDG_SESSION_TYPE=wayland"} << true << true;
}

void WindowDisplayTest::canShowWindow()
{
#ifdef Q_OS_WIN
    QSKIP("Windows always has the session's display");
#endif
    QFETCH(QStringList, environment);
    QFETCH(bool, waylandSocketThere);
    QFETCH(bool, canShow);

    // A new folder for each row, removed when the function ends, so a socket file from one row
    // cannot affect the next.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    if (waylandSocketThere) {
        // A plain file with the socket's name will do, since the expected answer depends on its
        // being there and nothing has to listen on it.
        QFile socket(runtime.filePath(QStringLiteral("wayland-0")));
        QVERIFY(socket.open(QIODevice::WriteOnly));
    }
    DisplayEnvironment display = EnvironmentOf(environment);
    // Set after EnvironmentOf so that the temporary folder is the one used, whatever the row says
    // and whatever the machine has.
    display.runtimeFolder = runtime.path();
    QCOMPARE(CanShowWindow(display), canShow);
}

} // namespace vendrik

// Runs without any application object, so the functions tested here have to work before one has
// been created.
QTEST_APPLESS_MAIN(vendrik::WindowDisplayTest)
#include "WindowDisplayTest.moc"
