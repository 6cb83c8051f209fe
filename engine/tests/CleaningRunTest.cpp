/*
 * Checks the cleaning of one file into another on a real file system: the cleaned bytes, the
 * progress calls, the error text, and which files remain in the folder afterwards. Most tests
 * build a TempDir, seed an input and often an old output, call RunCleaning, and then compare bytes
 * and names. Runs that need a changed umask, resource limit or user go through OutcomeInChild,
 * which hands back the text returned or the error message. Tables of rows derived from NamedRow
 * feed the parameterised suites, where a callback arranges the one circumstance that differs. The
 * last tests call CleanStream directly on in-memory sources and sinks, where pieces, sizes and
 * read errors can be set exactly.
 */
#include "engine/CleaningRun.h"

#include "engine/base/Error.h"
#include "engine/reading/LineReader.h"
#include "testsupport/NamedRow.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vendrik {
namespace {

using test::ReadBytes;
using test::RecordingSink;
using test::TempDir;
using test::WriteBytes;
using Calls = std::vector<std::string>;

// With "\r\n" such a line takes 102 bytes, so successive lines end at 102, 204 and 306, off the
// 128-byte steps in which progress is counted.
const std::string kLetters100(100, 'q');

// The message of the vendrik::Error that `run` throws, or "" when it throws none.
std::string ErrorOf(const std::function<void()>& run)
{
    // Only Error is caught. An exception of another type passes through and fails the test instead
    // of being compared as a message.
    try {
        run();
    } catch (const Error& error) {
        return error.what();
    }
    return "";
}

class CleaningRunTest : public testing::Test {
protected:
    // Whatever a test put in m_out beforehand is still there when the run starts, so a test can
    // seed an old output and then call this.
    std::string Run(const std::string& input, const HeaderList& headers = {})
    {
        WriteBytes(m_in, input);
        RunCleaning(m_in, m_out, headers, m_sink);
        return ReadBytes(m_out);
    }

