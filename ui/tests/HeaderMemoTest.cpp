/*
 * Tests HeaderMemo, a text editor whose displayed lines are a list of headers kept in the file
 * Vendrik.ini. A test usually writes that file, calls LoadHeaderList, edits the text by key, paste
 * or menu, and calls SaveHeaderList. It then compares the headers as displayed, the exact bytes of
 * the file, and the tool tip or LoadProblem() that tells the user what went wrong. Before each
 * test init() makes a new temporary folder the start folder, so the tests share no file; cleanup()
 * undoes what the test left in the process.
 */
#include "ui/HeaderMemo.h"

#include "testsupport/TestSupport.h"

#include "engine/base/Error.h"
#include "headers/StartDir.h"
#include "ui/Language.h"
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

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#include <functional>
#include <memory>

using HeaderBytes = QList<QByteArray>;

namespace vendrik {

namespace {

// What a new editor shows before any load. The first two lines end in a quote that kDefaults
// lacks, so a test can tell "never loaded" from "loaded the defaults".
const HeaderBytes kInitialLines = {"style=\"", "class=\"", "<span", "</span", "<o:p", "</o:p"};
const HeaderBytes kDefaults = {"style=", "class=", "<span",  "</span",  "<o:p",    "</o:p",
                               "x:num",  "<!",     "<style", "</style", "x:str=\"", "x:str"};
// kDefaults as it is saved: CR LF after each header, the last one included. The two must be
// changed together.
const QByteArray kDefaultsFile = "style=\r\nclass=\r\n<span\r\n</span\r\n<o:p\r\n</o:p\r\n"
                                 "x:num\r\n<!\r\n<style\r\n</style\r\nx:str=\"\r\nx:str\r\n";
// The recommended list is these headers followed by kDefaults. The tests build both the list and
// its file by joining the two parts, so the file part has to end in a line break.
const HeaderBytes kRecommendedFirst = {
    "<!--...-->", "<style...</style>", "<link",    "<meta name=ProgId", "<meta name=Generator",
    "<meta name=Originator", "xmlns:v=", "xmlns:o=", "xmlns:w=", "xmlns:x=", "xmlns:m=", "<font",
    "</font"};
const QByteArray kRecommendedFirstFile =
    "<!--...-->\r\n<style...</style>\r\n<link\r\n<meta name=ProgId\r\n<meta name=Generator\r\n"
    "<meta name=Originator\r\nxmlns:v=\r\nxmlns:o=\r\nxmlns:w=\r\nxmlns:x=\r\nxmlns:m=\r\n"
    "<font\r\n</font\r\n";

// Copies the headers as raw bytes, because some tests have headers that are not valid UTF-8 and
// would not survive a trip through QString.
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
        // Keeps a file that cannot be opened apart from an empty one, and shows up as such in the
        // output of a failed comparison.
        return "<missing>";
    }
    return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Opened without the Text flag, so that line ends reach the disk exactly as the test wrote
    // them, on Windows too. The file is closed on return, before the editor opens it.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// What a load says of a file another program holds: on Unix the lock's own words, on Windows the
// system's for the sharing violation that the other program's handle causes.
QString LockedText()
{
#ifdef Q_OS_WIN
    return QString::fromStdString(test::SystemText(0, 32 /* ERROR_SHARING_VIOLATION */));
#else
    return QStringLiteral("locked by another program");
#endif
}

// What a call threw: the Error's message, or "no error".
QString Thrown(const std::function<void()>& call)
{
    // Only Error is turned into text. An exception of another type goes through to the test.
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
    // What the call changes in memory stays in the child process. Whatever the test wants to check
    // must therefore be part of the returned string, as loadErrors() arranges.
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
    // Measured in the editor's own font, so the number of pieces depends on the system while the
    // width is always more than double.
    while (metrics.horizontalAdvance(header) <= 2 * memo.width()) {
        header += piece;
    }
    return header;
}

// A real list that ends in `end`, `room` bytes short of the capacity.
QByteArray ListShortOfTheCapacity(int room, const QByteArray& end)
{
    const qsizetype size = qsizetype(HeaderMemo::kCapacity) - room;
    QByteArray list;
    // A filler line is 17 bytes. Stopping 18 short of the target leaves room for 2 to 18 letters
    // x, so the count passed to QByteArray below is never negative.
    while (list.size() + 18 + end.size() < size) {
        list += "class=MsoNormal\r\n";
    }
    // The letters x make up the exact size and share a line with the start of `end`: for "z\r\n"
    // the last header is a few x followed by z. A room of 0 gives a list of exactly kCapacity
    // bytes, which still loads.
    return list + QByteArray(size - end.size() - list.size(), 'x') + end;
}

} // namespace

