#include "engine/reading/ChunkIndex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace vendrik {
namespace {

// Chunks of every length around the 16- and 64-byte steps of the vector code, and longer ones,
// of bytes drawn mostly from those the index looks for.
std::string RandomChunk(std::mt19937& random, std::size_t size)
{
    static const char kBytes[] = {'\r', '\n', 'a', '<', 's', 'p', '=', '"', '\x1a', '\0'};
    std::string chunk(size, ' ');
    for (char& byte : chunk) {
        byte = kBytes[random() % sizeof kBytes];
    }
    return chunk;
}

// The vector code against the plain one, and both against a byte-by-byte reading of the
// chunk: which bytes end lines, how many LFs lie between two places, whether an LF follows no
// CR, and the places found.
TEST(ChunkIndex, VectorAndPlainCodeFindTheSameAsReadingByteByByte)
{
    std::mt19937 random(20270102);
    const HeaderSearch search({"<span", "class=", "x"});
    for (const bool lfEndsLines : {false, true}) {
        for (std::size_t size = 0; size < 300; ++size) {
            const std::string chunk = RandomChunk(random, size);
            ChunkIndex vectorised;
            ChunkIndex plain;
            vectorised.Build(chunk, LineEnds(lfEndsLines), &search, true);
            plain.Build(chunk, LineEnds(lfEndsLines), &search, false);
            ASSERT_EQ(vectorised, plain) << "size " << size;
            bool lone = false;
            for (std::size_t i = 0; i < size; ++i) {
                lone = lone || (chunk[i] == '\n' && (i == 0 || chunk[i - 1] != '\r'));
            }
            ASSERT_EQ(plain.HasLoneFeeds(), lone) << "size " << size;

            for (std::size_t from = 0; from <= size; from += 1 + from / 8) {
                std::size_t expected = from;
                while (expected < size && chunk[expected] != '\r' &&
                       !(lfEndsLines && chunk[expected] == '\n')) {
                    ++expected;
                }
                ASSERT_EQ(plain.NextLineEnd(from, size), expected) << size << " from " << from;
                const std::size_t to = from + (size - from) / 2;
                ASSERT_EQ(plain.NextLineEnd(from, to), std::min(expected, to));
                std::int64_t feeds = 0;
                for (std::size_t i = from; i < to; ++i) {
                    feeds += chunk[i] == '\n';
                }
                ASSERT_EQ(plain.FeedsIn(from, to), feeds);
            }
        }
    }
}

// A CR LF whose LF begins the next 64-byte word of the index is no lone LF.
TEST(ChunkIndex, CrLfAcrossAWordOfTheIndexHoldsNoLoneLf)
{
    ChunkIndex index;
    index.Build(std::string(63, 'a') + "\r\n" + std::string(70, 'b') + "\r\n", LineEnds::Classic(), nullptr);
    EXPECT_FALSE(index.HasLoneFeeds());
    index.Build(std::string(64, 'a') + "\n", LineEnds::Classic(), nullptr);
    EXPECT_TRUE(index.HasLoneFeeds());
}

TEST(ChunkIndex, KeepsNoPlacesWhereTheyAreEverywhere)
{
    const HeaderSearch search({"aaa"});
    ChunkIndex index;
    index.Build(std::string(20000, 'a'), LineEnds::Classic(), &search);
    EXPECT_FALSE(index.PlacesKept());
    EXPECT_TRUE(index.Places().empty());
    index.Build(std::string(20000, 'b') + "aaa", LineEnds::Classic(), &search);
    EXPECT_TRUE(index.PlacesKept());
    EXPECT_EQ(index.Places().size(), 1u);
}

TEST(ChunkIndex, FindsThePlacesOfTheSearchOnlyWhenItUsesThem)
{
    const std::string chunk = "ab<span x\r\nclass=y";
    ChunkIndex index;
    index.Build(chunk, LineEnds::Classic(), nullptr);
    EXPECT_TRUE(index.Places().empty());

    const HeaderSearch search({"<span"});
    index.Build(chunk, LineEnds::Classic(), &search);
    ASSERT_FALSE(index.Places().empty());
    std::vector<HeaderSearch::Place> direct;
    search.PlacesIn(chunk, 0, chunk.size() - 2, direct);
    EXPECT_EQ(std::vector(index.Places().begin(), index.Places().end()), direct);
}

} // namespace
} // namespace vendrik