    // Must stay the first member: m_in and m_out are built from it, and members are initialised in
    // the order of their declaration.
    TempDir m_dir;
    std::string m_in = m_dir / "in.htm";
    std::string m_out = m_dir / "out.htm";
    RecordingSink m_sink;
};

TEST_F(CleaningRunTest, CopiesLinesAndReportsBlocksInOrder)
{
    // 3 * 102 = 306 bytes, and 306 / 128 gives the maximum of 2. The first line ends in block 1
    // and the second, at byte 204, in block 2. The third ends at 306, past two whole blocks, yet
    // the position stays at 2 and does not pass the maximum.
    const std::string input = kLetters100 + "\r\n" + kLetters100 + "\r\n" + kLetters100 + "\r\n";
    EXPECT_EQ(Run(input), input);
    EXPECT_EQ(m_sink.calls, (Calls{"show", "max 2", "pos 1", "pos 2", "pos 2", "close"}));
}

TEST_F(CleaningRunTest, StopsAtByte26)
{
    // 102 + 102 + 50 = 254 bytes precede byte 26, so it lies in the second block and the position
    // ends at 2. The maximum comes from the file's whole size, 254 + 1 + 200 = 455 bytes, and 455
    // / 128 gives 3, which this run does not reach. The last line gains a line end it did not
    // have.
    const std::string lines = kLetters100 + "\r\n" + kLetters100 + "\r\n" + std::string(50, 'q');
    EXPECT_EQ(Run(lines + "\x1a" + std::string(200, 'q')), lines + "\r\n");
    EXPECT_EQ(m_sink.calls, (Calls{"show", "max 3", "pos 1", "pos 2", "pos 2", "close"}));
}

TEST_F(CleaningRunTest, RewritesLineEndsAsCrLf)
{
    // Covers a lone CR, a lone LF, a CR LF that must count as one line end, an empty line that
    // must survive, and a last line without an end.
    EXPECT_EQ(Run("x\ry\nz\r\n\r\nlast"), "x\r\ny\nz\r\n\r\nlast\r\n");
}

TEST_F(CleaningRunTest, PositionReachesMaximumOnceAllIsFetched)
{
    // 998 + 2 = 1000 bytes make 1000 / 128 = 7 whole blocks. The single line needs the whole file,
    // so its one position is already the maximum.
    Run(std::string(998, 'z') + "\r\n");
    EXPECT_EQ(m_sink.calls, (Calls{"show", "max 7", "pos 7", "close"}));
}

TEST_F(CleaningRunTest, EmptyInputGivesEmptyOutput)
{
    // The seeded bytes show that an empty result really replaces the old output. With no line to
    // write there is no "pos" call between the maximum and the close.
    WriteBytes(m_out, "old");
    EXPECT_EQ(Run(""), "");
    EXPECT_EQ(m_sink.calls, (Calls{"show", "max 0", "close"}));
}

TEST_F(CleaningRunTest, LongerOldOutputLeavesNoBytesBehind)
{
    WriteBytes(m_out, std::string(10000, 'o'));
    // The cut covers "class=x" and stops before the ">", so the blank in front of it stays: "<p
    // >".
    EXPECT_EQ(Run("<p class=x>new</p>", {"class="}), "<p >new</p>\r\n");
}

TEST_F(CleaningRunTest, LookAheadToTheEndStillWritesTheLine)
{
    // The "<span" tag is never closed, so the cut runs through the next two lines to the end of
    // the input. The "a" in front of it must still come out as a line. The 12 bytes fill no block,
    // hence maximum and position 0.
    EXPECT_EQ(Run("a<span\r\nb\r\nc", {"<span"}), "a\r\n");
    EXPECT_EQ(m_sink.calls, (Calls{"show", "max 0", "pos 0", "close"}));
}

TEST_F(CleaningRunTest, ValueSearchLooksAtTheNextLineStart)
{
    // The line ends exactly at a block edge. Cutting a value asks whether the input goes on,
    // which looks at the first byte of the next block.
    const std::string input = "<span>" + std::string(120, 'x') + "\r\n" + std::string(200, 'y');
    // The first line has 6 + 120 + 2 = 128 bytes, exactly one block. With no header to look for,
    // it is written with only block 1 fetched, so the positions are 1 and then 328 / 128 = 2.
    Run(input, {});
    EXPECT_EQ(m_sink.Positions(), (std::vector<std::int64_t>{1, 2}));
    // The sink keeps adding to its calls. Without this the first run's positions would stand in
    // front of the second run's.
    m_sink.calls.clear();
    Run(input, {"<span"});
    EXPECT_EQ(m_sink.Positions(), (std::vector<std::int64_t>{2, 2}));
}

TEST_F(CleaningRunTest, SinkErrorEndsTheRunButClosesEverything)
{
    // The sink records "max 0" and then throws. The run passes the error on, but "close" must
    // still follow, with no position in between.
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
    // The input has to be opened before the output is touched or the sink is shown. In the other
    // order the old text or the empty call list would be lost.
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
    // The current directory belongs to the whole process, so it is saved here and put back before
    // the check. Otherwise the tests that follow would run inside a folder that is about to be
    // deleted.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.Path());
    RunCleaning(m_in, "relative.htm", {}, m_sink);
    std::filesystem::current_path(before);
    EXPECT_EQ(ReadBytes(m_dir / "relative.htm"), "a\r\n");
}

TEST_F(CleaningRunTest, OutputTakesTheOldOnesModeAndLeavesNoOtherFile)
{
    WriteBytes(m_out, "old");
    // 0640 is set explicitly so that the check does not depend on the umask the tests run under.
    // The new file has to take these bits over from the one it replaces.
    std::filesystem::permissions(m_out, std::filesystem::perms(0640));
    EXPECT_EQ(Run("new"), "new\r\n");
    EXPECT_EQ(std::filesystem::status(m_out).permissions(), std::filesystem::perms(0640));
    // The exact set of names also shows that no temporary file was left beside the output.
    EXPECT_EQ(test::NamesIn(m_dir.Path()), (std::set<std::string>{"in.htm", "out.htm"}));
}

// Outputs left pending take their places only together, when placed; one never placed leaves
// its old file and no trace.
TEST_F(CleaningRunTest, PendingOutputsAreInPlaceOnlyOncePlacedTogether)
{
    WriteBytes(m_in, "<span>new");
    const std::string outputs[3] = {m_dir / "a.htm", m_dir / "b.htm", m_dir / "c.htm"};
    for (const std::string& output : outputs) {
        WriteBytes(output, "old");
    }
    PendingOutput pending[3];
    for (int i = 0; i < 3; ++i) {
        // Given a PendingOutput, the run finishes without placing its result, so the output's name
        // must still show the old bytes when it returns.
        RunCleaning(m_in, outputs[i], {"<span"}, m_sink, {}, {}, &pending[i]);
        EXPECT_EQ(ReadBytes(outputs[i]), "old");
    }
    // The middle output is left out on purpose, to show that placing some of the outputs does not
    // bring along one that was not named.
    PendingOutput* const placed[2] = {&pending[0], &pending[2]};
    PlaceOutputs(placed);
    // Assigning an empty PendingOutput drops the unplaced result. It has to happen before the
    // names are compared below, which would show anything left of it.
    pending[1] = PendingOutput();
    EXPECT_EQ(ReadBytes(outputs[0]), "new\r\n");
    EXPECT_EQ(ReadBytes(outputs[1]), "old");
    EXPECT_EQ(ReadBytes(outputs[2]), "new\r\n");
    for (const PendingOutput* output : placed) {
        // The result is asked of each output after the placing: no failure, and an empty warning
        // about syncing.
        EXPECT_FALSE(output->Failure().has_value());
        EXPECT_EQ(output->SyncWarning(), "");
    }
    EXPECT_EQ(test::NamesIn(m_dir.Path()),
              (std::set<std::string>{"in.htm", "a.htm", "b.htm", "c.htm"}));
}

TEST_F(CleaningRunTest, NewOutputGetsTheUsualMode)
{
    WriteBytes(m_in, "new");
    test::ChildSetup setup;
    // A new file starts from 0666, and 0666 without the bits of 027 is 0640. The umask applies to
    // a whole process, so it is set for a child only.
    setup.umask = 027;
    EXPECT_EQ(test::OutcomeInChild(setup, [&] {
                  RunCleaning(m_in, m_out, {}, m_sink);
                  return std::string("ok");
              }),
              "ok");
    EXPECT_EQ(ReadBytes(m_out), "new\r\n");
    EXPECT_EQ(std::filesystem::status(m_out).permissions(), std::filesystem::perms(0640));
}

TEST_F(CleaningRunTest, SymlinkedOutputStaysALinkAndItsTargetIsReplaced)
{
    std::filesystem::create_directory(m_dir / "real");
    WriteBytes(m_dir / "real/out.htm", "old");
    std::filesystem::create_symlink("real/out.htm", m_out);
    EXPECT_EQ(Run("<span>new</span>", {"<span", "</span"}), "new\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(m_out));
    EXPECT_EQ(test::NamesIn(m_dir / "real"), std::set<std::string>{"out.htm"});
}

// A run that fails leaves the old output byte for byte, or no output where there was none, and
// no other file beside it.
struct FailedRun : test::NamedRow {
    // Decides both the setup and the expectation: afterwards the output holds "previous result",
    // or ReadBytes gives "<missing>".
    bool oldOutput;
    std::string error; // %i for the input's path
    // Called once, after the files are written and before the run. It may set limits in `setup` or
    // a trigger in `sink`.
    std::function<void(const std::string& input, RecordingSink& sink, test::ChildSetup& setup)> arrange;
};

class FailedRunTest : public testing::TestWithParam<FailedRun> {};

// Large enough to be read in several pieces, so that a change after the first line is seen.
std::string ManyLines()
{
    std::string text;
    // The bound follows the reader's chunk size, so the text stays longer than two chunks if that
    // constant changes. The counter makes the lines differ from one another.
    for (int i = 0; text.size() < 2 * LineReader::kDefaultChunkSize; ++i) {
        text += "<p class=x>line " + std::to_string(i) + "</p>\r\n";
    }
    return text;
}

TEST_P(FailedRunTest, LeavesTheOldOutputAsItWas)
{
    const FailedRun& row = GetParam();
    TempDir dir;
    const std::string input = dir / "in.htm";
    const std::string output = dir / "out.htm";
    WriteBytes(input, ManyLines());
    if (row.oldOutput) {
        WriteBytes(output, "previous result");
    }
    // Taken after the seeding and before the run, so a leftover temporary file or a newly created
    // output shows up as a difference.
    const std::set<std::string> namesBefore = test::NamesIn(dir.Path());
    RecordingSink sink;
    test::ChildSetup setup;
    row.arrange(input, sink, setup);

    std::string expected = row.error;
    // The test folder's path is known only at run time, so the table carries a two-character
    // marker that is replaced by it here.
    if (const auto at = expected.find("%i"); at != std::string::npos) {
        expected.replace(at, 2, input);
    }
    // The file size limit of some rows would hit later tests if it were set in this process, so
    // the run happens in a child and its message comes back as a string.
    EXPECT_EQ(test::OutcomeInChild(setup, [&] {
                  RunCleaning(input, output, {"class="}, sink);
                  return std::string("no error");
              }),
              expected);
    EXPECT_EQ(ReadBytes(output), row.oldOutput ? "previous result" : "<missing>");
    EXPECT_EQ(test::NamesIn(dir.Path()), namesBefore);
}

// Rows fill the NamedRow base first and then the members in order. The two write errors differ
// only in whether an old output exists, and their limit of 1000 bytes lies far below what
// ManyLines() produces, so the write fails part way.
const FailedRun kFailedRuns[] = {
    {"WriteErrorWithOldOutput", true, "Stream write error: File too large",
     [](const std::string&, RecordingSink&, test::ChildSetup& setup) { setup.fileSizeLimit = 1000; }},
    {"WriteErrorWithoutOldOutput", false, "Stream write error: File too large",
     [](const std::string&, RecordingSink&, test::ChildSetup& setup) { setup.fileSizeLimit = 1000; }},
    {"InputCutShortDuringTheRun", true, "Stream read error: %i was changed by another program",
     [](const std::string& input, RecordingSink& sink, test::ChildSetup&) {
         // Fires when the first position is reported, when the input is open but, being longer
         // than two chunks, not yet read to its end. The path is captured by value because the
         // callback outlives the arranging call.
         sink.onFirstPosition = [input] { std::filesystem::resize_file(input, 1000); };
     }},
    {"InputRewrittenDuringTheRun", true, "Stream read error: %i was changed by another program",
     [](const std::string& input, RecordingSink& sink, test::ChildSetup&) {
         // Ten bytes are overwritten by ten others, so the size stays the same and a check of the
         // size alone would miss the change. Opening for both reading and writing keeps the rest
         // of the file, and the stream closes, and so flushes, before the run goes on.
         sink.onFirstPosition = [input] {
             std::fstream file(input, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(-10, std::ios::end);
             file.write("XXXXXXXXXX", 10);
         };
     }},
    {"InputGrownDuringTheRun", true, "Stream read error: %i was changed by another program",
     [](const std::string& input, RecordingSink& sink, test::ChildSetup&) {
         // Only bytes after the old end are added, so what the run had expected to read is
         // unchanged. The growth itself must be reported.
         sink.onFirstPosition = [input] {
             std::ofstream(input, std::ios::app | std::ios::binary) << "more\r\n";
         };
     }},
    {"SinkError", true, "refused",
     [](const std::string&, RecordingSink& sink, test::ChildSetup&) { sink.failOnMaximum = true; }},
};

INSTANTIATE_TEST_SUITE_P(Runs, FailedRunTest, testing::ValuesIn(kFailedRuns),
                         test::RowName());

TEST(FailedRun, FullDiskIsReportedWithItsReason)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "small");
    // Mounting needs rights that the tests may not have. The test is then skipped with the reason
    // rather than failed.
    const test::ScopedMount disk("tmpfs", "tmpfs", dir / "small", "size=64k");
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Why();
    }
    // The input lies outside the small file system, so that its own size does not use up the 64k
    // meant for the output.
    const std::string input = dir / "in.htm";
    const std::string output = dir / "small/out.htm";
    // The result has to be larger than the mount can hold. Its length follows
    // LineReader::kDefaultChunkSize, so a much smaller chunk size would let it fit and this test
    // would no longer see the error.
    WriteBytes(input, ManyLines());
    WriteBytes(output, "previous result");
    RecordingSink sink;
    EXPECT_EQ(ErrorOf([&] { RunCleaning(input, output, {}, sink); }),
              "Stream write error: No space left on device");
    EXPECT_EQ(ReadBytes(output), "previous result");
    EXPECT_EQ(test::NamesIn(dir / "small"), std::set<std::string>{"out.htm"});
}

