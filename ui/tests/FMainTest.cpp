/*
 * Drives the program's main window as a user would, with clicks, key presses, drops and dialogs,
 * then checks the files written, the texts shown and the settings saved. QtTest runs init before
 * and cleanup after each test row, so a row starts with a new window, an empty temporary folder as
 * the current directory and cleared settings. Modal windows hold up the code that opened them, so
 * a test first queues its answers in a ModalAnswerer, whose timer plays them back while the window
 * is open. Runs go on after OpenFiles returns; tests therefore wait for RunFinished or IsRunning
 * before they read an output.
 */
#include "headers/HeaderText.h"
#include "headers/StartDir.h"
#include "testsupport/TestSupport.h"
#include "ui/ElidedLabel.h"
#include "ui/ErrorBox.h"
#include "ui/FGreed.h"
#include "ui/FMain.h"
#include "ui/Gauge.h"
#include "ui/HeaderMemo.h"
#include "ui/RunSummary.h"
#include "ui/WindowLook.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QAction>
#include <QTreeWidget>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QScrollBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <cerrno>
#include <cmath>
#include <deque>
#include <functional>

namespace {

// A file that cannot be opened reads as "<missing>", while an empty file reads as an empty array.
// A test can so compare "no output was written" and "an empty output was written" with one
// QCOMPARE and tell them apart.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The bytes go out unchanged, since the file is not opened in text mode: tests depend on the exact
// line ends they pass in. QVERIFY in a helper returns from the helper alone, so a failed open is
// recorded as a failure but the calling test still runs on. The file is closed when the function
// returns, before the window reads it.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Answers the modal windows a test opens (the file dialog, the error box), in the order they
// come, each with the next planned action. A modal window nobody planned for is closed, and so
// is one still open after a few seconds, so a broken test fails instead of hanging.
class ModalAnswerer : public QObject
{
public:
    ModalAnswerer()
    {
        // A timer is used because a modal dialog runs its own event loop: the test's code stands
        // still at the click or the close that opened it, but timer events are still delivered
        // there.
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start(20);
    }

    // Actions must be queued before the step that opens their window, and in the order the windows
    // come. They often capture the test's locals by reference or pointer, so those locals must
    // outlive the answerer's polling.
    void Then(std::function<void(QWidget*)> action) { m_plan.push_back(std::move(action)); }
    // Fails in both directions: an action still queued means an expected window did not come, and
    // a nonzero count means that a window came which no action closed. Checking only the queue
    // would miss the second case.
    bool AllAnswered() const { return m_plan.empty() && m_unplanned == 0; }
    int Unplanned() const { return m_unplanned; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Hiding ends the window's turn. Without this reset, a dialog object that is shown again
        // for the next run would still equal m_last, would be taken for one already answered, and
        // would be closed after the wait instead of getting its planned action.
        if (event->type() == QEvent::Hide && watched == m_last) {
            watched->removeEventFilter(this);
            m_last = nullptr;
        }
        // The event is only watched, not consumed; returning true would keep the dialog from
        // handling its own hiding.
        return false;
    }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // With no modal window on screen, the wait starts over, so the time counted against one
        // window is not carried to one that opens after a pause.
        if (modal == nullptr || !modal->isVisible()) {
            m_last = nullptr;
            m_waited = 0;
            return;
        }
        // A window equal to m_last has had its action already. If that action failed to close it,
        // the window falls through to the waiting count below instead of using up the action meant
        // for the next window.
        if (modal != m_last && !m_plan.empty()) {
            // The action is taken off the queue and m_last is set before the action runs, because
            // the action usually closes the window. The Hide event then arrives during the call
            // and clears m_last; setting it afterwards would undo that reset.
            auto action = std::move(m_plan.front());
            m_plan.pop_front();
            m_last = modal;
            m_waited = 0;
            // The same dialog may come back for the next run: once it is hidden, it counts as new.
            modal->installEventFilter(this);
            action(modal);
            return;
        }
        // At one poll per 20 ms, 150 polls make exactly 3000 and do not pass the test; the 151st,
        // 3020, does, so a window gets about three seconds. The count starts again after the
        // close, so a window that refuses to close is counted and closed again three seconds
        // later.
        if (++m_waited * 20 > 3000) {
            ++m_unplanned;
            m_waited = 0;
            modal->close();
        }
    }

    QTimer m_timer;
    std::deque<std::function<void(QWidget*)>> m_plan;
    // Used only for comparison and never dereferenced, and not owned here: the window belongs to
    // the code that opened it.
    QWidget* m_last = nullptr;
    int m_waited = 0;
    int m_unplanned = 0;
};

// Picks `path` in the file dialog, as a user typing it and pressing Open.
std::function<void(QWidget*)> Choose(const QString& path)
{
    // The path is captured by value, because the action runs later, from the answerer's timer,
    // when the caller's string may be gone. The QVERIFY checks inside leave the action and not the
    // test; the dialog then stays open until the answerer closes it and counts it as unplanned.
    return [path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        // Typed into the file-name field, which has the focus as it does for a user typing: only
        // then does the dialog drop the file it offered in favour of the typed one.
        auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(field != nullptr);
        dialog->activateWindow();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->setText(path);
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the call
        // through the base class still runs the file dialog's own version, which checks and
        // completes the typed name.
        static_cast<QDialog*>(dialog)->accept();
    };
}

// Closes the error box with OK, noting its title and text.
std::function<void(QWidget*)> ReadErrorBox(QString* title, QString* text)
{
    // Only the pointers are captured, so both strings must still exist when the box opens. The
    // tests declare them before the answerer, which is therefore destroyed first.
    return [title, text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        *title = box->windowTitle();
        *text = box->text();
        QCOMPARE(box->icon(), QMessageBox::Critical);
        // QIcon has no comparison of its own, so both icons are drawn at 16 pixels and compared as
        // images. Converting both to one pixel format keeps a mere difference in storage from
        // counting as a different icon.
        const auto image = [](const QIcon& icon) {
            return icon.pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32);
        };
        QCOMPARE(image(box->windowIcon()), image(vendrik::ProgramIcon()));
        box->button(QMessageBox::Ok)->click();
    };
}

// Closes the warning box with OK, noting its text.
std::function<void(QWidget*)> ReadWarningBox(QString* text)
{
    // The icon check is what separates this from ReadErrorBox: a problem that leaves a cleaned
    // page in place is expected as a warning, one that ends the run or the save as a critical box.
    return [text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        *text = box->text();
        QCOMPARE(box->icon(), QMessageBox::Warning);
        box->button(QMessageBox::Ok)->click();
    };
}

// Answers the message box named `boxName`, noting its text: with its Cancel button for
// "Cancel", else with its button named `answer`.
std::function<void(QWidget*)> AnswerBox(const QString& boxName, const QString& answer,
                                        QString* text)
{
    // Checking the box's object name first makes a different question fail by name, rather than at
    // a button that is not there. Cancel is looked up as a standard button, the others by the
    // object names their boxes give them.
    return [boxName, answer, text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        QCOMPARE(box->objectName(), boxName);
        *text = box->text();
        if (answer == "Cancel") {
            box->button(QMessageBox::Cancel)->click();
        } else {
            box->findChild<QPushButton*>(answer)->click();
        }
    };
}

// The system's words for a file that is not there, and for a folder where a file should be, as
// the file layer puts them in its messages.
QString NotFoundText()
{
    return QString::fromStdString(vendrik::test::SystemText(ENOENT, 2 /* ERROR_FILE_NOT_FOUND */));
}

// Two codes go in, one for each family of systems, because the wording comes from the system and
// differs between them; the tests compare against these words instead of fixed text.
QString IsAFolderText()
{
    return QString::fromStdString(vendrik::test::SystemText(EISDIR, 267 /* ERROR_DIRECTORY */));
}

// The program's own settings, where the window keeps its mode boxes: on Windows an INI file of
// the user's profile, never the registry.
QSettings ProgramSettings()
{
#ifdef Q_OS_WIN
    // QSettings is a QObject and cannot be copied. Returning it by value works because the object
    // is built directly in the caller's place, so the return must stay an unnamed temporary and
    // not become a named local variable.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vendrik"),
                     QStringLiteral("Settings"));
#else
    return QSettings(QStringLiteral("Vendrik"), QStringLiteral("Vendrik"));
#endif
}

} // namespace

// QtTest finds the private slots by name: initTestCase runs once, a slot ending in _data fills the
// table for the slot of the same name, and that slot then runs once per table row. The ordinary
// private methods are helpers and are not run as tests.
class FMainTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void errorTextGetsFullStop_data();
    void errorTextGetsFullStop();
    void titleComesFromExecutableName_data();
    void titleComesFromExecutableName();

    void cleansTheChosenFileIntoTheOutputName();
    void outputNameIsTakenAtTheClick();
    void cancelledDialogChangesNothing();
    void ctrlOStartsARunFromEveryField_data();
    void ctrlOStartsARunFromEveryField();
    void failedRunShowsErrorAndProgramGoesOn();
    void fullDiskIsShownWithItsReasonAndKeepsTheOldOutput();
    void droppedFiles_data();
    void droppedFiles();
    void fileNotHtmlOnTheCommandLineIsRefused();
    void firstShowLoadsDefaultsAndCloseSavesThem();
    void failedSaveKeepsTheWindowOpen();
    void listAtTheCapacityComesBackWhole();
    void listTooLargeToLoadIsKeptBesideTheNewOne();
    void listThatFailedToLoadStaysNamedInTheStatusBar();
    void recentFilesHoldTheCleanedFilesAndCanBeCleared();
    void labelsShowTheirWholeText();
    void focusStartsInEdit1AndTabsThroughTheFields();
    void fieldsGrowWithTheWindowAndTheStatusBarFollows();
    void windowComesBackWhereItWasLeft();
    void windowLargerThanTheScreenIsFittedToIt_data();
    void windowLargerThanTheScreenIsFittedToIt();
    void helpTextReadsInEveryPalette_data();
    void helpTextReadsInEveryPalette();
    void everyControlIsNamedForAScreenReader();
    void dragShowsWhereThePagesGo_data();
    void dragShowsWhereThePagesGo();
    void editorFrameShowsTheFocus();
    void fileDialogShowsWholeColumnsAndKeepsItsSize();
    void fileDialogListsTheFolderAsItIsNow();
    void windowKeepsEveryControlAboveThePaintedStatusBar();
    void modeBoxesSitInARowBelowTheEditors();
    void modeBoxesComeFromTheSettingsAndGoBackToThem();
    void bothBoxesCleanAnLfFileCompletely();
    void summaryNamesTheBoxesThatWouldHelp();
    void runawayValueIsShownInAWarningBox();
    void pageLeftHiddenIsShownWithTheCure();
    void quotedPrintableArchiveIsRefused();
    void severalFilesGoIntoTheOutputFolderUnderTheirOwnNames();
    void batchWithNothingCleanedSaysSo();
    void batchCleansThePagesThatReadOtherwiseCompletely();
    void batchAsksOnceBeforeReplacingFiles_data();
    void batchAsksOnceBeforeReplacingFiles();
    void stoppedRunKeepsTheOldOutput_data();
    void stoppedRunKeepsTheOldOutput();
    void stoppedBatchKeepsTheFilesDone();
    void filesThatComeDuringARunWaitForIt();
    void closeWithoutSavingEndsAFailedSave();
    void listChangedMeanwhileIsNotLost_data();
    void listChangedMeanwhileIsNotLost();
    void recommendedRulesAreOneUndoStep();
    void outputRowNamesTheOutput();
    void pageThatReadsOtherwiseIsAskedAbout_data();
    void pageThatReadsOtherwiseIsAskedAbout();

private:
    // Looks the box up in the current m_form at each call. Some tests build a second window
    // halfway, and a pointer kept from the first would then point to a deleted control.
    QCheckBox* Box(const char* name) const { return m_form->findChild<QCheckBox*>(name); }
    TElidedLabel* SummaryPanel() const { return m_form->findChild<TElidedLabel*>("SummaryPanel"); }
    // Gives a path inside the test's own folder whether or not the file exists, so it also serves
    // for outputs that are expected to be absent.
    QString Path(const QString& name) const { return m_dir->filePath(name); }
    vendrik::HeaderMemo* Memo1() const { return m_form->findChild<vendrik::HeaderMemo*>("Memo1"); }
    // Clicks the folder button and waits for the run it starts, if any, to end.
    void ClickOpen()
    {
        QTest::mouseClick(m_form->findChild<QToolButton*>("SpeedButton1"), Qt::LeftButton);
        // If the dialog was cancelled, no run starts and this holds at once. The limit is raised
        // to 20 seconds from the 5 that QTRY_VERIFY allows, so that a slow machine does not fail a
        // run that is merely long.
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->IsRunning(), 20000);
    }

    // The working directory belongs to the whole process. It is noted before each row and put back
    // afterwards, so that the temporary folder can be removed and the next row does not start in a
    // deleted one.
    QString m_oldCurrent;
    // Lives as long as the test object, unlike m_dir: the settings path is set once for the
    // process and must stay valid for all rows. The contents are cleared in init instead.
    std::unique_ptr<QTemporaryDir> m_settingsDir;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Tests may replace this to act as a second start of the program. The replacement gets no
    // progress window unless the test calls SetProgressWindow for it.
    std::unique_ptr<TForm1> m_form;
    // Not deleted here. It is made for the first window of a row and is not renewed when a test
    // builds another m_form, so a test that does so must not use it from then on.
    TGreed* m_greed = nullptr;
};

// The steps here act on the whole process and must be finished before init builds the first
// window, since settings objects that already exist do not follow a later change of path.
void FMainTest::initTestCase()
{
    // The program's own settings go to a folder of the test's, never to the user's.
    m_settingsDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_settingsDir->isValid());
    // Both formats are redirected because ProgramSettings uses the native one on most systems and
    // the INI one on Windows. Redirecting just one would let the tests on the other system write
    // to the real user's settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir->path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir->path());
    // The tests type into Qt's own file dialog. Windows' dialog, which the program shows there,
    // is another process's window that a test cannot reach.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void FMainTest::init()
{
    // Window geometry, mode boxes and recent files are stored by the rows before. Clearing them
    // before the window is built keeps, for instance, a ticked "Keep line ends" from changing the
    // expected outputs of the next test.
    ProgramSettings().clear();
    m_oldCurrent = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Done before the window is built: the tests expect "out.htm" and Vendrik.ini, both named
    // without a folder, to land in this directory.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_form = std::make_unique<TForm1>();
    m_greed = new TGreed(m_form.get());
    m_form->SetProgressWindow(m_greed);
}

