#include "engine/CleaningRun.h"

#include "engine/Error.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace vendrik {
namespace {

using test::ReadBytes;
using test::RecordingSink;
using test::TempDir;
using test::WriteBytes;
using Calls = std::vector<std::string>;

const std::string kLetters100(100, 'q');

// The message of the vendrik::Error that `run` throws, or "" when it throws none.
std::string ErrorOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const Error& error) {
        return error.what();
    }
    return "";
}

class CleaningRunTest : public testing::Test {
protected:
    std::string Run(const std::string& input, const HeaderList& headers = {})
    {
        WriteBytes(m_in, input);
        RunCleaning(m_in, m_out, headers, m_sink);
        return ReadBytes(m_out);
    }

    TempDir m_dir;
    std::string m_in = m_dir / "in.htm";
    std::string m_out = m_dir / "out.htm";
    RecordingSink m_sink;
};

TEST_F(CleaningRunTest, CopiesLinesAndReportsBlocksInOrder)
{
    const std::string input = kLetters100 + "\r\n" + kLetters100 + "\r\n" + kLetters100 + "\r\n";
    EXPECT_EQ(Run(input), input);
    EXPECT_EQ(m_sink.calls, (Calls{"show", "max 2", "pos 1", "pos 2", "pos 2", "close"}));
}

TEST_F(CleaningRunTest, StopsAtByte26)
{
    const std::string lines = kLetters100 + "\r\n" + kLetters100 + "\r\n" + std::string(50, 'q');
    EXPECT_EQ(Run(lines + "\x1a" + std::string(200, 'q')), lines + "\r\n");
    EXPECT_EQ(m_sink.calls, (Calls{"show", "max 3", "pos 1", "pos 2", "pos 2", "close"}));
}

TEST_F(CleaningRunTest, RewritesLineEndsAsCrLf)
{
    EXPECT_EQ(Run("x\ry\nz\r\n\r\nlast"), "x\r\ny\nz\r\n\r\nlast\r\n");
}

TEST_F(CleaningRunTest, PositionReachesMaximumOnceAllIsFetched)
{
    Run(std::string(998, 'z') + "\r\n");
    EXPECT_EQ(m_sink.calls, (Calls{"show", "max 7", "pos 7", "close"}));
}

TEST_F(CleaningRunTest, EmptyInputGivesEmptyOutput)
{
    WriteBytes(m_out, "old");
    EXPECT_EQ(Run(""), "");
    EXPECT_EQ(m_sink.calls, (Calls{"show", "max 0", "close"}));
}

TEST_F(CleaningRunTest, LongerOldOutputLeavesNoBytesBehind)
{
    WriteBytes(m_out, std::string(10000, 'o'));
    EXPECT_EQ(Run("<p class=x>new</p>", {"class="}), "<p >new</p>\r\n");
}

TEST_F(CleaningRunTest, LookAheadToTheEndStillWritesTheLine)
{
    EXPECT_EQ(Run("a<span\r\nb\r\nc", {"<span"}), "a\r\n");
    EXPECT_EQ(m_sink.calls, (Calls{"show", "max 0", "pos 0", "close"}));
}

TEST_F(CleaningRunTest, ValueSearchLooksAtTheNextLineStart)
{
    // The line ends exactly at a block edge. Cutting a value asks whether the input goes on,
    // which looks at the first byte of the next block.
    const std::string input = "<span>" + std::string(120, 'x') + "\r\n" + std::string(200, 'y');
    Run(input, {});
    EXPECT_EQ(m_sink.Positions(), (std::vector<std::int64_t>{1, 2}));
    m_sink.calls.clear();
    Run(input, {"<span"});
    EXPECT_EQ(m_sink.Positions(), (std::vector<std::int64_t>{2, 2}));
}

TEST_F(CleaningRunTest, SinkErrorEndsTheRunButClosesEverything)
{
    m_sink.failOnMaximum = true;
    WriteBytes(m_in, "line\r\n");
    EXPECT_EQ(ErrorOf([&] { RunCleaning(m_in, m_out, {}, m_sink); }), "refused");
    EXPECT_EQ(m_sink.calls, (Calls{"show", "max 0", "close"}));
    // Both files were released: a second run may write the same output.
    RecordingSink second;
    RunCleaning(m_in, m_out, {}, second);
    EXPECT_EQ(ReadBytes(m_out), "line\r\n");
}

