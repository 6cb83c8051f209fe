#include "ui/HeaderMemo.h"

#include "testsupport/TestSupport.h"

#include "engine/Error.h"
#include "headers/StartDir.h"
#include "ui/TextBytes.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

using HeaderBytes = QList<QByteArray>;

namespace vendrik {

namespace {

const HeaderBytes kInitialLines = {"style=\"", "class=\"", "<span", "</span", "<o:p", "</o:p"};
const HeaderBytes kDefaults = {"style=", "class=", "<span",  "</span",  "<o:p",    "</o:p",
                               "x:num",  "<!",     "<style", "</style", "x:str=\"", "x:str"};
const QByteArray kDefaultsFile = "style=\r\nclass=\r\n<span\r\n</span\r\n<o:p\r\n</o:p\r\n"
                                 "x:num\r\n<!\r\n<style\r\n</style\r\nx:str=\"\r\nx:str\r\n";

HeaderBytes Displayed(HeaderMemo& memo)
{
    HeaderBytes headers;
    for (const std::string& header : memo.DisplayedHeaders()) {
        headers += QByteArray::fromStdString(header);
    }
    return headers;
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "<missing>";
    }
    return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// What a call threw: the Error's message, or "no error".
QString Thrown(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& error) {
        return QString::fromStdString(error.what());
    }
    return QStringLiteral("no error");
}

// What a call threw, run as an unprivileged user when the tests run as root (permission bits do
// not bind root). The call runs in a child process so that the test process keeps its rights.
QString ThrownWithoutPrivileges(const std::function<void()>& call)
{
    test::ChildSetup unprivileged;
    unprivileged.unprivileged = true;
    return QString::fromStdString(test::OutcomeInChild(unprivileged, [&] {
        call();
        return std::string("no error");
    }));
}

// A header made of `piece` repeated until it is twice as wide as the editor.
QString LongHeader(const HeaderMemo& memo, const QString& piece)
{
    const QFontMetrics metrics(memo.font());
    QString header;
    while (metrics.horizontalAdvance(header) <= 2 * memo.width()) {
        header += piece;
    }
    return header;
}

// Makes writes past `bytes` fail in this process until destroyed.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_saved.rlim_max};
        m_active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::signal(SIGXFSZ, m_oldHandler);
    }
    bool Active() const { return m_active; }

private:
    rlimit m_saved{};
    sighandler_t m_oldHandler;
    bool m_active = false;
};

} // namespace

class HeaderMemoTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void configuredAsTheEditor();
    void displayedLines_data();
    void displayedLines();
    void longHeadersWrap_data();
    void longHeadersWrap();
    void headerCutAtMaxLength();

    void loadAndSaveRoundTrip_data();
    void loadAndSaveRoundTrip();
    void wrappedHeaderIsSavedAsOneLine();
    void typedTextIsSavedWithCrLf();
    void saveBeforeFirstLoadLeavesTheFileAlone();
    void failedLoadKeepsTheFileUntilEdited();
    void inputStopsAtTheCapacity_data();
    void inputStopsAtTheCapacity();
    void settingsFileStaysInStartDir();
    void recommendedListFromTheContextMenu();
    void loadErrors_data();
    void loadErrors();
    void saveErrors_data();
    void saveErrors();

private:
    QString SettingsFile() const { return m_start->filePath(QStringLiteral("Vendrik.ini")); }
    QString BackupFile() const { return SettingsFile() + QStringLiteral(".bak"); }
    // What a failed load adds to its error: the file is kept, and where.
    QString KeptNote() const
    {
        return QStringLiteral(" The file is left as it was. If you change the list, the file is "
                              "copied to %1 before the new list is saved.")
            .arg(BackupFile());
    }

    std::unique_ptr<QTemporaryDir> m_start;
    QString m_previousDir;
};

void HeaderMemoTest::init()
{
    m_start = std::make_unique<QTemporaryDir>();
    QVERIFY(m_start->isValid());
    m_previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_start->path()));
    CaptureStartDir();
}