void FMainTest::cleanup()
{
    // Set by the two tests that stop a run. It is undone here and not in those tests, because
    // cleanup also runs after a failed check has left the test early.
    qunsetenv("VENDRIK_CLEANING_THREADS");
    // The order matters. The window goes first, while its folder is still there; then the process
    // leaves the folder; then the folder is deleted. Windows refuses to remove a directory that is
    // some process's current one.
    m_form.reset();
    QDir::setCurrent(m_oldCurrent);
    m_dir.reset();
}

void FMainTest::errorTextGetsFullStop_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("shown");
    // The rows together fit a cut at the code of the full stop, 46. A slash (47), digits and a
    // colon (58) get a stop added; a comma (44), a closing bracket (41) and a space (32) do not,
    // nor does the full stop itself.
    QTest::newRow("after a digit") << QByteArray("Value must be between 1 and 2147483647")
                                   << QByteArray("Value must be between 1 and 2147483647.");
    QTest::newRow("after a letter") << QByteArray("Stream write error") << QByteArray("Stream write error.");
    QTest::newRow("after a colon") << QByteArray("a:") << QByteArray("a:.");
    QTest::newRow("after a slash") << QByteArray("Cannot open file /tmp/") << QByteArray("Cannot open file /tmp/.");
    // In UTF-8 the last letter is the two bytes 208 and 187, so the function sees 187 as the last
    // char. Where char is signed that value is negative, and a plain comparison would put it below
    // the full stop and add nothing.
    QTest::newRow("after a byte above 127") << QByteArray("файл") << QByteArray("файл.");
    QTest::newRow("not after a full stop") << QByteArray("Done.") << QByteArray("Done.");
    QTest::newRow("not after a comma") << QByteArray("a,") << QByteArray("a,");
    QTest::newRow("not after a bracket") << QByteArray("(a)") << QByteArray("(a)");
    QTest::newRow("not after a space") << QByteArray("a ") << QByteArray("a ");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void FMainTest::errorTextGetsFullStop()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, shown);
    // Compared as bytes and not as text, so that a stop put into the middle of a multi-byte letter
    // would show as a difference.
    QCOMPARE(QByteArray::fromStdString(vendrik::WithFullStop(message.toStdString())), shown);
}

void FMainTest::titleComesFromExecutableName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    // A small first letter stays small: the title is not capitalised, only what follows the first
    // letter is lowered, as the next row shows.
    QTest::newRow("plain") << "vendrik" << "vendrik";
    QTest::newRow("capital kept, rest lowered") << "VenDRIK" << "Vendrik";
    // The cut is at the first dot, not the last: cutting just the extension would give
    // "Vendrik.app".
    QTest::newRow("cut at first dot") << "Vendrik.App.exe" << "Vendrik";
    // Needs Unicode case rules. Lowering only the letters A to Z would leave this name unchanged.
    QTest::newRow("non-ASCII lowered") << "ЧИСТКА.exe" << "Чистка";
}

void FMainTest::titleComesFromExecutableName()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QCOMPARE(vendrik::ApplicationTitle(name), title);
}

void FMainTest::cleansTheChosenFileIntoTheOutputName()
{
    const QString input = Path("report.htm");
    // The input ends without a line end, yet the expected output closes its last line with CR LF.
    // The same addition shows in the other classic runs of this suite, so "<span>x</span>" is
    // expected as "x" plus CR LF.
    WriteFile(input, "<p class=MsoNormal style=\"margin:0cm\"><span lang=EN-US>Text<o:p></o:p></span></p>\r\n"
                     "<td class=xl24 x:num=\"5\">5</td>");
    m_form->show();
    auto* edit2 = m_form->findChild<QLineEdit*>("Edit2");
    QCOMPARE(edit2->text(), QString("out.htm"));
    edit2->clear();
    QTest::keyClicks(edit2, "clean.htm");

    ModalAnswerer answerer;
    answerer.Then(Choose(input));
    ClickOpen();

    QVERIFY(answerer.AllAnswered());
    QCOMPARE(m_form->findChild<QLineEdit*>("Edit1")->text(), QDir::toNativeSeparators(input));
    // A relative output name lands in the current directory.
    QCOMPARE(ReadFile(Path("clean.htm")), QByteArray("<p >Text</p>\r\n<td =\"5\">5</td>\r\n"));
    QVERIFY(!m_greed->isVisible());
    QVERIFY(m_form->isVisible());
}

void FMainTest::outputNameIsTakenAtTheClick()
{
    const QString input = Path("in.htm");
    WriteFile(input, "<span>x</span>");
    m_form->show();
    auto* edit2 = m_form->findChild<QLineEdit*>("Edit2");
    edit2->setText(Path("first.htm"));

    ModalAnswerer answerer;
    // The output name is changed while the dialog is open, between the click and the choice. If
    // the name were read after the dialog, the first run would write second.htm; the checks below
    // ask for first.htm and for second.htm to be absent.
    answerer.Then([&](QWidget* dialog) {
        edit2->setText(Path("second.htm"));
        Choose(input)(dialog);
    });
    ClickOpen();
    QCOMPARE(ReadFile(Path("first.htm")), QByteArray("x\r\n"));
    QVERIFY(!QFile::exists(Path("second.htm")));

    // The dialog comes back with the last file name and filter chosen.
    QString offeredName;
    QString offeredFilter;
    answerer.Then([&](QWidget* dialog) {
        auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
        offeredName = fileDialog->findChild<QLineEdit*>("fileNameEdit")->text();
        offeredFilter = fileDialog->selectedNameFilter();
        Choose(input)(dialog);
    });
    // The field still holds the name typed during the first dialog, so this second click is the
    // one that takes second.htm.
    ClickOpen();
    QCOMPARE(ReadFile(Path("second.htm")), QByteArray("x\r\n"));
    QVERIFY(answerer.AllAnswered());
    QCOMPARE(QFileInfo(offeredName).fileName(), QString("in.htm"));
    QCOMPARE(offeredFilter, QString("Web pages (*.htm *.html)"));
}

