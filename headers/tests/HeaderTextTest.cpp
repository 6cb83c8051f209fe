#include "headers/HeaderText.h"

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

TEST(RecommendedHeadersTest, WholeCommentsAndStyleElementsThenTheDefaults)
{
    HeaderList expected = {"<!--...-->", "<style...</style>"};
    expected.insert(expected.end(), DefaultHeaders().begin(), DefaultHeaders().end());
    EXPECT_EQ(RecommendedHeaders(), expected);
}

struct TextCase {
    const char* name;
    std::string text;
    std::string normalized;
    HeaderList headers;
};

void PrintTo(const TextCase& row, std::ostream* out)
{
    *out << row.name;
}

// Each row gives one settings-file text, what the editor holds after loading it, and the
// header list a line-by-line reading gives.
const TextCase kTextCases[] = {
    {"empty_text_no_headers", "", "", {}},
    {"one_line_without_line_end", "class=", "class=", {"class="}},
    {"crlf_kept", "a\r\nb", "a\r\nb", {"a", "b"}},
    {"lone_lf_becomes_crlf", "a\nb\n", "a\r\nb\r\n", {"a", "b"}},
    {"lone_cr_becomes_crlf", "a\rb\r", "a\r\nb\r\n", {"a", "b"}},
    {"lf_cr_is_two_line_ends", "a\n\rb", "a\r\n\r\nb", {"a", "", "b"}},
    {"cr_cr_lf_is_two_line_ends", "a\r\r\nb", "a\r\n\r\nb", {"a", "", "b"}},
    {"last_empty_line_dropped_once", "a\r\n\r\n", "a\r\n\r\n", {"a", ""}},
    {"empty_line_in_middle_is_empty_header", "a\r\n\r\nb", "a\r\n\r\nb", {"a", "", "b"}},
    {"lone_line_end_one_empty_header", "\n", "\r\n", {""}},
    {"cut_at_first_nul", "a\r\nb\0c\r\nd"s, "a\r\nb", {"a", "b"}},
    {"nul_first_is_empty", "\0a"s, "", {}},
    {"spaces_and_tabs_kept", " class= \t\r\n", " class= \t\r\n", {" class= \t"}},
    {"other_bytes_untouched", "\xE9\x1A\xFF\r\n\xC2\xA0", "\xE9\x1A\xFF\r\n\xC2\xA0",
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

TEST_P(SettingsTextTest, NormalizingKeepsTheHeaderList)
{
    EXPECT_EQ(HeaderListFromText(NormalizeLineBreaks(GetParam().text)), GetParam().headers);
}

INSTANTIATE_TEST_SUITE_P(Rules, SettingsTextTest, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vendrik
