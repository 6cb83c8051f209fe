/*
 * Checks that a second start of vendrik hands its files to the window already open in the same
 * folder and on the same display, and that another folder or display gets a window of its own. One
 * group of tests runs the exchange inside this process, with SingleInstance or a bare QLocalServer
 * as the listening side. The other starts real programs and judges them by exit code, output and
 * the out.htm they leave. Both find a window through ServerNameOf(), which also notes the name so
 * that cleanup() can remove its socket. Servers and processes live on the test's thread, so most
 * waits poll with the event loop running.
 */
#include "ui/SingleInstance.h"

#ifndef Q_OS_WIN
#include "engine/files/FileLayer.h"
#endif

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace vendrik {

namespace {

// An upper bound, not a delay: the waits that use it end as soon as their condition holds, so only
// a failing test takes the full ten seconds.
constexpr int kWaitMs = 10000;

// A file that cannot be opened reads as empty. The tests can therefore poll for out.htm before the
// window has created it: the comparison just fails and is tried again.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY2 returns from this function only. A failed write marks the test as failed, but the
// caller goes on, and the helper has to return void for the macro to compile.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
             qPrintable(path));
}

// Whether somebody accepts connections on `serverName`.
bool Listens(const QString& serverName)
{
    // The probe sends no frame. A server sees a client that connects and leaves, so probing a real
    // window hands it nothing.
    QLocalSocket socket;
    socket.connectToServer(serverName);
    const bool connected = socket.waitForConnected(1000);
    socket.abort();
    return connected;
}

// HandOver() on a thread of its own, so that a server on this thread can answer it.
class BackgroundHandOver {
public:
    // The thread starts while the object is still being constructed. That works only because
    // `m_thread` is the last member: `m_done` and `m_delivery` are initialised before the lambda
    // can write to them.
    BackgroundHandOver(const QString& serverName, const QStringList& files, int timeoutMs)
        : m_thread([this, serverName, files, timeoutMs] {
              m_delivery = SingleInstance::HandOver(serverName, files, timeoutMs);
              // Set after the result is stored. The atomic write publishes `m_delivery` to the
              // test's thread, so the order of these two lines must stay.
              m_done = true;
          })
    {
    }
    // Blocks until HandOver() has returned, and no event loop runs on this thread meanwhile. The
    // tests first wait for Done() with a QTRY macro, which lets the server answer, and only then
    // leave the scope.
    ~BackgroundHandOver() { m_thread.join(); }

    bool Done() const { return m_done; }
    // Meaningful only once Done() is true. Earlier it reads a plain field that the other thread
    // may be writing, and would at best give the initial NoServer.
    SingleInstance::Delivery Delivery() const { return m_delivery; }

private:
    std::atomic<bool> m_done = false;
    SingleInstance::Delivery m_delivery = SingleInstance::Delivery::NoServer;
    std::thread m_thread;
};

} // namespace

// QtTest calls the private slots in the order of their declaration. A slot ending in `_data` fills
// the table for the slot of the same name, which then runs once for each row, with cleanup() after
// each run. The start folders are not removed between runs, so each test and row needs a folder
// name of its own, or it would find the out.htm of an earlier one.
class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void decodeFiles_data();
    void decodeFiles();

    // In this process: the exchange itself.
    void handOverReachesTheServer();
    void filesNotConfirmedAreNotTaken();
    void connectionsBeyondTheLimitAreClosed();
    void silentListenerKeepsItsNameAndFilesStayHere();
    void serverNameTellsFoldersApart();
    void serverNameTellsDisplaysApart_data();
    void serverNameTellsDisplaysApart();
    void serverNameIgnoresUserVariables_data();
    void serverNameIgnoresUserVariables();

    // Real vendrik programs.
    void secondProgramHandsItsFileToTheFirst();
    void secondProgramEndsAfterHandingOver_data();
    void secondProgramEndsAfterHandingOver();
    void anotherFolderOpensItsOwnWindow();
    void staleSocketDoesNotStopTheNextStart();
    void twoStartsAtOnceMakeOneWindow();
    void anotherDisplayOpensItsOwnWindow();
    void secondProgramFindsTheWindowWhateverItsEnvironment_data();
    void secondProgramFindsTheWindowWhateverItsEnvironment();
    void withoutDisplayNorAnsweringWindowItSaysSo_data();
    void withoutDisplayNorAnsweringWindowItSaysSo();

private:
    // A new start folder with a header list that removes class attributes, and an input.
    QString NewStartFolder(const QString& name);
    // The name of a window started in `folder` on `platform`'s display.
    QString ServerNameOf(const QString& folder,
                         const QString& platform = QStringLiteral("offscreen"));
    // Starts vendrik in `folder` on `platform`, or with `platform` empty without any display,
    // and without the variables `unset`.
    QProcess& StartVendrik(const QString& folder, const QStringList& arguments,
                           const QString& platform = QStringLiteral("offscreen"),
                           const QStringList& unset = {});
    // Waits until the window started in `folder` on `platform` listens.
    bool WaitListening(const QString& folder,
                       const QString& platform = QStringLiteral("offscreen"));
    static QByteArray Output(QProcess& process);

    // Removed with its contents when the test object is destroyed, after all tests.
    QTemporaryDir m_root;
    // Held by pointer, so that the references StartVendrik() has returned stay valid when a later
    // start makes the vector grow.
    std::vector<std::unique_ptr<QProcess>> m_processes;
    // Sockets that killed windows leave in the user's socket folder, removed at the end.
    std::set<QString> m_serverNames;
};

