#include "headers/HeaderListFile.h"

#include "engine/base/Error.h"
#include "headers/StartDir.h"
#include "testsupport/NamedRow.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

using namespace std::string_literals;

namespace fs = std::filesystem;

namespace vendrik {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Written out rather than taken from DefaultsText(), so a change to the built-in headers fails
// here until this text is changed too.
const std::string kDefaultsText = "style=\r\nclass=\r\n<span\r\n</span\r\n<o:p\r\n</o:p\r\n"
                                  "x:num\r\n<!\r\n<style\r\n</style\r\nx:str=\"\r\nx:str\r\n";
// Stands for a call that returned normally where a test compares outcomes as text; it must differ
// from the error messages in the tables.
const std::string kNoError = "no error";

// Replaces each "%1" in `text` with `path`.
std::string WithPath(std::string text, const std::string& path)
{
    // The search goes on after the inserted path, so a "%1" within the path itself is not replaced
    // again. In "Cannot open file %1" the mark is at 17; with a path of 20 characters the next
    // search starts at 37.
    for (std::size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at)) {
        text.replace(at, 2, path);
        at += path.size();
    }
    return text;
}

// A settings file in a temporary folder of its own.
class HeaderListFileFixture {
protected:
    // A child with lowered rights runs as another user and must still be able to enter this folder
    // and create files in it, so that only the settings file's own permissions stand in its way.
    HeaderListFileFixture() { fs::permissions(m_dir.Path(), fs::perms::all); }

    std::string Path() const { return m_dir / "Vendrik.ini"; }
    std::string Backup() const { return Path() + ".bak"; }
    std::set<std::string> Names() const { return test::NamesIn(m_dir.Path()); }

    // What `call` returned or threw. With lowered rights (permission bits do not bind root) or
    // writes failing past `fileSizeLimit` bytes, it runs in a child process, whose changes to
    // the fixture's objects this process does not see.
    static std::string Outcome(const std::function<std::string()>& call, bool unprivileged = false,
                               long long fileSizeLimit = -1)
    {
        // A limit of 0 bytes is a real limit, so only a negative one means none.
        if (unprivileged || fileSizeLimit >= 0) {
            test::ChildSetup setup;
            setup.unprivileged = unprivileged;
            setup.fileSizeLimit = fileSizeLimit;
            return test::OutcomeInChild(setup, call);
        }
        // Only Error becomes text. Any other exception goes on to the test framework and fails the
        // test.
        try {
            return call();
        } catch (const Error& error) {
            return error.what();
        }
    }

    // Must stay declared before m_file, whose initializer calls Path() and so needs the folder to
    // exist already.
    TempDir m_dir;
    HeaderListFile m_file{Path()};
};

// What stands where the settings file should be when it is loaded.
enum class Arrange {
    Absent,
    Folder,     // a folder of that name
    Bytes,      // a file holding `file`
    Locked,     // a file holding `file`, locked by another program
    Unreadable, // a file holding `file`, without read permission
};

struct LoadCase : test::NamedRow {
    Arrange arrange;
    std::string file;
    std::string loaded;    // what Load() gives or throws ("%1" stands for the path)
    bool loadFails;
    std::string saveError; // what a save that writes throws; empty when it succeeds
    // The editor was given only part of the file, which an unedited save must not cut short:
    // kept as after a failed load, though the load did not fail.
    bool shownInPart = false;
};

// 65537 bytes, one more than the capacity, so the file is too large as it stands.
const std::string kLarge(HeaderListFile::kCapacity + 1, 'a');
// 32769 lone LFs fit as stored, but become 65538 bytes as CR LF, 2 past the capacity.
const std::string kGrows(HeaderListFile::kCapacity / 2 + 1, '\n');
// 65534 letters and one LF make 65535 bytes; as CR LF the text is 65536, exactly the capacity.
const std::string kFull = std::string(HeaderListFile::kCapacity - 2, 'a') + "\n";

