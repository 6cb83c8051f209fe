#pragma once

namespace vendrik {

// True when the process's standard error goes to a terminal (and not to a file or a pipe), so
// that drawing a progress bar there is welcome.
bool StandardErrorIsTerminal();

} // namespace vendrik
