#include "engine/cleaning/BlockFilter.h"

#include "engine/CleaningRun.h"
#include "engine/run/CleaningOptions.h"
#include "engine/run/CleaningReport.h"
#include "testsupport/NamedRow.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace vendrik {
namespace {

using test::MemorySink;
using test::MemorySource;
using test::RecordingSink;

struct ParseCase {
    const char* name;
    const char* header;
    std::optional<BlockEntry> entry;
};

void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.name;
}

class ParseBlockEntryTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseBlockEntryTest, NeedsTextOnBothSidesOfTheFirstThreeDots)
{
    EXPECT_EQ(ParseBlockEntry(GetParam().header), GetParam().entry);
}

const ParseCase kParseCases[] = {
    {"Comment", "<!--...-->", BlockEntry{"<!--", "-->"}},
    {"StyleElement", "<style...</style>", BlockEntry{"<style", "</style>"}},
    {"SpacesAreText", " a ... b ", BlockEntry{" a ", " b "}},
    {"FirstThreeDotsSplit", "a...b...c", BlockEntry{"a", "b...c"}},
    {"FourDotsLeaveOneForTheEnd", "a....b", BlockEntry{"a", ".b"}},
    {"DotsAlone", "...", std::nullopt},
    {"NothingBefore", "...-->", std::nullopt},
    {"NothingAfter", "<!--...", std::nullopt},
    {"TwoDotsOnly", "a..b", std::nullopt},
    {"OrdinaryHeader", "style=", std::nullopt},
    {"Empty", "", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Headers, ParseBlockEntryTest, testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SplitBlockEntries, LeavesTheOtherHeadersInTheirPlaces)
{
    const SplitHeaderList split =
        SplitBlockEntries({"style=", "<!--...-->", "", "<span", "<style...</style>", "..."});
    EXPECT_EQ(split.blocks, (std::vector<BlockEntry>{{"<!--", "-->"}, {"<style", "</style>"}}));
    EXPECT_EQ(split.blockIndex, (std::vector<std::size_t>{1, 4}));
    EXPECT_EQ(split.lineHeaders, (HeaderList{"style=", "", "", "<span", "", "..."}));
}

const std::vector<BlockEntry> kCommentAndStyle = {{"<!--", "-->"}, {"<style", "</style>"}};

struct FilterCase {
    const char* name;
    std::vector<BlockEntry> blocks;
    std::string input;
    std::string output;
    std::vector<std::int64_t> spans;
    std::optional<std::int64_t> runawayLine; // of the runaway START, if there is one
    bool keepLineEnds = false;               // a byte 26 is an ordinary byte
};

void PrintTo(const FilterCase& c, std::ostream* out)
{
    *out << c.name;
}

// A delivered byte that begins a run of bytes lying together in the input, as an input mark
// tells it: the line the mark gives, and the input offset the filter maps the byte to.
struct MarkSeen {
    std::int64_t offset;
    std::int64_t line;
    std::int64_t inputOffset;
};

struct Filtered {
    std::string output;
    std::vector<std::int64_t> spans;
    std::optional<BlockRunaway> runaway;
    std::vector<MarkSeen> marks;
};

Filtered Filter(const FilterCase& c, std::size_t piece, std::size_t chunk, std::size_t capacity)
{
    MemorySource source(c.input, piece);
    BlockFilter filter(source, c.blocks, LineEnds(c.keepLineEnds), chunk);
    Filtered filtered;
    std::vector<char> buffer(capacity);
    for (;;) {
        const ByteSource::ReadResult result = filter.Read(buffer.data(), buffer.size());
        if (result.status != ByteSource::ReadStatus::Ok) {
            break;
        }
        for (const InputMark& mark : filter.InputMarks()) {
            filtered.marks.push_back({mark.offset, mark.line, filter.InputOffset(mark.offset)});
        }
        filtered.output.append(buffer.data(), result.count);
    }
    filtered.spans = filter.Spans();
    filtered.runaway = filter.Runaway();
    return filtered;
}

// Every case is filtered with input pieces, filter chunks and read sizes from one byte up:
// a START or END split between reads must be found all the same.
using FilterParam = std::tuple<FilterCase, std::size_t, std::size_t, std::size_t>;
class BlockFilterTest : public testing::TestWithParam<FilterParam> {};

TEST_P(BlockFilterTest, RemovesSpansInDocumentOrder)
{
    const auto& [c, piece, chunk, capacity] = GetParam();
    const Filtered filtered = Filter(c, piece, chunk, capacity);
    EXPECT_EQ(filtered.output, c.output);
    EXPECT_EQ(filtered.spans, c.spans);
    ASSERT_EQ(filtered.runaway.has_value(), c.runawayLine.has_value());
    if (c.runawayLine) {
        EXPECT_EQ(filtered.runaway->line, *c.runawayLine);
        const std::string& start = c.blocks[filtered.runaway->block].start;
        EXPECT_EQ(filtered.runaway->offset, static_cast<std::int64_t>(c.input.rfind(start)));
    }
}

// The input line of input[offset], counted as text editors count: an LF, and a CR that no LF
// follows, each end one.
std::int64_t EditorLineAt(std::string_view input, std::int64_t offset)
{
    std::int64_t line = 1;
    for (std::size_t i = 0; i < static_cast<std::size_t>(offset); ++i) {
        const bool loneCr = input[i] == '\r' && (i + 1 == input.size() || input[i + 1] != '\n');
        line += input[i] == '\n' || loneCr;
    }
    return line;
}

TEST_P(BlockFilterTest, MarksNameTheInputLineOfTheBytesTheyBegin)
{
    const auto& [c, piece, chunk, capacity] = GetParam();
    const Filtered filtered = Filter(c, piece, chunk, capacity);
    for (const MarkSeen& mark : filtered.marks) {
        // The last byte of all maps to the end of what was read (see InputOffset()).
        if (mark.offset + 1 == static_cast<std::int64_t>(filtered.output.size())) {
            continue;
        }
        EXPECT_EQ(c.input[static_cast<std::size_t>(mark.inputOffset)],
                  filtered.output[static_cast<std::size_t>(mark.offset)])
            << "delivered byte " << mark.offset;
        EXPECT_EQ(mark.line, EditorLineAt(c.input, mark.inputOffset))
            << "delivered byte " << mark.offset << ", input byte " << mark.inputOffset;
    }
}

const FilterCase kFilterCases[] = {
    {"SpanAcrossLinesJoinsThem", kCommentAndStyle, "a<!--x\r\ny-->b\r\nc", "ab\r\nc", {1, 0},
     std::nullopt},
    {"EveryOccurrence", kCommentAndStyle, "<!--1-->a<!--2-->b<style>p{}</style>c", "abc", {2, 1},
     std::nullopt},
    {"EarliestStartOfAnyEntryOpens", kCommentAndStyle, "<style><!--</style>x<!--<style>-->y",
     "xy", {1, 1}, std::nullopt},
    {"NoNestingFirstEndCloses", kCommentAndStyle, "<!--a<!--b-->c-->d", "c-->d", {1, 0},
     std::nullopt},
    {"FirstListedWinsAtTheSameByte", {{"<!", ">"}, {"<!--", "-->"}}, "<!--a>b-->c", "b-->c",
     {1, 0}, std::nullopt},
    {"EndIsSearchedAfterTheStart", kCommentAndStyle, "<!-->x-->y", "y", {1, 0}, std::nullopt},
    {"StartLeftUnfinishedAtTheEnd", kCommentAndStyle, "abc<!-", "abc<!-", {0, 0}, std::nullopt},
    {"NothingToRemove", kCommentAndStyle, "plain\r\ntext", "plain\r\ntext", {0, 0}, std::nullopt},
    {"Empty", kCommentAndStyle, "", "", {0, 0}, std::nullopt},
    {"RunawayRemovesTheRest", kCommentAndStyle, "a\r\nb\rc<style>\r\nd", "a\r\nb\rc", {0, 1}, 3},
    // Lines are counted as text editors count them, whatever ends lines for the line rules.
    {"RunawayLineCountsEveryLineEnd", kCommentAndStyle, "a\nb\r\nc\n\rd<!--e",
     "a\nb\r\nc\n\rd", {1, 0}, 5},
    {"Byte26EndsTheInputFirst", kCommentAndStyle, "a<!--b\x1a-->c", "a\x1a", {1, 0}, 1},
    {"Byte26AfterTheSpans", kCommentAndStyle, "a<!--b-->c\x1a" "d<!--e-->", "ac\x1a", {1, 0},
     std::nullopt},
    {"Byte26OrdinaryWhenKept", kCommentAndStyle, "a<!--b\x1a-->c\x1a", "ac\x1a", {1, 0},
     std::nullopt, true},
    {"LongEntries", {{"<!--[if gte mso 9]>", "<![endif]-->"}},
     "a<!--[if gte mso 9]><xml>\r\n</xml><![endif]--><!--[if gte mso 9]>b", "a", {2}, 2},
    // With a one-byte START every byte held is worked through before the next piece comes, so
    // a CR is often the last byte held: whether it ends a line is known only from the byte
    // after it, and that byte may itself begin a span or a run of bytes delivered.
    {"RunawayRightAfterALoneCr", {{"[", "]"}}, "a\r[b", "a\r", {1}, 2},
    {"RunawayAfterLoneCrsAndACrLf", {{"[", "]"}}, "a\r\r\nb\r\r[c\rd", "a\r\r\nb\r\r", {1}, 5},
    {"SpansAfterLoneCrs", {{"[", "]"}}, "a\r[x]\r\r[y\r]b\r\n[z]\rc", "a\r\r\rb\r\n\rc", {3},
     std::nullopt},
    {"SpanEndingInACr", {{"[", "x\r"}}, "a[bx\rc\r[d", "ac\r", {2}, 3},
};

INSTANTIATE_TEST_SUITE_P(
    Inputs, BlockFilterTest,
    testing::Combine(testing::ValuesIn(kFilterCases), testing::Values(1, 1 << 20),
                     testing::Values(1, 3, 4096), testing::Values(1, 2, 4096)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_piece" +
               std::to_string(std::get<1>(info.param)) + "_chunk" +
               std::to_string(std::get<2>(info.param)) + "_read" +
               std::to_string(std::get<3>(info.param));
    });

TEST(BlockFilter, ReadErrorEndsTheOutputAndIsPassedOn)
{
    MemorySource source("ab<!--cd-->ef", 1 << 20, 8);
    BlockFilter filter(source, kCommentAndStyle, LineEnds::Classic(), 4);
    char buffer[64];
    std::string output;
    ByteSource::ReadResult result;
    while ((result = filter.Read(buffer, sizeof buffer)).status == ByteSource::ReadStatus::Ok) {
        output.append(buffer, result.count);
    }
    EXPECT_EQ(result.status, ByteSource::ReadStatus::Failed);
    EXPECT_EQ(output, "ab");
    ASSERT_TRUE(filter.Runaway());
}

// A source of `size` bytes that are made up as they are read: "<!--", then x's to the end.
class EndlessComment : public ByteSource {
public:
    explicit EndlessComment(std::int64_t size) : m_size(size) {}
    std::int64_t Size() const override { return m_size; }
    ReadResult Read(char* buffer, std::size_t capacity) override
    {
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(capacity), m_size - m_offset));
        if (count == 0) {
            return {ReadStatus::End, 0};
        }
        std::memset(buffer, 'x', count);
        const auto end = m_offset + static_cast<std::int64_t>(count);
        for (std::int64_t at = m_offset; at < std::min<std::int64_t>(4, end); ++at) {
            buffer[at - m_offset] = "<!--"[at];
        }
        m_offset += static_cast<std::int64_t>(count);
        return {ReadStatus::Ok, count};
    }