TEST(FailedRun, RunningOutOfMemoryNamesTheInput)
{
    if (test::kShadowMemory) {
        GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit "
                        "leaves";
    }
    TempDir dir;
    const std::string input = dir / "in.htm";
    const std::string output = dir / "out.htm";
    // One line of a gigabyte (sparse, so it costs no disk), far more than the limit below.
    WriteBytes(input, "");
    // 1 << 30 bytes read as zeros and hold no line end, so the reader cannot finish the line early
    // and runs into the limit while gathering it.
    std::filesystem::resize_file(input, std::uintmax_t{1} << 30);
    WriteBytes(output, "previous result");
    test::ChildSetup limited;
    // 256 << 20 is 268435456 bytes, a quarter of the line. It applies to the child only, so this
    // process can still read the files and compare.
    limited.memoryLimit = 256ll << 20;
    EXPECT_EQ(test::OutcomeInChild(limited, [&] {
                  NullProgressSink none;
                  RunCleaning(input, output, {}, none);
                  return std::string("no error");
              }),
              "Out of memory: " + input);
    EXPECT_EQ(ReadBytes(output), "previous result");
}

TEST(FailedRun, TemporaryFilesOfKilledRunsAreRemovedButNotThoseInUseOrOthers)
{
    // Only this user's own temporary files go: of its name pattern, owned by it, and not
    // held by a run that is still writing.
    TempDir dir;
    const std::string user = std::to_string(::geteuid());
    const std::string input = dir / "in.htm";
    WriteBytes(input, "x");
    // The names hold the output's name, the user's id and two numbers. This one fits the pattern,
    // belongs to this user and is not locked, so it is the one that must go in every setting.
    const std::string stale = ".out.htm." + user + "-4242-0.vendrik-tmp";
    const std::string inUse = ".other.htm." + user + "-4243-1.vendrik-tmp";
    // Carries this user's id in its name, but as root it is given to another owner below. The name
    // alone must not be enough to have it deleted.
    const std::string otherUsers = ".theirs.htm." + user + "-4244-2.vendrik-tmp";
    // Lacks the user id in front of the numbers, so it does not fit the pattern and stays.
    const std::string otherPattern = ".out.htm.4242-0.vendrik-tmp";
    // Names another user's id, so it stays although this user owns it. This holds as long as the
    // tests do not themselves run as user 65534.
    const std::string otherUsersPattern = ".out.htm.65534-4245-3.vendrik-tmp";
    for (const std::string& name : {stale, inUse, otherUsers, otherPattern, otherUsersPattern,
                                    std::string(".out.htm.tmp")}) {
        WriteBytes(dir / name, "left behind");
    }
    std::set<std::string> expected{inUse,        otherPattern, otherUsersPattern,
                                   ".out.htm.tmp", "in.htm",     "out.htm"};
    // Only root can give a file away. For other users the file remains their own unlocked
    // leftover, so it is missing from `expected` and must be deleted, although it was made for a
    // different output than out.htm.
    if (test::RunningAsRoot()) {
        ASSERT_EQ(::chown((dir / otherUsers).c_str(), test::kUnprivilegedId,
                          test::kUnprivilegedId),
                  0);
        expected.insert(otherUsers);
    }
    // The lock has to be taken before the run and held until the names are compared. It is what
    // tells a file still being written from one left by a killed run.
    const test::WriteLockHolder holder(dir / inUse, test::LockKind::WholeFile);
    ASSERT_TRUE(holder.Locked());
    NullProgressSink none;
    RunCleaning(input, dir / "out.htm", {}, none);
    EXPECT_EQ(test::NamesIn(dir.Path()), expected);
}

