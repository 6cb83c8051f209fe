#include "ui/FMain.h"

#include "engine/Version.h"
#include "engine/run/CleaningOptions.h"
#include "engine/run/CleaningReport.h"
#include "headers/HeaderText.h"
#include "headers/StartDir.h"
#include "ui/BatchResults.h"
#include "ui/CleaningJob.h"
#include "ui/ElidedLabel.h"
#include "ui/ErrorBox.h"
#include "ui/FGreed.h"
#include "ui/HeaderMemo.h"
#include "ui/HelpDialogs.h"
#include "ui/RunSummary.h"
#include "ui/TextBytes.h"
#include "ui/WindowLook.h"

#include <QAbstractUndoItem>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProcess>
#include <QSettings>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <utility>

using namespace vendrik;

namespace {

// The form below the menu bar as laid out: the smallest size that shows every control whole
// above the output row and the status bar. The row of the mode boxes below the editors adds its
// height to what the classic controls take.
constexpr int kModeRowTop = 232;
constexpr int kModeRowHeight = 24;
constexpr QSize kClientSize(590, 239 + kModeRowHeight);
constexpr int kOutputRowHeight = 22;
constexpr int kStatusBarHeight = 19;
constexpr int kRecentFilesKept = 8;
// What the window frame is taken to add on each side (four times that for the title bar) before
// the window system has said.
constexpr int kFrameAllowance = 8;

// Where the boxes of the cleaning modes and the recent files are kept: the program's own
// settings, apart from the header list in Vendrik.ini.
const char* const kKeepLineEndsKey = "Cleaning/keepLineEnds";
const char* const kRepeatKey = "Cleaning/repeat";
const char* const kRecentFilesKey = "Files/recent";
const char* const kGeometryKey = "Window/geometry";

} // namespace

QSettings vendrik::ProgramSettings()
{
#ifdef Q_OS_WIN
    // An INI file in the user's profile (%APPDATA%\Vendrik\Settings.ini): the program writes
    // nothing to the registry, and the file goes with the profile as the user's own.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vendrik"),
                     QStringLiteral("Settings"));
#else
    return QSettings(QStringLiteral("Vendrik"), QStringLiteral("Vendrik"));
#endif
}

namespace {

// Labels take the size of their text at their place, so that no font cuts them short.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QPoint place)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(place);
    label->adjustSize();
    return label;
}

// The width is fixed, so the panel does not grow with the bar; callers give the horizontal
// alignment only, the vertical centring is added here.
QLabel* MakePanel(QStatusBar* bar, const QString& text, int width, Qt::Alignment alignment,
                  QFrame::Shadow shadow)
{
    auto* panel = new QLabel(text, bar);
    panel->setAlignment(alignment | Qt::AlignVCenter);
    panel->setFrameStyle(QFrame::Panel | shadow);
    panel->setFixedWidth(width);
    return panel;
}

// The local files a drag carries; none when it carries anything else.
QStringList DraggedFiles(const QMimeData* data)
{
    QStringList files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) {
            // One foreign address spoils the whole drag: two local files and a web link give an
            // empty list, not the two files.
            return {};
        }
        files += url.toLocalFile();
    }
    return files;
}

bool IsHtmlFile(const QString& path)
{
    // The suffix is what follows the last dot, so "page.old.HTM" counts as HTML and "page.htm.bak"
    // does not. The name alone decides; the file is not opened.
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(QLatin1String("htm"), Qt::CaseInsensitive) == 0 ||
           suffix.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0;
}

bool HasHtmlFile(const QStringList& files)
{
    return std::any_of(files.cbegin(), files.cend(), IsHtmlFile);
}

// Takes a drag of files with a .htm or .html page among them, to clean the pages, always as a
// copy: a file manager told that its files were moved may delete them. Any other drag is
// refused, so that the source does not take it as copied.
void AnswerDrag(QDropEvent* event, const QStringList& files)
{
    if (HasHtmlFile(files) && (event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}

// The state of the two mode boxes as one step of the header editor's undo: the recommended
// rules change the list and tick both boxes, and one undo brings back both.
class ModeBoxesUndo : public QAbstractUndoItem
{
public:
    // In both pairs `first` is the state of the keepLineEnds box and `second` that of the repeat
    // box; Apply() relies on this order.
    ModeBoxesUndo(QCheckBox* keepLineEnds, QCheckBox* repeat, std::pair<bool, bool> before,
                  std::pair<bool, bool> after)
        : m_keepLineEnds(keepLineEnds), m_repeat(repeat), m_before(before), m_after(after)
    {
    }

    void undo() override { Apply(m_before); }
    void redo() override { Apply(m_after); }

private:
    // Goes through setChecked(), so a box that really changes also sends toggled(): an undo or
    // redo thereby writes the settings and renews the idle text just as a click does.
    void Apply(std::pair<bool, bool> state)
    {
        if (m_keepLineEnds) {
            m_keepLineEnds->setChecked(state.first);
        }
        if (m_repeat) {
            m_repeat->setChecked(state.second);
        }
    }

    // QPointer turns null when its box is destroyed, so a step still held by the document's undo
    // stack does not reach for a box that is gone.
    QPointer<QCheckBox> m_keepLineEnds;
    QPointer<QCheckBox> m_repeat;
    std::pair<bool, bool> m_before;
    std::pair<bool, bool> m_after;
};

// For display only: Qt keeps paths with forward slashes, and on Windows "C:/web/a.htm" is shown as
// "C:\web\a.htm". The paths passed on to runs and settings stay in Qt's form.
QString NativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Opens the folder that holds `file` in the desktop's file manager: on Windows Explorer, with the
// file selected; elsewhere the folder, which is what the desktop's URL handling offers.
void ShowInFolder(const QString& file)
{
#ifdef Q_OS_WIN
    // "/select," and the path as arguments of their own: Explorer reads the path whole, spaces
    // and all, only so.
    if (QProcess::startDetached(QStringLiteral("explorer.exe"),
                                {QStringLiteral("/select,"), NativePath(file)})) {
        return;
    }
#endif
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(
        tr("Vendrik v.%1 (Cleaning HTML files of garbage)").arg(QLatin1String(kVersion)));
    setWindowIcon(ProgramIcon());
    setFont(WindowFont());
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    // The start directory first: the output field's hint names it.
    FormCreate();

    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("Client"));
    CreateFields();
    CreateModeBoxes();
    CreateMenus();
    CreateOutputRow();
    CreateStatusBar();

    const int menuHeight = MainMenu->sizeHint().height();
    const QSize windowSize(kClientSize.width(),
                           menuHeight + kClientSize.height() + kOutputRowHeight + kStatusBarHeight);
    resize(windowSize);
    setMinimumSize(windowSize);
    move(198, 211);
    // Where the user left it, if it was closed before; either way on a screen that exists.
    restoreGeometry(ProgramSettings().value(QLatin1String(kGeometryKey)).toByteArray());
    KeepOnScreen();

    setAcceptDrops(true);
    for (QWidget* field : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Edit2),
                           Memo1->viewport(), Memo2->viewport()}) {
        field->installEventFilter(this);
    }
}

