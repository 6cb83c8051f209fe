/*
 * Checks the cleaner against independent expectations and returns the first difference as text, or
 * an empty string when none is found. Fuzz bytes are split into a header list and a file;
 * CheckCleaning runs that pair with and without kept line ends and repeating, and compares a run
 * in large pieces with runs cut up differently, with the reference cleaner and with a run without
 * headers. CheckHeaderText holds the header text functions against a plain line splitter.
 * CheckRunThroughFiles repeats a cleaning through real files with fixed names in one folder per
 * process, so its calls must not overlap.
 */
#include "FuzzChecks.h"

#include "ReferenceCleaner.h"
#include "engine/CleaningRun.h"
#include "engine/base/ByteStream.h"
#include "engine/base/Error.h"
#include "engine/files/FileLayer.h"
#include "engine/run/CleaningOptions.h"
#include "engine/run/CleaningReport.h"
#include "engine/run/ProgressSink.h"
#include "headers/HeaderText.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <vector>

namespace vendrik::fuzz {
namespace {

// An input held in memory, handed out at most `piece` bytes per read.
class MemorySource final : public ByteSource {
public:
    // Keeps only a view, so the input must outlive the source. The piece must be at least 1, or
    // Read would return Ok with no bytes for ever.
    MemorySource(std::string_view bytes, std::size_t piece) : m_bytes(bytes), m_piece(piece) {}

    std::int64_t Size() const override { return static_cast<std::int64_t>(m_bytes.size()); }

    ReadResult Read(char* buffer, std::size_t capacity) override
    {
        // The end is reported by a read of its own after the last byte; an empty input gives it on
        // the first read.
        if (m_offset == m_bytes.size()) {
            return {ReadStatus::End, 0};
        }
        // With a capacity of 65536, a piece of 7 and 10 bytes of input, the reads give 7 bytes,
        // then 3, then End.
        const std::size_t count = std::min({capacity, m_piece, m_bytes.size() - m_offset});
        std::copy_n(m_bytes.data() + m_offset, count, buffer);
        m_offset += count;
        return {ReadStatus::Ok, count};
    }

private:
    std::string_view m_bytes;
    std::size_t m_piece;
    std::size_t m_offset = 0;
};

class MemorySink final : public ByteSink {
public:
    bool Write(std::string_view more) override
    {
        bytes.append(more);
        return true;
    }
    bool Close() override { return true; }

    std::string bytes;
};

// Keeps what a run reports, and notes calls out of order.
class RecordingSink final : public ProgressSink {
public:
    void Show() override { m_order += 's'; }
    void Close() override { m_order += 'c'; }
    void SetMaximum(std::int64_t value) override
    {
        m_order += 'm';
        maximum = value;
    }
    void SetPosition(std::int64_t position) override
    {
        // Positions set at the right time leave no mark, however many there are. One set before
        // the maximum gives "spm", and one set after closing gives "smcp", so either differs from
        // "smc".
        if (m_order != "sm") {
            m_order += 'p';
        }
        positions.push_back(position);
    }

    // "smc" when the run showed, set the maximum, set positions only then, and closed once.
    const std::string& Order() const { return m_order; }