private:
    std::int64_t m_size;
    std::int64_t m_offset = 0;
};

// The block pass as the rule reads, over a whole text: the earliest START of any entry (the
// first listed at the same byte) opens a span through the first END of that entry after it.
std::string PlainlyFiltered(std::string_view input, const std::vector<BlockEntry>& blocks,
                            std::vector<std::int64_t>& spans)
{
    std::string output;
    spans.assign(blocks.size(), 0);
    for (std::size_t at = 0;;) {
        std::size_t best = std::string_view::npos;
        std::size_t entry = 0;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const std::size_t found = input.find(blocks[i].start, at);
            if (found < best) {
                best = found;
                entry = i;
            }
        }
        output += input.substr(at, best - at);
        if (best == std::string_view::npos) {
            return output;
        }
        ++spans[entry];
        const std::size_t end = input.find(blocks[entry].end, best + blocks[entry].start.size());
        if (end == std::string_view::npos) {
            return output;
        }
        at = end + blocks[entry].end.size();
    }
}

// Pages of many kilobytes with many entries: the STARTs are looked for a part of the input at a
// time, and those that begin where one part meets the next, that are first seen far after the
// last span, or that come again after being passed, are all found.
struct LongInputCase : test::NamedRow {
    std::size_t entries;
    std::size_t gap;   // bytes of text between the spans, about
    std::size_t chunk; // the filter's
};