// Prepares the environment shared by all tests. If a check fails here, QtTest does not run the
// test functions at all.
void SingleInstanceTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    // A runtime folder of our own, closed to others as the user's real one is. The programs
    // started here do not put their sockets there (they use the user's socket folder, whatever
    // XDG_RUNTIME_DIR says), but some of them are started without it.
    const QString runtime = m_root.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner |
                                               QFile::ExeOwner));
    // Set for this process, and so inherited by the programs: StartVendrik() begins with a copy of
    // the system environment and drops this variable only if `unset` names it.
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("home"))));
}

// Runs after a failed test too, when windows may still be open. The processes end first and their
// sockets go afterwards, so no name is taken away from a window that still listens on it. Names
// stay in the set, as removing a socket that is already gone does no harm.
void SingleInstanceTest::cleanup()
{
    for (const auto& process : m_processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(kWaitMs);
        }
    }
    m_processes.clear();
    for (const QString& name : m_serverNames) {
        QLocalServer::removeServer(name);
        QFile::remove(name + QStringLiteral(".lock"));
    }
}

// Returns the canonical path, since the temporary folder may lie behind a symbolic link and the
// server's name depends on the exact text of the path. The result is empty if the folder cannot be
// made. An existing folder is used again, with its old out.htm if there is one.
QString SingleInstanceTest::NewStartFolder(const QString& name)
{
    const QString folder = m_root.filePath(name);
    if (!QDir().mkpath(folder)) {
        return {};
    }
    WriteFile(folder + QStringLiteral("/Vendrik.ini"), "class=\r\n");
    // The two inputs differ in their text, so out.htm tells which one was cleaned: this one gives
    // `<p >a</p>`, where the blank before the attribute stays, and b.htm gives `<p >b</p>`.
    WriteFile(folder + QStringLiteral("/a.htm"), "<p class=\"x\">a</p>\r\n");
    WriteFile(folder + QStringLiteral("/b.htm"), "<p class=\"y\">b</p>\r\n");
    return QFileInfo(folder).canonicalFilePath();
}

// Works out the name as a program started in `folder` would, and notes it for cleanup(). A test
// that starts a program or leaves a listener behind should get its name here and not from
// SingleInstance::ServerName(), or the socket may stay in the user's folder. DisplayOf() gets an
// empty environment, which is enough for platforms such as "offscreen" and "minimal" that have no
// display variable.
QString SingleInstanceTest::ServerNameOf(const QString& folder, const QString& platform)
{
    const QString name =
        SingleInstance::ServerName(QFileInfo(folder).canonicalFilePath(), DisplayOf(platform, {}));
    m_serverNames.insert(name);
    return name;
}