void HeaderMemoTest::cleanup()
{
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    QDir::setCurrent(m_previousDir);
    m_start.reset();
}

void HeaderMemoTest::configuredAsTheEditor()
{
    HeaderMemo memo;
    QCOMPARE(memo.objectName(), QStringLiteral("Memo1"));
    QCOMPARE(memo.size(), QSize(185, 162));
    QCOMPARE(memo.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(Displayed(memo), kInitialLines);
}

void HeaderMemoTest::displayedLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<HeaderBytes>("expected");

    QTest::newRow("empty editor has no headers") << QString() << HeaderBytes{};
    QTest::newRow("one line without a break") << QStringLiteral("class=") << HeaderBytes{"class="};
    QTest::newRow("empty line in the middle is an empty header")
        << QStringLiteral("a\n\nb") << HeaderBytes{"a", "", "b"};
    QTest::newRow("last empty line dropped") << QStringLiteral("a\nb\n") << HeaderBytes{"a", "b"};
    QTest::newRow("only the last empty line dropped")
        << QStringLiteral("a\n\n") << HeaderBytes{"a", ""};
    QTest::newRow("single empty line is no header") << QStringLiteral("\n") << HeaderBytes{""};
    QTest::newRow("spaces kept") << QStringLiteral(" class= \n") << HeaderBytes{" class= "};
    QTest::newRow("line separator starts a new header")
        << QStringLiteral("a\u2028b") << HeaderBytes{"a", "b"};
    QTest::newRow("line separator before a line break")
        << QStringLiteral("a\u2028\nb") << HeaderBytes{"a", "", "b"};
    QTest::newRow("no-break space kept as itself")
        << QStringLiteral("a\u00A0b") << HeaderBytes{"a\xC2\xA0" "b"};
    QTest::newRow("raw byte reaches the list as its byte")
        << QStringLiteral("a") + QChar(kRawByteBase + 0xE9) << HeaderBytes{"a\xE9"};
}

void HeaderMemoTest::displayedLines()
{
    QFETCH(QString, text);
    QFETCH(HeaderBytes, expected);

    HeaderMemo memo;
    memo.setPlainText(text);
    QCOMPARE(Displayed(memo), expected);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    QCOMPARE(Displayed(memo), expected);
}

void HeaderMemoTest::longHeadersWrap_data()
{
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("linesBefore");
    QTest::addColumn<bool>("shown");

    QTest::newRow("words, never shown") << QStringLiteral("class=x ") << 0 << false;
    QTest::newRow("words, shown") << QStringLiteral("class=x ") << 0 << true;
    QTest::newRow("one long word broken anywhere") << QStringLiteral("x") << 0 << true;
    QTest::newRow("below the visible area, shown") << QStringLiteral("class=x ") << 40 << true;
    QTest::newRow("below the visible area, never shown")
        << QStringLiteral("class=x ") << 40 << false;
}

void HeaderMemoTest::longHeadersWrap()
{
    QFETCH(QString, piece);
    QFETCH(int, linesBefore);
    QFETCH(bool, shown);

    HeaderMemo memo;
    const QString header = LongHeader(memo, piece);
    memo.setPlainText(QStringLiteral("a\n").repeated(linesBefore) + header + QStringLiteral("\nz"));
    if (shown) {
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
    }

    const HeaderBytes displayed = Displayed(memo);
    QCOMPARE(displayed.mid(0, linesBefore), HeaderBytes(linesBefore, "a"));
    QCOMPARE(displayed.last(), QByteArray("z"));
    const HeaderBytes wrapped = displayed.mid(linesBefore, displayed.size() - linesBefore - 1);
    QVERIFY2(wrapped.size() >= 2, "a header twice as wide as the editor must wrap");
    QCOMPARE(wrapped.join(), header.toUtf8());
    const QFontMetrics metrics(memo.font());
    for (const QByteArray& line : wrapped) {
        QVERIFY(metrics.horizontalAdvance(QString::fromUtf8(line).trimmed()) <= memo.width());
    }
}