void FMainTest::cancelledDialogChangesNothing()
{
    WriteFile(Path("out.htm"), "old result");
    m_form->show();
    auto* edit1 = m_form->findChild<QLineEdit*>("Edit1");
    edit1->setText("previous choice");

    ModalAnswerer answerer;
    // Reject is what Cancel and Esc lead to. Neither the field showing the last choice nor the old
    // output may change, so the output must not be opened or emptied before a file has been
    // chosen.
    answerer.Then([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    ClickOpen();

    QVERIFY(answerer.AllAnswered());
    QCOMPARE(edit1->text(), QString("previous choice"));
    QCOMPARE(ReadFile(Path("out.htm")), QByteArray("old result"));
}

void FMainTest::ctrlOStartsARunFromEveryField_data()
{
    QTest::addColumn<QString>("field");
    // These are the four fields that can hold the typing focus. Each gets its own row, and so its
    // own window, because a field may treat the key differently from the window around it.
    for (const char* field : {"Edit1", "Memo1", "Edit2", "Memo2"}) {
        QTest::newRow(field) << field;
    }
}

void FMainTest::ctrlOStartsARunFromEveryField()
{
    QFETCH(QString, field);
    WriteFile(Path("in.htm"), "<span lang=RU>a</span>");
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QVERIFY(m_form->findChild<QToolButton*>("SpeedButton1")->toolTip().contains("Ctrl+O"));
    auto* focused = m_form->findChild<QWidget*>(field);
    focused->setFocus();
    QTRY_VERIFY(focused->hasFocus());

    ModalAnswerer answerer;
    answerer.Then(Choose(Path("in.htm")));
    // A text field is offered a key before the window's shortcuts are tried and can claim it for
    // itself. Sending the key to the focused field, and not to the window, is what tests that
    // Ctrl+O gets through.
    QTest::keyClick(focused, Qt::Key_O, Qt::ControlModifier);
    QTRY_VERIFY(!m_form->IsRunning());

    QVERIFY(answerer.AllAnswered());
    QCOMPARE(m_form->findChild<QLineEdit*>("Edit1")->text(), QDir::toNativeSeparators(Path("in.htm")));
    QCOMPARE(ReadFile(Path("out.htm")), QByteArray("a\r\n"));
}

void FMainTest::failedRunShowsErrorAndProgramGoesOn()
{
    WriteFile(Path("out.htm"), "old result");
    m_form->show();
    // A name typed without an extension gets ".htm".
    const QString missing = Path("missing.htm");

    QString title;
    QString text;
    ModalAnswerer answerer;
    answerer.Then(Choose(Path("missing")));
    // Planned after the file dialog, because the missing file is noticed only once the run tries
    // to open it. Were the dialog itself to refuse the name, this action would meet no error box
    // and the test would fail.
    answerer.Then(ReadErrorBox(&title, &text));
    ClickOpen();

    QVERIFY(answerer.AllAnswered());
    // The rule of titleComesFromExecutableName applied to the test program's own name: the capital
    // F is kept and the rest is lowered.
    QCOMPARE(title, QString("Fmaintest"));
    // The same words as vendrik-clean's, the system's reason included.
    QCOMPARE(text, "Cannot open file " + QDir::toNativeSeparators(missing) + ": " + NotFoundText() +
                       ".");
    QCOMPARE(ReadFile(Path("out.htm")), QByteArray("old result"));
    QVERIFY(m_form->isVisible());

    // The program goes on: the next run works.
    WriteFile(Path("in.htm"), "a<o:p></o:p>b");
    // The same answerer serves again: its queue is empty and no window was unplanned, so a new
    // action can simply be added. The file dialog counts as new because it was hidden in between.
    answerer.Then(Choose(Path("in.htm")));
    ClickOpen();
    QVERIFY(answerer.AllAnswered());
    QCOMPARE(ReadFile(Path("out.htm")), QByteArray("ab\r\n"));
}

void FMainTest::droppedFiles_data()
{
    QTest::addColumn<QString>("target"); // where the files are dropped
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("taken");       // the window takes the drag
    QTest::addColumn<bool>("cleaned");     // in.htm is cleaned into out.htm
    QTest::addColumn<QString>("message");  // what the window then says, if anything

    QTest::newRow("one .htm file on the window is cleaned")
        << "Form1" << QStringList{"in.htm"} << true << true << QString();
    QTest::newRow("one .HTML file, any case, on the header list")
        << "Memo1" << QStringList{"IN.HTML"} << true << true << QString();
    QTest::newRow("on the output name field")
        << "Edit2" << QStringList{"in.htm"} << true << true << QString();
    QTest::newRow("on the help text")
        << "Memo2" << QStringList{"in.htm"} << true << true << QString();
    QTest::newRow("a file that cannot be opened: the run's own error")
        << "Edit1" << QStringList{"missing.htm"} << true << false
        << "Cannot open file %1: " + NotFoundText() + ".";
    // From the start folder, each would be cleaned into itself: the window asks for a folder.
    QTest::newRow("several files are taken, each cleaned under its own name")
        << "Form1" << QStringList{"in.htm", "IN.HTML"} << true << false << QString();
    QTest::newRow("several files on a field, the same")
        << "Memo1" << QStringList{"in.htm", "IN.HTML"} << true << false << QString();
    QTest::newRow("of pages and other files, the pages are cleaned and the rest named")
        << "Form1" << QStringList{"notes.txt", "in.htm"} << true << true
        << "Only .htm and .html files are cleaned; this file is left as it is:\n%1";
    QTest::newRow("the same on a field")
        << "Memo2" << QStringList{"notes.txt", "in.htm"} << true << true
        << "Only .htm and .html files are cleaned; this file is left as it is:\n%1";
    QTest::newRow("a file that is not HTML is not taken")
        << "Form1" << QStringList{"notes.txt"} << false << false << QString();
    QTest::newRow("nor taken by a field as text")
        << "Edit2" << QStringList{"notes.txt"} << false << false << QString();
}

void FMainTest::droppedFiles()
{
    QFETCH(QString, target);
    QFETCH(QStringList, files);
    QFETCH(bool, taken);
    QFETCH(bool, cleaned);
    QFETCH(QString, message);

    WriteFile(Path("in.htm"), "<p class=MsoNormal>in</p>");
    // The two pages keep apart even on a file system that ignores case, because one ends in "htm"
    // and the other in "HTML". Their contents differ as well, so the output shows which one was
    // read.
    WriteFile(Path("IN.HTML"), "<p class=MsoNormal>IN</p>");
    WriteFile(Path("notes.txt"), "<p class=MsoNormal>notes</p>");
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    auto* edit1 = m_form->findChild<QLineEdit*>("Edit1");
    auto* edit2 = m_form->findChild<QLineEdit*>("Edit2");
    const QString listBefore = Memo1()->toPlainText();

    QWidget* widget = m_form->findChild<QWidget*>(target);
    // findChild searches below the window and does not return the window itself, so the row name
    // "Form1" finds nothing here and stands for the window.
    if (widget == nullptr) {
        widget = m_form.get();
    }
    if (auto* scrollArea = qobject_cast<QAbstractScrollArea*>(widget)) {
        widget = scrollArea->viewport(); // where a drag over an editor arrives
    }
    QList<QUrl> urls;
    for (const QString& file : files) {
        urls += QUrl::fromLocalFile(Path(file));
    }
    QMimeData data;
    data.setUrls(urls);
    const QPoint place = widget->rect().center();
    // Move and link are offered next to copy on purpose: the check further down that copy was
    // chosen would prove nothing if copy were the only choice.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

    QString title;
    QString shown;
    ModalAnswerer answerer;
    QVERIFY(QDir(m_dir->path()).mkdir("clean"));
    const auto pageCount =
        std::count_if(files.begin(), files.end(), [](const QString& file) { return !file.endsWith(".txt"); });
    // With several pages the folder question comes before anything is cleaned, so its answer is
    // queued ahead of a possible message. The folder "clean" is made first because the answer
    // picks an existing directory.
    if (pageCount > 1 && taken) {
        answerer.Then([&](QWidget* modal) {
            QCOMPARE(modal->objectName(), QString("OutputFolderDialog"));
            Choose(Path("clean"))(modal);
        });
    }
    if (!message.isEmpty()) {
        answerer.Then([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            shown = box->text();
            box->button(QMessageBox::Ok)->click();
        });
    }
    QDragEnterEvent enter(place, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    QCOMPARE(enter.isAccepted(), taken);
    if (taken) {
        QCOMPARE(enter.dropAction(), Qt::CopyAction); // never a move: the files stay where they are
        QDropEvent drop(QPointF(place), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &drop);
        QVERIFY(drop.isAccepted());
        // The field's text is awaited along with the end of the run. IsRunning alone could be
        // false simply because the run had not begun when the drop returned, and the checks would
        // then read files too early.
        QTRY_VERIFY(!edit1->text().isEmpty() && !m_form->IsRunning() && answerer.AllAnswered());
    } else {
        // A drop is sent although the drag was refused, since a real source may not hold back. The
        // window must refuse this event too, or the source would believe that its files had been
        // copied.
        QDropEvent drop(QPointF(place), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &drop);
        // Not reported to the source as copied.
        QVERIFY(!drop.isAccepted());
        // Nothing is expected to happen, so there is no condition to wait for; the pause gives a
        // run started by mistake the time to leave traces for the checks below.
        QTest::qWait(50);
    }

    // in.htm and IN.HTML say "in" and "IN"; only pages are cleaned.
    QStringList pages;
    QStringList paths;
    for (const QString& file : files) {
        if (!file.endsWith(".txt")) {
            pages += file;
            paths += QDir::toNativeSeparators(Path(file));
        }
    }
    // The first two letters of the file name are the page's text: "in.htm" gives "<p >in</p>" and
    // "IN.HTML" gives "<p >IN</p>". Without a page in the row, value(0) gives an empty string, and
    // the line is not used because such a row expects no output.
    const QByteArray expected =
        "<p >" + pages.value(0).left(2).toUtf8() + "</p>\r\n";
    QCOMPARE(ReadFile(Path("out.htm")), cleaned ? expected : QByteArray("<missing>"));
    if (pageCount > 1 && taken) {
        QCOMPARE(ReadFile(Path("clean/in.htm")), QByteArray("<p >in</p>\r\n"));
        QCOMPARE(ReadFile(Path("clean/IN.HTML")), QByteArray("<p >IN</p>\r\n"));
    }
    // A single path is shown bare, several are each put in quotes with a space between, as in
    // "/t/in.htm" "/t/IN.HTML". A refused drop leaves the field empty, as it was.
    const QString shownInput = !taken ? QString()
                               : paths.size() == 1 ? paths.first()
                                                   : '"' + paths.join("\" \"") + '"';
    QCOMPARE(edit1->text(), shownInput);
    // The %1 in a message is filled with the first file of the row. Rows that expect a message
    // must therefore list the file it names first, as "notes.txt" stands before "in.htm".
    QCOMPARE(shown, QString(message).replace("%1", QDir::toNativeSeparators(Path(files.first()))));
    QCOMPARE(answerer.Unplanned(), 0);
    QCOMPARE(edit2->text(), QString("out.htm"));
    QCOMPARE(Memo1()->toPlainText(), listBefore);
}

void FMainTest::fileNotHtmlOnTheCommandLineIsRefused()
{
    // As a drop refuses it; the HTML files named with it are cleaned.
    WriteFile(Path("notes.txt"), "<span>x</span>");
    WriteFile(Path("in.htm"), "<span>y</span>");
    m_form->show();
    QString text;
    ModalAnswerer answerer;
    answerer.Then(ReadWarningBox(&text));
    // This takes the same way in as the names given when the program starts. The text file is
    // reported, and the page beside it still makes an ordinary single run with out.htm as its
    // output.
    m_form->OpenFiles({Path("notes.txt"), Path("in.htm")});
    QTRY_VERIFY(!m_form->IsRunning() && answerer.AllAnswered());
    QCOMPARE(text, "Only .htm and .html files are cleaned; this file is left as it is:\n" +
                       QDir::toNativeSeparators(Path("notes.txt")));
    QCOMPARE(m_form->findChild<QLineEdit*>("Edit1")->text(), QDir::toNativeSeparators(Path("in.htm")));
    QCOMPARE(ReadFile(Path("out.htm")), QByteArray("y\r\n"));
    QCOMPARE(ReadFile(Path("notes.txt")), QByteArray("<span>x</span>"));
}

void FMainTest::fullDiskIsShownWithItsReasonAndKeepsTheOldOutput()
{
    QVERIFY(QDir(m_dir->path()).mkdir("small"));
    // A file system of 64 KiB gives a real "disk full" from the system. Mounting needs rights that
    // a test run may lack, hence the skip with the reason.
    const vendrik::test::ScopedMount disk("tmpfs", "tmpfs", Path("small").toStdString(),
                                          "size=64k");
    if (!disk.Mounted()) {
        QSKIP(disk.Why().c_str());
    }
    QByteArray html;
    // Cleaning leaves about 50 of the 65 bytes of each line, so the 1 MiB page still needs some
    // 790 KiB. That overruns the 64 KiB disk many times over, whatever the file system needs for
    // itself.
    while (html.size() < 1024 * 1024) {
        html += "<p class=MsoNormal>A line of text that fills the small disk</p>\r\n";
    }
    WriteFile(Path("in.htm"), html);
    WriteFile(Path("small/out.htm"), "old result");
    m_form->findChild<QLineEdit*>("Edit2")->setText(Path("small/out.htm"));
    m_form->show();

    QString title;
    QString text;
    ModalAnswerer answerer;
    answerer.Then(Choose(Path("in.htm")));
    answerer.Then(ReadErrorBox(&title, &text));
    ClickOpen();

    QVERIFY(answerer.AllAnswered());
    QCOMPARE(text, QString("Stream write error: No space left on device."));
    QCOMPARE(ReadFile(Path("small/out.htm")), QByteArray("old result"));
    // Besides the old output nothing may lie in the folder, hidden files included: a half-written
    // file left behind would go on filling the disk.
    QCOMPARE(QDir(Path("small")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"out.htm"});
}

void FMainTest::firstShowLoadsDefaultsAndCloseSavesThem()
{
    const QString settings = Path("Vendrik.ini");
    m_form->show();
    QCOMPARE(m_form->findChild<vendrik::HeaderMemo*>("Memo1")->DisplayedHeaders(),
             vendrik::DefaultHeaders());
    QVERIFY(!QFile::exists(settings));

    // Closing saves the list even when nothing was changed, and from the start directory even
    // when the current directory has moved.
    QDir::setCurrent(QDir::tempPath());
    QVERIFY(m_form->close());
    QByteArray expected;
    // The saved form is one header per line, with CR LF after the last one too, on whatever system
    // the test runs.
    for (const std::string& header : vendrik::DefaultHeaders()) {
        expected += QByteArray::fromStdString(header) + "\r\n";
    }
    QCOMPARE(ReadFile(settings), expected);

    // This list has no line end after its last header. Showing and closing again must give back
    // the same bytes, so closing may neither add the missing line end nor write the list shown
    // before.
    WriteFile(settings, "keep\r\nthis");
    m_form->show();
    QVERIFY(m_form->close());
    QCOMPARE(ReadFile(settings), QByteArray("keep\r\nthis"));
}

void FMainTest::failedSaveKeepsTheWindowOpen()
{
    // A directory of the file's name blocks the save on each system and for each user. Taking away
    // write permission would not do, because an administrator's process may write regardless.
    QVERIFY(QDir(m_dir->path()).mkdir("Vendrik.ini"));
    m_form->show();

    QString title;
    QString text;
    ModalAnswerer answerer;
    answerer.Then(ReadErrorBox(&title, &text));
    QVERIFY(!m_form->close());
    QVERIFY(answerer.AllAnswered());
    QCOMPARE(text, QString::fromStdString("Cannot create file " + vendrik::SettingsPath() + ": ") +
                       IsAFolderText() + ".");
    QVERIFY(m_form->isVisible());

    // Every further attempt says so again, until the way is clear.
    answerer.Then(ReadErrorBox(&title, &text));
    QVERIFY(!m_form->close());
    QVERIFY(answerer.AllAnswered());
    QVERIFY(QDir(m_dir->path()).rmdir("Vendrik.ini"));
    QVERIFY(m_form->close());
}

// A list of real headers, `size` bytes long.
QByteArray HeaderListOfSize(qsizetype size)
{
    QByteArray list;
    // A full line has 17 bytes. The loop stops with 2 to 18 bytes still to go, which one last
    // header of x's fills without a line end. For a size of 100 it adds five lines, 85 bytes, and
    // then 15 x's.
    while (list.size() + 18 < size) {
        list += "class=MsoNormal\r\n";
    }
    return list + QByteArray(size - list.size(), 'x');
}

void FMainTest::listAtTheCapacityComesBackWhole()
{
    const QByteArray list = HeaderListOfSize(vendrik::HeaderMemo::kCapacity);
    WriteFile(Path("Vendrik.ini"), list);
    ModalAnswerer answerer; // no message is expected, and one that comes counts as unplanned
    m_form->show();
    Memo1()->moveCursor(QTextCursor::End);
    // The list fills the memo exactly, so neither letter has room. The file read back must equal
    // the one written before, which shows that the typing was turned away and nothing of the old
    // text was cut.
    QTest::keyClicks(Memo1(), "ab");
    QVERIFY(m_form->close());
    QCOMPARE(ReadFile(Path("Vendrik.ini")), list);

    // The next start shows the whole list without a word.
    m_form = std::make_unique<TForm1>();
    m_form->show();
    QCOMPARE(answerer.Unplanned(), 0);
    QCOMPARE(Memo1()->SavedSize(), vendrik::HeaderMemo::kCapacity);
}

void FMainTest::listTooLargeToLoadIsKeptBesideTheNewOne()
{
    // What an earlier version could save: two bytes past the capacity.
    const QString settings = Path("Vendrik.ini");
    const QByteArray list = HeaderListOfSize(vendrik::HeaderMemo::kCapacity + 2);
    WriteFile(settings, list);

    QString title;
    QString text;
    ModalAnswerer answerer;
    answerer.Then(ReadErrorBox(&title, &text));
    m_form->show();
    QVERIFY(answerer.AllAnswered());
    QCOMPARE(text, "Text exceeds memo capacity. The file is left as it was. If you change the "
                   "list, the file is copied to " + QDir::toNativeSeparators(settings)
                       + ".bak before the new list is saved.");

    Memo1()->moveCursor(QTextCursor::End);
    QTest::keyClick(Memo1(), Qt::Key_A);
    QVERIFY(m_form->close());
    // The copy must be byte for byte the file that could not be loaded, including the part beyond
    // the capacity, as this is now the sole place where the user's own list still exists.
    QCOMPARE(ReadFile(settings + ".bak"), list);
    // The typed letter lands at the end of the last built-in header, turning "</o:p" into
    // "</o:pa". It shows that the edited list is what gets saved, and no line end is added after
    // it.
    QCOMPARE(ReadFile(settings),
             QByteArray("style=\"\r\nclass=\"\r\n<span\r\n</span\r\n<o:p\r\n</o:pa"));
}

// The error box goes after one click, and the editor's list looks like any other: the status bar
// says which list it is until the file loads, whatever runs sum themselves up meanwhile.
void FMainTest::listThatFailedToLoadStaysNamedInTheStatusBar()
{
    const QString settings = Path("Vendrik.ini");
    WriteFile(settings, HeaderListOfSize(vendrik::HeaderMemo::kCapacity + 2));
    QString title;
    QString text;
    ModalAnswerer answerer;
    answerer.Then(ReadErrorBox(&title, &text));
    m_form->show();
    QVERIFY(answerer.AllAnswered());
    auto* problem = m_form->findChild<TElidedLabel*>("ListProblemPanel");
    QVERIFY(problem != nullptr && problem->isVisible());
    const QString expected =
        "Vendrik.ini not loaded, built-in list shown (it holds more than 64 KiB)";
    QCOMPARE(problem->text(), expected);
    // Its tool tip names the file by its whole path.
    QVERIFY(problem->toolTip().contains(QDir::toNativeSeparators(settings)));
    // Beside the run summaries, not over them.
    QVERIFY(m_form->findChild<QStatusBar*>("StatusBar1")->rect().contains(problem->geometry()));
    QVERIFY(!problem->geometry().intersects(SummaryPanel()->geometry()));

    WriteFile(Path("in.htm"), "a<o:p></o:p>b");
    // The spy is set up before the run starts. OpenFiles returns while the run is still going, and
    // a signal sent before the spy existed would not be counted.
    QSignalSpy finished(m_form.get(), &TForm1::RunFinished);
    m_form->OpenFiles({Path("in.htm")});
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(SummaryPanel()->text().startsWith("Removed "));
    QVERIFY(problem->isVisible());
    QCOMPARE(problem->text(), expected);

    // Shown again with a file that loads, the window has nothing more to say about it.
    m_form->hide();
    WriteFile(settings, "<o:p\r\n");
    m_form->show();
    // The editor's text separates lines with a single newline, so CR LF in the file shows as "\n"
    // here. CR LF comes back when the list is saved.
    QCOMPARE(Memo1()->toPlainText(), QString("<o:p\n"));
    QVERIFY(!problem->isVisible());
}

// Only files that were cleaned come back under File > Recent files; its last entry empties it.
void FMainTest::recentFilesHoldTheCleanedFilesAndCanBeCleared()
{
    auto* recent = m_form->findChild<QMenu*>("RecentMenu");
    // Reads the stored list afresh at each call and not the menu, so the checks see what the next
    // start of the program would find.
    const auto recentFiles = [] { return ProgramSettings().value("Files/recent").toStringList(); };
    m_form->show();
    QVERIFY(!recent->isEnabled());

    QString title;
    QString text;
    ModalAnswerer answerer;
    answerer.Then(ReadErrorBox(&title, &text));
    QSignalSpy finished(m_form.get(), &TForm1::RunFinished);
    m_form->OpenFiles({Path("missing.htm")});
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(answerer.AllAnswered());
    QCOMPARE(recentFiles(), QStringList());
    QVERIFY(!recent->isEnabled());

    QVERIFY(QDir(m_dir->path()).mkpath("clean"));
    WriteFile(Path("a.htm"), "<span>a</span>");
    WriteFile(Path("b.htm"), "<span>b</span>");
    // Already in the output folder: refused.
    WriteFile(Path("clean/c.htm"), "<span>c</span>");
    m_form->findChild<QLineEdit*>("Edit2")->setText("clean/out.htm");
    m_form->OpenFiles({Path("a.htm"), Path("missing.htm"), Path("clean/c.htm"), Path("b.htm")});
    QTRY_COMPARE(finished.count(), 2);
    // The newest file comes first, so b stands before a although a was cleaned first. The missing
    // file and the one already in the output folder were part of the same batch but were not
    // cleaned, and so are left out.
    QCOMPARE(recentFiles(), (QStringList{Path("b.htm"), Path("a.htm")}));
    QVERIFY(recent->isEnabled());

    // The menu as the user opens it: the files, then the entry that clears them.
    emit recent->aboutToShow();
    QStringList entries;
    for (const QAction* action : recent->actions()) {
        entries << action->text();
    }
    // The empty text is the separator between the files and the entry that clears them.
    QCOMPARE(entries, (QStringList{QDir::toNativeSeparators(Path("b.htm")),
                                   QDir::toNativeSeparators(Path("a.htm")), "", "&Clear list"}));
    recent->findChild<QAction*>("ClearRecentAction")->trigger();
    QCOMPARE(recentFiles(), QStringList());
    // Clearing removes the key itself. An empty list left under the key would pass the check above
    // but not this one.
    QVERIFY(!ProgramSettings().contains("Files/recent"));
    QVERIFY(!recent->isEnabled());
}

void FMainTest::labelsShowTheirWholeText()
{
    m_form->show();
    // Each label ends before the field beside it starts.
    const int fieldsLeft = m_form->findChild<QLineEdit*>("Edit1")->x();
    // The right edge of a geometry is its last pixel, left plus width minus one. With the fields
    // starting at 216, a label may reach to 215, which is why the comparison is strict.
    for (const char* name : {"Label1", "Label2", "Label3"}) {
        auto* label = m_form->findChild<QLabel*>(name);
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(), name);
        QVERIFY2(label->geometry().right() < fieldsLeft, name);
    }
}

void FMainTest::focusStartsInEdit1AndTabsThroughTheFields()
{
    m_form->show();
    m_form->activateWindow(); // as a window manager does; Xvfb alone has none
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QStringList order;
    // No field is given the focus here, so the first name noted is where the window puts it by
    // itself. Tab must also leave the two editors, which could otherwise take it as a character to
    // insert; the order would then show the same name twice.
    for (int i = 0; i < 4; ++i) {
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused != nullptr);
        order << focused->objectName();
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    QCOMPARE(order, QStringList({"Edit1", "Memo1", "Edit2", "Memo2"}));

    // Alt and a letter of a field's label takes the focus there; the help text's is its first
    // word's.
    const QList<std::pair<Qt::Key, QString>> altKeys{
        {Qt::Key_N, "Edit2"}, {Qt::Key_G, "Memo1"}, {Qt::Key_P, "Memo2"}, {Qt::Key_C, "Edit1"}};
    // Each target differs from the field focused just before it, so a key that does nothing cannot
    // pass by luck. The new focus is waited for rather than read at once.
    for (const auto& [key, field] : altKeys) {
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), field);
    }
}

