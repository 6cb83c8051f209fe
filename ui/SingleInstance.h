#pragma once

#include "ui/WindowDisplay.h"

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace vendrik {

// One window per user, start folder and display. The first `vendrik` started in a folder listens
// on a local socket named after the user, that folder and the display its window is on; a later
// one started there for the same display hands its files to it and ends, so that "Open with" on
// several files fills one window rather than opening several windows that write the same output
// and each save their own header list. A `vendrik` on another display (another X server, another
// Wayland session) opens a window of its own there, where its user sees it; one that has no
// display at all hands its files to a window of its user open in that folder on any display.
//
// A local socket (QLocalServer) rather than D-Bus activation: it works the same way on Windows
// (a named pipe), needs no session bus and no service file installed beside the program, and the
// server lives exactly as long as the window that answers it.
//
// The socket is the user's alone: on Unix it lies in the user's socket folder (UserSocketFolder(),
// /run/user/UID or /tmp/vendrik-UID), which only the user may enter, and is made accessible to
// the user only. Who the user is comes from the process's real user id, and the folder is found
// the same way whatever the environment says, so that programs started from a desktop, a
// terminal or sudo meet. On Windows it is a named pipe that
// admits its user only, named after the user's security identifier and logon session; since a
// pipe's name is the machine's, the newcomer also makes sure the window at the other end runs as
// its own user before it sends anything.
//
// The exchange: the newcomer sends one frame, a 32-bit big-endian length and then a QDataStream
// of a magic number, a version and the files' absolute paths. The window answers with one
// acknowledgement byte; the newcomer, having read it, confirms with one byte and ends with
// status 0, and only on that confirmation does the window take the files. A newcomer that hears
// no acknowledgement in time cleans its files in a window of its own and never confirms, so the
// files are neither lost nor cleaned twice.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // How Start() ended.
    enum class Role {
        HandedOver, // a running window took the files: end the program
        Server,     // no window was running: this one listens, and shows the window
        Alone,      // neither worked (no runtime folder, a window that does not answer):
                    // show a window of our own without listening
    };

    // What HandOver() found.
    enum class Delivery {
        Taken,    // the window acknowledged the files and was told to take them
        NoServer, // nobody listens on the name (none there, or a stale socket of a dead window)
        NoAnswer, // somebody listens but did not acknowledge in time (busy, hung, not ours)
    };

    // The name to listen on for the current user, `startDir` (an absolute folder) and `display`
    // (as DisplayOf() tells it). On Unix a path in the user's socket folder: "vendrik-", a hash
    // of the user's id and the folder, "-" and the display, readably ("x11=:0", "offscreen"; a
    // hash where the name would be too long for a socket); empty when the user has no socket
    // folder or `display` is none. On Windows a pipe name, from a hash of the user, the logon
    // session and the folder: there the session is the display, and `display` is not looked at.
    static QString ServerName(const QString& startDir, const WindowDisplay& display);

    // What HandOverToAnyWindow() did, and with which window: the display it is on, as the user
    // names it (":0"), empty where its name does not tell.
    struct AnyWindow {
        Delivery delivery = Delivery::NoServer; // NoAnswer: none took them, one did not answer
        QString display;
    };

    // For a program that has no display to show a window on: hands `files` to a window of the
    // user's open in `startDir` on any display, trying each (on Unix those whose names are in
    // the socket folder, in the order of their names) until one takes them. Waits at most a few
    // seconds for each.
    static AnyWindow HandOverToAnyWindow(const QString& startDir, const QStringList& files);

    // `serverName` as ServerName() makes it; empty makes Start() answer Alone at once.
    explicit SingleInstance(QString serverName, QObject* parent = nullptr);

    // Hands `files` (absolute paths, possibly none) to the window listening on the name, or
    // listens on the name when none does. The steps run under a lock file beside the socket, so
    // that two programs started at once cannot both listen. A socket left behind by a window
    // that was killed is removed. Waits at most a few seconds for an answer.
    Role Start(const QStringList& files);

    // Whether this object listens on its name; Stop() ends that, so that a window about to close
    // takes no more files.
    bool IsListening() const;
    void Stop();

    // Connects to `serverName` and hands `files` over, waiting at most `timeoutMs` for each step.
    static Delivery HandOver(const QString& serverName, const QStringList& files, int timeoutMs);

    // The frame that carries `files`, and its reading: nothing when `frame` is not exactly one
    // well-formed frame of this program's version.
    static QByteArray EncodeFiles(const QStringList& files);
    static std::optional<QStringList> DecodeFiles(const QByteArray& frame);

signals:
    // Another `vendrik` in the same folder handed these files over (none: it only asked for the
    // window to come to the front).
    void FilesReceived(const QStringList& files);

private:
    void AcceptConnection();
    bool Listen();

    QString m_serverName;
    int m_connections = 0; // being served; outlives m_server, whose sockets count it down
    QLocalServer m_server;
};

} // namespace vendrik
