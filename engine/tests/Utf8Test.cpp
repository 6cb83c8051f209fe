/*
 * Checks the UTF-8 decoder in two ways: a table of chosen byte strings, each with the result it
 * must give, and a sweep that encodes the code points from 0 to U+10FFFF with AppendUtf8 and
 * decodes them again. Both compare results as text made by Described, so a failed check prints
 * kind, code point and length in readable form. The table pins down the borders between lengths
 * and the ways a sequence can be wrong or cut short; the sweep shows that encoder and decoder
 * agree in between.
 */
#include "engine/base/Utf8.h"

#include "testsupport/NamedRow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vendrik {
namespace {

using namespace std::string_literals;

constexpr Utf8Char Valid(char32_t codePoint, std::size_t length)
{
    return {Utf8Char::Kind::Valid, codePoint, length};
}

// A failed decode must report code point 0 and length 1 however many bytes the broken sequence
// has, so stepping on by the length moves a single byte.
constexpr Utf8Char kInvalid{Utf8Char::Kind::Invalid, 0, 1};
constexpr Utf8Char kTruncated{Utf8Char::Kind::Truncated, 0, 1};

// A decoding result as a failed test shows it: "valid U+041E, 2 bytes".
std::string Described(const Utf8Char& read)
{
    const char* kind = "invalid";
    if (read.kind == Utf8Char::Kind::Valid) {
        kind = "valid";
    } else if (read.kind == Utf8Char::Kind::Truncated) {
        kind = "truncated";
    }
    // Room for "U+", the eight hex digits a 32-bit value can need and the ending null, 11 bytes in
    // all, so even a wildly wrong code point is printed whole.
    char codePoint[16];
    std::snprintf(codePoint, sizeof codePoint, "U+%04X", static_cast<unsigned>(read.codePoint));
    return std::string(kind) + ' ' + codePoint + ", " + std::to_string(read.length) + " bytes";
}

struct DecodeCase : test::NamedRow {
    std::string bytes;
    Utf8Char expected;
    // The defaults let a row end after its expected result. A row that accepts surrogates must
    // give the position too, even when it is 0, because the fields are filled in order.
    std::size_t position = 0;
    Utf8Surrogates surrogates = Utf8Surrogates::Rejected;
};

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, ReadsTheSequenceAtThePosition)
{
    const DecodeCase& row = GetParam();
    EXPECT_EQ(Described(DecodeUtf8(row.bytes, row.position, row.surrogates)),
              Described(row.expected));
}

constexpr Utf8Surrogates kAccepted = Utf8Surrogates::Accepted;