class LongInputTest : public testing::TestWithParam<LongInputCase> {};

TEST_P(LongInputTest, FindsEveryStartAsThePlainRule)
{
    const LongInputCase& row = GetParam();
    std::vector<BlockEntry> blocks;
    for (std::size_t i = 0; i < row.entries; ++i) {
        blocks.push_back({"<x" + std::to_string(i) + ">", "</x" + std::to_string(i) + ">"});
    }
    blocks.push_back({"<!--", "-->"});
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    std::string input;
    while (input.size() < 200'000) {
        input.append(row.gap / 2 + next(static_cast<std::uint32_t>(row.gap)), 'q');
        // Now and then right before a multiple of 4 KiB, so that a START lies across it.
        if (next(3) == 0) {
            const std::size_t edge = (input.size() / 4096 + 1) * 4096 - 1 - next(4);
            input.append(edge - input.size(), 'q');
        }
        const BlockEntry& block = blocks[next(static_cast<std::uint32_t>(blocks.size()))];
        input += block.start + std::string(next(40), 'z') + (next(8) == 0 ? "" : block.end);
        input += "\r\n";
    }
    std::vector<std::int64_t> spans;
    const std::string expected = PlainlyFiltered(input, blocks, spans);

    MemorySource source(input, 65536);
    BlockFilter filter(source, blocks, LineEnds::Kept(), row.chunk);
    std::string output;
    std::vector<char> buffer(10'000);
    for (;;) {
        const ByteSource::ReadResult result = filter.Read(buffer.data(), buffer.size());
        if (result.status != ByteSource::ReadStatus::Ok) {
            break;
        }
        output.append(buffer.data(), result.count);
    }
    EXPECT_TRUE(output == expected) << "first difference at "
                                    << std::mismatch(output.begin(), output.end(),
                                                     expected.begin(), expected.end())
                                               .first -
                                           output.begin();
    EXPECT_EQ(filter.Spans(), spans);

    // What is left of each START is counted the same way, over the input written in pieces.
    StartCounter counter(nullptr, blocks);
    for (std::size_t at = 0; at < input.size(); at += row.chunk) {
        counter.Write(std::string_view(input).substr(at, row.chunk));
    }
    std::vector<std::int64_t> plainCounts;
    for (const BlockEntry& block : blocks) {
        std::int64_t count = 0;
        for (std::size_t at = input.find(block.start); at != std::string::npos;
             at = input.find(block.start, at + block.start.size())) {
            ++count;
        }
        plainCounts.push_back(count);
    }
    EXPECT_EQ(counter.Counts(), plainCounts);
}

const LongInputCase kLongInputCases[] = {
    {"FewEntriesCloseTogether", 3, 300, BlockFilter::kDefaultChunkSize},
    {"FewEntriesFarApart", 3, 20'000, BlockFilter::kDefaultChunkSize},
    {"ManyEntriesCloseTogether", 2000, 300, BlockFilter::kDefaultChunkSize},
    {"ManyEntriesFarApart", 2000, 20'000, BlockFilter::kDefaultChunkSize},
    {"ManyEntriesInSmallChunks", 2000, 3000, 5000},
};

INSTANTIATE_TEST_SUITE_P(Pages, LongInputTest, testing::ValuesIn(kLongInputCases),
                         test::RowName());

long PeakMemoryKib()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(BlockFilter, MemoryStaysFlatHoweverLongASpanIs)
{
    constexpr std::int64_t kSize = std::int64_t{256} << 20;
    EndlessComment source(kSize);
    MemorySink sink;
    RecordingSink progress;
    const long before = PeakMemoryKib();
    CleanStream(source, &sink, {"<!--...-->"}, progress);
    EXPECT_LT(PeakMemoryKib() - before, 64 * 1024);
    EXPECT_EQ(sink.bytes, "");
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"show", "max 2097152", "close"}));
}