TEST(FailedRun, WithoutProcTheNewOutputStillGoesInPlaceWhole)
{
    // Without /proc an unnamed file cannot be given a name: a hidden named one is used.
    TempDir dir;
    const std::string input = dir / "in.htm";
    const std::string output = dir / "out.htm";
    WriteBytes(input, ManyLines());
    WriteBytes(output, "previous result");
    test::ChildSetup setup;
    setup.withoutProc = true;
    EXPECT_EQ(test::OutcomeInChild(setup, [&] {
                  NullProgressSink none;
                  RunCleaning(input, output, {"class="}, none);
                  return std::string("ok");
              }),
              "ok");
    EXPECT_EQ(ReadBytes(output).substr(0, 14), "<p >line 0</p>");
    EXPECT_EQ(test::NamesIn(dir.Path()), (std::set<std::string>{"in.htm", "out.htm"}));

    // The same child setup, now with a size limit as well, makes the write fail on the path with
    // the named temporary file. The output of the first run then plays the part of the old one.
    setup.fileSizeLimit = 1000;
    EXPECT_EQ(test::OutcomeInChild(setup, [&] {
                  NullProgressSink none;
                  RunCleaning(input, output, {}, none);
                  return std::string("no error");
              }),
              "Stream write error: File too large");
    EXPECT_EQ(ReadBytes(output).substr(0, 14), "<p >line 0</p>");
    // The hidden temporary file has a name here, so it would remain visible if the failed run did
    // not delete it.
    EXPECT_EQ(test::NamesIn(dir.Path()), (std::set<std::string>{"in.htm", "out.htm"}));
}

// An input and an old output that a user without privileges may write, in a folder of the
// output's own that takes no new files: the output can only be rewritten in place.
struct InPlaceOnly {
    // Creates the folder with its usual mode, so that the caller can still put the old output in
    // it. Lock() closes it afterwards.
    explicit InPlaceOnly(const TempDir& dir)
        : locked(dir.Path() / "locked"), input(dir / "in.htm"), output((locked / "out.htm").string())
    {
        std::filesystem::create_directory(locked);
    }
    // Sets the modes, once both files are there.
    void Lock(const TempDir& dir) const
    {
        // The child runs as another user and must be able to pass through the test folder, read
        // the input and write the output.
        std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
        std::filesystem::permissions(input, std::filesystem::perms(0644));
        std::filesystem::permissions(output, std::filesystem::perms(0666));
        // Without write permission on the folder no file can be created in it or renamed into it,
        // so neither kind of temporary file can be put in place there.
        std::filesystem::permissions(locked, std::filesystem::perms(0555));
    }

    // Must be declared before `output`, whose initialiser uses it.
    std::filesystem::path locked;
    std::string input;
    std::string output;
};