void HeaderMemoTest::headerCutAtMaxLength()
{
    // One letter carrying thousands of accents is one unbreakable, narrow piece of text: a
    // displayed line far longer than the longest header read out of it.
    HeaderMemo memo;
    const QString line = QLatin1Char('e') + QString(5000, QChar(0x0301));
    memo.setPlainText(line + QStringLiteral("\nz"));
    const HeaderBytes displayed = Displayed(memo);
    QCOMPARE(displayed.size(), 2);
    QCOMPARE(displayed.first(), line.left(HeaderMemo::kMaxHeaderLength).toUtf8());
    QCOMPARE(displayed.last(), QByteArray("z"));
}

void HeaderMemoTest::loadAndSaveRoundTrip_data()
{
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<HeaderBytes>("displayed");
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("no settings file: the defaults, each ended by CR LF")
        << false << QByteArray() << kDefaults << kDefaultsFile;
    QTest::newRow("CR LF file comes back unchanged")
        << true << QByteArray("a\r\nb\r\n") << HeaderBytes{"a", "b"} << QByteArray("a\r\nb\r\n");
    QTest::newRow("LF-only line ends written back as CR LF")
        << true << QByteArray("a\nb\n") << HeaderBytes{"a", "b"} << QByteArray("a\r\nb\r\n");
    QTest::newRow("lone CR line ends written back as CR LF")
        << true << QByteArray("a\rb") << HeaderBytes{"a", "b"} << QByteArray("a\r\nb");
    QTest::newRow("no line end added after the last line")
        << true << QByteArray("a\r\nb") << HeaderBytes{"a", "b"} << QByteArray("a\r\nb");
    QTest::newRow("text cut at the first NUL")
        << true << QByteArray("a\r\nb\0c\r\nd", 9) << HeaderBytes{"a", "b"}
        << QByteArray("a\r\nb");
    QTest::newRow("trailing space kept")
        << true << QByteArray("class= \r\n") << HeaderBytes{"class= "} << QByteArray("class= \r\n");
    QTest::newRow("empty file stays empty")
        << true << QByteArray() << HeaderBytes{} << QByteArray();
    QTest::newRow("bytes that are not UTF-8 kept")
        << true << QByteArray("\xE9t\xE9\r\n<\xF0\x9F\x98\x80\xFF\r\n\xEF\x9E\x80\xC0\x80")
        << HeaderBytes{"\xE9t\xE9", "<\xF0\x9F\x98\x80\xFF", "\xEF\x9E\x80\xC0\x80"}
        << QByteArray("\xE9t\xE9\r\n<\xF0\x9F\x98\x80\xFF\r\n\xEF\x9E\x80\xC0\x80");
    QTest::newRow("no-break space kept") << true << QByteArray("a\xC2\xA0" "b")
                                         << HeaderBytes{"a\xC2\xA0" "b"}
                                         << QByteArray("a\xC2\xA0" "b");
    QTest::newRow("line separator: two headers, same bytes")
        << true << QByteArray("a\xE2\x80\xA8" "b") << HeaderBytes{"a", "b"}
        << QByteArray("a\xE2\x80\xA8" "b");
    QTest::newRow("paragraph separator stays inside its line")
        << true << QByteArray("a\xE2\x80\xA9" "b") << HeaderBytes{"a\xE2\x80\xA9" "b"}
        << QByteArray("a\xE2\x80\xA9" "b");
}

void HeaderMemoTest::loadAndSaveRoundTrip()
{
    QFETCH(bool, hasFile);
    QFETCH(QByteArray, file);
    QFETCH(HeaderBytes, displayed);
    QFETCH(QByteArray, saved);

    if (hasFile) {
        WriteFile(SettingsFile(), file);
    }
    HeaderMemo memo;
    memo.LoadHeaderList();
    QCOMPARE(Displayed(memo), displayed);
    memo.SaveHeaderList();
    QCOMPARE(ReadFile(SettingsFile()), saved);
}

