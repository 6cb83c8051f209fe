/*
 * Runs the real program from small bash scripts, one to a table row, and compares its exit status
 * and both outputs with the row. Each row gets a fresh folder with in.htm and the script in it;
 * bash runs there with its outputs going to files, which are read once it has ended. The scripts
 * need bash itself, for process substitution, $'...' quoting and PIPESTATUS. The last test does
 * without the table: it starts the program from the plain shell and looks at the file it wrote.
 */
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
    // Exit status of the whole script, not always of the program alone: in `"$PROG" ... && cat
    // o.htm` a failing program skips cat and its status stands, while after a success the status
    // is cat's.
    int status;
    // Compared whole, unlike err, and includes what a closing `cat` in the script prints.
    std::string out;
    std::string err; // what standard error starts with; empty when it stays empty
};

class ProgramTest : public testing::TestWithParam<ProgramCase> {};

// The program itself, with its standard error going to a file: its exit status, and no
// progress bar, since that is no terminal.
TEST_P(ProgramTest, ExitsWithItsStatus)
{
    // A folder for each row keeps what one script leaves, such as a FIFO named Vendrik.ini, from
    // changing the next row's run.
    TempDir dir;
    // What is left of this line tells which headers were applied: x:num alone gives `<td class=xl1
    // >`, class= alone takes its value and the space after it and gives `<td x:num>`, and both
    // together give `<td >`.
    WriteBytes(dir / "in.htm", "<td class=xl1 x:num>1</td>\r\n");
    // Kept in a file because the scripts hold single and double quotes, which would otherwise need
    // quoting again inside the command line below.
    WriteBytes(dir / "script.sh", GetParam().script + "\n");
    // The shell that std::system starts opens both output files, so a script's own redirection,
    // such as `>/dev/full` or `>&-`, applies to the program only and the messages still reach
    // stderr.txt. The single quotes allow spaces in the paths, but not a single quote.
    const std::string command = "cd '" + dir.Path().string() + "' && PROG='" VENDRIK_CLEAN_PROGRAM
                                "' bash script.sh >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    // WEXITSTATUS has a meaning only for a shell that exited normally, so the test stops here
    // otherwise.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), GetParam().status);
    EXPECT_EQ(ReadBytes(dir / "stdout.txt"), GetParam().out);
    const std::string err = ReadBytes(dir / "stderr.txt");
    // Only the beginning is compared, so a usage error row can end at "Usage: " without repeating
    // the whole help text.
    EXPECT_EQ(err.substr(0, GetParam().err.size()), GetParam().err);
    // An empty expectation is a prefix of anything, so the line above would let unexpected
    // messages through; this one requires silence where the row expects it.
    EXPECT_EQ(err.empty(), GetParam().err.empty());
}