TEST(FailedRun, FolderWithoutNewFilesGetsTheOutputRewrittenInPlace)
{
    TempDir dir;
    const InPlaceOnly files(dir);
    const std::string& input = files.input;
    const std::string& output = files.output;
    WriteBytes(input, "<p class=x>new</p>");
    // The old text of 1000 bytes is longer than the new one of 13, so an in-place rewrite that did
    // not shorten the file would leave the rest of the "o"s behind.
    WriteBytes(output, std::string(1000, 'o'));
    files.Lock(dir);
    test::ChildSetup unprivileged;
    unprivileged.unprivileged = true;
    EXPECT_EQ(test::OutcomeInChild(unprivileged, [&] {
                  NullProgressSink none;
                  RunCleaning(input, output, {"class="}, none);
                  return std::string("ok");
              }),
              "ok");
    EXPECT_EQ(ReadBytes(output), "<p >new</p>\r\n");
}

TEST(FailedRun, InPlaceRewriteRefusesAFileThatLooksLikeTheInput)
{
    // In place there is no old file to fall back on: a copy with the input's size and time,
    // as the input seen through another mount would have, is not written.
    TempDir dir;
    const InPlaceOnly files(dir);
    const std::string& input = files.input;
    const std::string& output = files.output;
    WriteBytes(input, "<p class=x>same</p>");
    std::filesystem::copy_file(input, output);
    // Copying gives the output a time of its own, so the input's is set explicitly. Lock()
    // follows, and changing modes leaves the modification time alone.
    std::filesystem::last_write_time(output, std::filesystem::last_write_time(input));
    files.Lock(dir);
    test::ChildSetup unprivileged;
    unprivileged.unprivileged = true;
    EXPECT_EQ(test::OutcomeInChild(unprivileged, [&] {
                  NullProgressSink none;
                  RunCleaning(input, output, {"class="}, none);
                  return std::string("no error");
              }),
              "Cannot create file " + output);
    EXPECT_EQ(ReadBytes(output), "<p class=x>same</p>");
}

// An input in a folder that takes no new files (real/in.htm, writable by all), and the name of
// the same file through a mirror of that folder (mirror/in.htm), which the caller mounts.
struct MirroredInput {
    explicit MirroredInput(const std::string& bytes)
    {
        // The members have their values by now, since default initialisers run before the body.
        // The folder is closed last, because the input could not be created in it afterwards.
        std::filesystem::create_directory(real);
        std::filesystem::create_directory(mirror);
        WriteBytes(input, bytes);
        std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
        std::filesystem::permissions(input, std::filesystem::perms(0666));
        std::filesystem::permissions(real, std::filesystem::perms(0555)); // no new file
    }

    // What cleaning the input into the mirror's name ends with, as another user, for whom the
    // folder takes no new files.
    std::string CleanThroughTheMirror() const
    {
        test::ChildSetup unprivileged;
        unprivileged.unprivileged = true;
        // Run as root, the child would get past the folder's mode and could place a new file
        // there, so the in-place path would not be taken.
        return test::OutcomeInChild(unprivileged, [&] {
            NullProgressSink none;
            RunCleaning(input, output, {"class="}, none);
            return std::string("no error");
        });
    }

    // Declared first because the four paths below are built from it, each pair in order: folders,
    // then the files inside them.
    TempDir dir;
    const std::filesystem::path real = dir.Path() / "real";
    const std::filesystem::path mirror = dir.Path() / "mirror";
    const std::string input = (real / "in.htm").string();
    const std::string output = (mirror / "in.htm").string();
};

TEST(FailedRun, InPlaceRewriteRefusesTheInputThroughAMirrorThatCachesItsStatus)
{
    // The mirror shows the input under another identity, takes no lock from the other side,
    // and keeps the size and time it last saw for a while: only the bytes tell that the old
    // output is the input itself.
    const std::string original = ManyLines();
    const MirroredInput files(original);
    const test::BindfsMirror view(files.real, files.mirror);
    if (!view.Mounted()) {
        GTEST_SKIP() << view.Why();
    }
    // Asking for the size through the mirror is what fills its cache. Without this look it would
    // show the changed time set next, and there would be nothing stale to test.
    ASSERT_EQ(std::filesystem::file_size(files.output), original.size()); // now in its cache
    // The time moves by five seconds behind the mirror's back while the size stays. Size and time
    // then no longer match on the two sides, although both names lead to the same bytes.
    std::filesystem::last_write_time(
        files.input, std::filesystem::last_write_time(files.input) + std::chrono::seconds(5));

    EXPECT_EQ(files.CleanThroughTheMirror(), "Cannot create file " + files.output);
    EXPECT_TRUE(ReadBytes(files.input) == original) << "the input was rewritten";
}

// A mirror whose cache is older than the file behind it: a size, data or attributes of before
// the input was changed. Whatever it shows, the input named through it is never rewritten.
struct StaleMirrorCase : test::NamedRow {
    std::string options; // bindfs's
    bool readFirst;      // the mirror's file read whole before the change, as well as looked at
};

class StaleMirrorTest : public testing::TestWithParam<StaleMirrorCase> {};

TEST_P(StaleMirrorTest, NeverRewritesTheInputInPlace)
{
    const StaleMirrorCase& row = GetParam();
    const MirroredInput files(ManyLines());
    const test::BindfsMirror view(files.real, files.mirror, row.options);
    if (!view.Mounted()) {
        GTEST_SKIP() << view.Why();
    }
    // Looked at (and read) through the mirror, then changed behind it.
    (void)std::filesystem::file_size(files.output);
    if (row.readFirst) {
        (void)ReadBytes(files.output);
    }
    const std::string changed = ManyLines() + "<p class=x>one more line</p>\r\n";
    // The input is writable by all and already exists, so it can be rewritten although its folder
    // takes no new files. The text grows by one line, which makes the size known to the mirror out
    // of date.
    WriteBytes(files.input, changed);

    const std::string outcome = files.CleanThroughTheMirror();
    // rfind with position 0 matches only at the start, so this asks whether the message begins
    // that way and lets further text follow it.
    EXPECT_EQ(outcome.rfind("Cannot create file " + files.output, 0), 0u) << outcome;
    EXPECT_TRUE(ReadBytes(files.input) == changed) << "the input was rewritten: " << outcome;
}

