// The file layer's decisions, each on its own, over a file system in memory whose switches play
// what real ones show only rarely: no locks, no unnamed files, a second mount, failing closes.

#include "engine/base/Error.h"
#include "engine/files/FileLayer.h"
#include "engine/files/FileSystem.h"
#include "testsupport/FakeFileSystem.h"
#include "testsupport/NamedRow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace vendrik {
namespace {

using test::FakeFileSystem;

// The old and the new output are both 14 bytes long, so only comparing bytes tells a written file
// from an untouched one. The input has 26 bytes and ends in a line break, which the look-alike
// rows further down change or cut off.
const std::string kInputBytes = "<p class=x>the input</p>\r\n";
const std::string kOldBytes = "the old output";
const std::string kNewBytes = "the new output";

// The error that `run` throws; kind Message "no error" when it throws none.
Error ErrorOf(const std::function<void()>& run)
{
    // Only an Error is turned into a result. An exception of another type passes through and fails
    // the test that called, so a crash of another sort cannot pass for a refusal.
    try {
        run();
    } catch (const Error& error) {
        return error;
    }
    return Error("no error");
}

// What a step of the file system's log is, without the names it acts on: "sync folder" and
// "sync file" (a whole file system) as such, "keep", "close", "replace"... for the others.
std::string StepKind(const std::string& step)
{
    if (step.starts_with("sync folder") || step.starts_with("sync file")) {
        return step.substr(0, step.find(' ', 5));
    }
    return step.substr(0, step.find(' '));
}

// A folder /d with an input and an old output.
class FilePolicyTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so switches, locks and files set up in one
    // test do not reach the next. Tests that list the names in /d count on exactly these two files
    // being there.
    FilePolicyTest()
    {
        fs.AddFolder("/d");
        fs.AddFile("/d/in.htm", kInputBytes);
        fs.AddFile("/d/out.htm", kOldBytes);
    }

    std::unique_ptr<InputFile> OpenInput() { return InputFile::Open("/d/in.htm", fs); }

    // Creates `output` for the input (or none), writes the new bytes and commits.
    void Write(const std::string& output, bool withInput = true)
    {
        // The input is declared before the output, so it is destroyed after it: the raw pointer
        // given to Create stays valid for the output's whole life, and the input is still open
        // while Commit runs. Without an input the pointer is null.
        const std::unique_ptr<InputFile> input = withInput ? OpenInput() : nullptr;
        const std::unique_ptr<OutputFile> file = OutputFile::Create(output, input.get(), fs);
        // ASSERT_TRUE returns from this function alone, which is why it returns void. If the write
        // fails, Commit is skipped and ErrorOf sees no exception, but the test is already marked
        // as failed.
        ASSERT_TRUE(file->Write(kNewBytes));
        file->Commit();
    }

    // The refusal of writing `output`: its reason, with the input and the old output checked to
    // be untouched; "no error" when it was written.
    std::string RefusalOf(const std::string& output, bool withInput = true)
    {
        // The input is opened inside the lambda too, so a failure to open it is also caught here.
        // It then fails the check for CannotCreate below instead of passing for a refusal of the
        // output.
        const Error error = ErrorOf([&] { Write(output, withInput); });
        EXPECT_EQ(fs.Bytes("/d/in.htm"), kInputBytes);
        // ErrorOf's "no error" has kind Message and takes this way out. The input's bytes are
        // compared before it, so a successful write is also checked for having spared the input.
        if (error.GetKind() == Error::Kind::Message) {
            return error.what();
        }
        EXPECT_EQ(error.GetKind(), Error::Kind::CannotCreate);
        EXPECT_EQ(error.File(), output);
        return error.Reason();
    }

    // Input and output files are opened on this object, so it has to outlive them. The tests hold
    // them as locals, which are gone before the fixture is destroyed.
    FakeFileSystem fs;
};

// --- Outputs that are refused, each for its own reason ---------------------------------------

TEST_F(FilePolicyTest, TheInputAsOutputIsRefusedByIdentityWhereNoLockWouldRefuseIt)
{
    // Write still has the input open when it creates the output on the same path. With locks on, a
    // lock conflict could answer first, and the comparison of identities would go untested.
    fs.switches.noLocks = true;
    EXPECT_EQ(RefusalOf("/d/in.htm"), "it is the input file");
}

