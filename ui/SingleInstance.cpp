#include "ui/SingleInstance.h"

#ifndef Q_OS_WIN
#include "engine/files/FileLayer.h"
#endif

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include <memory>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#include <sddl.h>

#include <vector>
#endif

namespace vendrik {

namespace {

constexpr quint32 kMagic = 0x56444b48; // "VDKH"
constexpr quint16 kProtocolVersion = 1;
constexpr qsizetype kLengthSize = 4;
// As many paths as the longest command line holds (2 MiB on Linux, in UTF-16 here); a longer
// frame is not one of ours.
constexpr quint32 kMaxPayload = 4 * 1024 * 1024;
constexpr char kAcknowledge = '\x06';
constexpr char kConfirm = 'T';
// How long a newcomer waits for each step of the running window's answer. The window answers
// from its event loop, which a cleaning run holds until it ends: after this the newcomer opens a
// window of its own rather than keep the user waiting.
constexpr int kAnswerMs = 5000;
// A connection that has not finished its exchange by then is dropped.
constexpr int kIdleConnectionMs = 10000;
// Connections served at once; one more is closed at once. With the frame's limit, what clients
// can make the window hold is bounded (16 MiB), however many of them come.
constexpr int kMaxConnections = 4;

QString LockPath(const QString& serverName)
{
    const QString base = QDir::isAbsolutePath(serverName)
                             ? serverName
                             : QDir::tempPath() + QLatin1Char('/') + serverName;
    return base + QStringLiteral(".lock");
}

#ifdef Q_OS_WIN
// The security identifier of the user that `token` stands for, as text; empty when unknown.
QString UserOfToken(HANDLE token)
{
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        return {};
    }
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid,
                                &text)) {
        return {};
    }
    const QString sid = QString::fromWCharArray(text);
    LocalFree(text);
    return sid;
}

// The user the process `id` runs as; empty when it cannot be told.
QString UserOfProcess(DWORD id)
{
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process == nullptr) {
        return {};
    }
    QString user;
    HANDLE token = nullptr;
    if (OpenProcessToken(process, TOKEN_QUERY, &token)) {
        user = UserOfToken(token);
        CloseHandle(token);
    }
    CloseHandle(process);
    return user;
}

// Whether the program at the other end of a connected pipe runs as this process's user. A pipe's
// name is the machine's: another user could have made one of that name first, to be handed the
// paths of this user's files.
bool ServedByThisUser(const QLocalSocket& socket)
{
    ULONG server = 0;
    if (!GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(socket.socketDescriptor()),
                                     &server)) {
        return false;
    }
    const QString user = UserOfProcess(server);
    return !user.isEmpty() && user == UserOfProcess(GetCurrentProcessId());
}
#endif

// The part of a server name that the user and the start folder make: a hash, so that the name
// stays short and tells nothing of the folder.
QString FolderId(const QString& user, const QString& startDir)
{
    const QByteArray key = (user + QLatin1Char('\n') + startDir).toUtf8();
    return QString::fromLatin1(
        QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
}

#ifndef Q_OS_WIN
// The longest socket path used: a Unix socket's address holds 108 bytes with its NUL, and Qt
// needs one or two more while it puts the socket in place; the rest is room to spare.
constexpr qsizetype kMaxSocketPath = 100;

// How a server name begins to tell the display's kind; a name from another platform has none.
QString KindWord(WindowDisplay::Kind kind)
{
    switch (kind) {
    case WindowDisplay::Kind::X11:
        return QStringLiteral("x11=");
    case WindowDisplay::Kind::Wayland:
        return QStringLiteral("wayland=");
    case WindowDisplay::Kind::None:
    case WindowDisplay::Kind::Other:
        break;
    }
    return {};
}
#endif

// The servers of windows open in `startDir`, one for each display.
QStringList WindowsIn(const QString& startDir)
{
#ifdef Q_OS_WIN
    // The session's only display.
    return {SingleInstance::ServerName(startDir, {})};
#else
    const std::optional<std::string> folder = UserSocketFolder();
    if (!folder) {
        return {};
    }
    const QString prefix = QStringLiteral("vendrik-") +
                           FolderId(QString::number(RealUserId()), startDir) +
                           QLatin1Char('-');
    const QDir sockets(QString::fromStdString(*folder));
    QStringList names;
    for (const QString& name :
         sockets.entryList({prefix + QLatin1Char('*')}, QDir::System | QDir::Hidden, QDir::Name)) {
        // The lock file beside each socket, and what QLockFile leaves while it removes a stale one.
        if (!name.endsWith(QLatin1String(".lock")) && !name.endsWith(QLatin1String(".rmlink"))) {
            names += sockets.filePath(name);
        }
    }
    return names;
#endif
}

// The display of the window that listens on `serverName`, as ServerName() wrote it; empty where
// the name does not tell (a hash in its place).
QString DisplayNamed(const QString& serverName)
{
#ifdef Q_OS_WIN
    (void)serverName;
    return {};
#else
    // "vendrik-" and the folder's id, then "-".
    QString display = QFileInfo(serverName).fileName().mid(8 + 32 + 1);
    display = display.mid(display.indexOf(QLatin1Char('=')) + 1);
    if (display.contains(QLatin1Char('#'))) {
        return {};
    }
    return QUrl::fromPercentEncoding(display.toLatin1());
#endif
}

} // namespace

