/*
 * Checks that the program's two windows and its error messages come out right in Russian and in
 * English. Most tests switch the language with UseWindowLanguage, then build the windows and
 * compare what the widgets return with tables written out here. The language set by one test row
 * outlives it, so each test that depends on it sets it first, before any window is built. Two
 * helpers serve the tests: one gathers the texts into a list whose order the tables must follow,
 * the other catches and closes the message box of a failing run.
 */
#include "engine/base/Error.h"
#include "testsupport/TestSupport.h"
#include "ui/BatchResults.h"
#include "ui/ElidedLabel.h"
#include "ui/ErrorText.h"
#include "ui/FGreed.h"
#include "ui/FMain.h"
#include "ui/Language.h"
#include "ui/RunSummary.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cerrno>

using vendrik::Error;
using vendrik::WindowLanguage;

// The data tables below have columns of these two types, which Qt Test stores and fetches through
// the metatype system. The macro has to stand at global scope, ahead of the first addColumn or
// QFETCH that names the type.
Q_DECLARE_METATYPE(WindowLanguage)
Q_DECLARE_METATYPE(Error::Kind)

namespace {

// What the user reads in the two windows: the captions, the menus, the labels, the folder
// button's tool tip, the help text, the boxes of the cleaning modes, the buttons of the output
// row, the status bar's panels, the summary of a run that left something behind and dropped the
// rest after five values, and the message about a block that never ended, in that order.
QStringList VisibleTexts(const TForm1& form, const TGreed& greed)
{
    // The order of this list is a contract with windowsSpeakIt_data: the lists are compared index
    // by index, so a text added or moved here needs the same change in both language rows. Widgets
    // are looked up by object name, so a rename in the form has to be repeated here.
    QStringList texts{form.windowTitle()};
    for (const QAction* menu : form.findChild<QMenuBar*>(QStringLiteral("MainMenu"))->actions()) {
        texts << menu->text();
    }
    // Not in numeric order: the tables expect the label of the input file, then that of the
    // cleaned file, then that of the garbage headers.
    for (const char* name : {"Label1", "Label3", "Label2"}) {
        texts << form.findChild<QLabel*>(QLatin1String(name))->text();
    }
    texts << form.findChild<QToolButton*>(QStringLiteral("SpeedButton1"))->toolTip();
    texts << form.findChild<QPlainTextEdit*>(QStringLiteral("Memo2"))->toPlainText();
    for (const char* name : {"CheckBox1", "CheckBox2"}) {
        texts << form.findChild<QCheckBox*>(QLatin1String(name))->text();
    }
    for (const char* name : {"OpenOutput", "ShowOutputInFolder"}) {
        texts << form.findChild<QToolButton*>(QLatin1String(name))->text();
    }
    const auto* statusBar = form.findChild<QStatusBar*>(QStringLiteral("StatusBar1"));
    // Only labels directly under the status bar count, not labels nested deeper. The tables expect
    // two texts from this loop, "Vendrik" and the version; the summary panel's text is added
    // separately after it.
    for (const QLabel* panel : statusBar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        texts << panel->text();
    }
    texts << statusBar->findChild<TElidedLabel*>(QStringLiteral("SummaryPanel"))->text();
    texts << greed.windowTitle();

    // One report is built up and altered step by step from here on, so each text below depends on
    // what the earlier lines left in it. The counts 2 and 1 stay to the end and turn up again in
    // the later summary line.
    vendrik::CleaningReport report = vendrik::CleaningReport::For({"<span"});
    report.headers[0].removed = 2;
    report.headers[0].left = 1;
    report.lineFeedsInLines = 1;
    for (std::int64_t line = 3; line <= 7; ++line) {
        report.runaways.push_back({"<span", vendrik::Terminator::Angle, line});
    }
    texts << vendrik::RunSummary::Line(report, vendrik::CleaningOptions{});
    report.runaways = {{"<style...</style>", vendrik::Terminator::None, 2, "</style>"}};
    texts << vendrik::RunSummary::Runaways(report);
    // A hidden part of the Style kind is given only its first line, 9, and the message says that
    // nothing shows "from there on". The Comment kind further down also gets a last line.
    report.hidden = vendrik::HiddenPart{vendrik::HiddenPart::Kind::Style, 9};
    texts << vendrik::RunSummary::Hidden(report, vendrik::CleaningOptions{});
    report.runaways.clear();
    report.hidden = vendrik::HiddenPart{vendrik::HiddenPart::Kind::Comment, 35, 172};
    texts << vendrik::RunSummary::Line(report, vendrik::CleaningOptions{});
    texts << vendrik::RunSummary::Hidden(report, vendrik::CleaningOptions{});
    vendrik::FileResult result;
    result.outcome = vendrik::FileResult::Outcome::Cleaned;
    result.report = report;
    texts << TBatchResults::OutcomeText(result);
    return texts;
}

// The text of the first message box that comes while `action` runs (or within ten seconds of
// its end), closed with OK; empty when none came.
QString TextOfMessageBox(const std::function<void()>& action)
{
    // Declared before the timer whose lambda refers to it, so the timer is destroyed first and
    // can't write to a string that is gone.
    QString text;
    QTimer poll;
    // A modal box may run its own event loop and hold up `action` until it is closed. The timer
    // still fires inside that loop, so the box can be read and accepted from here; code placed
    // after the call would come too late. The cast gives null when no modal widget is active or it
    // is another kind of window, and the next tick tries again.
    QObject::connect(&poll, &QTimer::timeout, [&text] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            box->accept();
        }
    });
    poll.start(20);
    action();
    // A box that came during `action` has already filled the text, so the wait ends at once.
    // Otherwise the wait keeps events running for up to 10000 ms, which lets a box that opens only
    // after `action` has returned be caught too.
    return QTest::qWaitFor([&text] { return !text.isEmpty(); }, 10000) ? text : QString();
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data fills the
// table for the test of the same name, which then runs once for each row, so the two names have to
// be kept in step.
class LanguageTest : public QObject
{
    Q_OBJECT

private slots:
    void chosenFromPreferredLanguages_data();
    void chosenFromPreferredLanguages();
    void windowsSpeakIt_data();
    void windowsSpeakIt();
    void helpTextFitsItsBox_data();
    void helpTextFitsItsBox();
    void everyControlHasItsOwnAltKey_data();
    void everyControlHasItsOwnAltKey();
    void englishErrorsAreTheCommandLinesWords_data();
    void englishErrorsAreTheCommandLinesWords();
    void errorBoxSpeaksTheWindowsLanguage_data();
    void errorBoxSpeaksTheWindowsLanguage();
};

