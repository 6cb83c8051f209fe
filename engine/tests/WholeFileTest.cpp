/*
 * Checks reading a settings file whole and replacing it whole, on real files in a temporary
 * folder. Many calls go through OutcomeInChild, which runs them in a child process under the
 * rights, umask or file size limit a test asks for and gives back one string, either what the call
 * returned or its error text. The test then looks from outside at the bytes, the permission bits
 * and the names left in the folder. Where timing matters, tests fork a process themselves, to
 * watch a save, kill it halfway or feed a pipe.
 */
#include "engine/files/FileLayer.h"

#include "testsupport/NamedRow.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace vendrik {
namespace {

using test::ChildSetup;
using test::NamesIn;
using test::OutcomeInChild;
using test::ReadBytes;
using test::RunningAsRoot;
using test::TempDir;
using test::WriteBytes;
using test::WriteLockHolder;

// The rows below write 8 and 9 bytes against this limit: a file exactly as long as the capacity
// loads, and one byte more is refused.
constexpr std::size_t kSmallCapacity = 8;
const std::string kOldBytes = "old\r\nlist\r\n";

// Follows symlinks, so for a link it gives the bits of the file it leads to.
fs::perms PermsOf(const fs::path& path)
{
    return fs::status(path).permissions();
}

// Lets the unprivileged child reach and use the fixture's folder.
void OpenToAll(const fs::path& path)
{
    fs::permissions(path, fs::perms::all);
}

// Each test gets a fixture and folder of its own, and the settings file is only named here, not
// created: a test that needs an old file writes it first.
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
    // The s suffix keeps the null byte, where a plain literal would end the string. The text also
    // holds all three kinds of line end, a byte that is not UTF-8, and 0x1A, which text mode on
    // some systems takes for the end of the file.
    const std::string bytes = "a\r\nb\nc\rd\0e \xFF\x1A"s;
    WriteBytes(File(), bytes);
    EXPECT_EQ(ReadWholeFile(FileName(), 1024), bytes);
}

TEST_F(SettingsFileTest, EmptyFileIsReadAsEmptyText)
{
    WriteBytes(File(), "");
    // The expected value is an optional that holds empty text, not an empty optional, because a
    // file that is there but empty must be told from a missing one.
    EXPECT_EQ(ReadWholeFile(FileName(), 1024), std::optional<std::string>(""));
}

struct ReadCase : test::NamedRow {
    // Runs in the test's own process before the read, and gets the path where the settings file is
    // expected.
    std::function<void(const fs::path& file)> arrange;
    bool unprivileged;
    std::string expected; // "defaults", "loaded", or the error text with %s for the path
};

// The rows draw a line between two outcomes. A missing file, a folder or a link to nowhere counts
// as having no settings and gives defaults; something that is there but cannot be used is an
// error. The FIFO has no writer, so an ordinary blocking open would hang on it, and /dev/zero
// never ends, so both must be refused before their bytes are waited for.
const ReadCase kReadCases[] = {
    {"MissingFileGivesDefaults", [](const fs::path&) {}, false, "defaults"},
    {"FolderOfThatNameGivesDefaults", [](const fs::path& f) { fs::create_directory(f); },
     false, "defaults"},
    {"DanglingSymlinkGivesDefaults",
     [](const fs::path& f) { fs::create_symlink("nowhere.ini", f); }, false, "defaults"},
    {"SymlinkToFileIsFollowed",
     [](const fs::path& f) {
         // The link's text is relative and so is resolved from the link's own folder, which is why
         // the target is written beside it.
         WriteBytes(f.parent_path() / "real.ini", "x");
         fs::create_symlink("real.ini", f);
     },
     false, "loaded"},
    {"FifoRefusedAtOnce", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0666), 0); },
     false, "Cannot open file %s"},
    {"DeviceRefused", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, false,
     "Cannot open file %s"},
    {"ExactlyCapacityLoads", [](const fs::path& f) { WriteBytes(f, std::string(8, 'a')); },
     false, "loaded"},
    {"OneByteOverCapacityRefused",
     [](const fs::path& f) { WriteBytes(f, std::string(9, 'a')); }, false,
     "Text exceeds memo capacity"},
    {"NoReadPermission",
     [](const fs::path& f) {
         // The bytes go in first: once the permissions are gone, a test not run as root could not
         // open the file either.
         WriteBytes(f, "x");
         fs::permissions(f, fs::perms::none);
     },
     true, "Cannot open file %s"},
};

