#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/wait.h>

namespace vendrik {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

struct ProgramCase {
    const char* name;
    std::string args;
    int status;
    std::string out;
    std::string err;
};

void PrintTo(const ProgramCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProgramTest : public testing::TestWithParam<ProgramCase> {};

// The program itself, with its standard error going to a file: its exit status, and no
// progress bar, since that is no terminal.
TEST_P(ProgramTest, ExitsWithItsStatus)
{
    TempDir dir;
    WriteBytes(dir / "in.htm", "<td class=xl1 x:num>1</td>\r\n");
    const std::string command = "cd '" + dir.Path().string() + "' && '" VENDRIK_CLEAN_PROGRAM
                                "' " + GetParam().args + " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), GetParam().status);
    EXPECT_EQ(ReadBytes(dir / "stdout.txt"), GetParam().out);
    const std::string err = ReadBytes(dir / "stderr.txt");
    EXPECT_EQ(err.substr(0, GetParam().err.size()), GetParam().err);
    EXPECT_EQ(err.empty(), GetParam().err.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Program, ProgramTest,
    testing::Values(
        ProgramCase{"cleans", "in.htm", 0, "", ""},
        ProgramCase{"file_failed", "-d . missing.htm in.htm", 1, "",
                    "vendrik-clean: Cannot open file missing.htm\n"
                    "vendrik-clean: Cannot create file ./in.htm (it is an input)\n"},
        ProgramCase{"usage_error", "", 2, "", "vendrik-clean: no input file\nUsage: "},
        ProgramCase{"version", "--version", 0, "vendrik-clean " VENDRIK_VERSION "\n", ""}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });

TEST(Program, CleanedFileMatchesTheDefaults)
{
    TempDir dir;
    WriteBytes(dir / "in.htm", "<td class=xl1 x:num>1</td>\r\n");
    const std::string command = "cd '" + dir.Path().string() + "' && '" VENDRIK_CLEAN_PROGRAM
                                "' -o cleaned.htm in.htm 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadBytes(dir / "cleaned.htm"), "<td >1</td>\r\n");
}

} // namespace
} // namespace vendrik