TEST_F(CleaningRunTest, MissingInputTouchesNothing)
{
    WriteBytes(m_out, "keep me");
    const std::string missing = m_dir / "missing.htm";
    EXPECT_EQ(ErrorOf([&] { RunCleaning(missing, m_out, {}, m_sink); }),
              "Cannot open file " + missing);
    EXPECT_EQ(ReadBytes(m_out), "keep me");
    EXPECT_TRUE(m_sink.calls.empty());
}

TEST_F(CleaningRunTest, MissingInputCreatesNoOutput)
{
    EXPECT_FALSE(ErrorOf([&] { RunCleaning(m_dir / "missing.htm", m_out, {}, m_sink); }).empty());
    EXPECT_FALSE(std::filesystem::exists(m_out));
}

TEST_F(CleaningRunTest, RelativeOutputNameFollowsTheCurrentDirectory)
{
    WriteBytes(m_in, "a\r\n");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.Path());
    RunCleaning(m_in, "relative.htm", {}, m_sink);
    std::filesystem::current_path(before);
    EXPECT_EQ(ReadBytes(m_dir / "relative.htm"), "a\r\n");
}

TEST_F(CleaningRunTest, WriteErrorKeepsWhatWasWrittenAndIsReported)
{
    const std::string input(5000, 'w');
    WriteBytes(m_in, input);
    // A file-size limit makes the disk refuse bytes past the first 1000, as a full disk would.
    test::ChildSetup limited;
    limited.fileSizeLimit = 1000;
    const std::string outcome = test::OutcomeInChild(limited, [&] {
        RecordingSink sink;
        RunCleaning(m_in, m_out, {}, sink);
        return std::string("no error");
    });
    EXPECT_EQ(outcome, "Stream write error");
    EXPECT_EQ(ReadBytes(m_out), input.substr(0, 1000));
}

// Outputs that must be refused. Each leaves the input and any existing output as they were,
// still reads the input through, and ends in "Cannot create file <name>".
struct RefusedOutput {
    const char* name;
    std::function<std::string(const TempDir& dir, const std::string& input)> prepare;
};

