/*
 * Holds one process-wide string that the capture overwrites and each settings path is built from
 * anew.
 */
#include "headers/StartDir.h"

#include "engine/files/PathText.h"

#include <filesystem>
#include <system_error>

namespace vendrik {

namespace {

std::string& StartDirStorage()
{
    static std::string startDir;
    return startDir;
}

} // namespace

void CaptureStartDir()
{
    // With an error code, an unreadable directory is reported here instead of thrown.
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    StartDirStorage() = error ? std::string(".") : Utf8FromPath(current);
}

const std::string& StartDir()
{
    return StartDirStorage();
}

std::string SettingsPath()
{
    // Before any capture this gives "/Vendrik.ini" on POSIX, a file in the root.
    return StartDir() + static_cast<char>(std::filesystem::path::preferred_separator) +
           kSettingsFileName;
}

} // namespace vendrik