// Qt Test calls init() and cleanup() around each test, and for a test with a table around each
// row, so every row starts in an empty folder.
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
    void failedLoadKeepsTheFileUntilEdited();
    void inputStopsAtTheCapacity_data();
    void inputStopsAtTheCapacity();
    void pasteTakesWholeLines_data();
    void pasteTakesWholeLines();
    void pasteToolTipInRussian_data();
    void pasteToolTipInRussian();
    void scrollBarWhenTheListDoesNotFit_data();
    void scrollBarWhenTheListDoesNotFit();
    void settingsFileStaysInStartDir();
    void recommendedListFromTheContextMenu();
    void listReplacedAsOneEdit_data();
    void listReplacedAsOneEdit();
    void loadErrors_data();
    void loadErrors();
    void loadProblemLastsUntilTheListIsLoadedOrSaved();

private:
    QString SettingsFile() const { return m_start->filePath(QStringLiteral("Vendrik.ini")); }
    QString BackupFile() const { return SettingsFile() + QStringLiteral(".bak"); }
    // The settings file as messages name it: in the system's own form.
    QString ShownSettingsFile() const { return QDir::toNativeSeparators(SettingsFile()); }
    // What a failed load adds to its error: the file is kept, and where.
    QString KeptNote() const
    {
        // Starts with a space because it is added straight after the full stop of the load error.
        return QStringLiteral(" The file is left as it was. If you change the list, the file is "
                              "copied to %1 before the new list is saved.")
            .arg(QDir::toNativeSeparators(BackupFile()));
    }

    std::unique_ptr<QTemporaryDir> m_start;
    QString m_previousDir;
};

void HeaderMemoTest::init()
{
    m_start = std::make_unique<QTemporaryDir>();
    QVERIFY(m_start->isValid());
    m_previousDir = QDir::currentPath();
    // The folder must be the current one before CaptureStartDir() runs. Otherwise the editor would
    // look for Vendrik.ini somewhere else than SettingsFile() does.
    QVERIFY(QDir::setCurrent(m_start->path()));
    CaptureStartDir();
}

void HeaderMemoTest::cleanup()
{
    // The window language belongs to the whole process, so it would otherwise stay Russian for the
    // tests after pasteToolTipInRussian().
    UseWindowLanguage(WindowLanguage::English);
    QToolTip::hideText();
    // A tool tip may take a moment to go away after hideText(). One left over would make the next
    // test's isVisible() check wrong.
    QTRY_VERIFY(!QToolTip::isVisible());
    // The process has to leave the temporary folder before it is deleted, since Windows does not
    // delete a folder that is some process's current one.
    QDir::setCurrent(m_previousDir);
    m_start.reset();
}

