#include "engine/CleaningRun.h"

#include "engine/Error.h"
#include "engine/FileLayer.h"
#include "engine/LineCleaner.h"
#include "engine/LineReader.h"

#include <memory>
#include <new>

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
    LineReader reader(&input, chunkSize);
    LineWriter writer(output);
    LineCleaner cleaner(headers);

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
    try {
        // The input is opened first, so that a wrong choice of input never costs an old output;
        // the output next, so that one that cannot be written is reported before any reading.
        std::unique_ptr<InputFile> input = InputFile::Open(inputPath);
        std::unique_ptr<OutputFile> output = OutputFile::Create(outputName, input.get());

        const StreamOutcome outcome = CleanStream(*input, output.get(), headers, progress);
        // Only a run that read all of an unchanged input and wrote all of its output replaces
        // the old output; any other leaves it as it was.
        if (outcome.writeFailed) {
            throw Error(Error::Kind::WriteFailed, outputName, output->WriteFailure());
        }
        if (outcome.readFailed) {
            throw input->ReadError();
        }
        input->CheckUnchanged();
        output->Commit();
    } catch (const std::bad_alloc&) {
        throw Error(Error::Kind::OutOfMemory, inputPath);
    }
}

} // namespace vendrik
