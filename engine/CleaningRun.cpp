#include "engine/CleaningRun.h"

#include "engine/base/Error.h"
#include "engine/base/WorkerThread.h"
#include "engine/cleaning/BlockFilter.h"
#include "engine/cleaning/LineCleaner.h"
#include "engine/cleaning/LineSink.h"
#include "engine/cleaning/LineWriter.h"
#include "engine/cleaning/PassChain.h"
#include "engine/cleaning/Precleaner.h"
#include "engine/files/FileLayer.h"
#include "engine/page/HiddenText.h"
#include "engine/page/TextCheck.h"
#include "engine/page/WebArchive.h"
#include "engine/reading/LineEnds.h"
#include "engine/reading/LineReader.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace vendrik {
namespace {

// Closes the progress sink and writes out the buffered lines however a run ends. A run that
// gets through flushes the writer itself, so that a failure of the last writes reaches the
// caller; here a flush only follows another failure, which is the one to report.
class RunGuard {
public:
    RunGuard(ProgressSink& progress, LineWriter& writer) : m_progress(progress), m_writer(writer) {}
    ~RunGuard()
    {
        m_progress.Close();
        try {
            m_writer.Flush();
        } catch (...) {
            // Already unwinding: a second exception would end the program.
        }
    }

    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

private:
    ProgressSink& m_progress;
    LineWriter& m_writer;
};

// Threads to clean ahead with: as many as VENDRIK_CLEANING_THREADS says, for a user who leaves
// the cores to other work; else the cores left once the cleaning, reading and writing threads
// have theirs, but no more than pays (each holds two chunks of memory, and the writer has to
// keep up with them all).
int CleaningThreadsOfTheMachine()
{
    constexpr int kMostWorthIt = 12;
    if (const char* setting = std::getenv("VENDRIK_CLEANING_THREADS")) {
        char* end = nullptr;
        const long threads = std::strtol(setting, &end, 10);
        if (end != setting && *end == '\0' && threads >= 0) {
            return static_cast<int>(std::min<long>(threads, kMostWorthIt));
        }
    }
    const int cores = static_cast<int>(CoresOfTheMachine());
    return std::clamp(cores - 3, 0, kMostWorthIt);
}

// Threads for each side of the text check: a piece of 128 KiB takes one about as long as the
// run takes for its chunks of that size on all its threads, where a core is left for it.
int TextThreadsOfTheMachine()
{
    constexpr int kMostWorthIt = 4;
    return std::clamp(static_cast<int>(CoresOfTheMachine()) / 3, 1, kMostWorthIt);
}

// The input as the run reads it, shown to the text check on its way: up to the first byte 26
// where that ends the input.
class InputTextTap final : public ByteSource {
public:
    InputTextTap(ByteSource& input, TextCheck& check, LineEnds ends)
        : m_input(input), m_check(check), m_stopAtByte26(ends.Byte26EndsTheInput())
    {
    }

    std::int64_t Size() const override { return m_input.Size(); }
    ReadResult Read(char* buffer, std::size_t capacity) override
    {
        const ReadResult result = m_input.Read(buffer, capacity);
        if (result.status == ReadStatus::Ok && !m_stopped && !m_left) {
            std::string_view bytes(buffer, result.count);
            if (m_stopAtByte26) {
                if (const std::size_t stop = bytes.find('\x1a'); stop != std::string_view::npos) {
                    bytes = bytes.substr(0, stop);
                    m_stopped = true;
                }
            }
            m_check.TakeInput(bytes);
        }
        return result;
    }
    std::int64_t InputOffset(std::int64_t offset) const override
    {
        return m_input.InputOffset(offset);
    }
    std::span<const InputMark> InputMarks() const override { return m_input.InputMarks(); }
    bool KeepReadOrigins(ReadOrigins& into) const override
    {
        return m_input.KeepReadOrigins(into);
    }
    // The check is shown the input another way: the tap only passes it on.
    void Leave() { m_left = true; }

private:
    ByteSource& m_input;
    TextCheck& m_check;
    bool m_stopAtByte26;
    bool m_stopped = false;
    bool m_left = false;
};

// The output on its way out, shown to the text check.
class OutputTextTap final : public ByteSink {
public:
    OutputTextTap(ByteSink& output, TextCheck& check) : m_output(output), m_check(check) {}

    bool Write(std::string_view bytes) override
    {
        m_check.TakeOutput(bytes);
        return m_output.Write(bytes);
    }
    bool Close() override { return m_output.Close(); }

private:
    ByteSink& m_output;
    TextCheck& m_check;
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

