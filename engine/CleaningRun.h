#pragma once

#include "engine/base/ByteStream.h"
#include "engine/base/Error.h"
#include "engine/run/CleaningOptions.h"
#include "engine/run/CleaningReport.h"
#include "engine/run/ProgressSink.h"
#include "engine/search/HeaderList.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace vendrik {

class OutputFile;

struct StreamOutcome {
    bool readFailed = false;
    bool writeFailed = false;
    CleaningReport report; // what the run removed and left, as far as it got
};

// Cleans `input` line by line into `output` (nullptr: nothing is written, but the input is
// still read to its end), as `options` say. Block entries of `headers` (START...END, see
// BlockFilter) are removed from the input first, once, and the other headers are then applied
// line by line in their order. Shows `progress`, sets its maximum to the input's size in
// 128-byte blocks (-1 for an input of unknown size, a pipe: the position then counts the blocks
// read, without a bound) and its position after every line read by the first pass, and closes it
// however the run ends; an exception from the sink ends the run and is passed on once
// everything is closed. The output is flushed but not closed. `chunkSize` is how much is read
// from `input` at a time. The report tells, as `hidden`, the part of the output that a browser
// hides, if any.
StreamOutcome CleanStream(ByteSource& input, ByteSink* output, const HeaderList& headers,
                          ProgressSink& progress, const CleaningOptions& options = {},
                          std::size_t chunkSize = 256 * 1024);

// Cleans the file at `inputPath` into the file `outputName` (relative to the current
// directory), with `headers`, as `options` say, reporting to `progress`. Returns what the run
// did. The output is written as a new file and takes the old one's place only when the whole run
// has succeeded (see OutputFile).
// Throws vendrik::Error, and then leaves an existing output as it was:
// - CannotOpen when the input cannot be opened; nothing is touched then;
// - CannotOpen, with kQuotedPrintableArchiveReason, for a web archive whose HTML is
//   quoted-printable encoded (see JudgeStart()), once the run has read its first bytes;
// - CannotCreate when the output cannot be written (a folder, the input itself, a locked or
//   read-only file, a folder that takes no file...); this comes before the input is read or the
//   progress is shown;
// - WriteFailed or ReadFailed, with the system's reason, after a failed write or read, once the
//   run has ended and closed everything;
// - InputChanged when another program changed the input during the run;
// - OutOfMemory when memory ran out;
// - whatever the progress sink throws, once everything is closed.
//
// With `standard`, standard input stands for the input and standard output for the output, and
// the names are only what errors call them. Standard input is read to its end as it comes (a
// pipe, a file or a terminal), and `bytesIn` of the report is what was read. Standard output
// receives the bytes as they are cleaned: a failed run may have written part of them, and the
// only sign of the failure is the error thrown (WriteFailed for a reader that has gone or a full
// disk, ReadFailed...).
struct StandardStreams {
    bool input = false;
    bool output = false;
};
//
// With `pending`, a run that has written its output in full leaves it there, not yet in the
// old file's place: PlaceOutputs() puts it there, with others (see PendingOutput). Not for
// standard output.
class PendingOutput;
CleaningReport RunCleaning(const std::string& inputPath, const std::string& outputName,
                           const HeaderList& headers, ProgressSink& progress,
                           const CleaningOptions& options = {}, StandardStreams standard = {},
                           PendingOutput* pending = nullptr);

// The output of a run that has succeeded but for putting it in place. Thrown away, the old file
// left as it was, unless PlaceOutputs() puts it in place.
class PendingOutput {
public:
    PendingOutput();
    ~PendingOutput();
    PendingOutput(PendingOutput&&) noexcept;
    PendingOutput& operator=(PendingOutput&&) noexcept;

    // After PlaceOutputs(): why it could not be put in place (the old file then stays as it
    // was), and why its folder could not be flushed once it was (see
    // CleaningReport::folderSyncFailure).
    const std::optional<Error>& Failure() const { return m_failure; }
    const std::string& SyncWarning() const { return m_syncWarning; }

private:
    friend CleaningReport RunCleaning(const std::string&, const std::string&, const HeaderList&,
                                      ProgressSink&, const CleaningOptions&, StandardStreams,
                                      PendingOutput*);
    friend void PlaceOutputs(std::span<PendingOutput* const> outputs);

    std::unique_ptr<OutputFile> m_file;
    std::string m_name; // as the run was given it
    std::optional<Error> m_failure;
    std::string m_syncWarning;
};

// Puts each output that a run left pending in its old file's place, in order, as each run
// would have alone: every promise of RunCleaning holds for each. What it saves is the waiting:
// the file system is written out once before the first of them, so that each one's own flush
// finds little left to do, and each folder is flushed once after the last of them was put in
// place, not once for each. The outputs are in place only once it returns; a crash before
// leaves the old files (and, as for a killed run, hidden temporary files beside them).
void PlaceOutputs(std::span<PendingOutput* const> outputs);

} // namespace vendrik