void HeaderMemoTest::wrappedHeaderIsSavedAsOneLine()
{
    HeaderMemo memo;
    const QByteArray file = LongHeader(memo, QStringLiteral("class=x ")).toUtf8() + "\r\nz";
    WriteFile(SettingsFile(), file);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.LoadHeaderList();
    QVERIFY(Displayed(memo).size() >= 3);
    memo.SaveHeaderList();
    QCOMPARE(ReadFile(SettingsFile()), file);
}

void HeaderMemoTest::typedTextIsSavedWithCrLf()
{
    HeaderMemo memo;
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.LoadHeaderList();
    memo.moveCursor(QTextCursor::End);
    QTest::keyClicks(&memo, QStringLiteral("<font"));
    QTest::keyClick(&memo, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&memo, QStringLiteral("face= "));

    const HeaderBytes typed = {"<font", "face= "};
    QCOMPARE(Displayed(memo), kDefaults + typed);
    memo.SaveHeaderList();
    QCOMPARE(ReadFile(SettingsFile()), kDefaultsFile + "<font\r\nface= ");
}

void HeaderMemoTest::saveBeforeFirstLoadLeavesTheFileAlone()
{
    HeaderMemo withoutFile;
    withoutFile.SaveHeaderList();
    QVERIFY(!QFile::exists(SettingsFile()));

    WriteFile(SettingsFile(), "mine\r\n");
    HeaderMemo withFile;
    withFile.SaveHeaderList();
    QCOMPARE(ReadFile(SettingsFile()), QByteArray("mine\r\n"));
}

void HeaderMemoTest::failedLoadKeepsTheFileUntilEdited()
{
    WriteFile(SettingsFile(), "my own list\r\n");
    HeaderMemo memo;
    {
        const test::WriteLockHolder otherProgram(SettingsFile().toStdString());
        QVERIFY(otherProgram.Locked());
        QCOMPARE(Thrown([&] { memo.LoadHeaderList(); }),
                 "Cannot open file " + SettingsFile() + "." + KeptNote());
    }
    // The editor never showed the file's list: saving its initial lines would lose that list.
    memo.SaveHeaderList();
    QCOMPARE(ReadFile(SettingsFile()), QByteArray("my own list\r\n"));
    QVERIFY(!QFile::exists(BackupFile()));

    // Once the user has edited the text, the text is what they want kept, but not at the cost
    // of the file's list: that goes beside it first, and without that copy nothing is replaced.
    memo.moveCursor(QTextCursor::End);
    memo.insertPlainText(QStringLiteral("\nx:num"));
    QVERIFY(QDir(m_start->path()).mkdir(QStringLiteral("Vendrik.ini.bak")));
    QCOMPARE(Thrown([&] { memo.SaveHeaderList(); }), "Cannot create file " + BackupFile());
    QCOMPARE(ReadFile(SettingsFile()), QByteArray("my own list\r\n"));
    QVERIFY(QDir(m_start->path()).rmdir(QStringLiteral("Vendrik.ini.bak")));

    memo.SaveHeaderList();
    QCOMPARE(ReadFile(BackupFile()), QByteArray("my own list\r\n"));
    QCOMPARE(ReadFile(SettingsFile()),
             QByteArray("style=\"\r\nclass=\"\r\n<span\r\n</span\r\n<o:p\r\n</o:p\r\nx:num"));
}