// Status 2 stands for wrong arguments and 1 for a run that failed. In FileFailed the second input
// is still tried after the first is missing, hence two messages. Where the program might wait or
// read forever, `timeout` ends it after 10 seconds with 124, so a hang shows as a wrong status
// instead of stopping the tests. PIPESTATUS[0] picks the program's status out of a pipeline that
// would otherwise report that of `true`.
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
        // The default header file is read only when it is a regular file: a FIFO of that name,
        // which no one may ever write to, is refused instead of waited for, as a device is.
        ProgramCase{"DefaultHeaderFileAFifo",
                    R"(mkfifo Vendrik.ini && timeout -k 5 10 "$PROG" -o o.htm in.htm)", 1, "",
                    "vendrik-clean: Cannot open file Vendrik.ini: not a regular file\n"},
        ProgramCase{"DefaultHeaderFileADevice",
                    R"(ln -s /dev/zero Vendrik.ini && timeout -k 5 10 "$PROG" -o o.htm in.htm)", 1,
                    "", "vendrik-clean: Cannot open file Vendrik.ini: not a regular file\n"},
        ProgramCase{"HeadersFromAPipeTooLarge",
                    R"(head -c 2000000 /dev/zero | "$PROG" --headers - in.htm)", 1, "",
                    "vendrik-clean: -: a header list may hold at most 1 MiB (1048576 bytes), and "
                    "this one holds more: keep fewer or shorter headers in it\n"},
        // "-" as the input is standard input, and "-o -" standard output; a file named "-"
        // is "./-".
        ProgramCase{"StandardInputToAFile",
                    R"(printf '<td class=xl1>1</td>\r\n' | "$PROG" -o o.htm - && cat o.htm)", 0,
                    "<td >1</td>\r\n", ""},
        ProgramCase{"AFileNamedDash", R"(cp in.htm ./- && "$PROG" -o - ./-)", 0,
                    "<td >1</td>\r\n", ""},
        ProgramCase{"OutputNamedDash", R"("$PROG" -o ./- in.htm && cat ./-)", 0,
                    "<td >1</td>\r\n", ""},
        ProgramCase{"ReportGoesToStandardErrorBesideThePage",
                    R"(printf 'x:num
' >h && "$PROG" --headers h --report -o - - <in.htm)", 0,
                    "<td class=xl1 >1</td>\r\n",
                    "report\t-\t-\n#\tremoved\tleft\theader\nheader\t1\t0\tx:num\n"},
        // A run to standard output that fails says so and exits with 1, whatever it has
        // written: a reader that has gone (no SIGPIPE ends it silently), a closed or full output.
        ProgramCase{"OutputToAPipeClosedEarly",
                    R"(head -c 3000000 /dev/zero | tr '\0' a >big.htm
"$PROG" -o - big.htm | true; exit ${PIPESTATUS[0]})",
                    1, "", "vendrik-clean: -: Stream write error: Broken pipe\n"},
        ProgramCase{"OutputClosed", R"("$PROG" -o - in.htm >&-)", 1, "",
                    "vendrik-clean: -: Stream write error: Bad file descriptor\n"},
        ProgramCase{"OutputToAFullDisk", R"("$PROG" -o - in.htm >/dev/full)", 1, "",
                    "vendrik-clean: -: Stream write error: No space left on device\n"},
        ProgramCase{"InputAFolder", R"("$PROG" -o o.htm - <. ; s=$?; test ! -e o.htm && exit $s)",
                    1, "", "vendrik-clean: -: Stream read error: Is a directory\n"},
        ProgramCase{"InputClosed", R"("$PROG" -o - - <&-)", 1, "",
                    "vendrik-clean: -: Stream read error: Bad file descriptor\n"},
        ProgramCase{"StandardInputWithADirectory", R"("$PROG" -d . - <in.htm)", 2, "",
                    "vendrik-clean: standard input ('-') has no file name to take in '-d DIR': "
                    "use '-o OUTPUT'\nUsage: "},
        ProgramCase{"StandardInputForHeadersAndInput", R"("$PROG" --headers - - <in.htm)", 2, "",
                    "vendrik-clean: standard input ('-') cannot be both the headers and the "
                    "input\nUsage: "},
        ProgramCase{"SeveralInputsToStandardOutput", R"("$PROG" -o - in.htm in.htm)", 2, "",
                    "vendrik-clean: several input files cannot all go to standard output "
                    "('-o -')\nUsage: "}),
    test::RowName());

// No header list is named and the fresh folder has no Vendrik.ini, so the result shows what the
// program removes when left to itself.
TEST(Program, CleanedFileMatchesTheDefaults)
{
    TempDir dir;
    WriteBytes(dir / "in.htm", "<td class=xl1 x:num>1</td>\r\n");
    const std::string command = "cd '" + dir.Path().string() + "' && '" VENDRIK_CLEAN_PROGRAM
                                "' -o cleaned.htm in.htm 2>/dev/null";
    // Zero means that both cd and the program succeeded; without that there may be no cleaned.htm
    // to read.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadBytes(dir / "cleaned.htm"), "<td >1</td>\r\n");
}

} // namespace
} // namespace vendrik