class ReadSettingsTest : public SettingsFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadSettingsTest, Outcome)
{
    const ReadCase& row = GetParam();
    // A child without rights must still get through the folder, or the refusal would come from
    // there and not from the file's own bits.
    if (row.unprivileged) {
        OpenToAll(Folder());
    }
    row.arrange(File());
    std::string expected = row.expected;
    // The rows exist before any temporary folder does, so the real path can only be filled in
    // here.
    if (const auto at = expected.find("%s"); at != std::string::npos) {
        expected.replace(at, 2, FileName());
    }
    // Only the presence of a value is turned into a word, so "loaded" says nothing of the bytes;
    // the tests above compare those.
    EXPECT_EQ(OutcomeInChild({row.unprivileged},
                             [&] {
                                 return ReadWholeFile(FileName(), kSmallCapacity)
                                            ? "loaded"
                                            : "defaults";
                             }),
              expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadSettingsTest, ::testing::ValuesIn(kReadCases),
                         test::RowName());

// --- Writing --------------------------------------------------------------------------------

TEST_F(SettingsFileTest, NewFileHoldsExactlyTheBytes)
{
    const std::string bytes = "a\nb\r\n\xFF\0z"s;
    // The umask is set rather than inherited, so the mode checked below does not depend on where
    // the tests run: 0666 without the bits of 022 is 0644.
    EXPECT_EQ(OutcomeInChild({.umask = 022},
                             [&] {
                                 ReplaceWholeFile(FileName(), bytes);
                                 return "ok";
                             }),
              "ok");
    EXPECT_EQ(ReadBytes(File()), bytes);
    EXPECT_EQ(PermsOf(File()), fs::perms(0644)) << "a new file gets 0666 less the umask";
    // The settings file must be the only name left, so nothing used on the way to the new file may
    // stay behind.
    EXPECT_EQ(NamesIn(Folder()), std::set<std::string>{"Vendrik.ini"});
}

TEST_F(SettingsFileTest, LongerOldFileIsReplacedWhole)
{
    // Writing 3 bytes over 5000 without cutting the file would leave 4997 old ones at its end.
    WriteBytes(File(), std::string(5000, 'o'));
    ReplaceWholeFile(FileName(), "new");
    EXPECT_EQ(ReadBytes(File()), "new");
    EXPECT_EQ(NamesIn(Folder()), std::set<std::string>{"Vendrik.ini"});
}

TEST_F(SettingsFileTest, EmptyTextEmptiesTheFile)
{
    WriteBytes(File(), kOldBytes);
    ReplaceWholeFile(FileName(), "");
    EXPECT_EQ(ReadBytes(File()), "");
}

TEST_F(SettingsFileTest, PermissionBitsAreKept)
{
    // None of these is 0644, the usual mode of a new file under umask 022, and 0755 has execute
    // bits that creating with 0666 cannot give, so bits that were not carried over show up.
    for (const auto mode : {fs::perms(0640), fs::perms(0604), fs::perms(0755)}) {
        WriteBytes(File(), kOldBytes);
        fs::permissions(File(), mode);
        ReplaceWholeFile(FileName(), "new");
        EXPECT_EQ(ReadBytes(File()), "new");
        EXPECT_EQ(PermsOf(File()), mode);
    }
}

TEST_F(SettingsFileTest, SymlinkStaysASymlinkAndItsTargetIsWritten)
{
    fs::create_directory(Folder() / "real");
    WriteBytes(Folder() / "real" / "list.ini", kOldBytes);
    fs::create_symlink("real/list.ini", File());

    ReplaceWholeFile(FileName(), "new");

    // Renaming a new file onto the link's own name would turn the link into a plain file and leave
    // the target old, so the link, its text and the target are each checked.
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(File())));
    EXPECT_EQ(fs::read_symlink(File()), "real/list.ini");
    EXPECT_EQ(ReadBytes(Folder() / "real" / "list.ini"), "new");
    EXPECT_EQ(NamesIn(Folder() / "real"), std::set<std::string>{"list.ini"});
}

