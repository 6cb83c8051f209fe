// Kills the real vendrik-clean at random moments of runs over a large input, many times, and
// checks what a user finds afterwards: the old output whole or the new one complete, and no
// temporary file once the next run has been in the folder.

#include "testsupport/NamedRow.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vendrik {
namespace {

using test::NamesIn;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

constexpr int kRounds = 15;

struct KillCase : test::NamedRow {
    int signal;
    bool withoutProc; // as on a system without /proc, where the new file has a name throughout
};

// Starts vendrik-clean on `input` into `output` in `folder`, silent; returns its process id.
pid_t Start(const std::string& folder, bool withoutProc, const std::string& output)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        if (withoutProc) {
            // unshare and sh both exec, so the process id stays the program's.
            ::execlp("unshare", "unshare", "-m", "--propagation", "private", "sh", "-c",
                     "umount -l /proc && exec \"$0\" \"$@\"", VENDRIK_CLEAN_PROGRAM, "-o",
                     output.c_str(), "in.htm", static_cast<char*>(nullptr));
        } else {
            ::execl(VENDRIK_CLEAN_PROGRAM, VENDRIK_CLEAN_PROGRAM, "-o", output.c_str(), "in.htm",
                    static_cast<char*>(nullptr));
        }
        ::_exit(127);
    }
    return child;
}

int Wait(pid_t child)
{
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

class KillTest : public testing::TestWithParam<KillCase> {};

TEST_P(KillTest, LeavesTheOldOutputOrTheNewOne)
{
    const KillCase& c = GetParam();
    TempDir dir;
    const std::string line =
        "<p class=MsoNormal style=\"margin:0cm\"><span lang=EN-GB>Some text<o:p></o:p></span></p>\r\n";
    std::string input;
    input.reserve(16 << 20);
    while (input.size() < (16u << 20)) {
        input += line;
    }
    WriteBytes(dir / "in.htm", input);
    const std::string old = "the previous cleaned file\r\n";

    // Whole runs give the complete new output, and a measure of how long a run takes: the
    // shorter of two, as one may have met a machine busy for a moment (with other tests), and
    // kills timed by it would then mostly come after the end.
    auto runTime = std::chrono::steady_clock::duration::max();
    for (int timing = 0; timing < 2; ++timing) {
        const auto started = std::chrono::steady_clock::now();
        const int whole = Wait(Start(dir.Path().string(), c.withoutProc, "expected.htm"));
        runTime = std::min(runTime, std::chrono::steady_clock::now() - started);
        ASSERT_TRUE(WIFEXITED(whole) && WEXITSTATUS(whole) == 0) << whole;
    }
    const std::string complete = ReadBytes(dir / "expected.htm");
    std::filesystem::remove(dir / "expected.htm");
    ASSERT_EQ(complete.substr(0, 19), "<p >Some text</p>\r\n");

    std::mt19937 random(1234 + c.signal);
    const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(runTime).count();
    int killedBeforeTheEnd = 0;
    for (int round = 0; round < kRounds; ++round) {
        WriteBytes(dir / "out.htm", old);
        const pid_t run = Start(dir.Path().string(), c.withoutProc, "out.htm");
        ::usleep(static_cast<useconds_t>(
            std::uniform_int_distribution<long long>(0, longest * 11 / 10)(random)));
        ::kill(run, c.signal);
        const int status = Wait(run);
        killedBeforeTheEnd += WIFSIGNALED(status) ? 1 : 0;

        const std::string after = ReadBytes(dir / "out.htm");
        EXPECT_TRUE(after == old || after == complete)
            << "round " << round << ": " << after.size() << " bytes of neither";
        for (const std::string& name : NamesIn(dir.Path())) {
            EXPECT_TRUE(name == "in.htm" || name == "out.htm" || name.ends_with(".vendrik-tmp"))
                << name;
        }
        // The next run into the folder takes away what a killed one left.
        ASSERT_EQ(Wait(Start(dir.Path().string(), false, "next.htm")), 0);
        std::filesystem::remove(dir / "next.htm");
        EXPECT_EQ(NamesIn(dir.Path()), (std::set<std::string>{"in.htm", "out.htm"}))
            << "round " << round;
    }
    // Enough kills must land in a run, or the test shows nothing. How many do depends on how
    // busy the machine is while the runs are timed, so a quarter is asked for.
    EXPECT_GE(killedBeforeTheEnd, kRounds / 4);
}

INSTANTIATE_TEST_SUITE_P(Program, KillTest,
                         testing::Values(KillCase{"Kill", SIGKILL, false},
                                         KillCase{"Terminate", SIGTERM, false},
                                         KillCase{"Interrupt", SIGINT, false},
                                         KillCase{"KillWithoutProc", SIGKILL, true}),
                         test::RowName());

} // namespace
} // namespace vendrik