QString SingleInstance::ServerName(const QString& startDir, const WindowDisplay& display)
{
#ifdef Q_OS_WIN
    (void)display;
    // The user by the security identifier, which no variable of the environment can change, and
    // the logon session, as one user may be logged on twice (at the console and remotely).
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    const QString user = UserOfProcess(GetCurrentProcessId()) + QLatin1Char('\n') +
                         QString::number(session);
    // A pipe name. The server admits its user only (UserAccessOption), and HandOver() sends
    // nothing to a server of another user.
    return QStringLiteral("vendrik-") + FolderId(user, startDir);
#else
    const std::optional<std::string> folder = UserSocketFolder();
    if (!folder || display.kind == WindowDisplay::Kind::None) {
        return {};
    }
    const QString prefix = QString::fromStdString(*folder) + QStringLiteral("/vendrik-") +
                           FolderId(QString::number(RealUserId()), startDir) +
                           QLatin1Char('-');
    const QString kind = KindWord(display.kind);
    const QString readable =
        prefix + kind + QString::fromLatin1(QUrl::toPercentEncoding(display.name.toUtf8(), ":"));
    if (readable.toUtf8().size() <= kMaxSocketPath) {
        return readable;
    }
    return prefix + kind + QLatin1Char('#') +
           QString::fromLatin1(QCryptographicHash::hash(display.name.toUtf8(),
                                                        QCryptographicHash::Sha256)
                                   .toHex()
                                   .left(16));
#endif
}

SingleInstance::AnyWindow SingleInstance::HandOverToAnyWindow(const QString& startDir,
                                                              const QStringList& files)
{
    AnyWindow result;
    for (const QString& window : WindowsIn(startDir)) {
        const Delivery delivery = HandOver(window, files, kAnswerMs);
        if (delivery == Delivery::Taken || result.delivery == Delivery::NoServer) {
            result = {delivery, delivery == Delivery::NoServer ? QString() : DisplayNamed(window)};
        }
        if (delivery == Delivery::Taken) {
            break;
        }
    }
    return result;
}

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), m_serverName(std::move(serverName))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::AcceptConnection);
}

SingleInstance::Role SingleInstance::Start(const QStringList& files)
{
    if (m_serverName.isEmpty()) {
        return Role::Alone;
    }
    // On Unix Qt puts a socket that only its user may reach in place by renaming it over the
    // name, so listening on a name in use does not fail: it would take the name from a running
    // window. The lock keeps a second program out until the first has either found a window or
    // become one. Without the lock (it could not be had in time) the steps still mostly work.
    QLockFile lock(LockPath(m_serverName));
    lock.tryLock(3 * kAnswerMs);

    const auto answer = [this, &files]() -> std::optional<Role> {
        switch (HandOver(m_serverName, files, kAnswerMs)) {
        case Delivery::Taken:
            return Role::HandedOver;
        case Delivery::NoAnswer:
            // A window is there but busy: leave its name alone.
            return Role::Alone;
        case Delivery::NoServer:
            break;
        }
        return std::nullopt;
    };
    if (const std::optional<Role> role = answer()) {
        return *role;
    }
    if (Listen()) {
        return Role::Server;
    }
    if (m_server.serverError() != QAbstractSocket::AddressInUseError) {
        return Role::Alone;
    }
    // Taken since we looked: by a window that started meanwhile, or by a socket that a killed
    // window left behind.
    if (const std::optional<Role> role = answer()) {
        return *role;
    }
    QLocalServer::removeServer(m_serverName);
    return Listen() ? Role::Server : Role::Alone;
}