void FMainTest::fieldsGrowWithTheWindowAndTheStatusBarFollows()
{
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    const QSize before = m_form->size();
    const auto place = [this](const char* name) {
        return m_form->findChild<QWidget*>(name)->geometry();
    };
    const QStringList names{"Edit1", "SpeedButton1", "Edit2", "Memo1", "Memo2", "CheckBox1",
                            "CheckBox2"};
    // The places are stored in the order of the names, so the fixed indices below go with that
    // list: index 3 is Memo1, index 5 CheckBox1. Inserting a name in the middle shifts them.
    QList<QRect> placesBefore;
    for (const QString& name : names) {
        placesBefore += place(qPrintable(name));
    }
    m_form->resize(before.width() + 210, before.height() + 75);
    auto* bar = m_form->findChild<QStatusBar*>("StatusBar1");
    QCOMPARE(bar->geometry(), QRect(0, m_form->height() - 19, m_form->width(), 19));

    // The edit fields take the width, the folder button stays at their right; both editors take
    // the height, the header editor the width too; the boxes stay below the editors.
    QCOMPARE(place("Edit1"), placesBefore[0].adjusted(0, 0, 210, 0));
    QCOMPARE(place("SpeedButton1"), placesBefore[1].translated(210, 0));
    QCOMPARE(place("Edit2"), placesBefore[2].adjusted(0, 0, 210, 0));
    // In numbers, the header editor goes from 185 by 162 pixels to 395 by 237 and its top left
    // corner stays where it was.
    QCOMPARE(place("Memo1"), placesBefore[3].adjusted(0, 0, 210, 75));
    QCOMPARE(place("Memo2"), placesBefore[4].adjusted(0, 0, 0, 75));
    QCOMPARE(place("CheckBox1"), placesBefore[5].translated(0, 75));
    QCOMPARE(place("CheckBox2"), placesBefore[6].translated(0, 75));

    // The header editor wraps at its new width: a header longer than it was wide is one again.
    const QString header = QString(40, 'x');
    Memo1()->setPlainText(header);
    m_form->resize(before);
    // The headers are counted as the editor displays them, by wrapped lines. Forty x's do not fit
    // the narrow editor and count as more than one header, so widening the window has to wrap the
    // text anew to make them one again.
    QVERIFY(Memo1()->DisplayedHeaders().size() > 1);
    m_form->resize(before.width() + 210, before.height() + 75);
    QCOMPARE(Memo1()->DisplayedHeaders(), vendrik::HeaderList{header.toStdString()});

    // Back at the smallest size, everything is where it always was.
    m_form->resize(before);
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(place(qPrintable(names[i])), placesBefore[i]);
    }
}

void FMainTest::windowKeepsEveryControlAboveThePaintedStatusBar()
{
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    auto* bar = m_form->findChild<QStatusBar*>("StatusBar1");
    const QSize laidOut = m_form->size();
    // Asks for much less than the layout needs. Qt holds a resize to the window's minimum size, so
    // the size must stay as it was; the first size shown is thus also the smallest.
    m_form->resize(200, 100);
    QCOMPARE(m_form->size(), laidOut);
    for (QWidget* control : m_form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control != bar && control->isVisible()) {
            QVERIFY2(control->geometry().bottom() < bar->geometry().top(),
                     qPrintable(control->objectName()));
        }
    }

    // Whatever lies under the status bar does not show through it.
    QWidget beneath(m_form.get());
    // A child filled with plain red is put right under the status bar, and the bar is raised above
    // it. A bar that does not paint its whole background would let red pixels into the picture.
    // The child is a local variable and goes at the end of the test, before its parent.
    beneath.setAutoFillBackground(true);
    beneath.setBackgroundRole(QPalette::Window);
    QPalette red = beneath.palette();
    red.setColor(QPalette::Window, Qt::red);
    beneath.setPalette(red);
    beneath.setGeometry(bar->geometry());
    beneath.show();
    bar->raise();
    const QImage shown = m_form->grab(bar->geometry()).toImage();
    int redPixels = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            redPixels += shown.pixelColor(x, y) == QColor(Qt::red) ? 1 : 0;
        }
    }
    QCOMPARE(redPixels, 0);
}

// What the screen shows of the outermost two pixels around `widget`, as one list of pixels.
QList<QRgb> FrameOnScreen(QWidget* widget)
{
    // The position is worked out within the top-level window, because the picture is taken of that
    // window and cut to the widget's rectangle.
    const QPoint origin = widget->mapTo(widget->window(), QPoint(0, 0));
    const QImage shown = widget->screen()
                             ->grabWindow(widget->window()->winId(), origin.x(), origin.y(),
                                          widget->width(), widget->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    QList<QRgb> frame;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // Keeps two rows at top and bottom and two columns at either side. An editor of 185 by
            // 162 pixels gives 4 x 185 + 4 x 158 = 1372 values at a scale of 1, always in the same
            // order, so two lists can be compared directly.
            if (x < 2 || y < 2 || x >= shown.width() - 2 || y >= shown.height() - 2) {
                frame += shown.pixel(x, y);
            }
        }
    }
    return frame;
}

void FMainTest::windowComesBackWhereItWasLeft()
{
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    const QRect left(QPoint(40, 70), m_form->size() + QSize(110, 60));
    m_form->setGeometry(left);
    // The window system may apply a new geometry a little later. Closing before it has arrived
    // could save the old place, so the test waits for it.
    QTRY_COMPARE(m_form->geometry(), left);
    QVERIFY(m_form->close());

    // The new window is built before the old one is destroyed by this assignment. It can therefore
    // only know what was stored by the time of close(), not something written in a destructor.
    m_form = std::make_unique<TForm1>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QCOMPARE(m_form->geometry(), left);
    // Its fields have taken the room it had.
    QCOMPARE(Memo1()->width(), 185 + 110);
}

void FMainTest::windowLargerThanTheScreenIsFittedToIt_data()
{
    QTest::addColumn<QPoint>("offset"); // from the screen's top left corner
    QTest::addColumn<QSize>("grown");   // beyond the screen's size

    QTest::newRow("larger than the screen") << QPoint(0, 0) << QSize(400, 300);
    // On a screen of 1280 by 1024, for instance, this makes a window of 1080 by 1124 at (30, 200):
    // the width fits, but the height must be cut and the window moved up.
    QTest::newRow("taller only, lower down") << QPoint(30, 200) << QSize(-200, 100);
    QTest::newRow("beyond the screen's right and bottom edges")
        << QPoint(5000, 4000) << QSize(-300, -250);
    QTest::newRow("above and left of the screen") << QPoint(-3000, -2000) << QSize(-300, -250);
}

void FMainTest::windowLargerThanTheScreenIsFittedToIt()
{
    QFETCH(QPoint, offset);
    QFETCH(QSize, grown);

    // Saved where another screen, or a larger one, was.
    const QRect available = m_form->screen()->availableGeometry();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // On 1280 by 1024, a change of (-300, -250) gives 980 by 774. The lower bound keeps the size
    // possible on small screens, where the subtraction could go below what the window accepts.
    const QSize size = (available.size() + grown).expandedTo(m_form->minimumSize());
    m_form->setGeometry(QRect(available.topLeft() + offset, size));
    QVERIFY(m_form->close());

    m_form = std::make_unique<TForm1>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // The frame is checked and not just the contents, since the title bar has to be on the screen
    // for the user to move the window.
    QVERIFY2(available.contains(m_form->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(m_form->x())
                            .arg(m_form->y())
                            .arg(m_form->width())
                            .arg(m_form->height())));
    // It keeps what fits of the size it had: every row was taller than the smallest window.
    QVERIFY(m_form->height() > m_form->minimumHeight());
    // Every control shows whole inside the window.
    const QRect inside = m_form->rect();
    // This search goes through all levels below the window, so positions are mapped to window
    // coordinates before comparing. Widgets without an object name, such as the inner parts of
    // Qt's own controls, are passed over, as are separate top-level windows.
    for (QWidget* control : m_form->findChildren<QWidget*>()) {
        if (control->isVisibleTo(m_form.get()) && !control->isWindow() &&
            control->parentWidget() != nullptr && !control->objectName().isEmpty()) {
            const QRect placed(control->mapTo(m_form.get(), QPoint(0, 0)), control->size());
            QVERIFY2(inside.contains(placed), qPrintable(control->objectName()));
        }
    }
}

namespace {

// A dark palette as a desktop's dark theme gives it: light text on dark backgrounds.
QPalette DarkPalette()
{
    // Starts from the application's current palette; the roles not set below keep its values.
    // Setting a colour without naming a group changes it for the active, inactive and disabled
    // states together.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(50, 50, 54));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::ToolTipBase, QColor(30, 30, 30));
    dark.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    dark.setColor(QPalette::Highlight, QColor(40, 110, 200));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Link, QColor(110, 170, 255));
    return dark;
}

// The contrast ratio of two colours as the accessibility guidelines measure it: from 1 (none)
// to 21 (black on white); 4.5 or more reads well.
double Contrast(const QColor& a, const QColor& b)
{
    // Each channel is first turned from its stored value into linear light, with a straight line
    // for very dark values and a power curve above. The sum then weights green most and blue
    // least.
    const auto luminance = [](const QColor& colour) {
        const auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
               0.0722 * channel(colour.blueF());
    };
    const double first = luminance(a);
    const double second = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black text on
    // the grey of 233 gives about (0.815 + 0.05) / 0.05, or 17.3; two equal colours give 1.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

} // namespace

void FMainTest::helpTextReadsInEveryPalette_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<QColor>("background"); // the help text's, or none to be found

    // Base and text are set outright to white and black, so that the row does not depend on what
    // the style's standard palette holds for them.
    QPalette light = QStyleFactory::create("Fusion")->standardPalette();
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    QTest::newRow("light: the classic grey") << light << QColor(233, 233, 233);
    // An invalid colour means that no exact shade is expected. The test then skips that comparison
    // and checks just the contrast and the difference from the header editor.
    QTest::newRow("dark") << DarkPalette() << QColor();
}

void FMainTest::helpTextReadsInEveryPalette()
{
    QFETCH(QPalette, palette);
    QFETCH(QColor, background);

    const QPalette before = QApplication::palette();
    // The palette applies to the whole application, and a failed check returns from the test
    // early. The guard puts the old palette back on that way too, so a failure here does not
    // repaint the windows of later tests.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // Changed while the window is open, as a desktop's theme is.
    QApplication::setPalette(palette);
    // Lets the open window handle the change before its picture is taken.
    QCoreApplication::processEvents();

    auto* help = m_form->findChild<QPlainTextEdit*>("Memo2");
    const QImage shown = help->viewport()->grab().toImage();
    // The lowest right corner holds no text: there the box shows its background.
    const QColor painted = shown.pixelColor(shown.width() - 2, shown.height() - 2);
    if (background.isValid()) {
        QCOMPARE(painted, background);
    }
    const QColor text = help->palette().color(QPalette::Text);
    // The text colour must come from the palette just set. A fixed colour could still read well in
    // one of the two rows and would be caught here.
    QCOMPARE(text, palette.color(QPalette::Text));
    QVERIFY2(Contrast(painted, text) >= 4.5, qPrintable(painted.name() + " " + text.name()));
    // Set apart from the header editor beside it.
    QVERIFY(painted != Memo1()->palette().color(QPalette::Base));
}