// The rows fix the rule: the first entry that is Russian or English decides, whatever its region,
// and English is the fallback.
void LanguageTest::chosenFromPreferredLanguages_data()
{
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<WindowLanguage>("expected");

    const auto ru = WindowLanguage::Russian;
    const auto en = WindowLanguage::English;
    QTest::newRow("russian") << QStringList{"ru-RU", "ru"} << ru;
    QTest::newRow("russian_elsewhere") << QStringList{"ru-UA"} << ru;
    // German has no translation and is passed over rather than ending the search, so the second
    // entry makes the choice.
    QTest::newRow("russian_after_one_without_translation") << QStringList{"de-DE", "ru-RU"} << ru;
    // Order outranks presence: Russian is in the list, but English comes earlier and wins.
    QTest::newRow("english_before_russian") << QStringList{"en-GB", "ru-RU"} << en;
    QTest::newRow("english") << QStringList{"en-US", "en"} << en;
    // Ukrainian is not taken for Russian. With no entry that matches, the answer is English, as it
    // is for the "C" locale and for an empty list below.
    QTest::newRow("other_languages_only") << QStringList{"uk-UA", "de-DE", "fr"} << en;
    QTest::newRow("c_locale") << QStringList{"C"} << en;
    QTest::newRow("none") << QStringList{} << en;
}