// The rows differ in what may be out of date: the status under default options, the data kept
// after a full read, and attributes held for thirty seconds.
const StaleMirrorCase kStaleMirrorCases[] = {
    {"SizeOfBefore", "", false},
    {"KernelCacheOfBefore", "kernel_cache", true},
    {"AttributesKeptThirtySeconds", "attr_timeout=30", false},
};

INSTANTIATE_TEST_SUITE_P(Mirrors, StaleMirrorTest, testing::ValuesIn(kStaleMirrorCases),
                         test::RowName());

// Outputs that must be refused. Each leaves the input and any existing output as they were, and
// ends in "Cannot create file <name>" before the input is read or the progress shown.
struct RefusedOutput : test::NamedRow {
    // Sets up whatever stands at the output's name and returns that name, which need not exist.
    std::function<std::string(const TempDir& dir, const std::string& input)> prepare;
};

class RefusedOutputTest : public testing::TestWithParam<RefusedOutput> {};

TEST_P(RefusedOutputTest, LeavesEverythingAsItWas)
{
    TempDir dir;
    const std::string input = dir / "in.htm";
    const std::string original = "<p class=x>keep</p>\r\n";
    WriteBytes(input, original);
    const std::string output = GetParam().prepare(dir, input);
    // For a name with no file this is "<missing>", so comparing again after the run also shows
    // that nothing was created there.
    const std::string outputBefore = ReadBytes(output);

    RecordingSink sink;
    // The message carries the name as it was passed in. For the symlink that is the link's name,
    // not that of the input it leads to.
    EXPECT_EQ(ErrorOf([&] { RunCleaning(input, output, {"class="}, sink); }),
              "Cannot create file " + output);
    EXPECT_EQ(ReadBytes(input), original);
    EXPECT_EQ(ReadBytes(output), outputBefore);
    EXPECT_TRUE(sink.calls.empty());
}

// The first four rows reach the input by different names, so comparing the strings would catch
// only the first. The others are not ordinary writable files, or have no place to be created in.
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
         // Opening a FIFO for writing normally waits until a reader appears. The run has to refuse
         // it without waiting, or the test would hang.
         mkfifo((dir / "fifo").c_str(), 0600);
         return dir / "fifo";
     }},
    {"Device", [](const TempDir&, const std::string&) { return std::string("/dev/null"); }},
    {"MissingFolder", [](const TempDir& dir, const std::string&) { return dir / "no/out.htm"; }},
    {"EmptyName", [](const TempDir&, const std::string&) { return std::string(); }},
    {"FileWithoutWriteBits",
     [](const TempDir& dir, const std::string&) {
         WriteBytes(dir / "out.htm", "read only, even for the administrator");
         // Root may write a file whatever its mode says, so the refusal has to come from looking
         // at the write bits and not from a failed open.
         std::filesystem::permissions(dir / "out.htm", std::filesystem::perms(0444));
         return dir / "out.htm";
     }},
};

INSTANTIATE_TEST_SUITE_P(Outputs, RefusedOutputTest, testing::ValuesIn(kRefusedOutputs),
                         test::RowName());

TEST(RefusedOutput, TheInputThroughABindMount)
{
    // A bind mount keeps the device and inode: the same file, refused as such.
    TempDir dir;
    std::filesystem::create_directory(dir / "input");
    std::filesystem::create_directory(dir / "view");
    const std::string input = dir / "input/in.htm";
    WriteBytes(input, "<p class=x>keep</p>\r\n");
    {
        // The view is unmounted at the end of this block, so the input is read afterwards without
        // it and the test folder can be removed.
        const test::ScopedMount view("", dir / "input", dir / "view", "", MS_BIND);
        if (!view.Mounted()) {
            GTEST_SKIP() << view.Why();
        }
        RecordingSink sink;
        EXPECT_EQ(ErrorOf([&] { RunCleaning(input, dir / "view/in.htm", {"class="}, sink); }),
                  "Cannot create file " + dir / "view/in.htm");
    }
    EXPECT_EQ(ReadBytes(input), "<p class=x>keep</p>\r\n");
}

// An output name that reaches the input through a second mount, where device and inode differ
// and locks do not meet: the input must never be emptied or cut. At worst the input's name
// ends up holding the complete cleaned file.
struct SecondMount : test::NamedRow {
    const char* input;  // inside the test folder
    const char* output;
};

class SecondMountTest : public testing::TestWithParam<SecondMount> {};

TEST_P(SecondMountTest, NeverEmptiesTheInput)
{
    TempDir dir;
    // An overlay shows lower and upper together in merged, and needs an empty work folder on the
    // same file system as upper. The input is written to lower before the mount.
    for (const char* folder : {"lower", "upper", "work", "merged"}) {
        std::filesystem::create_directory(dir / folder);
    }
    const std::string original = ManyLines();
    WriteBytes(dir / "lower/in.htm", original);
    const test::ScopedMount overlay(
        "overlay", "overlay", dir / "merged",
        "lowerdir=" + dir / "lower" + ",upperdir=" + dir / "upper" + ",workdir=" + dir / "work");
    if (!overlay.Mounted()) {
        GTEST_SKIP() << overlay.Why();
    }
    const std::string input = dir / GetParam().input;
    const std::string output = dir / GetParam().output;
    RecordingSink sink;
    // No refusal is expected here in either direction, only that the run completes with the whole
    // cleaned text in the output.
    EXPECT_EQ(ErrorOf([&] { RunCleaning(input, output, {"class="}, sink); }), "");

    std::string cleaned = original;
    // Works out the expected text without the cleaner: "<p class=x>" loses the 7 characters of
    // "class=x" and becomes "<p >". Each pass shortens the text by one match, so the loop ends.
    for (std::size_t at; (at = cleaned.find("class=x")) != std::string::npos;) {
        cleaned.erase(at, 7);
    }
    EXPECT_EQ(ReadBytes(output), cleaned);
    const std::string inputAfter = ReadBytes(input);
    // Writing through the merged view leaves the file in lower alone, while replacing the one in
    // lower may show through in merged. Both contents are accepted, but nothing partial or empty.
    EXPECT_TRUE(inputAfter == original || inputAfter == cleaned)
        << "the input holds " << inputAfter.size() << " bytes of neither";
}

