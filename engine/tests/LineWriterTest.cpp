#include "engine/cleaning/LineWriter.h"

#include "testsupport/NamedRow.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <new>
#include <string_view>
#include <string>

namespace vendrik {
namespace {

using test::MemorySink;

TEST(LineWriter, EndsEveryLineWithCrLfAndKeepsLongLinesWhole)
{
    MemorySink sink;
    LineWriter writer(&sink);
    // Three bytes longer than a whole buffer, so this line cannot fit in one.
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
    // Line ends count too: 2 + 2 + 2 + 1, the empty third line adding its CR LF and the last one
    // only its letter.
    EXPECT_EQ(writer.BytesTaken(), 7);
}

TEST(LineWriter, StopsWritingAfterAFailedWrite)
{
    // The sink keeps the first four bytes and then refuses, so the later line must leave no trace.
    MemorySink sink(4);
    LineWriter writer(&sink);
    writer.WriteLine(std::string(LineWriter::kBufferSize, 'x'));
    writer.WriteLine("more");
    EXPECT_FALSE(writer.Flush());
    EXPECT_TRUE(writer.WriteFailed());
    EXPECT_EQ(sink.bytes, "xxxx");
}

// Twelve lines fill three buffers; the first two are written on the worker, the last by
// Flush() in the caller's thread. A write that throws comes out of the writer in the caller's
// thread, and nothing after the failed buffer reaches the sink.
class ThrowingWriteTest : public testing::TestWithParam<int> {};

TEST_P(ThrowingWriteTest, ComesOutOfTheWriterAndEndsTheWriting)
{
    const std::string line(LineWriter::kBufferSize / 4 - 2, 'x');
    const std::string buffer = line + "\r\n" + line + "\r\n" + line + "\r\n" + line + "\r\n";
    const int throwingWrite = GetParam();
    test::ThrowingSink sink(throwingWrite);
    LineWriter writer(&sink);
    bool threw = false;
    try {
        for (int i = 0; i < 12; ++i) {
            writer.WriteLine(line);
        }
        writer.Flush();
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    EXPECT_TRUE(threw);
    EXPECT_TRUE(writer.WriteFailed());
    writer.WriteLine("late");
    EXPECT_FALSE(writer.Flush());
    std::string written;
    // The write that throws is expected to leave nothing behind: with 3 as the parameter two
    // buffers arrive, with 1 none.
    for (int i = 1; i < throwingWrite; ++i) {
        written += buffer;
    }
    EXPECT_EQ(sink.bytes, written);
}

INSTANTIATE_TEST_SUITE_P(LineWriter, ThrowingWriteTest, testing::Values(1, 2, 3),
                         test::RowName());

// A watcher that reads the second half of each buffer ahead, recording what it is shown.
class HalvingWatcher final : public ByteWatcher {
public:
    void Watch(std::string_view bytes) override { seen += bytes; }
    std::size_t SplitAt(std::string_view bytes) override { return bytes.size() / 2; }
    void WatchAhead(std::string_view back) override { ahead = std::string(back); }
    void Join(std::string_view back) override
    {
        EXPECT_EQ(ahead, back) << "joined before it was read ahead";
        seen += back;
        ++joined;
    }

    std::string seen;
    std::string ahead;
    int joined = 0;
};

// The watcher reads on a thread of its own, with the end of each full buffer read ahead, or
// on the writer's thread before the sink, whole buffers; on any machine, as the writer is told.
struct WatchCase : test::NamedRow {
    bool watchAlone;
    int joined;
};

class WatchTest : public testing::TestWithParam<WatchCase> {};

TEST_P(WatchTest, WatcherSeesEveryByteInOrderWithTheEndsItReadAhead)
{
    const WatchCase& c = GetParam();
    MemorySink sink;
    HalvingWatcher watcher;
    LineWriter writer(&sink, &watcher, c.watchAlone);
    // Four lines fill a buffer.
    for (int i = 0; i < 10; ++i) {
        writer.WriteLine(std::string(LineWriter::kBufferSize / 4 - 2, static_cast<char>('a' + i)));
    }
    EXPECT_TRUE(writer.Flush());
    EXPECT_EQ(watcher.seen, sink.bytes);
    EXPECT_EQ(watcher.joined, c.joined);
}

const WatchCase kWatchCases[] = {
    // The full buffers; the last one is watched whole by Flush().
    {"OnAThreadOfItsOwn", true, 2},
    {"OnTheWritersThread", false, 0},
};

INSTANTIATE_TEST_SUITE_P(LineWriter, WatchTest, testing::ValuesIn(kWatchCases), test::RowName());

TEST(LineWriter, OutputThatIsNotOpenTakesLinesSilently)
{
    LineWriter writer(nullptr);
    writer.WriteLine("dropped");
    EXPECT_TRUE(writer.Flush());
}

} // namespace
} // namespace vendrik