const LoadCase kLoadCases[] = {
    {"NoFileGivesTheDefaults", Arrange::Absent, "", kDefaultsText, false, ""},
    {"FolderOfThatNameGivesTheDefaults", Arrange::Folder, "", kDefaultsText, false,
     "Cannot create file %1"},
    {"CrlfKept", Arrange::Bytes, "a\r\nb", "a\r\nb", false, ""},
    {"LfOnlyBecomesCrlf", Arrange::Bytes, "a\nb\n", "a\r\nb\r\n", false, ""},
    {"CrOnlyBecomesCrlf", Arrange::Bytes, "a\rb", "a\r\nb", false, ""},
    {"CutAtTheFirstNul", Arrange::Bytes, "a\r\nb\0c\r\nd"s, "a\r\nb", false, "", true},
    {"EmptyFileStaysEmpty", Arrange::Bytes, "", "", false, ""},
    {"AtTheCapacityOnceCrlf", Arrange::Bytes, kFull, kFull.substr(0, kFull.size() - 1) + "\r\n",
     false, ""},
    {"TooLarge", Arrange::Bytes, kLarge, "Text exceeds memo capacity", true, ""},
    {"LfOnlyGrowingPastTheCapacity", Arrange::Bytes, kGrows, "Text exceeds memo capacity", true,
     ""},
    // The file that cannot be read cannot be kept either, so it is not replaced.
    {"LockedByAnotherProgram", Arrange::Locked, "mine", "Cannot open file %1", true,
     "Cannot open file %1"},
    {"WithoutReadPermission", Arrange::Unreadable, "mine", "Cannot open file %1", true,
     "Cannot open file %1"},
};

// Sets up the state a row asks for and lets a test load the file and act on it.
class HeaderListLoadTest : public HeaderListFileFixture,
                           public ::testing::TestWithParam<LoadCase> {
protected:
    // The order counts: the bytes go in before the lock or the lost permission could keep them
    // out, and m_before is read last, under the same conditions as the later reads it is compared
    // with.
    void SetUp() override
    {
        const LoadCase& row = GetParam();
        if (row.arrange == Arrange::Folder) {
            fs::create_directory(Path());
        } else if (row.arrange != Arrange::Absent) {
            WriteBytes(Path(), row.file);
        }
        if (row.arrange == Arrange::Locked) {
            m_lock = std::make_unique<test::WriteLockHolder>(Path());
            ASSERT_TRUE(m_lock->Locked());
        }
        if (row.arrange == Arrange::Unreadable) {
            fs::permissions(Path(), fs::perms::none);
        }
        m_before = ReadBytes(Path());
    }

    // The outcome of a load followed by whatever `then` does with the loaded file.
    std::string LoadThen(const std::function<std::string()>& then)
    {
        // Load and follow-up share one Outcome() call because a child's changes to m_file are lost
        // when it ends; a separate second call would see a file object that was never loaded.
        return Outcome(
            [&] {
                // The load's error is dropped on purpose, so that `then` meets the object in its
                // failed state.
                try {
                    m_file.Load();
                } catch (const Error&) {
                }
                return then();
            },
            GetParam().arrange == Arrange::Unreadable);
    }

    std::string Expected(const std::string& text) const
    {
        return text.empty() ? kNoError : WithPath(text, Path());
    }

    // Being a member of the derived class, the lock is released before the base class removes the
    // folder.
    std::unique_ptr<test::WriteLockHolder> m_lock;
    std::string m_before;
};

TEST_P(HeaderListLoadTest, LoadGives)
{
    // The text loaded and the message thrown come back the same way, so one column of the table
    // covers both.
    const std::string loaded = Outcome([&] { return m_file.Load(); },
                                       GetParam().arrange == Arrange::Unreadable);
    EXPECT_EQ(loaded, WithPath(GetParam().loaded, Path()));
    EXPECT_EQ(ReadBytes(Path()), m_before);
}

TEST_P(HeaderListLoadTest, LoadFailedOnlyWhenTheLoadThrew)
{
    const std::string failed =
        LoadThen([&] { return std::string(m_file.LoadFailed() ? "failed" : "loaded"); });
    EXPECT_EQ(failed, GetParam().loadFails ? "failed" : "loaded");
}