void HeaderMemoTest::inputStopsAtTheCapacity_data()
{
    QTest::addColumn<int>("room");        // bytes left under the capacity before the input
    QTest::addColumn<QString>("how");     // "key", "paste" or "input method"
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("overLastByte"); // the list's last byte is selected first
    QTest::addColumn<QByteArray>("added");  // what the saved list gains at its end
    QTest::addColumn<bool>("refused");      // the user is told why

    QTest::newRow("letter at the capacity refused")
        << 0 << "key" << "a" << false << QByteArray() << true;
    QTest::newRow("letter into the last free byte")
        << 1 << "key" << "a" << false << QByteArray("a") << false;
    QTest::newRow("line break needs two bytes")
        << 1 << "key" << "\n" << false << QByteArray() << true;
    QTest::newRow("line break into the last two bytes")
        << 2 << "key" << "\n" << false << QByteArray("\r\n") << false;
    QTest::newRow("three-byte letter needs three bytes")
        << 2 << "key" << "\u20AC" << false << QByteArray() << true;
    QTest::newRow("typing over a selection frees its bytes")
        << 0 << "key" << "b" << true << QByteArray("b") << false;
    QTest::newRow("paste cut to fit")
        << 3 << "paste" << "abcdef" << false << QByteArray("abc") << true;
    QTest::newRow("paste not cut inside a line break")
        << 3 << "paste" << "ab\r\ncd" << false << QByteArray("ab") << true;
    QTest::newRow("paste that fits whole, LF saved as CR LF")
        << 6 << "paste" << "ab\ncd" << false << QByteArray("ab\r\ncd") << false;
    QTest::newRow("input-method text cut to fit")
        << 2 << "input method" << "xyz" << false << QByteArray("xy") << true;
}

void HeaderMemoTest::inputStopsAtTheCapacity()
{
    QFETCH(int, room);
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(bool, overLastByte);
    QFETCH(QByteArray, added);
    QFETCH(bool, refused);

    // A real list that ends in "z", `room` bytes short of the capacity.
    const qsizetype size = qsizetype(HeaderMemo::kCapacity) - room;
    QByteArray file;
    while (file.size() + 18 < size) {
        file += "class=MsoNormal\r\n";
    }
    file += QByteArray(size - 1 - file.size(), 'x') + "z";
    WriteFile(SettingsFile(), file);

    HeaderMemo memo;
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.LoadHeaderList();
    memo.moveCursor(QTextCursor::End);
    if (overLastByte) {
        memo.moveCursor(QTextCursor::Left, QTextCursor::KeepAnchor);
        file.chop(1);
    }

    if (how == QLatin1String("key")) {
        const Qt::Key key = input == QLatin1String("\n") ? Qt::Key_Return : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, &memo, key, input, Qt::NoModifier);
    } else if (how == QLatin1String("paste")) {
        QGuiApplication::clipboard()->setText(input);
        memo.paste();
    } else {
        QInputMethodEvent event;
        event.setCommitString(input);
        QCoreApplication::sendEvent(&memo, &event);
    }

    QCOMPARE(memo.SavedSize(), std::size_t(file.size() + added.size()));
    memo.SaveHeaderList();
    QCOMPARE(ReadFile(SettingsFile()), file + added);
    QCOMPARE(QToolTip::isVisible(), refused);
    if (refused) {
        QCOMPARE(QToolTip::text(), QStringLiteral("The header list is full: it holds at most 64 "
                                                  "KiB, so that it can always be loaded again."));
    }
}

// The user right-clicks in the editor and picks the recommended list; one undo brings the old
// list back, and a close saves the list shown.
void HeaderMemoTest::recommendedListFromTheContextMenu()
{
    HeaderMemo memo;
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.LoadHeaderList();
    memo.moveCursor(QTextCursor::End);
    QTest::keyClicks(&memo, QStringLiteral("<font"));

    const QPoint place(20, 20);
    QContextMenuEvent click(QContextMenuEvent::Mouse, place, memo.viewport()->mapToGlobal(place));
    QApplication::sendEvent(memo.viewport(), &click);
    QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu != nullptr);
    auto* item = menu->findChild<QAction*>(QStringLiteral("UseRecommendedList"));
    QVERIFY(item != nullptr);
    QVERIFY(menu->actions().size() > 2); // the usual items stay: undo, cut, copy, paste...
    QCOMPARE(item->text(), QStringLiteral("Replace with the recommended list"));
    menu->activateWindow();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);

    const HeaderBytes recommended = HeaderBytes{"<!--...-->", "<style...</style>"} + kDefaults;
    QCOMPARE(Displayed(memo), recommended);
    memo.undo();
    QCOMPARE(Displayed(memo), kDefaults + HeaderBytes{"<font"});
    memo.redo();
    memo.SaveHeaderList();
    QCOMPARE(ReadFile(SettingsFile()), "<!--...-->\r\n<style...</style>\r\n" + kDefaultsFile);
}