// Returns without waiting for the program to start or to listen; WaitListening() or
// waitForFinished() does that. The process belongs to `m_processes`, and the reference is valid
// until cleanup().
QProcess& SingleInstanceTest::StartVendrik(const QString& folder, const QStringList& arguments,
                                           const QString& platform, const QStringList& unset)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (platform.isEmpty()) {
        // All of them have to go: with any one left from the tester's own session, the program
        // could still find a display or choose a platform.
        for (const char* variable :
             {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"}) {
            environment.remove(QLatin1String(variable));
        }
    } else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    }
    // The cleaning boxes are the user's settings: keep them away from the real home.
    const QString home = m_root.filePath(QStringLiteral("home"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    // Some tests compare the program's messages word for word, so they must not be translated into
    // the tester's language.
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    // Done last, so that `unset` wins over the inherited variables and over those set above.
    for (const QString& variable : unset) {
        environment.remove(variable);
    }
    process->setProcessEnvironment(environment);
    // The start folder, and also the folder in which a relative argument such as "a.htm" is found.
    process->setWorkingDirectory(folder);
    // Puts error messages into the same stream as normal output, so that Output() returns both. It
    // has to be set before start().
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(QStringLiteral(VENDRIK_PROGRAM), arguments);
    m_processes.push_back(std::move(process));
    return *m_processes.back();
}

// Tries at once and then about every 50 ms, so a window that already listens costs no wait. A
// single probe may take up to a second, so the whole can run slightly past `kWaitMs`. False means
// that nobody accepted a connection in that time.
bool SingleInstanceTest::WaitListening(const QString& folder, const QString& platform)
{
    const QString name = ServerNameOf(folder, platform);
    QDeadlineTimer deadline(kWaitMs);
    while (!Listens(name)) {
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(50);
    }
    return true;
}

// Takes what has been read so far out of the process's buffer, so a second call returns only newer
// output. A test that needs the text more than once keeps it in a variable.
QByteArray SingleInstanceTest::Output(QProcess& process)
{
    return process.readAll();
}

// The damaged frames are copies of one valid frame with a single field changed, so a refusal can
// be put down to that field. As the edits show, the frame begins with four length bytes, the
// highest first; the magic starts at byte 4, and byte 9 belongs to the version.
void SingleInstanceTest::decodeFiles_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("files");

    const QStringList files{QStringLiteral("/home/u/Отчёт 1.htm"), QStringLiteral("/tmp/b.html")};
    const QByteArray frame = SingleInstance::EncodeFiles(files);
    QByteArray otherMagic = frame;
    otherMagic[4] = char(otherMagic[4] ^ 1);
    QByteArray otherVersion = frame;
    otherVersion[9] = char(otherVersion[9] + 1);
    // Adds one to the lowest byte of the length, so that the frame announces one byte more than it
    // has.
    QByteArray longerThanSent = frame;
    longerThanSent[3] = char(longerThanSent[3] + 1);

    QTest::newRow("files, with spaces and Cyrillic") << frame << true << files;
    // An empty list still makes a full frame, unlike the empty byte array in the next row, which
    // is refused.
    QTest::newRow("no files: only bring the window forward")
        << SingleInstance::EncodeFiles({}) << true << QStringList();
    QTest::newRow("nothing at all") << QByteArray() << false << QStringList();
    QTest::newRow("cut short") << frame.chopped(1) << false << QStringList();
    // The length has to match exactly: bytes left over are refused just as missing ones are.
    QTest::newRow("a byte after the frame") << frame + '\0' << false << QStringList();
    QTest::newRow("length larger than what came") << longerThanSent << false << QStringList();
    // Replaces the four length bytes, giving 4294967295, and keeps the rest of the frame valid.
    QTest::newRow("length beyond any command line")
        << QByteArray("\xff\xff\xff\xff", 4) + frame.sliced(4) << false << QStringList();
    QTest::newRow("not our magic") << otherMagic << false << QStringList();
    QTest::newRow("another version of the exchange") << otherVersion << false << QStringList();
    // The decoder has to refuse it by itself and cannot count on the sender: a relative path would
    // mean whatever the receiving window's current folder makes of it.
    QTest::newRow("a relative path, which the sender should have resolved")
        << SingleInstance::EncodeFiles({QStringLiteral("a.htm")}) << false << QStringList();
}

void SingleInstanceTest::decodeFiles()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, valid);
    QFETCH(QStringList, files);

    const std::optional<QStringList> decoded = SingleInstance::DecodeFiles(frame);
    // Returns on a mismatch, so the optional is known to hold a value when it is dereferenced
    // below.
    QCOMPARE(decoded.has_value(), valid);
    if (valid) {
        QCOMPARE(*decoded, files);
    }
}

// Follows one exchange from Start() to Stop(). HandOver() blocks its thread while the server needs
// the event loop of this one, which is why the client runs in the background.
void SingleInstanceTest::handOverReachesTheServer()
{
    const QString name = ServerNameOf(NewStartFolder(QStringLiteral("in-process")));
    SingleInstance server(name);
    // Connected before any client exists, so that no signal can be missed.
    QSignalSpy received(&server, &SingleInstance::FilesReceived);
    QCOMPARE(server.Start({}), SingleInstance::Role::Server);
    QVERIFY(server.IsListening());
    // Only the user may reach the socket.
    QCOMPARE(QFileInfo(name).permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());

    const QStringList files{QStringLiteral("/data/a.htm"), QStringLiteral("/data/b.htm")};
    {
        BackgroundHandOver client(name, files, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(client.Done(), kWaitMs);
        QCOMPARE(client.Delivery(), SingleInstance::Delivery::Taken);
    }
    // The client can be done before the server has read its confirmation, so the signal may come a
    // little later.
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, kWaitMs);
    QCOMPARE(received.at(0).at(0).toStringList(), files);

    // A window that is closing lets go of its name.
    server.Stop();
    QVERIFY(!server.IsListening());
    // Can be called on this thread, as no server is left that would need the event loop to answer.
    QCOMPARE(SingleInstance::HandOver(name, files, kWaitMs), SingleInstance::Delivery::NoServer);
}