TEST_F(SettingsFileTest, DanglingSymlinkCreatesItsTarget)
{
    // Reading through such a link gives defaults, but saving through it must create the file it
    // points to and keep the link.
    fs::create_symlink("target.ini", File());
    ReplaceWholeFile(FileName(), "new");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(File())));
    EXPECT_EQ(ReadBytes(Folder() / "target.ini"), "new");
}

TEST_F(SettingsFileTest, FolderThatRefusesNewFilesGetsTheFileRewrittenInPlace)
{
    OpenToAll(Folder());
    const fs::path locked = Folder() / "locked";
    fs::create_directory(locked);
    const fs::path file = locked / "Vendrik.ini";
    WriteBytes(file, std::string(100, 'o'));
    fs::permissions(file, fs::perms(0666));
    // With 0555 the child can enter the folder but can neither create nor rename anything in it,
    // while the file's own 0666 still lets it write the bytes. This comes last, since without
    // root's rights the file could not be created in the folder afterwards. The old 100 bytes must
    // also be cut to the 5 new ones.
    fs::permissions(locked, fs::perms(0555));

    EXPECT_EQ(OutcomeInChild({.unprivileged = true},
                             [&] {
                                 ReplaceWholeFile(file.string(), "new\r\n");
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
                                 ReplaceWholeFile(FileName(), "new");
                                 return "ok";
                             }),
              "ok");
    struct stat info {};
    ASSERT_EQ(::stat(File().c_str(), &info), 0);
    // The file was made by root and saved by a child that is not root. A new file renamed into its
    // place would belong to the child, and the folder is open enough to allow that, so the owner
    // shows that the old file was rewritten.
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(ReadBytes(File()), "new");
    EXPECT_EQ(NamesIn(Folder()), std::set<std::string>{"Vendrik.ini"});
}

struct RefusalCase : test::NamedRow {
    std::function<void(const fs::path& file)> arrange;
    // The conditions the save runs under; an empty setup leaves the child with the rights of the
    // tests themselves.
    ChildSetup setup;
    std::string expected; // error text, %s for the path
};

