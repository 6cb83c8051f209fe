/*
 * Checks reading and saving of the settings file against a real file system: exact bytes,
 * capacity, rights, symlinks, locks and failed writes. Tables pair an arrange step, which puts
 * something at the settings path, with the expected outcome or error text. Calls that are to fail,
 * or that need another user, umask or size limit, run through OutcomeInChild, and its returned
 * string is compared. After a save the tests look at the bytes and often at the folder's names
 * too, so a leftover temporary file fails them.
 */
#include "headers/SettingsFile.h"

#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace vendrik {
namespace {

using test::ChildSetup;
using test::OutcomeInChild;
using test::ReadBytes;
using test::RunningAsRoot;
using test::TempDir;
using test::WriteBytes;
using test::WriteLockHolder;

// Lets the table sit on both sides of the limit: 8 bytes load, 9 are refused.
constexpr std::size_t kSmallCapacity = 8;
// These 11 bytes are shorter than the 100 the refusal test tries to write and differ from them, so
// even a partial overwrite would show.
const std::string kOldBytes = "old\r\nlist\r\n";

// Uses a set because directory iteration has no fixed order. Hidden names are included, so
// comparing with the exact set also exposes those.
std::set<std::string> NamesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// fs::status follows symlinks, so for a link this gives the rights of its target.
fs::perms PermsOf(const fs::path& path)
{
    return fs::status(path).permissions();
}

// Lets the unprivileged child reach and use the fixture's folder.
void OpenToAll(const fs::path& path)
{
    // Replaces the old bits with 0777. Without search permission on the folder the child could not
    // reach the file at all, and a refusal would have the wrong cause.
    fs::permissions(path, fs::perms::all);
}

// googletest builds a new fixture for each test, so no test sees another's folder. The settings
// file does not exist at first; tests that need one create it.
class SettingsFileTest : public ::testing::Test {
protected:
    fs::path Folder() const { return m_dir.Path(); }
    fs::path File() const { return m_dir.Path() / "Vendrik.ini"; }
    std::string FileName() const { return File().string(); }

private:
    TempDir m_dir;
};

// --- Reading --------------------------------------------------------------------------------

TEST_F(SettingsFileTest, ReadsEveryByteAsItIs)
{
    // The s suffix keeps the bytes after the NUL. 0x1A is included because text-mode reading on
    // some platforms stops there.
    const std::string bytes = "a\r\nb\nc\rd\0e \xFF\x1A"s;
    WriteBytes(File(), bytes);
    EXPECT_EQ(ReadSettingsFile(FileName(), 1024), bytes);
}

TEST_F(SettingsFileTest, EmptyFileIsReadAsEmptyText)
{
    WriteBytes(File(), "");
    // Spelled as an optional holding "" because an empty optional means defaults; an empty file
    // must not pass for a missing one.
    EXPECT_EQ(ReadSettingsFile(FileName(), 1024), std::optional<std::string>(""));
}

struct ReadCase {
    const char* name;
    // Runs in the test process before the read, when nothing exists yet at the path it is given.
    std::function<void(const fs::path& file)> arrange;
    // Needed where permission bits are the obstacle, since they do not stop root from reading.
    bool unprivileged;
    std::string expected; // "defaults", "loaded", or the error text with %s for the path
};

// googletest finds this by argument-dependent lookup and uses it to show the row in messages;
// otherwise it would print the struct as raw bytes.
void PrintTo(const ReadCase& row, std::ostream* out)
{
    *out << row.name;
}

const ReadCase kReadCases[] = {
    {"missing_file_gives_defaults", [](const fs::path&) {}, false, "defaults"},
    {"folder_of_that_name_gives_defaults", [](const fs::path& f) { fs::create_directory(f); },
     false, "defaults"},
    {"dangling_symlink_gives_defaults",
     [](const fs::path& f) { fs::create_symlink("nowhere.ini", f); }, false, "defaults"},
    {"symlink_to_file_is_followed",
     [](const fs::path& f) {
         WriteBytes(f.parent_path() / "real.ini", "x");
         // A relative link target is resolved against the folder holding the link, not the current
         // directory.
         fs::create_symlink("real.ini", f);
     },
     false, "loaded"},
    {"fifo_refused_at_once", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0666), 0); },
     false, "Cannot open file %s"},
    {"device_refused", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, false,
     "Cannot open file %s"},
    {"exactly_capacity_loads", [](const fs::path& f) { WriteBytes(f, std::string(8, 'a')); },
     false, "loaded"},
    {"one_byte_over_capacity_refused",
     [](const fs::path& f) { WriteBytes(f, std::string(9, 'a')); }, false,
     "Text exceeds memo capacity"},
    {"no_read_permission",
     [](const fs::path& f) {
         // The bytes go in before the rights are taken away, because a tester who is not root
         // could not open the file for writing afterwards.
         WriteBytes(f, "x");
         fs::permissions(f, fs::perms::none);
     },
     true, "Cannot open file %s"},
};

