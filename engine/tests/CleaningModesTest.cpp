/*
 * Runs small inputs and generated pages through CleanStream in memory and checks the bytes
 * written, the report and the recorded progress. Tables of named rows pin down the rules for line
 * ends, repeated passes, values whose end is never found and exceptions thrown while reading or
 * writing. Other tests have no expected text of their own: they clean the same input in two ways,
 * such as with and without worker threads, and demand equal results, so the simpler run is the
 * reference. The last tests switch on the comparison of the text a browser would show before and
 * after cleaning.
 */
#include "engine/CleaningRun.h"

#include "engine/cleaning/LineWriter.h"
#include "engine/reading/LineReader.h"
#include "testsupport/NamedRow.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace vendrik {
namespace {

using test::MemorySink;
using test::MemorySource;

// The tables below copy this list while the globals of this file are initialised, which happens in
// the order of their definitions. It therefore has to stand above every table that names it. The
// same goes for the option sets that follow.
const HeaderList kOffice = {"style=", "class=", "<span", "</span", "<o:p", "</o:p",
                            "x:num",  "<!",     "<style", "</style", "x:str=\"", "x:str"};

const CleaningOptions kKeep{.keepLineEnds = true};
const CleaningOptions kRepeat{.repeat = true};
const CleaningOptions kKeepRepeat{.keepLineEnds = true, .repeat = true};

// What one run leaves behind: the bytes it wrote, its report, and the positions it gave to the
// progress, in the order they were given.
struct Cleaned {
    std::string output;
    CleaningReport report;
    std::vector<std::int64_t> positions;
};

// Source, sink and recorder live only for this call, so two calls share no state and their results
// can be compared directly.
Cleaned Clean(const std::string& input, const HeaderList& headers, const CleaningOptions& options)
{
    MemorySource source(input);
    MemorySink sink;
    test::RecordingSink progress;
    StreamOutcome outcome = CleanStream(source, &sink, headers, progress, options);
    return {sink.bytes, std::move(outcome.report), progress.Positions()};
}

// The base class comes first in aggregate initialisation, which is why each row starts with its
// name and then goes on with the members in the order given here. The other row types below work
// the same way.
struct ModeCase : test::NamedRow {
    HeaderList headers;
    std::string input;
    std::string output;
};

class KeepLineEndsTest : public testing::TestWithParam<ModeCase> {};

TEST_P(KeepLineEndsTest, TakesOutOnlyTheRemovedSpans)
{
    const ModeCase& c = GetParam();
    EXPECT_EQ(Clean(c.input, c.headers, kKeep).output, c.output);
}

// A value that runs over lines takes the line ends inside it along, and the joined line gets the
// end of the last line read. From "a<span\r\nb\nc>d\re" everything from "<span" to ">" goes, and
// "ad" keeps the CR that stood after "d". Unquoted values differ: "class=xl1" stops at the end of
// its own line, while a "class=" with nothing behind it searches the next lines for a space, here
// as far as the one in "y z".
const ModeCase kKeepCases[] = {
    {"EachLineEndStays", {"<span"}, "<span>a\r\n<span>b\rc<span>\n<span>d", "a\r\nb\rc\nd"},
    {"EmptyLinesStay", kOffice, "\r\n\n\r\r\n\n\r", "\r\n\n\r\r\n\n\r"},
    {"Byte26IsKept", {"<span"}, "a\x1a<span>b\r\n\x1a", "a\x1a" "b\r\n\x1a"},
    {"LastLineWithoutLineEndGetsNone", {"<span"}, "x\r\n<span>y", "x\r\ny"},
    {"LfFileIsCleanedLineByLine", {"style="},
     "<td style=\"a\">1</td>\n<td style=\"b\">2</td>\n", "<td>1</td>\n<td>2</td>\n"},
    {"LookAheadTakesTheLineEndOfTheLastLineRead", {"<span"}, "a<span\r\nb\nc>d\re", "ad\re"},
    {"LookAheadToTheEndKeepsTheLastLineEnd", {"<span"}, "a<span\r\nb\nc\r", "a\r"},
    {"LookAheadToTheEndOfALastLineWithoutEnd", {"<span"}, "a<span\r\nb\nc", "a"},
    {"LoneLfNowEndsTheLineALookAheadSearches", {"class="},
     "<td class=\nxl1\nw=2>x</td>\n<td>y z</td>\n", "<td z</td>\n"},
    {"UnquotedValueStopsAtItsLineEnd", {"class="}, "<td class=xl1\r\nw=2>x</td>\n",
     "<td \r\nw=2>x</td>\n"},
    {"LinkWrappedAfterAnUnquotedValue", {"class="},
     "<a class=msocomhide href=\"#x\"\r\nname=\"y\">[1]</a>\r\n",
     "<a href=\"#x\"\r\nname=\"y\">[1]</a>\r\n"},
    {"TagTidiedAcrossLines", {"class="}, "<p class=\"a\nb\">x\r\n", "<p>x\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Rules, KeepLineEndsTest, testing::ValuesIn(kKeepCases),
                         test::RowName());

struct RepeatCase : test::NamedRow {
    HeaderList headers;
    CleaningOptions options;
    std::string input;
    std::string output;
    // Includes the last pass, which removes nothing and so ends the run. An input with nothing to
    // remove still counts one pass.
    int passes;
};

class RepeatTest : public testing::TestWithParam<RepeatCase> {};

TEST_P(RepeatTest, CleansUntilAPassRemovesNothing)
{
    const RepeatCase& c = GetParam();
    const Cleaned cleaned = Clean(c.input, c.headers, c.options);
    EXPECT_EQ(cleaned.output, c.output);
    EXPECT_EQ(cleaned.report.passes, c.passes);
    // The fixed point: one more pass over the output changes nothing.
    CleaningOptions once = c.options;
    // The check must be a single pass with the other options unchanged. With repeat left on, a
    // second pass could hide a first one that still removed something, and with other line end
    // rules the bytes could differ for that reason alone.
    once.repeat = false;
    const Cleaned again = Clean(cleaned.output, c.headers, once);
    EXPECT_EQ(again.output, cleaned.output);
    EXPECT_EQ(again.report.TotalRemoved(), 0);
}

// A pass takes at most one occurrence per line for each entry of the list, so the number of passes
// follows from the fullest line. Three "<span>" on one line need three passes and a fourth that
// finds nothing. In the LF file, class=, the first "<span" and the first "</span" go in pass one,
// the second pair in pass two, and pass three ends the run.
const RepeatCase kRepeatCases[] = {
    {"NothingToRemoveTakesOnePass", kOffice, kRepeat, "<p>x</p>\r\n", "<p>x</p>\r\n", 1},
    {"EveryOccurrenceOnALine", {"<span"}, kRepeat, "<span>a<span>b<span>c\r\n", "abc\r\n", 4},
    {"ValueOfALaterPassReadsAhead", {"<span"}, kRepeat, "<span a><span b\r\nc>d\r\nnext\r\n",
     "d\r\nnext\r\n", 3},
    {"LineEndsChangeInTheFirstPassOnly", {"x"}, kRepeat, "a\rb\nx", "a\r\nb\n\r\n", 2},
    {"LfFileKeepingLineEnds", kOffice, kKeepRepeat,
     "<p class=a><span>x</span><span>y</span></p>\n<td style=\"a\" class=b>1</td>\n",
     "<p>xy</p>\n<td>1</td>\n", 3},
    // Read back, a line ended by a lone CR and an emptied line ended by LF are one CR LF.
    {"LaterPassReadsCrThenEmptyLfAsCrLf", {"<span", "<o:p"}, kKeepRepeat,
     "<span><span\rx\r<o:p>\n", "\r\n", 3},
    // Read back, an emptied last line without a line end is no line at all.
    {"LaterPassReadsNoLineInAnEmptiedLastLine", {"<span", "<o:p"}, kKeepRepeat,
     "<span><span\r\nx\r\n<o:p>", "\r\n", 3},
};

INSTANTIATE_TEST_SUITE_P(Rules, RepeatTest, testing::ValuesIn(kRepeatCases),
                         test::RowName());

TEST(Repeat, LineWithThousandsOfSpansNeedsAPassForEach)
{
    std::string input;
    for (int i = 0; i < 5000; ++i) {
        input += "<span class=x>w";
    }
    CleaningOptions options = kKeepRepeat;
    // The line needs 5000 passes that remove a tag and one that finds none, so the limit has to
    // lie above 5001. Otherwise the run could stop early, and the test would measure the limit
    // instead of the fixed point.
    options.passLimit = 6000;
    const Cleaned cleaned = Clean(input + "\n", {"<span"}, options);
    EXPECT_TRUE(cleaned.output == std::string(5000, 'w') + "\n");
    EXPECT_FALSE(cleaned.report.passLimit);
    EXPECT_EQ(cleaned.report.passes, 5001);
    EXPECT_EQ(cleaned.report.headers[0].removed, 5000);
}

// Progress must count input bytes, however much the passes take out. Ten lines of 108 bytes are
// 1080 bytes, which is 8 full blocks of 128. The repeated run writes only 96 bytes a line, 960 in
// all, so positions taken from its output would end at 7.
TEST(Repeat, ProgressStillFollowsTheInput)
{
    std::string input;
    for (int i = 0; i < 10; ++i) {
        input += "<span>" + std::string(94, 'q') + "<span>\r\n"; // 108 bytes a line
    }
    const Cleaned once = Clean(input, {"<span"}, {});
    const Cleaned repeated = Clean(input, {"<span"}, kRepeat);
    EXPECT_EQ(repeated.positions, once.positions);
    EXPECT_EQ(repeated.positions.back(), 8);
}

// The input holds four LFs. The one in the CR LF pair belongs to a line end in both modes; the
// other three lie inside lines for the classic reading, but end lines when line ends are kept.
TEST(Report, CountsTheLineFeedsThatOnlyKeepingLineEndsTakesAsLineEnds)
{
    const std::string input = "<p>a</p>\n<p>b</p>\n\r\n<p>c</p>\n";
    EXPECT_EQ(Clean(input, kOffice, {}).report.lineFeedsInLines, 3);
    EXPECT_EQ(Clean(input, kOffice, kKeep).report.lineFeedsInLines, 0);
}

// The list holds "<span" twice and an empty entry on purpose: the report keeps one row per entry,
// in list order, without merging or dropping any.
TEST(Report, CountsWhatWasRemovedAndWhatIsLeft)
{
    const HeaderList headers = {"<span", "</span", "x:num", "", "<span"};
    const std::string input = "<span>a<span>b<span>c</span></span>\r\nx:num x:num\r\n";

    const Cleaned once = Clean(input, headers, {});
    ASSERT_EQ(once.output, "ab<span>c</span>\r\n x:num\r\n");
    // Each row gives the header, the number removed and the number left. Both "<span" entries took
    // one of the three tags, and both report the same remaining one, so a header listed twice also
    // shows what is left twice. The empty entry matches nothing and stays at zero.
    const std::vector<HeaderTally> expected = {
        {"<span", 1, 1}, {"</span", 1, 1}, {"x:num", 1, 1}, {"", 0, 0}, {"<span", 1, 1}};
    EXPECT_EQ(once.report.headers.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(once.report.headers[i].header, expected[i].header) << i;
        EXPECT_EQ(once.report.headers[i].removed, expected[i].removed) << i;
        EXPECT_EQ(once.report.headers[i].left, expected[i].left) << i;
    }
    EXPECT_EQ(once.report.bytesIn, static_cast<std::int64_t>(input.size()));
    EXPECT_EQ(once.report.bytesOut, static_cast<std::int64_t>(once.output.size()));
    EXPECT_EQ(once.report.passes, 1);
    EXPECT_TRUE(once.report.runaways.empty());
    EXPECT_EQ(once.report.lineFeedsInLines, 0);

    // Pass one removes four occurrences, two of them "<span" because of the double entry. Pass two
    // removes the remaining "<span", "</span" and "x:num", and pass three finds nothing. That
    // makes 7 removals in 3 passes.
    const Cleaned repeated = Clean(input, headers, kRepeat);
    EXPECT_EQ(repeated.output, "abc\r\n \r\n");
    EXPECT_EQ(repeated.report.TotalRemoved(), 7);
    EXPECT_EQ(repeated.report.TotalLeft(), 0);
    EXPECT_EQ(repeated.report.passes, 3);
}

// Three spaces vanish from the tag along with the two attributes. They go as part of tidying and
// must not be added to any header's count, not even to that of a header that is itself a space.
TEST(Report, TidiedSpacesAreNoHeadersRemoval)
{
    // The header " " would match the spaces taken out, had they been left for it.
    const Cleaned cleaned =
        Clean("<td class=xl65 x:num >5</td>\n", {"class=", "x:num", " "}, kKeep);
    ASSERT_EQ(cleaned.output, "<td>5</td>\n");
    EXPECT_EQ(cleaned.report.headers[0].removed, 1);
    EXPECT_EQ(cleaned.report.headers[1].removed, 1);
    EXPECT_EQ(cleaned.report.headers[2].removed, 0);
    EXPECT_EQ(cleaned.report.TotalRemoved(), 2);
}

// A value whose end never comes. The line is counted from 1 in the original input, not in what a
// later pass reads, and the terminator is the one the value was searching for.
struct RunawayCase : test::NamedRow {
    HeaderList headers;
    CleaningOptions options;
    std::string input;
    std::string header;
    Terminator terminator;
    std::int64_t line;
    MissingEnd missing; // what both programs say was missing
};

class RunawayTest : public testing::TestWithParam<RunawayCase> {};

// Exactly one runaway is demanded before the first is looked at, since indexing an empty list
// would be undefined. MissingEndOf then turns the record into what a user is told, and only the
// end of a block entry may call itself a block.
TEST_P(RunawayTest, NamesTheHeaderItsInputLineAndTheMissingEnd)
{
    const RunawayCase& c = GetParam();
    const CleaningReport report = Clean(c.input, c.headers, c.options).report;
    ASSERT_EQ(report.runaways.size(), 1u);
    EXPECT_EQ(report.runaways[0].header, c.header);
    EXPECT_EQ(report.runaways[0].terminator, c.terminator);
    EXPECT_EQ(report.runaways[0].line, c.line);
    const MissingEnd missing = MissingEndOf(report.runaways[0]);
    EXPECT_EQ(missing.kind, c.missing.kind);
    EXPECT_EQ(missing.text, c.missing.text);
    EXPECT_EQ(missing.IsBlock(), c.missing.kind == MissingEnd::Kind::BlockEnd);
}

const MissingEnd kAngle{MissingEnd::Kind::Angle, ">"};
const MissingEnd kQuote{MissingEnd::Kind::Quote, "\""};
const MissingEnd kSingleQuote{MissingEnd::Kind::SingleQuote, "'"};
const MissingEnd kSpace{MissingEnd::Kind::Space, " "};

const RunawayCase kRunawayCases[] = {
    {"ToTheEndOfItsOwnLine", {"="}, {}, "ok\r\na=b c d", "=", Terminator::Angle, 2, kAngle},
    {"AcrossLines", {"<span"}, {}, "a\r\n<span lang=x\r\nb\r\nc", "<span", Terminator::Angle, 2,
     kAngle},
    {"ClosingQuote", {"class="}, {}, "<p class=\"x\r\ny", "class=", Terminator::DoubleQuote, 1,
     kQuote},
    {"ClassicCountsLoneLfAsALineToo", {"class="}, {}, "a\nb\n<p class='x\r\ny", "class=",
     Terminator::SingleQuote, 3, kSingleQuote},
    {"KeepingLineEnds", {"<span"}, kKeep, "a\r\nb\n<span x\rc", "<span", Terminator::Angle, 3,
     kAngle},
    {"HeaderBroughtInByReadingAhead", {"<span", "style="}, {},
     "<p <span\r\nx> style=\"a\r\nb", "style=", Terminator::DoubleQuote, 2, kQuote},
    {"LineFeedsRemovedBeforeTheHeader", {"<!", "style="}, {}, "<!a\nb>\n<p style=\"c",
     "style=", Terminator::DoubleQuote, 3, kQuote},
    // The spaces taken out where the lines met must not move the header to the first line.
    {"AfterATidiedJoint", {"class=", "<span"}, kKeep, "<p   class=\"a\r\nb\">x<span\r\ny",
     "<span", Terminator::Angle, 2, kAngle},
    {"SpaceNeverFound", {"class="}, kKeep, "<td class=\nxl1\nw=2>x\n", "class=",
     Terminator::Space, 1, kSpace},
    {"InALaterPassNamesTheInputLine", {"<span"}, kRepeat, "<span\r\nx><span\r\ny", "<span",
     Terminator::Angle, 2, kAngle},
    {"InALaterPassAfterLinesWereJoined", {"<span"}, kKeepRepeat,
     "a<span>b\n<span\nc><span\n\nd", "<span", Terminator::Angle, 3, kAngle},
    {"BlockEntryWithoutItsEnd", {"<style...</style>", "<span"}, {},
     "a\r\n<style>\r\np{}\r\n<span>b", "<style...</style>", Terminator::None, 2,
     {MissingEnd::Kind::BlockEnd, "</style>"}},
    {"BlockEndIsNamedAsItStands", {"<!--[if...<![endif]-->"}, kKeepRepeat,
     "x\n<!--[if gte mso 9]>\n<xml>", "<!--[if...<![endif]-->", Terminator::None, 2,
     {MissingEnd::Kind::BlockEnd, "<![endif]-->"}},
};

INSTANTIATE_TEST_SUITE_P(Values, RunawayTest, testing::ValuesIn(kRunawayCases),
                         test::RowName());

// A failure on the reader's or the writer's thread (std::bad_alloc while a buffer grows) comes
// out of the run in the caller's thread, which reports it as out of memory, with the progress
// closed as after any failure.
struct ThreadFailureCase : test::NamedRow {
    int throwingRead;  // 0: no read throws
    int throwingWrite; // 0: no write throws
    CleaningOptions options;
    // The default lets most rows leave the list out. The block rows bring their own, because only
    // an entry with "..." in it makes the run look for whole blocks.
    HeaderList headers = {"style="};
};

class ThreadFailureTest : public testing::TestWithParam<ThreadFailureCase> {};

TEST_P(ThreadFailureTest, ComesOutOfTheRun)
{
    const ThreadFailureCase& c = GetParam();
    // Chunks to read ahead, and output for several of the writer's buffers.
    std::string input;
    // Cleaning shortens each 47-byte line to about 30 bytes, so four buffers' worth of input still
    // gives about two and a half of output. That leaves enough for the third write, and for the
    // third read, that some rows make fail. A much shorter input would end before the throw, and
    // those rows would fail.
    while (input.size() < 4 * std::max(LineReader::kDefaultChunkSize, LineWriter::kBufferSize)) {
        input += "<p style=\"margin:0\">Some text of the page</p>\r\n";
    }
    test::ThrowingSource source(input, c.throwingRead);
    test::ThrowingSink sink(c.throwingWrite);
    test::RecordingSink progress;
    // An exception that leaves a thread's function ends the whole program, so reaching this
    // handler shows that the run carried it over to the calling thread. Any other type of
    // exception passes the handler and fails the test.
    bool outOfMemory = false;
    try {
        CleanStream(source, &sink, c.headers, progress, c.options);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    EXPECT_TRUE(outOfMemory);
    ASSERT_FALSE(progress.calls.empty());
    EXPECT_EQ(progress.calls.back(), "close");
}

// Reads and writes are counted from 1. In the row where both fail, either exception may be the one
// that comes out, which is why the test asks only for the type.
const ThreadFailureCase kThreadFailureCases[] = {
    {"ReadAhead", 2, 0, {}},
    {"LaterReadAhead", 3, 0, {}},
    {"WriteOfAFullBuffer", 0, 1, {}},
    {"WriteOfTheLastBuffer", 0, 3, {}},
    {"WriteAfterRepeatedPasses", 0, 1, kRepeat},
    {"BothThreads", 2, 1, {}},
    {"BlockPassReadAhead", 3, 0, {}, {"<!--...-->", "style="}},
    {"BlockPassWithoutWorkers", 3, 0, {.cleaningThreads = 0}, {"<!--...-->", "style="}},
};

INSTANTIATE_TEST_SUITE_P(Values, ThreadFailureTest, testing::ValuesIn(kThreadFailureCases),
                         test::RowName());

// Lines in which no header occurs go out in runs, read off the chunk's index, yet a run reports
// after each of its lines the position that reading the lines one by one gives, and writes
// the same bytes as a run that is handed its input a byte at a time (and so sees no runs).
// The inputs put line ends at the edges of 128-byte blocks and of chunks.
struct RunCase : test::NamedRow {
    std::string input;
};

std::string Repeated(char byte, std::size_t count)
{
    return std::string(count, byte);
}

class RunOfCleanLinesTest
    : public testing::TestWithParam<std::tuple<RunCase, bool, std::size_t>> {};

TEST_P(RunOfCleanLinesTest, ReportsEachLineAndWritesWhatLineByLineGives)
{
    const auto& [c, keepLineEnds, chunk] = GetParam();
    const CleaningOptions options{.keepLineEnds = keepLineEnds};
    // "zz" has no terminator: cleaning it looks at nothing beyond its line, as reading doesn't.
    const HeaderList headers = {"zz"};

    // The reference positions come from a plain LineReader with the same chunk size and line end
    // rule, noted once after each line. Comparing the whole lists also shows that the run reports
    // once per line, with none skipped or doubled inside a run of clean lines.
    std::vector<std::int64_t> expected;
    {
        MemorySource source(c.input);
        LineReader reader(&source, chunk, LineEnds(keepLineEnds));
        while (!reader.AtEnd()) {
            reader.ReadLine();
            expected.push_back(reader.BlockPosition());
        }
    }
    // Only the bytes of this run are compared. Its progress goes to a recorder that nobody reads,
    // because the positions are checked against the reader above.
    MemorySource bytewise(c.input, 1);
    MemorySink bytewiseOut;
    test::RecordingSink ignored;
    CleanStream(bytewise, &bytewiseOut, headers, ignored, options, chunk);

    MemorySource source(c.input);
    MemorySink sink;
    test::RecordingSink progress;
    CleanStream(source, &sink, headers, progress, options, chunk);
    EXPECT_EQ(sink.bytes, bytewiseOut.bytes);
    EXPECT_EQ(progress.Positions(), expected);
}

// The lengths place line ends by offset. 127 letters put the CR at offset 127 and its LF at 128,
// the first byte of the next block; 126 letters make the pair the last two bytes of a block. 61
// letters and "zz" put a CR at 63 and its LF at 64, on either side of a 64-byte edge. Two "z"
// parted by a line end are not the header "zz".
const RunCase kRunCases[] = {
    {"LfFirstInABlock", Repeated('a', 127) + "\r\n" + Repeated('b', 200) + "\r\n" + "c"},
    {"CrLastInABlock", Repeated('a', 126) + "\r\n" + Repeated('b', 200) + "\r\nc\r\n"},
    {"LoneCrs", "a\rb\r\r\n" + Repeated('x', 130) + "\r" + Repeated('y', 130) + "\r\rz"},
    {"LfsInsideClassicLines", "a\nb\r\n\n\n\r\n" + Repeated('q', 125) + "\n\r\n" + Repeated('r', 140)},
    {"HeadersBetweenRuns", "a\r\nzz b\r\n" + Repeated('c', 140) + "\r\nzz\r\nd\rzz\ne\r\n" +
                               Repeated('f', 120) + "zz\r\n"},
    {"Byte26InARun", "a\r\nb\r\n\x1a" "c\r\n" + Repeated('d', 130) + "\r\n"},
    {"HeaderSplitByAChunkEdge", Repeated('e', 61) + "zz\r\n" + Repeated('g', 200) + "z\r\nz"},
};

// Seven inputs, both line end modes and three chunk sizes give 42 tests. At 5 bytes, lines spread
// over many chunks; at 256 KiB, every input fits in one chunk.
INSTANTIATE_TEST_SUITE_P(Inputs, RunOfCleanLinesTest,
                         testing::Combine(testing::ValuesIn(kRunCases), testing::Bool(),
                                          testing::Values(5, 64, 256 * 1024)),
                         test::RowName());

// Cleaning ahead on threads gives the run the same output, report and progress as cleaning
// every line itself, whatever the chunks cut: random office-like pages of values that run
// over lines and chunks, comments over many lines, every kind of line end, and a byte 26 now
// and then, in chunks of a few dozen bytes to a few thousand.
std::string Describe(const CleaningReport& report)
{
    // Folding the report into one string lets a single comparison cover all these fields, and a
    // failure prints both sides. Optional parts are added only when present and start with a word
    // of their own, so a missing part cannot be mistaken for a zero.
    std::string text = std::to_string(report.bytesIn) + " " + std::to_string(report.bytesOut) +
                       " " + std::to_string(report.lineFeedsInLines) + " passes " +
                       std::to_string(report.passes);
    if (report.passLimit) {
        text += " limit " + std::to_string(report.passLimit->passes) + " " +
                std::to_string(report.passLimit->line) + " " +
                std::to_string(report.passLimit->lines);
    }
    for (const HeaderTally& row : report.headers) {
        text += " " + row.header + " -" + std::to_string(row.removed) + " =" +
                std::to_string(row.left);
    }
    for (const RunawayValue& runaway : report.runaways) {
        text += " runaway " + runaway.header + " " + std::to_string(runaway.line);
    }
    // The text check, which the workers show the chunks they read, out of order.
    if (const std::optional<TextDifference>& difference = report.textDifference) {
        text += " text " + std::to_string(static_cast<int>(difference->kind)) + " " +
                std::to_string(difference->inputLine) + " " +
                std::to_string(difference->outputLine) + " \"" + difference->inputSample +
                "\" \"" + difference->outputSample + "\"";
    }
    if (report.textUnchecked) {
        text += " unchecked " + std::to_string(*report.textUnchecked);
    }
    return text;
}

std::string RandomPage(std::mt19937& random, std::size_t size)
{
    // CR LF is listed three times, so it is drawn three times as often as a lone CR or LF. Several
    // pieces open a tag, value or comment without closing it; values that run on over lines and
    // chunks arise from these.
    static const char* const kPieces[] = {
        "<p class=MsoNormal style='margin:0cm'>", "<span lang=EN-US>", "</span>", "<o:p></o:p>",
        "text of the page ", "<td class=xl24 x:num=\"5\" x:str=\"a b\">5</td>", "<span\r\n",
        "lang=EN-GB\r\nstyle='font-size:12.0pt'>", "<!--[if gte mso 9]>\r\n", "-->", "\r\n",
        "\r\n", "\r\n", "\r", "\n", "class=", "style=\"", "x\">", "<td class=xl25 width=64",
        " height=17>x</td>", "<!--\r\np.MsoNormal\r\n{margin:0cm;}\r\n", "\t", " ", "'", "\""};
    std::string page;
    // Pieces are added whole, so a page can end a little beyond the size asked for.
    while (page.size() < size) {
        page += kPieces[random() % std::size(kPieces)];
        if (random() % 400 == 0) {
            page += '\x1a';
        }
    }
    return page;
}

TEST(CleanAhead, GivesWhatCleaningEveryLineGives)
{
    // The fixed seed yields the same pages and options on every run, so the round number in a
    // failure message is enough to reproduce its input.
    std::mt19937 random(20270103);
    for (int round = 0; round < 120; ++round) {
        const std::string page = RandomPage(random, 2000 + random() % 6000);
        // Doubles from 24 bytes up to 24 << 6, which is 1536.
        const std::size_t chunk = std::size_t{24} << (random() % 7);
        // Either there is no limit on what one read hands over, or reads are cut to between 1 and
        // 300 bytes, so that a chunk may have to be filled by several reads.
        const std::size_t piece = random() % 2 == 0 ? SIZE_MAX : 1 + random() % 300;
        const bool repeat = random() % 2 == 0;
        // Braced initialisers are evaluated from left to right, so the draws keep a fixed order.
        // The limit is drawn only for repeating runs, and then lies between 2 and 4, low enough to
        // leave headers behind in many pages.
        const CleaningOptions options{.keepLineEnds = random() % 2 == 0,
                                      .repeat = repeat,
                                      .countLeft = random() % 4 != 0,
                                      .passLimit = repeat && random() % 3 == 0
                                                       ? 2 + static_cast<int>(random() % 3)
                                                       : kRepeatPassLimit};
        const auto clean = [&](int threads, std::vector<std::int64_t>& positions) {
            MemorySource source(page, piece);
            MemorySink sink;
            test::RecordingSink progress;
            CleaningOptions withThreads = options;
            withThreads.cleaningThreads = threads;
            const StreamOutcome outcome =
                CleanStream(source, &sink, kOffice, progress, withThreads, chunk);
            positions = progress.Positions();
            return sink.bytes + "|" + Describe(outcome.report);
        };
        // Without worker threads the run cleans every line itself. That result is the reference
        // for the threaded runs, which get the same page, pieces and chunk size.
        std::vector<std::int64_t> alonePositions;
        const std::string alone = clean(0, alonePositions);
        for (const int threads : {2, 3}) {
            std::vector<std::int64_t> positions;
            ASSERT_EQ(clean(threads, positions), alone)
                << "round " << round << ", chunk " << chunk << ", " << threads << " threads";
            ASSERT_EQ(positions, alonePositions) << "round " << round;
        }
    }
}

// Where the pass limit leaves a header, the report names the output line as an editor counts
// it, also when lines before it were cleaned ahead: an empty line ended by LF after a lone CR
// is no line of its own, wherever a chunk begins.
TEST(CleanAhead, CountsOutputLinesUpToWhatThePassLimitLeft)
{
    const CleaningOptions repeatTwice{.keepLineEnds = true, .repeat = true, .passLimit = 2};
    // Moving the text along one byte at a time puts the chunk edges at different places in it,
    // also between the CR and the LF that come to form one line end.
    for (std::size_t padding = 0; padding < 40; ++padding) {
        const std::string page = std::string(padding, 'p') + "\r\na\r<span\r\n>\nb\r\n" +
                                 "<sp<sp<span>an>an>x\r\n" + std::string(100, 'q');
        for (const std::size_t chunk : {8, 13, 24}) {
            std::string lines[2];
            for (const int threads : {0, 2}) {
                MemorySource source(page);
                MemorySink sink;
                test::RecordingSink progress;
                CleaningOptions options = repeatTwice;
                options.cleaningThreads = threads;
                const CleaningReport report =
                    CleanStream(source, &sink, {"<span"}, progress, options, chunk).report;
                ASSERT_TRUE(report.passLimit.has_value());
                // Maps 0 threads to the first slot and 2 threads to the second.
                lines[threads / 2] = std::to_string(report.passLimit->line);
            }
            EXPECT_EQ(lines[1], lines[0]) << "padding " << padding << ", chunk " << chunk;
            EXPECT_EQ(lines[0], "4");
        }
    }
}

// A chunk where a fingerprint may begin at nearly every byte keeps no places: its lines are
// looked through whole, and cleaned as any others.
TEST(CleanAhead, ChunksOfPlacesEverywhereAreCleanedWithoutThem)
{
    // One pass takes one "aaa" from each line, so 40 letters become 37. The whole page is about
    // 17,000 bytes, less than the largest chunk size tried here.
    std::string page;
    std::string expected;
    for (int line = 0; line < 400; ++line) {
        page += std::string(40, 'a') + (line % 7 == 0 ? "\r\n" : "b\r\n");
        expected += std::string(37, 'a') + (line % 7 == 0 ? "\r\n" : "b\r\n");
    }
    for (const std::size_t chunk : {64, 1024, 256 * 1024}) {
        for (const int threads : {0, 2}) {
            MemorySource source(page);
            MemorySink sink;
            test::RecordingSink progress;
            const CleaningOptions options{.cleaningThreads = threads};
            CleanStream(source, &sink, {"aaa"}, progress, options, chunk);
            EXPECT_EQ(sink.bytes, expected) << "chunk " << chunk << ", " << threads << " threads";
        }
    }
}

} // namespace
} // namespace vendrik

namespace vendrik {
namespace {

// --- What a browser shows of the output, against the input ----------------------------------

// An office page of many chunks, so that it is read ahead and cleaned ahead on threads: a style
// sheet, then `paragraphs` paragraphs, with `lineEnd` after each line.
std::string LongPage(const std::string& lineEnd, int paragraphs)
{
    std::string page = "<html>" + lineEnd + "<style>" + lineEnd + "p.MsoNormal {margin:0}" +
                       lineEnd + "</style>" + lineEnd;
    for (int i = 0; i < paragraphs; ++i) {
        page += "<p class=MsoNormal>Total " + std::to_string(i) +
                " <span style='color:red'>sales</span><o:p></o:p></p>" + lineEnd;
    }
    return page + "</html>" + lineEnd;
}

struct TextRunCase : test::NamedRow {
    std::string input;
    HeaderList headers;
    CleaningOptions options;
    // Without a kind there is no difference to locate, and the two line numbers are not looked at.
    std::optional<TextDifference::Kind> kind; // nothing: the same text
    std::int64_t inputLine;
    std::int64_t outputLine;
};

class TextRunTest : public testing::TestWithParam<std::tuple<TextRunCase, std::size_t>> {};

TEST_P(TextRunTest, SaysWhereABrowserShowsOtherText)
{
    const auto& [row, chunk] = GetParam();
    MemorySource source(row.input, 1 << 16);
    MemorySink sink;
    test::RecordingSink progress;
    CleaningOptions options = row.options;
    // Set here for every row, so that the text check always runs together with cleaning ahead,
    // whatever options the row has.
    options.cleaningThreads = 4;
    options.checkText = true;
    const StreamOutcome outcome = CleanStream(source, &sink, row.headers, progress, options, chunk);
    const std::optional<TextDifference>& difference = outcome.report.textDifference;
    ASSERT_EQ(difference.has_value(), row.kind.has_value());
    // A missing difference counts as the same text only if the check was carried through to the
    // end.
    EXPECT_FALSE(outcome.report.textUnchecked);
    if (difference) {
        EXPECT_EQ(difference->kind, *row.kind);
        EXPECT_EQ(difference->inputLine, row.inputLine);
        EXPECT_EQ(difference->outputLine, row.outputLine);
    }
}

// The block entries take the style sheet together with its rules. The list for office pages
// further up takes just the two tags, after which a browser shows the rules as text.
const HeaderList kComplete = {"<!--...-->", "<style...</style>", "style=", "class=", "<span",
                              "</span", "<o:p", "</o:p"};

const TextRunCase kTextRunCases[] = {
    {"CompleteModeKeepsTheText", LongPage("\n", 3000), kComplete, kKeepRepeat, std::nullopt, 0,
     0},
    // The classic list takes the style sheet's tags and leaves the rules between them.
    {"ClassicListShowsTheStyleSheet", LongPage("\r\n", 3000), kOffice, kRepeat,
     TextDifference::Kind::Gained, 5, 3},
    {"ClassicRunOnLineFeedsShowsItToo", LongPage("\n", 3000), kOffice, {},
     TextDifference::Kind::Gained, 5, 3},
    {"AHeaderThatIsTextLosesIt", LongPage("\r\n", 3000), {"Total 1234 "}, kKeep,
     TextDifference::Kind::Lost, 1239, 1239},
};

INSTANTIATE_TEST_SUITE_P(Runs, TextRunTest,
                         testing::Combine(testing::ValuesIn(kTextRunCases),
                                          testing::Values(std::size_t{4096}, std::size_t{1} << 20)),
                         [](const auto& info) {
                             // GoogleTest needs a distinct name for each instance. The row's name
                             // alone would occur twice, once per chunk size, so the size is
                             // appended.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

} // namespace
} // namespace vendrik