// In every row the save fails and the old file (if any) is left whole, with nothing left behind.
const RefusalCase kRefusalCases[] = {
    {"FolderOfThatName", [](const fs::path& f) { fs::create_directory(f); }, {},
     "Cannot create file %s"},
    {"FifoOfThatName", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0666), 0); }, {},
     "Cannot create file %s"},
    {"ReadOnlyFile",
     [](const fs::path& f) {
         WriteBytes(f, kOldBytes);
         fs::permissions(f, fs::perms(0444));
     },
     {.unprivileged = true}, "Cannot create file %s"},
    {"ReadOnlyFileForTheAdministratorToo",
     [](const fs::path& f) {
         // Root can open a 0444 file for writing in spite of its bits, so when the tests run as
         // root this refusal cannot be left to the open call.
         WriteBytes(f, kOldBytes);
         fs::permissions(f, fs::perms(0444));
     },
     {}, "Cannot create file %s"},
    {"FolderWithoutWritePermission",
     [](const fs::path& f) { fs::permissions(f.parent_path(), fs::perms(0555)); },
     {.unprivileged = true}, "Cannot create file %s"},
    {"WriteErrorKeepsOldFile",
     [](const fs::path& f) { WriteBytes(f, kOldBytes); }, {.fileSizeLimit = 16},
     "Stream write error: File too large"},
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
    OpenToAll(m_dir.Path());
    fs::create_directory(Folder());
    OpenToAll(Folder());
    // Comes after both folders are opened, because a row may take the subfolder's rights away
    // again.
    row.arrange(File());
    // Noted after the row has set things up and before the save, so what the row made itself is
    // not taken for something left behind. A missing file has a type of its own, so the comparison
    // works for that row too.
    const auto namesBefore = NamesIn(Folder());
    const auto typeBefore = fs::symlink_status(File()).type();
    // False for a folder, a FIFO and a missing file, which have no old bytes to compare; reading
    // the FIFO would wait for a writer.
    const bool hadFile = fs::is_regular_file(File());

    std::string expected = row.expected;
    if (const auto at = expected.find("%s"); at != std::string::npos) {
        expected.replace(at, 2, File().string());
    }
    EXPECT_EQ(OutcomeInChild(row.setup,
                             [&] {
                                 // The 100 bytes are more than the 16 allowed in the row with a
                                 // file size limit, so there the save fails while it writes, with
                                 // the old 11 bytes still to be kept.
                                 ReplaceWholeFile(File().string(), std::string(100, 'n'));
                                 return "ok";
                             }),
              expected);
    if (hadFile) {
        EXPECT_EQ(ReadBytes(File()), kOldBytes);
    }
    EXPECT_EQ(fs::symlink_status(File()).type(), typeBefore);
    // One row leaves the folder at 0555; the owner needs the write right back before its entries
    // can be removed.
    fs::permissions(Folder(), fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(NamesIn(Folder()), namesBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteRefusalTest, ::testing::ValuesIn(kRefusalCases),
                         test::RowName());

class LockedSettingsTest : public SettingsFileTest,
                           public ::testing::WithParamInterface<test::LockKind> {};

TEST_P(LockedSettingsTest, CannotBeRead)
{
    WriteBytes(File(), kOldBytes);
    WriteLockHolder lock(File(), GetParam());
    // If the lock was not taken, the outcome below would say nothing about locks, so the test
    // stops here.
    ASSERT_TRUE(lock.Locked());
    // The read is tried from another process because a POSIX record lock does not stand in the way
    // of the process that holds it. A missing value would show as "<defaults>", apart from the
    // error that is expected.
    EXPECT_EQ(OutcomeInChild(
                  {}, [&] { return ReadWholeFile(FileName(), 1024).value_or("<defaults>"); }),
              "Cannot open file " + FileName());
}

TEST_P(LockedSettingsTest, CannotBeCreated)
{
    WriteBytes(File(), kOldBytes);
    WriteLockHolder lock(File(), GetParam());
    ASSERT_TRUE(lock.Locked());
    // The folder would allow a rename over the locked file, so the save has to notice the lock
    // itself; the old bytes and the single name show that it gave up without a trace.
    EXPECT_EQ(OutcomeInChild({},
                             [&] {
                                 ReplaceWholeFile(FileName(), "new");
                                 return "ok";
                             }),
              "Cannot create file " + FileName());
    EXPECT_EQ(ReadBytes(File()), kOldBytes);
    EXPECT_EQ(NamesIn(Folder()), std::set<std::string>{"Vendrik.ini"});
}

INSTANTIATE_TEST_SUITE_P(Locks, LockedSettingsTest,
                         ::testing::Values(test::LockKind::Record, test::LockKind::WholeFile),
                         test::RowName());

TEST_F(SettingsFileTest, NoNameInTheFolderEverGivesMoreThanTheFinalMode)
{
    // Another user must never find the new text under a name that lets him open it: every file
    // that shows up beside the settings file while it is saved has at most the old file's bits.
    WriteBytes(File(), kOldBytes);
    fs::permissions(File(), fs::perms(0600));
    // 64 MiB makes each save last long enough for the loop below to list the folder while it is
    // under way.
    const std::string big(64 << 20, 'n');
    const pid_t saver = ::fork();
    // With umask 0 nothing is masked off for the saver, so a file created with plain 0666 would be
    // seen with all those bits. The child leaves through _exit, so it does not run the parent's
    // cleanup or go on with the tests.
    if (saver == 0) {
        ::umask(0);
        for (int i = 0; i < 3; ++i) {
            ReplaceWholeFile(FileName(), big);
        }
        ::_exit(0);
    }
    std::set<std::string> seen;
    int status = 0;
    // With WNOHANG the call gives 0 while the saver still runs, so the folder is listed again and
    // again until it has ended, and the last call also collects it.
    while (::waitpid(saver, &status, WNOHANG) == 0) {
        for (const auto& entry : fs::directory_iterator(Folder())) {
            // A name can vanish between the listing and the look at it. The error code keeps that
            // from throwing, and such an entry is passed over, since its unknown permissions would
            // otherwise count as extra bits.
            std::error_code gone;
            const fs::perms perms = fs::symlink_status(entry.path(), gone).permissions();
            // Keeps what goes beyond 0600: a mode of 0600 leaves nothing, while 0644 leaves 044
            // and puts the name in the set.
            if (!gone && (perms & ~fs::perms(0600)) != fs::perms::none) {
                seen.insert(entry.path().filename().string());
            }
        }
    }
    // The name is fetched only when the check fails, so an empty set is not dereferenced.
    EXPECT_TRUE(seen.empty()) << *seen.begin();
    EXPECT_EQ(PermsOf(File()), fs::perms(0600));
    EXPECT_EQ(NamesIn(Folder()), std::set<std::string>{"Vendrik.ini"});
}

TEST_F(SettingsFileTest, KilledSavesLeaveTheOldFileOrTheNewOneAndNothingForLong)
{
    // A kill in the instant between naming the new file and renaming it leaves a hidden name,
    // which the next save into the folder removes: after that save nothing else is there.
    const std::string older(4 << 20, 'o');
    const std::string newer(4 << 20, 'n');
    // A fixed seed draws the same delays on each run, though where a kill lands still depends on
    // the machine.
    std::mt19937 random(20240611);
    // Each round starts from the old text, lets a save run for 0 to 40 milliseconds and kills it,
    // so over 40 rounds the kill can fall before, within or after the save. SIGKILL cannot be
    // caught, so the saver gets no chance to tidy up.
    for (int round = 0; round < 40; ++round) {
        WriteBytes(File(), older);
        const pid_t saver = ::fork();
        if (saver == 0) {
            ReplaceWholeFile(FileName(), newer);
            ::_exit(0);
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 40000)(random));
        ::kill(saver, SIGKILL);
        ::waitpid(saver, nullptr, 0);
        // Read once the killed process has been collected, so nothing is writing any more. Both
        // texts are 4 MiB of a single letter, different in each, so a cut or mixed file equals
        // neither.
        const std::string after = ReadBytes(File());
        EXPECT_TRUE(after == older || after == newer) << "round " << round;
        for (const std::string& name : NamesIn(Folder())) {
            EXPECT_TRUE(name == "Vendrik.ini" || name.ends_with(".vendrik-tmp")) << name;
        }
        // The next save goes to another name on purpose: what a killed save left must be cleared
        // by any save into the folder, not just one to the same file.
        EXPECT_EQ(OutcomeInChild({},
                                 [&] {
                                     ReplaceWholeFile((Folder() / "other.ini").string(), "x");
                                     return "saved";
                                 }),
                  "saved");
        fs::remove(Folder() / "other.ini");
        EXPECT_EQ(NamesIn(Folder()), std::set<std::string>{"Vendrik.ini"}) << "round " << round;
    }
}