    // Every byte of the output passes the guard, which tells where a part of the page opens
    // that nothing closes. It sees them on a thread of its own beside the writer's, whose
    // thread reads the end of a large buffer ahead once it is written, and is read once the
    // writer has written everything.
    HiddenTextGuard hiddenText;
    // Block entries are removed from the input before it is split into lines, once, however
    // often the line rules are repeated. Without any, the reader reads the input itself and
    // the output takes the lines as they are.
    const LineEnds ends(options.keepLineEnds);
    // Where asked, what a browser shows as text of the input and of the output is compared as
    // both go by: cleaning only takes markup out, so it must be the same. Each side is read on
    // threads of its own, a piece each, so that the threads that read and write hand their
    // bytes over and go on.
    const bool checkText = output != nullptr && (options.checkText || options.sameText);
    TextCheck textCheck(checkText ? TextThreadsOfTheMachine() : 0);
    std::optional<InputTextTap> inputTap;
    std::optional<OutputTextTap> outputTap;
    ByteSource* source = &input;
    if (checkText) {
        source = &inputTap.emplace(input, textCheck, ends);
        output = &outputTap.emplace(*output, textCheck);
    }
    const SplitHeaderList split = SplitBlockEntries(headers);
    std::optional<BlockFilter> blocks;
    std::optional<StartCounter> startsLeft;
    if (!split.blocks.empty()) {
        blocks.emplace(*source, split.blocks, ends, chunkSize);
        if (options.countLeft) {
            startsLeft.emplace(output, split.blocks);
        }
    }
    const HeaderSearch search(split.lineHeaders);
    LineReader reader(blocks ? &*blocks : source, chunkSize, ends, &search);
    {
        // The block pass's own reading thread takes the place of one of the machine's workers.
        const int threads =
            options.cleaningThreads == kCleaningThreadsOfTheMachine
                ? std::max(CleaningThreadsOfTheMachine() - (blocks && blocks->ReadsAhead()), 0)
                : options.cleaningThreads;
        std::vector<std::unique_ptr<ChunkCleaner>> precleaners;
        for (int i = 0; i < threads && threads >= 2; ++i) {
            precleaners.push_back(std::make_unique<Precleaner>(search, options));
        }
        // Each thread holds a chunk and what it made of it: smaller ones keep the memory of
        // many threads small, at a few microseconds a chunk.
        constexpr std::size_t kChunkCleanedAhead = 128 * 1024;
        reader.CleanAhead(std::move(precleaners), std::min(chunkSize, kChunkCleanedAhead));
    }
    // Where the workers read the input itself ahead, each shows the check the chunk it read,
    // out of their turns to read, in place of the tap, whose copy would hold up each turn.
    const bool checkChunks = checkText && !blocks && textCheck.ReadsOnThreads() &&
                             reader.WatchChunks(&textCheck);
    if (checkChunks) {
        inputTap->Leave();
    }
    PageGuardWatcher guardWatcher(hiddenText);
    LineWriter writer(startsLeft ? &*startsLeft : output, &guardWatcher);
    LineCleaner cleaner(search, ends, &report, nullptr);
    // The one choice of strategy: every line goes to the sink, which writes it as it is or
    // makes the passes until nothing is left to remove.
    std::unique_ptr<LineSink> sink;
    if (options.repeat) {
        sink = std::make_unique<PassChain>(search, options, &report, writer);
    } else {
        sink = std::make_unique<OnePass>(writer, options.countLeft);
    }