void HeaderMemoTest::configuredAsTheEditor()
{
    HeaderMemo memo;
    QCOMPARE(memo.objectName(), QStringLiteral("Memo1"));
    // The small width matters to other tests: LongHeader() measures against it, and the scroll bar
    // test depends on what fits into the height.
    QCOMPARE(memo.size(), QSize(185, 162));
    QCOMPARE(memo.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(memo.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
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
    // A line break ends a header rather than starting another one, so the empty line after the
    // last break does not count.
    QTest::newRow("last empty line dropped") << QStringLiteral("a\nb\n") << HeaderBytes{"a", "b"};
    QTest::newRow("only the last empty line dropped")
        << QStringLiteral("a\n\n") << HeaderBytes{"a", ""};
    // The editor holds two empty lines here. The last is dropped and the first remains as one
    // empty header.
    QTest::newRow("single empty line is no header") << QStringLiteral("\n") << HeaderBytes{""};
    QTest::newRow("spaces kept") << QStringLiteral(" class= \n") << HeaderBytes{" class= "};
    // In Qt's text documents U+2028 breaks the line without starting a new paragraph. The list
    // must still count two headers.
    QTest::newRow("line separator starts a new header")
        << QStringLiteral("a\u2028b") << HeaderBytes{"a", "b"};
    QTest::newRow("line separator before a line break")
        << QStringLiteral("a\u2028\nb") << HeaderBytes{"a", "", "b"};
    // Qt's toPlainText() turns a no-break space into a plain one, so the headers cannot be read
    // through it. The literal is split before the b, which would otherwise be taken as part of the
    // hex escape.
    QTest::newRow("no-break space kept as itself")
        << QStringLiteral("a\u00A0b") << HeaderBytes{"a\xC2\xA0" "b"};
    // Byte 0xE9 alone is not valid UTF-8. The editor holds it as the character kRawByteBase +
    // 0xE9, and reading the header has to turn that back into the single byte.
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
    // Read once before and once after showing: the headers must not depend on whether the window
    // has ever been laid out on screen.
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
    // Without spaces there is no word boundary to wrap at, so the line has to be broken inside the
    // word.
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
    // What lies between the leading lines and the final "z" is the long header, in as many pieces
    // as it was wrapped into.
    const HeaderBytes wrapped = displayed.mid(linesBefore, displayed.size() - linesBefore - 1);
    QVERIFY2(wrapped.size() >= 2, "a header twice as wide as the editor must wrap");
    // Joined without a separator the pieces give back the header, so wrapping neither loses,
    // repeats nor adds a character. The space at a break stays with its piece.
    QCOMPARE(wrapped.join(), header.toUtf8());
    const QFontMetrics metrics(memo.font());
    for (const QByteArray& line : wrapped) {
        // Trimmed, because the space at which a line wraps may hang over the edge.
        QVERIFY(metrics.horizontalAdvance(QString::fromUtf8(line).trimmed()) <= memo.width());
    }
}

void HeaderMemoTest::headerCutAtMaxLength()
{
    // One letter carrying thousands of accents is one unbreakable, narrow piece of text: a
    // displayed line far longer than the longest header read out of it.
    HeaderMemo memo;
    // 5001 UTF-16 units in a single visible character. Line wrapping cannot split it, so only the
    // length limit can shorten it.
    const QString line = QLatin1Char('e') + QString(5000, QChar(0x0301));
    memo.setPlainText(line + QStringLiteral("\nz"));
    const HeaderBytes displayed = Displayed(memo);
    QCOMPARE(displayed.size(), 2);
    // The limit counts UTF-16 units, before the conversion to UTF-8, where each accent takes two
    // bytes. The rest of the line is dropped and does not become a second header, hence the size
    // of 2 above.
    QCOMPARE(displayed.first(), line.left(HeaderMemo::kMaxHeaderLength).toUtf8());
    QCOMPARE(displayed.last(), QByteArray("z"));
}

void HeaderMemoTest::loadAndSaveRoundTrip_data()
{
    // Keeps a missing file apart from an empty one: the first gives the defaults, the second an
    // empty list.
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
    // Shown up to the NUL; the rest, which the editor never showed, is not cut off unasked.
    QTest::newRow("shown up to the first NUL, the file kept whole")
        << true << QByteArray("a\r\nb\0c\r\nd", 9) << HeaderBytes{"a", "b"}
        << QByteArray("a\r\nb\0c\r\nd", 9);
    QTest::newRow("trailing space kept")
        << true << QByteArray("class= \r\n") << HeaderBytes{"class= "} << QByteArray("class= \r\n");
    QTest::newRow("empty file stays empty")
        << true << QByteArray() << HeaderBytes{} << QByteArray();
    // Mixes valid and invalid sequences: a lone E9, a valid four-byte character followed by FF,
    // the valid private-use character U+F780, and the invalid pair C0 80. Each has to come back as
    // the bytes it was, the private-use character too.
    QTest::newRow("bytes that are not UTF-8 kept")
        << true << QByteArray("\xE9t\xE9\r\n<\xF0\x9F\x98\x80\xFF\r\n\xEF\x9E\x80\xC0\x80")
        << HeaderBytes{"\xE9t\xE9", "<\xF0\x9F\x98\x80\xFF", "\xEF\x9E\x80\xC0\x80"}
        << QByteArray("\xE9t\xE9\r\n<\xF0\x9F\x98\x80\xFF\r\n\xEF\x9E\x80\xC0\x80");
    QTest::newRow("no-break space kept") << true << QByteArray("a\xC2\xA0" "b")
                                         << HeaderBytes{"a\xC2\xA0" "b"}
                                         << QByteArray("a\xC2\xA0" "b");
    // The separator divides the line into two headers on screen, yet the file gets its own three
    // bytes back, not CR LF.
    QTest::newRow("line separator: two headers, same bytes")
        << true << QByteArray("a\xE2\x80\xA8" "b") << HeaderBytes{"a", "b"}
        << QByteArray("a\xE2\x80\xA8" "b");
    // Qt's text documents use U+2029 to separate paragraphs, so putting it into the editor as it
    // is would split the line.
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
    // Saved with no edit in between, so any difference from the file comes from loading and saving
    // alone.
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
    // At least two pieces of the long header and the "z". This proves that wrapping was in effect
    // when the file was saved.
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
    // The defaults end in a line break, so the cursor goes to an empty last line and the typing
    // starts a new header.
    memo.moveCursor(QTextCursor::End);
    QTest::keyClicks(&memo, QStringLiteral("<font"));
    // Shift+Return puts a line separator into a Qt editor, not a paragraph break. Typed this way
    // it is saved as CR LF, while a separator that came from the file keeps its own bytes.
    QTest::keyClick(&memo, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&memo, QStringLiteral("face= "));

    const HeaderBytes typed = {"<font", "face= "};
    QCOMPARE(Displayed(memo), kDefaults + typed);
    memo.SaveHeaderList();
    QCOMPARE(ReadFile(SettingsFile()), kDefaultsFile + "<font\r\nface= ");
}

void HeaderMemoTest::failedLoadKeepsTheFileUntilEdited()
{
    WriteFile(SettingsFile(), "my own list\r\n");
    HeaderMemo memo;
    {
        // Held only inside this block. The lock must be gone before the saves below, so that an
        // unchanged file is the editor's decision and not the lock's doing.
        const test::WriteLockHolder otherProgram(SettingsFile().toStdString());
        QVERIFY(otherProgram.Locked());
        QCOMPARE(Thrown([&] { memo.LoadHeaderList(); }),
                 "Cannot open file " + ShownSettingsFile() + ": " + LockedText() + "." + KeptNote());
    }
    // The editor never showed the file's list: saving its initial lines would lose that list.
    memo.SaveHeaderList();
    QCOMPARE(ReadFile(SettingsFile()), QByteArray("my own list\r\n"));
    // No copy yet either: the backup is made only when a new list is about to replace the file.
    QVERIFY(!QFile::exists(BackupFile()));

    // Once the user has edited the text, the text is what they want kept, but not at the cost
    // of the file's list: that goes beside it first.
    memo.moveCursor(QTextCursor::End);
    QTest::keyClick(&memo, Qt::Key_Return);
    QTest::keyClicks(&memo, QStringLiteral("x:num"));
    memo.SaveHeaderList();
    QCOMPARE(ReadFile(BackupFile()), QByteArray("my own list\r\n"));
    // The saved text is what the editor showed, its initial lines, plus the typed header. Nothing
    // of the file's own list is mixed in.
    QCOMPARE(ReadFile(SettingsFile()),
             QByteArray("style=\"\r\nclass=\"\r\n<span\r\n</span\r\n<o:p\r\n</o:p\r\nx:num"));
}

void HeaderMemoTest::inputStopsAtTheCapacity_data()
{
    QTest::addColumn<int>("room");        // bytes left under the capacity before the input
    QTest::addColumn<QString>("how");     // "key" or "input method"
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("overLastByte"); // the list's last byte is selected first
    QTest::addColumn<QByteArray>("added");  // what the saved list gains at its end
    QTest::addColumn<bool>("refused");      // the user is told why

    QTest::newRow("letter at the capacity refused")
        << 0 << "key" << "a" << false << QByteArray() << true;
    QTest::newRow("letter into the last free byte")
        << 1 << "key" << "a" << false << QByteArray("a") << false;
    // A line break is one character in the editor but is saved as CR LF, so one free byte is not
    // enough.
    QTest::newRow("line break needs two bytes")
        << 1 << "key" << "\n" << false << QByteArray() << true;
    QTest::newRow("line break into the last two bytes")
        << 2 << "key" << "\n" << false << QByteArray("\r\n") << false;
    // The euro sign is E2 82 AC in UTF-8. The limit counts saved bytes, not characters.
    QTest::newRow("three-byte letter needs three bytes")
        << 2 << "key" << "\u20AC" << false << QByteArray() << true;
    // The list is full, but the selected byte goes away in the same step, so the new letter fits.
    QTest::newRow("typing over a selection frees its bytes")
        << 0 << "key" << "b" << true << QByteArray("b") << false;
    // Committed text is shortened to the part that fits, unlike a key, which is taken or refused
    // as a whole. The user is told in both cases.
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

    QByteArray file = ListShortOfTheCapacity(room, "z");
    WriteFile(SettingsFile(), file);

    HeaderMemo memo;
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.LoadHeaderList();
    memo.moveCursor(QTextCursor::End);
    if (overLastByte) {
        memo.moveCursor(QTextCursor::Left, QTextCursor::KeepAnchor);
        // The selected byte will be replaced, so it is taken off the expected file as well.
        file.chop(1);
    }

    if (how == QLatin1String("key")) {
        // A line break has to arrive as the Return key. For the other inputs the event's text
        // carries the character and the key code does not matter.
        const Qt::Key key = input == QLatin1String("\n") ? Qt::Key_Return : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, &memo, key, input, Qt::NoModifier);
    } else {
        // Input methods deliver text in an event of their own that bypasses the key handling, so
        // the limit has to hold on this path too.
        QInputMethodEvent event;
        event.setCommitString(input);
        QCoreApplication::sendEvent(&memo, &event);
    }

    // SavedSize() counts bytes as they will be in the file, CR LF for each line break, and is
    // already right before the save.
    QCOMPARE(memo.SavedSize(), std::size_t(file.size() + added.size()));
    memo.SaveHeaderList();
    QCOMPARE(ReadFile(SettingsFile()), file + added);
    QCOMPARE(QToolTip::isVisible(), refused);
    if (refused) {
        QCOMPARE(QToolTip::text(), QStringLiteral("The header list is full: it holds at most 64 "
                                                  "KiB, so that it can always be loaded again."));
    }
}

void HeaderMemoTest::pasteTakesWholeLines_data()
{
    QTest::addColumn<int>("room"); // bytes left under the capacity before the paste
    QTest::addColumn<QString>("paste");
    QTest::addColumn<QByteArray>("added"); // what the saved list gains at its end
    QTest::addColumn<HeaderBytes>("headers"); // the headers the paste adds
    QTest::addColumn<int>("leftOut"); // lines of the paste left out; -1: it fits, no word said

    // 3 + 2, 3 + 2 and 6 bytes make exactly 16. In the next row one byte less drops the whole last
    // line, not just its last letter.
    QTest::newRow("fits whole, LF saved as CR LF")
        << 16 << "abc\ndef\nghijkl" << QByteArray("abc\r\ndef\r\nghijkl")
        << HeaderBytes{"abc", "def", "ghijkl"} << -1;
    QTest::newRow("the last line alone does not fit")
        << 15 << "abc\ndef\nghijkl" << QByteArray("abc\r\ndef\r\n")
        << HeaderBytes{"abc", "def"} << 1;
    // After "abc" and its CR LF 4 bytes are free. "def" alone would fit, but with its line break
    // it needs 5, so the paste stops there.
    QTest::newRow("a line fits only with its line break")
        << 9 << "abc\ndef\nghijkl" << QByteArray("abc\r\n") << HeaderBytes{"abc"} << 2;
    QTest::newRow("nothing fits") << 4 << "abcd\nef" << QByteArray() << HeaderBytes{} << 2;
    QTest::newRow("one long line without a break takes nothing")
        << 10 << "<span lang=EN-US style=x" << QByteArray() << HeaderBytes{} << 1;
    QTest::newRow("CR LF paste cut after a whole line")
        << 10 << "ab\r\ncd\r\nef\r\n" << QByteArray("ab\r\ncd\r\n") << HeaderBytes{"ab", "cd"}
        << 1;
    // "ab" and the CR would fill the 3 bytes. The pair counts as one line break, so the line is
    // left out as a whole.
    QTest::newRow("CR LF not split") << 3 << "ab\r\ncd" << QByteArray() << HeaderBytes{} << 2;
    // The break at the end of the paste does not start a fifth line: one line goes in and three
    // are left out.
    QTest::newRow("many lines left out")
        << 4 << "ab\ncd\nef\ngh\n" << QByteArray("ab\r\n") << HeaderBytes{"ab"} << 3;
    // A pasted separator keeps its three bytes in UTF-8, so each of the first two lines needs 5
    // bytes and only one fits into 6.
    QTest::newRow("line separator ends a line")
        << 6 << "ab\u2028cd\u2028ef" << QByteArray("ab\xE2\x80\xA8") << HeaderBytes{"ab"} << 2;
}

void HeaderMemoTest::pasteTakesWholeLines()
{
    QFETCH(int, room);
    QFETCH(QString, paste);
    QFETCH(QByteArray, added);
    QFETCH(HeaderBytes, headers);
    QFETCH(int, leftOut);

    // Ends in a line break, so the paste starts on an empty line and its headers simply follow
    // those already there.
    const QByteArray file = ListShortOfTheCapacity(room, "z\r\n");
    WriteFile(SettingsFile(), file);
    HeaderMemo memo;
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.LoadHeaderList();
    const HeaderBytes before = Displayed(memo);
    QVERIFY(before.last().endsWith("z"));
    memo.moveCursor(QTextCursor::End);

    QGuiApplication::clipboard()->setText(paste);
    memo.paste();

    QCOMPARE(Displayed(memo), before + headers);
    memo.SaveHeaderList();
    QCOMPARE(ReadFile(SettingsFile()), file + added);
    QCOMPARE(QToolTip::isVisible(), leftOut >= 0);
    const QString full = QStringLiteral("The header list is full: it holds at most 64 KiB, so "
                                        "that it can always be loaded again.");
    // One line has its own sentence without a number. A leftOut of -1 gets past both branches,
    // since the check above has already found no tool tip.
    if (leftOut == 1) {
        QCOMPARE(QToolTip::text(), full + QStringLiteral(" One line of the paste was left out."));
    } else if (leftOut > 1) {
        QCOMPARE(QToolTip::text(),
                 full + QStringLiteral(" %1 lines of the paste were left out.").arg(leftOut));
    }
}

void HeaderMemoTest::pasteToolTipInRussian_data()
{
    QTest::addColumn<int>("leftOut");
    QTest::addColumn<QString>("said");

    QTest::newRow("one line") << 1 << QStringLiteral("Одна строка из вставленного текста не вошла.");
    QTest::newRow("two lines") << 2 << QStringLiteral("Не вошли 2 строки из вставленного текста.");
    // Russian changes the noun and the verb with the number: 2, 5 and 21 each take another form,
    // and 21 goes with the singular. A lone 1 has a sentence without a number.
    QTest::newRow("five lines") << 5 << QStringLiteral("Не вошло 5 строк из вставленного текста.");
    QTest::newRow("twenty-one lines")
        << 21 << QStringLiteral("Не вошла 21 строка из вставленного текста.");
}

void HeaderMemoTest::pasteToolTipInRussian()
{
    QFETCH(int, leftOut);
    QFETCH(QString, said);

    // The list is exactly full, so no line of the paste fits and the number left out equals the
    // number pasted.
    WriteFile(SettingsFile(), ListShortOfTheCapacity(0, "z\r\n"));
    QVERIFY(UseWindowLanguage(WindowLanguage::Russian));
    HeaderMemo memo;
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.LoadHeaderList();
    memo.moveCursor(QTextCursor::End);
    QGuiApplication::clipboard()->setText(QStringLiteral("class=\n").repeated(leftOut));
    memo.paste();
    QCOMPARE(QToolTip::text(), QStringLiteral("Список заголовков заполнен: он вмещает не более 64 КиБ, чтобы "
                                  "его всегда можно было загрузить снова. ") + said);
}

void HeaderMemoTest::scrollBarWhenTheListDoesNotFit_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("shown");

    QTest::newRow("list that fits, never shown") << 6 << false;
    QTest::newRow("list that fits, shown") << 6 << true;
    QTest::newRow("14 entries, never shown") << 14 << false;
    QTest::newRow("14 entries, shown") << 14 << true;
}

