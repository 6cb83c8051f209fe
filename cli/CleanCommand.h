#pragma once

#include "engine/HeaderList.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vendrik {

// Exit statuses of vendrik-clean.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFileFailed = 1;
inline constexpr int kExitUsage = 2;

// The largest header file read, in bytes.
inline constexpr std::size_t kHeaderFileCapacity = 1 << 20;

// The header list for a run: read from `headersFile` when given, else from "Vendrik.ini" in the
// current directory when there is one, else the twelve built-in defaults. A file is read by the
// settings-file rules: its text up to the first NUL, one header per line.
// Throws vendrik::Error: "Cannot open file <path>" when the file cannot be read (or, for
// `headersFile`, does not exist); "Text exceeds memo capacity" when it is larger than
// kHeaderFileCapacity.
HeaderList LoadHeaders(const std::optional<std::string>& headersFile);

// Runs vendrik-clean with `args` (without the program's name): cleans every input into its
// output with RunCleaning, one after the other, whatever happened to the ones before.
// --help and --version print to `out`, and so does --report, after each input. Errors go to
// `err`, one line each, "vendrik-clean: <message>", naming the file concerned; a usage error is
// followed by the synopsis. A value that ran to the end of an input gives a line
// "vendrik-clean: warning: FILE:LINE: ..." on `err`, which does not change the exit status. With `drawProgress`, a progress bar for each file is drawn on `err` and wiped
// again. An output that names one of the inputs or the header file (by any path or link), or
// a file this command has already written, is refused before its input is read.
// Returns kExitOk, kExitFileFailed when any file (or the header list) failed, or kExitUsage.
int RunCleanCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    bool drawProgress);

} // namespace vendrik
