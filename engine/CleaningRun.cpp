#include "engine/CleaningRun.h"

#include "engine/Error.h"
#include "engine/FileLayer.h"
#include "engine/LineCleaner.h"
#include "engine/LineReader.h"
#include "engine/PassChain.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace vendrik {
namespace {

// Closes the progress sink and writes out the buffered lines however a run ends.
class RunGuard {
public:
    RunGuard(ProgressSink& progress, LineWriter& writer) : m_progress(progress), m_writer(writer) {}
    ~RunGuard()
    {
        m_progress.Close();
        m_writer.Flush();
    }

    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

private:
    ProgressSink& m_progress;
    LineWriter& m_writer;
};

} // namespace

StreamOutcome CleanStream(ByteSource& input, ByteSink* output, const HeaderList& headers,
                          ProgressSink& progress, const CleaningOptions& options,
                          std::size_t chunkSize)
{
    StreamOutcome outcome;
    CleaningReport& report = outcome.report;
    report = CleaningReport::For(headers);
    report.bytesIn = std::max<std::int64_t>(input.Size(), 0);

    LineReader reader(&input, chunkSize, options.keepLineEnds);
    LineWriter writer(output);
    const HeaderPatterns patterns(headers);
    LineCleaner cleaner(patterns, &report, nullptr);
    std::optional<PassChain> chain;
    if (options.repeat) {
        chain.emplace(patterns, report, writer);
    }

    progress.Show();
    {
        RunGuard guard(progress, writer);
        progress.SetMaximum(reader.BlockCount());
        while (!reader.AtEnd()) {
            const std::string_view line = reader.ReadLine();
            cleaner.Clean(line, reader);
            TextLine cleaned = cleaner.Result();
            if (!options.keepLineEnds) {
                cleaned.end = "\r\n";
            }
            if (chain) {
                chain->Take(cleaned, cleaner.Changed());
            } else {
                writer.WriteLine(cleaned.bytes, cleaned.end);
                if (cleaner.Changed()) {
                    cleaner.CountLeft();
                }
            }
            progress.SetPosition(reader.BlockPosition());
        }
        if (chain) {
            chain->Finish();
            report.passes = chain->Passes();
        }
    }
    outcome.readFailed = reader.ReadFailed();
    outcome.writeFailed = writer.WriteFailed();
    report.bytesOut = writer.BytesTaken();
    return outcome;
}

CleaningReport RunCleaning(const std::string& inputPath, const std::string& outputName,
                           const HeaderList& headers, ProgressSink& progress,
                           const CleaningOptions& options)
{
    // The input is opened first, so that a wrong choice of input never costs an old output.
    std::unique_ptr<InputFile> input = InputFile::Open(inputPath);
    if (!input) {
        throw Error("Cannot open file " + inputPath);
    }
    std::unique_ptr<OutputFile> output = OutputFile::Open(outputName, input.get());

    // An output that cannot be opened still lets the run read its input through, so the user
    // sees the bar move as for any run; it is reported once the run is over.
    StreamOutcome outcome = CleanStream(*input, output.get(), headers, progress, options);
    input.reset();
    const bool closed = !output || output->Close();
    if (!output) {
        throw Error("Cannot create file " + outputName);
    }
    if (outcome.writeFailed || !closed) {
        throw Error("Stream write error");
    }
    if (outcome.readFailed) {
        throw Error("Stream read error");
    }
    return std::move(outcome.report);
}

} // namespace vendrik