void FMainTest::everyControlIsNamedForAScreenReader()
{
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // Asks through Qt's accessibility interface, as a screen reader does, and not through the
    // property on the widget. That way a name taken from a label counts too.
    const auto name = [](QWidget* widget) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible != nullptr ? accessible->text(QAccessible::Name) : QString("<none>");
    };
    // Each field by its label, the help text and the folder button by names of their own.
    QCOMPARE(name(m_form->findChild<QWidget*>("Edit1")), QString("Choose a file to clean of garbage"));
    QCOMPARE(name(m_form->findChild<QWidget*>("Edit2")), QString("Cleaned file"));
    QCOMPARE(name(Memo1()), QString("Garbage headers"));
    QCOMPARE(name(m_form->findChild<QWidget*>("Memo2")), QString("Parameters"));
    QCOMPARE(name(m_form->findChild<QWidget*>("SpeedButton1")), QString("Choose the file to clean"));

    // Whatever takes the focus or a click has a name.
    for (QWidget* widget : m_form->findChildren<QWidget*>()) {
        // Buttons are included even where Tab skips them, because they can be clicked. Scroll bars
        // are left out below, as they belong to a field that has a name of its own.
        const bool control = qobject_cast<QAbstractButton*>(widget) != nullptr ||
                             (widget->focusPolicy() & Qt::TabFocus) != 0;
        if (control && widget->isVisibleTo(m_form.get()) &&
            qobject_cast<QScrollBar*>(widget) == nullptr) {
            QVERIFY2(!name(widget).isEmpty(), qPrintable(widget->objectName() + " " +
                                                        widget->metaObject()->className()));
        }
    }

    // The output row and the status bar's last panel are read as text, and Tab reaches both.
    TElidedLabel* output = m_form->findChild<TElidedLabel*>("OutputPath");
    QAccessibleInterface* summary = QAccessible::queryAccessibleInterface(SummaryPanel());
    QCOMPARE(summary->role(), QAccessible::StaticText);
    QCOMPARE(summary->text(QAccessible::Name), QString("Status"));
    QCOMPARE(summary->text(QAccessible::Value), SummaryPanel()->text());
    QCOMPARE(name(output), output->text());
    QList<QWidget*> chain;
    // The focus chain is a ring, so the walk ends when it is back at Edit1, which itself is not
    // put into the list.
    for (QWidget* next = m_form->findChild<QWidget*>("Edit1")->nextInFocusChain();
         next != m_form->findChild<QWidget*>("Edit1"); next = next->nextInFocusChain()) {
        chain += next;
    }
    QVERIFY(chain.contains(output));
    QVERIFY(chain.contains(SummaryPanel()));
    // Meaningful only after the two checks before it: indexOf gives -1 for a missing entry, which
    // would count as coming first.
    QVERIFY(chain.indexOf(output) < chain.indexOf(SummaryPanel()));
}

void FMainTest::dragShowsWhereThePagesGo_data()
{
    QTest::addColumn<QString>("outputField");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("hint"); // %1 the test's folder; empty when the drag is refused

    QTest::newRow("one page: into the output")
        << "out.htm" << QStringList{"in.htm"} << "Drop to clean into %1/out.htm";
    QTest::newRow("several pages: into the output's folder")
        << "sub/page.htm" << QStringList{"in.htm", "IN.HTML"}
        << "Drop to clean 2 pages into the folder %1/sub";
    QTest::newRow("a page and another file")
        << "out.htm" << QStringList{"in.htm", "notes.txt"}
        << "Drop to clean into %1/out.htm; one other file is left as it is";
    // The names are mixed on purpose: the two pages and the two other files are counted apart,
    // wherever they stand in the drag, and the wording changes with the number ("one other file
    // is" above, "2 other files are" here).
    QTest::newRow("pages and other files")
        << "out.htm" << QStringList{"a.txt", "in.htm", "b.txt", "IN.HTML"}
        << "Drop to clean 2 pages into the folder %1; 2 other files are left as they are";
    // This drag is still accepted, although there is nowhere to write yet. The hint tells the user
    // what to type, which a plain refusal could not do.
    QTest::newRow("no output name")
        << "" << QStringList{"in.htm"}
        << "Type the name of the cleaned file under “Cleaned file” first";
    QTest::newRow("no page: refused, nothing said") << "out.htm" << QStringList{"notes.txt"}
                                                   << QString();
}

void FMainTest::dragShowsWhereThePagesGo()
{
    QFETCH(QString, outputField);
    QFETCH(QStringList, files);
    QFETCH(QString, hint);

    m_form->findChild<QLineEdit*>("Edit2")->setText(outputField);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    auto* bar = m_form->findChild<QStatusBar*>("StatusBar1");
    // None of these files is created in this test, nor is the folder "sub". The drag is judged by
    // names alone, so it has to give its hint without opening a file.
    QList<QUrl> urls;
    for (const QString& file : files) {
        urls += QUrl::fromLocalFile(Path(file));
    }
    QMimeData data;
    data.setUrls(urls);
    // The hints have no slash but those of the paths.
    const QString expected =
        QDir::toNativeSeparators(QString(hint).replace("%1", QDir(m_dir->path()).absolutePath()));

    // Over the window, then over the header editor, then gone again.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(QPoint(5, 5), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_form.get(), &enter);
    // The hint's text doubles as the expected answer: a drag is accepted exactly in the rows that
    // have one.
    QCOMPARE(enter.isAccepted(), !hint.isEmpty());
    QCOMPARE(bar->currentMessage(), expected);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(m_form.get(), &leave);
    QCOMPARE(bar->currentMessage(), QString());

    // Qt delivers a drag to the widget under the pointer, which for an editor is its viewport. The
    // editor must give the same hint and also take it away again, or the message would stay after
    // the drag has left.
    QWidget* editor = Memo1()->viewport();
    QDragEnterEvent overEditor(editor->rect().center(), offered, &data, Qt::LeftButton,
                               Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &overEditor);
    QCOMPARE(bar->currentMessage(), expected);
    QDragLeaveEvent leaveEditor;
    QCoreApplication::sendEvent(editor, &leaveEditor);
    QCOMPARE(bar->currentMessage(), QString());
    // The panels are back.
    QVERIFY(SummaryPanel()->isVisible());
}

void FMainTest::editorFrameShowsTheFocus()
{
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    auto* edit2 = m_form->findChild<QLineEdit*>("Edit2");

    edit2->setFocus();
    QTRY_VERIFY(edit2->hasFocus());
    // Gives the editor time to be painted without the focus. The picture taken next is the
    // reference for both comparisons below, so it must not catch a half-finished state.
    QTest::qWait(50);
    const QList<QRgb> withoutFocus = FrameOnScreen(Memo1());
    Memo1()->setFocus();
    QTRY_VERIFY(Memo1()->hasFocus());
    QTRY_VERIFY(FrameOnScreen(Memo1()) != withoutFocus);
    edit2->setFocus();
    // The frame must come back pixel for pixel. This also fails if the editor changes its look but
    // is not repainted when it loses the focus, since the picture comes from the screen.
    QTRY_COMPARE(FrameOnScreen(Memo1()), withoutFocus);
}

void FMainTest::fileDialogShowsWholeColumnsAndKeepsItsSize()
{
    WriteFile(Path("report.htm"), QByteArray(3000, 'x'));
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    m_form->show();

    QSize resized;
    ModalAnswerer answerer;
    answerer.Then([&](QWidget* dialog) {
        auto* details = dialog->findChild<QTreeView*>("treeView");
        QVERIFY(details != nullptr);
        auto* fileDialog = static_cast<QFileDialog*>(dialog);
        fileDialog->setDirectory(m_dir->path());
        // The listing is read in the background: wait for its sizes and types.
        const QModelIndex root = details->rootIndex();
        // The folder is listed before the file, so row 0 is "folder" and row 1 "report.htm". A
        // folder has no size to show, hence its type is awaited in column 2 and the file's size in
        // column 1.
        QVERIFY(QTest::qWaitFor([&] {
            QAbstractItemModel* model = details->model();
            return model->rowCount(root) == 2 &&
                   !model->index(0, 2, root).data().toString().isEmpty() &&
                   !model->index(1, 1, root).data().toString().isEmpty();
        }));
        QTest::qWait(50);
        // The four columns are name, size, type and date. Their width is judged after the listing
        // has filled in, since an empty cell would fit into a column of any width.
        for (int column = 0; column < 4; ++column) {
            // sizeHintForColumn is protected in QTreeView but public in its base class. The call
            // is virtual, so the cast still reaches the tree view's own calculation.
            const int needed = static_cast<QAbstractItemView*>(details)->sizeHintForColumn(column);
            QVERIFY2(needed <= details->header()->sectionSize(column),
                     qPrintable(QString::number(column)));
        }
        // The user makes it larger.
        dialog->resize(dialog->width() + 150, dialog->height() + 60);
        // The size is read back after the resize and not computed, so the later comparison holds
        // even if the dialog adjusts what it was asked for.
        resized = dialog->size();
        Choose(Path("report.htm"))(dialog);
    });
    ClickOpen();
    QVERIFY(answerer.AllAnswered());

    QSize reopened;
    answerer.Then([&](QWidget* dialog) {
        reopened = dialog->size();
        static_cast<QDialog*>(dialog)->reject();
    });
    ClickOpen();
    QVERIFY(answerer.AllAnswered());
    QCOMPARE(reopened, resized);
}

// What the file dialog's details list shows in `column` for the file `name`, once it shows
// something there; "<not listed>" when it does not within a few seconds.
QString Listed(QWidget* dialog, const QString& name, int column)
{
    auto* details = dialog->findChild<QTreeView*>("treeView");
    QString shown = QStringLiteral("<not listed>");
    (void)QTest::qWaitFor([&] {
        QAbstractItemModel* model = details->model();
        const QModelIndex root = details->rootIndex();
        for (int row = 0; row < model->rowCount(root); ++row) {
            if (model->index(row, 0, root).data().toString() == name) {
                shown = model->index(row, column, root).data().toString();
                // A row that is found but still has an empty cell keeps the wait going. If the
                // cell stays empty until the time is up, the caller gets an empty string, and
                // "<not listed>" only when the name did not appear.
                return !shown.isEmpty();
            }
        }
        return false;
    });
    return shown;
}

void FMainTest::fileDialogListsTheFolderAsItIsNow()
{
    QByteArray html;
    while (html.size() < 5000) {
        html += "<p class=MsoNormal>Text</p>\r\n";
    }
    WriteFile(Path("in.htm"), html);
    WriteFile(Path("out.htm"), "");
    QVERIFY(QDir(m_dir->path()).mkdir("older"));
    WriteFile(Path("older/old.htm"), "<span>x</span>");
    m_form->show();
    // The dialog words its sizes by the system's locale, so the expected text is made with the
    // same call instead of being written out.
    const auto sizeText = [](qint64 bytes) { return QLocale::system().formattedDataSize(bytes); };

    QString sizeBefore;
    ModalAnswerer answerer;
    answerer.Then([&](QWidget* dialog) {
        static_cast<QFileDialog*>(dialog)->setDirectory(m_dir->path());
        sizeBefore = Listed(dialog, "out.htm", 1);
        Choose(Path("in.htm"))(dialog);
    });
    ClickOpen();
    QVERIFY(answerer.AllAnswered());
    QCOMPARE(sizeBefore, sizeText(0));
    const qint64 cleanedSize = QFileInfo(Path("out.htm")).size();
    // The input has 173 lines of 29 bytes, of which cleaning leaves 14 each, so 2422 bytes are
    // expected. The bound makes sure that the new size looks different from the 0 shown before.
    QVERIFY(cleanedSize > 2000);

    // The run has rewritten out.htm: the dialog shows its size now, not the one it saw.
    QString sizeAfter;
    answerer.Then([&](QWidget* dialog) {
        sizeAfter = Listed(dialog, "out.htm", 1);
        // A full path typed into the name field picks a file in another folder.
        Choose(Path("older/old.htm"))(dialog);
    });
    ClickOpen();
    QVERIFY(answerer.AllAnswered());
    QCOMPARE(sizeAfter, sizeText(cleanedSize));

    // The dialog comes back in the folder of the last file chosen, with its name.
    QString folder;
    QString offeredName;
    answerer.Then([&](QWidget* dialog) {
        folder = static_cast<QFileDialog*>(dialog)->directory().absolutePath();
        offeredName = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
        static_cast<QDialog*>(dialog)->reject();
    });
    ClickOpen();
    QVERIFY(answerer.AllAnswered());
    QCOMPARE(folder, QFileInfo(Path("older")).absoluteFilePath());
    QCOMPARE(offeredName, QString("old.htm"));
}

