/*
 * Finds out through isatty whether standard error is a terminal.
 */
#include "engine/Terminal.h"

#include <unistd.h>

namespace vendrik {

bool StandardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

} // namespace vendrik