// Checks the return value alone; no window is built and the language in use is not switched.
void LanguageTest::chosenFromPreferredLanguages()
{
    QFETCH(QStringList, uiLanguages);
    QFETCH(WindowLanguage, expected);
    QCOMPARE(vendrik::ChooseWindowLanguage(uiLanguages), expected);
}

// Each row holds 23 texts in the order VisibleTexts gathers them. The ampersands belong to the
// expected texts, since the widgets return them unprocessed; they mark the Alt letters that
// everyControlHasItsOwnAltKey checks.
void LanguageTest::windowsSpeakIt_data()
{
    QTest::addColumn<WindowLanguage>("language");
    QTest::addColumn<QStringList>("expected");

    // The version comes from the build's macro and goes into the window title and the second
    // status panel, so a new version needs no change in the tables.
    const QString version = QStringLiteral(VENDRIK_VERSION);
    QTest::newRow("russian")
        << WindowLanguage::Russian
        << QStringList{QStringLiteral("Vendrik v.%1 (Очистка файлов Html от мусора)").arg(version),
                       QStringLiteral("&Файл"),
                       QStringLiteral("&Правила"),
                       QStringLiteral("&Справка"),
                       QStringLiteral("&Выберите файл для очистки от мусора"),
                       QStringLiteral("&Очищенный файл"),
                       QStringLiteral("&Заголовок мусора"),
                       QStringLiteral("Выбрать файл для очистки (Ctrl+O)"),
                       QStringLiteral("Параметры:\n"
                                      "имя=\" удаление до символа \"\n"
                                      "имя=' до символа '\n"
                                      "имя= до символов ', \", пробел\n"
                                      "<имя удаление до символа >\n"
                                      "имя - удаление всех\n"
                                      "начало...конец удаление блока"),
                       QStringLiteral("Сохранять &концы строк (LF, CR LF, CR)"),
                       QStringLiteral("Повторять, пока есть что &удалять"),
                       QStringLiteral("О&ткрыть"),
                       QStringLiteral("Показ&ать в папке"),
                       QStringLiteral("Vendrik"),
                       QStringLiteral("v.") + version,
                       QStringLiteral("Чистый HTML без офисного мусора"),
                       QStringLiteral("Градусник процесса"),
                       QStringLiteral("Удалено 2, осталось 1: отметьте «Сохранять концы строк» и "
                                      "«Повторять», чтобы удалить остальное; 5 значений не "
                                      "заканчиваются (строки 3, 4, 5, …)"),
                       QStringLiteral("Блок «<style...</style>» в строке 2 не заканчивается: "
                                      "после его начала нет «</style>», поэтому всё после него "
                                      "отброшено."),
                       QStringLiteral("В строке 9 очищенной страницы открывается таблица стилей "
                                      "(«<style>»), а закрытия нет, поэтому браузер не "
                                      "показывает ничего из страницы начиная с этого места. "
                                      "Очистите файл снова командой «Правила > Рекомендуемый "
                                      "список, оба режима»: она также отмечает «Сохранять концы "
                                      "строк (LF, CR LF, CR)» и «Повторять, пока есть что "
                                      "удалять»."),
                       QStringLiteral("Браузер скрывает строки страницы с 35 по 172. Удалено 2, "
                                      "осталось 1: отметьте «Сохранять концы строк» и "
                                      "«Повторять», чтобы удалить остальное"),
                       QStringLiteral("В строке 35 очищенной страницы открывается комментарий "
                                      "(«<!--»), внутри которого начинается другой, поэтому он "
                                      "тянется до строки 172, и браузер не показывает ничего из "
                                      "страницы до этого места. Очистите файл снова командой "
                                      "«Правила > Рекомендуемый список, оба режима»: она также "
                                      "отмечает «Сохранять концы строк (LF, CR LF, CR)» и "
                                      "«Повторять, пока есть что удалять»."),
                       QStringLiteral("Очищен; браузер скрывает строки с 35 по 172")};
    // After Russian, so that it also shows the Russian texts going away again.
    QTest::newRow("english")
        << WindowLanguage::English
        << QStringList{QStringLiteral("Vendrik v.%1 (Cleaning HTML files of garbage)").arg(version),
                       QStringLiteral("&File"),
                       QStringLiteral("&Rules"),
                       QStringLiteral("&Help"),
                       QStringLiteral("&Choose a file to clean of garbage"),
                       QStringLiteral("Clea&ned file"),
                       QStringLiteral("&Garbage headers"),
                       QStringLiteral("Choose the file to clean (Ctrl+O)"),
                       QStringLiteral("Parameters:\n"
                                      "name=\" removes up to \"\n"
                                      "name=' up to '\n"
                                      "name= up to ', \" or a space\n"
                                      "<name removes up to >\n"
                                      "name - removes just the name\n"
                                      "start...end removes a block"),
                       QStringLiteral("&Keep line ends (LF, CR LF, CR)"),
                       QStringLiteral("Repe&at while there is something to remove"),
                       QStringLiteral("&Open"),
                       QStringLiteral("&Show in folder"),
                       QStringLiteral("Vendrik"),
                       QStringLiteral("v.") + version,
                       QStringLiteral("Clean HTML without office clutter"),
                       QStringLiteral("Progress"),
                       QStringLiteral("Removed 2, left 1: tick “Keep line ends” and “Repeat” to "
                                      "remove the rest; 5 values do not end (lines 3, 4, 5, …)"),
                       QStringLiteral("The block “<style...</style>” on line 2 does not end: no "
                                      "“</style>” follows its start, so everything after it was "
                                      "dropped."),
                       QStringLiteral("The cleaned page opens a style sheet (“<style>”) on line "
                                      "9 and nothing closes it, so a browser shows nothing of "
                                      "the page from there on. Clean it again with Rules > "
                                      "Recommended list, both modes, which also ticks “Keep line "
                                      "ends (LF, CR LF, CR)” and “Repeat while there is something "
                                      "to remove”."),
                       QStringLiteral("A browser hides lines 35 to 172 of the page. Removed 2, "
                                      "left 1: tick “Keep line ends” and “Repeat” to remove the "
                                      "rest"),
                       QStringLiteral("The cleaned page opens a comment (“<!--”) on line 35 with "
                                      "the start of another inside it, so it runs on to line "
                                      "172, and a browser shows nothing of the page up to there. "
                                      "Clean it again with Rules > Recommended list, both modes, "
                                      "which also ticks “Keep line ends (LF, CR LF, CR)” and "
                                      "“Repeat while there is something to remove”."),
                       QStringLiteral("Cleaned; a browser hides lines 35 to 172")};
}