void FMainTest::modeBoxesSitInARowBelowTheEditors()
{
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // The classic controls keep their places; the window grows by the row of boxes.
    QCOMPARE(m_form->findChild<QLineEdit*>("Edit1")->geometry(), QRect(216, 14, 337, 21));
    QCOMPARE(m_form->findChild<QLineEdit*>("Edit2")->geometry(), QRect(216, 38, 337, 21));
    QCOMPARE(Memo1()->geometry(), QRect(216, 63, 185, 162));
    QCOMPARE(m_form->findChild<QWidget*>("Memo2")->geometry(), QRect(8, 88, 201, 137));
    // Below the menu bar, and above the row that names the output.
    const int menu = m_form->findChild<QMenuBar*>("MainMenu")->height();
    QCOMPARE(m_form->findChild<QWidget*>("Client")->geometry(), QRect(0, menu, 590, 263));
    // The height is the menu bar plus 263 for the controls, 22 for the row naming the output and
    // 19 for the status bar. The menu's height depends on the style and font, so it is read and
    // not fixed.
    QCOMPARE(m_form->size(), QSize(590, menu + 263 + 22 + 19));
    QCOMPARE(m_form->findChild<QStatusBar*>("StatusBar1")->geometry(),
             QRect(0, menu + 263 + 22, 590, 19));

    QCheckBox* keep = Box("CheckBox1");
    QCheckBox* repeat = Box("CheckBox2");
    // The captions the run summaries name, with an Alt key each.
    QCOMPARE(keep->text(), QString("&Keep line ends (LF, CR LF, CR)"));
    // The ampersand just marks the Alt letter. Without it, the caption must equal the text the
    // summaries quote, or a message would tell the user to tick a box that cannot be found under
    // that name.
    QCOMPARE(QString(keep->text()).remove('&'), vendrik::RunSummary::KeepLineEndsCaption());
    QCOMPARE(repeat->text(), QString("Repe&at while there is something to remove"));
    QCOMPARE(QString(repeat->text()).remove('&'), vendrik::RunSummary::RepeatCaption());
    for (QCheckBox* box : {keep, repeat}) {
        QVERIFY(box->isVisible());
        QCOMPARE(box->y(), keep->y());
        QVERIFY(box->geometry().top() > Memo1()->geometry().bottom());
        QVERIFY(box->geometry().right() < m_form->width());
        // Its whole caption shows.
        QVERIFY(box->width() >= box->sizeHint().width());
    }
    QVERIFY(keep->geometry().right() < repeat->x());

    // The boxes follow the fields in the focus order.
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_form->findChild<QWidget*>("Memo2")->setFocus();
    QTRY_VERIFY(m_form->findChild<QWidget*>("Memo2")->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), keep);
    QTest::keyClick(keep, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), repeat);
}

void FMainTest::modeBoxesComeFromTheSettingsAndGoBackToThem()
{
    // init has cleared the settings, so these two lines check the state for a new user.
    QVERIFY(!Box("CheckBox1")->isChecked());
    QVERIFY(!Box("CheckBox2")->isChecked());

    // Stored before the new window is built, because the boxes take their state from the settings
    // when a window starts and do not follow a later change.
    ProgramSettings().setValue("Cleaning/keepLineEnds", true);
    m_form = std::make_unique<TForm1>();
    m_form->show();
    QVERIFY(Box("CheckBox1")->isChecked());
    QVERIFY(!Box("CheckBox2")->isChecked());

    // A click is written at once, to the program's settings file and nowhere else.
    QTest::mouseClick(Box("CheckBox2"), Qt::LeftButton, {}, QPoint(6, Box("CheckBox2")->height() / 2));
    QVERIFY(Box("CheckBox2")->isChecked());
#ifdef Q_OS_WIN
    const QString settingsFile = m_settingsDir->filePath("Vendrik/Settings.ini");
#else
    const QString settingsFile = m_settingsDir->filePath("Vendrik/Vendrik.conf");
#endif
    // Opened by its full path, not through ProgramSettings, so a value stored under another
    // program name or in another folder would not be found.
    QSettings written(settingsFile, QSettings::IniFormat);
    QCOMPARE(written.value("Cleaning/keepLineEnds").toBool(), true);
    QCOMPARE(written.value("Cleaning/repeat").toBool(), true);
    QTest::keyClick(Box("CheckBox1"), Qt::Key_Space);
    // The box was ticked from the settings, so Space unticks it. Together with the click above,
    // both input ways and both directions of change are seen to be stored.
    QCOMPARE(ProgramSettings().value("Cleaning/keepLineEnds").toBool(), false);

    // Vendrik.ini stays the header list alone.
    QVERIFY(m_form->close());
    QByteArray headers;
    for (const std::string& header : vendrik::DefaultHeaders()) {
        headers += QByteArray::fromStdString(header) + "\r\n";
    }
    QCOMPARE(ReadFile(Path("Vendrik.ini")), headers);
}

void FMainTest::bothBoxesCleanAnLfFileCompletely()
{
    const QString input = Path("sheet.htm");
    // Seven things are to go: two class and one style attribute, two opening and two closing span
    // tags. This is the 7 in the summary below. The lines end in LF alone and two spans share a
    // line, so one ticked box would not be enough.
    WriteFile(input, "<td class=xl24 style=\"border:none\">1</td>\n"
                     "<td class=xl25><span lang=EN>2</span><span lang=EN>3</span></td>\n");
    m_form->show();
    // A new user's classic list is told where the complete cleaning is.
    const QString tip = "Tip: Rules > Recommended list cleans completely";
    QCOMPARE(SummaryPanel()->text(), tip);
    Box("CheckBox1")->click();
    QCOMPARE(SummaryPanel()->text(), QString("Clean HTML without office clutter"));
    Box("CheckBox2")->click();

    ModalAnswerer answerer; // a runaway warning would come as unplanned
    answerer.Then(Choose(input));
    ClickOpen();
    QVERIFY(answerer.AllAnswered());
    // With both boxes ticked, the space in front of a removed attribute goes too, giving "<td>"
    // where a classic run leaves "<p >". The LF line ends stay and no CR LF is added.
    QCOMPARE(ReadFile(Path("out.htm")), QByteArray("<td>1</td>\n<td>23</td>\n"));
    QCOMPARE(SummaryPanel()->text(), QString("Removed 7, left 0"));
    QTextDocument table;
    table.setHtml(SummaryPanel()->toolTip());
    QVERIFY2(table.toPlainText().contains("<span\n2\n0"), qPrintable(table.toPlainText()));
    QVERIFY2(table.toPlainText().contains("Passes: 3"), qPrintable(table.toPlainText()));
}

void FMainTest::summaryNamesTheBoxesThatWouldHelp()
{
    // Both pages hold four span tags, and one classic run removes two of each. Here they stand on
    // lines ended by LF alone, so both boxes are named. In the second page one CR LF line holds
    // all four, and "Repeat" is enough.
    WriteFile(Path("lf.htm"), "<p><span>a</span></p>\n<p><span>b</span></p>\n");
    WriteFile(Path("crlf.htm"), "<p><span>a</span><span>b</span></p>\r\n");
    m_form->show();

    ModalAnswerer answerer;
    answerer.Then(Choose(Path("lf.htm")));
    ClickOpen();
    QCOMPARE(SummaryPanel()->text(),
             QString("Removed 2, left 2: tick “Keep line ends” and “Repeat” to remove the rest"));

    // A new window, whose dialog offers no file chosen before.
    m_form = std::make_unique<TForm1>();
    m_form->show();
    answerer.Then(Choose(Path("crlf.htm")));
    ClickOpen();
    QCOMPARE(SummaryPanel()->text(),
             QString("Removed 2, left 2: tick “Repeat” to remove the rest"));

    // A run that fails leaves no summary behind.
    answerer.Then(Choose(Path("missing.htm")));
    // The error box only has to be closed here; its wording is checked elsewhere. Afterwards the
    // panel must be back to the tip with no tool tip, not showing the numbers of the run before.
    answerer.Then([](QWidget* box) { static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click(); });
    ClickOpen();
    QVERIFY(answerer.AllAnswered());
    QCOMPARE(SummaryPanel()->text(),
             QString("Tip: Rules > Recommended list cleans completely"));
    QCOMPARE(SummaryPanel()->toolTip(), QString());
}

void FMainTest::runawayValueIsShownInAWarningBox()
{
    WriteFile(Path("in.htm"), "<p>a</p>\r\n<p class=\"x>b</p>\r\n<p>c</p>\r\n");
    m_form->show();

    QString text;
    ModalAnswerer answerer;
    answerer.Then(Choose(Path("in.htm")));
    answerer.Then(ReadWarningBox(&text));
    ClickOpen();
    QVERIFY(answerer.AllAnswered());
    // What is left of its tag has no ">" either.
    QCOMPARE(text, QString("The value of “class=” on line 2 does not end: no double quote follows "
                           "it, so everything after it was dropped.\n\n"
                           "The cleaned page opens a tag (“<”) on line 2 and nothing closes it, "
                           "so a browser shows nothing of the page from there on. Clean it again "
                           "with Rules > Recommended list, both modes, which also ticks “Keep "
                           "line ends (LF, CR LF, CR)” and “Repeat while there is something to "
                           "remove”."));
    // The run itself went through, and its summary is there.
    QCOMPARE(ReadFile(Path("out.htm")), QByteArray("<p>a</p>\r\n<p \r\n"));
    // Once the box is gone, the status bar and its table still say so.
    QCOMPARE(SummaryPanel()->text(), QString("A browser hides the page from line 2. Removed 1, "
                                             "left 0; 1 value does not end (line 2)"));
    QTextDocument table;
    table.setHtml(SummaryPanel()->toolTip());
    // The cells of the table come out one per line: the header, the line its value starts on, and
    // the character that was missing.
    QVERIFY2(table.toPlainText().contains("class=\n2\ndouble quote"),
             qPrintable(table.toPlainText()));
}

// An office page of about `megabytes` MiB, whose cleaning takes long enough to be stopped.
QByteArray LargePage(int megabytes)
{
    const QByteArray line = "<p class=MsoNormal style='margin:0cm'><span lang=EN-US>Some text of "
                            "the page<o:p></o:p></span></p>\r\n";
    QByteArray page;
    // The size is worked out in int, so `megabytes` must stay below 2048, where the product would
    // overflow. The extra line's length is reserved because the loop adds whole lines and may pass
    // the target by less than one.
    page.reserve(megabytes * 1024 * 1024 + line.size());
    while (page.size() < megabytes * 1024 * 1024) {
        page += line;
    }
    return page;
}

// The rows of the list shown after a batch: file name and outcome.
QList<QStringList> ResultRows(QWidget* form)
{
    QList<QStringList> rows;
    // The list exists only after a batch. An empty result for "no list" lets a test's check of the
    // row count fail cleanly, before it reads a row that is not there.
    auto* list = form->findChild<QTreeWidget*>("ResultList");
    if (list == nullptr) {
        return rows;
    }
    // Columns 0, 2, 3 and 6 of the list become entries 0 to 3 of a row. The tests therefore find
    // the outcome at index 3, not at its column number.
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        // The file, what was removed and left, and the outcome.
        rows.append({item->text(0), item->text(2), item->text(3), item->text(6)});
    }
    return rows;
}

void FMainTest::severalFilesGoIntoTheOutputFolderUnderTheirOwnNames()
{
    QVERIFY(QDir(m_dir->path()).mkpath("in"));
    QVERIFY(QDir(m_dir->path()).mkpath("clean"));
    WriteFile(Path("in/a.htm"), "<p class=x>a</p>");
    WriteFile(Path("in/b.html"), "<span>b</span>");
    // Already in the output folder: its output would be the file itself.
    WriteFile(Path("clean/c.htm"), "<p class=x>c</p>");
    m_form->show();
    m_form->findChild<QLineEdit*>("Edit2")->setText("clean/result.htm");

    QSignalSpy finished(m_form.get(), &TForm1::RunFinished);
    m_form->OpenFiles({Path("in/a.htm"), Path("clean/c.htm"), Path("in/b.html")});
    QTRY_COMPARE(finished.count(), 1);

    QCOMPARE(ReadFile(Path("clean/a.htm")), QByteArray("<p >a</p>\r\n"));
    QCOMPARE(ReadFile(Path("clean/b.html")), QByteArray("b\r\n"));
    // The refused file must be untouched, class attribute included. It stands between the two
    // others in the batch, so the run is also seen to go on after a refusal.
    QCOMPARE(ReadFile(Path("clean/c.htm")), QByteArray("<p class=x>c</p>"));
    QVERIFY(!QFile::exists(Path("clean/result.htm")));
    const QList<QStringList> rows = ResultRows(m_form.get());
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0], (QStringList{"a.htm", "1", "0", "Cleaned"}));
    QCOMPARE(rows[1], (QStringList{"c.htm", "", "", "Not cleaned: its output would be the file "
                                                    "itself; name another folder under “Cleaned "
                                                    "file”"}));
    QCOMPARE(rows[2], (QStringList{"b.html", "2", "0", "Cleaned"}));
    QCOMPARE(SummaryPanel()->text(),
             "2 files cleaned into " + QDir::toNativeSeparators(Path("clean")) + ", 1 not cleaned");
    // The lower bar counted the files.
    auto* subBar = m_greed->findChild<TGauge*>("PSubBar");
    // Two of three files, rounded down from 66.7. The bar is not moved on to 100 when the batch
    // ends, so this is the last state it showed.
    QCOMPARE(subBar->Percentage(), 66);
    QVERIFY(!m_greed->isVisible());
}

void FMainTest::batchWithNothingCleanedSaysSo()
{
    QVERIFY(QDir(m_dir->path()).mkpath("clean"));
    // Both in the output folder already: each output would be the file itself.
    WriteFile(Path("clean/a.htm"), "<p class=x>a</p>");
    WriteFile(Path("clean/b.htm"), "<p class=x>b</p>");
    m_form->show();
    m_form->findChild<QLineEdit*>("Edit2")->setText("clean/result.htm");

    // The window offers to pick another folder; without one, it says why none was cleaned.
    ModalAnswerer answerer;
    // Rejecting the folder question does not cancel the batch here: the run still reports that it
    // finished, with both files listed as not cleaned.
    answerer.Then([](QWidget* modal) {
        QCOMPARE(modal->objectName(), QString("OutputFolderDialog"));
        static_cast<QDialog*>(modal)->reject();
    });
    QSignalSpy finished(m_form.get(), &TForm1::RunFinished);
    m_form->OpenFiles({Path("clean/a.htm"), Path("clean/b.htm")});
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(answerer.AllAnswered());
    QCOMPARE(SummaryPanel()->text(), QString("No file cleaned, 2 not cleaned"));
    QCOMPARE(ReadFile(Path("clean/a.htm")), QByteArray("<p class=x>a</p>"));
}

