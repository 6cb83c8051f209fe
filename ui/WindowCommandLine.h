#pragma once

#include <QString>
#include <QStringList>

namespace vendrik {

// What the window program's command line asks for.
struct WindowCommandLine {
    enum class Action {
        StartWindow, // start the window, and clean `files` once it is up
        Answer,      // print `text` on standard output and end with status 0
        Refuse,      // print `text` on standard error and end with status 2
    };

    Action action = Action::StartWindow;
    QStringList files; // absolute paths, in the order given
    QString text;
};

// Whether the arguments still hold Qt's own options (-platform NAME, -style NAME, -reverse...).
// Before the application object exists they do: it takes them out when it is made.
enum class QtOptions {
    Removed, // any option the program does not know is refused
    Present, // Qt's options, with the argument each takes, are passed over; others are refused
};

// Reads `arguments`, the program's path first (as QCoreApplication::arguments() gives them):
// - -h or --help: Answer with the usage; -v or --version: Answer with "<program> <version>".
//   Either wins over anything else before "--", so Qt's own options do not hide them.
// - otherwise an option that is neither (before "--"), and with QtOptions::Present not one of
//   Qt's either: Refuse, naming it.
// - otherwise StartWindow with the files named, relative ones taken from the current directory.
//   A file manager's "Open with" names them all at once.
// The texts are translated by the application's translators ("WindowCommandLine" context).
WindowCommandLine ParseWindowCommandLine(const QStringList& arguments,
                                         QtOptions qtOptions = QtOptions::Removed);

} // namespace vendrik
