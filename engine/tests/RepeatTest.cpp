#include "engine/CleaningRun.h"
#include "engine/cleaning/BlockFilter.h"

#include "testsupport/NamedRow.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vendrik {
namespace {

using test::MemorySink;
using test::MemorySource;

struct Cleaned {
    std::string output;
    CleaningReport report;
};

Cleaned Clean(const std::string& input, const HeaderList& headers, const CleaningOptions& options,
              std::size_t chunkSize = 256 * 1024)
{
    MemorySource source(input);
    MemorySink sink;
    NullProgressSink progress;
    StreamOutcome outcome = CleanStream(source, &sink, headers, progress, options, chunkSize);
    return {sink.bytes, std::move(outcome.report)};
}

// What repeating means, spelled out: one plain run, then plain runs over its output until one
// changes nothing. Block entries go in the first run only, as a repeating run removes them
// once.
// At most `runs` runs (0: no limit).
std::string PlainRunsToAFixedPoint(const std::string& input, const HeaderList& headers,
                                   bool keepLineEnds, int runs = 0)
{
    CleaningOptions once;
    once.keepLineEnds = keepLineEnds;
    const HeaderList lineHeaders = SplitBlockEntries(headers).lineHeaders;
    std::string text = Clean(input, headers, once).output;
    for (int run = 1; run != runs; ++run) {
        std::string next = Clean(text, lineHeaders, once).output;
        if (next == text) {
            return text;
        }
        text = std::move(next);
    }
    return text;
}

// Whether a plain run would remove anything from `text`.
bool HoldsAHeader(const std::string& text, const HeaderList& headers, bool keepLineEnds)
{
    CleaningOptions once;
    once.keepLineEnds = keepLineEnds;
    return Clean(text, SplitBlockEntries(headers).lineHeaders, once).report.TotalRemoved() > 0;
}

struct PropertyCase {
    std::string input;
    HeaderList headers;
};

// Small inputs and lists over an alphabet that makes headers, values, their ends and line ends
// meet often. The first cases are ones that went wrong once.
std::vector<PropertyCase> PropertyCases()
{
    std::vector<PropertyCase> cases = {
        {"\r\n<span\r\n><spanx><span<i", {"<i", "<span"}},
        // A pass that waited for the end of "<s" is fed the next line and changes it: whether
        // the next pass would find anything must be asked of that pass, not taken from before.
        {"hhh<s>x<s\r\nh>y\r\n", {"h", "<s"}},
    };
    // Runs of a one-letter header, which each pass takes one of, beside values that end on the
    // next line, so that a pass both waits for a line and leaves headers for the next.
    static const char kAlphabet[] = "<<<span>>\"\"''= =\r\n\r\nixhhh";
    const std::vector<std::string> kPieces = {"<span", "<i", "class=", "x=\"", "'", "<!--",
                                              "-->",   "sp", "n>",     "=",   "",    "h", "<s"};
    std::mt19937 random(20261215);
    const auto below = [&](std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    };
    for (int i = 0; i < 1500; ++i) {
        PropertyCase c;
        const std::size_t length = below(40);
        for (std::size_t j = 0; j < length; ++j) {
            c.input += kAlphabet[below(sizeof kAlphabet - 1)];
        }
        const std::size_t count = 1 + below(4);
        for (std::size_t j = 0; j < count; ++j) {
            if (below(3) == 0 && !c.input.empty()) { // a header cut from the input
                const std::size_t at = below(c.input.size());
                c.headers.push_back(c.input.substr(at, 1 + below(4)));
            } else {
                c.headers.push_back(kPieces[below(kPieces.size())]);
            }
        }
        if (i % 5 == 0) {
            c.headers.insert(c.headers.begin() + static_cast<std::ptrdiff_t>(below(count)),
                             i % 10 == 0 ? "<!--...-->" : "<i...>");
        }
        cases.push_back(std::move(c));
    }
    // Two lines put together from whole pieces: on the first, runs of a one-letter header that
    // outlast a pass or two and values that a later pass finds open, to end on the second. So a
    // pass waits for the next line, and what it makes of it may hold a header for the pass
    // after it while the line itself, cleaned once, holds none.
    const std::vector<std::string> kFirstLine = {"h", "hh", "<s>", "<s", "x", "<s h>"};
    const std::vector<std::string> kSecondLine = {"h", ">", "y", "h>", "<s>", "\r\n"};
    const std::vector<std::string> kOtherHeaders = {"<i", "x", "y=", ">"};
    for (int i = 0; i < 600; ++i) {
        PropertyCase c;
        for (std::size_t j = 0, n = 2 + below(6); j < n; ++j) {
            c.input += kFirstLine[below(kFirstLine.size())];
        }
        c.input += i % 2 == 0 ? "\r\n" : "\n";
        for (std::size_t j = 0, n = 1 + below(4); j < n; ++j) {
            c.input += kSecondLine[below(kSecondLine.size())];
        }
        c.headers = below(2) == 0 ? HeaderList{"h", "<s"} : HeaderList{"<s", "h"};
        if (below(3) == 0) {
            c.headers.push_back(kOtherHeaders[below(kOtherHeaders.size())]);
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

std::string Shown(const std::string& bytes)
{
    std::string shown;
    for (const char c : bytes) {
        shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return '"' + shown + '"';
}

class RepeatProperty : public testing::TestWithParam<bool> {};

TEST_P(RepeatProperty, GivesWhatPlainRunsGiveOnceNothingChanges)
{
    const bool keepLineEnds = GetParam();
    CleaningOptions repeat;
    repeat.keepLineEnds = keepLineEnds;
    repeat.repeat = true;
    int failures = 0;
    for (const PropertyCase& c : PropertyCases()) {
        const std::string expected = PlainRunsToAFixedPoint(c.input, c.headers, keepLineEnds);
        // A small chunk makes the reader join lines across its reads as well.
        const Cleaned repeated = Clean(c.input, c.headers, repeat, 7);
        std::string list;
        for (const std::string& header : c.headers) {
            list += Shown(header) + ' ';
        }
        EXPECT_EQ(Shown(repeated.output), Shown(expected)) << "input " << Shown(c.input)
                                                           << ", headers " << list;
        // A limit of passes gives what as many plain runs give, and says so when that leaves
        // a header.
        CleaningOptions limited = repeat;
        limited.passLimit = 2 + static_cast<int>(c.input.size() % 3);
        const std::string expectedLimited =
            PlainRunsToAFixedPoint(c.input, c.headers, keepLineEnds, limited.passLimit);
        const Cleaned stopped = Clean(c.input, c.headers, limited, 7);
        EXPECT_EQ(Shown(stopped.output), Shown(expectedLimited))
            << "input " << Shown(c.input) << ", headers " << list << ", at most "
            << limited.passLimit << " passes";
        EXPECT_EQ(stopped.report.passLimit.has_value(),
                  HoldsAHeader(expectedLimited, c.headers, keepLineEnds))
            << "input " << Shown(c.input) << ", headers " << list;
        if (::testing::Test::HasFailure() && ++failures >= 5) {
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LineEnds, RepeatProperty, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "KeepLineEnds" : "Classic";
                         });

// A line on which each removal brings the next occurrence together: it needs k + 1 passes.
std::string CraftedLine(std::size_t k)
{
    std::string line;
    for (std::size_t i = 0; i < k; ++i) {
        line += "<spa";
    }
    line += "<span>";
    for (std::size_t i = 0; i < k; ++i) {
        line += "n>";
    }
    return line;
}

TEST(PassLimit, CraftedLineStopsAtTheLimitInFlatMemoryAndSaysWhatIsLeft)
{
#ifdef _WIN32
    GTEST_SKIP() << "a memory limit needs a child process, which Windows cannot fork";
#endif
    if (test::kShadowMemory) {
        GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
    }
    // 400 KB of line; a pass for every 6 bytes of it once took a gigabyte and more.
    const std::size_t k = 400 * 1024 / 6;
    test::ChildSetup limited;
    limited.memoryLimit = 160ll << 20;
    EXPECT_EQ(test::OutcomeInChild(limited,
                                   [&] {
                                       CleaningOptions options;
                                       options.repeat = true;
                                       const Cleaned cleaned =
                                           Clean("x\r\n" + CraftedLine(k) + "\r\n", {"<span"},
                                                 options);
                                       const bool exact =
                                           cleaned.output == "x\r\n" +
                                                                 CraftedLine(k - kRepeatPassLimit) +
                                                                 "\r\n";
                                       const std::optional<PassLimitReached>& limit =
                                           cleaned.report.passLimit;
                                       return std::string(exact ? "output as after the limit"
                                                                : "other output") +
                                              (limit ? ", " + std::to_string(limit->passes) +
                                                           " passes, line " +
                                                           std::to_string(limit->line) + " of " +
                                                           std::to_string(limit->lines) + " left"
                                                     : ", no limit reported") +
                                              ", left " +
                                              std::to_string(cleaned.report.TotalLeft());
                                   }),
              "output as after the limit, " + std::to_string(kRepeatPassLimit) +
                  " passes, line 2 of 1 left, left 1");
}

TEST(PassLimit, CraftedLineWithinTheLimitIsCleanedExactly)
{
    CleaningOptions options;
    options.repeat = true;
    const std::size_t k = kRepeatPassLimit - 1; // k + 1 passes: the limit itself
    const Cleaned cleaned = Clean(CraftedLine(k) + "\r\n", {"<span"}, options);
    EXPECT_EQ(cleaned.output, "\r\n");
    EXPECT_EQ(cleaned.report.passes, kRepeatPassLimit);
    EXPECT_FALSE(cleaned.report.passLimit);
    EXPECT_EQ(cleaned.report.headers[0].removed, static_cast<std::int64_t>(k + 1));
}

struct LeftLineCase : test::NamedRow {
    bool keepLineEnds;
    std::string input;
    std::int64_t line;  // the first output line that holds a header
    std::int64_t lines; // the lines that do
};

class PassLimitLines : public testing::TestWithParam<LeftLineCase> {};

TEST_P(PassLimitLines, NameTheFirstOutputLineLeftAsAnEditorCountsIt)
{
    const LeftLineCase& c = GetParam();
    CleaningOptions options;
    options.keepLineEnds = c.keepLineEnds;
    options.repeat = true;
    options.passLimit = 3;
    const Cleaned cleaned = Clean(c.input, {"<span"}, options);
    ASSERT_TRUE(cleaned.report.passLimit);
    EXPECT_EQ(cleaned.report.passLimit->passes, 3);
    EXPECT_EQ(cleaned.report.passLimit->line, c.line);
    EXPECT_EQ(cleaned.report.passLimit->lines, c.lines);
    EXPECT_EQ(cleaned.report.TotalLeft(), c.lines);
}

const LeftLineCase kLeftLineCases[] = {
    // The classic run keeps a lone LF inside its line; an editor shows a line end there.
    {"ClassicCountsLoneLfInLines", false,
     "a\nb\r\n<span>c\r\n" + CraftedLine(5) + "\r\nz\r\n" + CraftedLine(3) + "\r\n", 4, 2},
    {"KeepingLineEnds", true,
     "a\nb\r<span>c\r\n" + CraftedLine(5) + "\nz\n" + CraftedLine(3), 4, 2},
    // A line left with a lone CR and an emptied line ended by LF are one line end.
    {"KeepingLineEndsCrThenEmptiedLf", true, "a\r<span>\n" + CraftedLine(5) + "\n", 2, 1},
    {"LinesBeforeAreFinishedEarly", false, CraftedLine(1) + "\r\n" + CraftedLine(9), 2, 1},
};

INSTANTIATE_TEST_SUITE_P(Output, PassLimitLines, testing::ValuesIn(kLeftLineCases),
                         test::RowName());

} // namespace
} // namespace vendrik