// A list of `entries` lines, one of them just short of the editor's whole width: it wraps
// exactly when the scroll bar takes its place.
void HeaderMemoTest::scrollBarWhenTheListDoesNotFit()
{
    QFETCH(int, entries);
    QFETCH(bool, shown);

    QString wide;
    {
        HeaderMemo measure;
        measure.show();
        QVERIFY(QTest::qWaitForWindowExposed(&measure));
        QVERIFY(!measure.verticalScrollBar()->isVisible());
        // Adds one letter at a time until the text wraps. `wide` keeps the last length that still
        // fitted on one line, so losing any noticeable width makes it wrap. It is measured without
        // a scroll bar, as checked above.
        for (QString longer = QStringLiteral("x");; longer += QLatin1Char('x')) {
            measure.setPlainText(longer);
            if (Displayed(measure).size() > 1) {
                break;
            }
            wide = longer;
        }
    }
    QStringList lines(entries - 1, QStringLiteral("class="));
    // Second in the list, so that there are ordinary lines before and after it.
    lines.insert(1, wide);
    const QString text = lines.join(QLatin1Char('\n'));
    // Only has to part the two sizes in the table: 6 entries fit without a bar and 14 do not.
    const bool needsBar = entries > 12;
    HeaderBytes expected;
    for (const QString& line : lines) {
        expected += line.toUtf8();
    }
    if (needsBar) {
        // The wide entry wraps: its last letter goes to a line of its own at least.
        expected.removeAt(1);
    }

    HeaderMemo memo;
    memo.setPlainText(text);
    if (shown) {
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
    }
    const HeaderBytes displayed = Displayed(memo);
    // isVisibleTo() tells whether the bar would be visible if the editor were, so it also works
    // for an editor that was never shown.
    QCOMPARE(memo.verticalScrollBar()->isVisibleTo(&memo), needsBar);
    QCOMPARE(displayed.size(), entries + (needsBar ? 1 : 0));
    if (needsBar) {
        QCOMPARE(displayed.at(1) + displayed.at(2), wide.toUtf8());
        // The wide entry takes places 1 and 2 of the displayed list and was removed from the
        // expected one, so the entries after it start at 3 and at 1.
        QCOMPARE(displayed.mid(3), expected.mid(1));
    } else {
        QCOMPARE(displayed, expected);
    }
    QCOMPARE(memo.horizontalScrollBar()->isVisibleTo(&memo), false);

    // What an editor that was never shown reports is what it shows.
    if (!shown) {
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        QCOMPARE(Displayed(memo), displayed);
        QCOMPARE(memo.verticalScrollBar()->isVisible(), needsBar);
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
    // Sent to the viewport, as a real right click would be. sendEvent() has to return while the
    // menu is still open, or the steps below could not pick an item from it.
    QContextMenuEvent click(QContextMenuEvent::Mouse, place, memo.viewport()->mapToGlobal(place));
    QApplication::sendEvent(memo.viewport(), &click);
    QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu != nullptr);
    auto* item = menu->findChild<QAction*>(QStringLiteral("UseRecommendedList"));
    QVERIFY(item != nullptr);
    QVERIFY(menu->actions().size() > 2); // the usual items stay: undo, cut, copy, paste...
    QCOMPARE(item->text(), QStringLiteral("Replace with the recommended list"));
    menu->activateWindow();
    // A real click on the item, so that its connection to the editor is tested along with the
    // list.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);

    const HeaderBytes recommended = kRecommendedFirst + kDefaults;
    QCOMPARE(Displayed(memo), recommended);
    memo.undo();
    // One undo takes back the replacement alone: the header typed before it is there again.
    QCOMPARE(Displayed(memo), kDefaults + HeaderBytes{"<font"});
    memo.redo();
    memo.SaveHeaderList();
    QCOMPARE(ReadFile(SettingsFile()), kRecommendedFirstFile + kDefaultsFile);
}

