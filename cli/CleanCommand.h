#pragma once

#include "engine/base/Error.h"
#include "engine/search/HeaderList.h"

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

// The header list for a run without --recommended: read from `headersFile` when given ("-" is
// standard input; a FIFO or pipe is read to its end), else from "Vendrik.ini" in the current
// directory when there is one (a FIFO or device of that name is refused, never waited for),
// else the twelve built-in defaults. A file is read by the settings-file rules: its text up to
// the first NUL, one header per line.
// Throws vendrik::Error: CannotOpen when the file cannot be read (or, for `headersFile`, does
// not exist, or for "Vendrik.ini", is no regular file); TooLarge when it is larger than
// kHeaderFileCapacity; OutOfMemory.
HeaderList LoadHeaders(const std::optional<std::string>& headersFile);

// The line vendrik-clean reports `error` with (after "vendrik-clean: "): its text with the file
// name quoted for a terminal (see QuoteFileName), the file in front when the text does not name
// it ("out.htm: Stream write error: No space left on device"), and the reason after an open or
// create failure ("Cannot open file in.htm: Permission denied").
std::string DescribeForTerminal(const Error& error);

// Runs vendrik-clean with `args` (without the program's name): cleans every input into its
// output with RunCleaning, whatever happened to the others; with -d, JobsFor() of them at once,
// each on a thread of its own, its messages and report kept and printed in the order of the
// inputs, so that everything printed and written is what one after the other gives.
// --help and --version print to `out`, and so does --report, after each input; when `out`
// cannot be written, that is an error. Errors go to `err`, one line each,
// "vendrik-clean: <message>" (see DescribeForTerminal); a usage error is followed by the
// synopsis. A value that ran to the end of an input gives a line
// "vendrik-clean: warning: FILE:LINE: ..." on `err`, which does not change the exit status.
// With `drawProgress`, a progress bar for each file is drawn on `err` and wiped again, unless
// several files are cleaned at once. An
// output that names one of the inputs or the header file (by any path or link), or a file this
// command has already written, is refused before its input is read.
// Returns kExitOk, kExitFileFailed when any file (or the header list) failed, or kExitUsage.
int RunCleanCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    bool drawProgress);

} // namespace vendrik
