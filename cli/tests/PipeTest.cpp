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

// A page with what each way of cleaning treats differently: every kind of line end, a comment
// across lines, values quoted and not, a byte 26 and, past the size of a pipe's buffer and of
// the program's chunk, a value that never ends.
std::string PipeInput()
{
    std::string input = "<html><!-- a\r\ncomment --><style>p{}</style>\r\n";
    for (int i = 0; i < 6000; ++i) {
        input += "<td class=xl" + std::to_string(i) + " x:num=\"" + std::to_string(i) +
                 "\" style='mso-x:1'>" + std::string(static_cast<std::size_t>(i % 97), 'q') +
                 "</td>" + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    }
    return input + "x\x1ay\r\n<b class=\"open>" + std::string(70000, 't') + "\r\n";
}

// `messages` with the file each warning names left out: a pipe is called "-".
std::string WithoutFileNames(std::string messages)
{
    const std::string warning = "warning: ";
    for (std::size_t at = messages.find(warning); at != std::string::npos;
         at = messages.find(warning, at + 1)) {
        const std::size_t from = at + warning.size();
        const std::size_t colon = messages.find(':', from);
        if (colon != std::string::npos) {
            messages.erase(from, colon - from);
        }
    }
    return messages;
}

struct PipeModeCase : test::NamedRow {
    std::string options;
};

class PipeModeTest : public testing::TestWithParam<PipeModeCase> {};

// Each way in and out of a pipe gives the bytes, the messages and the status of the run from
// file to file, whatever the pipe delivers at a time.
TEST_P(PipeModeTest, GivesTheBytesOfTheFileRun)
{
    TempDir dir;
    WriteBytes(dir / "in.htm", PipeInput());
    const std::string run = "cd '" + dir.Path().string() + "' && PROG='" VENDRIK_CLEAN_PROGRAM
                            "' OPTS='" + GetParam().options + "' bash -c '";
    const auto statusOf = [&run](const std::string& script) {
        const int status = std::system((run + script + "'").c_str());
        EXPECT_TRUE(WIFEXITED(status)) << script;
        return WEXITSTATUS(status);
    };
    const int expected = statusOf(R"("$PROG" $OPTS -o file.htm in.htm 2>file.err)");
    const std::string file = ReadBytes(dir / "file.htm");
    ASSERT_FALSE(file.empty());

    struct Way {
        const char* name;
        const char* script; // writes its output to way.htm and its messages to way.err
    };
    const Way ways[] = {
        {"pipe to standard output", R"(cat in.htm | "$PROG" $OPTS - -o - >way.htm 2>way.err)"},
        {"pipe in small pieces",
         R"(dd if=in.htm bs=4093 status=none | "$PROG" $OPTS - -o - >way.htm 2>way.err)"},
        {"redirected file to standard output", R"("$PROG" $OPTS - -o - <in.htm >way.htm 2>way.err)"},
        {"pipe to a file", R"(cat in.htm | "$PROG" $OPTS -o way.htm - 2>way.err)"},
        {"file to standard output", R"("$PROG" $OPTS -o - in.htm >way.htm 2>way.err)"},
        {"file named - as ./-", R"(cp in.htm ./- && "$PROG" $OPTS -o way.htm ./- 2>way.err)"},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        EXPECT_EQ(statusOf(way.script), expected);
        EXPECT_TRUE(ReadBytes(dir / "way.htm") == file); // megabytes: no dump of both
        const std::string err = WithoutFileNames(ReadBytes(dir / "way.err"));
        const std::string fileErr = WithoutFileNames(ReadBytes(dir / "file.err"));
        EXPECT_EQ(err, fileErr);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, PipeModeTest,
                         testing::Values(PipeModeCase{"Classic", ""},
                                         PipeModeCase{"KeepLineEnds", "--keep-line-ends"},
                                         PipeModeCase{"Repeat", "--repeat"},
                                         PipeModeCase{"Recommended", "--recommended"},
                                         PipeModeCase{"RecommendedBoth",
                                                      "--recommended --keep-line-ends --repeat"}),
                         test::RowName());

} // namespace
} // namespace vendrik
