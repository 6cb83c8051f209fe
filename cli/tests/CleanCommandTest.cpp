#include "cli/CleanCommand.h"

#include "cli/CommandLine.h"
#include "engine/CleaningRun.h"
#include "headers/HeaderText.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vendrik {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;
using Args = std::vector<std::string>;
using namespace std::string_literals;

// Office-program HTML with a tag that runs over to the next line, a comment, spreadsheet
// attributes, a lone CR, a lone LF and a byte 26 that ends the input.
const std::string kOfficeInput =
    "<p class=MsoNormal style='margin:0cm'><span lang=EN-US\r\n"
    "style=\"font-size:11pt\">Text<o:p></o:p></span></p>\r\n"
    "<!--[if gte mso 9]><xml>\r\n"
    " <o:DocumentProperties>\r\n"
    "</xml><![endif]-->\r\n"
    "<td class=xl24 x:num=\"5\" x:str=\"a b\">5</td>\r"
    "one\nline\r\n"
    "last\x1a<span>never read</span>\r\n";

// Runs the command in a fresh current directory, as a user in a folder of files would.
class CleanCommandTest : public testing::Test {
protected:
    CleanCommandTest() : m_previousDir(fs::current_path()) { fs::current_path(m_dir.Path()); }
    ~CleanCommandTest() override { fs::current_path(m_previousDir); }

    int Run(const Args& args, bool drawProgress = false)
    {
        m_out.str("");
        m_err.str("");
        return RunCleanCommand(args, m_out, m_err, drawProgress);
    }

