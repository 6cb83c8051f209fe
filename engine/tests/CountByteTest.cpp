#include "engine/base/CountByte.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace vendrik {
namespace {

// Texts of CRs, LFs and other bytes in runs, at lengths around the vector widths (16 and 32
// bytes) and the 255-step sums, each with one byte after it that the count may look at.
std::string TextOf(std::mt19937& random, std::size_t length)
{
    static constexpr char kBytes[] = {'\r', '\n', 'a', '\r', '\n', '\0', '\x8d', '\x0a'};
    std::string text;
    while (text.size() < length + 1) {
        const char byte = kBytes[random() % sizeof kBytes];
        text.append(1 + random() % 3, byte);
    }
    text.resize(length + 1);
    return text;
}

TEST(CountByte, AgreesWithAPlainCountAtEveryLength)
{
    std::mt19937 random(7);
    for (const std::size_t length : {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 95, 96, 97,
                                     255 * 16 - 1, 255 * 16, 255 * 16 + 17, 100000}) {
        for (int round = 0; round < 20; ++round) {
            const std::string text = TextOf(random, length);
            std::int64_t lineFeeds = 0;
            std::int64_t editorEnds = 0;
            for (std::size_t i = 0; i < length; ++i) {
                lineFeeds += text[i] == '\n';
                editorEnds += text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n');
            }
            ASSERT_EQ(CountByte(std::string_view(text).substr(0, length), '\n'), lineFeeds) << length;
            ASSERT_EQ(CountEditorLineEnds(text.data(), length), editorEnds) << length;
        }
    }
}

} // namespace
} // namespace vendrik
