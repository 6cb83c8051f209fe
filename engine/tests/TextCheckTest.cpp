#include "engine/page/TextCheck.h"

#include "testsupport/NamedRow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

namespace vendrik {

void PrintTo(const TextDifference& difference, std::ostream* out)
{
    *out << "{kind " << static_cast<int>(difference.kind) << ", in " << difference.inputLine
         << " \"" << difference.inputSample << "\", out " << difference.outputLine << " \""
         << difference.outputSample << "\"}";
}

namespace {

// An input and an output, and what the check says of them.
struct TextCase : test::NamedRow {
    std::string input;
    std::string output;
    std::optional<TextDifference> difference;
};

// How the two are handed over: in pieces of `piece` bytes, all of the input first, all of the
// output first, or a piece of each in turn.
enum class Order { InputFirst, OutputFirst, InTurn };

TextDifference Lost(std::int64_t inLine, std::string inSample, std::int64_t outLine,
                    std::string outSample)
{
    return {TextDifference::Kind::Lost, inLine, outLine, std::move(inSample), std::move(outSample)};
}

TextDifference Gained(std::int64_t inLine, std::string inSample, std::int64_t outLine,
                      std::string outSample)
{
    return {TextDifference::Kind::Gained, inLine, outLine, std::move(inSample),
            std::move(outSample)};
}

TextDifference Changed(std::int64_t inLine, std::string inSample, std::int64_t outLine,
                       std::string outSample)
{
    return {TextDifference::Kind::Changed, inLine, outLine, std::move(inSample),
            std::move(outSample)};
}

class TextCheckTest
    : public testing::TestWithParam<std::tuple<TextCase, std::size_t, Order>> {};

TEST_P(TextCheckTest, FindsTheFirstDifferenceHoweverTheBytesCome)
{
    const auto& [row, piece, order] = GetParam();
    TextCheck check;
    const auto feed = [&](const std::string& bytes, std::size_t& at, bool input) {
        if (at < bytes.size()) {
            const std::string_view next = std::string_view(bytes).substr(at, piece);
            input ? check.TakeInput(next) : check.TakeOutput(next);
            at += next.size();
        }
    };
    std::size_t inputAt = 0;
    std::size_t outputAt = 0;
    while (inputAt < row.input.size() || outputAt < row.output.size()) {
        const bool inputNow = order == Order::InputFirst   ? inputAt < row.input.size()
                              : order == Order::OutputFirst ? outputAt >= row.output.size()
                                                            : (inputAt + outputAt) / piece % 2 == 0;
        if (inputNow && inputAt < row.input.size()) {
            feed(row.input, inputAt, true);
        } else if (outputAt < row.output.size()) {
            feed(row.output, outputAt, false);
        } else {
            feed(row.input, inputAt, true);
        }
    }
    check.Finish();
    EXPECT_EQ(check.Difference(), row.difference);
    EXPECT_FALSE(check.Unchecked());
}

const TextCase kTextCases[] = {
    {"MarkupTakenOut", "<p class=x style='a:b'>Hello <span lang=en>world</span><o:p></o:p></p>",
     "<p>Hello world</p>", std::nullopt},
    {"CommentsStylesAndTitlesShowNothing",
     "<title>T</title><style>p {}</style><!-- note --><p>x</p><script>y()</script><![if !a]>z",
     "<p>x</p>z", std::nullopt},
    {"LineEndsAndSpacesRunTogether", "<p>one\rtwo\n three \t</p>\r\n", "<p>one\r\ntwo\r\nthree</p>",
     std::nullopt},
    {"TagsBetweenWordsStayOut", "a<span>b</span> c", "ab c", std::nullopt},
    {"TextLostAtTheEnd", "<p>one</p>\r\n<p>two</p>\r\n", "<p>one</p>\r\n",
     Lost(2, "two", 2, "")},
    {"TextHiddenByAnOpenComment", "<p>a</p>\n<p>b</p>\n", "<p>a</p>\n<!--<p>b</p>\n",
     Lost(2, "b", 3, "")},
    {"StyleSheetShownOnceItsOpenerIsGone",
     "<html>\n<style>\np {color:red}\n</style>\n<p>x</p>", "<html>\n\np {color:red}\n</style>\n<p>x</p>",
     Gained(5, "x", 3, "p {color:red}")},
    {"AWordTakenFromTheMiddle", "<p>first\nclass=x second</p>", "<p>first\n second</p>",
     Lost(2, "class=x second", 2, "second")},
    {"OtherTextOfTheSameLength", "<p>abc</p>", "<p>abd</p>", Changed(1, "c", 1, "d")},
    {"ALessThanThatIsText", "a < b <3", "a < b <3", std::nullopt},
};

std::string TextCaseName(const testing::TestParamInfo<TextCheckTest::ParamType>& info)
{
    static const char* const kOrders[] = {"InputFirst", "OutputFirst", "InTurn"};
    return std::string(std::get<0>(info.param).name) + "_" +
           std::to_string(std::get<1>(info.param)) + "_" +
           kOrders[static_cast<int>(std::get<2>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Pages, TextCheckTest,
    testing::Combine(testing::ValuesIn(kTextCases), testing::Values(1, 3, 1 << 20),
                     testing::Values(Order::InputFirst, Order::OutputFirst, Order::InTurn)),
    TextCaseName);

// A side that runs further ahead than the check holds ends it, and says from where.
TEST(TextCheck, StopsWhereOneSideRunsTooFarAhead)
{
    TextCheck check;
    const std::string line(1024 * 1024, 'x');
    check.TakeInput("<p>start</p>\n");
    for (int i = 0; i < 17; ++i) {
        check.TakeInput(line + "\n");
    }
    check.TakeOutput("<p>start</p>\n" + line);
    check.Finish();
    EXPECT_FALSE(check.Difference());
    ASSERT_TRUE(check.Unchecked());
    EXPECT_EQ(*check.Unchecked(), 17);
}

// A page whose pieces end anywhere: in a comment, a style sheet, a tag (with a ">" in a quoted
// value, after which a piece may end), a CR LF, a run of spaces, a "<" that is text. Its text
// differs from the input's only where `drop` (a word of it) is taken out.
std::string PageInPieces(int blocks, const std::string& drop)
{
    std::string page = "<html>\r\n<head><title>T</title>\r\n";
    for (int i = 0; i < blocks; ++i) {
        const std::string n = std::to_string(i);
        page += "<!-- note " + n + " <b>x</b> -->\r\n<style>\r\np.n" + n +
                " {margin:0} a > b {}\r\n</style>\n";
        page += "<p class=MsoNormal title=\"a>b " + n + "\" style='x:y'\r\n>word" + n +
                "  \t spaced\r\n\r\nlines " + (n == drop ? "" : "kept" + n) + " 1 < 2 <3</p>\r";
        page += "<script>if (a < b) { c(); }</script>\n<td\nclass=x>" + n + "</td>\r\n";
        // Text longer than a piece, which then ends in it: in a word, in spaces, in a CR LF.
        page += "<p>long";
        for (int word = 0; word < 40; ++word) {
            page += word % 3 == 0 ? " \r\n  w" : word % 3 == 1 ? "\rw " : "\t\nw";
        }
        page += "</p><b>bold</b>  after\r\n";
        // Pieces of spaces and tags alone, between words.
        page += "x";
        for (int tag = 0; tag < 12; ++tag) {
            page += " <br>";
        }
        page += "y\r\n";
    }
    return page + "</html>";
}

// Read on several threads in small pieces, which end anywhere and mostly not in text, the two
// sides give what they give read on the threads that hand them over.
class TextCheckThreadsTest : public testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

TEST_P(TextCheckThreadsTest, FindTheSameAsReadHere)
{
    const auto& [piece, handed] = GetParam();
    const std::string input = PageInPieces(40, "");
    std::string commentOpened = input;
    commentOpened.insert(commentOpened.find("kept17"), "<!--");
    for (const std::string& output : {input, PageInPieces(40, "37"), PageInPieces(40, "0"),
                                      input.substr(0, 9000), input + "<p>more</p>",
                                      commentOpened}) {
        const auto check = [&](int threads) {
            TextCheck textCheck(threads, piece);
            // The two sides on two threads, each in parts of `handed` bytes.
            const auto feed = [&](const std::string& bytes, bool isInput) {
                for (std::size_t at = 0; at < bytes.size(); at += handed) {
                    const std::string_view part = std::string_view(bytes).substr(at, handed);
                    isInput ? textCheck.TakeInput(part) : textCheck.TakeOutput(part);
                }
            };
            std::thread inputThread([&] { feed(input, true); });
            feed(output, false);
            inputThread.join();
            textCheck.Finish();
            return std::make_pair(textCheck.Difference(), textCheck.Unchecked());
        };
        const auto here = check(0);
        EXPECT_EQ(check(4), here) << output.size();
        EXPECT_EQ(here.first.has_value(), output != input) << output.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Pieces, TextCheckThreadsTest,
                         testing::Combine(testing::Values(3, 7, 64, 4096),
                                          testing::Values(5, 1000, 1 << 20)));

// The difference itself, read on threads: the word taken out, on its lines.
TEST(TextCheck, ThreadsSayWhereTheTextDiffers)
{
    const std::string input = PageInPieces(50, "");
    const std::string output = PageInPieces(50, "37");
    TextCheck check(3, 100);
    check.TakeInput(input);
    check.TakeOutput(output);
    check.Finish();
    // Each line end counts once: CR LF, a lone CR, a lone LF.
    const auto lineOf = [](const std::string& page, const std::string& text) {
        std::int64_t line = 1;
        for (std::size_t at = 0; at < page.find(text); ++at) {
            line += page[at] == '\n' || (page[at] == '\r' && page[at + 1] != '\n');
        }
        return line;
    };
    ASSERT_TRUE(check.Difference());
    EXPECT_EQ(*check.Difference(),
              (TextDifference{TextDifference::Kind::Lost, lineOf(input, "kept37"),
                              lineOf(output, "lines  1 < 2 <3</p>"), "kept37 1 < 2 <3",
                              "1 < 2 <3"}));
}

} // namespace
} // namespace vendrik