// Builds both windows anew for each row, after the switch, so it checks the texts of windows made
// in that language and not the change of text in windows already open.
void LanguageTest::windowsSpeakIt()
{
    QFETCH(WindowLanguage, language);
    QFETCH(QStringList, expected);

    // A switch that fails ends the row here, before the windows could be compared in the wrong
    // language.
    QVERIFY(vendrik::UseWindowLanguage(language));
    TForm1 form;
    // Declared after the form it is given, so it is destroyed first. A Qt child on the stack has
    // to go before its parent, which would otherwise try to delete it.
    TGreed greed(&form);
    // On a mismatch the report names the first differing index, which counts from 0 in the order
    // of VisibleTexts: index 7, for instance, is the folder button's tool tip.
    QCOMPARE(VisibleTexts(form, greed), expected);
}

// The fit is measured for each language, as the same seven lines differ in length.
void LanguageTest::helpTextFitsItsBox_data()
{
    QTest::addColumn<WindowLanguage>("language");

    QTest::newRow("russian") << WindowLanguage::Russian;
    QTest::newRow("english") << WindowLanguage::English;
}

// The help text beside the header editor is read at a glance: in either language each of its
// lines stays one line in the box, and all of them show without scrolling.
void LanguageTest::helpTextFitsItsBox()
{
    QFETCH(WindowLanguage, language);

    QVERIFY(vendrik::UseWindowLanguage(language));
    TForm1 form;
    // The window has to be really on screen before measuring: until it is shown and laid out, the
    // box doesn't have its final width.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* help = form.findChild<QPlainTextEdit*>(QStringLiteral("Memo2"));
    const QStringList lines = help->toPlainText().split(QLatin1Char('\n'));
    // The heading and six rules. A help text that gains or loses a line needs this number changed.
    QCOMPARE(lines.size(), 7);
    for (const QString& line : lines) {
        // The room a line needs is its text width plus the document's margin on both sides: with a
        // margin of 4, a text 300 pixels wide needs 308. The viewport is the area inside the frame
        // and scroll bars, so it is the right width to compare with.
        const int width = help->fontMetrics().horizontalAdvance(line) +
                          2 * static_cast<int>(help->document()->documentMargin());
        // The message is the line itself, so a failure shows which one is too long.
        QVERIFY2(width <= help->viewport()->width(), qPrintable(line));
    }
    // Covers the height, as the loop covers the width. It means something only because the form is
    // shown: in a hidden window isVisible is false for a scroll bar in any case.
    QVERIFY(!help->verticalScrollBar()->isVisible());
}

