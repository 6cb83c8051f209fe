#include "ui/WindowDisplay.h"

#include <QDir>
#include <QFileInfo>

namespace vendrik {

namespace {

// The platform Qt was built to use when nothing asks for another.
#if defined(Q_OS_WIN)
const char* const kDefaultPlatform = "windows";
#elif defined(Q_OS_MACOS)
const char* const kDefaultPlatform = "cocoa";
#else
const char* const kDefaultPlatform = "xcb";
#endif

bool IsWayland(const QString& platform)
{
    return platform.startsWith(QLatin1String("wayland"));
}

// One X display under one spelling: [protocol/][host]:number[.screen]. "unix" (as host or as
// protocol) is the local display, as no host is; another protocol reaches the same host's
// server. The screen is left out: it is one of the display's, in front of the same user.
QString SameX11Display(const QString& spelling)
{
    const qsizetype colon = spelling.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) {
        return spelling; // no display Qt could connect to; kept as it is
    }
    QString host = spelling.left(colon);
    QString number = spelling.mid(colon + 1);
    number = number.section(QLatin1Char('.'), 0, 0);
    bool isNumber = false;
    const uint value = number.toUInt(&isNumber);
    if (isNumber) {
        number = QString::number(value);
    }
    // A host that begins with "/" is the path of the server's socket (as on macOS): kept.
    if (!host.startsWith(QLatin1Char('/'))) {
        const qsizetype slash = host.indexOf(QLatin1Char('/'));
        if (slash >= 0) {
            const QString protocol = host.left(slash).toLower();
            host = protocol == QLatin1String("unix") ? QString() : host.mid(slash + 1);
        }
        host = host.toLower();
        if (host == QLatin1String("unix")) {
            host.clear();
        }
    }
    return host + QLatin1Char(':') + number;
}

// Wayland's socket for `name` ($WAYLAND_DISPLAY): a full path as it is, a relative one in the
// runtime folder; empty when there is none to be in.
QString WaylandSocket(const QString& name, const QString& runtimeFolder)
{
    if (QDir::isAbsolutePath(name)) {
        return QDir::cleanPath(name);
    }
    return runtimeFolder.isEmpty() ? QString()
                                   : QDir::cleanPath(runtimeFolder + QLatin1Char('/') + name);
}

// Every platform named in `list` ("wayland;xcb", "offscreen:fontengine=freetype").
QStringList PlatformNames(const QString& list)
{
    QStringList names;
    for (const QString& entry : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
        if (!name.isEmpty() && !names.contains(name)) {
            names += name;
        }
    }
    return names;
}

} // namespace

DisplayEnvironment DisplayEnvironment::OfProcess(const QStringList& arguments)
{
    DisplayEnvironment environment;
    // As Qt reads its options: -name VALUE or --name VALUE; the last one counts.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        QString option = arguments.at(i);
        if (option == QLatin1String("--")) {
            break;
        }
        if (option.startsWith(QLatin1String("--"))) {
            option.remove(0, 1);
        }
        if (option == QLatin1String("-platform")) {
            environment.platformOption = arguments.at(++i);
        } else if (option == QLatin1String("-display")) {
            environment.displayOption = arguments.at(++i);
        }
    }
    environment.qpaPlatform = qEnvironmentVariable("QT_QPA_PLATFORM");
    environment.x11Display = qEnvironmentVariable("DISPLAY");
    environment.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    environment.sessionType = qEnvironmentVariable("XDG_SESSION_TYPE");
    environment.runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return environment;
}

QStringList PlatformsToTry(const DisplayEnvironment& environment)
{
    if (const QStringList asked = PlatformNames(environment.platformOption); !asked.isEmpty()) {
        return asked;
    }
    if (const QStringList asked = PlatformNames(environment.qpaPlatform); !asked.isEmpty()) {
        return asked;
    }
    QStringList platforms;
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    // Qt's own order: the session's window system before its default.
    if (!environment.waylandDisplay.isEmpty() ||
        environment.sessionType == QLatin1String("wayland")) {
        platforms += QStringLiteral("wayland");
    }
    if (!environment.x11Display.isEmpty()) {
        platforms += QStringLiteral("xcb");
    }
#endif
    if (!platforms.contains(QLatin1String(kDefaultPlatform))) {
        platforms += QLatin1String(kDefaultPlatform);
    }
    return platforms;
}

WindowDisplay DisplayOf(const QString& platform, const DisplayEnvironment& environment)
{
    const QString name = platform.toLower();
    if (name == QLatin1String("xcb")) {
        const QString display = environment.displayOption.isEmpty() ? environment.x11Display
                                                                    : environment.displayOption;
        if (display.isEmpty()) {
            return {};
        }
        return {WindowDisplay::Kind::X11, SameX11Display(display)};
    }
    if (IsWayland(name)) {
        const QString display = environment.waylandDisplay.isEmpty()
                                    ? QStringLiteral("wayland-0")
                                    : environment.waylandDisplay;
        const QString socket = WaylandSocket(display, environment.runtimeFolder);
        if (socket.isEmpty()) {
            return {};
        }
        return {WindowDisplay::Kind::Wayland, socket};
    }
    if (name.isEmpty()) {
        return {};
    }
    return {WindowDisplay::Kind::Other, name};
}

bool CanShowWindow(const DisplayEnvironment& environment)
{
    for (const QString& platform : PlatformsToTry(environment)) {
        const WindowDisplay display = DisplayOf(platform, environment);
        if (display.kind == WindowDisplay::Kind::None) {
            continue;
        }
        // Without $WAYLAND_DISPLAY a compositor is only guessed at: its default socket.
        if (display.kind == WindowDisplay::Kind::Wayland && environment.waylandDisplay.isEmpty() &&
            !QFileInfo::exists(display.name)) {
            continue;
        }
        return true;
    }
    return false;
}

} // namespace vendrik