// SettingsFileTest already derives from testing::Test, so the row comes from WithParamInterface;
// TestWithParam would add a second Test base.
class ReadSettingsTest : public SettingsFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadSettingsTest, Outcome)
{
    const ReadCase& row = GetParam();
    if (row.unprivileged) {
        OpenToAll(Folder());
    }
    row.arrange(File());
    std::string expected = row.expected;
    // Rows whose message names the file hold %s, which becomes the full path. "defaults" and
    // "loaded" have none and stay as they are.
    if (const auto at = expected.find("%s"); at != std::string::npos) {
        expected.replace(at, 2, FileName());
    }
    EXPECT_EQ(OutcomeInChild({row.unprivileged},
                             [&] {
                                 // Reports only whether a value came back, not its content; the
                                 // bytes themselves are checked by the tests above.
                                 return ReadSettingsFile(FileName(), kSmallCapacity)
                                            ? "loaded"
                                            : "defaults";
                             }),
              expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadSettingsTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, WriteLockedFileCannotBeOpened)
{
    WriteBytes(File(), kOldBytes);
    WriteLockHolder lock(File());
    // Without the lock the read would simply succeed, and the test would say nothing about
    // locking.
    ASSERT_TRUE(lock.Locked());
    EXPECT_EQ(OutcomeInChild(
                  {}, [&] { return ReadSettingsFile(FileName(), 1024).value_or("<defaults>"); }),
              "Cannot open file " + FileName());
}

// --- Writing --------------------------------------------------------------------------------

TEST_F(SettingsFileTest, NewFileHoldsExactlyTheBytes)
{
    const std::string bytes = "a\nb\r\n\xFF\0z"s;
    // Fixes the mask in the child, so the expected 0644 does not depend on the umask the tests
    // were started with.
    EXPECT_EQ(OutcomeInChild({.umask = 022},
                             [&] {
                                 WriteSettingsFile(FileName(), bytes);
                                 return "ok";
                             }),
              "ok");
    EXPECT_EQ(ReadBytes(File()), bytes);
    EXPECT_EQ(PermsOf(File()), fs::perms(0644)) << "a new file gets 0666 less the umask";
    EXPECT_EQ(NamesIn(Folder()), std::set<std::string>{"Vendrik.ini"});
}

TEST_F(SettingsFileTest, LongerOldFileIsReplacedWhole)
{
    // With 5000 old bytes and 3 new ones, a save that overwrote the start without cutting the file
    // would leave 4997 old bytes behind.
    WriteBytes(File(), std::string(5000, 'o'));
    WriteSettingsFile(FileName(), "new");
    EXPECT_EQ(ReadBytes(File()), "new");
    EXPECT_EQ(NamesIn(Folder()), std::set<std::string>{"Vendrik.ini"});
}

// Zero bytes to write must still cut the file to length 0; treating empty text as nothing to do
// would leave the old list in place.
TEST_F(SettingsFileTest, EmptyTextEmptiesTheFile)
{
    WriteBytes(File(), kOldBytes);
    WriteSettingsFile(FileName(), "");
    EXPECT_EQ(ReadBytes(File()), "");
}

TEST_F(SettingsFileTest, PermissionBitsAreKept)
{
    // None of these equals 0644, the usual mode of a new file under umask 022, so rights lost by
    // swapping in a new file would show.
    for (const auto mode : {fs::perms(0640), fs::perms(0604), fs::perms(0755)}) {
        WriteBytes(File(), kOldBytes);
        fs::permissions(File(), mode);
        WriteSettingsFile(FileName(), "new");
        EXPECT_EQ(ReadBytes(File()), "new");
        EXPECT_EQ(PermsOf(File()), mode);
    }
}

TEST_F(SettingsFileTest, SymlinkStaysASymlinkAndItsTargetIsWritten)
{
    fs::create_directory(Folder() / "real");
    WriteBytes(Folder() / "real" / "list.ini", kOldBytes);
    fs::create_symlink("real/list.ini", File());

    WriteSettingsFile(FileName(), "new");

    // symlink_status looks at the link itself; plain status would describe the target and never
    // report a symlink.
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(File())));
    EXPECT_EQ(fs::read_symlink(File()), "real/list.ini");
    EXPECT_EQ(ReadBytes(Folder() / "real" / "list.ini"), "new");
    EXPECT_EQ(NamesIn(Folder() / "real"), std::set<std::string>{"list.ini"});
}

