/*
 * Feeds a LineReader from sources in memory and checks the lines, line ends, line numbers and
 * block positions it gives. Most tests loop as a run does, asking AtEnd() before each ReadLine(),
 * and repeat the same bytes with several chunk sizes, since where a chunk ends must not show in
 * the results. The rest cover failing and throwing reads, how long a returned line stays readable,
 * and the header places the reader notes on its way.
 */
#include "engine/reading/LineReader.h"

#include "testsupport/NamedRow.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vendrik {
namespace {

using test::MemorySink;
using test::MemorySource;

struct Reading {
    std::vector<std::string> lines;
    std::vector<std::int64_t> positions; // BlockPosition() after each line
    std::int64_t count = 0;
};

// Reads every line, noting the block position after each, as a run does.
Reading ReadAll(const std::string& bytes, std::size_t piece, std::size_t chunk)
{
    MemorySource source(bytes, piece);
    LineReader reader(&source, chunk);
    Reading reading;
    // Asked before the first line is read, so it must come from the whole input and not from
    // progress through it.
    reading.count = reader.BlockCount();
    while (!reader.AtEnd()) {
        reading.lines.emplace_back(reader.ReadLine());
        // Must come before the next AtEnd(), which looks at the following byte and may fetch
        // another block. A first line of 126 bytes with its CR LF fills block 1 exactly: the
        // position is 1 here, but would be 2 after that call.
        reading.positions.push_back(reader.BlockPosition());
    }
    return reading;
}

struct SplitCase : test::NamedRow {
    std::string input;
    std::vector<std::string> lines;
};

// Each case is read with several read sizes and chunk sizes: lines must not depend on them.
class LineSplitTest
    : public testing::TestWithParam<std::tuple<SplitCase, std::size_t, std::size_t>> {};

TEST_P(LineSplitTest, SplitsAtCarriageReturnsAndStopsAtByte26)
{
    const auto& [c, piece, chunk] = GetParam();
    EXPECT_EQ(ReadAll(c.input, piece, chunk).lines, c.lines);
}

// A CR ends a line and takes an LF right after it; a line end at the very end opens no further
// empty line. Byte 26 ends the input wherever it stands, but the text before it in its line is
// still handed out. Literals are split after "\x1a" because a following hex digit, such as "b",
// would be read as part of the escape. Strings with a NUL give their length, or they would be cut
// there.
const SplitCase kSplitCases[] = {
    {"Empty", "", {}},
    {"CrLfPairs", "a\r\n\r\n", {"a", ""}},
    {"LoneLfIsAnOrdinaryByte", "a\nb", {"a\nb"}},
    {"LoneCrEndsALine", "x\ry", {"x", "y"}},
    {"CrCrIsTwoLineEnds", "a\r\rb", {"a", "", "b"}},
    {"LfCrIsByteThenLineEnd", "a\n\rb", {"a\n", "b"}},
    {"LastLineWithoutLineEnd", "a\r\nb", {"a", "b"}},
    {"Byte26EndsTheInput", "a\r\n\x1a" "b\r\n", {"a"}},
    {"Byte26InsideALine", "ab\x1a" "cd", {"ab"}},
    {"Byte26AfterCr", "a\r\x1a\n", {"a"}},
    {"Byte26First", "\x1a" "abc", {}},
    {"NulIsKept", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
    {"LineSpanningManyChunks", std::string(1000, 'x') + "\r\n" + "y", {std::string(1000, 'x'), "y"}},
};

// Sizes of 1 put an edge between every two bytes, and so between a CR and its LF.
INSTANTIATE_TEST_SUITE_P(
    Inputs, LineSplitTest,
    testing::Combine(testing::ValuesIn(kSplitCases), testing::Values(1, 3, 128, 1 << 20),
                     testing::Values(1, 7, 128, 256 * 1024)),
    test::RowName());

// `ends` runs parallel to `lines`; its entry is empty for a last line that nothing ended.
struct KeptCase : test::NamedRow {
    std::string input;
    std::vector<std::string> lines;
    std::vector<std::string> ends;
};

class KeptLineEndsTest
    : public testing::TestWithParam<std::tuple<KeptCase, std::size_t, std::size_t>> {};

TEST_P(KeptLineEndsTest, SplitsAtCrLfCrAndLfAndTellsWhichEnded)
{
    const auto& [c, piece, chunk] = GetParam();
    MemorySource source(c.input, piece);
    LineReader reader(&source, chunk, LineEnds::Kept());
    std::vector<std::string> lines;
    std::vector<std::string> ends;
    while (!reader.AtEnd()) {
        lines.emplace_back(reader.ReadLine());
        ends.emplace_back(reader.LineEnd());
        // In this mode each line end an editor counts also ends a line here, so the number equals
        // the lines read.
        EXPECT_EQ(reader.LineNumber(), static_cast<std::int64_t>(lines.size()));
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(ends, c.ends);
}

// A CR pairs only with the LF right after it: "\r\r\n" is an empty line ended by "\r" and another
// ended by "\r\n".
const KeptCase kKeptCases[] = {
    {"Empty", "", {}, {}},
    {"EachKindOfLineEnd", "a\r\nb\rc\nd", {"a", "b", "c", "d"}, {"\r\n", "\r", "\n", ""}},
    {"LfThenCrIsTwoLineEnds", "a\n\rb", {"a", "", "b"}, {"\n", "\r", ""}},
    {"CrThenCrLf", "\r\r\n", {"", ""}, {"\r", "\r\n"}},
    {"Byte26IsAnOrdinaryByte", "a\x1a" "b\r\n\x1a", {"a\x1a" "b", "\x1a"}, {"\r\n", ""}},
    {"LfOnlyFile", "<p>1</p>\n<p>2</p>\n", {"<p>1</p>", "<p>2</p>"}, {"\n", "\n"}},
    {"LongLinesEndedByLf", std::string(300, 'x') + "\n" + std::string(200, 'y') + "\r",
     {std::string(300, 'x'), std::string(200, 'y')}, {"\n", "\r"}},
};

INSTANTIATE_TEST_SUITE_P(
    Inputs, KeptLineEndsTest,
    testing::Combine(testing::ValuesIn(kKeptCases), testing::Values(1, 3, 1 << 20),
                     testing::Values(1, 7, 256 * 1024)),
    test::RowName());

// Line numbers count lines as an editor shows them, whatever ends a line for the reader.
TEST(LineReader, NumbersLinesAsATextEditorDoes)
{
    // An editor shows five lines here: a, b, c, an empty one and d. The classic reader makes three
    // of them, "a\nb", "c" and "\nd", and each has the number of the editor line it begins on: 1,
    // 3 and 4.
    const std::string input = "a\nb\rc\r\n\nd";
    for (const bool keep : {false, true}) {
        MemorySource source(input);
        LineReader reader(&source, 4, LineEnds(keep));
        std::vector<std::int64_t> numbers;
        while (!reader.AtEnd()) {
            reader.ReadLine();
            numbers.push_back(reader.LineNumber());
        }
        const std::vector<std::int64_t> expected =
            keep ? std::vector<std::int64_t>{1, 2, 3, 4, 5} : std::vector<std::int64_t>{1, 3, 4};
        EXPECT_EQ(numbers, expected) << (keep ? "keeping line ends" : "classic");
    }
}

struct BlockCase : test::NamedRow {
    std::string input;
    std::int64_t count;
    std::vector<std::int64_t> positions;
};

class BlockPositionTest
    : public testing::TestWithParam<std::tuple<BlockCase, std::size_t>> {};

TEST_P(BlockPositionTest, CountsFetchedBlocksOf128Bytes)
{
    const auto& [c, chunk] = GetParam();
    const Reading reading = ReadAll(c.input, 1 << 20, chunk);
    EXPECT_EQ(reading.count, c.count);
    EXPECT_EQ(reading.positions, c.positions);
}

// Must stay above kBlockCases, which reads it while being initialised; objects in one file are
// initialised in order of definition.
const std::string kLetters100(100, 'q');

// The count is the size divided by 128, rounded down, and a position does not go beyond it. Three
// lines of 102 bytes make 306, so the count is 2: the first line lies in block 1, the second ends
// at byte 204 in block 2, and the third, in the partial third block, still gives 2. Where byte 26
// comes first, the position stays below the count.
const BlockCase kBlockCases[] = {
    {"Empty", "", 0, {}},
    {"SmallerThanABlock", "abc\r\n", 0, {0}},
    {"ThreeLinesOf102Bytes", kLetters100 + "\r\n" + kLetters100 + "\r\n" + kLetters100 + "\r\n", 2,
     {1, 2, 2}},
    {"Byte26StopsBeforeTheLastBlocks",
     kLetters100 + "\r\n" + kLetters100 + "\r\n" + std::string(50, 'q') + "\x1a" +
         std::string(200, 'q'),
     3, {1, 2, 2}},
    {"WholeKilobyteReachesTheMaximum", std::string(999, 'z') + "\r", 7, {7}},
    // The LF after a CR at the end of a block is looked at, and so fetches the next block.
    {"LfLookedAtAcrossABlockEdge", std::string(127, 'z') + "\r\n" + std::string(200, 'z'), 2, {2, 2}},
    // The byte after that LF is not looked at by the line, only by the next AtEnd().
    {"ByteAfterLfNotLookedAt", std::string(126, 'z') + "\r\n" + std::string(200, 'z'), 2, {1, 2}},
};

INSTANTIATE_TEST_SUITE_P(Inputs, BlockPositionTest,
                         testing::Combine(testing::ValuesIn(kBlockCases), testing::Values(1, 128, 1 << 20)),
                         test::RowName());

TEST(LineReader, InputThatIsNotOpenIsAtItsEnd)
{
    LineReader reader(nullptr);
    EXPECT_TRUE(reader.AtEnd());
    // Tells an input that is not open from an empty one, whose count is 0.
    EXPECT_EQ(reader.BlockCount(), -1);
    EXPECT_EQ(reader.BlockPosition(), 0);
}

TEST(LineReader, LastLineStaysReadableWhileAtEndRefills)
{
    MemorySource source("first\r\nsecond\r\n", 1);
    LineReader reader(&source, 1);
    const std::string_view first = reader.ReadLine();
    EXPECT_FALSE(reader.AtEnd());
    // Asked twice, as the call must use up nothing, and `first` is compared only after both.
    EXPECT_FALSE(reader.AtEnd());
    EXPECT_EQ(first, "first");
}

TEST(LineReader, ReadErrorEndsTheInputAndIsReported)
{
    // Reading fails after 7 bytes: "one\r\n" takes 5, which leaves "tw". That cut line is still
    // handed out, so ReadFailed() is what tells it from a real last line.
    MemorySource source("one\r\ntwo\r\nthree\r\n", 1 << 20, 7);
    LineReader reader(&source, 4);
    std::vector<std::string> lines;
    while (!reader.AtEnd()) {
        lines.emplace_back(reader.ReadLine());
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "tw"}));
    EXPECT_TRUE(reader.ReadFailed());
}

// A read that throws, in the caller's thread (the first) or on the worker that reads ahead
// (the later ones), comes out of the reader in the caller's thread, after the lines of the
// chunks before it, and leaves the input failed rather than ended.
class ThrowingReadTest : public testing::TestWithParam<int> {};

TEST_P(ThrowingReadTest, ComesOutOfTheReaderAndCountsAsAReadError)
{
    constexpr std::size_t kChunk = 16 * 1024; // large enough to be read ahead
    // Each line is 128 bytes with its CR LF, so a chunk holds 128 whole lines and none crosses
    // into the next.
    constexpr std::size_t kLinesPerChunk = kChunk / 128;
    std::string bytes;
    for (std::size_t i = 0; i < 4 * kLinesPerChunk; ++i) {
        bytes += std::string(126, 'x') + "\r\n";
    }
    const int throwingRead = GetParam();
    test::ThrowingSource source(bytes, throwingRead);
    LineReader reader(&source, kChunk);
    std::size_t lines = 0;
    bool threw = false;
    try {
        while (!reader.AtEnd()) {
            reader.ReadLine();
            ++lines;
        }
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    EXPECT_TRUE(threw);
    // Every chunk before the throwing read must be handed out whole: a throw in read 3 comes after
    // 256 lines.
    EXPECT_EQ(lines, kLinesPerChunk * static_cast<std::size_t>(throwingRead - 1));
    EXPECT_TRUE(reader.ReadFailed());
    // A further call must report the end and not throw again.
    EXPECT_TRUE(reader.AtEnd());
}

INSTANTIATE_TEST_SUITE_P(LineReader, ThrowingReadTest, testing::Values(1, 2, 3),
                         test::RowName());

TEST(LineReader, ReadsAVeryLongLineWhole)
{
    std::string bytes(3 * LineReader::kDefaultChunkSize + 5, 'w');
    bytes += "\r\nend";
    MemorySource source(bytes, 1 << 16);
    LineReader reader(&source);
    EXPECT_EQ(reader.ReadLine().size(), 3 * LineReader::kDefaultChunkSize + 5);
    EXPECT_EQ(reader.ReadLine(), "end");
    EXPECT_TRUE(reader.AtEnd());
}

TEST(LineReader, HandsALineLongerThanAChunkOverWithoutACopy)
{
    const std::string longLine(5 * 1000 + 3, 'w');
    MemorySource source("short\r\n" + longLine + "\r\nend", 1 << 20);
    LineReader reader(&source, 1000);
    ByteBuffer taken;
    EXPECT_EQ(reader.ReadLine(), "short");
    // A refusal must leave the line and the reader as they were, since reading goes on below.
    EXPECT_FALSE(reader.TakeLine(taken)); // it lies in the reader's chunk
    const std::string_view line = reader.ReadLine();
    ASSERT_TRUE(reader.TakeLine(taken));
    // The same address shows that the buffer itself changed hands; equal text alone would not.
    EXPECT_EQ(taken.Data(), line.data());
    EXPECT_EQ(taken.View(), longLine);
    EXPECT_EQ(reader.ReadLine(), "end");
    EXPECT_EQ(taken.View(), longLine); // the reader put the next line elsewhere
}

// The places the reader finds for a line as it goes through its chunks are those a scan of
// the line alone finds, in every line-end mode and whatever the chunk size.
TEST(LineReader, KnowsWhereHeadersMayBeginInLinesInsideAChunk)
{
    const HeaderList headers = {"style=", "class=", "<span", "</span", "<!", "x:num", "q"};
    const HeaderSearch search(headers);
    std::string input;
    for (int i = 0; i < 300; ++i) {
        // The third kind of round ends without a line end, so its "<span" runs into the "<p" of
        // the next round and one line holds several headers.
        input += i % 3 == 0 ? "<p class=x style='a'><span>q</span>\r\n"
                 : i % 3 == 1 ? "plain text\n<!-- x:num -->\r"
                              : "\r\n<span";
    }
    for (const bool keepLineEnds : {false, true}) {
        for (const std::size_t chunk : {7, 64, 1000, 1 << 20}) {
            MemorySource source(input, 1 << 20);
            LineReader reader(&source, chunk, LineEnds(keepLineEnds), &search);
            HeaderSearch::Hits known(search);
            HeaderSearch::Hits scanned(search);
            std::size_t placesKnown = 0;
            while (!reader.AtEnd()) {
                const std::string line(reader.ReadLine());
                const std::optional<HeaderSearch::KnownPlaces> places = reader.LinePlaces();
                search.Scan(line, scanned);
                // The reader does not know the places for every line; those without them are left
                // out of the comparison.
                if (!places) {
                    continue;
                }
                ++placesKnown;
                search.Scan(line, *places, known);
                EXPECT_EQ(search.NoneIn(line, *places), scanned.Next(0) == std::string::npos);
                for (std::size_t i = 0; i < headers.size(); ++i) {
                    ASSERT_EQ(known.Contains(i), scanned.Contains(i)) << line << " " << chunk;
                    ASSERT_EQ(search.Count(line, i, known), search.Count(line, i)) << line;
                }
            }
            // Without this the test would pass even if every line had been left out.
            EXPECT_GT(placesKnown, 0u) << chunk;
        }
    }
}

} // namespace
} // namespace vendrik
