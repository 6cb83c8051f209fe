/*
 * Builds the program's two help windows from translated rich text, the manual with a text browser
 * and the About box with a stock message box. The texts are looked up in the translation context
 * "HelpDialogs" at the moment a window opens, and the values of this run (folder, settings file,
 * version, licence) are filled in after the translation, so a translator has to keep the %1 and %2
 * places. Nothing is kept between two openings: the next call builds its window anew.
 */
#include "ui/HelpDialogs.h"

#include "engine/Version.h"
#include "headers/StartDir.h"
#include "ui/TextBytes.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QMessageBox>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace vendrik {

namespace {

// For display only: on Windows C:/Pages becomes C:\Pages, while on systems whose separator is the
// slash the path comes back as it was.
QString NativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

// The dialog lives on the stack and owns its browser, buttons and layout, which go with it on
// return. `parent` must outlive the call, because a parent deletes its children and this one was
// not made with new.
void ShowManual(QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("Manual"));
    dialog.setWindowTitle(QCoreApplication::translate("HelpDialogs", "Vendrik manual"));
    auto* text = new QTextBrowser(&dialog);
    text->setOpenExternalLinks(true);
    // Both paths are escaped because they land in rich text, where a folder name holding an angle
    // bracket would be read as a tag. They go in through one arg() call, which fills both places
    // in a single pass, so a folder name that itself contains "%2" stays as it is.
    text->setHtml(
        QCoreApplication::translate("HelpDialogs", "<h3>Cleaning a file</h3>"
           "<p>Choose a file with the folder button or <b>File &gt; Open</b> (Ctrl+O), or drop "
           ".htm and .html files on the window. Each line of the input is copied to the cleaned "
           "file with every garbage header of the list, and its value, taken out once.</p>"
           "<p>The cleaned file is named under <b>Cleaned file</b>; a name without a folder goes "
           "to %1. Several files at once (<b>Open several</b>, or several dropped) each go to the "
           "folder of that name under their own names, and a list then shows what became of "
           "each. <b>Stop</b> (or Esc) in the progress window stops a run: the old output "
           "stays as it was. Files dropped with the pages that are not pages are left as they "
           "are.</p>"
           "<h3>The header list</h3>"
           "<p>One header per line, kept in %2. What a header removes with it:</p>"
           "<ul><li><code>name=\"</code> up to the next \", <code>name='</code> up to the next "
           "'</li><li><code>name=</code> up to ', \" or a space (with <b>Keep line ends</b>, an "
           "unquoted value ends as in HTML: at a space, a tab or &gt;, and at the end of its "
           "line at the latest)</li>"
           "<li><code>&lt;name</code> up to &gt;</li>"
           "<li><code>start...end</code> (a block entry) from <i>start</i> to the next "
           "<i>end</i>, across lines: <code>&lt;!--...--&gt;</code> removes whole comments</li>"
           "<li>anything else: just the text itself</li></ul>"
           "<h3>Cleaning completely</h3>"
           "<p><b>Rules &gt; Recommended list, both modes</b> removes comments and style sheets "
           "whole, and what only the office program reads (links to its files, the tags naming "
           "it, its XML name spaces, fonts), and ticks both boxes: <b>Keep line ends</b> cleans "
           "files whose lines end in LF alone line by line, keeps each line's end and leaves "
           "tags tidy (<code>&lt;p class=\"x\"&gt;</code> becomes <code>&lt;p&gt;</code>), and "
           "<b>Repeat</b> cleans until nothing is left. Together they keep the page reading as "
           "before.</p>"
           "<p>For many files or scripts, use the command <code>vendrik-clean</code>.</p>")
            .arg(NativePath(BytesToText(StartDir())).toHtmlEscaped(),
                 NativePath(BytesToText(SettingsPath())).toHtmlEscaped()));
    // A Close button has the reject role, so the box emits rejected() and not accepted(); without
    // this connection, pressing it would leave the dialog open. Esc ends in reject() as well.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(text);
    layout->addWidget(buttons);
    // A starting size, which the user may change; the browser scrolls whatever does not fit.
    dialog.resize(560, 480);
    dialog.exec();
}

void ShowAbout(QWidget* parent)
{
    // The message box recognises the text as rich text by its tags. The version and the licence go
    // in unescaped, so neither constant may contain an angle bracket or an ampersand.
    QMessageBox::about(
        parent, QCoreApplication::translate("HelpDialogs", "About Vendrik"),
        QCoreApplication::translate("HelpDialogs", "<h3>Vendrik %1</h3>"
           "<p>Cleans HTML files saved by office programs of formatting clutter.</p>"
           "<p>Licence: %2</p>"
           "<p><a href=\"https://vendrik.org\">vendrik.org</a></p>")
            .arg(QLatin1String(kVersion), QLatin1String(kLicence)));
}

} // namespace vendrik