// Shows that FilesReceived waits for the client's confirmation. The server answers a valid frame
// with the single byte 0x06 and emits the files only after the client has replied to that. One
// client stops between the two steps, one sends garbage, and a proper one then shows that the
// server still works.
void SingleInstanceTest::filesNotConfirmedAreNotTaken()
{
    const QString name = ServerNameOf(NewStartFolder(QStringLiteral("unconfirmed")));
    SingleInstance server(name);
    QSignalSpy received(&server, &SingleInstance::FilesReceived);
    QCOMPARE(server.Start({}), SingleInstance::Role::Server);

    // A newcomer that got the acknowledgement too late has gone to open its own window: it
    // never confirms, and the window must not clean its files a second time.
    QLocalSocket lateClient;
    lateClient.connectToServer(name);
    QVERIFY(lateClient.waitForConnected(kWaitMs));
    lateClient.write(SingleInstance::EncodeFiles({QStringLiteral("/data/late.htm")}));
    QTRY_VERIFY_WITH_TIMEOUT(lateClient.bytesAvailable() >= 1, kWaitMs);
    QCOMPARE(lateClient.read(1), QByteArray("\x06"));
    lateClient.abort();

    // Garbage is dropped without an answer.
    QLocalSocket stranger;
    stranger.connectToServer(name);
    QVERIFY(stranger.waitForConnected(kWaitMs));
    // Read as a length, the first four bytes, "GET ", give 0x47455420 or 1195725856, far above the
    // 4194304 that connectionsBeyondTheLimitAreClosed() uses as the largest frame.
    stranger.write("GET / HTTP/1.0\r\n\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(stranger.state() == QLocalSocket::UnconnectedState, kWaitMs);
    // Closed with nothing to read: not even the acknowledgement byte was sent.
    QCOMPARE(stranger.bytesAvailable(), 0);

    const QStringList files{QStringLiteral("/data/next.htm")};
    {
        BackgroundHandOver client(name, files, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(client.Done(), kWaitMs);
        QCOMPARE(client.Delivery(), SingleInstance::Delivery::Taken);
    }
    // This also settles the first client: had its files been emitted, the first entry would be
    // late.htm and not next.htm.
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, kWaitMs);
    QCOMPARE(received.at(0).at(0).toStringList(), files);
}

void SingleInstanceTest::connectionsBeyondTheLimitAreClosed()
{
    const QString name = ServerNameOf(NewStartFolder(QStringLiteral("flood")));
    SingleInstance server(name);
    QSignalSpy received(&server, &SingleInstance::FilesReceived);
    QCOMPARE(server.Start({}), SingleInstance::Role::Server);

    // Clients that announce the largest frame and then send nothing more: the window holds four
    // of them and closes the fifth at once, so that many clients cannot make it hold their frames.
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 5; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(name);
        QVERIFY(idle.back()->waitForConnected(kWaitMs));
        // The length bytes are 0x00400000, or 4194304, of which only 1000 bytes follow, so the
        // frame stays incomplete. The explicit size 4 is needed because the literal begins with a
        // zero byte, at which QByteArray would otherwise stop.
        idle.back()->write(QByteArray("\x00\x40\x00\x00", 4) + QByteArray(1000, 'x'));
        // Taken by the window, whose event loop runs meanwhile (a Windows pipe takes bytes only
        // as its reader reads them). The fifth may be closed before its bytes are taken.
        if (i < 4) {
            QTRY_COMPARE_WITH_TIMEOUT(idle.back()->bytesToWrite(), qint64(0), kWaitMs);
        }
        // Lets the server deal with this connection before the next one is made, so that the
        // client over the limit is the last one.
        QTest::qWait(100);
    }
    // At once: well before an idle connection's time is up.
    QTRY_COMPARE_WITH_TIMEOUT(idle.back()->state(), QLocalSocket::UnconnectedState, 3000);
    // The four within the limit must still be connected: a server that dropped everybody would
    // pass the check above.
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(idle[std::size_t(i)]->state(), QLocalSocket::ConnectedState);
    }

    // Once they have gone, a newcomer is served again.
    idle.clear();
    // The server learns of the closed sockets only through its event loop. Without this pause the
    // newcomer could arrive while the four old connections still count.
    QTest::qWait(100);
    const QStringList files{QStringLiteral("/data/after.htm")};
    {
        BackgroundHandOver client(name, files, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(client.Done(), kWaitMs);
        QCOMPARE(client.Delivery(), SingleInstance::Delivery::Taken);
    }
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, kWaitMs);
    QCOMPARE(received.at(0).at(0).toStringList(), files);
}

// The system completes a connection to a listening socket even if the listener never handles it.
// The client therefore connects and gets no reply, which must give NoAnswer and not NoServer, and
// the newcomer must then work without the name.
void SingleInstanceTest::silentListenerKeepsItsNameAndFilesStayHere()
{
    const QString name = ServerNameOf(NewStartFolder(QStringLiteral("silent")));
    // Something holds the name and never answers, as a window busy with a long run does.
    QLocalServer busy;
    QVERIFY(busy.listen(name));

    // Called on this thread without harm, because the listener is not meant to answer. The short
    // timeout keeps the test quick.
    QCOMPARE(SingleInstance::HandOver(name, {QStringLiteral("/data/a.htm")}, 300),
             SingleInstance::Delivery::NoAnswer);
    SingleInstance newcomer(name);
    QCOMPARE(newcomer.Start({QStringLiteral("/data/a.htm")}), SingleInstance::Role::Alone);
    QVERIFY(!newcomer.IsListening());
    // Both checks are needed. isListening() tells only what this object believes, and would stay
    // true if the newcomer had removed the socket file; connecting by name shows that the name
    // still leads here.
    QVERIFY(busy.isListening());
    QVERIFY(Listens(name));
}

