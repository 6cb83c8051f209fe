#include "engine/files/PathText.h"
#include "testsupport/NamedRow.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vendrik {
namespace {

using test::ReadBytes;
using test::RunProgram;
using test::TempDir;
using test::WriteBytes;

// The program as a full path, taken while the current folder is still the one the tests started
// in: under Wine, a path from the build machine names a file on the drive of the current folder.
const std::string kProgram = Utf8FromPath(std::filesystem::absolute(VENDRIK_CLEAN_PROGRAM));

// `text` with its line ends as the program writes them to standard output and error: a Windows
// console program writes CR LF.
std::string Lines(std::string text)
{
#ifdef _WIN32
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
        text.insert(at, 1, '\r');
    }
#endif
    return text;
}

struct StatusCase : test::NamedRow {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err; // what standard error begins with
};

class ProgramStatusTest : public testing::TestWithParam<StatusCase> {};

// The program started as the system starts it (on Windows with a UTF-16 command line), with its
// output going to files: its exit status and what it prints.
TEST_P(ProgramStatusTest, ExitsWithItsStatus)
{
    TempDir dir;
    WriteBytes(dir / "in.htm", "<td class=xl1 x:num>1</td>\r\n");
    const test::ProgramOutcome outcome = RunProgram(kProgram, GetParam().args, dir.Path());
    EXPECT_EQ(outcome.status, GetParam().status);
    EXPECT_EQ(outcome.out, Lines(GetParam().out));
    const std::string err = Lines(GetParam().err);
    EXPECT_EQ(outcome.err.substr(0, err.size()), err);
    EXPECT_EQ(outcome.err.empty(), err.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Program, ProgramStatusTest,
    testing::Values(
        StatusCase{"Cleans", {"in.htm"}, 0, "", ""},
        StatusCase{"FileFailed", {"-d", ".", "missing.htm"}, 1, "",
                   "vendrik-clean: Cannot open file missing.htm: "},
        StatusCase{"UsageError", {}, 2, "", "vendrik-clean: no input file\nUsage: "},
        StatusCase{"Version", {"--version"}, 0, "vendrik-clean " VENDRIK_VERSION "\n", ""}),
    test::RowName());

// Names in any language reach the program whole, through the arguments and back into the
// messages: on Windows that takes the UTF-16 command line.
TEST(Program, FileNamesInAnyLanguage)
{
    TempDir dir;
    const std::string input = "Отчёт 報告.htm";
    WriteBytes(PathFromUtf8(dir / input), "<span>да</span>\r\n");
    const test::ProgramOutcome cleaned =
        RunProgram(kProgram, {"-o", "чисто.htm", input}, dir.Path());
    EXPECT_EQ(cleaned.status, 0) << cleaned.err;
    EXPECT_EQ(ReadBytes(PathFromUtf8(dir / "чисто.htm")), "да\r\n");

    const test::ProgramOutcome refused = RunProgram(kProgram, {"-o", input, input}, dir.Path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              Lines("vendrik-clean: Cannot create file '" + input + "': it is an input\n"));
}

} // namespace
} // namespace vendrik