    progress.Show();
    {
        RunGuard guard(progress, writer);
        progress.SetMaximum(reader.BlockCount());
        // Lines that hold no header go on as they are, without the line cleaner. Runs of lines
        // in which the chunk's index shows none go out in one piece. Most lines of an office
        // page hold one, and a line that does is mostly followed by another: a run is looked
        // for after a line without one (and at the start).
        std::vector<std::int64_t> positions;
        bool lookForRun = true;
        while (!reader.AtEnd()) {
            positions.clear();
            const LineReader::Precleaned precleaned =
                sink->Idle() ? reader.TakePrecleaned(positions) : LineReader::Precleaned{};
            if (precleaned.lines > 0) {
                sink->TakeSettled(precleaned.bytes, precleaned.deepest, precleaned.outputLines,
                                  precleaned.takenAfterCr, precleaned.endsInCr);
                for (const std::uint32_t header : precleaned.removals) {
                    ++report.headers[header].removed;
                }
                for (const HeaderCount& left : precleaned.left) {
                    report.headers[left.header].left += left.count;
                }
                for (const std::int64_t position : positions) {
                    progress.SetPosition(position);
                }
                if (precleaned.lastAskedEnd) {
                    reader.AtEnd();
                }
                progress.SetPosition(reader.BlockPosition());
                lookForRun = true;
                continue;
            }
            if (lookForRun && sink->Idle()) {
                positions.clear();
                const LineReader::Lines run = reader.TakeCleanLines(positions);
                if (run.count > 0) {
                    // No pass goes through them; counted after the sink's own last line.
                    sink->TakeSettled(run.bytes, 0, run.editorLineEnds, sink->LastEndedInCr(),
                                      run.lastEnd == "\r");
                    for (const std::int64_t position : positions) {
                        progress.SetPosition(position);
                    }
                    continue;
                }
            }
            const std::string_view line = reader.ReadLine();
            const std::optional<HeaderSearch::KnownPlaces> places = reader.LinePlaces();
            const LineOrigin origin{0, reader.LineNumber()};
            const std::span<const LineOrigin> origins = reader.Origins();
            TextLine cleaned{line, reader.LineEnd(),
                             origins.empty() ? std::span<const LineOrigin>(&origin, 1) : origins};
            bool changed = false;
            const bool mayHoldHeader = search.MayHold(line, places ? &*places : nullptr);
            lookForRun = !mayHoldHeader;
            if (mayHoldHeader) {
                cleaner.Clean(line, reader, places ? &*places : nullptr);
                cleaned = cleaner.Result();
                changed = cleaner.Changed();
            }
            cleaned.end = ends.Written(cleaned.end);
            sink->Take(cleaned, changed, changed && cleaner.ShowsNoHeader(),
                       mayHoldHeader ? &cleaner : nullptr);
            progress.SetPosition(reader.BlockPosition());
        }
        sink->Finish();
        writer.Flush();
    }
    report.lineFeedsInLines = reader.LineFeedsInLines();
    outcome.readFailed = reader.ReadFailed();
    outcome.writeFailed = writer.WriteFailed();
    report.bytesOut = writer.BytesTaken();
    if (output != nullptr) {
        report.hidden = hiddenText.Hidden();
    }
    if (checkText) {
        if (checkChunks) {
            textCheck.InputChunks(reader.ChunksTaken());
        }
        textCheck.Finish();
        report.textDifference = textCheck.Difference();
        report.textUnchecked = textCheck.Unchecked();
    }
    if (blocks) {
        for (std::size_t i = 0; i < split.blocks.size(); ++i) {
            HeaderTally& row = report.headers[split.blockIndex[i]];
            row.removed = blocks->Spans()[i];
            row.left = startsLeft ? startsLeft->Counts()[i] : 0;
        }
        // The block pass goes first: its runaway, if any, is the first met.
        if (const std::optional<BlockRunaway>& runaway = blocks->Runaway()) {
            const std::size_t index = split.blockIndex[runaway->block];
            report.runaways.insert(report.runaways.begin(),
                                   RunawayValue{headers[index], Terminator::None, runaway->line,
                                                split.blocks[runaway->block].end});
        }
    }
    return outcome;
}

namespace {

// Threads that put outputs in place together, besides the caller's.
constexpr std::size_t kMostCommitThreads = 8;

} // namespace

PendingOutput::PendingOutput() = default;
PendingOutput::~PendingOutput() = default;
PendingOutput::PendingOutput(PendingOutput&&) noexcept = default;
PendingOutput& PendingOutput::operator=(PendingOutput&&) noexcept = default;

void PlaceOutputs(std::span<PendingOutput* const> outputs)
{
    // One write-out of each file system for all its files, once all are written.
    std::map<std::uint64_t, std::vector<OutputFile*>> fileSystems;
    for (PendingOutput* output : outputs) {
        if (output->m_file) {
            if (const std::optional<std::uint64_t> id = output->m_file->FileSystemId()) {
                fileSystems[*id].push_back(output->m_file.get());
            }
        }
    }
    std::size_t flushedAlone = outputs.size(); // the files that flush on their own below
    for (auto& [id, files] : fileSystems) {
        if (files.front()->FlushFileSystem()) {
            for (OutputFile* file : files) {
                file->FlushedWithFileSystem();
            }
            flushedAlone -= files.size();
        }
    }
    // Each file's own flush and rename, on several threads where files flush on their own: a
    // flush waits for the disk to confirm, and those of different files can wait together.
    // Files flushed with their file system have nothing to wait for, and their renames into
    // one folder wait for each other: they go one after the other. The order among them is
    // free, as no two of them are put in the same place.
    std::atomic<std::size_t> next = 0;
    const auto commit = [&] {
        for (std::size_t i = next++; i < outputs.size(); i = next++) {
            PendingOutput* output = outputs[i];
            if (!output->m_file) {
                continue;
            }
            try {
                output->m_file->Commit(false);
            } catch (const Error& error) {
                output->m_failure = error;
            } catch (...) { // only a failed allocation gets here; no thread may let it out
                output->m_failure = Error(Error::Kind::OutOfMemory, output->m_name);
            }
        }
    };
    {
        std::vector<std::jthread> threads;
        const std::size_t wanted = std::min<std::size_t>(kMostCommitThreads, flushedAlone / 8);
        for (std::size_t i = 0; i < wanted; ++i) {
            try {
                threads.emplace_back(commit);
            } catch (const std::system_error&) {
                break; // the ones there are share the work
            }
        }
        commit();
    }
    std::map<std::string, std::vector<PendingOutput*>> folders;
    for (PendingOutput* output : outputs) {
        if (output->m_failure) {
            output->m_file.reset();
        } else if (output->m_file) {
            folders[output->m_file->Folder()].push_back(output);
        }
    }
    for (auto& [folder, placed] : folders) {
        placed.front()->m_file->FlushFolder();
        const std::string warning = placed.front()->m_file->SyncWarning();
        for (PendingOutput* output : placed) {
            output->m_syncWarning = warning;
            output->m_file.reset();
        }
    }
}

CleaningReport RunCleaning(const std::string& inputPath, const std::string& outputName,
                           const HeaderList& headers, ProgressSink& progress,
                           const CleaningOptions& options, StandardStreams standard,
                           PendingOutput* pending)
{
    try {
        // The input is opened first, so that a wrong choice of input never costs an old output;
        // the output next, so that one that cannot be written is reported before any reading.
        std::unique_ptr<InputFile> inputFile;
        std::unique_ptr<StandardInput> standardInput;
        ByteSource* input = nullptr;
        if (standard.input) {
            standardInput = std::make_unique<StandardInput>(inputPath);
            input = standardInput.get();
        } else {
            inputFile = InputFile::Open(inputPath);
            input = inputFile.get();
        }
        std::unique_ptr<OutputFile> outputFile;
        std::unique_ptr<StandardOutput> standardOutput;
        ByteSink* output = nullptr;
        if (standard.output) {
            standardOutput = std::make_unique<StandardOutput>();
            output = standardOutput.get();
        } else {
            outputFile = OutputFile::Create(outputName, inputFile.get());
            output = outputFile.get();
        }

        // A web archive whose HTML is quoted-printable encoded is told by its first bytes as
        // the run reads them; the run then ends early, and the archive is refused below.
        ArchiveSniffer sniffer(*input);
        StreamOutcome outcome = CleanStream(sniffer, output, headers, progress, options);
        if (standardInput) {
            outcome.report.bytesIn = standardInput->BytesRead();
        }
        // Only a run that read all of an unchanged input and wrote all of its output replaces
        // the old output; any other leaves it as it was.
        if (sniffer.Verdict() == StartVerdict::QuotedPrintableArchive) {
            throw Error(Error::Kind::CannotOpen, inputPath, kQuotedPrintableArchiveReason);
        }
        if (outcome.writeFailed) {
            throw Error(Error::Kind::WriteFailed, outputName,
                        outputFile ? outputFile->WriteFailure() : standardOutput->WriteFailure());
        }
        if (outcome.readFailed) {
            throw inputFile ? inputFile->ReadError() : standardInput->ReadError();
        }
        if (inputFile) {
            inputFile->CheckUnchanged();
        }
        if (options.sameText && outcome.report.textDifference) {
            throw Error(Error::Kind::CannotCreate, outputName,
                        TextDifferenceReason(*outcome.report.textDifference));
        }
        if (outputFile && pending != nullptr) {
            outputFile->StartWritingOut();
            pending->m_file = std::move(outputFile);
            pending->m_name = outputName;
        } else if (outputFile) {
            outputFile->Commit();
            outcome.report.folderSyncFailure = outputFile->SyncWarning();
        } else if (!standardOutput->Close()) {
            throw Error(Error::Kind::WriteFailed, outputName, standardOutput->WriteFailure());
        }
        return std::move(outcome.report);
    } catch (const std::bad_alloc&) {
        throw Error(Error::Kind::OutOfMemory, inputPath);
    }
}

} // namespace vendrik