TEST_P(HeaderListLoadTest, UneditedSaveWritesOnlyAfterASuccessfulLoad)
{
    const std::string outcome = LoadThen([&] {
        m_file.Save("new", false);
        return kNoError;
    });
    const LoadCase& row = GetParam();
    if (row.loadFails || row.shownInPart) {
        EXPECT_EQ(outcome, kNoError);
        EXPECT_EQ(ReadBytes(Path()), m_before);
    } else {
        EXPECT_EQ(outcome, Expected(row.saveError));
        EXPECT_EQ(ReadBytes(Path()), row.saveError.empty() ? "new" : m_before);
    }
    EXPECT_EQ(ReadBytes(Backup()), "<missing>");
}

TEST_P(HeaderListLoadTest, EditedSaveKeepsAFileThatFailedToLoad)
{
    const std::string outcome = LoadThen([&] {
        m_file.Save("new", true);
        return kNoError;
    });
    const LoadCase& row = GetParam();
    EXPECT_EQ(outcome, Expected(row.saveError));
    if (!row.saveError.empty()) {
        EXPECT_EQ(ReadBytes(Path()), m_before);
        EXPECT_EQ(ReadBytes(Backup()), "<missing>");
        return;
    }
    EXPECT_EQ(ReadBytes(Path()), "new");
    EXPECT_EQ(ReadBytes(Backup()), row.loadFails || row.shownInPart ? row.file : "<missing>");
}

INSTANTIATE_TEST_SUITE_P(Files, HeaderListLoadTest, ::testing::ValuesIn(kLoadCases),
                         test::RowName());

class HeaderListFileTest : public HeaderListFileFixture, public ::testing::Test {};

TEST_F(HeaderListFileTest, SaveBeforeTheFirstLoadWritesNothing)
{
    m_file.Save("new", true);
    m_file.Save("new", false);
    EXPECT_EQ(Names(), std::set<std::string>{});

    // Even an edited list does not replace a file that appeared meanwhile, since Load() has still
    // not been called.
    WriteBytes(Path(), "mine\r\n");
    m_file.Save("new", true);
    EXPECT_EQ(ReadBytes(Path()), "mine\r\n");
    EXPECT_EQ(Names(), std::set<std::string>{"Vendrik.ini"});
}

// Without the copy of the file that failed to load, the file is not replaced; a later save
// tries the copy again.
TEST_F(HeaderListFileTest, NoBackupNoSave)
{
    WriteBytes(Path(), kLarge);
    EXPECT_THROW(m_file.Load(), Error);
    // A folder in the backup's place makes the copy fail.
    fs::create_directory(Backup());
    EXPECT_EQ(Outcome([&] {
                  m_file.Save("new", true);
                  return kNoError;
              }),
              "Cannot create file " + Backup());
    EXPECT_EQ(ReadBytes(Path()), kLarge);

    // The failed save left LoadFailed() true, so this one makes the backup before it writes.
    fs::remove(Backup());
    m_file.Save("new", true);
    EXPECT_EQ(ReadBytes(Backup()), kLarge);
    EXPECT_EQ(ReadBytes(Path()), "new");

    // Once the list is saved, the file holds what the editor shows: no further copy.
    fs::remove(Backup());
    m_file.Save("newer", false);
    EXPECT_EQ(ReadBytes(Path()), "newer");
    EXPECT_EQ(ReadBytes(Backup()), "<missing>");
}