void HeaderMemoTest::listReplacedAsOneEdit_data()
{
    QTest::addColumn<bool>("recommended");
    QTest::addColumn<HeaderBytes>("expected");
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("recommended list")
        << true << kRecommendedFirst + kDefaults << kRecommendedFirstFile + kDefaultsFile;
    QTest::newRow("classic list") << false << kDefaults << kDefaultsFile;
}

void HeaderMemoTest::listReplacedAsOneEdit()
{
    QFETCH(bool, recommended);
    QFETCH(HeaderBytes, expected);
    QFETCH(QByteArray, saved);

    // No line break at the end, so the text typed below continues the last header and makes it
    // "<font face=".
    WriteFile(SettingsFile(), "mine\r\n<font");
    HeaderMemo memo;
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.LoadHeaderList();
    memo.moveCursor(QTextCursor::End);
    QTest::keyClicks(&memo, QStringLiteral(" face="));

    if (recommended) {
        memo.UseRecommendedList();
    } else {
        memo.UseClassicList();
    }
    QCOMPARE(Displayed(memo), expected);
    // A new list is shown from its top, although the cursor was at the end before.
    QCOMPARE(memo.textCursor().position(), 0);
    memo.undo();
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    // A single undo must bring the whole old list back, not stop at an emptied editor.
    QCOMPARE(Displayed(memo), (HeaderBytes{"mine", "<font face="}));
    memo.redo();
    memo.SaveHeaderList();
    QCOMPARE(ReadFile(SettingsFile()), saved);
}

