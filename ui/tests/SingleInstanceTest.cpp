#include "ui/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace vendrik {

namespace {

constexpr int kWaitMs = 10000;

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
             qPrintable(path));
}

// Whether somebody accepts connections on `serverName`.
bool Listens(const QString& serverName)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    const bool connected = socket.waitForConnected(1000);
    socket.abort();
    return connected;
}

// HandOver() on a thread of its own, so that a server on this thread can answer it.
class BackgroundHandOver {
public:
    BackgroundHandOver(const QString& serverName, const QStringList& files, int timeoutMs)
        : m_thread([this, serverName, files, timeoutMs] {
              m_delivery = SingleInstance::HandOver(serverName, files, timeoutMs);
              m_done = true;
          })
    {
    }
    ~BackgroundHandOver() { m_thread.join(); }

    bool Done() const { return m_done; }
    SingleInstance::Delivery Delivery() const { return m_delivery; }

private:
    std::atomic<bool> m_done = false;
    SingleInstance::Delivery m_delivery = SingleInstance::Delivery::NoServer;
    std::thread m_thread;
};

} // namespace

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

    // Real vendrik programs.
    void secondProgramHandsItsFileToTheFirst();
    void secondProgramEndsAfterHandingOver_data();
    void secondProgramEndsAfterHandingOver();
    void anotherFolderOpensItsOwnWindow();
    void staleSocketDoesNotStopTheNextStart();
    void twoStartsAtOnceMakeOneWindow();

private:
    // A new start folder with a header list that removes class attributes, and an input.
    QString NewStartFolder(const QString& name);
    QString ServerNameOf(const QString& folder) const;
    QProcess& StartVendrik(const QString& folder, const QStringList& arguments);
    // Waits until the window started in `folder` listens.
    bool WaitListening(const QString& folder) const;
    static QByteArray Output(QProcess& process);

    QTemporaryDir m_root;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

void SingleInstanceTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    // A runtime folder of our own, closed to others as the user's real one is; the programs
    // started here and this test find the same names in it.
    const QString runtime = m_root.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner |
                                               QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("home"))));
}

void SingleInstanceTest::cleanup()
{
    for (const auto& process : m_processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(kWaitMs);
        }
    }
    m_processes.clear();
}

QString SingleInstanceTest::NewStartFolder(const QString& name)
{
    const QString folder = m_root.filePath(name);
    if (!QDir().mkpath(folder)) {
        return {};
    }
    WriteFile(folder + QStringLiteral("/Vendrik.ini"), "class=\r\n");
    WriteFile(folder + QStringLiteral("/a.htm"), "<p class=\"x\">a</p>\r\n");
    WriteFile(folder + QStringLiteral("/b.htm"), "<p class=\"y\">b</p>\r\n");
    return QFileInfo(folder).canonicalFilePath();
}

QString SingleInstanceTest::ServerNameOf(const QString& folder) const
{
    return SingleInstance::ServerName(QFileInfo(folder).canonicalFilePath());
}

QProcess& SingleInstanceTest::StartVendrik(const QString& folder, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    // The cleaning boxes are the user's settings: keep them away from the real home.
    const QString home = m_root.filePath(QStringLiteral("home"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(folder);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(QStringLiteral(VENDRIK_PROGRAM), arguments);
    m_processes.push_back(std::move(process));
    return *m_processes.back();
}

bool SingleInstanceTest::WaitListening(const QString& folder) const
{
    const QString name = ServerNameOf(folder);
    QDeadlineTimer deadline(kWaitMs);
    while (!Listens(name)) {
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(50);
    }
    return true;
}

QByteArray SingleInstanceTest::Output(QProcess& process)
{
    return process.readAll();
}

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
    QByteArray longerThanSent = frame;
    longerThanSent[3] = char(longerThanSent[3] + 1);

    QTest::newRow("files, with spaces and Cyrillic") << frame << true << files;
    QTest::newRow("no files: only bring the window forward")
        << SingleInstance::EncodeFiles({}) << true << QStringList();
    QTest::newRow("nothing at all") << QByteArray() << false << QStringList();
    QTest::newRow("cut short") << frame.chopped(1) << false << QStringList();
    QTest::newRow("a byte after the frame") << frame + '\0' << false << QStringList();
    QTest::newRow("length larger than what came") << longerThanSent << false << QStringList();
    QTest::newRow("length beyond any command line")
        << QByteArray("\xff\xff\xff\xff", 4) + frame.sliced(4) << false << QStringList();
    QTest::newRow("not our magic") << otherMagic << false << QStringList();
    QTest::newRow("another version of the exchange") << otherVersion << false << QStringList();
    QTest::newRow("a relative path, which the sender should have resolved")
        << SingleInstance::EncodeFiles({QStringLiteral("a.htm")}) << false << QStringList();
}

void SingleInstanceTest::decodeFiles()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, valid);
    QFETCH(QStringList, files);

    const std::optional<QStringList> decoded = SingleInstance::DecodeFiles(frame);
    QCOMPARE(decoded.has_value(), valid);
    if (valid) {
        QCOMPARE(*decoded, files);
    }
}