void LanguageTest::everyControlHasItsOwnAltKey_data()
{
    QTest::addColumn<WindowLanguage>("language");
    // The Alt keys of the main window and of the progress window, each in a fixed order: the
    // menus, the labels of Edit1, Edit2 and Memo1, the help text, the boxes, the output row;
    // then the Stop button.
    QTest::addColumn<QStringList>("mainKeys");
    QTest::addColumn<QStringList>("progressKeys");

    // The letters in this row are Cyrillic, though several look just like Latin ones; typed in
    // Latin they would not match. Alt+О stands in both lists, for the cleaned file's field and for
    // the Stop button, which is allowed because they are in different windows.
    QTest::newRow("russian") << WindowLanguage::Russian
                             << QStringList{"Alt+Ф", "Alt+П", "Alt+С", "Alt+В", "Alt+О", "Alt+З",
                                            "Alt+М", "Alt+К", "Alt+У", "Alt+Т", "Alt+А"}
                             << QStringList{"Alt+О"};
    // Here the same holds for Alt+S, shared by "Show in folder" and the Stop button.
    QTest::newRow("english") << WindowLanguage::English
                             << QStringList{"Alt+F", "Alt+R", "Alt+H", "Alt+C", "Alt+N", "Alt+G",
                                            "Alt+P", "Alt+K", "Alt+A", "Alt+O", "Alt+S"}
                             << QStringList{"Alt+S"};
}