INSTANTIATE_TEST_SUITE_P(
    Overlay, SecondMountTest,
    testing::Values(SecondMount{"OutputInTheLowerFolder", "merged/in.htm", "lower/in.htm"},
                    SecondMount{"OutputInTheMergedView", "lower/in.htm", "merged/in.htm"}),
    test::RowName());

class LockedOutputTest : public testing::TestWithParam<test::LockKind> {};

TEST_P(LockedOutputTest, IsRefused)
{
    TempDir dir;
    const std::string input = dir / "in.htm";
    const std::string output = dir / "out.htm";
    WriteBytes(input, "new\r\n");
    WriteBytes(output, "busy");
    {
        // Two kinds of lock are tried because another program may hold either, and a run that
        // looked for only one would overwrite the file held under the other.
        const test::WriteLockHolder otherProgram(output, GetParam());
        ASSERT_TRUE(otherProgram.Locked());
        RecordingSink sink;
        EXPECT_EQ(ErrorOf([&] { RunCleaning(input, output, {}, sink); }),
                  "Cannot create file " + output);
    }
    EXPECT_EQ(ReadBytes(output), "busy");
}

INSTANTIATE_TEST_SUITE_P(Locks, LockedOutputTest,
                         testing::Values(test::LockKind::Record, test::LockKind::WholeFile),
                         test::RowName());

TEST(RefusedOutput, ReadOnlyFile)
{
    TempDir dir;
    const std::string input = dir / "in.htm";
    const std::string output = dir / "out.htm";
    WriteBytes(input, "new\r\n");
    WriteBytes(output, "read only");
    // The folder is open to everyone, so the child could create a new file and rename it over the
    // old one. The refusal must therefore come from the output's own mode, 0444.
    chmod(dir.Path().c_str(), 0777);
    chmod(input.c_str(), 0644);
    chmod(output.c_str(), 0444);
    test::ChildSetup unprivileged;
    unprivileged.unprivileged = true;
    // As root the modes set above would not restrict anything, so the run happens as another user.
    const std::string outcome = test::OutcomeInChild(unprivileged, [&] {
        RecordingSink sink;
        RunCleaning(input, output, {}, sink);
        return std::string("no error");
    });
    EXPECT_EQ(outcome, "Cannot create file " + output);
    EXPECT_EQ(ReadBytes(output), "read only");
}

// Inputs that cannot be opened: the run ends before it touches the output or shows progress.
struct RefusedInput : test::NamedRow {
    std::function<std::string(const TempDir& dir)> prepare;
};

class RefusedInputTest : public testing::TestWithParam<RefusedInput> {};

TEST_P(RefusedInputTest, EndsBeforeAnythingIsTouched)
{
    TempDir dir;
    const std::string output = dir / "out.htm";
    WriteBytes(output, "previous result");
    // Prepared after the output is seeded. The returned name may lead nowhere, and for the last
    // row it is empty, which leaves the message ending in a blank.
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
         // Opening a FIFO for reading normally waits for a writer. As with the output, the run has
         // to report an error and not wait.
         mkfifo((dir / "fifo").c_str(), 0600);
         return dir / "fifo";
     }},
    {"Device", [](const TempDir&) { return std::string("/dev/zero"); }},
    {"EmptyName", [](const TempDir&) { return std::string(); }},
};

INSTANTIATE_TEST_SUITE_P(Inputs, RefusedInputTest, testing::ValuesIn(kRefusedInputs),
                         test::RowName());

class LockedInputTest : public testing::TestWithParam<test::LockKind> {};

TEST_P(LockedInputTest, IsRefused)
{
    TempDir dir;
    const std::string input = dir / "in.htm";
    WriteBytes(input, "x\r\n");
    // The lock is held to the end of the test, so the run meets it when it opens the input. It
    // then ends with the same message as for a missing file.
    const test::WriteLockHolder otherRun(input, GetParam());
    ASSERT_TRUE(otherRun.Locked());
    RecordingSink sink;
    EXPECT_EQ(ErrorOf([&] { RunCleaning(input, dir / "out.htm", {}, sink); }),
              "Cannot open file " + input);
}

INSTANTIATE_TEST_SUITE_P(Locks, LockedInputTest,
                         testing::Values(test::LockKind::Record, test::LockKind::WholeFile),
                         test::RowName());

TEST(CleanStream, ReadErrorEndsTheInputAndIsReported)
{
    // The source gives out 6 bytes and then fails: the 5 of "one\r\n" and the "t" of the next
    // line. What was read before the error is still written, and the broken line gets its line
    // end, so the sink holds "one\r\nt\r\n".
    test::MemorySource source("one\r\ntwo\r\n", 1 << 20, 6);
    test::MemorySink sink;
    RecordingSink progress;
    // CleanStream reports a read error in its outcome, so there is nothing to catch here, and the
    // progress must still be closed.
    const StreamOutcome outcome = CleanStream(source, &sink, {}, progress);
    EXPECT_TRUE(outcome.readFailed);
    EXPECT_FALSE(outcome.writeFailed);
    EXPECT_EQ(sink.bytes, "one\r\nt\r\n");
    EXPECT_EQ(progress.calls.back(), "close");
}

