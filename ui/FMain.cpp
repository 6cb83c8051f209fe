#include "ui/FMain.h"

#include "engine/CleaningRun.h"
#include "engine/ProgressSink.h"
#include "engine/Version.h"
#include "headers/StartDir.h"
#include "ui/ErrorBox.h"
#include "ui/HeaderMemo.h"
#include "ui/RunSummary.h"
#include "ui/TextBytes.h"
#include "ui/WindowLook.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <algorithm>

using namespace vendrik;

namespace {

// The window as laid out: the smallest size that shows every control whole above the status
// bar, so it is also the window's minimum size. The row of the mode boxes below the editors
// adds its height to what the classic controls take.
constexpr int kModeRowTop = 232;
constexpr int kModeRowHeight = 24;
constexpr QSize kWindowSize(590, 258 + kModeRowHeight);
constexpr int kStatusBarHeight = 19;

// Where the boxes of the cleaning modes are kept: the program's own settings, apart from the
// header list in Vendrik.ini.
const char* const kKeepLineEndsKey = "Cleaning/keepLineEnds";
const char* const kRepeatKey = "Cleaning/repeat";

QSettings ProgramSettings()
{
    return QSettings(QStringLiteral("Vendrik"), QStringLiteral("Vendrik"));
}

// Labels take the size of their text at their place, so that no font cuts them short.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QPoint place)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(place);
    label->adjustSize();
    return label;
}

QLabel* MakePanel(QStatusBar* bar, const QString& text, int width, Qt::Alignment alignment,
                  QFrame::Shadow shadow)
{
    auto* panel = new QLabel(text, bar);
    panel->setAlignment(alignment | Qt::AlignVCenter);
    panel->setFrameStyle(QFrame::Panel | shadow);
    if (width > 0) {
        panel->setFixedWidth(width);
    }
    return panel;
}

// Makes the file dialog's list wide enough for what it shows: the places in its side bar, and in
// its details a size, the type of an HTML file or a folder and a date, whole. The first column,
// the names, keeps the width the dialog gives it. Only for the dialog Qt draws itself.
void FitOpenDialogToItsColumns(QFileDialog& dialog)
{
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
    if (details == nullptr || places == nullptr || splitter == nullptr) {
        return;
    }
    const QFontMetrics metrics(details->font());
    const int padding = 2 * metrics.horizontalAdvance(QLatin1Char('M'));
    const auto widest = [&](std::initializer_list<QString> texts) {
        int width = 0;
        for (const QString& text : texts) {
            width = std::max(width, metrics.horizontalAdvance(text));
        }
        return width + padding;
    };
    const QMimeDatabase types;
    const QString date = QLocale::system().toString(
        QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat);

    QHeaderView* header = details->header();
    header->resizeSection(1, widest({QStringLiteral("1023.99 KiB")}));
    const auto typeName = [&](const char* type) {
        return types.mimeTypeForName(QLatin1String(type)).comment();
    };
    header->resizeSection(2, widest({typeName("text/html"), typeName("inode/directory"),
                                     QStringLiteral("HTML document")}));
    header->resizeSection(3, widest({date}));
    int columns = 0;
    for (int column = 0; column < header->count(); ++column) {
        columns += header->sectionSize(column);
    }
    const int frames = 2 * details->frameWidth();
    const int listWidth = columns + details->verticalScrollBar()->sizeHint().width() + frames;
    const int placesWidth = places->sizeHintForColumn(0) + 2 * places->frameWidth() + padding;
    splitter->setSizes({placesWidth, listWidth});

    const QSize hint = dialog.sizeHint();
    const int widening = std::max(0, placesWidth - places->sizeHint().width()) +
                         std::max(0, listWidth - details->sizeHint().width());
    dialog.resize(hint.width() + widening, std::max(hint.height(), 380));
}

// The local files a drag carries; none when it carries anything else.
QStringList DraggedFiles(const QMimeData* data)
{
    QStringList files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) {
            return {};
        }
        files += url.toLocalFile();
    }
    return files;
}

bool IsHtmlFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(QLatin1String("htm"), Qt::CaseInsensitive) == 0 ||
           suffix.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0;
}