void SingleInstanceTest::serverNameTellsFoldersApart()
{
    const WindowDisplay display{WindowDisplay::Kind::X11, QStringLiteral(":0")};
    const QString a = SingleInstance::ServerName(QStringLiteral("/data/a"), display);
    QCOMPARE(SingleInstance::ServerName(QStringLiteral("/data/a"), display), a);
    QVERIFY(a != SingleInstance::ServerName(QStringLiteral("/data/b"), display));
    // The folder is taken as text: a slash at the end makes another name. Callers therefore have
    // to pass one agreed form, as ServerNameOf() does with the canonical path.
    QVERIFY(a != SingleInstance::ServerName(QStringLiteral("/data/a/"), display));
#ifdef Q_OS_WIN
    // A pipe's name, without a folder.
    QVERIFY2(a.startsWith(QLatin1String("vendrik-")) && !a.contains(QLatin1Char('/')) &&
                 !a.contains(QLatin1Char('\\')),
             qPrintable(a));
#else
    // In the user's socket folder, not in XDG_RUNTIME_DIR.
    const std::optional<std::string> folder = UserSocketFolder();
    // Checked before the optional is dereferenced below.
    QVERIFY(folder);
    QVERIFY2(a.startsWith(QString::fromStdString(*folder) + QStringLiteral("/vendrik-")),
             qPrintable(a));
#endif
}

void SingleInstanceTest::serverNameTellsDisplaysApart_data()
{
    // A display as a platform and, for X11 and Wayland, DISPLAY or WAYLAND_DISPLAY (in the
    // runtime folder /run/user/1000 unless it is a full path).
    QTest::addColumn<QString>("platformA");
    QTest::addColumn<QString>("displayA");
    QTest::addColumn<QString>("platformB");
    QTest::addColumn<QString>("displayB");
    QTest::addColumn<bool>("same");

    const QString xcb = QStringLiteral("xcb");
    const QString wayland = QStringLiteral("wayland");
    // Two such hosts followed by ":0" and ":1" differ only in their last character, so whatever
    // replaces a name that is too long still has to depend on its end.
    const QString longHost = QString(90, QLatin1Char('h'));
    QTest::newRow(":0 and :0.0 are one display") << xcb << ":0" << xcb << ":0.0" << true;
    QTest::newRow(":0 and unix:0 are one display") << xcb << ":0" << xcb << "unix:0" << true;
    QTest::newRow(":0 and :1 are two") << xcb << ":0" << xcb << ":1" << false;
    QTest::newRow("a host's :0 is not the local one") << xcb << ":0" << xcb << "remote:0" << false;
    QTest::newRow("a forwarded display is not the local one")
        << xcb << ":10" << xcb << "localhost:10.0" << false;
    QTest::newRow("hosts too long to be spelled out stay apart")
        << xcb << longHost + ":0" << xcb << longHost + ":1" << false;
#ifndef Q_OS_WIN
    // Spelled out, the name would be the longest a socket's address holds: too long for Qt.
    const std::optional<std::string> folder = UserSocketFolder();
    // The fixed parts add up to 46 characters besides the folder: 1 + 8 + 32 + 1 + 4. sizeof
    // counts the closing zero of a literal, hence the two subtractions.
    const qsizetype spelledOut = qsizetype(folder ? folder->size() : 0) + 1 +
                                 qsizetype(sizeof("vendrik-") - 1) + 32 + 1 +
                                 qsizetype(sizeof("x11=") - 1);
    // The 2 is for ":0". With a socket folder of 20 characters, `spelledOut` is 66 and the host
    // gets 107 - 66 - 2 = 39 letters, so the name spelled out would have 66 + 39 + 2 = 107
    // characters. The second display in the row adds the screen ".0", and both still have to give
    // one name.
    const QString justTooLong(107 - spelledOut - 2, QLatin1Char('h'));
    QTest::newRow("a host just too long to be spelled out")
        << xcb << justTooLong + ":0" << xcb << justTooLong + ":0.0" << true;
#endif
    QTest::newRow("one Wayland socket by two names")
        << wayland << "wayland-0" << wayland << "/run/user/1000/wayland-0" << true;
    QTest::newRow("two Wayland sessions") << wayland << "wayland-0" << wayland << "wayland-1"
                                          << false;
    QTest::newRow("X11 and Wayland") << xcb << ":0" << wayland << "wayland-0" << false;
    QTest::newRow("X11 and a platform of its own") << xcb << ":0" << "offscreen" << "" << false;
}