void SingleInstanceTest::handOverReachesTheServer()
{
    const QString name = ServerNameOf(NewStartFolder(QStringLiteral("in-process")));
    SingleInstance server(name);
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
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, kWaitMs);
    QCOMPARE(received.at(0).at(0).toStringList(), files);

    // A window that is closing lets go of its name.
    server.Stop();
    QVERIFY(!server.IsListening());
    QCOMPARE(SingleInstance::HandOver(name, files, kWaitMs), SingleInstance::Delivery::NoServer);
}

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
    stranger.write("GET / HTTP/1.0\r\n\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(stranger.state() == QLocalSocket::UnconnectedState, kWaitMs);
    QCOMPARE(stranger.bytesAvailable(), 0);

    const QStringList files{QStringLiteral("/data/next.htm")};
    {
        BackgroundHandOver client(name, files, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(client.Done(), kWaitMs);
        QCOMPARE(client.Delivery(), SingleInstance::Delivery::Taken);
    }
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
        idle.back()->write(QByteArray("\x00\x40\x00\x00", 4) + QByteArray(1000, 'x'));
        // Taken by the window, whose event loop runs meanwhile (a Windows pipe takes bytes only
        // as its reader reads them). The fifth may be closed before its bytes are taken.
        if (i < 4) {
            QTRY_COMPARE_WITH_TIMEOUT(idle.back()->bytesToWrite(), qint64(0), kWaitMs);
        }
        QTest::qWait(100);
    }
    // At once: well before an idle connection's time is up.
    QTRY_COMPARE_WITH_TIMEOUT(idle.back()->state(), QLocalSocket::UnconnectedState, 3000);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(idle[std::size_t(i)]->state(), QLocalSocket::ConnectedState);
    }

    // Once they have gone, a newcomer is served again.
    idle.clear();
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

void SingleInstanceTest::silentListenerKeepsItsNameAndFilesStayHere()
{
    const QString name = ServerNameOf(NewStartFolder(QStringLiteral("silent")));
    // Something holds the name and never answers, as a window busy with a long run does.
    QLocalServer busy;
    QVERIFY(busy.listen(name));

    QCOMPARE(SingleInstance::HandOver(name, {QStringLiteral("/data/a.htm")}, 300),
             SingleInstance::Delivery::NoAnswer);
    SingleInstance newcomer(name);
    QCOMPARE(newcomer.Start({QStringLiteral("/data/a.htm")}), SingleInstance::Role::Alone);
    QVERIFY(!newcomer.IsListening());
    QVERIFY(busy.isListening());
    QVERIFY(Listens(name));
}

void SingleInstanceTest::serverNameTellsFoldersApart()
{
    const QString a = SingleInstance::ServerName(QStringLiteral("/data/a"));
    QCOMPARE(SingleInstance::ServerName(QStringLiteral("/data/a")), a);
    QVERIFY(a != SingleInstance::ServerName(QStringLiteral("/data/b")));
    QVERIFY(a != SingleInstance::ServerName(QStringLiteral("/data/a/")));
#ifdef Q_OS_WIN
    // A pipe's name, without a folder.
    QVERIFY2(a.startsWith(QLatin1String("vendrik-")) && !a.contains(QLatin1Char('/')) &&
                 !a.contains(QLatin1Char('\\')),
             qPrintable(a));
#else
    QVERIFY2(a.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/')),
             qPrintable(a));
#endif
}

void SingleInstanceTest::secondProgramHandsItsFileToTheFirst()
{
    const QString folder = NewStartFolder(QStringLiteral("hand-over"));
    QProcess& first = StartVendrik(folder, {});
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

    const QString folder = NewStartFolder(QStringLiteral("ends-") + QTest::currentDataTag());
    QProcess& first = StartVendrik(folder, {});
    QVERIFY2(WaitListening(folder), Output(first).constData());

    // A program that opened a window of its own would not end.
    QProcess& second = StartVendrik(folder, arguments);
    QVERIFY2(second.waitForFinished(kWaitMs), Output(second).constData());
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);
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
    QVERIFY(!QFile::exists(here + QStringLiteral("/out.htm")));
    QCOMPARE(first.state(), QProcess::Running);
}

void SingleInstanceTest::staleSocketDoesNotStopTheNextStart()
{
    const QString folder = NewStartFolder(QStringLiteral("stale"));
    QProcess& killed = StartVendrik(folder, {});
    QVERIFY2(WaitListening(folder), Output(killed).constData());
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

    QProcess& third = StartVendrik(folder, {QStringLiteral("b.htm")});
    QVERIFY2(third.waitForFinished(kWaitMs), Output(third).constData());
    QCOMPARE(third.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(folder + QStringLiteral("/out.htm")),
                              QByteArray("<p >b</p>\r\n"), kWaitMs);
}

void SingleInstanceTest::twoStartsAtOnceMakeOneWindow()
{
    const QString folder = NewStartFolder(QStringLiteral("at-once"));
    QProcess& one = StartVendrik(folder, {});
    QProcess& other = StartVendrik(folder, {});
    QTRY_VERIFY_WITH_TIMEOUT(
        one.state() == QProcess::NotRunning || other.state() == QProcess::NotRunning, kWaitMs);
    QProcess& ended = one.state() == QProcess::NotRunning ? one : other;
    QProcess& window = &ended == &one ? other : one;
    QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ended.exitCode(), 0);
    QCOMPARE(window.state(), QProcess::Running);
    QVERIFY(WaitListening(folder));
}

} // namespace vendrik

QTEST_GUILESS_MAIN(vendrik::SingleInstanceTest)
#include "SingleInstanceTest.moc"