// Takes a drag of one HTML file, to clean it, or of several files, to say why it does not.
// Always as a copy: a file manager told that its files were moved may delete them.
void AnswerDrag(QDropEvent* event, const QStringList& files)
{
    const bool taken = files.size() > 1 || (files.size() == 1 && IsHtmlFile(files.constFirst()));
    if (taken && (event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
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
    resize(kWindowSize);
    setMinimumSize(kWindowSize);
    move(198, 211);

    CreateFields();
    CreateModeBoxes();
    CreateStatusBar();

    setAcceptDrops(true);
    for (QWidget* field : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Edit2),
                           Memo1->viewport(), Memo2->viewport()}) {
        field->installEventFilter(this);
    }

    FormCreate();
}

// The labels and fields at their places, in their focus order: Edit1, Memo1, Edit2, Memo2.
void TForm1::CreateFields()
{
    Label1 = MakeLabel(this, "Label1", tr("Choose a file to clean of garbage"), QPoint(8, 16));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(216, 14, 337, 21);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(556, 14, 23, 22);
    SpeedButton1->setIcon(OpenFolderIcon());
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    connect(SpeedButton1, &QToolButton::clicked, this,
            [this] { RunGuarded([this] { SpeedButton1Click(); }); });
    // The button takes no focus, so the keyboard reaches it by its shortcut.
    auto* openShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    connect(openShortcut, &QShortcut::activated, SpeedButton1, &QToolButton::click);
    SpeedButton1->setToolTip(tr("Choose the file to clean (%1)")
                                 .arg(openShortcut->key().toString(QKeySequence::NativeText)));

    Label3 = MakeLabel(this, "Label3", tr("Cleaned file"), QPoint(8, 40));
    Edit2 = new QLineEdit(QStringLiteral("out.htm"), this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(216, 38, 337, 21);

    Label2 = MakeLabel(this, "Label2", tr("Garbage headers"), QPoint(8, 64));
    Memo1 = new HeaderMemo(this);
    Memo1->move(216, 63);

    // What the terminator rules look like to the user: a header and what it removes.
    Memo2 = new QPlainTextEdit(tr("Parameters:\n"
                                  "name=\" removes up to \"\n"
                                  "name=' up to '\n"
                                  "name= up to ', \" or a space\n"
                                  "<name removes up to >\n"
                                  "name - removes just the name"),
                               this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setGeometry(8, 88, 201, 137);
    Memo2->setFrameStyle(QFrame::NoFrame);
    Memo2->setTabChangesFocus(true);
    QPalette helpPalette = Memo2->palette();
    helpPalette.setColor(QPalette::Base, QColor(233, 233, 233));
    Memo2->setPalette(helpPalette);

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
        auto* box = new QCheckBox(caption, this);
        box->setObjectName(QLatin1String(name));
        box->setChecked(ProgramSettings().value(QLatin1String(key), false).toBool());
        box->adjustSize();
        connect(box, &QCheckBox::toggled, this,
                [key](bool on) { ProgramSettings().setValue(QLatin1String(key), on); });
        return box;
    };
    CheckBox1 = makeBox("CheckBox1", RunSummary::KeepLineEndsCaption(), kKeepLineEndsKey);
    CheckBox2 = makeBox("CheckBox2", RunSummary::RepeatCaption(), kRepeatKey);
    // The first under the help text, the second under the header editor when there is room.
    CheckBox1->move(Memo2->x(), kModeRowTop);
    CheckBox2->move(std::max(Memo1->x(), CheckBox1->geometry().right() + 12), kModeRowTop);
    setTabOrder(Memo2, CheckBox1);
    setTabOrder(CheckBox1, CheckBox2);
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
    m_summaryPanel = MakePanel(StatusBar1, Slogan(), 0, Qt::AlignLeft, QFrame::Sunken);
    StatusBar1->addWidget(m_summaryPanel, 1);
}

void TForm1::FormCreate()
{
    CaptureStartDir();
}

void TForm1::FormShow()
{
    RunGuarded([this] { Memo1->LoadHeaderList(); });
}

bool TForm1::FormClose()
{
    return RunGuarded([this] { Memo1->SaveHeaderList(); });
}

void TForm1::SpeedButton1Click()
{
    // The output name is taken now: an edit during the dialog counts from the next run on.
    const std::string outputName = TextToBytes(Edit2->text());
    QString inputPath;
    {
        const std::unique_ptr<QFileDialog> dialog = MakeOpenDialog();
        const bool chosen =
            dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
        RememberOpenDialog(*dialog);
        if (!chosen) {
            return;
        }
        inputPath = dialog->selectedFiles().constFirst();
    }
    CleanFile(inputPath, outputName);
}

void TForm1::OpenFiles(const QStringList& inputPaths)
{
    if (inputPaths.size() == 1) {
        RunGuarded([&] { CleanFile(inputPaths.constFirst(), TextToBytes(Edit2->text())); });
    } else if (inputPaths.size() > 1) {
        ShowWarningBox(tr("The window cleans one file at a time, into one output file: give it a "
                          "single .htm or .html file. To clean several files at once, use:\n"
                          "vendrik-clean -d FOLDER FILE..."));
    }
}

void TForm1::CleanFile(const QString& inputPath, const std::string& outputName)
{
    Edit1->setText(inputPath);
    // The dialog opens next where this file is, offering its name.
    const QFileInfo input(inputPath);
    m_openDialogMemory.folder = input.absolutePath();
    m_openDialogMemory.fileName = input.fileName();

    // The last run's summary goes with it; a run that fails leaves none.
    m_summaryPanel->setText(Slogan());
    m_summaryPanel->setToolTip(QString());
    const CleaningOptions options = ChosenOptions();
    NullProgressSink noProgress;
    const CleaningReport report =
        RunCleaning(TextToBytes(inputPath), outputName, Memo1->DisplayedHeaders(),
                    m_progress != nullptr ? *m_progress : noProgress, options);
    ShowRunSummary(report, options);
}

CleaningOptions TForm1::ChosenOptions() const
{
    return {CheckBox1->isChecked(), CheckBox2->isChecked()};
}

void TForm1::ShowRunSummary(const CleaningReport& report, const CleaningOptions& options)
{
    m_summaryPanel->setText(RunSummary::Line(report, options));
    m_summaryPanel->setToolTip(RunSummary::Table(report));
    if (!report.runaways.empty()) {
        ShowWarningBox(RunSummary::Runaways(report));
    }
}

std::unique_ptr<QFileDialog> TForm1::MakeOpenDialog()
{
    auto dialog = std::make_unique<QFileDialog>(this);
    dialog->setObjectName(QStringLiteral("OpenDialog1"));
    // The dialog is the system's, in the system's font, not a part of this window.
    dialog->setFont(QApplication::font());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // The chosen name need not exist: the run reports a file it cannot open.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(DialogFilters(QStringLiteral("Htm|*.htm|Html|*.html")));
    dialog->setDefaultSuffix(QStringLiteral("htm"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setSizeGripEnabled(true);

    const OpenDialogMemory& memory = m_openDialogMemory;
    if (!memory.view.isEmpty()) {
        dialog->restoreState(memory.view);
    }
    if (!memory.folder.isEmpty()) {
        dialog->setDirectory(memory.folder);
    }
    if (!memory.filter.isEmpty()) {
        dialog->selectNameFilter(memory.filter);
    }
    if (!memory.fileName.isEmpty()) {
        dialog->selectFile(memory.fileName);
    }
    // Sized for its columns the first time; after that it keeps the size the user gave it.
    if (memory.size.isValid()) {
        dialog->resize(memory.size);
    } else {
        FitOpenDialogToItsColumns(*dialog);
    }
    PlaceOpenDialog(*dialog);
    return dialog;
}

void TForm1::RememberOpenDialog(const QFileDialog& dialog)
{
    m_openDialogMemory.folder = dialog.directory().absolutePath();
    m_openDialogMemory.filter = dialog.selectedNameFilter();
    m_openDialogMemory.view = dialog.saveState();
    m_openDialogMemory.size = dialog.size();
}

void TForm1::PlaceOpenDialog(QFileDialog& dialog)
{
    // Centred across the main window's monitor, a third of the way down it.
    QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize size = dialog.size();
    dialog.move(area.x() + (area.width() - size.width()) / 2,
                area.y() + (area.height() - size.height()) / 3);
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only a show the program asked for loads the list, not a restore from the task bar.
    if (!event->spontaneous()) {
        FormShow();
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (FormClose()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    AnswerDrag(event, DraggedFiles(event->mimeData()));
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QStringList files = DraggedFiles(event->mimeData());
    AnswerDrag(event, files);
    if (!event->isAccepted()) {
        return;
    }
    // The run, or the message, comes once the drop has returned: the file manager waits for it
    // to return, and a run holds the program until it ends.
    QMetaObject::invokeMethod(this, [this, files] { OpenFiles(files); }, Qt::QueuedConnection);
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
                AnswerDrag(drag, files);
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    StatusBar1->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
}
