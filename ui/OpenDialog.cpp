#include "ui/OpenDialog.h"

#include "ui/WindowLook.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QListView>
#include <QLocale>
#include <QMimeDatabase>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>

namespace {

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

// Centred across the owner's monitor, a third of the way down it.
void Place(QFileDialog& dialog, const QWidget* owner)
{
    QScreen* screen = owner != nullptr && owner->screen() != nullptr
                          ? owner->screen()
                          : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize size = dialog.size();
    dialog.move(area.x() + (area.width() - size.width()) / 2,
                area.y() + (area.height() - size.height()) / 3);
}

} // namespace

QStringList OpenDialog::Filters()
{
    return QStringList{QCoreApplication::translate("OpenDialog", "Web pages (*.htm *.html)")} +
           vendrik::DialogFilters(QStringLiteral("Htm|*.htm|Html|*.html"));
}

std::unique_ptr<QFileDialog> OpenDialog::Make(QWidget* owner, Choice choice) const
{
    auto dialog = std::make_unique<QFileDialog>(owner);
    dialog->setObjectName(QStringLiteral("OpenDialog1"));
    // The dialog is the system's, in the system's font, not a part of the window.
    dialog->setFont(QApplication::font());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(choice == Choice::OneFile ? QFileDialog::AnyFile
                                                  : QFileDialog::ExistingFiles);
    if (choice == Choice::SeveralFiles) {
        dialog->setWindowTitle(QCoreApplication::translate("OpenDialog", "Open several files"));
    }
    dialog->setNameFilters(Filters());
    dialog->setDefaultSuffix(QStringLiteral("htm"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setSizeGripEnabled(true);

    if (!m_view.isEmpty()) {
        dialog->restoreState(m_view);
    }
    if (!m_folder.isEmpty()) {
        dialog->setDirectory(m_folder);
    }
    if (!m_filter.isEmpty()) {
        dialog->selectNameFilter(m_filter);
    }
    if (!m_fileName.isEmpty() && choice == Choice::OneFile) {
        dialog->selectFile(m_fileName);
    }
    // Sized for its columns the first time; after that it keeps the size the user gave it.
    if (m_size.isValid()) {
        dialog->resize(m_size);
    } else {
        FitOpenDialogToItsColumns(*dialog);
    }
    Place(*dialog, owner);
    return dialog;
}

void OpenDialog::Remember(const QFileDialog& dialog)
{
    m_folder = dialog.directory().absolutePath();
    m_filter = dialog.selectedNameFilter();
    m_view = dialog.saveState();
    m_size = dialog.size();
}

void OpenDialog::RememberChosen(const QString& path)
{
    const QFileInfo file(path);
    m_folder = file.absolutePath();
    m_fileName = file.fileName();
}