void SingleInstanceTest::serverNameTellsDisplaysApart()
{
#ifdef Q_OS_WIN
    QSKIP("On Windows the logon session is the display");
#endif
    QFETCH(QString, platformA);
    QFETCH(QString, displayA);
    QFETCH(QString, platformB);
    QFETCH(QString, displayB);
    QFETCH(bool, same);

    // Puts the same text into both display variables, so the platform alone decides which one
    // counts. The fixed runtime folder makes "wayland-0" and its full path in the table the same
    // socket.
    const auto nameOf = [](const QString& platform, const QString& display) {
        DisplayEnvironment environment;
        environment.x11Display = display;
        environment.waylandDisplay = display;
        environment.runtimeFolder = QStringLiteral("/run/user/1000");
        return SingleInstance::ServerName(QStringLiteral("/data/a"),
                                          DisplayOf(platform, environment));
    };
    const QString a = nameOf(platformA, displayA);
    const QString b = nameOf(platformB, displayB);
    // Two empty names would be equal and pass a row that expects the same display.
    QVERIFY(!a.isEmpty());
    QCOMPARE(a == b, same);
    // Names a window can listen on.
    for (const QString& name : {a, b}) {
        QLocalServer server;
        server.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY2(server.listen(name), qPrintable(name + ": " + server.errorString()));
        // In the rows marked `same` both names are equal, so the first server has to let go before
        // the second one listens.
        server.close();
    }
}

void SingleInstanceTest::serverNameIgnoresUserVariables_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<std::optional<QString>>("value"); // nothing: not set

    // Only a path: nothing creates this folder, and the name must not depend on it anyway.
    const QString elsewhere = m_root.filePath(QStringLiteral("elsewhere"));
    QTest::newRow("USER not set") << "USER" << std::optional<QString>();
    QTest::newRow("USER of another name") << "USER" << std::optional<QString>("someone");
    QTest::newRow("LOGNAME of another name") << "LOGNAME" << std::optional<QString>("someone");
    QTest::newRow("USERNAME of another name") << "USERNAME" << std::optional<QString>("someone");
    QTest::newRow("XDG_RUNTIME_DIR not set") << "XDG_RUNTIME_DIR" << std::optional<QString>();
    QTest::newRow("XDG_RUNTIME_DIR elsewhere")
        << "XDG_RUNTIME_DIR" << std::optional<QString>(elsewhere);
    QTest::newRow("TMPDIR elsewhere") << "TMPDIR" << std::optional<QString>(elsewhere);
    QTest::newRow("HOME elsewhere") << "HOME" << std::optional<QString>(elsewhere);
}

void SingleInstanceTest::serverNameIgnoresUserVariables()
{
    QFETCH(QString, variable);
    QFETCH(std::optional<QString>, value);

    const WindowDisplay display{WindowDisplay::Kind::X11, QStringLiteral(":0")};
    const QString before = SingleInstance::ServerName(QStringLiteral("/data/a"), display);
    QVERIFY(!before.isEmpty());
    const QByteArray name = variable.toLatin1();
    // Keeps a variable that is not set apart from one that is set but empty, so that it can be put
    // back exactly as it was.
    const std::optional<QByteArray> old =
        qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    if (value) {
        qputenv(name, value->toLocal8Bit());
    } else {
        qunsetenv(name);
    }
    const QString after = SingleInstance::ServerName(QStringLiteral("/data/a"), display);
    // Restored before the comparison, because QCOMPARE returns on failure. A changed
    // XDG_RUNTIME_DIR or HOME would otherwise stay with the whole process and reach the later
    // tests and the programs they start.
    if (old) {
        qputenv(name, *old);
    } else {
        qunsetenv(name);
    }
    QCOMPARE(after, before);
}

void SingleInstanceTest::secondProgramHandsItsFileToTheFirst()
{
    const QString folder = NewStartFolder(QStringLiteral("hand-over"));
    QProcess& first = StartVendrik(folder, {});
    // The second program may start only now. Before the first one listens, the two would compete
    // for the name, which is the case of twoStartsAtOnceMakeOneWindow().
    QVERIFY2(WaitListening(folder), Output(first).constData());

    QProcess& second = StartVendrik(folder, {QStringLiteral("a.htm")});
    QVERIFY2(second.waitForFinished(kWaitMs), Output(second).constData());
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    // The first window cleaned it, with its header list, into its output.
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(folder + QStringLiteral("/out.htm")),
                              QByteArray("<p >a</p>\r\n"), kWaitMs);
    QCOMPARE(first.state(), QProcess::Running);
}

void SingleInstanceTest::secondProgramEndsAfterHandingOver_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no files: the window only comes forward") << QStringList();
    QTest::newRow("two files, as Open with gives them")
        << QStringList{QStringLiteral("a.htm"), QStringLiteral("b.htm")};
}

void SingleInstanceTest::secondProgramEndsAfterHandingOver()
{
    QFETCH(QStringList, arguments);

    // The row's tag makes the folder unique, so that each row starts with no window and no output.
    const QString folder = NewStartFolder(QStringLiteral("ends-") + QTest::currentDataTag());
    QProcess& first = StartVendrik(folder, {});
    QVERIFY2(WaitListening(folder), Output(first).constData());

    // A program that opened a window of its own would not end.
    QProcess& second = StartVendrik(folder, arguments);
    QVERIFY2(second.waitForFinished(kWaitMs), Output(second).constData());
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);
    // The window has to be reachable after the exchange as well, not merely running.
    QVERIFY(WaitListening(folder));
}

