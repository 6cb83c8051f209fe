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

// Reads `arguments`, the program's path first (as QCoreApplication::arguments() gives them):
// - -h or --help: Answer with the usage; -v or --version: Answer with "<program> <version>".
//   Either wins over anything else before "--", so Qt's own options do not hide them.
// - otherwise an option that is neither (before "--"): Refuse, naming it.
// - otherwise StartWindow with the files named, relative ones taken from the current directory.
//   A file manager's "Open with" names one; the window refuses several as it refuses a drop of
//   several.
WindowCommandLine ParseWindowCommandLine(const QStringList& arguments);

} // namespace vendrik
