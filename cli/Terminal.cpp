#include "cli/Terminal.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vendrik {

bool StandardErrorIsTerminal()
{
#ifdef _WIN32
    // A console has a console mode; a file, a pipe and NUL have none.
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
    return ::isatty(STDERR_FILENO) == 1;
#endif
}

} // namespace vendrik