void SingleInstanceTest::anotherFolderOpensItsOwnWindow()
{
    const QString here = NewStartFolder(QStringLiteral("here"));
    const QString there = NewStartFolder(QStringLiteral("there"));
    QProcess& first = StartVendrik(here, {});
    QVERIFY2(WaitListening(here), Output(first).constData());

    QProcess& second = StartVendrik(there, {QStringLiteral("a.htm")});
    QVERIFY2(WaitListening(there), Output(second).constData());
    QCOMPARE(second.state(), QProcess::Running);
    // Its own window cleaned the file into its own folder, with its own list.
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(there + QStringLiteral("/out.htm")),
                              QByteArray("<p >a</p>\r\n"), kWaitMs);
    // Both folders contain an a.htm, so a file handed to the wrong window would leave an output
    // here. Checked after the right output has appeared, when a wrong one has had time to show up
    // as well.
    QVERIFY(!QFile::exists(here + QStringLiteral("/out.htm")));
    QCOMPARE(first.state(), QProcess::Running);
}

void SingleInstanceTest::staleSocketDoesNotStopTheNextStart()
{
    const QString folder = NewStartFolder(QStringLiteral("stale"));
    QProcess& killed = StartVendrik(folder, {});
    QVERIFY2(WaitListening(folder), Output(killed).constData());
    // On Unix this is SIGKILL, which gives the program no chance to remove its socket as a normal
    // end would.
    killed.kill();
    QVERIFY(killed.waitForFinished(kWaitMs));
#ifndef Q_OS_WIN
    // A socket file is left behind, with nobody behind it. (A Windows pipe goes with its
    // process: there, the next start finds no name in use.)
    QVERIFY(QFile::exists(ServerNameOf(folder)));
#endif
    QVERIFY(!Listens(ServerNameOf(folder)));

    QProcess& next = StartVendrik(folder, {QStringLiteral("a.htm")});
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(folder + QStringLiteral("/out.htm")),
                              QByteArray("<p >a</p>\r\n"), kWaitMs);
    QVERIFY2(WaitListening(folder), Output(next).constData());
    QCOMPARE(next.state(), QProcess::Running);

    // Shows that the second window really serves the name it took over. The file is b.htm this
    // time, so the output left from a.htm cannot be mistaken for the result.
    QProcess& third = StartVendrik(folder, {QStringLiteral("b.htm")});
    QVERIFY2(third.waitForFinished(kWaitMs), Output(third).constData());
    QCOMPARE(third.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(folder + QStringLiteral("/out.htm")),
                              QByteArray("<p >b</p>\r\n"), kWaitMs);
}

// Neither start waits for the other, and which of them gets the name is left open: the test
// accepts either, as long as exactly one stays.
void SingleInstanceTest::twoStartsAtOnceMakeOneWindow()
{
    const QString folder = NewStartFolder(QStringLiteral("at-once"));
    QProcess& one = StartVendrik(folder, {});
    QProcess& other = StartVendrik(folder, {});
    QTRY_VERIFY_WITH_TIMEOUT(
        one.state() == QProcess::NotRunning || other.state() == QProcess::NotRunning, kWaitMs);
    // If both have ended, `ended` is `one` and `window` is `other`, and the check below that the
    // window is running fails as it should.
    QProcess& ended = one.state() == QProcess::NotRunning ? one : other;
    QProcess& window = &ended == &one ? other : one;
    QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ended.exitCode(), 0);
    QCOMPARE(window.state(), QProcess::Running);
    QVERIFY(WaitListening(folder));
}

void SingleInstanceTest::anotherDisplayOpensItsOwnWindow()
{
#ifdef Q_OS_WIN
    QSKIP("On Windows the logon session is the display");
#endif
    const QString folder = NewStartFolder(QStringLiteral("two-displays"));
    QProcess& first = StartVendrik(folder, {});
    QVERIFY2(WaitListening(folder), Output(first).constData());

    // The minimal platform stands for another display: the window there is the user's too, in
    // the same folder, and takes its own file.
    QProcess& second = StartVendrik(folder, {QStringLiteral("a.htm")}, QStringLiteral("minimal"));
    // Looks for the name that belongs to the "minimal" platform, which differs from the first
    // window's although the folder is the same.
    QVERIFY2(WaitListening(folder, QStringLiteral("minimal")), Output(second).constData());
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(folder + QStringLiteral("/out.htm")),
                              QByteArray("<p >a</p>\r\n"), kWaitMs);
    QCOMPARE(second.state(), QProcess::Running);
    QCOMPARE(first.state(), QProcess::Running);
    // The first window must still answer under its own name after the second one has opened.
    QVERIFY(WaitListening(folder));
}