bool SingleInstance::IsListening() const
{
    return m_server.isListening();
}

void SingleInstance::Stop()
{
    m_server.close();
}

bool SingleInstance::Listen()
{
    return m_server.listen(m_serverName);
}

SingleInstance::Delivery SingleInstance::HandOver(const QString& serverName,
                                                  const QStringList& files, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs)) {
        const QLocalSocket::LocalSocketError error = socket.error();
        return error == QLocalSocket::ServerNotFoundError ||
                       error == QLocalSocket::ConnectionRefusedError
                   ? Delivery::NoServer
                   : Delivery::NoAnswer;
    }
#ifdef Q_OS_WIN
    if (!ServedByThisUser(socket)) {
        return Delivery::NoAnswer;
    }
#endif
    const QDeadlineTimer deadline(timeoutMs);
    const auto writeAll = [&socket, &deadline] {
        while (socket.bytesToWrite() > 0) {
            if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) {
                return false;
            }
        }
        return true;
    };
    socket.write(EncodeFiles(files));
    if (!writeAll()) {
        return Delivery::NoAnswer;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime()))) {
            return Delivery::NoAnswer;
        }
    }
    char answer = 0;
    if (!socket.getChar(&answer) || answer != kAcknowledge) {
        return Delivery::NoAnswer;
    }
    socket.write(&kConfirm, 1);
    if (!writeAll()) {
        return Delivery::NoAnswer;
    }
    socket.disconnectFromServer();
    return Delivery::Taken;
}

QByteArray SingleInstance::EncodeFiles(const QStringList& files)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << kProtocolVersion << files;
    QByteArray frame(kLengthSize, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    return frame + payload;
}

std::optional<QStringList> SingleInstance::DecodeFiles(const QByteArray& frame)
{
    if (frame.size() < kLengthSize) {
        return std::nullopt;
    }
    const quint32 length = qFromBigEndian<quint32>(frame.constData());
    if (length > kMaxPayload || qsizetype(length) != frame.size() - kLengthSize) {
        return std::nullopt;
    }
    QDataStream in(frame.sliced(kLengthSize));
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint16 version = 0;
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || magic != kMagic || version != kProtocolVersion) {
        return std::nullopt;
    }
    QStringList files;
    in >> files;
    if (in.status() != QDataStream::Ok || !in.atEnd()) {
        return std::nullopt;
    }
    for (const QString& file : std::as_const(files)) {
        if (!QDir::isAbsolutePath(file)) {
            return std::nullopt;
        }
    }
    return files;
}

void SingleInstance::AcceptConnection()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        if (m_connections >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
        // No more is read from the pipe than a frame and its confirmation.
        socket->setReadBufferSize(kLengthSize + kMaxPayload + 1);
        // What has come in and not been read yet, and the files once the frame is complete.
        struct Exchange {
            QByteArray pending;
            std::optional<QStringList> files;
            bool taken = false;
        };
        auto exchange = std::make_shared<Exchange>();
        const auto drop = [socket] {
            socket->abort();
            socket->deleteLater();
        };
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kIdleConnectionMs, socket, drop);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, exchange, drop] {
            if (exchange->taken) {
                socket->readAll();
                return;
            }
            exchange->pending += socket->readAll();
            if (!exchange->files) {
                if (exchange->pending.size() < kLengthSize) {
                    return;
                }
                const quint32 length = qFromBigEndian<quint32>(exchange->pending.constData());
                if (length > kMaxPayload) {
                    drop();
                    return;
                }
                const qsizetype frameSize = kLengthSize + qsizetype(length);
                if (exchange->pending.size() < frameSize) {
                    return;
                }
                exchange->files = DecodeFiles(exchange->pending.first(frameSize));
                exchange->pending.remove(0, frameSize);
                if (!exchange->files) {
                    drop();
                    return;
                }
                socket->write(&kAcknowledge, 1);
                socket->flush();
            }
            if (exchange->pending.isEmpty()) {
                return;
            }
            if (exchange->pending.size() > 1 || exchange->pending.front() != kConfirm) {
                drop();
                return;
            }
            exchange->taken = true;
            const QStringList files = *exchange->files;
            socket->disconnectFromServer();
            emit FilesReceived(files);
        });
    }
}

} // namespace vendrik