TEST_F(FilePolicyTest, ReadOnlyOutputIsRefusedEvenWhereTheSystemWouldWriteIt)
{
    // Mode 0444 gives nobody the right to write, yet /d still takes new files. Putting a new file
    // in the old one's place needs rights on the folder alone, so it would go through unless the
    // file's own mode is looked at.
    fs.AddFile("/d/read-only.htm", kOldBytes, {.mode = 0444});
    EXPECT_EQ(RefusalOf("/d/read-only.htm"), "Permission denied");
    EXPECT_EQ(fs.Bytes("/d/read-only.htm"), kOldBytes);
}

// NamedRow is a base, so in a braced row its name comes first and the members declared here
// follow. The other row types in these tests are filled the same way.
struct NotAFile : test::NamedRow {
    FileKind kind;
    const char* reason;
};

// FilePolicyTest is already a testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class NotAFileTest : public FilePolicyTest, public testing::WithParamInterface<NotAFile> {};

TEST_P(NotAFileTest, IsNeitherWrittenNorRead)
{
    const std::string path = "/d/thing";
    if (GetParam().kind == FileKind::Folder) {
        fs.AddFolder(path);
    } else {
        fs.AddFile(path, kOldBytes, {.kind = GetParam().kind});
    }
    EXPECT_EQ(RefusalOf(path), GetParam().reason);
    // The same path is then tried as an input. The reason must be the same both ways and only the
    // kind differs: CannotCreate, checked in RefusalOf, against CannotOpen here.
    const Error asInput = ErrorOf([&] { InputFile::Open(path, fs); });
    EXPECT_EQ(asInput.GetKind(), Error::Kind::CannotOpen);
    EXPECT_EQ(asInput.Reason(), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAFileTest,
                         testing::Values(NotAFile{"Folder", FileKind::Folder, "Is a directory"},
                                         NotAFile{"Pipe", FileKind::Pipe, "not a regular file"},
                                         NotAFile{"Device", FileKind::Other,
                                                  "not a regular file"}),
                         test::RowName());

TEST_F(FilePolicyTest, OutputLockedByAnotherProgramIsRefusedWhereLocksExist)
{
    // A shared lock, such as a mere reader holds, is already enough to refuse the output, because
    // writing needs the file exclusively.
    fs.LockElsewhere("/d/out.htm", LockMode::Shared);
    EXPECT_EQ(RefusalOf("/d/out.htm"), "locked by another program");
    EXPECT_EQ(fs.Bytes("/d/out.htm"), kOldBytes);

    // The other program's lock is still in place. Only the switch changes, so the second write
    // shows that the refusal came from the lock and from nothing else about the file.
    fs.switches.noLocks = true;
    EXPECT_EQ(RefusalOf("/d/out.htm"), "no error");
    EXPECT_EQ(fs.Bytes("/d/out.htm"), kNewBytes);
}

TEST_F(FilePolicyTest, InputLockedForWritingByAnotherProgramIsRefused)
{
    fs.LockElsewhere("/d/in.htm", LockMode::Exclusive);
    const Error error = ErrorOf([&] { OpenInput(); });
    EXPECT_EQ(error.GetKind(), Error::Kind::CannotOpen);
    EXPECT_EQ(error.Reason(), "locked by another program");
}

// --- Replacing, and rewriting in place where the folder takes no new file --------------------

struct Replacement : test::NamedRow {
    // True lets the new file stay without a name until it is put in place. False sets the switch
    // that rules this out, so the new file has a temporary name in the folder, which must be gone
    // afterwards.
    bool unnamedFiles;
};

class ReplacementTest : public FilePolicyTest, public testing::WithParamInterface<Replacement> {
protected:
    void SetUp() override { fs.switches.noUnnamedFiles = !GetParam().unnamedFiles; }
};

TEST_P(ReplacementTest, NewFileTakesTheOldOnesPlaceAndModeAndLeavesNothingElse)
{
    fs.AddFile("/d/kept.htm", kOldBytes, {.mode = 0640});
    // The identity tells replacing from rewriting, since the bytes would be the same after both.
    // It has to be taken before the write, when the path still leads to the old file.
    const FileIdentity before = fs.StatusNow("/d/kept.htm").identity;
    Write("/d/kept.htm");
    EXPECT_EQ(fs.Bytes("/d/kept.htm"), kNewBytes);
    EXPECT_NE(fs.StatusNow("/d/kept.htm").identity, before) << "rewritten, not replaced";
    EXPECT_EQ(fs.StatusNow("/d/kept.htm").mode, 0640u);
    EXPECT_EQ(fs.Names("/d"), (std::set<std::string>{"in.htm", "kept.htm", "out.htm"}));
}

TEST_P(ReplacementTest, EverythingThatCanFailIsDoneBeforeTheNewFileIsPutInPlace)
{
    Write("/d/out.htm");
    std::vector<std::string> steps; // without the names
    for (const std::string& step : fs.Log()) {
        steps.push_back(StepKind(step));
    }
    EXPECT_EQ(steps,
              (std::vector<std::string>{"sync", "keep", "close", "replace", "sync folder"}));
}

// A failure at each step before the new file is in place fails the run and leaves the old file
// as it was, with no temporary file; a failed flush of the folder after it does not.
struct LateFailure : test::NamedRow {
    // A pointer to one of the switches, so that a row can name the step that fails and a single
    // test body can serve all the rows.
    bool FakeFileSystem::Switches::*fails;
    bool runFails;
};

class LateFailureTest : public FilePolicyTest,
                        public testing::WithParamInterface<std::tuple<LateFailure, Replacement>> {
};

TEST_P(LateFailureTest, FailsTheRunOnlyBeforeTheNewFileIsInPlace)
{
    const auto& [failure, way] = GetParam();
    // This fixture does not derive from ReplacementTest, so its SetUp does not run here and the
    // test sets the switch itself.
    fs.switches.noUnnamedFiles = !way.unnamedFiles;
    // Member access binds tighter than the pointer-to-member operator, so this reads failure.fails
    // first and then sets the switch it points to.
    fs.switches.*failure.fails = true;
    const std::unique_ptr<InputFile> input = OpenInput();
    const std::unique_ptr<OutputFile> file = OutputFile::Create("/d/out.htm", input.get(), fs);
    ASSERT_TRUE(file->Write(kNewBytes));
    // Only Commit runs under ErrorOf. An Error from opening, creating or writing would escape and
    // fail the test, so the failure seen below is sure to come from the commit.
    const Error error = ErrorOf([&] { file->Commit(); });
    if (failure.runFails) {
        EXPECT_EQ(error.GetKind(), Error::Kind::WriteFailed);
        EXPECT_EQ(error.Reason(), "Input/output error");
        EXPECT_EQ(fs.Bytes("/d/out.htm"), kOldBytes);
        EXPECT_EQ(file->SyncWarning(), "");
    } else {
        // Once the new file is in place the run can no longer be undone, so Commit returns
        // normally and the failed flush is reported through SyncWarning instead.
        EXPECT_STREQ(error.what(), "no error");
        EXPECT_EQ(fs.Bytes("/d/out.htm"), kNewBytes);
        EXPECT_EQ(file->SyncWarning(), "Input/output error");
    }
    // The output object is still alive here, so a failed Commit must have removed its temporary
    // file by itself and not left that to the destructor.
    EXPECT_EQ(fs.Names("/d"), (std::set<std::string>{"in.htm", "out.htm"}));
}

// Combine pairs each of the four steps with both ways of making the new file, which gives eight
// tests.
INSTANTIATE_TEST_SUITE_P(
    Steps, LateFailureTest,
    testing::Combine(
        testing::Values(LateFailure{"Sync", &FakeFileSystem::Switches::syncFails, true},
                        LateFailure{"Close", &FakeFileSystem::Switches::closeFails, true},
                        LateFailure{"Rename", &FakeFileSystem::Switches::renameFails, true},
                        LateFailure{"FolderSync", &FakeFileSystem::Switches::folderSyncFails,
                                    false}),
        testing::Values(Replacement{"Unnamed", true}, Replacement{"Named", false})),
    test::RowName());

// Outputs put in place together: the file system is written out once for all of them, and then
// each file only checks that its bytes got to the disk before it takes its place; a file whose
// bytes did not keeps the old one, and where the file system cannot be written out at once,
// each file is flushed on its own as usual.
struct BatchCase : test::NamedRow {
    bool noFileSystemSync;
    bool writeOutFails;
    std::vector<std::string> steps;
    bool placed;
};

class BatchFlushTest : public FilePolicyTest, public testing::WithParamInterface<BatchCase> {};

TEST_P(BatchFlushTest, WritesTheFileSystemOutOnceAndChecksEachFile)
{
    const BatchCase& c = GetParam();
    fs.switches.noFileSystemSync = c.noFileSystemSync;
    fs.switches.writeOutFails = c.writeOutFails;
    fs.AddFile("/d/second.htm", kOldBytes);
    const std::unique_ptr<InputFile> input = OpenInput();
    std::unique_ptr<OutputFile> files[2] = {OutputFile::Create("/d/out.htm", input.get(), fs),
                                            OutputFile::Create("/d/second.htm", input.get(), fs)};
    for (const auto& file : files) {
        ASSERT_TRUE(file->Write(kNewBytes));
    }
    ASSERT_EQ(files[0]->FileSystemId(), files[1]->FileSystemId());
    if (files[0]->FlushFileSystem()) {
        files[1]->FlushedWithFileSystem();
    }
    for (const auto& file : files) {
        const Error error = ErrorOf([&] { file->Commit(false); });
        EXPECT_EQ(error.GetKind(), c.placed ? Error::Kind::Message : Error::Kind::WriteFailed);
    }
    files[0]->FlushFolder();
    std::vector<std::string> steps;
    for (const std::string& step : fs.Log()) {
        steps.push_back(StepKind(step));
    }
    EXPECT_EQ(steps, c.steps);
    const std::string expected = c.placed ? kNewBytes : kOldBytes;
    EXPECT_EQ(fs.Bytes("/d/out.htm"), expected);
    EXPECT_EQ(fs.Bytes("/d/second.htm"), expected);
    EXPECT_EQ(fs.Names("/d"), (std::set<std::string>{"in.htm", "out.htm", "second.htm"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchFlushTest,
    testing::Values(
        BatchCase{"OnceForAll", false, false,
                  {"sync file", "check", "keep", "close", "replace", "check", "keep", "close",
                   "replace", "sync folder"},
                  true},
        BatchCase{"FailedWriteOutKeepsTheOldFile", false, true,
                  {"sync file", "check", "check"}, false},
        BatchCase{"WithoutFileSystemSyncEachFileIsFlushed", true, false,
                  {"sync", "keep", "close", "replace", "sync", "keep", "close", "replace",
                   "sync folder"},
                  true}),
    test::RowName());

TEST_P(ReplacementTest, NewOutputDoesNotReplaceAFileThatAppearedMeanwhile)
{
    const std::unique_ptr<OutputFile> file = OutputFile::Create("/d/new.htm", nullptr, fs);
    ASSERT_TRUE(file->Write(kNewBytes));
    // The path was free when Create ran and is taken by the time of Commit. A check made in Create
    // cannot catch this, so the step that puts the file in place must itself refuse to overwrite.
    fs.AddFile("/d/new.htm", "somebody else's");
    const Error error = ErrorOf([&] { file->Commit(); });
    EXPECT_EQ(error.GetKind(), Error::Kind::WriteFailed);
    EXPECT_EQ(fs.Bytes("/d/new.htm"), "somebody else's");
    EXPECT_EQ(fs.Names("/d"), (std::set<std::string>{"in.htm", "new.htm", "out.htm"}));
}

// A new output where no file was: an unnamed file takes its name once its bytes are on the
// disk, in one step (which, like the rename of a named one, fails where a file appeared
// meanwhile), so that a late failure of its close finds it complete and in place already; a
// named one is closed under its hidden name and then renamed, as a replacement is.
struct NewOutput : test::NamedRow {
    bool unnamedFiles;
    bool closeFails;
    std::vector<std::string> steps;
    bool placed;
};

class NewOutputTest : public FilePolicyTest, public testing::WithParamInterface<NewOutput> {};

TEST_P(NewOutputTest, TakesItsNameOnlyWhenComplete)
{
    const NewOutput& c = GetParam();
    fs.switches.noUnnamedFiles = !c.unnamedFiles;
    fs.switches.closeFails = c.closeFails;
    const std::unique_ptr<OutputFile> file = OutputFile::Create("/d/new.htm", nullptr, fs);
    ASSERT_TRUE(file->Write(kNewBytes));
    const Error error = ErrorOf([&] { file->Commit(); });
    EXPECT_EQ(error.GetKind(), c.placed ? Error::Kind::Message : Error::Kind::WriteFailed);
    std::vector<std::string> steps; // the final name where a step names it
    for (const std::string& step : fs.Log()) {
        steps.push_back(step.ends_with(" /d/new.htm") ? StepKind(step) + " new.htm"
                                                      : StepKind(step));
    }
    EXPECT_EQ(steps, c.steps);
    std::set<std::string> names = {"in.htm", "out.htm"};
    if (c.placed) {
        EXPECT_EQ(fs.Bytes("/d/new.htm"), kNewBytes);
        names.insert("new.htm");
    }
    EXPECT_EQ(fs.Names("/d"), names);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, NewOutputTest,
    testing::Values(
        NewOutput{"Unnamed", true, false, {"sync", "keep new.htm", "close", "sync folder"}, true},
        NewOutput{"UnnamedWhoseCloseFails",
                  true,
                  true,
                  {"sync", "keep new.htm", "close", "sync folder"},
                  true},
        NewOutput{"Named", false, false, {"sync", "keep", "close", "move new.htm", "sync folder"},
                  true},
        NewOutput{"NamedWhoseCloseFails", false, true, {"sync", "keep", "close"}, false}),
    test::RowName());

TEST_P(ReplacementTest, WithoutCommitTheOldFileStaysAndNothingIsLeft)
{
    {
        const std::unique_ptr<OutputFile> file = OutputFile::Create("/d/out.htm", nullptr, fs);
        ASSERT_TRUE(file->Write(kNewBytes));
        // Closing is not committing: the bytes are complete and the file is closed, yet the end of
        // this block must still throw the new file away.
        ASSERT_TRUE(file->Close());
    }
    EXPECT_EQ(fs.Bytes("/d/out.htm"), kOldBytes);
    EXPECT_EQ(fs.Names("/d"), (std::set<std::string>{"in.htm", "out.htm"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, ReplacementTest,
                         testing::Values(Replacement{"Unnamed", true},
                                         Replacement{"Named", false}),
                         test::RowName());

// Where no new file can take the old one's place, the old file itself is rewritten.
struct InPlace : test::NamedRow {
    const char* output;
    std::function<void(FakeFileSystem&)> prepare;
    std::size_t namesInItsFolder;
};

class InPlaceTest : public FilePolicyTest, public testing::WithParamInterface<InPlace> {};

TEST_P(InPlaceTest, RewritesTheOldFileItself)
{
    fs.AddFolder("/locked", false);
    // The old content is longer than the new on purpose. Rewriting 14 bytes over 100 without
    // cutting the file would leave 86 old bytes at its end, and the comparison of bytes would
    // fail.
    fs.AddFile("/locked/out.htm", std::string(100, 'o'), {.owner = FakeFileSystem::kOtherUser});
    // Both files are made for each row, whichever one it writes. So /locked ends with one name and
    // /d with three: in.htm, out.htm and theirs.htm. A leftover temporary file would raise the
    // count.
    fs.AddFile("/d/theirs.htm", std::string(100, 'o'), {.owner = FakeFileSystem::kOtherUser});
    GetParam().prepare(fs);
    const std::string output = GetParam().output;
    const FileIdentity before = fs.StatusNow(output).identity;
    EXPECT_EQ(RefusalOf(output), "no error");
    EXPECT_EQ(fs.Bytes(output), kNewBytes);
    EXPECT_EQ(fs.StatusNow(output).identity, before);
    EXPECT_EQ(fs.StatusNow(output).owner, FakeFileSystem::kOtherUser);
    EXPECT_EQ(fs.Names(fs.FolderOf(output)).size(), GetParam().namesInItsFolder);
}

// In the first row the closed folder is reason enough, so nothing needs preparing. In the second
// the folder would take a new file, but that file could not be given to the old one's owner.
INSTANTIATE_TEST_SUITE_P(
    Reasons, InPlaceTest,
    testing::Values(InPlace{"FolderTakesNoNewFile", "/locked/out.htm", [](FakeFileSystem&) {}, 1},
                    InPlace{"OwnerCannotBeKept", "/d/theirs.htm",
                            [](FakeFileSystem& fs) { fs.switches.ownerCannotBeKept = true; },
                            3}),
    test::RowName());

TEST_F(FilePolicyTest, FolderThatTakesNoNewFileGetsNoNewOutput)
{
    // There is no old file here that could be rewritten in place, so a folder that takes no new
    // file leaves no way to write.
    fs.AddFolder("/locked", false);
    EXPECT_EQ(RefusalOf("/locked/new.htm"), "Permission denied");
    EXPECT_EQ(fs.Names("/locked"), std::set<std::string>{});
}

TEST_F(FilePolicyTest, ReadOnlyFileSystemIsNotWrittenInPlace)
{
    // The switch is set after the fixture has added its files. Reading still works, since
    // RefusalOf expects CannotCreate and a failure to open the input would have another kind.
    fs.switches.readOnly = true;
    EXPECT_EQ(RefusalOf("/d/out.htm"), "Read-only file system");
    EXPECT_EQ(fs.Bytes("/d/out.htm"), kOldBytes);
}

// In place nothing would be left to fall back on: a file whose bytes are the input's may be
// the input itself under another mount, whatever size and time that mount reports.
struct LookAlike : test::NamedRow {
    std::function<void(FakeFileSystem&)> prepare; // makes /locked/out.htm
    const char* reason; // "no error" when it is written
};

class LookAlikeTest : public FilePolicyTest, public testing::WithParamInterface<LookAlike> {};

TEST_P(LookAlikeTest, InPlaceRewriteIsDecidedByTheBytes)
{
    fs.switches.noLocks = true; // locks do not meet through another mount
    fs.AddFolder("/locked", false);
    GetParam().prepare(fs);
    const std::optional<std::string> before = fs.Bytes("/locked/out.htm");
    const std::string reason = RefusalOf("/locked/out.htm");
    EXPECT_EQ(reason, GetParam().reason);
    // A refusal must leave the output exactly as prepared, and a permitted write must leave only
    // the new bytes. The copy in `before` is therefore taken after the row's preparation and
    // before the write.
    EXPECT_EQ(fs.Bytes("/locked/out.htm"), reason == "no error" ? kNewBytes : before);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, LookAlikeTest,
    testing::Values(
        LookAlike{"TheInputThroughAMountWhoseStatusLies",
                  [](FakeFileSystem& fs) {
                      // The second name leads to the input's own bytes but reports a status that
                      // does not match them, so a check that trusted the status would take it for
                      // a different file and overwrite the input.
                      fs.AddSecondName("/locked/out.htm", "/d/in.htm", 3, 12345);
                  },
                  "it may be the input file under another name"},
        LookAlike{"CopyOfTheInput",
                  [](FakeFileSystem& fs) { fs.AddFile("/locked/out.htm", kInputBytes); },
                  "it may be the input file under another name"},
        LookAlike{"InputThatCannotBeCompared",
                  [](FakeFileSystem& fs) {
                      fs.AddFile("/locked/out.htm", kOldBytes);
                      // The output's bytes do differ from the input's, but that cannot be found
                      // out when the input cannot be read. An undecided comparison counts as a
                      // match, because a wrong guess would destroy the input.
                      fs.FailReads("/d/in.htm");
                  },
                  "it may be the input file under another name"},
        LookAlike{"SameSizeAndTimeOtherBytes",
                  [](FakeFileSystem& fs) {
                      std::string other = kInputBytes;
                      // Only the last of the 26 bytes differs, a line feed turned into an
                      // exclamation mark, so the comparison has to reach the very end before it
                      // may permit the write.
                      other.back() = '!';
                      fs.AddFile("/locked/out.htm", other); // never written: equal times
                  },
                  "no error"},
        LookAlike{"InputsStartOnly",
                  [](FakeFileSystem& fs) {
                      // The first 10 bytes, "<p class=x", agree with the input throughout. A
                      // comparison that stopped at the shorter length would call this a match; the
                      // row with one byte more than the input tries the same from the other side.
                      fs.AddFile("/locked/out.htm", kInputBytes.substr(0, 10));
                  },
                  "no error"},
        LookAlike{"InputAndMore",
                  [](FakeFileSystem& fs) { fs.AddFile("/locked/out.htm", kInputBytes + "x"); },
                  "no error"}),
    test::RowName());

// --- The clean-up of temporary files that killed runs left -----------------------------------

TEST_F(FilePolicyTest, CleanUpRemovesOnlyThisUsersOwnUnusedTemporaries)
{
    const std::string user = std::to_string(FakeFileSystem::kUser);
    const std::string stale = ".out.htm." + user + "-4242-0.vendrik-tmp";
    // The output's name has dots of its own here, so the user and the two numbers must be read
    // from the end of the name and not from its first dot.
    const std::string staleOfThisProcess = ".a.b.htm." + user + "-77-9.vendrik-tmp";
    // This one and the next two have names that fit the pattern perfectly. What keeps them is the
    // state of the file: a lock held elsewhere, an open handle elsewhere, or another owner.
    const std::string locked = ".l.htm." + user + "-4243-1.vendrik-tmp";
    const std::string open = ".o.htm." + user + "-4243-2.vendrik-tmp";
    const std::string otherOwner = ".t.htm." + user + "-4244-3.vendrik-tmp";
    const std::set<std::string> kept{
        locked,
        open,
        otherOwner,
        ".out.htm.65534-4245-4.vendrik-tmp", // another user's pattern
        ".out.htm.4242-0.vendrik-tmp",       // no user in it
        ".out.htm." + user + "-x-0.vendrik-tmp",
        ".out.htm." + user + "-1-2-3.vendrik-tmp",
        "." + user + "-1-2.vendrik-tmp", // no name before it
        "out.htm." + user + "-1-2.vendrik-tmp", // not hidden
        ".out.htm." + user + "-1-2.vendrik-tmp.old",
        ".f.htm." + user + "-1-2.vendrik-tmp", // a folder
    };
    for (const std::string& name : kept) {
        if (name.starts_with(".f.htm")) {
            fs.AddFolder("/d/" + name);
        } else {
            // Only the one file gets the other owner. The remaining files belong to this user, so
            // those with a wrong name, even the one with another user's number, are kept because
            // of the name alone.
            fs.AddFile("/d/" + name, "left", {.owner = name == otherOwner
                                                           ? FakeFileSystem::kOtherUser
                                                           : FakeFileSystem::kUser});
        }
    }
    fs.AddFile("/d/" + stale, "left");
    fs.AddFile("/d/" + staleOfThisProcess, "left");
    fs.LockElsewhere("/d/" + locked, LockMode::Exclusive);
    fs.OpenElsewhere("/d/" + open);

    // Writing one output cleans the whole folder: the leftover of a.b.htm must go as well,
    // although only out.htm is written.
    Write("/d/out.htm");
    std::set<std::string> expected = kept;
    expected.insert({"in.htm", "out.htm"});
    EXPECT_EQ(fs.Names("/d"), expected);
}

TEST_F(FilePolicyTest, CleanUpLooksThroughAFolderOncePerFileSystem)
{
    Write("/d/out.htm");
    const std::string stale = ".out.htm." + std::to_string(FakeFileSystem::kUser) +
                              "-4242-0.vendrik-tmp";
    // Added after the first write has looked through /d, so only a second look could find it. It
    // carries the same name as the leftover removed in the test above, so the name is not what
    // saves it.
    fs.AddFile("/d/" + stale, "left after the first look");
    Write("/d/out.htm");
    EXPECT_TRUE(fs.Names("/d").contains(stale));
}

// --- Whole-file reads ------------------------------------------------------------------------

struct WholeRead : test::NamedRow {
    std::function<std::string(FakeFileSystem&)> prepare; // the path to read
    PipeUse pipes;
    const char* outcome; // the bytes, "<none>", or the error's kind and reason
};

class WholeReadTest : public testing::TestWithParam<WholeRead> {};

TEST_P(WholeReadTest, ReadsOnlyWhatItMay)
{
    FakeFileSystem fs;
    fs.AddFolder("/d");
    const std::string path = GetParam().prepare(fs);
    std::string outcome;
    try {
        // The cap is 8 bytes and may be reached but not passed: "12345678" is returned whole,
        // while "123456789" is too large.
        const std::optional<std::string> bytes = ReadWholeFile(path, 8, GetParam().pipes, fs);
        outcome = bytes ? *bytes : "<none>";
    } catch (const Error& error) {
        // A cap that is passed has a kind of its own and an empty reason, which is why those rows
        // expect "too large: " with nothing after it. Errors of other kinds are told apart by
        // their reason.
        outcome = std::string(error.GetKind() == Error::Kind::TooLarge ? "too large" : "refused") +
                  ": " + error.Reason();
    }
    EXPECT_EQ(outcome, GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Files, WholeReadTest,
    testing::Values(
        WholeRead{"File", [](FakeFileSystem& fs) { fs.AddFile("/d/f", "12345678"); return std::string("/d/f"); },
                  PipeUse::Refuse, "12345678"},
        WholeRead{"Missing", [](FakeFileSystem&) { return std::string("/d/missing"); },
                  PipeUse::Refuse, "<none>"},
        WholeRead{"Folder", [](FakeFileSystem&) { return std::string("/d"); }, PipeUse::Refuse,
                  "<none>"},
        WholeRead{"OverTheCap",
                  [](FakeFileSystem& fs) { fs.AddFile("/d/f", "123456789"); return std::string("/d/f"); },
                  PipeUse::Refuse, "too large: "},
        WholeRead{"Locked",
                  [](FakeFileSystem& fs) {
                      fs.AddFile("/d/f", "1");
                      fs.LockElsewhere("/d/f", LockMode::Exclusive);
                      return std::string("/d/f");
                  },
                  PipeUse::Refuse, "refused: locked by another program"},
        WholeRead{"ReadFails",
                  [](FakeFileSystem& fs) {
                      fs.AddFile("/d/f", "1");
                      // A file that exists but cannot be read must end in an error. Returning no
                      // value, as for a missing file, would let a caller carry on as if it were
                      // not there.
                      fs.FailReads("/d/f");
                      return std::string("/d/f");
                  },
                  PipeUse::Refuse, "refused: Input/output error"},
        WholeRead{"PipeRefused",
                  [](FakeFileSystem& fs) {
                      fs.AddFile("/d/p", "piped", {.kind = FileKind::Pipe});
                      return std::string("/d/p");
                  },
                  PipeUse::Refuse, "refused: not a regular file"},
        WholeRead{"PipeRead",
                  [](FakeFileSystem& fs) {
                      fs.AddFile("/d/p", "piped", {.kind = FileKind::Pipe});
                      return std::string("/d/p");
                  },
                  PipeUse::ReadToTheEnd, "piped"},
        WholeRead{"PipeOverTheCap",
                  [](FakeFileSystem& fs) {
                      // The same cap holds for a pipe that may be read to its end: nine bytes are
                      // refused as a whole, not cut down to eight.
                      fs.AddFile("/d/p", "123456789", {.kind = FileKind::Pipe});
                      return std::string("/d/p");
                  },
                  PipeUse::ReadToTheEnd, "too large: "},
        WholeRead{"Device",
                  [](FakeFileSystem& fs) {
                      // ReadToTheEnd opens the way for pipes alone; a device is refused under it
                      // just as a pipe is under Refuse.
                      fs.AddFile("/d/dev", "", {.kind = FileKind::Other});
                      return std::string("/d/dev");
                  },
                  PipeUse::ReadToTheEnd, "refused: not a regular file"}),
    test::RowName());

} // namespace
} // namespace vendrik