    TempDir m_dir;
    fs::path m_previousDir;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_F(CleanCommandTest, WritesTheBytesOfTheEngineRun)
{
    WriteBytes("in.htm", kOfficeInput);
    ASSERT_EQ(Run({"in.htm"}), kExitOk);
    EXPECT_EQ(m_err.str(), "");

    NullProgressSink none;
    RunCleaning("in.htm", "engine.htm", DefaultHeaders(), none);
    const std::string output = ReadBytes("out.htm");
    EXPECT_EQ(output, ReadBytes("engine.htm"));
    EXPECT_EQ(output.substr(0, 14), "<p >Text</p>\r\n");
}

struct HeaderSourceCase {
    const char* name;
    std::optional<std::string> settingsFile; // "Vendrik.ini" in the current directory
    std::optional<std::string> headersFile;  // given with --headers
    std::string input;
    std::string output;
};

void PrintTo(const HeaderSourceCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeaderSourceTest : public CleanCommandTest,
                         public testing::WithParamInterface<HeaderSourceCase> {};

TEST_P(HeaderSourceTest, PicksTheHeaderList)
{
    const HeaderSourceCase& c = GetParam();
    WriteBytes("in.htm", c.input);
    Args args = {"in.htm"};
    if (c.settingsFile) {
        WriteBytes("Vendrik.ini", *c.settingsFile);
    }
    if (c.headersFile) {
        WriteBytes("h.txt", *c.headersFile);
        args = {"--headers", "h.txt", "in.htm"};
    }
    ASSERT_EQ(Run(args), kExitOk) << m_err.str();
    EXPECT_EQ(ReadBytes("out.htm"), c.output);
}

INSTANTIATE_TEST_SUITE_P(
    CleanCommand, HeaderSourceTest,
    testing::Values(
        HeaderSourceCase{"defaults_without_settings_file", std::nullopt, std::nullopt,
                         "<td class=xl1 x:num>1</td>", "<td >1</td>\r\n"},
        HeaderSourceCase{"settings_file_in_current_directory", "x:num\r\n", std::nullopt,
                         "<td class=xl1 x:num>1</td>", "<td class=xl1 >1</td>\r\n"},
        HeaderSourceCase{"headers_option_over_settings_file", "x:num\r\n", "class=",
                         "<td class=xl1 x:num>1</td>", "<td x:num>1</td>\r\n"},
        // LF, a lone CR and CR LF each end a header; nothing after the NUL counts.
        HeaderSourceCase{"line_ends_and_nul", std::nullopt,
                         "x:num\nclass=\r<span\r\n</span\0style=\r\n"s,
                         "<p class=a style=\"b\"><span>t</span> x:num</p>",
                         "<p style=\"b\">t </p>\r\n"},
        HeaderSourceCase{"empty_header_file_removes_nothing", std::nullopt, "",
                         "<td class=xl1>1</td>\r", "<td class=xl1>1</td>\r\n"}),
    [](const testing::TestParamInfo<HeaderSourceCase>& info) { return info.param.name; });

TEST_F(CleanCommandTest, FolderNamedLikeTheSettingsFileIsPassedOver)
{
    fs::create_directory("Vendrik.ini");
    WriteBytes("in.htm", "<span>x</span>");
    EXPECT_EQ(Run({"in.htm"}), kExitOk);
    EXPECT_EQ(ReadBytes("out.htm"), "x\r\n");
}

struct HeaderErrorCase {
    const char* name;
    Args args;
    std::string error;
};

void PrintTo(const HeaderErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeaderErrorTest : public CleanCommandTest,
                        public testing::WithParamInterface<HeaderErrorCase> {};

TEST_P(HeaderErrorTest, CleansNothing)
{
    WriteBytes("in.htm", "<span>x</span>");
    WriteBytes("big.txt", std::string(kHeaderFileCapacity + 1, 'x'));
    fs::create_directory("folder");
    EXPECT_EQ(Run(GetParam().args), kExitFileFailed);
    EXPECT_EQ(m_err.str(), GetParam().error);
    EXPECT_FALSE(fs::exists("out.htm"));
}

INSTANTIATE_TEST_SUITE_P(
    CleanCommand, HeaderErrorTest,
    testing::Values(
        HeaderErrorCase{"missing_file", {"--headers", "nope.txt", "in.htm"},
                        "vendrik-clean: Cannot open file nope.txt\n"},
        HeaderErrorCase{"folder", {"--headers", "folder", "in.htm"},
                        "vendrik-clean: Cannot open file folder\n"},
        HeaderErrorCase{"too_large", {"--headers=big.txt", "in.htm"},
                        "vendrik-clean: Text exceeds memo capacity: big.txt\n"}),
    [](const testing::TestParamInfo<HeaderErrorCase>& info) { return info.param.name; });

struct RefusedOutputCase {
    const char* name;
    Args args;
    std::string output; // as the message names it
};

void PrintTo(const RefusedOutputCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedOutputTest : public CleanCommandTest,
                          public testing::WithParamInterface<RefusedOutputCase> {};

TEST_P(RefusedOutputTest, LeavesTheInputAlone)
{
    const std::string input = "<span>keep me</span>\r\n";
    WriteBytes("in.htm", input);
    WriteBytes("h.txt", "<span\n");
    fs::create_directory("sub");
    fs::create_symlink("in.htm", "link.htm");
    fs::create_hard_link("in.htm", "hard.htm");

    EXPECT_EQ(Run(GetParam().args), kExitFileFailed);
    const bool isHeaderFile = GetParam().output == "h.txt";
    EXPECT_EQ(m_err.str(), "vendrik-clean: Cannot create file " + GetParam().output +
                               (isHeaderFile ? " (it is the header file)\n" : " (it is an input)\n"));
    EXPECT_EQ(ReadBytes("in.htm"), input);
    EXPECT_EQ(ReadBytes("h.txt"), "<span\n");
}

INSTANTIATE_TEST_SUITE_P(
    CleanCommand, RefusedOutputTest,
    testing::Values(RefusedOutputCase{"same_name", {"-o", "in.htm", "in.htm"}, "in.htm"},
                    RefusedOutputCase{"other_spelling", {"-o", "sub/../in.htm", "in.htm"},
                                      "sub/../in.htm"},
                    RefusedOutputCase{"symlink", {"-o", "link.htm", "in.htm"}, "link.htm"},
                    RefusedOutputCase{"hard_link", {"-o", "hard.htm", "in.htm"}, "hard.htm"},
                    RefusedOutputCase{"directory_of_the_input", {"-d", ".", "in.htm"},
                                      "./in.htm"},
                    RefusedOutputCase{"header_file", {"--headers", "h.txt", "-o", "h.txt",
                                                      "in.htm"},
                                      "h.txt"}),
    [](const testing::TestParamInfo<RefusedOutputCase>& info) { return info.param.name; });

TEST_F(CleanCommandTest, FailuresLeaveTheRemainingInputsToBeCleaned)
{
    fs::create_directory("x");
    fs::create_directory("out");
    WriteBytes("a.htm", "<p class=x>a</p>\r\n");
    WriteBytes("x/a.htm", "<p>same name</p>\r\n");
    WriteBytes("c.htm", "<span>c</span>\r\n");
    WriteBytes("out/c.htm", "<span>an input in the output folder</span>\r\n");
    WriteBytes("b.htm", "<span>b</span>\r\n");

    EXPECT_EQ(Run({"-d", "out", "missing.htm", "a.htm", "x/a.htm", "c.htm", "out/c.htm",
                   "b.htm"}),
              kExitFileFailed);
    EXPECT_EQ(m_err.str(),
              "vendrik-clean: Cannot open file missing.htm\n"
              "vendrik-clean: Cannot create file out/a.htm (written already by this command)\n"
              "vendrik-clean: Cannot create file out/c.htm (it is an input)\n"
              "vendrik-clean: Cannot create file out/c.htm (it is an input)\n");
    EXPECT_FALSE(fs::exists("out/missing.htm"));
    EXPECT_EQ(ReadBytes("out/a.htm"), "<p >a</p>\r\n");
    EXPECT_EQ(ReadBytes("out/c.htm"), "<span>an input in the output folder</span>\r\n");
    EXPECT_EQ(ReadBytes("out/b.htm"), "b\r\n");
}

TEST_F(CleanCommandTest, OutputInAMissingFolderFails)
{
    WriteBytes("in.htm", "x");
    EXPECT_EQ(Run({"-o", "nowhere/out.htm", "in.htm"}), kExitFileFailed);
    EXPECT_EQ(m_err.str(), "vendrik-clean: Cannot create file nowhere/out.htm\n");
}

TEST_F(CleanCommandTest, UsageErrorCleansNothing)
{
    WriteBytes("in.htm", "x");
    EXPECT_EQ(Run({"in.htm", "-q"}), kExitUsage);
    EXPECT_EQ(m_err.str(), "vendrik-clean: unknown option '-q'\n" + UsageText());
    EXPECT_FALSE(fs::exists("out.htm"));
}

TEST_F(CleanCommandTest, HelpAndVersionGoToStandardOutput)
{
    EXPECT_EQ(Run({"--help"}), kExitOk);
    EXPECT_EQ(m_out.str(), HelpText());
    EXPECT_EQ(Run({"--version"}), kExitOk);
    EXPECT_EQ(m_out.str(), "vendrik-clean " VENDRIK_VERSION "\n");
    EXPECT_EQ(m_err.str(), "");
    EXPECT_FALSE(fs::exists("out.htm"));
}

TEST_F(CleanCommandTest, ProgressBarIsDrawnOnlyWhenAsked)
{
    std::string input;
    for (int i = 0; i < 20; ++i) {
        input += std::string(48, 'a') + "\r\n"; // 1000 bytes: 7 blocks
    }
    WriteBytes("in.htm", input);

    ASSERT_EQ(Run({"in.htm"}), kExitOk);
    EXPECT_EQ(m_err.str(), "");

    ASSERT_EQ(Run({"in.htm"}, true), kExitOk);
    const std::string drawn = m_err.str();
    const auto line = [](char cell, const std::string& rest) {
        return "\r["s.append(30, cell).append(rest);
    };
    const std::string empty = line(' ', "]   0% in.htm");
    const std::string full = line('#', "] 100% in.htm");
    const std::string wipe = "\r"s.append(38 + 6, ' ').append("\r");
    EXPECT_EQ(drawn.substr(0, empty.size()), empty);
    EXPECT_NE(drawn.find(full), std::string::npos) << drawn;
    ASSERT_GE(drawn.size(), wipe.size());
    EXPECT_EQ(drawn.substr(drawn.size() - wipe.size()), wipe);
    EXPECT_EQ(ReadBytes("out.htm"), input);
}

} // namespace
} // namespace vendrik