// What another program writes to the file while the window shows the list is never lost: an
// unedited list leaves it alone, and an edited one replaces it only when the user says so, after
// it is copied. The file's own later state counts from the save on.
TEST_F(HeaderListFileTest, FileChangedMeanwhileIsNotLost)
{
    using Outcome = HeaderListFile::SaveOutcome;
    WriteBytes(Path(), "mine\r\n");
    m_file.Load();
    WriteBytes(Path(), "theirs\r\n");

    EXPECT_EQ(m_file.Save("mine\r\n", false), Outcome::LeftAlone);
    EXPECT_EQ(m_file.Save("edited", true), Outcome::ChangedMeanwhile);
    EXPECT_EQ(ReadBytes(Path()), "theirs\r\n");
    EXPECT_EQ(Names(), std::set<std::string>{"Vendrik.ini"});

    EXPECT_EQ(m_file.Save("edited", true, true), Outcome::Saved);
    EXPECT_EQ(ReadBytes(Path()), "edited");
    EXPECT_EQ(ReadBytes(Backup()), "theirs\r\n");

    fs::remove(Backup());
    EXPECT_EQ(m_file.Save("edited again", false), Outcome::Saved);
    EXPECT_EQ(ReadBytes(Path()), "edited again");
    EXPECT_EQ(ReadBytes(Backup()), "<missing>");
}

TEST_F(HeaderListFileTest, FileMadeMeanwhileIsNotLostAndOneRemovedIsMadeAgain)
{
    using Outcome = HeaderListFile::SaveOutcome;
    EXPECT_EQ(m_file.Load(), kDefaultsText);
    WriteBytes(Path(), "theirs\r\n");
    EXPECT_EQ(m_file.Save(kDefaultsText, false), Outcome::LeftAlone);
    EXPECT_EQ(ReadBytes(Path()), "theirs\r\n");

    // Gone since the load: nothing another program wrote is there to lose.
    WriteBytes(Path(), "mine\r\n");
    m_file.Load();
    fs::remove(Path());
    EXPECT_EQ(m_file.Save("mine\r\n", false), Outcome::Saved);
    EXPECT_EQ(ReadBytes(Path()), "mine\r\n");
}

// The object is made before the capture, which shows that it does not fix its path at
// construction. The current directory then moves elsewhere, and the file must still land in the
// captured folder.
TEST_F(HeaderListFileTest, FollowsTheStartDirectoryAtEachCall)
{
    const fs::path previous = fs::current_path();
    HeaderListFile settings;
    fs::current_path(m_dir.Path());
    CaptureStartDir();
    TempDir elsewhere;
    fs::current_path(elsewhere.Path());

    EXPECT_EQ(settings.Path(), SettingsPath());
    EXPECT_EQ(settings.Load(), kDefaultsText);
    settings.Save("kept", false);
    // Leaves `elsewhere` before its destructor removes it; some systems do not remove a process's
    // current directory.
    fs::current_path(previous);
    EXPECT_EQ(ReadBytes(Path()), "kept");
    EXPECT_EQ(settings.BackupPath(), Backup());
    EXPECT_EQ(test::NamesIn(elsewhere.Path()), std::set<std::string>{});
}

struct CapacityCase : test::NamedRow {
    bool loadFails;
    std::size_t size;
    bool saved;
};

const CapacityCase kCapacityCases[] = {
    {"AtTheCapacitySaved", false, HeaderListFile::kCapacity, true},
    {"PastTheCapacityRefused", false, HeaderListFile::kCapacity + 1, false},
    {"PastTheCapacityRefusedBeforeAnyBackup", true, HeaderListFile::kCapacity + 1, false},
    {"AtTheCapacityAfterAFailedLoadSavedWithBackup", true, HeaderListFile::kCapacity, true},
};

class HeaderListCapacityTest : public HeaderListFileFixture,
                               public ::testing::TestWithParam<CapacityCase> {};

// A list of 65536 bytes is saved and one of 65537 refused, whether or not the load before it
// failed.
TEST_P(HeaderListCapacityTest, SaveTakesNoMoreThanALoadTakesBack)
{
    const CapacityCase& row = GetParam();
    const std::string old = row.loadFails ? kLarge : "old\r\n";
    WriteBytes(Path(), old);
    if (row.loadFails) {
        EXPECT_THROW(m_file.Load(), Error);
    } else {
        m_file.Load();
    }

    const std::string list(row.size, 'x');
    const std::string outcome = Outcome([&] {
        m_file.Save(list, true);
        return kNoError;
    });
    if (!row.saved) {
        EXPECT_EQ(outcome, "Text exceeds memo capacity");
        EXPECT_EQ(ReadBytes(Path()), old);
        // No backup either: the size is checked before the old file is copied.
        EXPECT_EQ(Names(), std::set<std::string>{"Vendrik.ini"});
        return;
    }
    EXPECT_EQ(outcome, kNoError);
    EXPECT_EQ(ReadBytes(Path()), list);
    EXPECT_EQ(ReadBytes(Backup()), row.loadFails ? old : "<missing>");
    // What was saved loads again.
    HeaderListFile again(Path());
    EXPECT_EQ(again.Load(), list);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HeaderListCapacityTest, ::testing::ValuesIn(kCapacityCases),
                         test::RowName());

