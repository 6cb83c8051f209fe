#include "engine/CleaningRun.h"

#include "engine/BlockFilter.h"
#include "engine/Error.h"
#include "engine/FileLayer.h"
#include "engine/LineCleaner.h"
#include "engine/LineReader.h"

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
                          ProgressSink& progress, std::size_t chunkSize)
{
    // Block entries are removed from the input before it is split into lines; without any, the
    // reader reads the input itself.
    const SplitHeaderList split = SplitBlockEntries(headers);
    std::optional<BlockFilter> blocks;
    if (!split.blocks.empty()) {
        blocks.emplace(input, split.blocks, true, chunkSize);
    }
    LineReader reader(blocks ? &*blocks : &input, chunkSize);
    LineWriter writer(output);
    LineCleaner cleaner(split.lineHeaders);

    progress.Show();
    {
        RunGuard guard(progress, writer);
        progress.SetMaximum(reader.BlockCount());
        while (!reader.AtEnd()) {
            const std::string_view line = reader.ReadLine();
            writer.WriteLine(cleaner.Clean(line, reader));
            progress.SetPosition(reader.BlockPosition());
        }
    }
    return {reader.ReadFailed(), writer.WriteFailed()};
}

void RunCleaning(const std::string& inputPath, const std::string& outputName,
                 const HeaderList& headers, ProgressSink& progress)
{
    // The input is opened first, so that a wrong choice of input never costs an old output.
    std::unique_ptr<InputFile> input = InputFile::Open(inputPath);
    if (!input) {
        throw Error("Cannot open file " + inputPath);
    }
    std::unique_ptr<OutputFile> output = OutputFile::Open(outputName, input.get());

    // An output that cannot be opened still lets the run read its input through, so the user
    // sees the bar move as for any run; it is reported once the run is over.
    const StreamOutcome outcome = CleanStream(*input, output.get(), headers, progress);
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
}

} // namespace vendrik