TForm1::~TForm1()
{
    // A run still going on is stopped and waited for before the window's parts go.
    if (m_job) {
        // Disconnected first, so that the end of the job cannot call RunEnded() on a window that
        // is being taken down.
        disconnect(m_job.get(), nullptr, this, nullptr);
    }
    m_job.reset();
}

void TForm1::CreateMenus()
{
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    MainMenu->setFont(QFont());

    QMenu* file = MainMenu->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    m_openAction = file->addAction(tr("&Open..."), this,
                                   [this] { RunGuarded([this] { SpeedButton1Click(); }); });
    m_openAction->setObjectName(QStringLiteral("OpenAction"));
    m_openAction->setShortcut(QKeySequence::Open);
    m_openSeveralAction = file->addAction(tr("Open &several..."), this,
                                          [this] { RunGuarded([this] { OpenSeveralClick(); }); });
    m_openSeveralAction->setObjectName(QStringLiteral("OpenSeveralAction"));
    m_openSeveralAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    m_recentMenu = file->addMenu(tr("&Recent files"));
    m_recentMenu->setObjectName(QStringLiteral("RecentMenu"));
    connect(m_recentMenu, &QMenu::aboutToShow, this, &TForm1::FillRecentMenu);
    FillRecentMenu();
    file->addSeparator();
    m_showOutputAction = file->addAction(tr("Show output in &folder"), this,
                                         [this] { ShowInFolder(m_lastOutput); });
    m_showOutputAction->setObjectName(QStringLiteral("ShowOutputAction"));
    m_showOutputAction->setEnabled(false);
    file->addSeparator();
    QAction* quit = file->addAction(tr("&Quit"), this, &QWidget::close);
    quit->setObjectName(QStringLiteral("QuitAction"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);

    QMenu* rules = MainMenu->addMenu(tr("&Rules"));
    rules->setObjectName(QStringLiteral("RulesMenu"));
    QAction* undo = rules->addAction(tr("&Undo"), Memo1, &QPlainTextEdit::undo);
    undo->setObjectName(QStringLiteral("UndoAction"));
    undo->setEnabled(false);
    connect(Memo1, &QPlainTextEdit::undoAvailable, undo, &QAction::setEnabled);
    rules->addSeparator();
    QAction* recommended = rules->addAction(tr("Re&commended list, both modes"), this,
                                            &TForm1::UseRecommendedRules);
    recommended->setObjectName(QStringLiteral("RecommendedAction"));
    recommended->setToolTip(tr("Replaces the list with the recommended one and ticks both boxes, "
                               "which together clean a page completely and keep it reading as "
                               "before"));
    QAction* classic = rules->addAction(tr("C&lassic list (twelve headers)"), Memo1,
                                        &HeaderMemo::UseClassicList);
    classic->setObjectName(QStringLiteral("ClassicAction"));
    rules->setToolTipsVisible(true);

    QMenu* help = MainMenu->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    QAction* manual = help->addAction(tr("&Manual"), this, [this] { ShowManual(this); });
    manual->setObjectName(QStringLiteral("ManualAction"));
    manual->setShortcut(QKeySequence::HelpContents);
    QAction* about = help->addAction(tr("&About Vendrik"), this, [this] { ShowAbout(this); });
    about->setObjectName(QStringLiteral("AboutAction"));
    about->setMenuRole(QAction::AboutRole);

    // The shortcuts work wherever the focus is in the window, the menu bar closed.
    addActions({m_openAction, m_openSeveralAction, quit, manual});
}

// The labels and fields at their places, in their focus order: Edit1, Memo1, Edit2, Memo2.
void TForm1::CreateFields()
{
    Label1 = MakeLabel(m_client, "Label1", tr("&Choose a file to clean of garbage"),
                       QPoint(8, 16));
    Edit1 = new QLineEdit(m_client);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(216, 14, 337, 21);
    Label1->setBuddy(Edit1);

    SpeedButton1 = new QToolButton(m_client);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(556, 14, 23, 22);
    SpeedButton1->setIcon(OpenFolderIcon());
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    connect(SpeedButton1, &QToolButton::clicked, this,
            [this] { RunGuarded([this] { SpeedButton1Click(); }); });
    SpeedButton1->setToolTip(
        tr("Choose the file to clean (%1)")
            .arg(QKeySequence(QKeySequence::Open).toString(QKeySequence::NativeText)));
    SpeedButton1->setAccessibleName(tr("Choose the file to clean"));

    Label3 = MakeLabel(m_client, "Label3", tr("Clea&ned file"), QPoint(8, 40));
    Edit2 = new QLineEdit(QStringLiteral("out.htm"), m_client);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(216, 38, 337, 21);
    Label3->setBuddy(Edit2);
    connect(Edit2, &QLineEdit::textChanged, this, &TForm1::UpdateOutputHint);

    Label2 = MakeLabel(m_client, "Label2", tr("&Garbage headers"), QPoint(8, 64));
    Memo1 = new HeaderMemo(m_client);
    Memo1->move(216, 63);
    Label2->setBuddy(Memo1);
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_summaryShown && isVisible()) {
            ShowIdleText();
        }
    });
    Memo1->setToolTip(tr("One header per line, kept in %1")
                          .arg(NativePath(BytesToText(SettingsPath()))));

    // What the terminator rules look like to the user: a header and what it removes.
    Memo2 = new QPlainTextEdit(tr("Parameters:\n"
                                  "name=\" removes up to \"\n"
                                  "name=' up to '\n"
                                  "name= up to ', \" or a space\n"
                                  "<name removes up to >\n"
                                  "name - removes just the name\n"
                                  "start...end removes a block"),
                               m_client);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setGeometry(8, 88, 201, 137);
    Memo2->setFrameStyle(QFrame::NoFrame);
    Memo2->setTabChangesFocus(true);
    Memo2->setReadOnly(true);
    // Read-only, it still takes the focus, so that its text can be selected and copied.
    Memo2->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The help text has no label of its own: its first word names it for a screen reader and
    // gives it its Alt key.
    const QString helpName = tr("&Parameters");
    Memo2->setAccessibleName(QString(helpName).remove(QLatin1Char('&')));
    auto* toHelp = new QShortcut(QKeySequence::mnemonic(helpName), this);
    toHelp->setObjectName(QStringLiteral("HelpTextShortcut"));
    connect(toHelp, &QShortcut::activated, this,
            [this] { Memo2->setFocus(Qt::ShortcutFocusReason); });
    SetHelpTextColours();

    setTabOrder(Edit1, Memo1);
    setTabOrder(Memo1, Edit2);
    setTabOrder(Edit2, Memo2);
    Edit1->setFocus();
}

