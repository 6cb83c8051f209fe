#include "engine/base/Kernels.h"

#include "testsupport/NamedRow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vendrik {
namespace {

using namespace std::string_view_literals;

// The bytes that the kernels look for, and neighbours of them in value.
constexpr std::string_view kSought = "\r\n><\"'a\0\xff\x0c\x8d"sv;

// The texts each kernel is held to its twin on: every length around the vector widths (16, 32
// and 64 bytes, and the loads that end with the text), long enough for the 255-step sums, of
// the sought bytes among others; a text of one byte but for a sought byte at its first or last
// place, at every short length; and each of the 256 byte values alone and all of them in a row.
const std::vector<std::string>& Texts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> made;
        std::mt19937 random(20270301);
        std::vector<std::size_t> lengths;
        for (std::size_t length = 0; length <= 200; ++length) {
            lengths.push_back(length);
        }
        for (const std::size_t length : {255 * 16 - 1, 255 * 16, 255 * 16 + 1, 255 * 32 + 17,
                                         64 * 1024 + 7}) {
            lengths.push_back(length);
        }
        for (const std::size_t length : lengths) {
            for (const unsigned soughtIn : {2u, 8u}) { // dense in sought bytes, then sparse
                std::string text(length, '\0');
                for (char& byte : text) {
                    byte = random() % soughtIn == 0
                               ? kSought[random() % kSought.size()]
                               : static_cast<char>(random() % 256);
                }
                made.push_back(text);
            }
        }
        for (std::size_t length = 1; length <= 130; ++length) {
            for (const char sought : kSought) {
                std::string first(length, 'x');
                first.front() = sought;
                made.push_back(first);
                std::string last(length, 'x');
                last.back() = sought;
                made.push_back(last);
            }
        }
        std::string all;
        for (int value = 0; value < 256; ++value) {
            made.emplace_back(80, static_cast<char>(value));
            all += static_cast<char>(value);
        }
        made.push_back(all);
        std::reverse(all.begin(), all.end());
        made.push_back(all);
        return made;
    }();
    return texts;
}