// Each field and button is reached with Alt and a letter of its own label, and no two share
// one within their window, in either language.
void LanguageTest::everyControlHasItsOwnAltKey()
{
    QFETCH(WindowLanguage, language);
    QFETCH(QStringList, mainKeys);
    QFETCH(QStringList, progressKeys);

    QVERIFY(vendrik::UseWindowLanguage(language));
    TForm1 form;
    TGreed greed(&form);
    // Takes the letter after the ampersand: "Clea&ned file" gives "Alt+N". A text without one
    // gives an empty string, which fails the comparison with the table. PortableText keeps the
    // spelling the same on each platform.
    const auto key = [](const QString& text) {
        return QKeySequence::mnemonic(text).toString(QKeySequence::PortableText);
    };

    QStringList keys;
    for (const QAction* menu : form.findChild<QMenuBar*>(QStringLiteral("MainMenu"))->actions()) {
        keys << key(menu->text());
    }
    // A field by its label; a field without one by a shortcut that gives it the focus.
    for (const char* field : {"Edit1", "Edit2", "Memo1"}) {
        // The label is found through its buddy, the widget that gets the focus when the label's
        // Alt key is pressed. This tests the link that makes the key work, so a label with the
        // right text but no buddy, or the wrong one, fails with the field's name.
        const QLabel* label = nullptr;
        for (const QLabel* candidate : form.findChildren<QLabel*>()) {
            if (candidate->buddy() == form.findChild<QWidget*>(QLatin1String(field))) {
                label = candidate;
            }
        }
        QVERIFY2(label != nullptr, field);
        keys << key(label->text());
    }
    // The help box has no label to carry a letter, so its key is read from the shortcut object
    // itself.
    const auto* help = form.findChild<QShortcut*>(QStringLiteral("HelpTextShortcut"));
    QVERIFY(help != nullptr);
    keys << help->key().toString(QKeySequence::PortableText);
    for (const char* name : {"CheckBox1", "CheckBox2"}) {
        keys << key(form.findChild<QCheckBox*>(QLatin1String(name))->text());
    }
    for (const char* name : {"OpenOutput", "ShowOutputInFolder"}) {
        keys << key(form.findChild<QToolButton*>(QLatin1String(name))->text());
    }
    QCOMPARE(keys, mainKeys);
    // Once the keys equal the table, this tests the table too: a set drops duplicates, so if two
    // of the 11 keys were alike it would hold 10 and the row would fail.
    QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()).size(), keys.size());

    QStringList stopKeys;
    // Goes through every push button of the progress window, not just a named one. As the table
    // expects one key, a second button there would fail the test until its key is added.
    for (const QPushButton* button : greed.findChildren<QPushButton*>()) {
        stopKeys << key(button->text());
    }
    QCOMPARE(stopKeys, progressKeys);
}

// Each of the eight kinds gives two rows, one with a system reason and one with an empty one, 16
// in all. The list is kept by hand, so a new kind is tested only when it is added here.
void LanguageTest::englishErrorsAreTheCommandLinesWords_data()
{
    QTest::addColumn<Error::Kind>("kind");
    QTest::addColumn<QString>("reason");

    const std::pair<const char*, Error::Kind> kinds[] = {
        {"message", Error::Kind::Message},
        {"cannot open", Error::Kind::CannotOpen},
        {"cannot create", Error::Kind::CannotCreate},
        {"read failed", Error::Kind::ReadFailed},
        {"input changed", Error::Kind::InputChanged},
        {"write failed", Error::Kind::WriteFailed},
        {"too large", Error::Kind::TooLarge},
        {"out of memory", Error::Kind::OutOfMemory},
    };
    for (const auto& [name, kind] : kinds) {
        // The row name is put together from the kind's name, for example "cannot open, with a
        // reason".
        QTest::addRow("%s, with a reason", name) << kind << QStringLiteral("No space left on device");
        QTest::addRow("%s, without one", name) << kind << QString();
    }
}

// The window and vendrik-clean word every failure alike in English.
void LanguageTest::englishErrorsAreTheCommandLinesWords()
{
    QFETCH(Error::Kind, kind);
    QFETCH(QString, reason);

    // Set here because the language left by the tests before is still in force.
    QVERIFY(vendrik::UseWindowLanguage(WindowLanguage::English));
    // The spaces and Cyrillic letters check that the path survives the conversions between
    // std::string and QString, which both go through UTF-8.
    const std::string file = "/home/me/Мои страницы/page.htm";
    // The expected text comes from the engine's own function and not from a literal, so the
    // engine's wording can change without touching this test, but the window's English wording
    // must change with it.
    const QString expected = QString::fromStdString(
        Error::DescribeFully(kind, file, reason.toStdString()));
    QCOMPARE(vendrik::ErrorText(kind, QString::fromStdString(file), reason), expected);
    // ErrorText has two forms, one taking the parts and one taking an Error. The second is
    // compared for the kinds other than Message; for Message only the first is.
    if (kind != Error::Kind::Message) {
        QCOMPARE(vendrik::ErrorText(Error(kind, file, reason.toStdString())), expected);
    }
}

