#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class QFileDialog;
class QWidget;

// The file-open dialog "OpenDialog1" and what it keeps between openings: the folder, the file
// and the filter last chosen, its columns and side bar, and its size. The dialog itself is made
// afresh for each opening, so that it lists folders as they are now.
class OpenDialog
{
public:
    enum class Choice {
        OneFile,       // one file, which need not exist (the run reports one it cannot open)
        SeveralFiles,  // one or more existing files
    };

    // The dialog as it was left last time, modal to the application, centred across `owner`'s
    // screen a third of the way down it. Its filters: both .htm and .html first, then each.
    std::unique_ptr<QFileDialog> Make(QWidget* owner, Choice choice) const;
    // Keeps what the user left in `dialog`: its folder, filter, view and size.
    void Remember(const QFileDialog& dialog);
    // The next opening starts in `path`'s folder, offering its name.
    void RememberChosen(const QString& path);

    // The dialog's filters, in order.
    static QStringList Filters();

private:
    QString m_folder;   // where it opens: the last chosen file's folder, or the last one shown
    QString m_fileName; // the last file chosen, offered again
    QString m_filter;   // the last filter chosen
    QByteArray m_view;  // its columns, side bar and history, as QFileDialog::saveState() gives
    QSize m_size;       // the size it was left at; invalid before its first opening
};