const auto* BytesOf(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

struct NibbleCase {
    NibbleTables tables;
    std::uint8_t all; // the buckets
};

// Nibble tables of `buckets` buckets drawn at random, each bucket allowing a half of a byte
// `percent` times in a hundred: from buckets at most places to buckets at few.
const std::vector<NibbleCase>& NibbleCases()
{
    static const std::vector<NibbleCase> cases = [] {
        std::mt19937 random(7);
        std::vector<NibbleCase> made;
        for (const auto& [percent, buckets] : {std::pair{60u, 8u}, {20u, 8u}, {40u, 3u}}) {
            NibbleCase c = {{}, static_cast<std::uint8_t>((1u << buckets) - 1)};
            for (std::size_t j = 0; j < NibbleTables::kBytes; ++j) {
                for (std::size_t n = 0; n < 16; ++n) {
                    for (unsigned bucket = 0; bucket < buckets; ++bucket) {
                        const auto bit = static_cast<std::uint8_t>(1u << bucket);
                        c.tables.low[j][n] |= random() % 100 < percent ? bit : 0;
                        c.tables.high[j][n] |= random() % 100 < percent ? bit : 0;
                    }
                }
            }
            c.tables.FillWhole();
            made.push_back(c);
        }
        return made;
    }();
    return cases;
}

// What a kernel of `kernels` makes of `text`, written out; `text` may be read one byte past
// its end, as the line-end count and the pair search ask.
using Outcome = std::function<std::string(const Kernels& kernels, std::string_view text)>;

struct KernelCase : test::NamedRow {
    Outcome outcome;
};

template <typename Each>
std::string Joined(Each each)
{
    std::string out;
    each([&](auto value) { out += std::to_string(value) + ' '; });
    return out;
}

// The places from which each sought byte is found by `find`, one after another.
template <typename Find>
std::string EachFound(std::string_view text, Find find)
{
    const char* const end = text.data() + text.size();
    return Joined([&](auto add) {
        for (const char* at = text.data(); at <= end; ++at) {
            at = find(at, end);
            add(at - text.data());
        }
    });
}

const KernelCase kKernelCases[] = {
    {"CountByte",
     [](const Kernels& kernels, std::string_view text) {
         return Joined([&](auto add) {
             for (const char byte : kSought) {
                 add(kernels.countByte(text.data(), text.size(), byte));
             }
         });
     }},
    {"CountEditorLineEnds",
     [](const Kernels& kernels, std::string_view text) {
         // Up to the end, where the byte after it tells, and up to the last byte, which tells.
         return Joined([&](auto add) {
             for (std::size_t from = 0; from < std::min<std::size_t>(text.size(), 3); ++from) {
                 add(kernels.countEditorLineEnds(text.data() + from, text.size() - from));
                 add(kernels.countEditorLineEnds(text.data() + from, text.size() - 1 - from));
             }
         });
     }},
    {"MarkLineBytes",
     [](const Kernels& kernels, std::string_view text) {
         std::vector<std::uint64_t> crs((text.size() + 63) / 64);
         std::vector<std::uint64_t> lfs(crs.size());
         kernels.markLineBytes(text.data(), text.size(), crs.data(), lfs.data());
         return Joined([&](auto add) {
             for (std::size_t word = 0; word < crs.size(); ++word) {
                 add(crs[word]);
                 add(lfs[word]);
             }
         });
     }},
    {"FindByteNear",
     [](const Kernels& kernels, std::string_view text) {
         std::string out;
         for (const char wanted : kSought) {
             out += EachFound(text, [&](const char* at, const char* end) {
                 return kernels.findByteNear(at, end, wanted);
             });
         }
         return out;
     }},
    {"FindTagStop",
     [](const Kernels& kernels, std::string_view text) {
         return EachFound(text, [&](const char* at, const char* end) {
             return kernels.findTagStop(at, end);
         });
     }},
    {"MarkBytePairs",
     [](const Kernels& kernels, std::string_view text) {
         struct Pair {
             std::size_t one;
             char oneByte;
             std::size_t two;
             char twoByte;
         };
         constexpr Pair kPairs[] = {{0, '\r', 1, '\n'}, {3, '<', 0, 'a'}, {0, 'a', 5, 'a'},
                                    {1, '\xff', 0, '\0'}, {2, '>', 2, '>'}};
         std::string out;
         for (const Pair& pair : kPairs) {
             const std::size_t reach = std::max(pair.one, pair.two);
             if (text.size() + 1 <= reach) {
                 continue;
             }
             const std::size_t places = text.size() + 1 - reach;
             // From the first places on, as the kernel is called from any place.
             for (std::size_t from = 0; from < std::min<std::size_t>(places, 3); ++from) {
                 std::vector<std::uint64_t> pairs((places - from + 63) / 64);
                 kernels.markBytePairs(BytesOf(text) + from, places - from, pair.one,
                                       static_cast<unsigned char>(pair.oneByte), pair.two,
                                       static_cast<unsigned char>(pair.twoByte), pairs.data());
                 out += Joined([&](auto add) {
                     for (const std::uint64_t word : pairs) {
                         add(word);
                     }
                 });
             }
         }
         return out;
     }},
    {"NibbleBuckets",
     [](const Kernels& kernels, std::string_view text) {
         return Joined([&](auto add) {
             for (const NibbleCase& c : NibbleCases()) {
                 add(+kernels.nibbleBuckets(c.tables, BytesOf(text), text.size(), c.all));
             }
         });
     }},
    {"FirstNibbleBucket",
     [](const Kernels& kernels, std::string_view text) {
         return Joined([&](auto add) {
             if (text.size() <= 2) {
                 return;
             }
             for (const NibbleCase& c : NibbleCases()) {
                 for (std::size_t from = 0; from < text.size() - 2; ++from) {
                     from = kernels.firstNibbleBucket(c.tables, BytesOf(text), text.size(), from);
                     add(from);
                 }
             }
         });
     }},
    {"NibblePlaces",
     [](const Kernels& kernels, std::string_view text) {
         return Joined([&](auto add) {
             if (text.size() <= 2) {
                 return;
             }
             const std::size_t inside = text.size() - 2;
             for (const NibbleCase& c : NibbleCases()) {
                 // The whole text, and pieces that begin and end inside it.
                 for (const std::size_t from : {std::size_t{0}, inside / 3, inside - inside / 8}) {
                     for (const std::size_t end : {inside, from + (inside - from) / 2}) {
                         std::vector<Place> places = {{7, 7}}; // added to, not replaced
                         kernels.nibblePlaces(c.tables, BytesOf(text), text.size(), from, end,
                                              places);
                         for (const Place& place : places) {
                             add(place.at);
                             add(+place.buckets);
                         }
                     }
                 }
             }
         });
     }},
};

class KernelTwinTest : public testing::TestWithParam<KernelCase> {};

// Each kernel of every level of instructions that the processor runs gives what its plain
// twin gives, on every text.
TEST_P(KernelTwinTest, GivesWhatItsPlainTwinGives)
{
    const Outcome& outcome = GetParam().outcome;
    const Kernels& plain = KernelsFor(Instructions::Plain);
    for (const Instructions level : {Instructions::Sse2, Instructions::Avx2}) {
        if (level > ProcessorInstructions()) {
            continue;
        }
        const Kernels& vector = KernelsFor(level);
        for (const std::string& text : Texts()) {
            // One byte past the end, readable, that may be looked at.
            const std::string readable = text + '\n';
            const std::string_view view(readable.data(), text.size());
            ASSERT_EQ(outcome(vector, view), outcome(plain, view))
                << Describe(vector) << "\nlength " << text.size() << ": "
                << testing::PrintToString(text.substr(0, 80));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelTwinTest, testing::ValuesIn(kKernelCases),
                         test::RowName());

// The engine uses the processor's kernels unless VENDRIK_PLAIN_KERNELS asks for the plain
// twins; scripts/test.sh runs the tests both ways, and this says which kernels each run used.
TEST(KernelTable, ChoosesTheProcessorsKernelsOrThePlainTwins)
{
    const char* asked = std::getenv("VENDRIK_PLAIN_KERNELS");
    const bool plain = asked != nullptr && std::string_view(asked) != "" &&
                       std::string_view(asked) != "0";
    const Kernels& expected = KernelsFor(plain ? Instructions::Plain : ProcessorInstructions());
    EXPECT_EQ(&ChosenKernels(), &expected);
    std::cout << "Kernels used: " << Describe(ChosenKernels()) << '\n';

    const std::string plainLine = Describe(KernelsFor(Instructions::Plain));
    EXPECT_EQ(plainLine.find("sse2"), std::string::npos) << plainLine;
    EXPECT_EQ(plainLine.find("avx2"), std::string::npos) << plainLine;
    if (ProcessorInstructions() == Instructions::Avx2) {
        EXPECT_NE(Describe(KernelsFor(Instructions::Avx2)).find("nibblePlaces=avx2"),
                  std::string::npos);
    }
}

} // namespace
} // namespace vendrik
