// Windows' own sharing rules, which the file layer relies on there: they run only on Windows
// (and under Wine, which implements them), and are skipped elsewhere.

#include "engine/CleaningRun.h"

#include "engine/base/Error.h"
#include "engine/files/FileLayer.h"
#include "engine/files/FileSystem.h"
#include "engine/files/PathText.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vendrik {
namespace {

using test::ReadBytes;
using test::RecordingSink;
using test::TempDir;
using test::WriteBytes;

// With the headers "<span" and "</span" both tags go and the line end stays, so a run that
// succeeds must turn this into "new" and CR LF.
const std::string kInput = "<span>new</span>\r\n";
const std::string kOldOutput = "old output";

// What another program has open while the run starts.
enum class Holder { None, Input, Output };
enum class Access { Read, Write, ReadWrite };
enum class Share { None, Read, ReadWrite, All };

struct SharingCase {
    const char* name;
    Holder holder;
    Access access;
    Share share;
    std::string expected; // "" for a clean run, else the error with %s for the file's name
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SharingCase; without it a failure would print the row's raw bytes.
void PrintTo(const SharingCase& row, std::ostream* out)
{
    *out << row.name;
}

#ifdef _WIN32
// A handle another program would hold, closed when the holder goes.
class OtherProgram {
public:
    // Does not report a refusal itself: the handle stays INVALID_HANDLE_VALUE and the test asks
    // Holds(). The file must already exist, since OPEN_EXISTING never creates one.
    OtherProgram(const std::string& path, Access access, Share share)
    {
        const DWORD accessFlags = access == Access::Read    ? GENERIC_READ
                                  : access == Access::Write ? GENERIC_WRITE
                                                            : GENERIC_READ | GENERIC_WRITE;
        // The share flags say what other openers may do while this handle lives. Windows checks
        // both ways: a new open fails if it asks for access that an existing handle does not
        // share, or if it does not itself share the access that handle already has.
        const DWORD shareFlags = share == Share::None        ? 0
                                 : share == Share::Read      ? FILE_SHARE_READ
                                 : share == Share::ReadWrite ? FILE_SHARE_READ | FILE_SHARE_WRITE
                                                             : FILE_SHARE_READ | FILE_SHARE_WRITE |
                                                                   FILE_SHARE_DELETE;
        m_handle = CreateFileW(Utf16FromUtf8(path).c_str(), accessFlags, shareFlags, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~OtherProgram()
    {
        if (m_handle != INVALID_HANDLE_VALUE) {
            CloseHandle(m_handle);
        }
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    bool Holds() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};
#endif

class SharingTest : public testing::TestWithParam<SharingCase> {};

TEST_P(SharingTest, RunMeetsTheOtherHandle)
{
#ifndef _WIN32
    GTEST_SKIP() << "Windows sharing modes";
#else
    const SharingCase& row = GetParam();
    TempDir dir;
    const std::string input = dir / "in.htm";
    const std::string output = dir / "out.htm";
    WriteBytes(input, kInput);
    WriteBytes(output, kOldOutput);

    // Stays empty when the run throws nothing, which is how a row with an empty expected text
    // passes.
    std::string outcome;
    {
        // The inner block closes this handle before the checks below read the files; a holder with
        // Share::None would refuse those reads too.
        const OtherProgram other(row.holder == Holder::Input ? input : output, row.access,
                                 row.share);
        // If the holder had failed to open, the run would meet nobody and the row would prove
        // nothing.
        ASSERT_TRUE(other.Holds());
        RecordingSink sink;
        try {
            RunCleaning(input, output, {"<span", "</span"}, sink);
        } catch (const Error& error) {
            outcome = error.what();
        }
    }
    std::string expected = row.expected;
    // "Cannot open file %s" becomes "Cannot open file " and the input's path; the 2 is the length
    // of "%s". An empty text has no "%s" and stays empty.
    if (const auto at = expected.find("%s"); at != std::string::npos) {
        expected.replace(at, 2, row.holder == Holder::Input ? input : output);
    }
    EXPECT_EQ(outcome, expected);
    EXPECT_EQ(ReadBytes(input), kInput);
    EXPECT_EQ(ReadBytes(output), expected.empty() ? "new\r\n" : kOldOutput);
#endif
}

// A reader of the output blocks the run with Share::Read but not with Share::ReadWrite, while a
// writer blocks it even with Share::All, because there its access is in the way and not its share
// mode. For the input, a reader that shares reading does not disturb the run and one that shares
// nothing does.
const SharingCase kSharingCases[] = {
    // The output: whoever holds it without letting others write keeps it as it is.
    {"output_read_by_another_without_share_write", Holder::Output, Access::Read, Share::Read,
     "Cannot create file %s"},
    {"output_held_by_another_without_any_sharing", Holder::Output, Access::Read, Share::None,
     "Cannot create file %s"},
    {"output_written_by_another_that_shares_everything", Holder::Output, Access::Write,
     Share::All, "Cannot create file %s"},
    {"output_read_by_another_that_shares_writing", Holder::Output, Access::Read,
     Share::ReadWrite, ""},
    // The input: it may be read by others, never written while a run reads it.
    {"input_open_for_writing_elsewhere", Holder::Input, Access::Write, Share::ReadWrite,
     "Cannot open file %s"},
    {"input_open_for_reading_and_writing_elsewhere", Holder::Input, Access::ReadWrite,
     Share::All, "Cannot open file %s"},
    {"input_held_without_share_read", Holder::Input, Access::Read, Share::None,
     "Cannot open file %s"},
    {"input_read_by_another_that_shares_reading", Holder::Input, Access::Read, Share::Read, ""},
};

INSTANTIATE_TEST_SUITE_P(Windows, SharingTest, testing::ValuesIn(kSharingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// While a run holds the input, other programs may open it for reading but not for writing.
TEST(WindowsSharing, HeldInputCanBeReadButNotWrittenByOthers)
{
#ifndef _WIN32
    GTEST_SKIP() << "Windows sharing modes";
#else
    TempDir dir;
    const std::string input = dir / "in.htm";
    WriteBytes(input, kInput);
    // Has to stay alive to the end of the test, since its open handle is what the two opens below
    // run into.
    const std::unique_ptr<InputFile> held = InputFile::Open(input);
    ASSERT_NE(held, nullptr);
    // This temporary closes its handle at the end of the statement, so it cannot disturb the next
    // open. Share::All rules out the newcomer's own share mode as the cause of a refusal.
    EXPECT_TRUE(OtherProgram(input, Access::Read, Share::All).Holds());
    EXPECT_FALSE(OtherProgram(input, Access::Write, Share::All).Holds());
    // Tells a sharing refusal from other failures, such as a missing file. The failed OtherProgram
    // has no handle to close, so its destructor does not overwrite the error code.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
#endif
}

// The next write into a folder removes this user's temporary files that killed runs left, but
// not one that a run still has open, nor names of another pattern.
TEST(WindowsSharing, StaleTemporaryFilesOfThisUserAreRemovedButNotThoseInUse)
{
#ifndef _WIN32
    GTEST_SKIP() << "Windows owners and sharing modes";
#else
    TempDir dir;
    const std::string user = FileSystem::Native().UserTag();
    // The first two names carry the user tag and follow one pattern, so the open handle is the
    // difference that matters between them; the third lacks the tag.
    const std::string stale = ".out.htm." + user + "-4242-0.vendrik-tmp";
    const std::string inUse = ".other.htm." + user + "-4243-1.vendrik-tmp";
    const std::string otherPattern = ".out.htm.4242-0.vendrik-tmp";
    for (const std::string& name : {stale, inUse, otherPattern}) {
        WriteBytes(dir / name, "left behind");
    }
    // Must outlive the run: with Share::None, the run can neither open nor delete this file.
    const OtherProgram writer(dir / inUse, Access::Write, Share::None);
    ASSERT_TRUE(writer.Holds());
    WriteBytes(dir / "in.htm", kInput);
    RecordingSink sink;
    RunCleaning(dir / "in.htm", dir / "out.htm", {}, sink);
    // Comparing the whole set of names also catches a temporary file that this run itself left
    // behind.
    EXPECT_EQ(test::NamesIn(dir.Path()),
              (std::set<std::string>{inUse, otherPattern, "in.htm", "out.htm"}));
#endif
}

// The same file as the input under another spelling: every one is refused and leaves the input
// as it was.
struct Spelling {
    const char* name;
    // Called once the input exists, because a row may have to ask the file system for the file's
    // other name or create a link to it.
    std::function<std::string(const TempDir& dir, const std::string& input)> spell;
};

void PrintTo(const Spelling& row, std::ostream* out)
{
    *out << row.name;
}

class SameFileTest : public testing::TestWithParam<Spelling> {};

TEST_P(SameFileTest, OutputIsRefused)
{
#ifndef _WIN32
    GTEST_SKIP() << "Windows path spellings";
#else
    TempDir dir;
    // Long and with spaces, so that Windows has a different short name for it where the volume
    // keeps short names.
    const std::string input = dir / "Long Input Name.htm";
    WriteBytes(input, kInput);
    std::filesystem::create_directory(dir.Path() / "sub");
    const std::string output = GetParam().spell(dir, input);
    // On a volume without short names GetShortPathNameW gives the long path back, and the row
    // would then only compare the input with itself.
    if (output == input) {
        GTEST_SKIP() << "this spelling is no other spelling here: " << output;
    }
    RecordingSink sink;
    std::string outcome;
    try {
        RunCleaning(input, output, {"<span"}, sink);
    } catch (const Error& error) {
        outcome = error.what();
    }
    EXPECT_EQ(outcome, "Cannot create file " + output);
    EXPECT_EQ(ReadBytes(input), kInput);
#endif
}

#ifdef _WIN32
std::string ShortName(const std::string& path)
{
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetShortPathNameW(Utf16FromUtf8(path).c_str(), buffer, MAX_PATH);
    // On success the count leaves out the final null, but when the buffer is too small it is the
    // size needed, null included. A count of MAX_PATH or more therefore means that the buffer
    // holds no usable name.
    return length > 0 && length < MAX_PATH ? Utf8FromUtf16(std::wstring(buffer, length)) : "";
}

// Windows ignores case in names, accepts both slashes and drops dots and spaces at the end, so
// "Long Input Name.htm. " opens the input itself.
const Spelling kSpellings[] = {
    {"other_case",
     [](const TempDir& dir, const std::string&) { return dir / "LONG INPUT NAME.HTM"; }},
    {"through_dot_dot",
     [](const TempDir& dir, const std::string&) { return dir / "sub\\..\\Long Input Name.htm"; }},
    {"forward_slashes",
     [](const TempDir&, const std::string& input) {
         std::string name = input;
         std::replace(name.begin(), name.end(), '\\', '/');
         return name;
     }},
    {"trailing_dot_and_space",
     [](const TempDir&, const std::string& input) { return input + ". "; }},
    {"short_name", [](const TempDir&, const std::string& input) { return ShortName(input); }},
    {"hard_link",
     [](const TempDir& dir, const std::string& input) {
         // Both names belong to one file though no path rule turns one into the other, so
         // comparing path text cannot find this out; the identity of the file can.
         std::filesystem::create_hard_link(PathFromUtf8(input), dir.Path() / "link.htm");
         return dir / "link.htm";
     }},
};
#else
// Keeps the suite instantiated on other systems. The null function is never called, as the test
// skips first.
const Spelling kSpellings[] = {{"windows_only", nullptr}};
#endif

INSTANTIATE_TEST_SUITE_P(Windows, SameFileTest, testing::ValuesIn(kSpellings),
                         [](const auto& info) { return std::string(info.param.name); });

// Devices, folders and read-only files are never written, nor devices read.
struct WindowsRefusal {
    const char* name;
    std::function<std::string(const TempDir& dir)> prepare; // the name the run is given
    bool asOutput;
};

void PrintTo(const WindowsRefusal& row, std::ostream* out)
{
    *out << row.name;
}

class WindowsRefusalTest : public testing::TestWithParam<WindowsRefusal> {};

TEST_P(WindowsRefusalTest, LeavesEverythingAsItWas)
{
#ifndef _WIN32
    GTEST_SKIP() << "Windows devices and attributes";
#else
    TempDir dir;
    const std::string input = dir / "in.htm";
    const std::string output = dir / "out.htm";
    WriteBytes(input, kInput);
    WriteBytes(output, kOldOutput);
    const std::string named = GetParam().prepare(dir);
    RecordingSink sink;
    std::string outcome;
    try {
        RunCleaning(GetParam().asOutput ? input : named, GetParam().asOutput ? named : output,
                    {"<span"}, sink);
    } catch (const Error& error) {
        outcome = error.what();
    }
    EXPECT_EQ(outcome, (GetParam().asOutput ? "Cannot create file " : "Cannot open file ") + named);
    EXPECT_EQ(ReadBytes(input), kInput);
    EXPECT_EQ(ReadBytes(output), kOldOutput);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowsRefusalTest,
    testing::Values(
        WindowsRefusal{"ConsoleAsOutput", [](const TempDir&) { return std::string("CON"); }, true},
        WindowsRefusal{"NulAsOutput", [](const TempDir&) { return std::string("NUL"); }, true},
        WindowsRefusal{"FolderAsOutput",
                       [](const TempDir& dir) {
                           std::filesystem::create_directory(dir.Path() / "folder");
                           return dir / "folder";
                       },
                       true},
        WindowsRefusal{"ReadOnlyOutput",
                       [](const TempDir& dir) {
                           // The contents go in first, since a read-only file could not be filled.
                           // On Windows, taking write permission away sets the read-only
                           // attribute.
                           WriteBytes(dir / "read-only.htm", kOldOutput);
                           std::filesystem::permissions(dir.Path() / "read-only.htm",
                                                        std::filesystem::perms::owner_write,
                                                        std::filesystem::perm_options::remove);
                           return dir / "read-only.htm";
                       },
                       true},
        WindowsRefusal{"ConsoleAsInput", [](const TempDir&) { return std::string("CON"); }, false},
        WindowsRefusal{"NulAsInput", [](const TempDir&) { return std::string("NUL"); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vendrik
