#include "engine/files/FileLayerPosixAccess.h"

#include "engine/CleaningRun.h"
#include "engine/base/Error.h"
#include "engine/run/ProgressSink.h"

#include "testsupport/NamedRow.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <acl/libacl.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vendrik {
namespace {

using test::kUnprivilegedId;
using test::TempDir;
using test::WriteBytes;

// --- Symlinks --------------------------------------------------------------------------------

void MakeLink(const std::string& text, const std::string& link, unsigned owner)
{
    std::filesystem::create_symlink(text, link);
    // lchown changes the link itself. chown would follow it, change the owner of the target
    // instead, and fail on a dangling link. A failed ASSERT leaves only this helper, not the test
    // that called it.
    ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0) << link;
}

void MakeFolder(const std::string& path, unsigned owner, unsigned mode)
{
    std::filesystem::create_directory(path);
    ASSERT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
    // Creating a folder is subject to the umask, so the exact mode, sticky bit included, is set
    // afterwards.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// A link `shared/out.htm`, in a folder of the given owner and mode, to root's file `root.htm`
// beside the folder (or to `missing.htm`, which is not there).
struct LinkCase : test::NamedRow {
    unsigned folderOwner;
    unsigned folderMode;
    unsigned linkOwner;
    bool dangling;
    bool reachedThroughOwnLink; // the name given is root's own link, elsewhere, to the link
    int refusedWith;            // what the rule answers root: 0 where it follows the link
};

class LinkRuleTest : public testing::TestWithParam<LinkCase> {};

// Each row is asked three ways: with the rule forced on, forced off, and left to the system. The
// first two give the same answer on any machine, while the third depends on whether this one
// protects links.
TEST_P(LinkRuleTest, IsAppliedAsTheKernelApplies)
{
    if (!test::RunningAsRoot()) {
        GTEST_SKIP() << "links of other users are made as root";
    }
    const LinkCase& row = GetParam();
    TempDir dir;
    const std::string target = dir / (row.dangling ? "missing.htm" : "root.htm");
    if (!row.dangling) {
        WriteBytes(target, "root's own");
    }
    MakeFolder(dir / "shared", row.folderOwner, row.folderMode);
    MakeLink(target, dir / "shared/out.htm", row.linkOwner);
    std::string name = dir / "shared/out.htm";
    if (row.reachedThroughOwnLink) {
        // The link text is relative, so it is resolved from the folder that holds mine.htm. Root
        // owns this first hop, so a refusal can only come from the second one, which shows that
        // each link on the way is checked and not just the name given.
        MakeLink("shared/out.htm", dir / "mine.htm", 0);
        name = dir / "mine.htm";
    }

    EXPECT_EQ(CheckLinksAsKernel(name, target, LinkProtection::On), row.refusedWith);
    // With protection off no row is refused, whatever the owners and modes are.
    EXPECT_EQ(CheckLinksAsKernel(name, target, LinkProtection::Off), 0);
    EXPECT_EQ(CheckLinksAsKernel(name, target), SystemProtectsLinks() ? row.refusedWith : 0);
}

// A refusal needs all of this at once: a folder both sticky and writable by all, and a link owned
// neither by the follower nor by the folder's owner. With folder owner 0, mode 01777 and link
// owner 65534, root gets EACCES. The same link in a folder owned by 65534 gives 0, and so do mode
// 0777, which lacks the sticky bit, and 01775, which lacks write access for others.
const LinkCase kLinkCases[] = {
    {"AnotherUsersLinkInASharedFolder", 0, 01777, kUnprivilegedId, false, false, EACCES},
    {"AnotherUsersDanglingLinkInASharedFolder", 0, 01777, kUnprivilegedId, true, false, EACCES},
    {"AnotherUsersLinkAsTheSecondHop", 0, 01777, kUnprivilegedId, false, true, EACCES},
    {"AnotherUsersDanglingLinkAsTheSecondHop", 0, 01777, kUnprivilegedId, true, true, EACCES},
    {"OwnLinkInASharedFolder", 0, 01777, 0, false, false, 0},
    {"OwnDanglingLinkInASharedFolder", 0, 01777, 0, true, false, 0},
    {"FolderOwnersLink", kUnprivilegedId, 01777, kUnprivilegedId, false, false, 0},
    {"FolderOwnersDanglingLink", kUnprivilegedId, 01777, kUnprivilegedId, true, false, 0},
    {"AnotherUsersLinkInAFolderNotSticky", 0, 0777, kUnprivilegedId, false, false, 0},
    {"AnotherUsersLinkInAStickyFolderNotWritableByAll", 0, 01775, kUnprivilegedId, false, false,
     0},
};

INSTANTIATE_TEST_SUITE_P(Links, LinkRuleTest, testing::ValuesIn(kLinkCases), test::RowName());

TEST(LinkRule, TheFollowerIsTheProcessUser)
{
    if (!test::RunningAsRoot()) {
        GTEST_SKIP() << "links of other users are made as root";
    }
    // In a shared folder of a third user, root's link is another user's link to 65534, and
    // 65534's link its own.
    TempDir dir;
    // The child runs as another user and must be able to pass through this folder to look at the
    // links in it.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
    const std::string target = dir / "root.htm";
    WriteBytes(target, "root's own");
    // The folder belongs to neither link owner. Otherwise the exception for links of the folder's
    // owner would let one of them through and hide which user the rule compares with.
    MakeFolder(dir / "shared", kUnprivilegedId - 1, 01777);
    MakeLink(target, dir / "shared/root.htm", 0);
    MakeLink(target, dir / "shared/other.htm", kUnprivilegedId);
    test::ChildSetup unprivileged;
    unprivileged.unprivileged = true;
    const auto asUnprivileged = [&](const std::string& name) {
        return test::OutcomeInChild(unprivileged, [&] {
            // The child hands its outcome back as text, so the error number is compared as a
            // string.
            return std::to_string(CheckLinksAsKernel(name, target, LinkProtection::On));
        });
    };
    // The same two links get opposite answers from the two users: each follows its own link and is
    // refused the other's.
    EXPECT_EQ(asUnprivileged(dir / "shared/root.htm"), std::to_string(EACCES));
    EXPECT_EQ(asUnprivileged(dir / "shared/other.htm"), "0");
    EXPECT_EQ(CheckLinksAsKernel(dir / "shared/root.htm", target, LinkProtection::On), 0);
    EXPECT_EQ(CheckLinksAsKernel(dir / "shared/other.htm", target, LinkProtection::On), EACCES);
}

// The second argument is where the caller believes the name leads. If the link no longer leads
// there, as after a change between resolving and checking, the answer is EAGAIN and not a verdict
// on the wrong file.
TEST(LinkRule, ALinkThatLeadsElsewhereThanResolvedIsRefused)
{
    TempDir dir;
    WriteBytes(dir / "a.htm", "a");
    WriteBytes(dir / "b.htm", "b");
    std::filesystem::create_symlink("a.htm", dir / "out.htm");
    EXPECT_EQ(CheckLinksAsKernel(dir / "out.htm", dir / "a.htm", LinkProtection::On), 0);
    EXPECT_EQ(CheckLinksAsKernel(dir / "out.htm", dir / "b.htm", LinkProtection::On), EAGAIN);
    // The mismatch is reported even with protection off, so this comparison does not depend on the
    // sticky folder rule.
    EXPECT_EQ(CheckLinksAsKernel(dir / "out.htm", dir / "c.htm", LinkProtection::Off), EAGAIN);
}

// A plain name gives 0 whether the file exists or not, so 0 does not mean that the file is there.
// A link to itself never reaches a file and ends in ELOOP.
TEST(LinkRule, NamesWithoutLinksAreLeftToTheCaller)
{
    TempDir dir;
    WriteBytes(dir / "plain.htm", "plain");
    EXPECT_EQ(CheckLinksAsKernel(dir / "plain.htm", dir / "plain.htm", LinkProtection::On), 0);
    EXPECT_EQ(CheckLinksAsKernel(dir / "new.htm", dir / "new.htm", LinkProtection::On), 0);
    std::filesystem::create_symlink("loop.htm", dir / "loop.htm");
    EXPECT_EQ(CheckLinksAsKernel(dir / "loop.htm", dir / "loop.htm", LinkProtection::On), ELOOP);
}

// --- Access lists and extended attributes ---------------------------------------------------

// `text` (in setfacl's short form) as the access list of `path`, or as its default list.
void SetList(const std::string& path, const std::string& text, acl_type_t type = ACL_TYPE_ACCESS)
{
    acl_t list = ::acl_from_text(text.c_str());
    // Leaves the helper with nothing set. The check after it is an EXPECT, so that a failure there
    // still reaches the call that frees the list.
    ASSERT_NE(list, nullptr) << text;
    EXPECT_EQ(::acl_set_file(path.c_str(), type, list), 0) << path << ": " << text;
    ::acl_free(list);
}

// The access list of `path` as one line with numeric ids ("user::rw-,group:65534:---,...").
std::string ListOf(const std::string& path)
{
    acl_t list = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (list == nullptr) {
        // A failure becomes part of the returned text, so a comparison shows the system's reason
        // in its output.
        return std::string("<") + std::strerror(errno) + ">";
    }
    // Numeric ids keep the text independent of the user and group names known to the machine. A
    // file without an extended list still gives three entries taken from its mode: 0640 reads
    // "user::rw-,group::r--,other::---".
    char* text = ::acl_to_any_text(list, nullptr, ',', TEXT_NUMERIC_IDS);
    const std::string line = text;
    ::acl_free(text);
    ::acl_free(list);
    return line;
}

// Returns every attribute that the system lists, which can include those outside "user.", such as
// the one that stores the access list. If the names cannot be listed, as for a file that does not
// exist, the size is -1, the loop does not run and the map is empty.
std::map<std::string, std::string> AttributesOf(const std::string& path)
{
    std::map<std::string, std::string> attributes;
    char names[4096];
    const ssize_t size = ::listxattr(path.c_str(), names, sizeof names);
    for (ssize_t start = 0; start < size;) {
        const std::string name = names + start;
        // The names lie one after another, each ended by a null byte. For "user.a" and "user.b"
        // the size is 14, and start goes from 0 to 7 to 14, where the loop ends.
        start += static_cast<ssize_t>(name.size()) + 1;
        std::string value(65536, '\0');
        const ssize_t length = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        // Cuts the buffer to the bytes really read. A failed read returns -1, which is raised to 0
        // and gives an empty value.
        value.resize(static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
        attributes[name] = value;
    }
    return attributes;
}

void SetAttribute(const std::string& path, const std::string& name, const std::string& value)
{
    // The size is passed explicitly, so values with null bytes and empty values are stored as
    // given. Flags of 0 create the attribute or replace it.
    EXPECT_EQ(::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0), 0) << name;
}

mode_t ModeOf(const std::string& path)
{
    // Zeroed first, so a file that cannot be examined gives mode 0.
    struct stat status {};
    ::stat(path.c_str(), &status);
    // Drops the file type and keeps the permission, set-id and sticky bits.
    return status.st_mode & 07777;
}

// An error of 0 means that all access was carried, and -1 that the files could not be prepared.
// The latter cannot be mistaken for a system error number, since those are positive.
struct Carried {
    int error = 0;
    std::string reason;
};

// Makes `newPath` as the file layer makes a new version of `oldPath`: created with no more than
// the old mode, given the old mode, then the rest of the old access.
Carried MakeNewVersion(const std::string& oldPath, const std::string& newPath)
{
    const mode_t mode = ModeOf(oldPath);
    const int oldFd = ::open(oldPath.c_str(), O_WRONLY | O_CLOEXEC);
    // O_EXCL makes this fail if the new name is already taken, so a leftover file is never used as
    // the new version.
    const int newFd = ::open(newPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    Carried carried;
    // The mode given to open can be narrowed by the umask or by the folder's default list, so it
    // is set again exactly before the rest of the access is carried.
    if (oldFd < 0 || newFd < 0 || ::fchmod(newFd, mode) != 0) {
        carried.error = -1;
        carried.reason = "<cannot set up the files>";
    } else {
        carried.error = CarryAccess(oldFd, newFd, carried.reason);
    }
    ::close(oldFd);
    ::close(newFd);
    return carried;
}

// An old file with an access list (none where empty), in a folder with a default list (none
// where empty) that its new version gets when it is created.
struct ListCase : test::NamedRow {
    const char* oldList;
    const char* folderDefault;
};

class CarriedListTest : public testing::TestWithParam<ListCase> {};

// The new version may inherit a list from its folder at creation. The carried list has to take its
// place, or remove it where the old file had none, and the old file itself must stay as it was.
TEST_P(CarriedListTest, IsExactlyTheOldOne)
{
    const ListCase& row = GetParam();
    TempDir dir;
    const std::string oldPath = dir / "out.htm";
    WriteBytes(oldPath, "old");
    ::chmod(oldPath.c_str(), 0664);
    if (*row.oldList != '\0') {
        SetList(oldPath, row.oldList);
    }
    // Set only after the old file exists, because a default list applies to files created later.
    // The old file thus keeps its own access and only the new version inherits.
    if (*row.folderDefault != '\0') {
        SetList(dir.Path(), row.folderDefault, ACL_TYPE_DEFAULT);
    }
    const std::string oldList = ListOf(oldPath);
    const std::string newPath = dir / ".out.htm.new";

    const Carried carried = MakeNewVersion(oldPath, newPath);
    EXPECT_EQ(carried.error, 0) << carried.reason;
    EXPECT_EQ(ListOf(newPath), oldList);
    EXPECT_EQ(ModeOf(newPath), ModeOf(oldPath));
    EXPECT_EQ(ListOf(oldPath), oldList);
}

// Cases where copying the mode alone would go wrong. With a mask of r-- the group digit of the
// mode shows the mask, so the mode is 0640 although the group's own entry is rw-. Where only the
// folder has a list, the old file has the three entries of mode 0664 while the new one starts with
// five.
const ListCase kListCases[] = {
    {"NamedGroupWithoutAccess", "u::rw-,g::rw-,g:65534:---,m::rw-,o::r--", ""},
    {"NamedUserWithAccess", "u::rw-,u:65534:rw-,g::r--,m::rw-,o::---", ""},
    {"MaskNarrowerThanTheGroup", "u::rw-,g::rw-,g:65534:rw-,m::r--,o::---", ""},
    {"NoListWhereTheFolderGivesOne", "", "u::rwx,g::r-x,g:65534:r--,m::r-x,o::---"},
    {"ListInPlaceOfTheFolders", "u::rw-,g::r--,g:65534:---,m::r--,o::---",
     "u::rwx,g::rwx,u:65534:rwx,m::rwx,o::rwx"},
};

INSTANTIATE_TEST_SUITE_P(Lists, CarriedListTest, testing::ValuesIn(kListCases),
                         test::RowName());

TEST(CarriedAttributes, UserAttributesAreCopiedWhole)
{
    TempDir dir;
    const std::string oldPath = dir / "out.htm";
    WriteBytes(oldPath, "old");
    SetList(oldPath, "u::rw-,g::r--,g:65534:---,m::r--,o::r--");
    std::string binary(3000, 'v');
    // A null byte early in a long value: a copy that treated it as a C string would stop after 7
    // of the 3000 bytes.
    binary[7] = '\0';
    SetAttribute(oldPath, "user.origin", "https://example.org/page");
    SetAttribute(oldPath, "user.binary", binary);
    // An empty value is still an attribute, so its name has to appear on the new file.
    SetAttribute(oldPath, "user.empty", "");

    const Carried carried = MakeNewVersion(oldPath, dir / "new.htm");
    EXPECT_EQ(carried.error, 0) << carried.reason;
    EXPECT_EQ(AttributesOf(dir / "new.htm"), AttributesOf(oldPath));
    // Compared with the source string as well, because the comparison of the two maps would also
    // pass if both files had been read wrongly in the same way.
    EXPECT_EQ(AttributesOf(dir / "new.htm").at("user.binary"), binary);
}

// The new version on a file system without access lists or attributes (ramfs), as where it
// cannot keep them: the old one with a list (none where empty) and an attribute (none where
// empty).
struct LostAccessCase : test::NamedRow {
    const char* oldList;
    const char* attribute;
    const char* reason; // empty where nothing is lost
};

class LostAccessTest : public testing::TestWithParam<LostAccessCase> {};

// Access that the new file system cannot hold must end in an error naming what would be lost, not
// in a file that quietly has different access. Where the mode says everything, the same file
// system is no obstacle and the result is 0.
TEST_P(LostAccessTest, IsRefusedWithItsReason)
{
    if (!test::RunningAsRoot()) {
        GTEST_SKIP() << "mounting needs root";
    }
    const LostAccessCase& row = GetParam();
    TempDir dir;
    std::filesystem::create_directory(dir / "ramfs");
    // Declared after dir, so it is destroyed before the folder it is mounted on.
    const test::ScopedMount mount("ramfs", "none", dir / "ramfs", "");
    if (!mount.Mounted()) {
        // Even root may be refused a mount, for example inside a container, and that says nothing
        // about the code under test.
        GTEST_SKIP() << mount.Why();
    }
    const std::string oldPath = dir / "out.htm";
    WriteBytes(oldPath, "old");
    if (*row.oldList != '\0') {
        SetList(oldPath, row.oldList);
    }
    if (*row.attribute != '\0') {
        SetAttribute(oldPath, row.attribute, "value");
    }
    const Carried carried = MakeNewVersion(oldPath, dir / "ramfs/out.htm");
    EXPECT_EQ(carried.reason, row.reason);
    EXPECT_EQ(carried.error, *row.reason == '\0' ? 0 : EOPNOTSUPP);
}

const LostAccessCase kLostAccessCases[] = {
    {"NamedGroupWithoutAccess", "u::rw-,g::rw-,g:65534:---,m::rw-,o::r--", "",
     "cannot keep its access control list: Operation not supported"},
    {"UserAttribute", "", "user.origin",
     "cannot keep its extended attribute user.origin: Operation not supported"},
    {"NothingBeyondTheMode", "", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Access, LostAccessTest, testing::ValuesIn(kLostAccessCases),
                         test::RowName());

// Here the old file is on ramfs too, so asking for its list or attributes is itself unsupported.
// That has to count as nothing to carry, or no output on such a file system could ever be
// replaced.
TEST(CarriedAccess, FileSystemWithoutListsOrAttributesHasNothingToCarry)
{
    if (!test::RunningAsRoot()) {
        GTEST_SKIP() << "mounting needs root";
    }
    TempDir dir;
    std::filesystem::create_directory(dir / "ramfs");
    const test::ScopedMount mount("ramfs", "none", dir / "ramfs", "");
    if (!mount.Mounted()) {
        GTEST_SKIP() << mount.Why();
    }
    WriteBytes(dir / "ramfs/out.htm", "old");
    ::chmod((dir / "ramfs/out.htm").c_str(), 0640);
    const Carried carried = MakeNewVersion(dir / "ramfs/out.htm", dir / "ramfs/new.htm");
    EXPECT_EQ(carried.error, 0) << carried.reason;
    EXPECT_EQ(ModeOf(dir / "ramfs/new.htm"), 0640u);
}

// --- Outputs that a run replaces -------------------------------------------------------------

// Cleans a small input into `output`. Returns "" or the full text of the error.
std::string CleanInto(const TempDir& dir, const std::string& output)
{
    WriteBytes(dir / "in.htm", "<p class=x>new</p>");
    NullProgressSink none;
    try {
        // Errors of the engine become text, so that the result can also be passed back from a
        // child process. Any other exception leaves the function.
        RunCleaning(dir / "in.htm", output, {"class="}, none);
    } catch (const Error& error) {
        return error.FullText();
    }
    return "";
}

// The input "<p class=x>new</p>" loses "class=x" but keeps the space before it, and the line gains
// a CR LF end.
const std::string kCleaned = "<p >new</p>\r\n";

// What user 65534 reads of `path`: its bytes, or "<missing>" where it may not.
std::string AsUnprivilegedRead(const std::string& path)
{
    test::ChildSetup unprivileged;
    unprivileged.unprivileged = true;
    return test::OutcomeInChild(unprivileged, [&] { return test::ReadBytes(path); });
}

// An output named by a link `shared/out.htm`, in a sticky world-writable folder of the given
// owner, to root's file `root.htm` beside it (or to `missing.htm`, which is not there).
struct OutputLinkCase : test::NamedRow {
    unsigned folderOwner;
    unsigned linkOwner;
    bool dangling;
    bool refusedWhereLinksAreProtected;
};

class OutputLinkTest : public testing::TestWithParam<OutputLinkCase> {};

// Runs a whole cleaning through the link. Where it is followed, the output lands in the target,
// which is created if it was dangling. Where it is refused, nothing may change.
TEST_P(OutputLinkTest, IsFollowedOnlyWhereTheSystemWouldFollowIt)
{
    if (!test::RunningAsRoot()) {
        GTEST_SKIP() << "links of other users are made as root";
    }
    const OutputLinkCase& row = GetParam();
    TempDir dir;
    const std::string target = dir / (row.dangling ? "missing.htm" : "root.htm");
    if (!row.dangling) {
        WriteBytes(target, "root's own");
    }
    MakeFolder(dir / "shared", row.folderOwner, 01777);
    MakeLink(target, dir / "shared/out.htm", row.linkOwner);
    const std::string output = dir / "shared/out.htm";
    // For a dangling link this records that the target is missing, so the later comparison also
    // shows that a refused run did not create it.
    const std::string before = test::ReadBytes(target);

    const std::string error = CleanInto(dir, output);
    // Holds in both outcomes: the new version replaces the file behind the link, never the link
    // itself.
    EXPECT_TRUE(std::filesystem::is_symlink(output));
    // On a system that does not protect links, the rows marked as refused are expected to succeed
    // like the others.
    if (row.refusedWhereLinksAreProtected && SystemProtectsLinks()) {
        EXPECT_EQ(error, "Cannot create file " + output + ": Permission denied");
        EXPECT_EQ(test::ReadBytes(target), before);
        // A refused run leaves no temporary file beside the link.
        EXPECT_EQ(test::NamesIn(dir / "shared"), std::set<std::string>{"out.htm"});
    } else {
        EXPECT_EQ(error, "");
        EXPECT_EQ(test::ReadBytes(target), kCleaned);
    }
}

const OutputLinkCase kOutputLinkCases[] = {
    {"AnotherUsersLink", 0, kUnprivilegedId, false, true},
    {"AnotherUsersDanglingLink", 0, kUnprivilegedId, true, true},
    {"OwnLink", 0, 0, false, false},
    {"OwnDanglingLink", 0, 0, true, false},
    {"FolderOwnersLink", kUnprivilegedId, kUnprivilegedId, false, false},
};

INSTANTIATE_TEST_SUITE_P(Links, OutputLinkTest, testing::ValuesIn(kOutputLinkCases),
                         test::RowName());

std::map<std::string, std::string> UserAttributesOf(const std::string& path)
{
    std::map<std::string, std::string> attributes = AttributesOf(path);
    // Access lists are themselves listed as attributes, and a new file that inherits one would
    // differ from the empty map taken before the run. Only the "user." names are compared here,
    // and lists are checked separately.
    std::erase_if(attributes, [](const auto& entry) { return !entry.first.starts_with("user."); });
    return attributes;
}

// An output in a folder with a default access list (none where empty): an old one of mode 0640
// with an access list (none where empty) and a user attribute, or none at all.
struct OutputAccessCase : test::NamedRow {
    bool oldOutput;
    const char* oldList;
    const char* folderDefault;
    bool withoutProc; // the new version is made under a hidden name, not as an unnamed file
    const char* newList;
    bool readableByOthers; // by user 65534, whose group the lists name
};

class OutputAccessTest : public testing::TestWithParam<OutputAccessCase> {};

TEST_P(OutputAccessTest, IsNoWiderThanBefore)
{
    if (!test::RunningAsRoot()) {
        GTEST_SKIP() << "runs as another user";
    }
    const OutputAccessCase& row = GetParam();
    TempDir dir;
    // Lets user 65534 reach the output, so that a failed read is due to the file's own access and
    // not to the folder above it.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
    // The output has its own folder, so the default list set on it does not touch the input, which
    // is written one level up.
    std::filesystem::create_directory(dir / "site");
    const std::string output = dir / "site/out.htm";
    if (row.oldOutput) {
        WriteBytes(output, "old");
        ::chmod(output.c_str(), 0640);
        SetAttribute(output, "user.origin", "https://example.org/page");
        if (*row.oldList != '\0') {
            SetList(output, row.oldList);
        }
    }
    if (*row.folderDefault != '\0') {
        SetList(dir / "site", row.folderDefault, ACL_TYPE_DEFAULT);
    }
    // Taken before the run. It is empty where there is no old output, so a new file is expected to
    // get no user attributes.
    const auto attributes = UserAttributesOf(output);

    test::ChildSetup setup;
    setup.withoutProc = row.withoutProc;
    // The run happens in a child, so the setup without /proc does not affect the checks that
    // follow in this process.
    EXPECT_EQ(test::OutcomeInChild(setup, [&] { return CleanInto(dir, output); }), "");
    EXPECT_EQ(test::ReadBytes(output), kCleaned);
    EXPECT_EQ(ListOf(output), row.newList);
    EXPECT_EQ(UserAttributesOf(output), attributes);
    // Tests the effect of the list and not only its text, by really reading the file as the other
    // user.
    EXPECT_EQ(AsUnprivilegedRead(output), row.readableByOthers ? kCleaned : "<missing>");
}

// Others may read, but a user in group 65534 matches the named entry first and is denied without
// falling through to "other". If the list were lost and only its mode 0664 kept, user 65534 would
// be let in, which the read check would notice.
const char* const kGroupDenied = "u::rw-,g::rw-,g:65534:---,m::rw-,o::r--";
const char* const kGroupDeniedText = "user::rw-,group::rw-,group:65534:---,mask::rw-,other::r--";
// Used as a folder default. A file created without execute bits inherits it with the owner's rwx
// cut to rw- and the mask's r-x cut to r--. The group entry stays r-x but is limited by the mask,
// and group 65534 can still read.
const char* const kGroupGranted = "u::rwx,g::r-x,g:65534:r--,m::r-x,o::---";

// A replaced file keeps its old access whatever the folder offers: with mode 0640 and no list,
// inheriting the default would newly let group 65534 read it. Only an output that did not exist
// before takes the folder's list. The cases through a hidden name must give the same results as
// those with an unnamed file.
const OutputAccessCase kOutputAccessCases[] = {
    {"OldListKept", true, kGroupDenied, "", false, kGroupDeniedText, false},
    {"OldListKeptThroughAHiddenName", true, kGroupDenied, "", true, kGroupDeniedText, false},
    {"FolderDefaultNotGivenToAReplacedFile", true, "", kGroupGranted, false,
     "user::rw-,group::r--,other::---", false},
    {"FolderDefaultNotGivenThroughAHiddenName", true, "", kGroupGranted, true,
     "user::rw-,group::r--,other::---", false},
    {"OldListKeptInPlaceOfTheFolderDefault", true, kGroupDenied, kGroupGranted, false,
     kGroupDeniedText, false},
    {"FolderDefaultGivenToANewFile", false, "", kGroupGranted, false,
     "user::rw-,group::r-x,group:65534:r--,mask::r--,other::---", true},
};

INSTANTIATE_TEST_SUITE_P(Outputs, OutputAccessTest, testing::ValuesIn(kOutputAccessCases),
                         test::RowName());

// An old output with an access list (none where empty), replaced through a FUSE mirror of
// its folder that shows extended attributes or hides them (bindfs --xattr-none).
struct MirroredOutputCase : test::NamedRow {
    const char* options; // bindfs's
    const char* oldList;
    const char* refusal; // empty where the output is replaced, with its list
};

class MirroredOutputTest : public testing::TestWithParam<MirroredOutputCase> {};

TEST_P(MirroredOutputTest, KeepsItsListOrIsRefused)
{
    const MirroredOutputCase& row = GetParam();
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    std::filesystem::create_directory(dir / "mirror");
    const std::string real = dir / "real/out.htm";
    WriteBytes(real, "old");
    ::chmod(real.c_str(), 0640);
    if (*row.oldList != '\0') {
        SetList(real, row.oldList);
    }
    const std::string list = ListOf(real);
    const mode_t mode = ModeOf(real);
    const test::BindfsMirror view(dir / "real", dir / "mirror", row.options);
    if (!view.Mounted()) {
        GTEST_SKIP() << view.Why();
    }
    const std::string output = dir / "mirror/out.htm";

    const std::string error = CleanInto(dir, output);
    if (*row.refusal == '\0') {
        EXPECT_EQ(error, "");
        EXPECT_EQ(test::ReadBytes(real), kCleaned);
    } else {
        EXPECT_EQ(error, "Cannot create file " + output + ": " + row.refusal);
        EXPECT_EQ(test::ReadBytes(real), "old");
        EXPECT_EQ(test::NamesIn(dir / "real"), std::set<std::string>{"out.htm"});
    }
    EXPECT_EQ(ListOf(real), list);
    EXPECT_EQ(ModeOf(real), mode);
}

const char* const kMirrorHidesLists =
    "cannot tell who may read it: the mount it is on does not show access control lists";

const MirroredOutputCase kMirroredOutputCases[] = {
    {"ListShownAndKept", "", kGroupDenied, ""},
    {"NoListShown", "", "", ""},
    {"ListHidden", "xattr-none", kGroupDenied, kMirrorHidesLists},
    // Through such a mirror a file without a list looks the same as one with a list.
    {"NoListButHidden", "xattr-none", "", kMirrorHidesLists},
};

INSTANTIATE_TEST_SUITE_P(Mirrors, MirroredOutputTest, testing::ValuesIn(kMirroredOutputCases),
                         test::RowName());

// A folder with Linux's append-only flag (chattr +a) for as long as the object lives, where the
// file system has it and the process may set it (CAP_LINUX_IMMUTABLE: root).
class AppendOnlyFolder {
public:
    explicit AppendOnlyFolder(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        int flags = 0;
        if (m_fd >= 0 && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_APPEND_FL;
            m_set = ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~AppendOnlyFolder()
    {
        if (m_set) {
            int flags = 0;
            ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags);
            flags &= ~FS_APPEND_FL;
            ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
        }
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    AppendOnlyFolder(const AppendOnlyFolder&) = delete;
    AppendOnlyFolder& operator=(const AppendOnlyFolder&) = delete;

    bool Set() const { return m_set; }

private:
    int m_fd;
    bool m_set = false;
};

// In an append-only folder a file can be added but not renamed over: an old output there is
// refused before anything is written, rather than leave a hidden file nothing can remove at
// every run. A new output is still made.
TEST(AppendOnlyFolder, OldOutputIsRefusedAndNothingIsLeftBeside)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "kept");
    WriteBytes(dir / "kept/out.htm", "old");
    const AppendOnlyFolder appendOnly(dir / "kept");
    if (!appendOnly.Set()) {
        GTEST_SKIP() << "no append-only folders here (root on a file system that has them)";
    }
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(CleanInto(dir, dir / "kept/out.htm"),
                  "Cannot create file " + (dir / "kept/out.htm") +
                      ": its folder is append-only: files may be added there, but none replaced");
        EXPECT_EQ(test::ReadBytes(dir / "kept/out.htm"), "old");
        EXPECT_EQ(test::NamesIn(dir / "kept"), std::set<std::string>{"out.htm"});
    }
    EXPECT_EQ(CleanInto(dir, dir / "kept/new.htm"), "");
    EXPECT_EQ(test::ReadBytes(dir / "kept/new.htm"), kCleaned);
    EXPECT_EQ(test::NamesIn(dir / "kept"), (std::set<std::string>{"new.htm", "out.htm"}));
}

} // namespace
} // namespace vendrik