void HeaderMemoTest::settingsFileStaysInStartDir()
{
    WriteFile(SettingsFile(), "kept");
    QTemporaryDir elsewhere;
    QVERIFY(QDir::setCurrent(elsewhere.path()));

    HeaderMemo memo;
    memo.LoadHeaderList();
    QCOMPARE(Displayed(memo), HeaderBytes{"kept"});
    memo.moveCursor(QTextCursor::End);
    memo.insertPlainText(QStringLiteral("\nmore"));
    memo.SaveHeaderList();
    QCOMPARE(ReadFile(SettingsFile()), QByteArray("kept\r\nmore"));
    QVERIFY(!QFile::exists(elsewhere.filePath(QStringLiteral("Vendrik.ini"))));
}

void HeaderMemoTest::loadErrors_data()
{
    QTest::addColumn<QString>("arrange");
    QTest::addColumn<QString>("expected");

    QTest::newRow("FIFO refused at once")
        << QStringLiteral("fifo") << QStringLiteral("Cannot open file %1.");
    QTest::newRow("file locked by another program")
        << QStringLiteral("locked") << QStringLiteral("Cannot open file %1.");
    QTest::newRow("file without read permission")
        << QStringLiteral("unreadable") << QStringLiteral("Cannot open file %1.");
    QTest::newRow("larger than the editor takes")
        << QStringLiteral("too large") << QStringLiteral("Text exceeds memo capacity.");
    QTest::newRow("lone LFs that grow past the capacity as CR LF")
        << QStringLiteral("grows") << QStringLiteral("Text exceeds memo capacity.");
}

void HeaderMemoTest::loadErrors()
{
    QFETCH(QString, arrange);
    QFETCH(QString, expected);

    const QByteArray path = QFile::encodeName(SettingsFile());
    std::unique_ptr<test::WriteLockHolder> lock;
    if (arrange == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(path.constData(), 0666), 0);
    } else if (arrange == QLatin1String("locked")) {
        WriteFile(SettingsFile(), "mine");
        lock = std::make_unique<test::WriteLockHolder>(SettingsFile().toStdString());
        QVERIFY(lock->Locked());
    } else if (arrange == QLatin1String("unreadable")) {
        WriteFile(SettingsFile(), "mine");
        QVERIFY(QFile::setPermissions(SettingsFile(), {}));
        QVERIFY(QFile::setPermissions(m_start->path(), QFile::Permissions(0x7777)));
    } else if (arrange == QLatin1String("grows")) {
        WriteFile(SettingsFile(), QByteArray(HeaderMemo::kCapacity / 2 + 1, '\n'));
    } else {
        WriteFile(SettingsFile(), QByteArray(HeaderMemo::kCapacity + 1, 'a'));
    }

    // The child process reports what the editor then displays along with the error.
    HeaderMemo memo;
    const auto run = arrange == QLatin1String("unreadable") ? ThrownWithoutPrivileges : Thrown;
    const QString outcome = run([&] {
        try {
            memo.LoadHeaderList();
        } catch (const Error& error) {
            const HeaderBytes displayed = Displayed(memo);
            throw Error(std::string(error.what()) +
                        (displayed == kInitialLines ? "" : " (initial lines lost)"));
        }
    });
    QCOMPARE(outcome, QString(expected).replace(QLatin1String("%1"), SettingsFile()) + KeptNote());
}