// The two boxes in a row below the editors, as the settings left them; each change is written
// back at once. They come after the fields in the focus order.
void TForm1::CreateModeBoxes()
{
    const auto makeBox = [this](const char* name, const QString& caption, const char* key) {
        auto* box = new QCheckBox(caption, m_client);
        box->setObjectName(QLatin1String(name));
        box->setChecked(ProgramSettings().value(QLatin1String(key), false).toBool());
        box->adjustSize();
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
            ProgramSettings().setValue(QLatin1String(key), on);
            ShowIdleText();
        });
        return box;
    };
    // The captions the run summaries name, each with its Alt key.
    CheckBox1 = makeBox("CheckBox1", tr("&Keep line ends (LF, CR LF, CR)"), kKeepLineEndsKey);
    CheckBox2 = makeBox("CheckBox2", tr("Repe&at while there is something to remove"), kRepeatKey);
    // The first under the help text, the second under the header editor when there is room.
    CheckBox1->move(Memo2->x(), kModeRowTop);
    CheckBox2->move(std::max(Memo1->x(), CheckBox1->geometry().right() + 12), kModeRowTop);
    setTabOrder(Memo2, CheckBox1);
    setTabOrder(CheckBox1, CheckBox2);
}

// Above the status bar: where the output goes, then where the last run wrote it, with the two
// ways to look at it.
void TForm1::CreateOutputRow()
{
    m_outputRow = new QWidget(this);
    m_outputRow->setObjectName(QStringLiteral("OutputRow"));
    auto* layout = new QHBoxLayout(m_outputRow);
    layout->setContentsMargins(8, 0, 4, 0);
    layout->setSpacing(4);
    m_outputPath = new TElidedLabel(Qt::ElideMiddle, m_outputRow);
    m_outputPath->setObjectName(QStringLiteral("OutputPath"));
    // Reached with Tab, so that a screen reader reads it; Ctrl+C copies the path.
    m_outputPath->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(m_outputPath, 1);
    const auto makeButton = [this, layout](const char* name, const QString& text) {
        auto* button = new QToolButton(m_outputRow);
        button->setObjectName(QLatin1String(name));
        button->setText(text);
        button->setAutoRaise(true);
        button->setEnabled(false);
        layout->addWidget(button);
        return button;
    };
    m_openOutput = makeButton("OpenOutput", tr("&Open"));
    m_openOutput->setToolTip(tr("Opens the cleaned file in the default browser"));
    connect(m_openOutput, &QToolButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(m_lastOutput)); });
    m_showOutput = makeButton("ShowOutputInFolder", tr("&Show in folder"));
    m_showOutput->setToolTip(tr("Opens the folder of the cleaned file"));
    connect(m_showOutput, &QToolButton::clicked, m_showOutputAction, &QAction::trigger);
    UpdateOutputHint();
}

// Docked to the bottom edge by resizeEvent(), in the system's font, not the window's.
void TForm1::CreateStatusBar()
{
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(true);
    StatusBar1->setFont(QFont());
    // The bar lies over the window's own background, which it must hide, not show through.
    StatusBar1->setAutoFillBackground(true);
    StatusBar1->addWidget(MakePanel(StatusBar1, QStringLiteral("Vendrik"), 100, Qt::AlignHCenter,
                                    QFrame::Raised));
    StatusBar1->addWidget(MakePanel(StatusBar1, QStringLiteral("v.") + QLatin1String(kVersion), 100,
                                    Qt::AlignHCenter, QFrame::Raised));
    m_summaryPanel = new TElidedLabel(Qt::ElideRight, StatusBar1);
    m_summaryPanel->setObjectName(QStringLiteral("SummaryPanel"));
    m_summaryPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_summaryPanel->setText(Slogan());
    m_summaryPanel->setAccessibleName(tr("Status"));
    m_summaryPanel->setFocusPolicy(Qt::TabFocus);
    StatusBar1->addWidget(m_summaryPanel, 1);

    // After the fields and the boxes: the output row, then what the last run said.
    setTabOrder(CheckBox2, m_outputPath);
    setTabOrder(m_outputPath, m_openOutput);
    setTabOrder(m_openOutput, m_showOutput);
    setTabOrder(m_showOutput, m_summaryPanel);
}

// A null `progress` is allowed: runs then go on without a progress window, and the code that uses
// m_progress tests it first.
void TForm1::SetProgressWindow(TGreed* progress)
{
    m_progress = progress;
    if (progress != nullptr) {
        connect(progress, &TGreed::StopRequested, this, &TForm1::StopRun);
    }
}

void TForm1::FormCreate()
{
    CaptureStartDir();
}

void TForm1::FormShow()
{
    RunGuarded([this] { Memo1->LoadHeaderList(); });
    ShowListProblem();
    ShowIdleText();
}