void SingleInstanceTest::secondProgramFindsTheWindowWhateverItsEnvironment_data()
{
    QTest::addColumn<QString>("platform"); // empty: no display at all
    QTest::addColumn<QStringList>("unset");
    // Whether the second program must report where the file went: here, in the rows where it has
    // no display of its own.
    QTest::addColumn<bool>("saysWhere");

    const QStringList user{QStringLiteral("USER"), QStringLiteral("LOGNAME"),
                           QStringLiteral("XDG_RUNTIME_DIR")};
    QTest::newRow("the same display, without USER and XDG_RUNTIME_DIR")
        << QStringLiteral("offscreen") << user << false;
#ifndef Q_OS_WIN
    // The empty platform makes StartVendrik() remove the display variables, so the program has to
    // find the window without knowing which display it is on.
    QTest::newRow("no display") << QString() << QStringList() << true;
    QTest::newRow("no display, nor USER and XDG_RUNTIME_DIR") << QString() << user << true;
#endif
}

void SingleInstanceTest::secondProgramFindsTheWindowWhateverItsEnvironment()
{
    QFETCH(QString, platform);
    QFETCH(QStringList, unset);
    QFETCH(bool, saysWhere);

    const QString folder = NewStartFolder(QStringLiteral("finds-") + QTest::currentDataTag());
    QProcess& first = StartVendrik(folder, {});
    QVERIFY2(WaitListening(folder), Output(first).constData());

    QProcess& second = StartVendrik(folder, {QStringLiteral("a.htm")}, platform, unset);
    const bool finished = second.waitForFinished(kWaitMs);
    // Read once and kept, as Output() empties the buffer and the text is needed in up to three
    // places below.
    const QByteArray output = Output(second);
    QVERIFY2(finished, output.constData());
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QVERIFY2(second.exitCode() == 0, output.constData());
    if (saysWhere) {
        // Compares the whole output, errors included, so any further line from the program or from
        // Qt would fail the row. "offscreen" is the first window's platform, which the second
        // program was not told.
        QCOMPARE(output, "vendrik: handed " + QDir::toNativeSeparators(folder).toUtf8() +
                             "/a.htm to the window open on offscreen\n");
    }
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(folder + QStringLiteral("/out.htm")),
                              QByteArray("<p >a</p>\r\n"), kWaitMs);
    QCOMPARE(first.state(), QProcess::Running);
}

void SingleInstanceTest::withoutDisplayNorAnsweringWindowItSaysSo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("silentWindow"); // something listens as the folder's window, mute
    QTest::addColumn<QByteArray>("message");

    // The beginning shared by all three messages; the rows add what became of the files.
    const QByteArray noDisplay = "vendrik: no display to show a window on (neither DISPLAY nor "
                                 "WAYLAND_DISPLAY is set)";
    QTest::newRow("a file, no window")
        << QStringList{QStringLiteral("a.htm")} << false
        << noDisplay + ", and no window open in this folder to hand the files to\n";
    QTest::newRow("a file, a window that does not answer")
        << QStringList{QStringLiteral("a.htm")} << true
        << noDisplay + ", and the window open in this folder on offscreen did not answer\n";
    // The mute window is there in this row too, but with no files to hand over the message must
    // not mention it.
    QTest::newRow("no file: nothing to hand over") << QStringList() << true << noDisplay + "\n";
}

void SingleInstanceTest::withoutDisplayNorAnsweringWindowItSaysSo()
{
#ifdef Q_OS_WIN
    QSKIP("Windows always has the session's display");
#endif
    QFETCH(QStringList, arguments);
    QFETCH(bool, silentWindow);
    QFETCH(QByteArray, message);

    const QString folder = NewStartFolder(QStringLiteral("alone-") + QTest::currentDataTag());
    // Declared outside the condition so that it listens for as long as the program runs. It needs
    // no event loop, as it is meant to leave the connection unanswered, so waitForFinished() may
    // block this thread.
    QLocalServer busy;
    if (silentWindow) {
        // The name is that of a window on "offscreen", the platform the expected message mentions.
        QVERIFY(busy.listen(ServerNameOf(folder)));
    }
    QProcess& program = StartVendrik(folder, arguments, QString());
    const bool finished = program.waitForFinished(kWaitMs);
    const QByteArray output = Output(program);
    QVERIFY2(finished, output.constData());
    // A normal exit with code 1, as opposed to the abort with which Qt ends a program that finds
    // no usable platform plugin.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    // Said plainly, instead of Qt's words about its plugins.
    QCOMPARE(output, message);
    // Without a window the input must not be cleaned on the quiet either.
    QVERIFY(!QFile::exists(folder + QStringLiteral("/out.htm")));
}

} // namespace vendrik

// Runs the tests with a QCoreApplication, which gives the sockets and processes their event loop
// without this program needing a display. The .moc file is included because the class with
// Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(vendrik::SingleInstanceTest)
#include "SingleInstanceTest.moc"