void HeaderMemoTest::settingsFileStaysInStartDir()
{
    WriteFile(SettingsFile(), "kept");
    QTemporaryDir elsewhere;
    // The start folder was captured in init(), so a later change of the current folder must affect
    // neither loading nor saving.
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
    QTest::addColumn<QString>("why"); // as LoadProblem() names it

#ifndef Q_OS_WIN
    // Windows has no FIFO in the file system: a pipe cannot be named Vendrik.ini.
    QTest::newRow("FIFO refused at once")
        << QStringLiteral("fifo") << QStringLiteral("Cannot open file %1: not a regular file.")
        << QStringLiteral("not a regular file");
#endif
    QTest::newRow("file locked by another program")
        << QStringLiteral("locked") << "Cannot open file %1: " + LockedText() + "."
        << LockedText();
#ifndef Q_OS_WIN
    // Windows keeps a file from its owner by an access list, which Wine does not enforce.
    QTest::newRow("file without read permission")
        << QStringLiteral("unreadable") << QStringLiteral("Cannot open file %1: Permission denied.")
        << QStringLiteral("Permission denied");
#endif
    QTest::newRow("larger than the editor takes")
        << QStringLiteral("too large") << QStringLiteral("Text exceeds memo capacity.")
        << QStringLiteral("it holds more than 64 KiB");
    // Each LF is one byte in the file and two when saved. With half the capacity plus one of them
    // the file itself is small enough, but the list would come to more than the capacity.
    QTest::newRow("lone LFs that grow past the capacity as CR LF")
        << QStringLiteral("grows") << QStringLiteral("Text exceeds memo capacity.")
        << QStringLiteral("it holds more than 64 KiB");
}

