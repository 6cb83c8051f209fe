/*
 * Checks the two built-in header lists, the reading of settings-file text into a header list, and
 * the advice on complete cleaning. The lists are compared whole, so order counts as much as
 * content. One table of texts drives three tests, which tie line-break normalization and list
 * reading to the same expected rows. The advice tests build variants of the recommended list, one
 * of them by a round trip through text, and pair each with a choice of modes.
 */
#include "headers/HeaderText.h"
#include "testsupport/NamedRow.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace vendrik {
namespace {

TEST(DefaultHeadersTest, TwelveHeadersInTheirOrder)
{
    const HeaderList expected = {"style=", "class=",  "<span",   "</span",  "<o:p",    "</o:p",
                                 "x:num",  "<!",      "<style",  "</style", "x:str=\"", "x:str"};
    EXPECT_EQ(DefaultHeaders(), expected);
}

TEST(RecommendedHeadersTest, BlocksThenOfficeLeftoversThenTheDefaults)
{
    HeaderList expected = {"<!--...-->",          "<style...</style>",
                           "<link",               "<meta name=ProgId",
                           "<meta name=Generator", "<meta name=Originator",
                           "xmlns:v=",            "xmlns:o=",
                           "xmlns:w=",            "xmlns:x=",
                           "xmlns:m=",            "<font",
                           "</font"};
    // The 12 defaults follow the 13 entries above, 25 in all. Both calls must give the same list
    // object, since a range cannot span two copies.
    expected.insert(expected.end(), DefaultHeaders().begin(), DefaultHeaders().end());
    EXPECT_EQ(RecommendedHeaders(), expected);
}

// The base takes the first string of a row as its name, so the rows stay plain brace lists.
struct TextCase : test::NamedRow {
    // A std::string, so that a row written with the s suffix can hold a NUL and the bytes after
    // it.
    std::string text;
    std::string normalized;
    // Expected from the raw text and from the normalized text alike.
    HeaderList headers;
};

// Each row gives one settings-file text, what the editor holds after loading it, and the
// header list a line-by-line reading gives.
const TextCase kTextCases[] = {
    {"EmptyTextNoHeaders", "", "", {}},
    {"OneLineWithoutLineEnd", "class=", "class=", {"class="}},
    {"CrlfKept", "a\r\nb", "a\r\nb", {"a", "b"}},
    {"LoneLfBecomesCrlf", "a\nb\n", "a\r\nb\r\n", {"a", "b"}},
    {"LoneCrBecomesCrlf", "a\rb\r", "a\r\nb\r\n", {"a", "b"}},
    {"LfCrIsTwoLineEnds", "a\n\rb", "a\r\n\r\nb", {"a", "", "b"}},
    {"CrCrLfIsTwoLineEnds", "a\r\r\nb", "a\r\n\r\nb", {"a", "", "b"}},
    {"LastEmptyLineDroppedOnce", "a\r\n\r\n", "a\r\n\r\n", {"a", ""}},
    {"EmptyLineInMiddleIsEmptyHeader", "a\r\n\r\nb", "a\r\n\r\nb", {"a", "", "b"}},
    {"LoneLineEndOneEmptyHeader", "\n", "\r\n", {""}},
    {"CutAtFirstNul", "a\r\nb\0c\r\nd"s, "a\r\nb", {"a", "b"}},
    {"NulFirstIsEmpty", "\0a"s, "", {}},
    {"SpacesAndTabsKept", " class= \t\r\n", " class= \t\r\n", {" class= \t"}},
    {"OtherBytesUntouched", "\xE9\x1A\xFF\r\n\xC2\xA0", "\xE9\x1A\xFF\r\n\xC2\xA0",
     {"\xE9\x1A\xFF", "\xC2\xA0"}},
};

class SettingsTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SettingsTextTest, NormalizeLineBreaks)
{
    EXPECT_EQ(NormalizeLineBreaks(GetParam().text), GetParam().normalized);
}

TEST_P(SettingsTextTest, HeaderListFromText)
{
    EXPECT_EQ(HeaderListFromText(GetParam().text), GetParam().headers);
}

// For "a\rb\r" the normalized text is "a\r\nb\r\n", and both must read as "a", "b".
TEST_P(SettingsTextTest, NormalizingKeepsTheHeaderList)
{
    EXPECT_EQ(HeaderListFromText(NormalizeLineBreaks(GetParam().text)), GetParam().headers);
}

INSTANTIATE_TEST_SUITE_P(Rules, SettingsTextTest, ::testing::ValuesIn(kTextCases),
                         test::RowName());

// The recommended list as a settings file holds it, read back; with its last header dropped;
// and in another order.
HeaderList RecommendedReadBack()
{
    std::string text;
    for (const std::string& header : RecommendedHeaders()) {
        // The last header gets a line end too. The reader drops one empty last line, so 25 line
        // ends give 25 headers and no empty one.
        text += header + "\r\n";
    }
    return HeaderListFromText(text);
}

HeaderList RecommendedLess()
{
    HeaderList list = RecommendedHeaders();
    // Takes "x:str" off a copy, leaving 24 of 25 headers.
    list.pop_back();
    return list;
}

HeaderList RecommendedReversed()
{
    // Same headers and same count, so only a comparison that respects order can tell this list
    // apart.
    return HeaderList(RecommendedHeaders().rbegin(), RecommendedHeaders().rend());
}

struct AdviceCase : test::NamedRow {
    HeaderList headers;
    // A row that sets one mode leaves the other at its default, which has to be off for that row
    // to expect advice.
    CleaningOptions options;
    bool advised;
};

class AdviceTest : public ::testing::TestWithParam<AdviceCase> {};

// Only the recommended list in both modes leaves nothing to advise, however the list was given.
TEST_P(AdviceTest, ByTheListAndBothModes)
{
    EXPECT_EQ(AdvisesCompleteCleaning(GetParam().headers, GetParam().options),
              GetParam().advised);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, AdviceTest,
    ::testing::Values(
        AdviceCase{"RecommendedInBothModes", RecommendedHeaders(),
                   {.keepLineEnds = true, .repeat = true}, false},
        AdviceCase{"TheRecommendedListReadFromAFile", RecommendedReadBack(),
                   {.keepLineEnds = true, .repeat = true}, false},
        AdviceCase{"WithoutKeepLineEnds", RecommendedHeaders(), {.repeat = true}, true},
        AdviceCase{"WithoutRepeat", RecommendedHeaders(), {.keepLineEnds = true}, true},
        AdviceCase{"AHeaderShort", RecommendedLess(), {.keepLineEnds = true, .repeat = true},
                   true},
        AdviceCase{"AnotherOrder", RecommendedReversed(), {.keepLineEnds = true, .repeat = true},
                   true},
        AdviceCase{"Defaults", DefaultHeaders(), {.keepLineEnds = true, .repeat = true}, true}),
    test::RowName());

} // namespace
} // namespace vendrik
