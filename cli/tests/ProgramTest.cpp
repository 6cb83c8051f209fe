#include "testsupport/NamedRow.h"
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

struct ProgramCase : test::NamedRow {
    std::string script; // bash, run in a folder holding in.htm, with the program as $PROG
    int status;
    std::string out;
    std::string err; // what standard error starts with; empty when it stays empty
};

class ProgramTest : public testing::TestWithParam<ProgramCase> {};

// The program itself, with its standard error going to a file: its exit status, and no
// progress bar, since that is no terminal.
TEST_P(ProgramTest, ExitsWithItsStatus)
{
    TempDir dir;
    WriteBytes(dir / "in.htm", "<td class=xl1 x:num>1</td>\r\n");
    WriteBytes(dir / "script.sh", GetParam().script + "\n");
    const std::string command = "cd '" + dir.Path().string() + "' && PROG='" VENDRIK_CLEAN_PROGRAM
                                "' bash script.sh >stdout.txt 2>stderr.txt";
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
        ProgramCase{"Cleans", R"("$PROG" in.htm)", 0, "", ""},
        ProgramCase{"FileFailed", R"("$PROG" -d . missing.htm in.htm)", 1, "",
                    "vendrik-clean: Cannot open file missing.htm: No such file or directory\n"
                    "vendrik-clean: Cannot create file ./in.htm: it is an input\n"},
        ProgramCase{"UsageError", R"("$PROG")", 2, "", "vendrik-clean: no input file\nUsage: "},
        ProgramCase{"Version", R"("$PROG" --version)", 0, "vendrik-clean " VENDRIK_VERSION "\n", ""},
        ProgramCase{"HelpToAFullDisk", R"("$PROG" --help >/dev/full)", 1, "",
                    "vendrik-clean: Stream write error: No space left on device\n"},
        ProgramCase{"VersionToAClosedOutput", R"("$PROG" --version >&-)", 1, "",
                    "vendrik-clean: Stream write error: Bad file descriptor\n"},
        ProgramCase{"NameWithALineFeed", R"("$PROG" $'a\nb.htm')", 1, "",
                    "vendrik-clean: Cannot open file 'a'$'\\n''b.htm': No such file or directory\n"},
        ProgramCase{"HeadersFromStandardInput",
                    R"(printf 'x:num\n' | "$PROG" --headers - -o o.htm in.htm && cat o.htm)", 0,
                    "<td class=xl1 >1</td>\r\n", ""},
        ProgramCase{"HeadersFromDevStdin",
                    R"(printf 'class=\n' | "$PROG" --headers /dev/stdin -o o.htm in.htm && cat o.htm)",
                    0, "<td x:num>1</td>\r\n", ""},
        ProgramCase{"HeadersFromProcessSubstitution",
                    R"("$PROG" --headers <(printf 'x:num\r\nclass=') -o o.htm in.htm && cat o.htm)", 0,
                    "<td >1</td>\r\n", ""},
        ProgramCase{"HeadersFromAFifo",
                    R"(mkfifo h && { printf '<td' >h & } && "$PROG" --headers h -o o.htm in.htm && cat o.htm)",
                    0, "1</td>\r\n", ""},
        ProgramCase{"HeadersFromAPipeTooLarge",
                    R"(head -c 2000000 /dev/zero | "$PROG" --headers - in.htm)", 1, "",
                    "vendrik-clean: -: Text exceeds memo capacity\n"}),
    test::RowName());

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