void TForm1::ShowListProblem()
{
    const QString problem = Memo1->LoadProblem();
    if (problem.isEmpty()) {
        if (m_listProblemPanel != nullptr) {
            m_listProblemPanel->hide();
        }
        return;
    }
    // A panel of its own, beside the run summaries: the error box is gone after one click, and
    // the editor's list looks like any other.
    if (m_listProblemPanel == nullptr) {
        m_listProblemPanel = new TElidedLabel(Qt::ElideRight, StatusBar1);
        m_listProblemPanel->setObjectName(QStringLiteral("ListProblemPanel"));
        m_listProblemPanel->setAccessibleName(tr("Header list"));
        m_listProblemPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        QPalette warning = m_listProblemPanel->palette();
        warning.setColor(QPalette::WindowText, QColor(160, 0, 0));
        m_listProblemPanel->setPalette(warning);
        // Twice the summary's share: the summary's tool tip holds it whole.
        StatusBar1->insertWidget(2, m_listProblemPanel, 2);
    }
    m_listProblemPanel->setText(problem);
    m_listProblemPanel->SetDetails(NativePath(BytesToText(SettingsPath())).toHtmlEscaped());
    m_listProblemPanel->show();
}

void TForm1::ShowIdleText()
{
    // The summary of a finished run stays until StartRun() clears the flag; ticking a box or
    // editing the list does not push it away.
    if (m_summaryShown) {
        return;
    }
    // The classic list alone leaves most of a page's clutter, and breaks the comments of many
    // word-processor pages: say where the complete cleaning is, until it is chosen.
    static const QString classicText = HeaderMemo::ListText(DefaultHeaders());
    // The comparison is exact: a single added or removed line, or one ticked box, brings back the
    // slogan. The classic text is built once, at the first call that gets this far.
    const bool classic = !CheckBox1->isChecked() && !CheckBox2->isChecked() &&
                         Memo1->toPlainText() == classicText;
    m_summaryPanel->setText(classic ? tr("Tip: Rules > Recommended list cleans completely")
                                    : Slogan());
    m_summaryPanel->SetDetails(QString());
}

bool TForm1::FormClose()
{
    try {
        if (Memo1->SaveHeaderList() != HeaderListFile::SaveOutcome::ChangedMeanwhile) {
            return true;
        }
        // Another program wrote the file while the user edited the list: neither is lost
        // unasked.
        QMessageBox box(QMessageBox::Question,
                        MessageBoxTitle(),
                        tr("%1 was changed by another program while the list was open here.")
                            .arg(NativePath(BytesToText(SettingsPath()))),
                        QMessageBox::NoButton, this);
        box.setObjectName(QStringLiteral("ListChangedBox"));
        box.setWindowIcon(ProgramIcon());
        box.setInformativeText(
            tr("“Replace” saves the list as the editor shows it, after copying the file to %1. "
               "“Keep the file” closes without saving the list. “Cancel” keeps the window open.")
                .arg(NativePath(BytesToText(HeaderMemo::BackupPath()))));
        QPushButton* replace = box.addButton(tr("Replace"), QMessageBox::AcceptRole);
        replace->setObjectName(QStringLiteral("ReplaceChangedList"));
        QPushButton* keepFile = box.addButton(tr("Keep the file"), QMessageBox::DestructiveRole);
        keepFile->setObjectName(QStringLiteral("KeepChangedFile"));
        QPushButton* cancel = box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == replace) {
            Memo1->SaveHeaderList(true);
            return true;
        }
        return box.clickedButton() == keepFile;
    } catch (...) {
        const QString message = BytesToText(WithFullStop(CurrentExceptionText()));
        QMessageBox box(QMessageBox::Critical,
                        MessageBoxTitle(),
                        message, QMessageBox::NoButton, this);
        box.setObjectName(QStringLiteral("SaveFailedBox"));
        box.setWindowIcon(ProgramIcon());
        box.setInformativeText(
            tr("The header list was not saved. “Close without saving” ends the program and the "
               "list as the editor shows it is lost; %1 keeps what it held before. “OK” keeps "
               "the window open, so that you can copy the list or free the file first.")
                .arg(NativePath(BytesToText(SettingsPath()))));
        QPushButton* keep = box.addButton(QMessageBox::Ok);
        QPushButton* discard = box.addButton(tr("Close without saving"),
                                             QMessageBox::DestructiveRole);
        discard->setObjectName(QStringLiteral("CloseWithoutSaving"));
        box.setDefaultButton(keep);
        box.setEscapeButton(keep);
        box.exec();
        return box.clickedButton() == discard;
    }
}

void TForm1::SpeedButton1Click()
{
    // The output name is taken now: an edit during the dialog counts from the next run on.
    const QString outputField = Edit2->text();
    const QStringList chosen = ChooseFiles(OpenDialog::Choice::OneFile);
    // An empty list means the dialog was cancelled.
    if (!chosen.isEmpty()) {
        StartRun({chosen.constFirst()}, outputField);
    }
}

void TForm1::OpenSeveralClick()
{
    // Read before the dialog for the same reason as in SpeedButton1Click(). When just one file is
    // picked here, StartRun() treats it as a single run.
    const QString outputField = Edit2->text();
    const QStringList chosen = ChooseFiles(OpenDialog::Choice::SeveralFiles);
    if (!chosen.isEmpty()) {
        StartRun(chosen, outputField);
    }
}

QStringList TForm1::ChooseFiles(OpenDialog::Choice choice)
{
    const std::unique_ptr<QFileDialog> dialog = m_openDialog.Make(this, choice);
    const bool chosen = dialog->exec() == QDialog::Accepted;
    // Called after a cancel too, and before the paths are handed back. The file names to offer
    // next are a separate matter, recorded by StartRun() once the run is really under way.
    m_openDialog.Remember(*dialog);
    return chosen ? dialog->selectedFiles() : QStringList();
}

