#include "engine/page/TextCheck.h"

#include "testsupport/NamedRow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>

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

} // namespace
} // namespace vendrik
