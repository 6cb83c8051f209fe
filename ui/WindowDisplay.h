#pragma once

#include <QString>
#include <QStringList>

namespace vendrik {

// What tells where the window would be shown, as the program was started: Qt's options on its
// command line and the environment.
struct DisplayEnvironment {
    QString platformOption; // -platform NAME
    QString displayOption;  // -display NAME (X11)
    QString qpaPlatform;    // $QT_QPA_PLATFORM
    QString x11Display;     // $DISPLAY
    QString waylandDisplay; // $WAYLAND_DISPLAY
    QString sessionType;    // $XDG_SESSION_TYPE
    QString runtimeFolder;  // $XDG_RUNTIME_DIR, where Wayland finds a display named relatively

    // The process's environment, and the options found in `arguments` (the program's path
    // first, Qt's options still in them).
    static DisplayEnvironment OfProcess(const QStringList& arguments);
};

// The display a window is shown on, which two windows share exactly when they are shown to one
// user at one seat.
struct WindowDisplay {
    enum class Kind {
        None,    // nothing to show a window on
        X11,     // `name`: host:number, without the screen (":0", "remote:10")
        Wayland, // `name`: the compositor's socket, a full path
        Other,   // `name`: the platform's own ("offscreen", "vnc", "windows"...)
    };

    Kind kind = Kind::None;
    QString name;

    bool operator==(const WindowDisplay&) const = default;
};

// The platforms Qt tries, in this order, for `environment`: -platform, else $QT_QPA_PLATFORM
// (either may list several, separated by ";"), else Wayland first in a Wayland session and X11
// where $DISPLAY is set, then Qt's default. Names are lower case, without the platform's
// arguments (those after ":").
QStringList PlatformsToTry(const DisplayEnvironment& environment);

// The display that `platform` (as PlatformsToTry() or QGuiApplication::platformName() name it)
// shows windows on under `environment`:
// - "xcb": -display or $DISPLAY, with the spellings of one display made one (":0", ":0.0",
//   "unix:0" and ":00" are ":0"; a host part stays, in lower case); None without either.
// - "wayland" and its variants: $WAYLAND_DISPLAY, by default "wayland-0", in $XDG_RUNTIME_DIR
//   unless it is a full path, as Wayland finds it; None when a relative name has no runtime
//   folder to be in.
// - any other platform is a display of its own, named after the platform.
WindowDisplay DisplayOf(const QString& platform, const DisplayEnvironment& environment);

// Whether any platform Qt tries has a display to show the window on, a Wayland one only where
// $WAYLAND_DISPLAY is set or its default socket is there. When none has, Qt would end the
// program as soon as the application object is made.
bool CanShowWindow(const DisplayEnvironment& environment);

} // namespace vendrik