// Reading treats the same arrangement as a missing file and gives defaults, while saving goes
// through the link and creates the file it points to.
TEST_F(SettingsFileTest, DanglingSymlinkCreatesItsTarget)
{
    fs::create_symlink("target.ini", File());
    WriteSettingsFile(FileName(), "new");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(File())));
    EXPECT_EQ(ReadBytes(Folder() / "target.ini"), "new");
}

// Mode 0555 on the folder rules out creating or renaming entries in it, so the only way left is to
// write into the existing file, which 0666 allows. The text shrinks from 100 bytes to 5, so the
// rewrite must also cut the file.
TEST_F(SettingsFileTest, FolderThatRefusesNewFilesGetsTheFileRewrittenInPlace)
{
    OpenToAll(Folder());
    const fs::path locked = Folder() / "locked";
    fs::create_directory(locked);
    const fs::path file = locked / "Vendrik.ini";
    WriteBytes(file, std::string(100, 'o'));
    fs::permissions(file, fs::perms(0666));
    // Has to come last: a tester who is not root could not create the file in the folder after
    // this.
    fs::permissions(locked, fs::perms(0555));

    EXPECT_EQ(OutcomeInChild({.unprivileged = true},
                             [&] {
                                 WriteSettingsFile(file.string(), "new\r\n");
                                 return "ok";
                             }),
              "ok");
    EXPECT_EQ(ReadBytes(file), "new\r\n");
    EXPECT_EQ(PermsOf(file), fs::perms(0666));
}

TEST_F(SettingsFileTest, AnotherUsersWritableFileKeepsItsOwner)
{
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "needs root to hand the file to another user";
    }
    OpenToAll(Folder());
    WriteBytes(File(), kOldBytes);
    fs::permissions(File(), fs::perms(0666));

    EXPECT_EQ(OutcomeInChild({.unprivileged = true},
                             [&] {
                                 WriteSettingsFile(FileName(), "new");
                                 return "ok";
                             }),
              "ok");
    struct stat info {};
    ASSERT_EQ(::stat(File().c_str(), &info), 0);
    // The file was created by root, so its owner is 0. A save that put the child's own new file in
    // its place would show the child's user id here.
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(ReadBytes(File()), "new");
    EXPECT_EQ(NamesIn(Folder()), std::set<std::string>{"Vendrik.ini"});
}

struct RefusalCase {
    const char* name;
    std::function<void(const fs::path& file)> arrange;
    // A whole ChildSetup instead of one flag, because one row needs a file size limit and others
    // need the child to run unprivileged.
    ChildSetup setup;
    std::string expected; // error text, %s for the path
};