    // Starts at a value that size / 128 cannot give, so a run that never sets the maximum is
    // noticed.
    std::int64_t maximum = -2;
    std::vector<std::int64_t> positions;

private:
    std::string m_order;
};

struct Outcome {
    std::string output;
    std::int64_t maximum;
    std::vector<std::int64_t> positions;
    std::string order;
    CleaningReport report;
};

// Runs CleanStream once in memory. The chunk size goes to the cleaner and the piece caps what a
// read returns, so the two can be varied apart; SIZE_MAX leaves reads uncapped. The options are a
// copy, so setting the thread count does not reach the caller.
Outcome Clean(const FuzzInput& input, const HeaderList& headers, CleaningOptions options,
              std::size_t chunkSize, std::size_t piece, int threads = 0)
{
    MemorySource source(input.file, piece);
    MemorySink sink;
    RecordingSink progress;
    options.cleaningThreads = threads;
    StreamOutcome outcome = CleanStream(source, &sink, headers, progress, options, chunkSize);
    return {sink.bytes, progress.maximum, progress.positions, progress.Order(),
            std::move(outcome.report)};
}

std::string ModeName(const CleaningOptions& options)
{
    std::string name = options.keepLineEnds ? "keeping line ends" : "classic";
    return options.repeat ? name + ", repeating" : name;
}

// Everything in a report, as text, so that two reports compare and a difference shows.
std::string Describe(const CleaningReport& report)
{
    // Reports are compared through this text alone, so a field left out here is not checked. One
    // header removed once from 20 bytes reads "in 20 out 5 passes 1; [<span] -1 =0".
    std::string text = "in " + std::to_string(report.bytesIn) + " out " +
                       std::to_string(report.bytesOut) + " passes " +
                       std::to_string(report.passes) + ";";
    for (const HeaderTally& row : report.headers) {
        text += " [" + row.header + "] -" + std::to_string(row.removed) + " =" +
                std::to_string(row.left);
    }
    for (const RunawayValue& runaway : report.runaways) {
        text += " runaway [" + runaway.header + "] " + TerminatorByte(runaway.terminator) +
                runaway.end + " line " + std::to_string(runaway.line);
    }
    return text;
}

// The report a run must give: one pass of the reference cleaner or, repeating, passes until
// one changes nothing, each over the bytes the one before wrote.
std::string ExpectedReport(const FuzzInput& input, const CleaningOptions& options,
                           std::string& output)
{
    // The loops below use one index for the report's rows and the input's headers, so both must
    // keep the same order.
    CleaningReport report = CleaningReport::For(input.headers);
    report.bytesIn = static_cast<std::int64_t>(input.file.size());
    report.passes = 1;
    // Block entries go once, before the line rules, and are then empty headers to them.
    const ReferenceBlocks blocks =
        ReferenceBlockPass(input.file, input.headers, options.keepLineEnds);
    // Runaway blocks come before those of the line passes, and the order counts, because the
    // description lists them as they were added.
    for (const ReferenceRunaway& runaway : blocks.runaways) {
        report.runaways.push_back({runaway.header, Terminator::None, runaway.line, runaway.end});
    }
    std::string text = blocks.output;
    // The text and its line numbers are replaced together after each pass, since the next pass
    // takes both as its input.
    std::vector<std::int64_t> lines = blocks.outputLines;
    for (;;) {
        const ReferencePass pass =
            ReferenceCleanPass(text, lines, blocks.lineHeaders, options.keepLineEnds);
        std::int64_t removed = 0;
        for (std::size_t h = 0; h < input.headers.size(); ++h) {
            // Removals add up over the passes, while what is left is overwritten and so describes
            // the last pass. Passes that remove 2, 1 and 0 give 3 removed.
            report.headers[h].removed += pass.removed[h];
            report.headers[h].left = pass.left[h];
            removed += pass.removed[h];
        }
        for (const ReferenceRunaway& runaway : pass.runaways) {
            const Terminator terminator = runaway.terminator == '>'    ? Terminator::Angle
                                          : runaway.terminator == '"'  ? Terminator::DoubleQuote
                                          : runaway.terminator == '\'' ? Terminator::SingleQuote
                                                                       : Terminator::Space;
            report.runaways.push_back({runaway.header, terminator, runaway.line});
        }
        // Must be worked out before the text is replaced, or the comparison would always be true.
        const bool unchanged = pass.output == text;
        text = pass.output;
        lines = pass.outputLines;
        if (!options.repeat || unchanged) {
            break;
        }
        // Counts the pass to come, and only if this one removed something. Removals in the first
        // two passes and none in the third give 3; a first pass that merely rewrote line ends
        // leaves the count at 1.
        if (removed > 0) {
            ++report.passes;
        }
    }
    output = text;
    report.bytesOut = static_cast<std::int64_t>(output.size());
    // A block entry's START left in the output: counted in the whole text, without overlaps.
    for (std::size_t h = 0; h < input.headers.size() && blocks.any; ++h) {
        // An entry that the block pass handed on unchanged is a line header, and its counts from
        // the passes above stand.
        if (blocks.lineHeaders[h] == input.headers[h]) {
            continue;
        }
        // The START is the text before the first three dots: "<!--...-->" gives "<!--".
        const std::string start = input.headers[h].substr(0, input.headers[h].find("..."));
        // Assigned, not added: the line passes saw an empty header in this place, so their counts
        // say nothing about the block.
        report.headers[h].removed = blocks.spans[h];
        report.headers[h].left = 0;
        // Each search goes on behind the whole START, so "aa" is found twice in "aaaa", at 0 and
        // 2. The loop moves on by START's length and needs a START that is not empty.
        for (std::size_t at = output.find(start); at != std::string::npos;
             at = output.find(start, at + start.size())) {
            ++report.headers[h].left;
        }
    }
    return Describe(report);
}

std::string CheckProgress(const FuzzInput& input, const CleaningOptions& options,
                          const Outcome& outcome)
{
    const auto size = static_cast<std::int64_t>(input.file.size());
    if (outcome.order != "smc") {
        return "progress calls out of order: " + outcome.order;
    }
    // The division drops the remainder: 1000 bytes give a maximum of 7, and a file under 128 bytes
    // gives 0.
    if (outcome.maximum != size / 128) {
        return "maximum is " + std::to_string(outcome.maximum) + ", not size / 128";
    }
    // Classic lines all end in CR LF, so the output tells how many were written; a position is
    // set after each line the first pass cleaned.
    const auto lines = std::count(outcome.output.begin(), outcome.output.end(), '\r');
    // Repeating is left out because the output then comes from the last pass but the positions
    // from the first. Kept line ends are left out because a line may then end without a CR.
    if (!options.keepLineEnds && !options.repeat &&
        static_cast<std::size_t>(lines) != outcome.positions.size()) {
        return "positions set " + std::to_string(outcome.positions.size()) + " times for " +
               std::to_string(lines) + " lines written";
    }
    // Positions may repeat but not fall. Starting from 0 also rejects a negative first position.
    std::int64_t previous = 0;
    for (const std::int64_t position : outcome.positions) {
        if (position < previous || position > outcome.maximum) {
            return "position " + std::to_string(position) + " after " +
                   std::to_string(previous) + " with maximum " + std::to_string(outcome.maximum);
        }
        previous = position;
    }
    // In classic mode a 0x1A byte can end the reading early, and the last position may then stay
    // short of the maximum.
    const bool readToTheEnd =
        options.keepLineEnds || input.file.find('\x1a') == std::string::npos;
    if (readToTheEnd && !outcome.positions.empty() && previous != outcome.maximum) {
        return "last position " + std::to_string(previous) + " short of the maximum";
    }
    return "";
}

// True when `output` is `input` with some bytes taken out, the rest left in order.
bool IsInputLessSpans(std::string_view input, std::string_view output)
{
    // Takes the earliest match for each byte, which leaves the longest rest to search, so a
    // fitting output is never rejected. For the input "abc", "ac" passes and "ca" fails, as no "a"
    // follows the "c".
    std::size_t next = 0;
    for (const char c : output) {
        next = input.find(c, next);
        if (next == std::string_view::npos) {
            return false;
        }
        ++next;
    }
    return true;
}

std::string CheckMode(const FuzzInput& input, const CleaningOptions& options)
{
    // The yardstick for the runs below: large pieces, uncapped reads and a thread count of 0. It
    // is the run that is held against the reference, and the others only have to agree with it.
    const Outcome whole = Clean(input, input.headers, options, 65536, SIZE_MAX);
    if (std::string failure = CheckProgress(input, options, whole); !failure.empty()) {
        return failure;
    }
    const std::string report = Describe(whole.report);
    struct Way {
        std::size_t chunkSize;
        std::size_t piece;
        int threads;
        const char* name;
    };
    // Small pieces put borders inside headers and between CR and LF; with 1-byte pieces a header
    // of two bytes or more always crosses one. The 7-byte reads show that a short read is not
    // taken for the end of the input.
    for (const Way way : {Way{1, SIZE_MAX, 0, "1-byte pieces"},
                          Way{128, SIZE_MAX, 0, "128-byte pieces"},
                          Way{65536, 7, 0, "65536-byte pieces, 7-byte reads"},
                          Way{16, SIZE_MAX, 3, "16-byte pieces cleaned ahead on 3 threads"},
                          Way{61, 13, 2, "61-byte pieces, 13-byte reads, cleaned ahead on 2"}}) {
        const Outcome outcome =
            Clean(input, input.headers, options, way.chunkSize, way.piece, way.threads);
        if (outcome.output != whole.output) {
            return std::string("output differs with ") + way.name;
        }
        if (outcome.positions != whole.positions) {
            return std::string("positions differ with ") + way.name;
        }
        if (Describe(outcome.report) != report) {
            return std::string("report differs with ") + way.name;
        }
    }
    std::string expectedOutput;
    const std::string expectedReport = ExpectedReport(input, options, expectedOutput);
    if (whole.output != expectedOutput) {
        return options.repeat ? "output differs from single passes repeated until nothing changes"
                              : "output differs from the reference cleaner";
    }
    if (report != expectedReport) {
        return "report differs from the reference: " + report + " | expected " + expectedReport;
    }
    // Classic mode cannot be checked like this, since it may add bytes to line ends.
    if (options.keepLineEnds && !IsInputLessSpans(input.file, whole.output)) {
        return "keeping line ends changed more than taking spans out";
    }
    // With no headers nothing may be removed, so a difference here comes from the line handling
    // alone.
    const std::string bare = Clean(input, {}, options, 65536, SIZE_MAX).output;
    if (bare != (options.keepLineEnds ? input.file : WithCrLfLineEnds(input.file))) {
        return "an empty header list changed more than the line ends";
    }
    return "";
}

} // namespace

FuzzInput SplitFuzzInput(std::string_view data)
{
    // Only the first NUL separates; later ones belong to the file. The headers "<span" and
    // "</span" with an LF between them, then a NUL and "abc", give two headers and the file "abc".
    // Without a NUL, all the bytes are the file.
    const std::size_t nul = data.find('\0');
    if (nul == std::string_view::npos) {
        return {DefaultHeaders(), std::string(data)};
    }
    FuzzInput input{{}, std::string(data.substr(nul + 1))};
    std::string_view list = data.substr(0, nul);
    while (!list.empty()) {
        // A last header without an LF runs to the end of the list. Both minimums keep the cut
        // inside the list: "a", LF, LF, "b" gives "a", an empty header and "b", while "a", LF
        // gives just "a".
        const std::size_t lf = std::min(list.find('\n'), list.size());
        input.headers.emplace_back(list.substr(0, lf));
        list.remove_prefix(std::min(lf + 1, list.size()));
    }
    return input;
}

std::string CheckCleaning(std::string_view data)
{
    const FuzzInput input = SplitFuzzInput(data);
    for (const bool keepLineEnds : {false, true}) {
        for (const bool repeat : {false, true}) {
            // Repeating runs to the fixed point here, as the reference does: the pass limit
            // has tests of its own, against as many single passes.
            const CleaningOptions options{.keepLineEnds = keepLineEnds,
                                          .repeat = repeat,
                                          .passLimit = std::numeric_limits<int>::max()};
            if (std::string failure = CheckMode(input, options); !failure.empty()) {
                return ModeName(options) + ": " + failure;
            }
        }
    }
    return "";
}

namespace {

// The lines of `text` up to its first NUL, each line end (CR LF, CR or LF) ending one; the piece
// after the last line end is a line too, even when empty.
std::vector<std::string> PlainLines(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    // Starts with one empty line, so the result is never empty, even for an empty text, and back()
    // below always has a line to add to.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // Skips the LF of a pair, which would otherwise end a second, empty line.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The line end goes between lines and not after the last, so "a" and an empty line give
        // "a" and CR LF, the reverse of PlainLines.
        text += (i > 0 ? "\r\n" : "") + lines[i];
    }
    return text;
}

// A folder of its own in the temporary directory (a memory file system where the system keeps
// one), for the whole fuzzing process, removed when it ends.
class FolderForProcess {
public:
    explicit FolderForProcess(std::filesystem::path path) : m_path(std::move(path)) {}
    ~FolderForProcess()
    {
        // Takes an error code because a destructor must not throw; a folder that cannot be removed
        // stays behind.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

const std::filesystem::path& FuzzFolder()
{
    // Built on the first call and kept until the process ends, so later calls get the same folder.
    static const FolderForProcess folder([] {
        std::filesystem::path base = "/dev/shm";
        std::error_code error;
        if (!std::filesystem::is_directory(base, error)) {
            base = std::filesystem::temp_directory_path();
        }
        std::random_device random;
        for (;;) {
            std::filesystem::path candidate = base / ("vendrik-fuzz-" + std::to_string(random()));
            // True only if this call made the folder. A name that is already there leads to
            // another random number, so two processes do not share a folder.
            if (std::filesystem::create_directory(candidate, error)) {
                return candidate;
            }
        }
    }());
    return folder.Path();
}

std::vector<std::string> NamesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no set order, and the caller compares with a sorted list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::string CheckHeaderText(std::string_view data)
{
    const std::string normal = NormalizeLineBreaks(data);
    const std::vector<std::string> lines = PlainLines(data);
    if (normal != Joined(lines)) {
        return "normalised text differs from the plain splitter's lines joined by CR LF";
    }
    if (normal.find('\0') != std::string::npos) {
        return "normalised text holds a NUL";
    }
    // Steps over a pair at a time. In "a", CR, LF, LF the pair at 1 passes and the search goes on
    // from 3, where the single LF fails the comparison.
    for (std::size_t at = normal.find_first_of("\r\n"); at != std::string::npos;
         at = normal.find_first_of("\r\n", at + 2)) {
        if (normal.compare(at, 2, "\r\n") != 0) {
            return "normalised text has a line end other than CR LF";
        }
    }
    if (NormalizeLineBreaks(normal) != normal) {
        return "normalising twice changes the text";
    }
    const HeaderList headers = HeaderListFromText(data);
    if (HeaderListFromText(normal) != headers) {
        return "the header list of the normalised text differs";
    }
    std::vector<std::string> expected = lines;
    // A line end after the last header starts no further header: "a", CR LF gives one, and an
    // empty text gives none. Only one empty line is dropped, so a second one at the end stays as
    // an empty header.
    if (expected.back().empty()) {
        expected.pop_back();
    }
    if (headers != expected) {
        return "header list differs from the plain splitter's lines";
    }
    for (const std::string& header : headers) {
        // The length is given because a view made from the literal alone would stop before the
        // NUL.
        if (header.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            return "a header holds a line-end byte or a NUL";
        }
    }
    return "";
}

std::string CheckRunThroughFiles(std::string_view data)
{
    const FuzzInput input = SplitFuzzInput(data);
    const std::filesystem::path& folder = FuzzFolder();
    const std::string inputPath = (folder / "in.htm").string();
    const std::string outputPath = (folder / "out.htm").string();
    const std::string settingsPath = (folder / "Vendrik.ini").string();
    std::error_code ignored;
    // The folder still holds the output of the call before, and the first run below has to meet no
    // output file.
    std::filesystem::remove(outputPath, ignored);

    std::string headerText = Joined(input.headers);
    ReplaceWholeFile(settingsPath, headerText);
    const std::optional<std::string> savedText = ReadWholeFile(settingsPath, headerText.size());
    if (savedText != headerText) {
        return "the settings file did not read back as saved";
    }
    // Must go before the last check, which allows only the input and the output in the folder.
    std::filesystem::remove(settingsPath, ignored);
    // Joining drops a last empty header; the run uses the list as the file gives it.
    const HeaderList headers = HeaderListFromText(*savedText);

    ReplaceWholeFile(inputPath, input.file);
    // The file's length picks the modes, so that every mode meets the file layer.
    CleaningOptions options;
    // The two lowest bits of the length give the mode: 4 bytes run classic, 5 keep line ends, 6
    // repeat and 7 do both.
    options.keepLineEnds = (input.file.size() & 1) != 0;
    options.repeat = (input.file.size() & 2) != 0;
    const std::string expected = Clean(input, headers, options, 65536, SIZE_MAX).output;
    // Nothing is deleted between the two runs, so the second meets the first one's output and must
    // replace it, not add to it.
    for (const char* way : {"into a new file", "over an old file"}) {
        NullProgressSink none;
        try {
            RunCleaning(inputPath, outputPath, headers, none, options);
        } catch (const Error& error) {
            return std::string("run ") + way + " failed: " + error.what();
        }
        if (ReadWholeFile(outputPath, expected.size()) != expected) {
            return std::string("the output file ") + way + " differs from the in-memory run";
        }
    }
    if (NamesIn(folder) != std::vector<std::string>{"in.htm", "out.htm"}) {
        return "files other than the input and the output are left in the folder";
    }
    return "";
}

} // namespace vendrik::fuzz