void HeaderMemoTest::saveErrors_data()
{
    QTest::addColumn<QString>("arrange");
    QTest::addColumn<QString>("expected");

    QTest::newRow("folder of that name")
        << QStringLiteral("folder") << QStringLiteral("Cannot create file %1");
    QTest::newRow("file locked by another program")
        << QStringLiteral("locked") << QStringLiteral("Cannot create file %1");
    QTest::newRow("file locked whole by another program")
        << QStringLiteral("locked whole") << QStringLiteral("Cannot create file %1");
    QTest::newRow("read-only file")
        << QStringLiteral("read-only") << QStringLiteral("Cannot create file %1");
    QTest::newRow("read-only file for the administrator too")
        << QStringLiteral("read-only as administrator") << QStringLiteral("Cannot create file %1");
    QTest::newRow("write error keeps the old file whole")
        << QStringLiteral("write error") << QStringLiteral("Stream write error: File too large");
    QTest::newRow("text the next load would refuse")
        << QStringLiteral("too large") << QStringLiteral("Text exceeds memo capacity");
}

void HeaderMemoTest::saveErrors()
{
    QFETCH(QString, arrange);
    QFETCH(QString, expected);

    WriteFile(SettingsFile(), "old\r\n");
    HeaderMemo memo;
    memo.LoadHeaderList();
    memo.setPlainText(QStringLiteral("x").repeated(100));

    std::unique_ptr<test::WriteLockHolder> lock;
    std::unique_ptr<FileSizeLimit> limit;
    if (arrange == QLatin1String("folder")) {
        QVERIFY(QFile::remove(SettingsFile()));
        QVERIFY(QDir(m_start->path()).mkdir(QStringLiteral("Vendrik.ini")));
    } else if (arrange == QLatin1String("locked")) {
        lock = std::make_unique<test::WriteLockHolder>(SettingsFile().toStdString());
        QVERIFY(lock->Locked());
    } else if (arrange == QLatin1String("locked whole")) {
        lock = std::make_unique<test::WriteLockHolder>(SettingsFile().toStdString(),
                                                       test::LockKind::WholeFile);
        QVERIFY(lock->Locked());
    } else if (arrange == QLatin1String("read-only as administrator")) {
        QVERIFY(QFile::setPermissions(SettingsFile(), QFile::ReadOwner | QFile::ReadOther));
    } else if (arrange == QLatin1String("read-only")) {
        QVERIFY(QFile::setPermissions(SettingsFile(), QFile::ReadOwner | QFile::ReadOther));
        QVERIFY(QFile::setPermissions(m_start->path(), QFile::Permissions(0x7777)));
    } else if (arrange == QLatin1String("too large")) {
        memo.setPlainText(QStringLiteral("class=\n").repeated(HeaderMemo::kCapacity / 7));
    } else {
        limit = std::make_unique<FileSizeLimit>(16);
        QVERIFY(limit->Active());
    }

    const auto run = arrange == QLatin1String("read-only") ? ThrownWithoutPrivileges : Thrown;
    const QString thrown = run([&] { memo.SaveHeaderList(); });
    limit.reset();
    expected.replace(QLatin1String("%1"), SettingsFile());
    QCOMPARE(thrown, expected);
    if (arrange != QLatin1String("folder")) {
        QCOMPARE(ReadFile(SettingsFile()), QByteArray("old\r\n"));
    }
    const QDir start(m_start->path());
    QCOMPARE(start.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Vendrik.ini")});
    // Every further attempt meets the same error.
    if (arrange != QLatin1String("write error")) {
        QCOMPARE(run([&] { memo.SaveHeaderList(); }), expected);
    }
}

} // namespace vendrik

QTEST_MAIN(vendrik::HeaderMemoTest)
#include "HeaderMemoTest.moc"
