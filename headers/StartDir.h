#pragma once

#include <string>

namespace vendrik {

// The name of the settings file, which lives in the start directory.
inline constexpr const char* kSettingsFileName = "Vendrik.ini";

// Remembers the process's current directory as the start directory, for the life of the
// program; called once when the main window is created. Later changes of the current directory
// (a file dialog may make them) do not move it. Should the current directory be unreadable
// (it was deleted), "." is remembered instead.
void CaptureStartDir();

// The directory remembered by the last CaptureStartDir(), as an absolute UTF-8 path without a
// trailing separator (except for a root: "/", or on Windows a drive root such as "C:\");
// empty before the first capture.
const std::string& StartDir();

// The settings file's path: StartDir() + "/" + "Vendrik.ini", on Windows with "\" in place of
// "/". The separator is always added, so a root start directory gives a doubled separator
// ("//Vendrik.ini", "C:\\Vendrik.ini"), which still names the file in the root.
std::string SettingsPath();

} // namespace vendrik