void PrintTo(const RefusedOutput& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedOutputTest : public testing::TestWithParam<RefusedOutput> {};

TEST_P(RefusedOutputTest, LeavesEverythingAsItWas)
{
    TempDir dir;
    const std::string input = dir / "in.htm";
    const std::string original = "<p class=x>keep</p>\r\n";
    WriteBytes(input, original);
    const std::string output = GetParam().prepare(dir, input);
    const std::string outputBefore = ReadBytes(output);

    RecordingSink sink;
    EXPECT_EQ(ErrorOf([&] { RunCleaning(input, output, {"class="}, sink); }),
              "Cannot create file " + output);
    EXPECT_EQ(ReadBytes(input), original);
    EXPECT_EQ(ReadBytes(output), outputBefore);
    EXPECT_EQ(sink.calls, (Calls{"show", "max 0", "pos 0", "close"}));
}

const RefusedOutput kRefusedOutputs[] = {
    {"TheInputItself", [](const TempDir&, const std::string& input) { return input; }},
    {"TheInputSpelledOtherwise",
     [](const TempDir& dir, const std::string&) { return dir / "./in.htm"; }},
    {"HardLinkToTheInput",
     [](const TempDir& dir, const std::string& input) {
         std::filesystem::create_hard_link(input, dir / "link.htm");
         return dir / "link.htm";
     }},
    {"SymlinkToTheInput",
     [](const TempDir& dir, const std::string& input) {
         std::filesystem::create_symlink(input, dir / "link.htm");
         return dir / "link.htm";
     }},
    {"Folder",
     [](const TempDir& dir, const std::string&) {
         std::filesystem::create_directory(dir / "out.htm");
         return dir / "out.htm";
     }},
    {"FifoWithoutReader",
     [](const TempDir& dir, const std::string&) {
         mkfifo((dir / "fifo").c_str(), 0600);
         return dir / "fifo";
     }},
    {"Device", [](const TempDir&, const std::string&) { return std::string("/dev/null"); }},
    {"MissingFolder", [](const TempDir& dir, const std::string&) { return dir / "no/out.htm"; }},
    {"EmptyName", [](const TempDir&, const std::string&) { return std::string(); }},
};

INSTANTIATE_TEST_SUITE_P(Outputs, RefusedOutputTest, testing::ValuesIn(kRefusedOutputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RefusedOutput, FileLockedByAnotherProgram)
{
    TempDir dir;
    const std::string input = dir / "in.htm";
    const std::string output = dir / "out.htm";
    WriteBytes(input, "new\r\n");
    WriteBytes(output, "busy");
    {
        const test::WriteLockHolder otherProgram(output);
        ASSERT_TRUE(otherProgram.Locked());
        RecordingSink sink;
        EXPECT_EQ(ErrorOf([&] { RunCleaning(input, output, {}, sink); }),
                  "Cannot create file " + output);
    }
    EXPECT_EQ(ReadBytes(output), "busy");
}

TEST(RefusedOutput, ReadOnlyFile)
{
    TempDir dir;
    const std::string input = dir / "in.htm";
    const std::string output = dir / "out.htm";
    WriteBytes(input, "new\r\n");
    WriteBytes(output, "read only");
    chmod(dir.Path().c_str(), 0777);
    chmod(input.c_str(), 0644);
    chmod(output.c_str(), 0444);
    test::ChildSetup unprivileged;
    unprivileged.unprivileged = true;
    const std::string outcome = test::OutcomeInChild(unprivileged, [&] {
        RecordingSink sink;
        RunCleaning(input, output, {}, sink);
        return std::string("no error");
    });
    EXPECT_EQ(outcome, "Cannot create file " + output);
    EXPECT_EQ(ReadBytes(output), "read only");
}

// Inputs that cannot be opened: the run ends before it touches the output or shows progress.
struct RefusedInput {
    const char* name;
    std::function<std::string(const TempDir& dir)> prepare;
};

void PrintTo(const RefusedInput& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedInputTest : public testing::TestWithParam<RefusedInput> {};

TEST_P(RefusedInputTest, EndsBeforeAnythingIsTouched)
{
    TempDir dir;
    const std::string output = dir / "out.htm";
    WriteBytes(output, "previous result");
    const std::string input = GetParam().prepare(dir);
    RecordingSink sink;
    EXPECT_EQ(ErrorOf([&] { RunCleaning(input, output, {}, sink); }), "Cannot open file " + input);
    EXPECT_EQ(ReadBytes(output), "previous result");
    EXPECT_TRUE(sink.calls.empty());
}

const RefusedInput kRefusedInputs[] = {
    {"Missing", [](const TempDir& dir) { return dir / "missing.htm"; }},
    {"Folder",
     [](const TempDir& dir) {
         std::filesystem::create_directory(dir / "in.htm");
         return dir / "in.htm";
     }},
    {"FifoWithoutWriter",
     [](const TempDir& dir) {
         mkfifo((dir / "fifo").c_str(), 0600);
         return dir / "fifo";
     }},
    {"Device", [](const TempDir&) { return std::string("/dev/zero"); }},
    {"EmptyName", [](const TempDir&) { return std::string(); }},
};

INSTANTIATE_TEST_SUITE_P(Inputs, RefusedInputTest, testing::ValuesIn(kRefusedInputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RefusedInput, FileBeingWrittenByAnotherRun)
{
    TempDir dir;
    const std::string input = dir / "in.htm";
    WriteBytes(input, "x\r\n");
    const test::WriteLockHolder otherRun(input);
    ASSERT_TRUE(otherRun.Locked());
    RecordingSink sink;
    EXPECT_EQ(ErrorOf([&] { RunCleaning(input, dir / "out.htm", {}, sink); }),
              "Cannot open file " + input);
}

TEST(CleanStream, ReadErrorEndsTheInputAndIsReported)
{
    test::MemorySource source("one\r\ntwo\r\n", 1 << 20, 6);
    test::MemorySink sink;
    RecordingSink progress;
    const StreamOutcome outcome = CleanStream(source, &sink, {}, progress);
    EXPECT_TRUE(outcome.readFailed);
    EXPECT_FALSE(outcome.writeFailed);
    EXPECT_EQ(sink.bytes, "one\r\nt\r\n");
    EXPECT_EQ(progress.calls.back(), "close");
}

} // namespace
} // namespace vendrik
