#pragma once

#include <QString>

#include <string>

namespace vendrik {

// The title of the program's message boxes, made from the executable's file name (folder
// already removed): cut at its first ".", every character after the first in lower case.
// "vendrik" gives "vendrik", "Vendrik.App.exe" gives "Vendrik".
QString ApplicationTitle(const QString& executableName);

// ApplicationTitle() of the running executable: the title of every message box of the program.
QString MessageBoxTitle();

// `message` as the error box shows it: a full stop is added when its last byte is above the
// byte of "." (so not after ".", ",", "!", ")" or a space, but after a letter, a digit, a colon
// or a backslash). An empty message stays empty.
std::string WithFullStop(std::string message);

// Shows `message` (bytes, with the full-stop rule applied) in a message box with the error icon
// and an OK button, modal to the whole application, under ApplicationTitle() of the running
// executable, with the program's window icon. Returns when the user has closed it.
void ShowErrorBox(const std::string& message);

// Shows `text` as it stands in a message box with the warning icon and an OK button, otherwise
// like the error box: modal, under the application's title, with the program's window icon.
// For a request the window refuses. Returns when the user has closed it.
void ShowWarningBox(const QString& text);

// Shows the exception being handled in the error box: a vendrik::Error in the window's words
// for it (ErrorText()), which in English are those vendrik-clean prints. Call only inside a
// catch block.
void ShowCurrentException();

// The text of the exception being handled, before the full-stop rule, as ShowCurrentException()
// shows it. Call only inside a catch block.
std::string CurrentExceptionText();

// Runs `action`, showing any exception that leaves it in the error box instead of passing it on.
// Returns true when `action` ended normally. Every entry point from Qt into the program's own
// work goes through here, so that no exception reaches Qt's event loop.
template <typename Action>
bool RunGuarded(Action&& action)
{
    try {
        action();
        return true;
    } catch (...) {
        ShowCurrentException();
    }
    return false;
}

} // namespace vendrik