// How the file is kept from being written.
enum class Obstacle { Folder, Locked, LockedWhole, ReadOnly, ReadOnlyAsAdministrator, WriteError };

struct SaveErrorCase : test::NamedRow {
    Obstacle obstacle;
    std::string error; // "%1" stands for the path
};

const SaveErrorCase kSaveErrorCases[] = {
    {"FolderOfThatName", Obstacle::Folder, "Cannot create file %1"},
    {"LockedByAnotherProgram", Obstacle::Locked, "Cannot create file %1"},
    {"LockedWholeByAnotherProgram", Obstacle::LockedWhole, "Cannot create file %1"},
    {"ReadOnly", Obstacle::ReadOnly, "Cannot create file %1"},
    {"ReadOnlyForTheAdministratorToo", Obstacle::ReadOnlyAsAdministrator, "Cannot create file %1"},
    {"WriteErrorKeepsTheOldFileWhole", Obstacle::WriteError, "Stream write error: File too large"},
};

class HeaderListSaveErrorTest : public HeaderListFileFixture,
                                public ::testing::TestWithParam<SaveErrorCase> {};

// The load comes before the obstacle. Were the file locked first, the load would fail and the
// unedited save would do nothing, so no error would show.
TEST_P(HeaderListSaveErrorTest, OldFileLeftWholeAndNothingBesideIt)
{
    const SaveErrorCase& row = GetParam();
    WriteBytes(Path(), "old\r\n");
    m_file.Load();

    std::unique_ptr<test::WriteLockHolder> lock;
    switch (row.obstacle) {
    case Obstacle::Folder:
        fs::remove(Path());
        fs::create_directory(Path());
        break;
    case Obstacle::Locked:
    case Obstacle::LockedWhole:
        lock = std::make_unique<test::WriteLockHolder>(
            Path(), row.obstacle == Obstacle::Locked ? test::LockKind::Record
                                                     : test::LockKind::WholeFile);
        ASSERT_TRUE(lock->Locked());
        break;
    case Obstacle::ReadOnly:
    case Obstacle::ReadOnlyAsAdministrator:
        // Readable by the owner and by others, so also by the child's lowered user, but writable
        // by none. The administrator row saves with the test's own rights; as root, permission
        // bits do not bind, and the save must still be refused.
        fs::permissions(Path(), fs::perms::owner_read | fs::perms::others_read);
        break;
    // Nothing to arrange in the folder: the save below runs with a limit of 16 bytes, which its
    // list of 100 bytes exceeds.
    case Obstacle::WriteError:
        break;
    }

    const std::string before = ReadBytes(Path());
    const auto save = [&] {
        return Outcome(
            [&] {
                m_file.Save(std::string(100, 'x'), false);
                return kNoError;
            },
            row.obstacle == Obstacle::ReadOnly, row.obstacle == Obstacle::WriteError ? 16 : -1);
    };
    EXPECT_EQ(save(), WithPath(row.error, Path()));
    EXPECT_EQ(ReadBytes(Path()), before);
    // Neither a backup nor a half-written new file may stay behind.
    EXPECT_EQ(Names(), std::set<std::string>{"Vendrik.ini"});
    // Every further attempt meets the same error.
    EXPECT_EQ(save(), WithPath(row.error, Path()));
}

INSTANTIATE_TEST_SUITE_P(Obstacles, HeaderListSaveErrorTest, ::testing::ValuesIn(kSaveErrorCases),
                         test::RowName());

} // namespace
} // namespace vendrik
