#pragma once

#include "engine/ByteStream.h"
#include "engine/CleaningOptions.h"
#include "engine/CleaningReport.h"
#include "engine/HeaderList.h"
#include "engine/ProgressSink.h"

#include <string>

namespace vendrik {

struct StreamOutcome {
    bool readFailed = false;
    bool writeFailed = false;
    CleaningReport report;
};

// Cleans `input` line by line into `output` (nullptr: nothing is written, but the input is
// still read to its end), as `options` say. Shows `progress`, sets its maximum to the input's
// size in 128-byte blocks and its position after every line read by the first pass, and closes
// it however the run ends; an exception from the sink ends the run and is passed on once
// everything is closed. The output is flushed but not closed. `chunkSize` is how much is read
// from `input` at a time.
StreamOutcome CleanStream(ByteSource& input, ByteSink* output, const HeaderList& headers,
                          ProgressSink& progress, const CleaningOptions& options = {},
                          std::size_t chunkSize = 256 * 1024);

// Cleans the file at `inputPath` into the file `outputName` (relative to the current
// directory), with `headers`, as `options` say, reporting to `progress`. Returns what the run
// did.
// Throws vendrik::Error:
// - "Cannot open file <inputPath>" when the input cannot be opened; nothing is touched then;
// - "Cannot create file <outputName>" when the output cannot be opened (a folder, the input
//   itself, a locked or read-only file...); the input is still read through, and an existing
//   output stays as it was;
// - "Stream write error" / "Stream read error" after a failed write or read, once the run has
//   ended and closed everything; what was written before the failure stays;
// - whatever the progress sink throws, once everything is closed.
CleaningReport RunCleaning(const std::string& inputPath, const std::string& outputName,
                           const HeaderList& headers, ProgressSink& progress,
                           const CleaningOptions& options = {});

} // namespace vendrik