TEST(CleanStream, CountsWhatIsLeftOnlyWhenAsked)
{
    // The line holds "class=" twice. The first is removed together with the blank after it and the
    // second stays, which makes one removed and one left.
    const std::string input = "<p class=a class=b>x</p>\r\nplain\r\n";
    for (const bool countLeft : {true, false}) {
        test::MemorySource source(input);
        test::MemorySink sink;
        RecordingSink progress;
        CleaningOptions options;
        options.countLeft = countLeft;
        // Turning the count on must not change the output or the number removed. Only `left`
        // differs, and it is 0 when not asked for, whatever remains in the text.
        const CleaningReport report = CleanStream(source, &sink, {"class="}, progress, options).report;
        EXPECT_EQ(sink.bytes, "<p class=b>x</p>\r\nplain\r\n");
        EXPECT_EQ(report.headers[0].removed, 1);
        EXPECT_EQ(report.headers[0].left, countLeft ? 1 : 0);
    }
}

// An input whose size is not known beforehand, as a pipe's: it is read until it says End.
class PipeSource : public test::MemorySource {
public:
    using MemorySource::MemorySource;
    std::int64_t Size() const override { return kUnknownSize; }
};

struct PipeCase : test::NamedRow {
    HeaderList headers;
    // Besides keeping the line ends, this mode reads past byte 26, so the rows that set it also
    // reach the value that never ends.
    bool keepLineEnds;
    bool repeat;
};

class UnknownSizeTest : public testing::TestWithParam<PipeCase> {};

// Comments across lines (a block entry), a value that runs past a chunk's end, every kind of
// line end, a byte 26 (the end in the classic mode) and a value that never ends.
const std::string kPipeInput = [] {
    std::string input = "<html><!-- a\r\ncomment --><td class=xl1 x:num=\"1\">1</td>\r\n";
    // A line has at least 126 characters before its end, almost twice the chunk of 64 used below,
    // so lines and values cross chunk edges at changing places. The three line ends take turns by
    // i % 3.
    for (int i = 0; i < 300; ++i) {
        input += "<p class=\"c" + std::to_string(i) + "\" style='a:b'>" + kLetters100 +
                 (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    }
    // The "y" after the hex escape is not a hex digit. A digit or a letter from a to f in its
    // place would be read as part of the escape and change the byte.
    return input + "x\x1ay\r\n<b class=\"open>tail\r\n";
}();

TEST_P(UnknownSizeTest, IsReadToItsEndAsAFileOfKnownSize)
{
    const PipeCase& row = GetParam();
    CleaningOptions options;
    options.keepLineEnds = row.keepLineEnds;
    options.repeat = row.repeat;
    options.countLeft = true;
    test::MemorySource file(kPipeInput);
    test::MemorySink fromFile;
    NullProgressSink none;
    // The same bytes from a source of known size give the reference. The last argument is the
    // chunk size, kept small so that many chunk edges fall inside the text.
    const StreamOutcome expected = CleanStream(file, &fromFile, row.headers, none, options, 64);
    ASSERT_FALSE(expected.readFailed);
    // A pipe hands out what it has: pieces smaller and larger than the run's chunk.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        SCOPED_TRACE(piece);
        // 1 and 7 give less than the chunk of 64 at a time and 4096 gives more, so the result must
        // not depend on how the bytes arrive.
        PipeSource pipe(kPipeInput, piece);
        test::MemorySink fromPipe;
        RecordingSink progress;
        const StreamOutcome outcome =
            CleanStream(pipe, &fromPipe, row.headers, progress, options, 64);
        EXPECT_FALSE(outcome.readFailed);
        EXPECT_EQ(fromPipe.bytes, fromFile.bytes);
        EXPECT_EQ(outcome.report.headers.size(), expected.report.headers.size());
        for (std::size_t i = 0; i < expected.report.headers.size(); ++i) {
            EXPECT_EQ(outcome.report.headers[i].removed, expected.report.headers[i].removed);
            EXPECT_EQ(outcome.report.headers[i].left, expected.report.headers[i].left);
        }
        // Runaways are compared by number only, the removed and left counts header by header.
        EXPECT_EQ(outcome.report.runaways.size(), expected.report.runaways.size());
        EXPECT_EQ(outcome.report.bytesOut, expected.report.bytesOut);
        // No maximum to show against: the position counts the blocks read, and the last one
        // covers the bytes read.
        ASSERT_GE(progress.calls.size(), 3u);
        // The call after "show" announces the maximum, and -1 stands for a size that is not known.
        EXPECT_EQ(progress.calls[1], "max -1");
        const std::vector<std::int64_t> positions = progress.Positions();
        ASSERT_FALSE(positions.empty());
        EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
        const std::size_t read =
            row.keepLineEnds ? kPipeInput.size() : kPipeInput.find('\x1a'); // 26 ends it
        // Started blocks count here, so the last position times 128 covers what was read. For 306
        // bytes it would have to be 3, since 2 * 128 = 256 falls short.
        EXPECT_GE(positions.back() * 128, static_cast<std::int64_t>(read));
    }
}

// The rows combine both ways of treating line ends with repeated removal and with the entry for
// comments, which in the input begins on one line and ends on the next.
INSTANTIATE_TEST_SUITE_P(
    Modes, UnknownSizeTest,
    testing::Values(PipeCase{"Classic", {"class=", "x:num="}, false, false},
                    PipeCase{"KeepLineEnds", {"class=", "x:num="}, true, false},
                    PipeCase{"Repeat", {"class=", "style="}, false, true},
                    PipeCase{"BlockEntryBothModes", {"<!--...-->", "class="}, true, true},
                    PipeCase{"BlockEntryClassic", {"<!--...-->", "class="}, false, false}),
    test::RowName());

} // namespace
} // namespace vendrik
