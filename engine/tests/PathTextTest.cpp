/*
 * Checks how text and file names cross between UTF-8, wide strings of UTF-16 units and filesystem
 * paths. One table is converted in both directions and must come back exactly. The other holds
 * malformed UTF-8 and is converted one way only, because the bytes behind a replacement character
 * cannot be recovered from it. The last test takes a name through a filesystem path and back.
 */
#include "engine/files/PathText.h"

#include <gtest/gtest.h>

#include <string>

namespace vendrik {
namespace {

struct RoundTrip {
    const char* name;
    std::wstring utf16;
    std::string utf8;
};

// GoogleTest finds this by argument-dependent lookup, so a failing row is printed by its name, not
// as a dump of its bytes.
void PrintTo(const RoundTrip& row, std::ostream* out)
{
    *out << row.name;
}

class RoundTripTest : public testing::TestWithParam<RoundTrip> {};

// Every name Windows can hand over comes back unchanged, even one that is not valid UTF-16.
TEST_P(RoundTripTest, BothWays)
{
    EXPECT_EQ(Utf8FromUtf16(GetParam().utf16), GetParam().utf8);
    EXPECT_EQ(Utf16FromUtf8(GetParam().utf8), GetParam().utf16);
}

// A proper pair becomes one four-byte sequence: D83D DCC4 is U+1F4C4, bytes F0 9F 93 84. A
// surrogate on its own is written as three bytes, D83D as ED A0 BD, which strict UTF-8 forbids but
// which keeps the name recoverable.
INSTANTIATE_TEST_SUITE_P(
    PathText, RoundTripTest,
    testing::Values(
        RoundTrip{"empty", L"", ""},
        RoundTrip{"ascii", L"C:\\out\\a.htm", "C:\\out\\a.htm"},
        RoundTrip{"two_byte_letters", {0x041E, 0x0442, 0x0447, 0x0451, 0x0442}, "Отчёт"},
        RoundTrip{"three_byte_letters", {0x6587, 0x4EF6}, "文件"},
        RoundTrip{"surrogate_pair", {L'a', 0xD83D, 0xDCC4, L'b'}, "a\xF0\x9F\x93\x84" "b"},
        RoundTrip{"lone_high_surrogate", {L'a', 0xD83D, L'b'}, "a\xED\xA0\xBD" "b"},
        RoundTrip{"lone_low_surrogate_at_end", {L'a', 0xDCC4}, "a\xED\xB3\x84"},
        RoundTrip{"nul_inside", std::wstring(L"a\0b", 3), std::string("a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadUtf8 {
    const char* name;
    std::string utf8;
    std::wstring utf16;
};

void PrintTo(const BadUtf8& row, std::ostream* out)
{
    *out << row.name;
}

class BadUtf8Test : public testing::TestWithParam<BadUtf8> {};

// Each byte that starts no valid sequence stands for one U+FFFD; what follows it is still read.
TEST_P(BadUtf8Test, BecomesReplacementCharacters)
{
    EXPECT_EQ(Utf16FromUtf8(GetParam().utf8), GetParam().utf16);
}

// C0 AF would decode to "/" and F4 90 80 80 to 0x110000, one past the last code point. Neither may
// be decoded, so their two and four bytes give as many U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    PathText, BadUtf8Test,
    testing::Values(BadUtf8{"stray_continuation", "a\x80" "b", {L'a', 0xFFFD, L'b'}},
                    BadUtf8{"truncated_at_end", "a\xD0", {L'a', 0xFFFD}},
                    BadUtf8{"lead_without_continuation", "\xE6" "ab", {0xFFFD, L'a', L'b'}},
                    BadUtf8{"overlong_slash", "\xC0\xAF", {0xFFFD, 0xFFFD}},
                    BadUtf8{"past_the_last_code_point", "\xF4\x90\x80\x80",
                            {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
                    BadUtf8{"latin1_byte", "caf\xE9", {L'c', L'a', L'f', 0xFFFD}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PathText, PathsCarryUtf8BothWays)
{
    const std::string name = "папка/Отчёт 文件.htm";
    const std::filesystem::path path = PathFromUtf8(name);
    EXPECT_EQ(Utf8FromPath(path), name);
    EXPECT_EQ(Utf8FromPath(path.filename()), "Отчёт 文件.htm");
}

} // namespace
} // namespace vendrik