// --- Pipes -----------------------------------------------------------------------------------

TEST_F(SettingsFileTest, PipeIsReadToItsEndOnlyWhenAsked)
{
    ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
    // Without the third argument a pipe is refused at once, although nobody has it open for
    // writing.
    EXPECT_EQ(OutcomeInChild({}, [&] { return ReadWholeFile(FileName(), 1024).value_or("<defaults>"); }),
              "Cannot open file " + FileName());

    // Against the limit of 100000, 5 bytes must come back whole once the writer closes its end,
    // while 200000 must give the error and not a shortened text.
    for (const std::size_t size : {std::size_t{5}, std::size_t{200000}}) {
        const pid_t writer = ::fork();
        // Opening a FIFO for writing waits until a reader opens it, so the writer needs a process
        // of its own, started before the read.
        if (writer == 0) {
            std::ofstream(File(), std::ios::binary) << std::string(size, 'h');
            ::_exit(0);
        }
        const std::string outcome = OutcomeInChild({}, [&] {
            return ReadWholeFile(FileName(), 100000, PipeUse::ReadToTheEnd).value_or("<defaults>");
        });
        ::kill(writer, SIGKILL); // a writer left waiting when the reader stopped early
        ::waitpid(writer, nullptr, 0);
        EXPECT_EQ(outcome, size == 5 ? "hhhhh" : "Text exceeds memo capacity");
    }
}

} // namespace
} // namespace vendrik