// Splits the paths by suffix and lets the good ones run even if others are refused: of a.htm,
// b.txt and c.html, a and c are cleaned after a warning that names b.txt. A drop arrives here
// already checked by AnswerDrag(), which takes all files or none.
void TForm1::OpenFiles(const QStringList& inputPaths)
{
    QStringList html;
    QStringList refused;
    for (const QString& path : inputPaths) {
        (IsHtmlFile(path) ? html : refused) += path;
    }
    if (!refused.isEmpty()) {
        QStringList names;
        for (const QString& path : refused) {
            names += NativePath(path);
        }
        // The count chooses the wording: one file gets its own sentence, several get the one where
        // %n is replaced by the number.
        const int count = static_cast<int>(refused.size());
        ShowWarningBox((count == 1 ? tr("Only .htm and .html files are cleaned; this file is left "
                                        "as it is:")
                                   : tr("Only .htm and .html files are cleaned; these %n files are "
                                        "left as they are:",
                                        nullptr, count)) +
                       QLatin1Char('\n') + names.join(QLatin1Char('\n')));
    }
    if (!html.isEmpty()) {
        StartRun(html, Edit2->text());
    }
}

QString TForm1::ChooseOutputFolder()
{
    QFileDialog dialog(this, tr("Each file would be cleaned into itself: choose a folder for the "
                                "cleaned files"),
                       BytesToText(StartDir()));
    dialog.setObjectName(QStringLiteral("OutputFolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, tr("Clean into this folder"));
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().constFirst()
               : QString();
}

std::optional<BatchPlan> TForm1::PlanRun(const QStringList& inputPaths,
                                         const QString& outputField, bool askBeforeReplacing)
{
    const QString startDir = BytesToText(StartDir());
    BatchPlan plan(inputPaths, outputField, startDir);
    if (inputPaths.size() < 2 || !askBeforeReplacing) {
        return plan;
    }
    const QList<PlannedFile>& files = plan.Files();
    if (std::all_of(files.begin(), files.end(),
                    [](const PlannedFile& file) { return file.outputIsAnInput; })) {
        // Cancelled, the list says why none was cleaned.
        if (const QString folder = ChooseOutputFolder(); !folder.isEmpty()) {
            const QString name = QFileInfo(OutputPathOf(outputField, startDir)).fileName();
            plan = BatchPlan(inputPaths,
                             QDir(folder).filePath(name.isEmpty() ? QStringLiteral("out.htm")
                                                                  : name),
                             startDir);
        }
    }

    QList<int> existing;
    for (int i = 0; i < plan.Files().size(); ++i) {
        const PlannedFile& file = plan.Files().at(i);
        if (!file.output.isEmpty() && QFileInfo::exists(file.output)) {
            existing.append(i);
        }
    }
    if (existing.isEmpty()) {
        return plan;
    }
    // Asked once for all of them, naming them, as a file manager asks.
    constexpr int kNamesShown = 10;
    QStringList names;
    for (const int i : existing) {
        if (names.size() == kNamesShown) {
            names += tr("and %n more", nullptr, static_cast<int>(existing.size()) - kNamesShown);
            break;
        }
        names += NativePath(plan.Files().at(i).output);
    }
    const int count = static_cast<int>(existing.size());
    QMessageBox box(QMessageBox::Question,
                    MessageBoxTitle(),
                    (count == 1 ? tr("A cleaned file would replace a file that exists:")
                                : tr("%n cleaned files would replace files that exist:", nullptr,
                                     count)) +
                        QLatin1Char('\n') + names.join(QLatin1Char('\n')),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("ReplaceBox"));
    box.setWindowIcon(ProgramIcon());
    box.setWindowModality(Qt::ApplicationModal);
    box.setInformativeText(count == 1 ? tr("Replace it with the cleaned page?")
                                      : tr("Replace them with the cleaned pages?"));
    QPushButton* replace = box.addButton(tr("&Replace"), QMessageBox::AcceptRole);
    replace->setObjectName(QStringLiteral("ReplaceButton"));
    QPushButton* skip = box.addButton(count == 1 ? tr("&Skip it") : tr("&Skip these"),
                                      QMessageBox::RejectRole);
    skip->setObjectName(QStringLiteral("SkipButton"));
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(skip);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == replace) {
        return plan;
    }
    if (box.clickedButton() != skip) {
        return std::nullopt;
    }
    for (const int i : existing) {
        plan.Skip(i, tr("%1 exists, and you chose to skip it")
                         .arg(NativePath(plan.Files().at(i).output)));
    }
    return plan;
}

void TForm1::StartRun(const QStringList& inputPaths, const QString& outputField,
                      bool askBeforeReplacing)
{
    if (m_job) {
        m_waitingRuns.append(inputPaths);
        return;
    }
    std::optional<BatchPlan> plan = PlanRun(inputPaths, outputField, askBeforeReplacing);
    if (!plan) {
        StartWaitingRun();
        return;
    }
    // In the system's own form, as the output row and the errors name files.
    QStringList shown;
    for (const QString& path : inputPaths) {
        shown += NativePath(path);
    }
    Edit1->setText(shown.size() == 1
                       ? shown.constFirst()
                       : QLatin1Char('"') + shown.join(QStringLiteral("\" \"")) +
                             QLatin1Char('"'));
    // The dialog opens next where the last of these files is, offering its name.
    m_openDialog.RememberChosen(inputPaths.constLast());

    // The last run's summary goes with it; a run that fails leaves none.
    m_summaryShown = false;
    m_changedTextKept = false;
    ShowIdleText();
    m_job = std::make_unique<CleaningJob>(std::move(*plan), Memo1->DisplayedHeaders(),
                                          ChosenOptions());
    const int count = m_job->FileCount();
    connect(m_job.get(), &CleaningJob::FileStarted, this, [this](int index, int files) {
        if (m_progress && files > 1) {
            m_progress->SetFilesDone(index, files);
            m_progress->SetPosition(0);
        }
        if (m_progress && m_job) {
            m_progress->SetFile(index, files, m_job->Results()[static_cast<std::size_t>(index)].input);
        }
    });
    connect(m_job.get(), &CleaningJob::Progress, this, [this](qint64 position, qint64 maximum) {
        if (m_progress) {
            RunGuarded([&] {
                m_progress->SetMaximum(maximum);
                m_progress->SetPosition(position);
            });
        }
    });
    connect(m_job.get(), &CleaningJob::Finished, this, &TForm1::RunEnded);
    // One page's run asks before it puts a page that reads otherwise in place; a batch puts
    // every page in place and its list says which read otherwise.
    if (count == 1) {
        m_job->HoldChangedText();
        connect(m_job.get(), &CleaningJob::TextDiffers, this, &TForm1::AskAboutChangedText);
    }

    m_openAction->setEnabled(false);
    m_openSeveralAction->setEnabled(false);
    SpeedButton1->setEnabled(false);
    if (m_progress) {
        m_progress->Show();
        if (count > 1) {
            m_progress->SetFilesDone(0, count);
        }
    }
    m_job->Start();
}

// Only passes the request on; the controls are unlocked and the progress window is hidden when
// Finished brings RunEnded(). Without a run it does nothing.
void TForm1::StopRun()
{
    if (m_job) {
        m_job->Stop();
    }
}

void TForm1::RunEnded()
{
    const std::unique_ptr<CleaningJob> job = std::move(m_job);
    if (m_progress) {
        m_progress->Close();
    }
    m_openAction->setEnabled(true);
    m_openSeveralAction->setEnabled(true);
    SpeedButton1->setEnabled(true);

    const std::vector<FileResult>& results = job->Results();
    AddRecentFiles(results);
    const CleaningOptions options = ChosenOptions();
    if (results.size() == 1) {
        const FileResult& result = results.front();
        switch (result.outcome) {
        case FileResult::Outcome::Cleaned:
            ShowOutput(result.output, true);
            ShowRunSummary(result.report, options, result.output);
            break;
        case FileResult::Outcome::NotDone:
            m_summaryShown = true;
            m_summaryPanel->setText(tr("Stopped: %1 is as it was before the run")
                                        .arg(NativePath(result.output)));
            break;
        case FileResult::Outcome::Withheld:
            m_summaryShown = true;
            m_summaryPanel->setText(tr("Not put in place: %1 is as it was before the run")
                                        .arg(NativePath(result.output)));
            break;
        case FileResult::Outcome::Failed:
        case FileResult::Outcome::Refused:
            ShowErrorBox(TextToBytes(result.reason));
            break;
        }
    } else {
        QString lastCleaned;
        for (const FileResult& result : results) {
            if (result.outcome == FileResult::Outcome::Cleaned) {
                lastCleaned = result.output;
            }
        }
        if (!lastCleaned.isEmpty()) {
            ShowOutput(lastCleaned, true);
        }
        m_summaryShown = true;
        m_summaryPanel->setText(TBatchResults::CountsLine(results));
        if (m_batchResults == nullptr) {
            m_batchResults = new TBatchResults(this);
            connect(m_batchResults, &TBatchResults::ShowInFolderRequested, this, ShowInFolder);
            connect(m_batchResults, &TBatchResults::CleanCompletelyRequested, this,
                    &TForm1::CleanCompletely);
        }
        m_batchOutputs.clear();
        for (const FileResult& result : results) {
            if (result.outcome == FileResult::Outcome::Cleaned) {
                m_batchOutputs.insert(result.input, result.output);
            }
        }
        m_batchResults->SetResults(results, options);
        m_batchResults->show();
        m_batchResults->raise();
        m_batchResults->activateWindow();
    }
    emit RunFinished();

    if (m_closeAfterRun) {
        m_waitingRuns.clear();
        close();
    } else if (m_cleanCompletely) {
        // Goes before the files that came meanwhile: the user asked for it about this run.
        const auto [input, output] = *std::exchange(m_cleanCompletely, std::nullopt);
        UseRecommendedRules();
        StartRun({input}, output);
    } else {
        StartWaitingRun();
    }
}

void TForm1::CleanCompletely(const QStringList& inputs)
{
    QStringList again;
    for (const QString& input : inputs) {
        if (m_batchOutputs.contains(input)) {
            again += input;
        }
    }
    if (again.isEmpty()) {
        return;
    }
    m_batchResults->close();
    UseRecommendedRules();
    // Into the same outputs, which the user has just had written, so without asking again: one
    // file into its output itself, several into its folder (that of every output of a batch)
    // under their own names.
    StartRun(again, m_batchOutputs.value(again.constFirst()), false);
}

void TForm1::StartWaitingRun()
{
    if (!m_waitingRuns.isEmpty()) {
        StartRun(m_waitingRuns.takeFirst(), Edit2->text());
    }
}

CleaningOptions TForm1::ChosenOptions() const
{
    CleaningOptions options;
    options.keepLineEnds = CheckBox1->isChecked();
    options.repeat = CheckBox2->isChecked();
    options.checkText = true;
    return options;
}

void TForm1::AskAboutChangedText(int index)
{
    if (!m_job) {
        return;
    }
    const FileResult& result = m_job->Results()[static_cast<std::size_t>(index)];
    const CleaningOptions options = ChosenOptions();
    // The guard's words say which part hides the page, and to where; the text's, what is lost.
    QStringList paragraphs;
    for (const QString& paragraph : {RunSummary::TextDifference(result.report,
                                                                DeclaredCharset(result.input)),
                                     RunSummary::Hidden(result.report, options, false)}) {
        if (!paragraph.isEmpty()) {
            paragraphs << paragraph;
        }
    }
    const bool offerComplete = RunSummary::AdvisesCompleteCleaning(result.report, options);
    if (m_progress) {
        m_progress->Close();
    }

    QMessageBox box(QMessageBox::Warning,
                    MessageBoxTitle(),
                    paragraphs.join(QStringLiteral("\n\n")), QMessageBox::NoButton, this);
    box.setWindowIcon(ProgramIcon());
    box.setObjectName(QStringLiteral("ChangedTextBox"));
    box.setWindowModality(Qt::ApplicationModal);
    box.setInformativeText(tr("The cleaned page is not in place yet: %1 is as it was.")
                               .arg(NativePath(result.output)));
    QPushButton* complete = nullptr;
    if (offerComplete) {
        complete = box.addButton(tr("Clean &completely instead"), QMessageBox::AcceptRole);
        complete->setObjectName(QStringLiteral("CleanCompletelyButton"));
        complete->setToolTip(tr("Cleans the page again with Rules > Recommended list and both "
                                "boxes ticked; Rules > Undo brings back your list"));
    }
    QPushButton* keep = box.addButton(tr("&Keep this result"), QMessageBox::DestructiveRole);
    keep->setObjectName(QStringLiteral("KeepResultButton"));
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(complete != nullptr ? complete : cancel);
    box.setEscapeButton(cancel);
    box.exec();

    if (!m_job) {
        return;
    }
    const bool kept = box.clickedButton() == keep;
    m_changedTextKept = kept;
    if (complete != nullptr && box.clickedButton() == complete) {
        m_cleanCompletely.emplace(result.input, result.output);
    }
    m_job->Answer(kept);
}

void TForm1::ShowRunSummary(const CleaningReport& report, const CleaningOptions& options,
                            const QString& output)
{
    m_summaryShown = true;
    m_summaryPanel->setText(RunSummary::Line(report, options));
    m_summaryPanel->SetDetails(QStringLiteral("<p>") + NativePath(output).toHtmlEscaped() +
                               QStringLiteral("</p>") + RunSummary::Table(report, options));
    QStringList warnings;
    if (!report.runaways.empty()) {
        warnings << RunSummary::Runaways(report);
    }
    // Kept after the question that said so.
    if (report.hidden && !m_changedTextKept) {
        warnings << RunSummary::Hidden(report, options);
    }
    if (!report.folderSyncFailure.empty()) {
        warnings << RunSummary::FolderSync(report);
    }
    if (report.passLimit) {
        warnings << RunSummary::PassLimit(report);
    }
    if (!warnings.isEmpty()) {
        ShowWarningBox(warnings.join(QStringLiteral("\n\n")));
    }
}

// Makes `path` the file that the open and folder commands act on. Once m_lastOutput is set,
// UpdateOutputHint() no longer writes to the label, so typing a new name does not hide where the
// last result went.
void TForm1::ShowOutput(const QString& path, bool written)
{
    m_lastOutput = path;
    m_outputPath->setText(tr("Cleaned file: %1").arg(NativePath(path)));
    m_openOutput->setEnabled(written);
    m_showOutput->setEnabled(written);
    m_showOutputAction->setEnabled(written);
}

void TForm1::UpdateOutputHint()
{
    const QString path = OutputPathOf(Edit2->text(), BytesToText(StartDir()));
    Edit2->setToolTip(path.isEmpty()
                          ? tr("Type the name of the cleaned file; a name without a folder goes "
                               "to %1")
                                .arg(NativePath(BytesToText(StartDir())))
                          : tr("The cleaned file goes to %1; when several files are cleaned, "
                               "each goes to %2 under its own name")
                                .arg(NativePath(path), NativePath(QFileInfo(path).absolutePath())));
    if (m_lastOutput.isEmpty() && m_outputPath != nullptr) {
        m_outputPath->setText(path.isEmpty()
                                  ? tr("Type the name of the cleaned file under “Cleaned file”")
                                  : tr("The cleaned file goes to %1").arg(NativePath(path)));
    }
}

void TForm1::AddRecentFiles(const std::vector<FileResult>& results)
{
    QSettings settings = ProgramSettings();
    QStringList recent = settings.value(QLatin1String(kRecentFilesKey)).toStringList();
    // A file that failed or was refused is no file to come back to.
    for (const FileResult& result : results) {
        if (result.outcome == FileResult::Outcome::Cleaned) {
            recent.removeAll(result.input);
            recent.prepend(result.input);
        }
    }
    while (recent.size() > kRecentFilesKept) {
        recent.removeLast();
    }
    settings.setValue(QLatin1String(kRecentFilesKey), recent);
    // A menu left empty is disabled and never asks to be filled again.
    FillRecentMenu();
}

void TForm1::ClearRecentFiles()
{
    ProgramSettings().remove(QLatin1String(kRecentFilesKey));
    FillRecentMenu();
}

void TForm1::FillRecentMenu()
{
    m_recentMenu->clear();
    const QStringList recent =
        ProgramSettings().value(QLatin1String(kRecentFilesKey)).toStringList();
    for (const QString& path : recent) {
        QAction* action = m_recentMenu->addAction(NativePath(path));
        connect(action, &QAction::triggered, this,
                [this, path] { StartRun({path}, Edit2->text()); });
        action->setEnabled(!IsRunning());
    }
    if (!recent.isEmpty()) {
        m_recentMenu->addSeparator();
        QAction* clear =
            m_recentMenu->addAction(tr("&Clear list"), this, &TForm1::ClearRecentFiles);
        clear->setObjectName(QStringLiteral("ClearRecentAction"));
    }
    m_recentMenu->setEnabled(!recent.isEmpty());
}

void TForm1::UseRecommendedRules()
{
    // One edit of the editor's document holds the list and the boxes: one undo brings back both.
    QTextCursor step(Memo1->document());
    step.beginEditBlock();
    // Read before anything changes, since this is the state one undo has to restore.
    const std::pair<bool, bool> before{CheckBox1->isChecked(), CheckBox2->isChecked()};
    Memo1->UseRecommendedList();
    CheckBox1->setChecked(true);
    CheckBox2->setChecked(true);
    // The document takes over the item. Appending does not call redo(), which is why the boxes are
    // ticked by hand above, and it must happen before endEditBlock() to belong to the same undo
    // step as the list.
    Memo1->document()->appendUndoItem(
        new ModeBoxesUndo(CheckBox1, CheckBox2, before, {true, true}));
    step.endEditBlock();
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only a show the program asked for loads the list, not a restore from the task bar.
    if (!event->spontaneous()) {
        FormShow();
        if (!isMaximized() && !isFullScreen()) {
            KeepOnScreen();
        }
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A close during a run stops it; the window closes once the run has let go of its files.
    if (m_job) {
        m_closeAfterRun = true;
        m_job->Stop();
        event->ignore();
        return;
    }
    m_closeAfterRun = false;
    if (FormClose()) {
        if (m_batchResults != nullptr) {
            m_batchResults->close();
        }
        ProgramSettings().setValue(QLatin1String(kGeometryKey), saveGeometry());
        event->accept();
    } else {
        event->ignore();
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    AnswerFileDrag(event, DraggedFiles(event->mimeData()));
}

void TForm1::dragMoveEvent(QDragMoveEvent* event)
{
    AnswerFileDrag(event, DraggedFiles(event->mimeData()));
}

void TForm1::dragLeaveEvent(QDragLeaveEvent* event)
{
    StatusBar1->clearMessage();
    QWidget::dragLeaveEvent(event);
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QStringList files = DraggedFiles(event->mimeData());
    AnswerDrag(event, files);
    StatusBar1->clearMessage();
    if (!event->isAccepted()) {
        return;
    }
    // The run comes once the drop has returned: the file manager waits for it to return.
    QMetaObject::invokeMethod(this, [this, files] { OpenFiles(files); }, Qt::QueuedConnection);
}

void TForm1::AnswerFileDrag(QDropEvent* event, const QStringList& files)
{
    AnswerDrag(event, files);
    if (event->isAccepted()) {
        StatusBar1->showMessage(DropHint(files));
    } else {
        StatusBar1->clearMessage();
    }
}

QString TForm1::DropHint(const QStringList& files) const
{
    const auto pages = static_cast<int>(std::count_if(files.cbegin(), files.cend(), IsHtmlFile));
    const auto others = static_cast<int>(files.size()) - pages;
    const QString output = OutputPathOf(Edit2->text(), BytesToText(StartDir()));
    QString hint;
    if (output.isEmpty()) {
        hint = tr("Type the name of the cleaned file under “Cleaned file” first");
    } else if (pages == 1) {
        hint = tr("Drop to clean into %1").arg(NativePath(output));
    } else {
        hint = tr("Drop to clean %n pages into the folder %1", nullptr, pages)
                   .arg(NativePath(QFileInfo(output).absolutePath()));
    }
    if (others == 1) {
        hint += tr("; one other file is left as it is");
    } else if (others > 1) {
        hint += tr("; %n other files are left as they are", nullptr, others);
    }
    return hint;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
        auto* drag = static_cast<QDropEvent*>(event);
        const QStringList files = DraggedFiles(drag->mimeData());
        if (!files.isEmpty()) {
            if (type == QEvent::Drop) {
                dropEvent(drag);
            } else {
                AnswerFileDrag(drag, files);
            }
            return true;
        }
    } else if (type == QEvent::DragLeave) {
        StatusBar1->clearMessage();
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int menuHeight = MainMenu->sizeHint().height();
    MainMenu->setGeometry(0, 0, width(), menuHeight);
    const int statusTop = height() - kStatusBarHeight;
    const int outputTop = statusTop - kOutputRowHeight;
    m_client->setGeometry(0, menuHeight, width(), outputTop - menuHeight);
    m_outputRow->setGeometry(0, outputTop, width(), kOutputRowHeight);
    StatusBar1->setGeometry(0, statusTop, width(), kStatusBarHeight);
    LayOutFields();
}

void TForm1::LayOutFields()
{
    // At the smallest size every control is where it always was; room beyond it goes to the
    // fields: both editors grow downwards, and the header editor and the two edit fields take
    // the width, with the folder button at their right.
    const int wider = std::max(0, m_client->width() - kClientSize.width());
    const int taller = std::max(0, m_client->height() - kClientSize.height());
    Edit1->setGeometry(216, 14, 337 + wider, 21);
    SpeedButton1->setGeometry(556 + wider, 14, 23, 22);
    Edit2->setGeometry(216, 38, 337 + wider, 21);
    Memo1->setGeometry(216, 63, 185 + wider, 162 + taller);
    Memo2->setGeometry(8, 88, 201, 137 + taller);
    CheckBox1->move(CheckBox1->x(), kModeRowTop + taller);
    CheckBox2->move(CheckBox2->x(), kModeRowTop + taller);
}

void TForm1::KeepOnScreen()
{
    // The screen the window's middle is on, else the nearest one; the frame is allowed for
    // before the window system has told its size.
    const QRect wanted = geometry();
    QScreen* screen = QGuiApplication::screenAt(wanted.center());
    if (screen == nullptr) {
        int nearest = std::numeric_limits<int>::max();
        for (QScreen* candidate : QGuiApplication::screens()) {
            const int distance =
                (candidate->availableGeometry().center() - wanted.center()).manhattanLength();
            if (distance < nearest) {
                nearest = distance;
                screen = candidate;
            }
        }
    }
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    const QRect frame = frameGeometry();
    const QMargins frameMargins = frame != wanted && frame.contains(wanted)
                                      ? QMargins(wanted.left() - frame.left(),
                                                 wanted.top() - frame.top(),
                                                 frame.right() - wanted.right(),
                                                 frame.bottom() - wanted.bottom())
                                      : QMargins(kFrameAllowance, kFrameAllowance * 4,
                                                 kFrameAllowance, kFrameAllowance);
    const QRect room = available.marginsRemoved(frameMargins);
    const QSize size = wanted.size().boundedTo(room.size()).expandedTo(minimumSize());
    QRect placed(wanted.topLeft(), size);
    // Kept inside the room on every side, the top left corner winning, so that the title bar
    // stays within reach when the window is larger than the screen.
    placed.moveRight(std::min(placed.right(), room.right()));
    placed.moveBottom(std::min(placed.bottom(), room.bottom()));
    placed.moveLeft(std::max(placed.left(), room.left()));
    placed.moveTop(std::max(placed.top(), room.top()));
    if (placed != wanted) {
        setGeometry(placed);
    }
}

void TForm1::SetHelpTextColours()
{
    // A shade darker than the editors' background towards their text, as the classic light grey
    // box is on white, so that it stays readable in a dark palette too.
    const QPalette shown = palette();
    const QColor base = shown.color(QPalette::Base);
    const QColor text = shown.color(QPalette::Text);
    constexpr float kShade = 22.0F / 255.0F;
    const auto mixed = [](float from, float to) { return from + (to - from) * kShade; };
    QPalette help = Memo2->palette();
    help.setColor(QPalette::Base, QColor::fromRgbF(mixed(base.redF(), text.redF()),
                                                   mixed(base.greenF(), text.greenF()),
                                                   mixed(base.blueF(), text.blueF())));
    Memo2->setPalette(help);
}

void TForm1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && Memo2 != nullptr) {
        SetHelpTextColours();
    }
}