void PrintTo(const RefusalCase& row, std::ostream* out)
{
    *out << row.name;
}

// In every row the save fails and the old file (if any) is left whole, with nothing left behind.
const RefusalCase kRefusalCases[] = {
    {"folder_of_that_name", [](const fs::path& f) { fs::create_directory(f); }, {},
     "Cannot create file %s"},
    {"fifo_of_that_name", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0666), 0); }, {},
     "Cannot create file %s"},
    {"read_only_file",
     [](const fs::path& f) {
         WriteBytes(f, kOldBytes);
         fs::permissions(f, fs::perms(0444));
     },
     {.unprivileged = true}, "Cannot create file %s"},
    {"folder_without_write_permission",
     [](const fs::path& f) { fs::permissions(f.parent_path(), fs::perms(0555)); },
     {.unprivileged = true}, "Cannot create file %s"},
    {"write_error_keeps_old_file",
     [](const fs::path& f) { WriteBytes(f, kOldBytes); }, {.fileSizeLimit = 16},
     "Stream write error"},
};

class WriteRefusalTest : public ::testing::TestWithParam<RefusalCase> {
protected:
    // The settings file sits in a subfolder so that the subfolder's rights can be changed.
    fs::path Folder() const { return m_dir.Path() / "start"; }
    fs::path File() const { return Folder() / "Vendrik.ini"; }

    TempDir m_dir;
};

TEST_P(WriteRefusalTest, OldFileLeftWhole)
{
    const RefusalCase& row = GetParam();
    // The child has to pass through the outer folder to reach the inner one, so both are opened.
    OpenToAll(m_dir.Path());
    fs::create_directory(Folder());
    OpenToAll(Folder());
    // Comes after the folder is opened, because one row sets it to 0555 and opening it later would
    // undo that. The snapshots below follow so that they include what the row arranged.
    row.arrange(File());
    const auto namesBefore = NamesIn(Folder());
    // Gives not_found for a missing name, so the later comparison also catches a file created by a
    // save that failed.
    const auto typeBefore = fs::symlink_status(File()).type();
    const bool hadFile = fs::is_regular_file(File());

    std::string expected = row.expected;
    if (const auto at = expected.find("%s"); at != std::string::npos) {
        expected.replace(at, 2, File().string());
    }
    EXPECT_EQ(OutcomeInChild(row.setup,
                             [&] {
                                 // 100 bytes go beyond the fileSizeLimit of 16, so that row gets
                                 // past opening and fails while writing.
                                 WriteSettingsFile(File().string(), std::string(100, 'n'));
                                 return "ok";
                             }),
              expected);
    // Skipped for the folder, fifo and missing-file rows, which have no old bytes; opening a fifo
    // for reading could also block.
    if (hadFile) {
        EXPECT_EQ(ReadBytes(File()), kOldBytes);
    }
    EXPECT_EQ(fs::symlink_status(File()).type(), typeBefore);
    // Restores the owner's rights after the 0555 row, since a non-root owner could not otherwise
    // remove entries from the folder.
    fs::permissions(Folder(), fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(NamesIn(Folder()), namesBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteRefusalTest, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, FileLockedByAnotherProgramCannotBeCreated)
{
    WriteBytes(File(), kOldBytes);
    // The lock must outlast the OutcomeInChild call below, so it is held by a local object and not
    // set up by a table row.
    WriteLockHolder lock(File());
    ASSERT_TRUE(lock.Locked());
    EXPECT_EQ(OutcomeInChild({},
                             [&] {
                                 WriteSettingsFile(FileName(), "new");
                                 return "ok";
                             }),
              "Cannot create file " + FileName());
    EXPECT_EQ(ReadBytes(File()), kOldBytes);
    EXPECT_EQ(NamesIn(Folder()), std::set<std::string>{"Vendrik.ini"});
}

} // namespace
} // namespace vendrik
