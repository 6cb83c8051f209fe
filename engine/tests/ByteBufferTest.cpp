#include "engine/base/ByteBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace vendrik {
namespace {

TEST(ByteBuffer, ErasesFromEitherSideAndGrowsAfterwards)
{
    ByteBuffer buffer;
    buffer.Assign("0123456789");
    buffer.Erase(1, 2); // the front part moves
    EXPECT_EQ(buffer.View(), "03456789");
    buffer.Erase(5, 2); // the back part moves
    EXPECT_EQ(buffer.View(), "034569");
    buffer.Erase(0, 0);
    buffer.Append(std::string(100, 'x')); // grows into the room freed at the front, then beyond
    EXPECT_EQ(buffer.View(), "034569" + std::string(100, 'x'));
    buffer.Erase(0, 106);
    EXPECT_TRUE(buffer.Empty());
}

TEST(ByteBuffer, TakesBytesOfItsOwn)
{
    ByteBuffer buffer;
    buffer.Assign("abcdef");
    buffer.Erase(0, 1);
    buffer.Append(buffer.View().substr(1, 2)); // "cd", from a buffer that grows
    EXPECT_EQ(buffer.View(), "bcdefcd");
    buffer.Assign(buffer.View().substr(2, 3));
    EXPECT_EQ(buffer.View(), "def");
    buffer.Assign(buffer.View().substr(0, 2));
    EXPECT_EQ(buffer.View(), "de");

    ByteBuffer other;
    swap(buffer, other);
    EXPECT_TRUE(buffer.Empty());
    EXPECT_EQ(other.View(), "de");
    buffer = std::move(other);
    EXPECT_EQ(buffer.View(), "de");
}

} // namespace
} // namespace vendrik