void FMainTest::batchCleansThePagesThatReadOtherwiseCompletely()
{
    QVERIFY(QDir(m_dir->path()).mkpath("in"));
    QVERIFY(QDir(m_dir->path()).mkpath("clean"));
    // The classic list shows the first page's style rule as text, and the third's; the second
    // reads as before.
    const QByteArray styled = "<style>\r\np {color:red}\r\n</style>\r\n<p class=a>A</p>\r\n";
    WriteFile(Path("in/a.htm"), styled);
    WriteFile(Path("in/b.htm"), "<p class=b>B</p>\r\n");
    WriteFile(Path("in/c.htm"), styled);
    m_form->show();
    m_form->findChild<QLineEdit*>("Edit2")->setText("clean/result.htm");
    const QString classicList = Memo1()->toPlainText();

    QSignalSpy finished(m_form.get(), &TForm1::RunFinished);
    m_form->OpenFiles({Path("in/a.htm"), Path("in/b.htm"), Path("in/c.htm")});
    QTRY_COMPARE(finished.count(), 1);
    // Put in place, the list saying which read otherwise.
    const QByteArray classic = "\r\np {color:red}\r\n\r\n<p >A</p>\r\n";
    // The style tags are gone but the rule between them is left as ordinary text. In a batch such
    // a page is written without a question, unlike in a single run, and the button of the result
    // list offers the remedy.
    QCOMPARE(ReadFile(Path("clean/a.htm")), classic);
    auto* button = m_form->findChild<QPushButton*>("CleanTheseCompletely");
    QVERIFY(button != nullptr && button->isEnabled());

    // Without a question: the user has just had these written.
    ModalAnswerer answerer;
    button->click();
    QTRY_COMPARE(finished.count(), 2);
    QVERIFY(!m_form->IsRunning());
    QCOMPARE(answerer.Unplanned(), 0);
    QCOMPARE(ReadFile(Path("clean/a.htm")), QByteArray("\r\n<p>A</p>\r\n"));
    // Still the classic result, with its space in "<p >": the second run took only the two pages
    // that read otherwise, which is also why the list below has two rows and not three.
    QCOMPARE(ReadFile(Path("clean/b.htm")), QByteArray("<p >B</p>\r\n"));
    QCOMPARE(ReadFile(Path("clean/c.htm")), QByteArray("\r\n<p>A</p>\r\n"));
    QVERIFY(!QFile::exists(Path("clean/result.htm")));
    const QList<QStringList> rows = ResultRows(m_form.get());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0][3], QString("Cleaned"));
    QCOMPARE(rows[1][3], QString("Cleaned"));

    // In one step that Undo takes back.
    QCOMPARE(Memo1()->DisplayedHeaders(), vendrik::RecommendedHeaders());
    m_form->findChild<QAction*>("UndoAction")->trigger();
    QCOMPARE(Memo1()->toPlainText(), classicList);
}

void FMainTest::batchAsksOnceBeforeReplacingFiles_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("a");  // clean/a.htm after
    QTest::addColumn<QByteArray>("b");  // clean/b.htm after
    QTest::addColumn<QByteArray>("c");  // clean/c.htm after
    QTest::addColumn<QString>("aRow"); // a.htm's outcome in the list

    QTest::newRow("replace") << "ReplaceButton" << QByteArray("<p >a</p>\r\n")
                             << QByteArray("<p >b</p>\r\n") << QByteArray("<p >c</p>\r\n")
                             << "Cleaned";
    QTest::newRow("skip") << "SkipButton" << QByteArray("mine a") << QByteArray("mine b")
                          << QByteArray("<p >c</p>\r\n")
                          << "Not cleaned: %1 exists, and you chose to skip it";
    // Cancel stops the batch before it starts. Even c.htm, which would replace nothing, is not
    // written, and the empty outcome tells the test that no run takes place.
    QTest::newRow("cancel") << "Cancel" << QByteArray("mine a") << QByteArray("mine b")
                            << QByteArray("<missing>") << QString();
}

void FMainTest::batchAsksOnceBeforeReplacingFiles()
{
    QFETCH(QString, answer);
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(QByteArray, c);
    QFETCH(QString, aRow);
    QVERIFY(QDir(m_dir->path()).mkpath("in"));
    QVERIFY(QDir(m_dir->path()).mkpath("clean"));
    for (const char* name : {"a", "b", "c"}) {
        WriteFile(Path(QString("in/%1.htm").arg(name)),
                  QString("<p class=x>%1</p>").arg(name).toUtf8());
    }
    // The user's own files, of the names the batch would write.
    WriteFile(Path("clean/a.htm"), "mine a");
    WriteFile(Path("clean/b.htm"), "mine b");
    m_form->show();
    m_form->findChild<QLineEdit*>("Edit2")->setText("clean/result.htm");

    QString text;
    ModalAnswerer answerer;
    answerer.Then(AnswerBox("ReplaceBox", answer, &text));
    QSignalSpy finished(m_form.get(), &TForm1::RunFinished);
    m_form->OpenFiles({Path("in/a.htm"), Path("in/b.htm"), Path("in/c.htm")});
    QTRY_VERIFY(answerer.AllAnswered() && !m_form->IsRunning());
    // The question names the two outputs that exist and not c.htm, and it comes once for the whole
    // batch: a second box would be unplanned and fail the wait above.
    QCOMPARE(text, "2 cleaned files would replace files that exist:\n" +
                       QDir::toNativeSeparators(Path("clean/a.htm")) + "\n" +
                       QDir::toNativeSeparators(Path("clean/b.htm")));
    QCOMPARE(ReadFile(Path("clean/a.htm")), a);
    QCOMPARE(ReadFile(Path("clean/b.htm")), b);
    QCOMPARE(ReadFile(Path("clean/c.htm")), c);
    if (aRow.isEmpty()) {
        // The absence of a run cannot be waited for, so the test allows a moment in which a run
        // started by mistake would send its signal.
        QTest::qWait(50);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(m_form->findChild<QLineEdit*>("Edit1")->text(), QString());
    } else {
        QTRY_COMPARE(finished.count(), 1);
        const QList<QStringList> rows = ResultRows(m_form.get());
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0][3], aRow.arg(QDir::toNativeSeparators(Path("clean/a.htm"))));
        QCOMPARE(rows[2][3], QString("Cleaned"));
    }
}

void FMainTest::stoppedRunKeepsTheOldOutput_data()
{
    QTest::addColumn<bool>("byEscape"); // else by closing the progress window
    QTest::newRow("Esc") << true;
    QTest::newRow("closing the progress window") << false;
}

void FMainTest::stoppedRunKeepsTheOldOutput()
{
    QFETCH(bool, byEscape);
    WriteFile(Path("in.htm"), LargePage(64));
    WriteFile(Path("out.htm"), "old result");
    m_form->show();
    // Cleaning every line on one thread, with a block pass before, the run is slow enough to
    // be stopped halfway.
    qputenv("VENDRIK_CLEANING_THREADS", "0");
    Memo1()->setPlainText(Memo1()->toPlainText() + "\n<!--...-->");

    QSignalSpy finished(m_form.get(), &TForm1::RunFinished);
    m_form->OpenFiles({Path("in.htm")});
    auto* bar = m_greed->findChild<TGauge*>("PBar");
    // Waits until the run has made some progress, so that the stop meets it in the middle. If the
    // page were cleaned too quickly, the progress window would be gone before this is seen, and
    // the test would fail here rather than pass without a stop.
    QTRY_VERIFY(m_greed->isVisible() && bar->Percentage() > 0);
    if (byEscape) {
        QTest::keyClick(m_greed, Qt::Key_Escape);
    } else {
        QVERIFY(!m_greed->close()); // it goes once the run has stopped
    }
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(bar->Percentage() < 100);
    QVERIFY(!m_greed->isVisible());
    QCOMPARE(ReadFile(Path("out.htm")), QByteArray("old result"));
    // The folder holds just the input and the old output, hidden files counted: the part already
    // written when the stop came must have been removed.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"in.htm", "out.htm"}));
    QVERIFY(SummaryPanel()->text().startsWith("Stopped"));
    QVERIFY(m_form->isVisible());
}

void FMainTest::stoppedBatchKeepsTheFilesDone()
{
    QVERIFY(QDir(m_dir->path()).mkpath("in"));
    QVERIFY(QDir(m_dir->path()).mkpath("clean"));
    WriteFile(Path("in/first.htm"), "<span>1</span>");
    WriteFile(Path("in/large.htm"), LargePage(64));
    WriteFile(Path("in/last.htm"), "<span>3</span>");
    WriteFile(Path("clean/large.htm"), "old result");
    m_form->show();
    qputenv("VENDRIK_CLEANING_THREADS", "0"); // as above
    // The added header is appended to the list shown, so the two small files are still cleaned by
    // the classic rules.
    Memo1()->setPlainText(Memo1()->toPlainText() + "\n<!--...-->");
    m_form->findChild<QLineEdit*>("Edit2")->setText(Path("clean/out.htm"));

    // Told to replace the old result: a stop still keeps it.
    ModalAnswerer answerer;
    answerer.Then([](QWidget* modal) {
        QCOMPARE(modal->objectName(), QString("ReplaceBox"));
        modal->findChild<QPushButton*>("ReplaceButton")->click();
    });
    QSignalSpy finished(m_form.get(), &TForm1::RunFinished);
    m_form->OpenFiles({Path("in/first.htm"), Path("in/large.htm"), Path("in/last.htm")});
    auto* bar = m_greed->findChild<TGauge*>("PBar");
    auto* subBar = m_greed->findChild<TGauge*>("PSubBar");
    // A position of 1 means that the first file is done and the second, large one is in work. The
    // progress of the upper bar shows that its cleaning has really begun before Esc is sent.
    QTRY_VERIFY(subBar->Position() == 1 && bar->Percentage() > 0);
    QTest::keyClick(m_greed, Qt::Key_Escape);
    QTRY_COMPARE(finished.count(), 1);

    QCOMPARE(ReadFile(Path("clean/first.htm")), QByteArray("1\r\n"));
    QCOMPARE(ReadFile(Path("clean/large.htm")), QByteArray("old result"));
    QVERIFY(!QFile::exists(Path("clean/last.htm")));
    const QList<QStringList> rows = ResultRows(m_form.get());
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[1][3], QString("Not done: the run was stopped"));
    QCOMPARE(rows[2][3], QString("Not done: the run was stopped"));
    // The file finished before the stop stays, the one being written keeps its old contents, and
    // the one not yet begun does not appear. No partial file lies beside them.
    QCOMPARE(QDir(Path("clean")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"first.htm", "large.htm"}));
}

void FMainTest::filesThatComeDuringARunWaitForIt()
{
    // Large enough that the run is still going when the next two hand-overs arrive; the check of
    // IsRunning below confirms this before they are made.
    WriteFile(Path("large.htm"), LargePage(16));
    WriteFile(Path("next.htm"), "<span>n</span>");
    WriteFile(Path("last.htm"), "<span>l</span>");
    m_form->show();

    QSignalSpy finished(m_form.get(), &TForm1::RunFinished);
    m_form->OpenFiles({Path("large.htm")});
    QVERIFY(m_form->IsRunning());
    // As a second start hands files over: the run going on is not disturbed, and each hand-over
    // is a run of its own, not a batch with the other.
    m_form->OpenFiles({Path("next.htm")});
    m_form->OpenFiles({Path("last.htm")});
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, 20000);
    // All three runs write the same out.htm one after the other. The last one's text proves the
    // order, and the count of three proves that none was dropped or merged.
    QCOMPARE(ReadFile(Path("out.htm")), QByteArray("l\r\n"));
    QCOMPARE(m_form->findChild<QLineEdit*>("Edit1")->text(), QDir::toNativeSeparators(Path("last.htm")));
    QVERIFY(m_form->findChild<QTreeWidget*>("ResultList") == nullptr);
}

void FMainTest::closeWithoutSavingEndsAFailedSave()
{
    // As in failedSaveKeepsTheWindowOpen, a directory in the file's place makes the save fail. It
    // must still be there at the end, since closing without saving may not clear it away.
    QVERIFY(QDir(m_dir->path()).mkdir("Vendrik.ini"));
    m_form->show();
    Memo1()->moveCursor(QTextCursor::End);
    QTest::keyClicks(Memo1(), "new");

    QString told;
    ModalAnswerer answerer;
    answerer.Then([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        told = box->informativeText();
        box->findChild<QPushButton*>("CloseWithoutSaving")->click();
    });
    QVERIFY(m_form->close());
    QVERIFY(answerer.AllAnswered());
    QVERIFY(!m_form->isVisible());
    QVERIFY(told.contains("the list as the editor shows it is lost"));
    QVERIFY(told.contains(QDir::toNativeSeparators(Path("Vendrik.ini"))));
    QVERIFY(QFileInfo(Path("Vendrik.ini")).isDir());
}

void FMainTest::listChangedMeanwhileIsNotLost_data()
{
    QTest::addColumn<QString>("answer"); // to the question; empty: the list is not edited
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QByteArray>("saved");  // what Vendrik.ini holds then
    QTest::addColumn<QByteArray>("backup"); // and Vendrik.ini.bak

    QTest::newRow("unedited: the other program's file stays, unasked")
        << QString() << true << QByteArray("theirs\r\n") << QByteArray("<missing>");
    // The typed word follows the line end of "mine", so the saved list reads "mine", CR LF, "new".
    // The other program's version is moved to the backup and not merged.
    QTest::newRow("edited, replace: the editor's list, the other file kept beside it")
        << "ReplaceChangedList" << true << QByteArray("mine\r\nnew") << QByteArray("theirs\r\n");
    QTest::newRow("edited, keep the file: closes without saving")
        << "KeepChangedFile" << true << QByteArray("theirs\r\n") << QByteArray("<missing>");
    QTest::newRow("edited, cancel: the window stays open, nothing written")
        << "Cancel" << false << QByteArray("theirs\r\n") << QByteArray("<missing>");
}

void FMainTest::listChangedMeanwhileIsNotLost()
{
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    QFETCH(QByteArray, saved);
    QFETCH(QByteArray, backup);

    WriteFile(Path("Vendrik.ini"), "mine\r\n");
    m_form->show();
    // Edited by hand in another program while the window shows the list.
    WriteFile(Path("Vendrik.ini"), "theirs\r\n");
    if (!answer.isEmpty()) {
        Memo1()->moveCursor(QTextCursor::End);
        QTest::keyClicks(Memo1(), "new");
    }

    QString told;
    ModalAnswerer answerer;
    // For the unedited list no answer is planned, so a question shown there would count as
    // unplanned and fail the test.
    if (!answer.isEmpty()) {
        answerer.Then(AnswerBox("ListChangedBox", answer, &told));
    }
    // close() returns whether the window really closed, so Cancel must come back as false here.
    QCOMPARE(m_form->close(), closes);
    QVERIFY(answerer.AllAnswered());
    if (!answer.isEmpty()) {
        QCOMPARE(told, QDir::toNativeSeparators(Path("Vendrik.ini")) +
                           " was changed by another program while the list was open here.");
    }
    QCOMPARE(ReadFile(Path("Vendrik.ini")), saved);
    QCOMPARE(ReadFile(Path("Vendrik.ini.bak")), backup);
}

