/*
 * Feeds byte strings to CompleteUtf8Prefix and checks how many leading bytes it reports as ready
 * to write, covering sequences of one to four bytes, cut and whole.
 */
#include "cli/Console.h"

#include <gtest/gtest.h>

#include <string>

namespace vendrik {
namespace {

struct PrefixCase {
    const char* name;
    std::string bytes;
    // Counted in bytes, not characters: `x` plus a whole four-byte sequence gives 5, and with its
    // last byte missing gives 1.
    std::size_t complete;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PrefixCase.
void PrintTo(const PrefixCase& row, std::ostream* out)
{
    *out << row.name;
}

class CompletePrefixTest : public testing::TestWithParam<PrefixCase> {};

// A console gets whole characters only: a sequence cut by the end of a write waits for its rest.
TEST_P(CompletePrefixTest, HoldsBackACutSequence)
{
    EXPECT_EQ(CompleteUtf8Prefix(GetParam().bytes), GetParam().complete);
}

INSTANTIATE_TEST_SUITE_P(
    Console, CompletePrefixTest,
    testing::Values(PrefixCase{"empty", "", 0}, PrefixCase{"ascii", "abc\n", 4},
                    PrefixCase{"two_bytes_cut", "a\xD0", 1},
                    PrefixCase{"two_bytes_whole", "a\xD0\x9E", 3},
                    PrefixCase{"three_bytes_cut_after_two", "\xE6\x96", 0},
                    PrefixCase{"three_bytes_whole", "\xE6\x96\x87", 3},
                    PrefixCase{"four_bytes_cut_after_three", "x\xF0\x9F\x93", 1},
                    PrefixCase{"four_bytes_whole", "x\xF0\x9F\x93\x84", 5},
                    PrefixCase{"stray_continuation_bytes", "\x80\x80\x80\x80", 4}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vendrik