// Progress behind the block pass counts blocks of the input, not of what is left of it.
class BlockProgressTest : public testing::TestWithParam<std::size_t> {};

TEST_P(BlockProgressTest, CountsBlocksOfTheInput)
{
    const std::string line(100, 'q');
    struct Case {
        std::string input;
        std::string output;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        // 102 + 309 + 100 bytes: the span's bytes count when the line after it is reached.
        {line + "\r\n<!--" + std::string(300, 'x') + "-->\r\n" + line,
         line + "\r\n\r\n" + line + "\r\n",
         {"show", "max 3", "pos 1", "pos 3", "pos 3", "close"}},
        // A runaway span at the end: the last line reached is the end of the input.
        {line + "\r\n" + line + "<!--" + std::string(400, 'x'), line + "\r\n" + line + "\r\n",
         {"show", "max 4", "pos 1", "pos 4", "close"}},
        // A byte 26 inside a span ends the input there.
        {line + "<!--" + std::string(200, 'x') + "\x1a" + std::string(300, 'y'),
         line + "\r\n", {"show", "max 4", "pos 3", "close"}},
    };
    for (const Case& c : cases) {
        MemorySource source(c.input, GetParam());
        MemorySink sink;
        RecordingSink progress;
        CleanStream(source, &sink, {"<!--...-->"}, progress, {}, GetParam());
        EXPECT_EQ(sink.bytes, c.output);
        EXPECT_EQ(progress.calls, c.calls);
    }
}