// The first row needs the s suffix, since a plain literal would end at its null byte and give an
// empty string. A literal split before "a" or "b" ends the hex escape there, which would otherwise
// take the letter as a further digit. For a value traced by hand, D0 9E is 0x10 * 64 + 0x1E =
// 0x41E.
INSTANTIATE_TEST_SUITE_P(
    Utf8, DecodeTest,
    testing::Values(
        // The first and last code point of each length.
        DecodeCase{"Nul", "\0"s, Valid(0, 1)},
        DecodeCase{"LastOfOneByte", "\x7F", Valid(0x7F, 1)},
        DecodeCase{"FirstOfTwoBytes", "\xC2\x80", Valid(0x80, 2)},
        DecodeCase{"LastOfTwoBytes", "\xDF\xBF", Valid(0x7FF, 2)},
        DecodeCase{"FirstOfThreeBytes", "\xE0\xA0\x80", Valid(0x800, 3)},
        DecodeCase{"LastOfThreeBytes", "\xEF\xBF\xBF", Valid(0xFFFF, 3)},
        DecodeCase{"FirstOfFourBytes", "\xF0\x90\x80\x80", Valid(0x10000, 4)},
        DecodeCase{"LastCodePoint", "\xF4\x8F\xBF\xBF", Valid(0x10FFFF, 4)},
        DecodeCase{"OnlyTheSequenceAtThePosition", "a\xD0\x9E\xD0\x9E", Valid(0x41E, 2), 1},
        // The shortest form only.
        DecodeCase{"OverlongTwoBytes", "\xC0\x80", kInvalid},
        DecodeCase{"OverlongTwoBytesHighest", "\xC1\xBF", kInvalid},
        DecodeCase{"OverlongThreeBytes", "\xE0\x9F\xBF", kInvalid},
        DecodeCase{"OverlongFourBytes", "\xF0\x8F\xBF\xBF", kInvalid},
        DecodeCase{"OverlongEvenWithSurrogatesAccepted", "\xE0\x80\x80", kInvalid, 0, kAccepted},
        // The surrogates, and their neighbours.
        DecodeCase{"LastBeforeTheSurrogates", "\xED\x9F\xBF", Valid(0xD7FF, 3)},
        DecodeCase{"FirstAfterTheSurrogates", "\xEE\x80\x80", Valid(0xE000, 3)},
        DecodeCase{"FirstSurrogate", "\xED\xA0\x80", kInvalid},
        DecodeCase{"LastSurrogate", "\xED\xBF\xBF", kInvalid},
        DecodeCase{"FirstSurrogateAccepted", "\xED\xA0\x80", Valid(0xD800, 3), 0, kAccepted},
        DecodeCase{"LastSurrogateAccepted", "\xED\xBF\xBF", Valid(0xDFFF, 3), 0, kAccepted},
        // Nothing past U+10FFFF.
        DecodeCase{"PastTheLastCodePoint", "\xF4\x90\x80\x80", kInvalid},
        DecodeCase{"LeadPastF4", "\xF5\x80\x80\x80", kInvalid},
        DecodeCase{"ByteNeverInUtf8", "\xFF\x80\x80\x80", kInvalid},
        // Cut off by the end of the bytes: by the form alone, whatever the value would be.
        DecodeCase{"TwoBytesCutAfterTheLead", "a\xD0", kTruncated, 1},
        DecodeCase{"ThreeBytesCutAfterTwo", "\xE6\x96", kTruncated},
        DecodeCase{"FourBytesCutAfterThree", "\xF0\x9F\x93", kTruncated},
        DecodeCase{"OverlongCut", "\xE0\x80", kTruncated},
        DecodeCase{"NeverValidLeadCut", "\xF8\x80", kTruncated},
        // Broken off before the end, or no sequence at all.
        DecodeCase{"FourBytesBrokenByAscii", "\xF0\x9F\x93" "a", kInvalid},
        DecodeCase{"LeadBeforeALead", "\xE6\xE6\x96\x87", kInvalid},
        DecodeCase{"LoneContinuation", "a\x80" "b", kInvalid, 1},
        DecodeCase{"LastContinuationByte", "\xBF", kInvalid}),
    test::RowName());

// Every code point's bytes read back as it: the surrogates' only when they are accepted.
TEST(Utf8, EveryCodePointComesBack)
{
    for (char32_t codePoint = 0; codePoint <= 0x10FFFF; ++codePoint) {
        std::string bytes;
        AppendUtf8(bytes, codePoint);
        // The length comes from the encoder's own output, so this loop shows only that the two
        // agree; the border rows of the table fix what the lengths must be.
        const Utf8Char expected = Valid(codePoint, bytes.size());
        const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
        // An assertion stops at the first mismatch, where going on could print a failure for each
        // of 1,114,112 code points.
        ASSERT_EQ(Described(DecodeUtf8(bytes, 0, kAccepted)), Described(expected));
        // Without the third argument surrogates must be refused: the bytes of U+D800 that just
        // decoded with length 3 now have to give the invalid result.
        ASSERT_EQ(Described(DecodeUtf8(bytes, 0)), Described(surrogate ? kInvalid : expected));
    }
}

} // namespace
} // namespace vendrik
