/*
 * Checks which folders count as private to the user and which one is chosen for sockets. The table
 * test puts something at a path in a fresh temporary folder, asks IsPrivateFolder() about it under
 * a given umask, then compares both the answer and the mode left behind. The socket folder test
 * works on the real user's folder while it changes environment variables. The umask and the
 * environment belong to the whole process, so both are put back afterwards.
 */
#include "engine/files/FileLayer.h"

#include "testsupport/NamedRow.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace vendrik {
namespace {

using test::TempDir;

// What is at the folder's path before it is looked at.
enum class Found { Nothing, Folder, LinkToPrivateFolder, PlainFile, OtherUsersFolder };

struct PrivateFolderCase : test::NamedRow {
    Found found;
    // Not used when nothing is put at the path.
    unsigned mode;  // of the folder found (of the one linked to for a link)
    unsigned umask; // while it is looked at
    bool create;
    bool isPrivate;
    unsigned modeAfter; // of what is at the path afterwards; 0: nothing there
};

class PrivateFolderTest : public testing::TestWithParam<PrivateFolderCase> {};

TEST_P(PrivateFolderTest, OnlyTheUsersOwnClosedFolderIsTaken)
{
    const PrivateFolderCase& row = GetParam();
    // Giving a folder to another user with chown() takes root, so the row is skipped for anyone
    // else.
    if (row.found == Found::OtherUsersFolder && !test::RunningAsRoot()) {
        GTEST_SKIP() << "another user's folder is made as root";
    }
    TempDir dir;
    const std::string path = dir / "vendrik-1000";
    switch (row.found) {
    case Found::Nothing:
        break;
    case Found::Folder:
    case Found::OtherUsersFolder:
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        // The mode given to mkdir() is cut by the current umask; chmod() sets exactly the row's
        // bits, the sticky bit of 01777 included.
        ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);
        if (row.found == Found::OtherUsersFolder) {
            ASSERT_EQ(::chown(path.c_str(), test::kUnprivilegedId, test::kUnprivilegedId), 0);
        }
        break;
    case Found::LinkToPrivateFolder: {
        // The target itself would pass as private, so a refusal can only come from the link.
        const std::string target = dir / "elsewhere";
        ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(target.c_str(), row.mode), 0);
        std::filesystem::create_directory_symlink(target, path);
        break;
    }
    case Found::PlainFile:
        test::WriteBytes(path, "x");
        ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);
        break;
    }

    // Changed only around the call, so that the setup above runs under the usual mask. No
    // assertion stands between the two umask() calls, as a failed one would return with the row's
    // mask still set.
    const mode_t oldMask = ::umask(row.umask);
    const bool isPrivate = IsPrivateFolder(path, row.create);
    ::umask(oldMask);

    EXPECT_EQ(isPrivate, row.isPrivate);
    struct stat status {};
    if (row.modeAfter == 0) {
        EXPECT_NE(::lstat(path.c_str(), &status), 0) << "something was made";
    } else {
        // lstat() looks at a link itself and not at its target, which is why the link row expects
        // 0777 although its target has 0700.
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, row.modeAfter);
    }
}

// Under umask 0277 a plain mkdir() with 0700 would leave 0500, without the owner's write bit, yet
// the folder must end up 0700. The refused rows expect their old mode back: a folder that is too
// open is not tightened and then taken.
const PrivateFolderCase kPrivateFolderCases[] = {
    {"MadeWhenMissing", Found::Nothing, 0, 022, true, true, 0700},
    {"MadeClosedUnderAStrictUmask", Found::Nothing, 0, 0277, true, true, 0700},
    {"NotMadeWhenOnlyLookedFor", Found::Nothing, 0, 022, false, false, 0},
    {"TheUsersOwnClosedFolder", Found::Folder, 0700, 022, true, true, 0700},
    {"TheUsersOwnClosedFolderOnlyLookedFor", Found::Folder, 0700, 022, false, true, 0700},
    {"OpenToOthersIsRefusedAndLeftAlone", Found::Folder, 0755, 022, true, false, 0755},
    {"WritableByAllIsRefused", Found::Folder, 01777, 022, true, false, 01777},
    {"NotEvenTheOwnerMayEnterIt", Found::Folder, 0500, 022, true, false, 0500},
    {"ALinkEvenToAClosedFolderIsRefused", Found::LinkToPrivateFolder, 0700, 022, true, false,
     0777},
    {"APlainFileIsRefused", Found::PlainFile, 0600, 022, true, false, 0600},
    {"AnotherUsersClosedFolderIsRefused", Found::OtherUsersFolder, 0700, 022, true, false, 0700},
};

INSTANTIATE_TEST_SUITE_P(PrivateFolders, PrivateFolderTest, testing::ValuesIn(kPrivateFolderCases),
                         test::RowName());

TEST(UserSocketFolderTest, IsTheUsersOwnClosedFolderWhateverTheEnvironment)
{
    const std::optional<std::string> folder = UserSocketFolder();
    ASSERT_TRUE(folder.has_value());
    const std::string user = std::to_string(::getuid());
    EXPECT_TRUE(*folder == "/run/user/" + user || *folder == "/tmp/vendrik-" + user) << *folder;
    // Asked without leave to create, so the folder must already exist when UserSocketFolder()
    // returns its path.
    EXPECT_TRUE(IsPrivateFolder(*folder, false));

    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Copied because setenv() may invalidate what getenv() returned; later the old pointers are
    // only compared with null.
    const std::string oldRuntime = runtime == nullptr ? std::string() : runtime;
    const char* tmp = std::getenv("TMPDIR");
    const std::string oldTmp = tmp == nullptr ? std::string() : tmp;
    TempDir elsewhere;
    ::setenv("XDG_RUNTIME_DIR", elsewhere.Path().c_str(), 1);
    ::setenv("TMPDIR", elsewhere.Path().c_str(), 1);
    // Both variables now name a private temporary folder that would be a plausible choice, so the
    // same answer shows that neither is followed. The check after unsetting them covers their
    // absence.
    EXPECT_EQ(UserSocketFolder(), folder);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(UserSocketFolder(), folder);
    // A variable that was not set before stays unset, rather than coming back as an empty string.
    if (runtime != nullptr) {
        ::setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
    }
    if (tmp != nullptr) {
        ::setenv("TMPDIR", oldTmp.c_str(), 1);
    }
}

} // namespace
} // namespace vendrik