INSTANTIATE_TEST_SUITE_P(Chunks, BlockProgressTest, testing::Values(1, 7, 128, 1 << 20));

TEST(StartCounter, CountsStartsSplitBetweenWritesOnceAndWithoutOverlap)
{
    const std::string text = "<!--<!---<style<!--<!<!---->";
    for (std::size_t split = 0; split <= text.size(); ++split) {
        MemorySink sink;
        StartCounter counter(&sink, {{"<!--", "-->"}, {"<style", ">"}, {"--", "x"}});
        EXPECT_TRUE(counter.Write(text.substr(0, split)));
        EXPECT_TRUE(counter.Write(text.substr(split)));
        EXPECT_EQ(sink.bytes, text);
        EXPECT_EQ(counter.Counts(), (std::vector<std::int64_t>{4, 1, 5})) << "split at " << split;
    }
}

TEST(StartCounter, CountsWithoutASinkAndPassesOnAFailedWrite)
{
    StartCounter alone(nullptr, kCommentAndStyle);
    EXPECT_TRUE(alone.Write("a<!--b"));
    EXPECT_EQ(alone.Counts(), (std::vector<std::int64_t>{1, 0}));
    MemorySink full(3);
    StartCounter counter(&full, kCommentAndStyle);
    EXPECT_FALSE(counter.Write("<style>"));
}

// Every mode: classic and keeping line ends, once and repeating.
const CleaningOptions kModes[] = {{},
                                  {.repeat = true},
                                  {.keepLineEnds = true},
                                  {.keepLineEnds = true, .repeat = true}};

TEST(CleanStream, ReportsSpansStartsLeftAndTheRunawayOfBlockEntries)
{
    // The first comment goes whole; taking the second out brings "<!-" and "-" together into a
    // START, which the block pass, run once even when repeating, leaves; the third START has no
    // END.
    const std::string input = "a<!--x-->b<!-<!--y-->-z\r\n<p class=q>t\r\n<!-- open\r\nlast";
    for (const CleaningOptions& options : kModes) {
        MemorySource source(input);
        MemorySink sink;
        RecordingSink progress;
        const CleaningReport report =
            CleanStream(source, &sink, {"<!--...-->", "class="}, progress, options).report;
        // Keeping line ends, the space that "class=q" leaves before the ">" goes too.
        EXPECT_EQ(sink.bytes, options.keepLineEnds ? "ab<!--z\r\n<p>t\r\n"
                                                   : "ab<!--z\r\n<p >t\r\n");
        ASSERT_EQ(report.headers.size(), 2u);
        EXPECT_EQ(report.headers[0].removed, 3);
        EXPECT_EQ(report.headers[0].left, 1);
        EXPECT_EQ(report.headers[1].removed, 1);
        EXPECT_EQ(report.headers[1].left, 0);
        ASSERT_EQ(report.runaways.size(), 1u);
        EXPECT_EQ(report.runaways[0].header, "<!--...-->");
        EXPECT_EQ(report.runaways[0].line, 3);
        EXPECT_EQ(report.runaways[0].end, "-->");
    }
}