// Two failures in each language: an input file that doesn't exist, and an output that would
// overwrite the header list.
void LanguageTest::errorBoxSpeaksTheWindowsLanguage_data()
{
    QTest::addColumn<WindowLanguage>("language");
    QTest::addColumn<QString>("output");   // the "Cleaned file" field
    QTest::addColumn<QString>("expected"); // %1 the folder of the run, %2 the system's reason

    QTest::newRow("russian, input missing")
        << WindowLanguage::Russian << QStringLiteral("out.htm")
        << QStringLiteral("Не удаётся открыть файл %1missing.htm: %2.");
    // This text has no %2: the refusal is the program's own, so no reason from the system appears
    // in it.
    QTest::newRow("russian, output is the header list's file")
        << WindowLanguage::Russian << QStringLiteral("Vendrik.ini")
        << QStringLiteral("Не удаётся создать файл %1Vendrik.ini: это файл заголовков.");
    QTest::newRow("english, input missing")
        << WindowLanguage::English << QStringLiteral("out.htm")
        << QStringLiteral("Cannot open file %1missing.htm: %2.");
    QTest::newRow("english, output is the header list's file")
        << WindowLanguage::English << QStringLiteral("Vendrik.ini")
        << QStringLiteral("Cannot create file %1Vendrik.ini: it is the header file.");
}

// A run that fails shows the engine's error in the window's language, naming the file as the
// system does and giving the system's reason as it stands.
void LanguageTest::errorBoxSpeaksTheWindowsLanguage()
{
    QFETCH(WindowLanguage, language);
    QFETCH(QString, output);
    QFETCH(QString, expected);

    QVERIFY(vendrik::UseWindowLanguage(language));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString oldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // Puts the old current directory back on every way out, including a QVERIFY that returns
    // early. Declared after `dir`, it runs before the temporary folder is removed; some systems
    // won't remove a folder that is still the current one.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(oldCurrent); });
    // Both files exist in each row, so neither can be the cause of a missing-file error; only
    // missing.htm is never created. Each file is closed, and so written out, when its QFile goes
    // out of scope at the end of the pass.
    for (const char* name : {"page.htm", "Vendrik.ini"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<span\r\n");
    }

    TForm1 form;
    form.findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(output);
    form.show();
    // The output name decides which failure is provoked. With "out.htm" the input is the file that
    // doesn't exist; with "Vendrik.ini" the input is there, so the run can only fail over its
    // output.
    const QString input = dir.filePath(output == QLatin1String("out.htm")
                                           ? QStringLiteral("missing.htm")
                                           : QStringLiteral("page.htm"));
    // The call goes through the helper because the box has to be closed for the test to go on,
    // whether it opens during OpenFiles or after it.
    const QString text = TextOfMessageBox([&] { form.OpenFiles({input}); });
    // The box can be closed before the run has wound up, so wait for its end before the form is
    // destroyed.
    QTRY_VERIFY(!form.IsRunning());
    // The reason is asked of the system rather than written out, since its wording differs between
    // platforms. The two codes are the same failure as errno and as a Windows error.
    const QString reason =
        QString::fromStdString(vendrik::test::SystemText(ENOENT, 2 /* ERROR_FILE_NOT_FOUND */));
    // Both placeholders are filled in one call, so a percent sign in the folder's path isn't taken
    // for a placeholder. The slash is added before the separators are made native, since the
    // expected text puts the file name straight after %1: for /tmp/x the path reads
    // /tmp/x/missing.htm.
    QCOMPARE(text, expected.arg(QDir::toNativeSeparators(dir.path() + QLatin1Char('/')), reason));
}

// Supplies main with the application object that the widgets need. The moc output is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(LanguageTest)
#include "LanguageTest.moc"