void HeaderMemoTest::loadErrors()
{
    QFETCH(QString, arrange);
    QFETCH(QString, expected);
    QFETCH(QString, why);

    const QByteArray path = QFile::encodeName(SettingsFile());
    std::unique_ptr<test::WriteLockHolder> lock;
    if (arrange == QLatin1String("fifo")) {
#ifndef Q_OS_WIN
        // Opening a FIFO for reading normally waits for a writer, so the load has to notice what
        // it is before it can hang on it.
        QCOMPARE(::mkfifo(path.constData(), 0666), 0);
#endif
    } else if (arrange == QLatin1String("locked")) {
        WriteFile(SettingsFile(), "mine");
        // Held by the variable outside the branches, so the lock lasts until the load has been
        // tried.
        lock = std::make_unique<test::WriteLockHolder>(SettingsFile().toStdString());
        QVERIFY(lock->Locked());
    } else if (arrange == QLatin1String("unreadable")) {
        WriteFile(SettingsFile(), "mine");
        QVERIFY(QFile::setPermissions(SettingsFile(), {}));
        // A temporary folder is open to its owner only. All rights on it let the unprivileged user
        // reach the file, so that the error comes from the file's own permissions. The value is
        // hexadecimal because Qt keeps each group of permissions in a hex digit.
        QVERIFY(QFile::setPermissions(m_start->path(), QFile::Permissions(0x7777)));
    } else if (arrange == QLatin1String("grows")) {
        WriteFile(SettingsFile(), QByteArray(HeaderMemo::kCapacity / 2 + 1, '\n'));
    } else {
        // The "too large" row: one byte more than the capacity.
        WriteFile(SettingsFile(), QByteArray(HeaderMemo::kCapacity + 1, 'a'));
    }

    // The child process reports what the editor then displays along with the error.
    HeaderMemo memo;
    // Only this row needs a process without root's rights; the others run in the test process
    // itself.
    const auto run = arrange == QLatin1String("unreadable") ? ThrownWithoutPrivileges : Thrown;
    const QString outcome = run([&] {
        // Catches the error and throws it again with two facts added: a mark if the initial lines
        // are no longer displayed, and LoadProblem() on a second line. The string is the only way
        // out of the child process.
        try {
            memo.LoadHeaderList();
        } catch (const Error& error) {
            const HeaderBytes displayed = Displayed(memo);
            // And what stays in sight of it once the error box is gone.
            throw Error(std::string(error.what()) +
                        (displayed == kInitialLines ? "" : " (initial lines lost)") + "\n" +
                        memo.LoadProblem().toStdString());
        }
    });
    // The path is put in with replace() because the capacity messages have no %1, and replace()
    // leaves those as they are.
    QCOMPARE(outcome,
             QString(expected).replace(QLatin1String("%1"), ShownSettingsFile()) + KeptNote() +
                 "\nVendrik.ini not loaded, built-in list shown (" + why + ")");
}