void FMainTest::pageLeftHiddenIsShownWithTheCure()
{
    // A word processor's conditional comments: the classic list takes the end of the second and
    // leaves its start.
    QVERIFY(QDir(m_dir->path()).mkpath("in"));
    const QByteArray cut = "<p>a</p>\r\n"
                           "<!--[if gte vml 1]><v:shapedefaults/>\r\n"
                           "<![endif]--><!--[if gte mso 9]><xml>\r\n"
                           " <o:x>1</o:x>\r\n"
                           "</xml><![endif]-->\r\n"
                           "<p>b</p>\r\n";
    WriteFile(Path("in/cut.htm"), cut);
    WriteFile(Path("in/fine.htm"), "<p class=x>a</p>\r\n");
    // Here the classic list takes the end of the first and the start of the second with its
    // end: the second runs on over a script's "<!--" (on lines ended by LF alone, where "<!"
    // takes the comment before it) to its "// -->".
    WriteFile(Path("in/runs-on.htm"), "<html>\r\n"
                                      "<!--[if gte mso 9]><xml>\r\n"
                                      "</xml><![endif]--><!--[if gte mso 9]><xml>\r\n"
                                      "</xml><![endif]-->\r\n"
                                      "<body><p>a</p>\r\n"
                                      "<!-- counter -->\n"
                                      "<script><!--\n"
                                      "// -->\n"
                                      "</script>\n"
                                      "</body>\r\n");
    m_form->show();

    // One page: the window asks before it puts it in place, and with the guard's words; kept, it
    // says so no more.
    QString text;
    ModalAnswerer answerer;
    answerer.Then(Choose(Path("in/cut.htm")));
    answerer.Then([&text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        QCOMPARE(box->objectName(), QString("ChangedTextBox"));
        text = box->text();
        box->findChild<QPushButton*>("KeepResultButton")->click();
    });
    ClickOpen();
    QVERIFY(answerer.AllAnswered());
    QVERIFY2(text.endsWith("The cleaned page opens a comment (“<!--”) on line 3 and nothing closes "
                           "it, so a browser shows nothing of the page from there on."),
             qPrintable(text));
    QVERIFY2(text.startsWith("A browser would show less text of the cleaned page than of the "
                             "original, from line 6 of the original (line 7 of the cleaned page) "
                             "on. There the original shows “b”, and the cleaned page nothing."),
             qPrintable(text));
    QVERIFY2(SummaryPanel()->text().startsWith("A browser hides the page from line 3. Removed "),
             qPrintable(SummaryPanel()->text()));
    QTextDocument table;
    table.setHtml(SummaryPanel()->toolTip());
    QVERIFY2(table.toPlainText().endsWith(
                 "it, so a browser shows nothing of the page from there on. Clean it "
                 "again with Rules > Recommended list, both modes, which also ticks "
                 "“Keep line ends (LF, CR LF, CR)” and “Repeat while there is "
                 "something to remove”."),
             qPrintable(table.toPlainText()));

    // In a batch, the list notes it beside the file.
    QSignalSpy finished(m_form.get(), &TForm1::RunFinished);
    // The pages lie in a subfolder because a batch writes each under its own name into the folder
    // of out.htm. Lying there themselves, they would be refused as their own outputs. No question
    // is planned: a batch notes the problem in its list instead of asking.
    m_form->OpenFiles({Path("in/cut.htm"), Path("in/fine.htm"), Path("in/runs-on.htm")});
    QTRY_COMPARE(finished.count(), 1);
    const QList<QStringList> rows = ResultRows(m_form.get());
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0][3], QString("Cleaned; a browser hides the page from line 3"));
    QCOMPARE(rows[1][3], QString("Cleaned"));
    QCOMPARE(rows[2][3], QString("Cleaned; a browser hides lines 3 to 8"));

    // The cure: the page is whole, and nothing is left to warn about.
    m_form->findChild<QAction*>("RecommendedAction")->trigger();
    // The dialog is answered, but no question is: with the recommended rules the page reads as
    // before, so a box asking about it would be unplanned.
    answerer.Then(Choose(Path("in/cut.htm")));
    ClickOpen();
    QVERIFY(answerer.AllAnswered());
    QCOMPARE(ReadFile(Path("out.htm")), QByteArray("<p>a</p>\r\n\r\n<p>b</p>\r\n"));
    QVERIFY2(!SummaryPanel()->text().contains("hides"), qPrintable(SummaryPanel()->text()));
}

void FMainTest::quotedPrintableArchiveIsRefused()
{
    // Saved as a single-file web page, under a name a web page would have.
    QVERIFY(QDir(m_dir->path()).mkpath("in"));
    // The page's attributes are written as class=3D and style=3D here. A header such as class=
    // would match but take the wrong text, so the file must be refused as a whole rather than
    // cleaned in part.
    WriteFile(Path("in/archive.htm"), "MIME-Version: 1.0\r\n"
                                      "Content-Type: multipart/related; boundary=\"b\"\r\n"
                                      "\r\n"
                                      "--b\r\n"
                                      "Content-Transfer-Encoding: quoted-printable\r\n"
                                      "Content-Type: text/html; charset=\"utf-8\"\r\n"
                                      "\r\n"
                                      "<p class=3DMsoNormal style=3D'margin:0cm'>x</p>\r\n");
    WriteFile(Path("in/fine.htm"), "<p class=x>a</p>\r\n");
    WriteFile(Path("out.htm"), "old result");
    m_form->show();

    const QString why = ": it is a web archive whose HTML is quoted-printable encoded "
                        "(style=3D\"...\"), which literal headers cannot clean; save the page as "
                        "a web page (.htm) and clean that.";
    QString title;
    QString text;
    ModalAnswerer answerer;
    answerer.Then(Choose(Path("in/archive.htm")));
    answerer.Then(ReadErrorBox(&title, &text));
    ClickOpen();
    QVERIFY(answerer.AllAnswered());
    QVERIFY2(text.startsWith("Cannot open file ") && text.endsWith(why), qPrintable(text));
    QCOMPARE(ReadFile(Path("out.htm")), QByteArray("old result"));

    QSignalSpy finished(m_form.get(), &TForm1::RunFinished);
    // In a batch the same failure becomes a row of the list, with no error box, and the page after
    // it is still cleaned.
    m_form->OpenFiles({Path("in/archive.htm"), Path("in/fine.htm")});
    QTRY_COMPARE(finished.count(), 1);
    const QList<QStringList> rows = ResultRows(m_form.get());
    QCOMPARE(rows.size(), 2);
    QVERIFY2(rows[0][3].startsWith("Failed: Cannot open file ") && rows[0][3].endsWith(why),
             qPrintable(rows[0][3]));
    QVERIFY(!QFile::exists(Path("archive.htm")));
    QCOMPARE(rows[1][3], QString("Cleaned"));
}

void FMainTest::recommendedRulesAreOneUndoStep()
{
    m_form->show();
    const QString classic = Memo1()->toPlainText();
    QCheckBox* keep = Box("CheckBox1");
    QCheckBox* repeat = Box("CheckBox2");
    // The boxes are given different states on purpose. Undo must bring back each one's own state:
    // clearing both or leaving both ticked would fail one of the two checks after it.
    keep->setChecked(false);
    repeat->setChecked(true);

    m_form->findChild<QAction*>("RecommendedAction")->trigger();
    QCOMPARE(Memo1()->DisplayedHeaders(), vendrik::RecommendedHeaders());
    QVERIFY(keep->isChecked() && repeat->isChecked());
    QCOMPARE(ProgramSettings().value("Cleaning/keepLineEnds").toBool(), true);

    QAction* undo = m_form->findChild<QAction*>("UndoAction");
    QVERIFY(undo->isEnabled());
    undo->trigger();
    QCOMPARE(Memo1()->toPlainText(), classic);
    QVERIFY(!keep->isChecked());
    QVERIFY(repeat->isChecked());
    QCOMPARE(ProgramSettings().value("Cleaning/keepLineEnds").toBool(), false);

    // The classic list can be chosen again from the menu as well, independent of Undo.
    m_form->findChild<QAction*>("ClassicAction")->trigger();
    QCOMPARE(Memo1()->DisplayedHeaders(), vendrik::DefaultHeaders());
}

void FMainTest::outputRowNamesTheOutput()
{
    WriteFile(Path("in.htm"), "<span>x</span>");
    m_form->show();
    auto* edit2 = m_form->findChild<QLineEdit*>("Edit2");
    auto* row = m_form->findChild<TElidedLabel*>("OutputPath");
    auto* open = m_form->findChild<QToolButton*>("OpenOutput");
    // Before any run: where a bare name goes.
    QVERIFY(edit2->toolTip().contains(QDir::toNativeSeparators(Path("out.htm"))));
    QVERIFY(row->text().endsWith(QDir::toNativeSeparators(Path("out.htm"))));
    QVERIFY(!open->isEnabled());
    // An empty field names no path: the row says what to type.
    edit2->setText("");
    QCOMPARE(row->text(), QString("Type the name of the cleaned file under “Cleaned file”"));

    // The folder "sub" does not exist. The path is tidied by its text alone to clean.htm in the
    // start folder, and the tool tip, the run and the row below all have to agree on that.
    edit2->setText("sub/../clean.htm");
    QVERIFY(edit2->toolTip().contains(QDir::toNativeSeparators(Path("clean.htm"))));
    QSignalSpy finished(m_form.get(), &TForm1::RunFinished);
    m_form->OpenFiles({Path("in.htm")});
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(ReadFile(Path("clean.htm")), QByteArray("x\r\n"));
    QCOMPARE(row->text(), "Cleaned file: " + QDir::toNativeSeparators(Path("clean.htm")));
    QVERIFY(open->isEnabled());
    QVERIFY(m_form->findChild<QAction*>("ShowOutputAction")->isEnabled());
    QVERIFY(SummaryPanel()->toolTip().contains(QDir::toNativeSeparators(Path("clean.htm"))));
}


void FMainTest::pageThatReadsOtherwiseIsAskedAbout_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("complete"); // the list and boxes are the recommended ones after

    // The classic list takes the style element's tags and leaves its rule as text.
    const QByteArray classic = "<html><head>\r\n\r\np.a {color:red}\r\n\r\n</head><body>"
                               "<p >Text</p></body></html>\r\n";
    QTest::newRow("clean completely instead")
        << "CleanCompletelyButton"
        << QByteArray("<html><head>\r\n\r\n</head><body><p>Text</p></body></html>\r\n") << true;
    QTest::newRow("keep this result") << "KeepResultButton" << classic << false;
    QTest::newRow("cancel") << "Cancel" << QByteArray("old\r\n") << false;
    // Esc has to mean the same as Cancel. Were it to count as keeping the result, a user
    // dismissing the question would lose the old output.
    QTest::newRow("Esc") << "Esc" << QByteArray("old\r\n") << false;
}

void FMainTest::pageThatReadsOtherwiseIsAskedAbout()
{
    QFETCH(QString, answer);
    QFETCH(QByteArray, output);
    QFETCH(bool, complete);
    WriteFile(Path("page.htm"), "<html><head>\r\n<style>\r\np.a {color:red}\r\n</style>\r\n"
                                "</head><body><p class=a>Text</p></body></html>\r\n");
    WriteFile(Path("out.htm"), "old\r\n");
    m_form->show();
    const QString classicList = Memo1()->toPlainText();

    QString text;
    QString informative;
    ModalAnswerer answerer;
    answerer.Then(Choose(Path("page.htm")));
    answerer.Then([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        QCOMPARE(box->objectName(), QString("ChangedTextBox"));
#ifndef Q_OS_WIN
        // Asked while the old output is still as it was. (On Windows the run holds it until the
        // answer, sharing it only with readers that let it be deleted, which QFile does not.)
        QCOMPARE(ReadFile(Path("out.htm")), QByteArray("old\r\n"));
#endif
        text = box->text();
        informative = box->informativeText();
        // Sent as a real key press, because what is tested is which button the box itself ties to
        // Esc.
        if (answer == "Esc") {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (answer == "Cancel") {
            box->button(QMessageBox::Cancel)->click();
        } else {
            box->findChild<QPushButton*>(answer)->click();
        }
    });
    ClickOpen();
    QVERIFY(answerer.AllAnswered());
    QCOMPARE(text, QString("A browser would show text of the cleaned page that it does not show of "
                           "the original, from line 5 of the original (line 3 of the cleaned page) "
                           "on. There the original shows “Text”, and the cleaned page "
                           "“p.a {color:red}”."));
    QCOMPARE(informative, QString("The cleaned page is not in place yet: %1 is as it was.")
                              .arg(QDir::toNativeSeparators(Path("out.htm"))));
    QCOMPARE(ReadFile(Path("out.htm")), output);
    // Nothing is left beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"out.htm", "page.htm"}));
    // Compares the result of the comparison with the expected flag, so it also fails when the
    // recommended list was loaded although the user kept or cancelled the result.
    QCOMPARE(Memo1()->DisplayedHeaders() == vendrik::RecommendedHeaders(), complete);
    QCOMPARE(Box("CheckBox1")->isChecked() && Box("CheckBox2")->isChecked(), complete);
    if (complete) {
        // One undo brings back the user's list and boxes.
        m_form->findChild<QAction*>("UndoAction")->trigger();
        QCOMPARE(Memo1()->toPlainText(), classicList);
        QVERIFY(!Box("CheckBox1")->isChecked() && !Box("CheckBox2")->isChecked());
    } else if (output == "old\r\n") {
        // After a cancel the status bar has to say that nothing was written, since the run itself
        // went through and a normal summary would suggest a new output.
        QCOMPARE(SummaryPanel()->text(), QString("Not put in place: %1 is as it was before the run")
                                             .arg(QDir::toNativeSeparators(Path("out.htm"))));
    }
}

// Supplies main(), which creates the QApplication before the test object. The generated .moc file
// has to be included at the end of this source because the class with Q_OBJECT is defined here and
// not in a header.
QTEST_MAIN(FMainTest)
#include "FMainTest.moc"