// Behind the block pass, lines are joined where spans went; a warning must still name the line
// where the user finds the value in the input.
TEST(CleanStream, NamesTheInputLineOfARunawayValueBehindRemovedSpans)
{
    const std::string input = "p\nq<!--\r\n\r\n-->r<span\r\nno end";
    for (const CleaningOptions& options : kModes) {
        for (const std::size_t chunk : {1, 7, 1 << 20}) {
            MemorySource source(input, chunk);
            MemorySink sink;
            RecordingSink progress;
            const CleaningReport report =
                CleanStream(source, &sink, {"<!--...-->", "<span"}, progress, options, chunk)
                    .report;
            ASSERT_EQ(report.runaways.size(), 1u);
            EXPECT_EQ(report.runaways[0].header, "<span");
            EXPECT_EQ(report.runaways[0].line, 4) << "chunk " << chunk;
        }
    }
}

// A one-byte START lets the block pass work through every byte it holds, so a lone CR is
// often the last byte held when the next piece of input comes; the byte after it must still be
// counted on the next line, whether a span or a run of delivered bytes begins there.
struct RunawayAfterCr : test::NamedRow {
    HeaderList headers;
    std::string input;
    const char* header; // of the one runaway value
    std::int64_t line;
};

class RunawayAfterCrTest : public testing::TestWithParam<RunawayAfterCr> {};

TEST_P(RunawayAfterCrTest, NamesTheInputLineInAnyPieces)
{
    const RunawayAfterCr& c = GetParam();
    for (const CleaningOptions& options : kModes) {
        for (const std::size_t chunk : {1, 3, 7, 1 << 20}) {
            MemorySource source(c.input, chunk);
            MemorySink sink;
            RecordingSink progress;
            const CleaningReport report =
                CleanStream(source, &sink, c.headers, progress, options, chunk).report;
            ASSERT_EQ(report.runaways.size(), 1u) << "chunk " << chunk;
            EXPECT_EQ(report.runaways[0].header, c.header);
            EXPECT_EQ(report.runaways[0].line, c.line)
                << "chunk " << chunk << (options.keepLineEnds ? ", keeping line ends" : "")
                << (options.repeat ? ", repeating" : "");
        }
    }
}

const RunawayAfterCr kRunawaysAfterCr[] = {
    {"ValueRightAfterALoneCr", {"[...]", "<span"}, "a\r<span\r\nno end", "<span", 2},
    {"ValueAfterLoneCrsAndACrLf", {"[...]", "<span"}, "a\r\r\nb\r\r<span\r\nno end", "<span",
     5},
    {"BlockRunawayRightAfterALoneCr", {"[...]", "<span"}, "a\r\rb\r[c\r\nd", "[...]", 4},
};

INSTANTIATE_TEST_SUITE_P(Inputs, RunawayAfterCrTest, testing::ValuesIn(kRunawaysAfterCr),
                         test::RowName());

TEST(CleanStream, BlockEntriesGoFirstAndTheOtherHeadersKeepTheirRules)
{
    // "<!" would take the comment up to its first ">"; the block entry takes it whole, and the
    // line headers then work on the joined line.
    MemorySource source("<p class=x><!-- a > b\r\n -->text<span>!</span></p>\r\n");
    MemorySink sink;
    test::RecordingSink progress;
    CleanStream(source, &sink, {"class=", "<!--...-->", "<span", "</span", "<!"}, progress);
    EXPECT_EQ(sink.bytes, "<p >text!</p>\r\n");
}

} // namespace
} // namespace vendrik