// The problem of a failed load is named until a load succeeds, or a save writes the file; a
// load that fails after a good one says that the editor keeps that one.
void HeaderMemoTest::loadProblemLastsUntilTheListIsLoadedOrSaved()
{
    WriteFile(SettingsFile(), QByteArray(HeaderMemo::kCapacity + 1, 'a'));
    HeaderMemo memo;
    QVERIFY_THROWS_EXCEPTION(Error, memo.LoadHeaderList());
    QCOMPARE(memo.LoadProblem(),
             QString("Vendrik.ini not loaded, built-in list shown (it holds more than 64 KiB)"));
    // Unedited, the list is not saved over the file, which stays unloaded.
    memo.SaveHeaderList();
    QVERIFY(!memo.LoadProblem().isEmpty());
    // Typing over the selection leaves "class=" as the whole text. Now that it is edited, the save
    // may write the file, and that ends the problem.
    memo.selectAll();
    QTest::keyClicks(&memo, "class=");
    memo.SaveHeaderList();
    QCOMPARE(memo.LoadProblem(), QString());

    WriteFile(SettingsFile(), QByteArray(HeaderMemo::kCapacity + 1, 'a'));
    QVERIFY_THROWS_EXCEPTION(Error, memo.LoadHeaderList());
    // The wording differs from the first failure because the editor now holds a list of the user's
    // own, which the failed load leaves in place.
    QCOMPARE(memo.LoadProblem(),
             QString("Vendrik.ini not loaded, list from before shown (it holds more than 64 "
                     "KiB)"));
    QCOMPARE(memo.toPlainText(), QString("class="));
    WriteFile(SettingsFile(), "style=");
    memo.LoadHeaderList();
    QCOMPARE(memo.LoadProblem(), QString());
}

} // namespace vendrik

QTEST_MAIN(vendrik::HeaderMemoTest)
#include "HeaderMemoTest.moc"
