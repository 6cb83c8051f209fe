#include "engine/LineWriter.h"

#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace vendrik {
namespace {

using test::MemorySink;

TEST(LineWriter, EndsEveryLineWithCrLfAndKeepsLongLinesWhole)
{
    MemorySink sink;
    LineWriter writer(&sink);
    const std::string longLine(LineWriter::kBufferSize + 3, 'l');
    writer.WriteLine("a");
    writer.WriteLine("");
    writer.WriteLine(longLine);
    writer.WriteLine("b");
    EXPECT_TRUE(writer.Flush());
    EXPECT_EQ(sink.bytes, "a\r\n\r\n" + longLine + "\r\nb\r\n");
}

TEST(LineWriter, WritesTheLineEndItIsGivenAndCountsEveryByte)
{
    MemorySink sink;
    LineWriter writer(&sink);
    writer.WriteLine("a", "\n");
    writer.WriteLine("b", "\r");
    writer.WriteLine("", "\r\n");
    writer.WriteLine("c", "");
    EXPECT_TRUE(writer.Flush());
    EXPECT_EQ(sink.bytes, "a\nb\r\r\nc");
    EXPECT_EQ(writer.BytesTaken(), 7);
}

TEST(LineWriter, StopsWritingAfterAFailedWrite)
{
    MemorySink sink(4);
    LineWriter writer(&sink);
    writer.WriteLine(std::string(LineWriter::kBufferSize, 'x'));
    writer.WriteLine("more");
    EXPECT_FALSE(writer.Flush());
    EXPECT_TRUE(writer.WriteFailed());
    EXPECT_EQ(sink.bytes, "xxxx");
}

TEST(LineWriter, OutputThatIsNotOpenTakesLinesSilently)
{
    LineWriter writer(nullptr);
    writer.WriteLine("dropped");
    EXPECT_TRUE(writer.Flush());
}

} // namespace
} // namespace vendrik
