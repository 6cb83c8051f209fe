/*
 * Runs the clean command inside the test process, on small files in a temporary current folder,
 * and checks the exit status, the text on both output streams and the bytes left on disk. The
 * command finds Vendrik.ini and writes out.htm by relative names, so the fixture moves the whole
 * process into its own folder and back again; tests that share this fixture cannot run at once in
 * one process. A test writes its files, calls Run() and reads the streams before the next Run()
 * clears them. The parameterized suites feed rows of a table through one test body. Near the end,
 * the wording of errors and the progress bar are also tested directly, without a cleaning.
 */
#include "cli/CleanCommand.h"

#include "cli/CommandLine.h"
#include "cli/ProgressBar.h"
#include "engine/CleaningRun.h"
#include "engine/base/Error.h"
#include "engine/files/FileLayer.h"
#include "headers/HeaderText.h"
#include "testsupport/NamedRow.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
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

// What joins a folder and a file name in the paths the command makes: "\" on Windows.
const std::string kSeparator(1, static_cast<char>(fs::path::preferred_separator));

// The system's own words for a file that is not there, as the messages give them.
std::string ReasonMissing(const std::string& name)
{
    // The wording differs between systems, so it is taken from a real failed open through the same
    // InputFile that reports it, and not written into the tests. The name is resolved against the
    // current folder at the time of the call.
    try {
        InputFile::Open(name);
    } catch (const Error& error) {
        return error.Reason();
    }
    // Reached only when the open succeeds. No expected message holds this text, so a file that
    // exists by mistake shows up as a plain mismatch in the comparison.
    return "<there>";
}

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
    // The members are built before this body runs, so the old folder is already remembered and the
    // temporary one is there to move into.
    CleanCommandTest() : m_previousDir(fs::current_path()) { fs::current_path(m_dir.Path()); }
    // A destructor's body runs before the members are destroyed, so the process has left the
    // temporary folder by the time m_dir goes. The other way round it would still stand in that
    // folder, which Windows does not allow to be removed.
    ~CleanCommandTest() override { fs::current_path(m_previousDir); }

    // Gives the exit status; the text goes to m_out and m_err. Files are not reset between calls,
    // so a second Run() in one test meets the out.htm of the first and replaces it or leaves it.
    int Run(const Args& args, bool drawProgress = false)
    {
        // Without emptying both streams, a test that runs the command twice would compare the text
        // of both runs at once.
        m_out.str("");
        m_err.str("");
        return RunCleanCommand(args, m_out, m_err, drawProgress);
    }

    TempDir m_dir;
    fs::path m_previousDir;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

// The fresh folder holds no Vendrik.ini, so the command falls back on the default headers, the
// same list given to the engine here. Comparing the two files alone would also pass if both were
// wrong in the same way; the check of the first line rules that out.
TEST_F(CleanCommandTest, WritesTheBytesOfTheEngineRun)
{
    WriteBytes("in.htm", kOfficeInput);
    ASSERT_EQ(Run({"in.htm"}), kExitOk);
    EXPECT_EQ(m_err.str(), "");

    NullProgressSink none;
    RunCleaning("in.htm", "engine.htm", DefaultHeaders(), none);
    const std::string output = ReadBytes("out.htm");
    EXPECT_EQ(output, ReadBytes("engine.htm"));
    // 14 bytes are the first output line: "<p >" is 4, "Text" 4, "</p>" 4 and CR LF 2. The span
    // tag began on one input line and ended on the next, and its removal joins the two.
    EXPECT_EQ(output.substr(0, 14), "<p >Text</p>\r\n");
}

// One way of giving the command its headers, with the output that shows which list was used. For
// the two files, nullopt means that the file is not made or the option not given, while "" makes
// an empty file: a list without headers, which is not the same as no list.
struct HeaderSourceCase : test::NamedRow {
    std::optional<std::string> settingsFile; // "Vendrik.ini" in the current directory
    std::optional<std::string> headersFile;  // given with --headers
    std::string input;
    std::string output;
    bool recommended = false; // --recommended given
};

class HeaderSourceTest : public CleanCommandTest,
                         public testing::WithParamInterface<HeaderSourceCase> {};

// Both kinds of file can be present in one row, which is how the precedence is tested: the
// expected output fits only one of the lists.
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
        // Replaces the argument list instead of adding to it, so this has to come before
        // --recommended is put in front.
        args = {"--headers", "h.txt", "in.htm"};
    }
    if (c.recommended) {
        args.insert(args.begin(), "--recommended");
    }
    ASSERT_EQ(Run(args), kExitOk) << m_err.str();
    EXPECT_EQ(ReadBytes("out.htm"), c.output);
}

// The first three rows clean the same input, and only the list differs: the defaults take both
// attributes, the settings file only x:num, the option only class=. These runs lack
// --keep-line-ends, so the output ends in CR LF even where the input ended in nothing or in a lone
// CR. The header text with a NUL needs its s suffix: a plain literal would be cut off at the NUL,
// and the row would no longer show that style= after it is ignored.
INSTANTIATE_TEST_SUITE_P(
    CleanCommand, HeaderSourceTest,
    testing::Values(
        HeaderSourceCase{"DefaultsWithoutSettingsFile", std::nullopt, std::nullopt,
                         "<td class=xl1 x:num>1</td>", "<td >1</td>\r\n"},
        HeaderSourceCase{"SettingsFileInCurrentDirectory", "x:num\r\n", std::nullopt,
                         "<td class=xl1 x:num>1</td>", "<td class=xl1 >1</td>\r\n"},
        HeaderSourceCase{"HeadersOptionOverSettingsFile", "x:num\r\n", "class=",
                         "<td class=xl1 x:num>1</td>", "<td x:num>1</td>\r\n"},
        // LF, a lone CR and CR LF each end a header; nothing after the NUL counts.
        HeaderSourceCase{"LineEndsAndNul", std::nullopt,
                         "x:num\nclass=\r<span\r\n</span\0style=\r\n"s,
                         "<p class=a style=\"b\"><span>t</span> x:num</p>",
                         "<p style=\"b\">t </p>\r\n"},
        HeaderSourceCase{"EmptyHeaderFileRemovesNothing", std::nullopt, "",
                         "<td class=xl1>1</td>\r", "<td class=xl1>1</td>\r\n"},
        HeaderSourceCase{"BlockEntryInHeaderFile", std::nullopt, "<!--...-->\nclass=",
                         "<p class=a><!-- x\r\ny -->t</p>", "<p >t</p>\r\n"},
        HeaderSourceCase{"RecommendedOverSettingsFile", "x:num\r\n", std::nullopt,
                         "<p class=a><!-- x\r\ny -->t<o:p></o:p></p>", "<p >t</p>\r\n", true}),
    test::RowName());

TEST_F(CleanCommandTest, BlockEntryWithoutItsEndIsWarnedAboutAndReported)
{
    WriteBytes("in.htm", "<p>kept</p>\r\n<!--x-->\r\n<!-- no end\r\n<p>gone</p>\r\n");
    ASSERT_EQ(Run({"--recommended", "--report", "in.htm"}), kExitOk);
    EXPECT_EQ(ReadBytes("out.htm"), "<p>kept</p>\r\n\r\n");
    EXPECT_EQ(m_err.str(), "vendrik-clean: warning: in.htm:3: no \"-->\" ends the block of "
                           "\"<!--...-->\"; everything after it was dropped\n");
    const std::string table = m_out.str();
    EXPECT_NE(table.find("header\t2\t0\t<!--...-->\n"), std::string::npos) << table;
    EXPECT_NE(table.find("runaway\t3\t-->\t<!--...-->\n"), std::string::npos) << table;
}

// The span tags go, so the default list was in use. A folder given with --headers is an error
// instead, as the "Folder" row of HeaderErrorTest shows: a name asked for must be readable, while
// the settings file is optional.
TEST_F(CleanCommandTest, FolderNamedLikeTheSettingsFileIsPassedOver)
{
    fs::create_directory("Vendrik.ini");
    WriteBytes("in.htm", "<span>x</span>");
    EXPECT_EQ(Run({"in.htm"}), kExitOk);
    EXPECT_EQ(ReadBytes("out.htm"), "x\r\n");
}

struct HeaderErrorCase : test::NamedRow {
    Args args;
    std::string error;
};

class HeaderErrorTest : public CleanCommandTest,
                        public testing::WithParamInterface<HeaderErrorCase> {};

// The files for all rows are made each time, and a row's arguments pick the one it needs. The
// input itself is good, so the missing out.htm shows that the header list is read before an output
// is created.
TEST_P(HeaderErrorTest, CleansNothing)
{
    WriteBytes("in.htm", "<span>x</span>");
    // One byte over the capacity is the smallest file that has to be refused: 1048577 bytes
    // against a limit of 1048576.
    WriteBytes("big.txt", std::string(kHeaderFileCapacity + 1, 'x'));
    fs::create_directory("folder");
    EXPECT_EQ(Run(GetParam().args), kExitFileFailed);
    EXPECT_EQ(m_err.str(), GetParam().error);
    EXPECT_FALSE(fs::exists("out.htm"));
}

INSTANTIATE_TEST_SUITE_P(
    CleanCommand, HeaderErrorTest,
    testing::Values(
        HeaderErrorCase{"MissingFile", {"--headers", "nope.txt", "in.htm"},
                        "vendrik-clean: Cannot open file nope.txt: No such file or directory\n"},
        HeaderErrorCase{"Folder", {"--headers", "folder", "in.htm"},
                        "vendrik-clean: Cannot open file folder: Is a directory\n"},
        HeaderErrorCase{"TooLarge", {"--headers=big.txt", "in.htm"},
                        "vendrik-clean: big.txt: a header list may hold at most 1 MiB (1048576 "
                        "bytes), and this one holds more: keep fewer or shorter headers in it\n"}),
    test::RowName());

// A command line whose output is also one of the files it reads. Writing it would destroy the
// user's source, so the command has to notice this under whatever name the output is given.
struct RefusedOutputCase : test::NamedRow {
    Args args;
    std::string output; // as the message names it
};

class RefusedOutputTest : public CleanCommandTest,
                          public testing::WithParamInterface<RefusedOutputCase> {};

// The names in the rows lead to in.htm or h.txt by different routes, so comparing the text of
// paths would miss some: a hard link has a path of its own and still shares the file's bytes. Both
// files are read back afterwards, since the exit status alone would not show that they were left
// as they were.
TEST_P(RefusedOutputTest, LeavesTheInputAlone)
{
    const std::string input = "<span>keep me</span>\r\n";
    WriteBytes("in.htm", input);
    WriteBytes("h.txt", "<span\n");
    // Has to exist for "sub/../in.htm" to lead anywhere on systems that walk each part of a path.
    fs::create_directory("sub");
#ifndef _WIN32
    fs::create_symlink("in.htm", "link.htm");
#endif
    fs::create_hard_link("in.htm", "hard.htm");

    EXPECT_EQ(Run(GetParam().args), kExitFileFailed);
    // The reason in the message depends on which file would be overwritten. Only the "HeaderFile"
    // row has h.txt as its output, so the name is enough to tell them apart.
    const bool isHeaderFile = GetParam().output == "h.txt";
    EXPECT_EQ(m_err.str(), "vendrik-clean: Cannot create file " + GetParam().output +
                               (isHeaderFile ? ": it is the header file\n" : ": it is an input\n"));
    EXPECT_EQ(ReadBytes("in.htm"), input);
    EXPECT_EQ(ReadBytes("h.txt"), "<span\n");
}

// One row uses kSeparator, which is filled in when the program starts. That works because both
// stand in this source file, where such objects are initialized from top to bottom; the array has
// to stay below kSeparator.
const RefusedOutputCase kRefusedOutputs[] = {
    {"SameName", {"-o", "in.htm", "in.htm"}, "in.htm"},
    {"OtherSpelling", {"-o", "sub/../in.htm", "in.htm"}, "sub/../in.htm"},
#ifdef _WIN32
    {"OtherCase", {"-o", "IN.HTM", "in.htm"}, "IN.HTM"},
    {"Backslashes", {"-o", "sub\\..\\in.htm", "in.htm"}, "sub\\..\\in.htm"},
#else
    {"Symlink", {"-o", "link.htm", "in.htm"}, "link.htm"},
#endif
    {"HardLink", {"-o", "hard.htm", "in.htm"}, "hard.htm"},
    {"DirectoryOfTheInput", {"-d", ".", "in.htm"}, "." + kSeparator + "in.htm"},
    {"HeaderFile", {"--headers", "h.txt", "-o", "h.txt", "in.htm"}, "h.txt"},
};

INSTANTIATE_TEST_SUITE_P(
    CleanCommand, RefusedOutputTest, testing::ValuesIn(kRefusedOutputs), test::RowName());

// With -d the output keeps the input's file name, so different inputs can ask for one output. Of
// the six, missing.htm cannot be opened, x/a.htm wants the out/a.htm just written, and c.htm and
// out/c.htm both lead to out/c.htm, which is an input. Only a.htm and b.htm are cleaned, and
// b.htm, the last, shows that the run went on after each failure. One failure is enough for
// kExitFileFailed.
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
    const std::string outA = "out" + kSeparator + "a.htm";
    const std::string outC = "out" + kSeparator + "c.htm";
    EXPECT_EQ(m_err.str(),
              "vendrik-clean: Cannot open file missing.htm: " + ReasonMissing("missing.htm") + "\n"
              "vendrik-clean: Cannot create file " + outA + ": written already by this command\n"
              "vendrik-clean: Cannot create file " + outC + ": it is an input\n"
              "vendrik-clean: Cannot create file " + outC + ": it is an input\n");
    EXPECT_FALSE(fs::exists("out/missing.htm"));
    EXPECT_EQ(ReadBytes("out/a.htm"), "<p >a</p>\r\n");
    EXPECT_EQ(ReadBytes("out/c.htm"), "<span>an input in the output folder</span>\r\n");
    EXPECT_EQ(ReadBytes("out/b.htm"), "b\r\n");
}

// A folder of small files for a run with -d: warnings, reports, inputs that cannot be read, an
// output that is an input, and files of the same name, where whether the later ones are refused
// depends on how the earlier ones fared.
void MakeMixedFolder(const fs::path& root)
{
    // Makes "out" and its parents in one step, so `root` need not exist before.
    fs::create_directories(root / "out");
    // The paragraphs grow from 0 to 5500 letters, so files cleaned at once need not finish in the
    // order they were given, while their messages and reports still have to come out in that
    // order.
    for (int i = 0; i < 12; ++i) {
        WriteBytes(root / std::string("p").append(std::to_string(i)).append(".htm"),
                   "<p class=MsoNormal>" + std::string(static_cast<std::size_t>(i) * 500, 'x') +
                       "</p>\r\n<span lang=EN-US>t</span>\r\n");
    }
    // The quote before x is never closed, so the value runs to the end of the input. This puts a
    // warning among the errors that the parallel runs have to reproduce.
    WriteBytes(root / "runaway.htm", "<p>a</p>\r\n<p class=\"x>b</p>\r\n");
    // Stands where the output of p3.htm would go and is itself among the inputs, so both p3.htm
    // and out/p3.htm are refused and these bytes stay.
    WriteBytes(root / "out" / "p3.htm", "an input in the output folder\r\n");
    // "same.htm" three times over: the first cannot be read, so the second is cleaned, and that
    // refuses the third.
    fs::create_directories(root / "a" / "same.htm");
    // The folders b and c keep equal names apart on the input side; under -d they meet in "out".
    fs::create_directories(root / "b");
    fs::create_directories(root / "c");
    WriteBytes(root / "b" / "same.htm", "<p class=b>b</p>\r\n");
    WriteBytes(root / "c" / "same.htm", "<p class=c>c</p>\r\n");
    // Two names that a file system may take for one file: cleaned in turn, both written where
    // the system tells them apart.
    WriteBytes(root / "b" / "Case.htm", "<p class=B>B</p>\r\n");
    WriteBytes(root / "c" / "case.htm", "<p class=c>c</p>\r\n");
#ifndef _WIN32
    // An output that is a link to the output of an earlier input, not yet written when the
    // command starts: that output, refused once it is written.
    WriteBytes(root / "link.htm", "<p class=l>l</p>\r\n");
    // The target of a link is resolved from the link's own folder, so this one leads to
    // out/p0.htm. It dangles until p0.htm has been cleaned, so a comparison of outputs made only
    // at the start would not see the clash.
    fs::create_symlink("p0.htm", root / "out" / "link.htm");
#endif
}

const Args kMixedInputs = {"p0.htm", "missing.htm", "p1.htm", "a/same.htm", "p2.htm",
                           "b/same.htm", "runaway.htm", "c/same.htm", "out/p3.htm", "p3.htm",
                           "p4.htm", "p5.htm", "p6.htm", "p7.htm", "p8.htm", "p9.htm",
                           "p10.htm", "p11.htm", "p1.htm", "b/Case.htm", "c/case.htm",
#ifndef _WIN32
                           "link.htm",
#endif
};

// What can be seen of one run from outside. Two runs count as alike when all four fields agree.
struct MixedRun {
    int status;
    std::string out;
    std::string err;
    std::map<std::string, std::string> outputs; // name in "out" -> its bytes
};

// Runs the command in `root` (made by MakeMixedFolder) with `jobs`.
MixedRun RunMixed(const fs::path& root, const std::string& jobs, bool drawProgress)
{
    // Remembered here because the fixture's own folder is not the one to run in. The inputs are
    // relative names, so they appear in the messages without `root`, and the texts of two runs in
    // different folders can be compared as they are.
    const fs::path previous = fs::current_path();
    fs::current_path(root);
    Args args = {"--report", "-j", jobs, "-d", "out"};
    args.insert(args.end(), kMixedInputs.begin(), kMixedInputs.end());
    std::ostringstream out;
    std::ostringstream err;
    // A braced list is evaluated from left to right, so the command has finished before out.str()
    // and err.str() are read. In a function call's parentheses that order would not be guaranteed,
    // and the texts could be read while still empty.
    MixedRun run{RunCleanCommand(args, out, err, drawProgress), out.str(), err.str(), {}};
    // Has to come before the loop: `root` may be relative, as in JobsTest, and "one/out" is found
    // only from the folder the caller stood in.
    fs::current_path(previous);
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "out")) {
        // Reading follows links, so out/link.htm appears in the map with the bytes of p0.htm.
        run.outputs[entry.path().filename().string()] = ReadBytes(entry.path());
    }
    return run;
}

// The parameter is the text given to -j; the run to compare with always uses "1".
class JobsTest : public CleanCommandTest, public testing::WithParamInterface<const char*> {};

// Cleaning several files at once prints, writes and refuses exactly what one at a time does.
TEST_P(JobsTest, RunsAsOneAtATime)
{
    // Each run gets a folder of its own with the same content, since a run fills "out" and the
    // second would otherwise start from the outputs of the first.
    MakeMixedFolder("one");
    MakeMixedFolder("many");
    const MixedRun one = RunMixed("one", "1", false);
    // A terminal's progress bar is left out when files are cleaned at once.
    const MixedRun many = RunMixed("many", GetParam(), true);

    EXPECT_EQ(one.status, kExitFileFailed);
    const std::string outSame = "out" + kSeparator + "same.htm";
    const std::string outP1 = "out" + kSeparator + "p1.htm";
    const std::string outP3 = "out" + kSeparator + "p3.htm";
    // The messages that are not warnings, in the order of the inputs.
    std::string errors;
    // Warnings are left out here because only the refusals are spelled out below. They are not
    // lost to the test: the comparison of `many` with `one` covers the whole of standard error.
    std::istringstream lines(one.err);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(": warning: ") == std::string::npos) {
            errors += line + "\n";
        }
    }
    // The reason for a/same.htm is asked for as "one/a/same.htm", because the test now stands one
    // folder above the run, while the message names the path as the run was given it. The line for
    // out/p3.htm comes twice, once for the input out/p3.htm and once for p3.htm.
    EXPECT_EQ(errors,
              "vendrik-clean: Cannot open file missing.htm: " + ReasonMissing("missing.htm") + "\n"
              "vendrik-clean: Cannot open file a/same.htm: " + ReasonMissing("one/a/same.htm") +
                  "\n"
              "vendrik-clean: Cannot create file " + outSame + ": written already by this command\n"
              "vendrik-clean: Cannot create file " + outP3 + ": it is an input\n"
              "vendrik-clean: Cannot create file " + outP3 + ": it is an input\n"
              "vendrik-clean: Cannot create file " + outP1 + ": written already by this command\n"
#ifdef _WIN32
              "vendrik-clean: Cannot create file out\\case.htm: written already by this command\n"
#else
              "vendrik-clean: Cannot create file out/link.htm: written already by this command\n"
#endif
    );
    // The bytes come from b/same.htm: the unreadable a/same.htm did not claim the name, and
    // c/same.htm came too late.
    EXPECT_EQ(one.outputs.at("same.htm"), "<p >b</p>\r\n");
    EXPECT_EQ(one.outputs.at("p3.htm"), "an input in the output folder\r\n");
#ifdef _WIN32
    const std::size_t kOutputs = 15; // p0.htm to p11.htm, same.htm, runaway.htm and Case.htm
#else
    const std::size_t kOutputs = 17; // and case.htm, and the link.htm that leads to p0.htm
#endif
    // p3.htm is counted although no run writes it, because MakeMixedFolder put it there.
    EXPECT_EQ(one.outputs.size(), kOutputs);
    EXPECT_NE(one.out.find("report\tp11.htm"), std::string::npos);

    // The reference run has been checked by now, so these comparisons say that the parallel run is
    // right, and not merely that both runs agree.
    EXPECT_EQ(many.status, one.status);
    EXPECT_EQ(many.out, one.out);
    EXPECT_EQ(many.err, one.err);
    EXPECT_EQ(many.outputs, one.outputs);
}

// 32 is more than the number of inputs (22, or 21 on Windows), so it also covers jobs that find
// nothing to do.
INSTANTIATE_TEST_SUITE_P(CleanCommand, JobsTest, testing::Values("2", "4", "32"));

// With -o there is a single input, so nothing can be shared out between jobs; the option has to be
// accepted and make no difference to the bytes.
TEST_F(CleanCommandTest, JobsWithASingleOutputChangeNothing)
{
    WriteBytes("in.htm", kOfficeInput);
    ASSERT_EQ(Run({"-o", "one.htm", "in.htm"}), kExitOk);
    ASSERT_EQ(Run({"--jobs=4", "-o", "many.htm", "in.htm"}), kExitOk);
    EXPECT_EQ(m_err.str(), "");
    EXPECT_EQ(ReadBytes("many.htm"), ReadBytes("one.htm"));
}

TEST_F(CleanCommandTest, OutputInAMissingFolderFails)
{
    WriteBytes("in.htm", "x");
    EXPECT_EQ(Run({"-o", "nowhere/out.htm", "in.htm"}), kExitFileFailed);
    // Stays in place only if Create() does not throw, and then the comparison below fails and
    // shows it.
    std::string reason = "<created>";
    try {
        OutputFile::Create("nowhere/out.htm", nullptr);
    } catch (const Error& error) {
        reason = error.Reason(); // the system's words: "No such file or directory" on Linux
    }
    EXPECT_EQ(m_err.str(), "vendrik-clean: Cannot create file nowhere/out.htm: " + reason + "\n");
}

// The good input stands before the bad option, so the command line has to be read to its end
// before the first file is cleaned.
TEST_F(CleanCommandTest, UsageErrorCleansNothing)
{
    WriteBytes("in.htm", "x");
    EXPECT_EQ(Run({"in.htm", "-q"}), kExitUsage);
    EXPECT_EQ(m_err.str(), "vendrik-clean: unknown option '-q'\n" + UsageText());
    EXPECT_FALSE(fs::exists("out.htm"));
}

// Neither option needs an input, and neither starts a cleaning. Their text is the answer asked
// for, so it goes to standard output, unlike the usage text of an error.
TEST_F(CleanCommandTest, HelpAndVersionGoToStandardOutput)
{
    EXPECT_EQ(Run({"--help"}), kExitOk);
    EXPECT_EQ(m_out.str(), HelpText());
    EXPECT_EQ(Run({"--version"}), kExitOk);
    EXPECT_EQ(m_out.str(), "vendrik-clean " VENDRIK_VERSION "\n");
    EXPECT_EQ(m_err.str(), "");
    EXPECT_FALSE(fs::exists("out.htm"));
}

TEST_F(CleanCommandTest, ModesReachTheRun)
{
    const std::string input = "<td class=a>1</td>\n<td class=b><span>2</span><span>3</span></td>\n";
    WriteBytes("in.htm", input);
    ASSERT_EQ(Run({"in.htm"}), kExitOk);
    EXPECT_EQ(ReadBytes("out.htm"),
              "<td >1</td>\n<td class=b>2<span>3</span></td>\n\r\n");
    ASSERT_EQ(Run({"--keep-line-ends", "in.htm"}), kExitOk);
    EXPECT_EQ(ReadBytes("out.htm"), "<td>1</td>\n<td>2<span>3</span></td>\n");
    ASSERT_EQ(Run({"--keep-line-ends", "--repeat", "in.htm"}), kExitOk);
    EXPECT_EQ(ReadBytes("out.htm"), "<td>1</td>\n<td>23</td>\n");
    EXPECT_EQ(m_out.str(), "");
    EXPECT_EQ(m_err.str(), "");
}

// A report has a row for each header, also for one that removed nothing, and ends with an empty
// line that separates it from the next. The tab inside the second header is printed as \t, since a
// real one would split the row into another field.
TEST_F(CleanCommandTest, ReportFollowsEachInput)
{
    WriteBytes("h.txt", "<span\nx\tnum\n");
    WriteBytes("a.htm", "<span>a<span>b\r\n");
    WriteBytes("b.htm", "x\tnum\r\n");
    fs::create_directory("out");
    // The header takes text, which the text check would report: it is left out here.
    ASSERT_EQ(Run({"--no-check-text", "--report", "--headers", "h.txt", "-d", "out", "a.htm",
                   "b.htm"}),
              kExitOk);
    // The output's name is the folder's joined by the system's separator, which the table
    // escapes where it is a backslash.
#ifdef _WIN32
    const std::string separator = "\\\\";
#else
    const std::string separator = "/";
#endif
    // The numbers for a.htm: one pass takes the first "<span>" of the line and leaves the second,
    // so 1 is removed and 1 left, and 16 bytes become 10, the 6 of the tag less. For b.htm the
    // header is the whole line: 7 bytes become 2, its CR LF.
    EXPECT_EQ(m_out.str(),
              "report\ta.htm\tout" + separator + "a.htm\n"
              "#\tremoved\tleft\theader\n"
              "header\t1\t1\t<span\n"
              "header\t0\t0\tx\\tnum\n"
              "total\t1\t1\n"
              "#\tin\tout\n"
              "bytes\t16\t10\n"
              "passes\t1\n"
              "\n"
              "report\tb.htm\tout" + separator + "b.htm\n"
              "#\tremoved\tleft\theader\n"
              "header\t0\t0\t<span\n"
              "header\t1\t0\tx\\tnum\n"
              "total\t1\t0\n"
              "#\tin\tout\n"
              "bytes\t7\t2\n"
              "passes\t1\n"
              "\n");
    EXPECT_EQ(m_err.str(), "");
}

// The value of class= opens a quote that is never closed, so all after it goes and "<p " stays
// behind. That leads to two warnings with different subjects: the first names a line of the input,
// where text was lost, the second a line of the output, where the unfinished tag now hides the
// page. Only the second carries the advice.
TEST_F(CleanCommandTest, RunawayValueIsWarnedAboutWithoutFailing)
{
    WriteBytes("in.htm", "<p>a</p>\r\n<p class=\"x>b</p>\r\n<p>c</p>\r\n");
    EXPECT_EQ(Run({"--report", "in.htm"}), kExitOk);
    EXPECT_EQ(ReadBytes("out.htm"), "<p>a</p>\r\n<p \r\n");
    // What is left of its tag has no ">" either.
    EXPECT_EQ(m_err.str(), "vendrik-clean: warning: in.htm:2: no double quote ends the value of "
                           "\"class=\"; everything after it was dropped\n"
                           "vendrik-clean: warning: out.htm:2: a tag opens here (\"<\") and no "
                           "\">\" closes it, so a browser shows nothing of the page from here "
                           "on; clean with --recommended --keep-line-ends --repeat\n");
    const std::string table = m_out.str();
    EXPECT_NE(table.find("#\tline\tend\theader\nrunaway\t2\t\"\tclass=\n"), std::string::npos)
        << table;
}

TEST_F(CleanCommandTest, RepeatStoppedAtItsPassLimitIsWarnedAboutAndReported)
{
    // Each removal brings the next "<span>" together: a pass for each, beyond the limit.
    std::string crafted;
    // Two rounds give "<spa<span>n>": taking the inner tag out joins "<spa" and "n>" into the next
    // one. 150 rounds therefore need 150 passes, as only the innermost tag is whole at a time.
    for (int i = 0; i < 150; ++i) {
        crafted = "<spa" + crafted + "n>";
    }
    // The text is 900 bytes long, 600 of "<spa" and 300 of "n>", so the middle at 450 lies inside
    // one of the "<spa" pieces and splits it. The first pass takes this tag out and restores the
    // nest, which makes 151 passes in all.
    crafted.insert(crafted.size() / 2, "<span>");
    WriteBytes("h.txt", "<span\r\n");
    WriteBytes("in.htm", "<p>a</p>\r\n" + crafted + "\r\n" + crafted + "\r\n");
    // Standard error is compared as a whole below, so the text check is left out to keep the pass
    // limit its only subject.
    EXPECT_EQ(Run({"--no-check-text", "--repeat", "--report", "--headers", "h.txt", "in.htm"}),
              kExitOk);
    EXPECT_EQ(m_err.str(), "vendrik-clean: warning: out.htm:2: still holds a garbage header after "
                           "100 passes, the most --repeat makes (so do 1 more line); clean the "
                           "output again to remove the rest\n");
    const std::string table = m_out.str();
    EXPECT_NE(table.find("passes\t100\n"), std::string::npos) << table;
    EXPECT_NE(table.find("#\tline\tlines\nunfinished\t2\t2\n"), std::string::npos) << table;
    // Two lines lose one tag in each of the 100 passes, which makes 200. Each then has one whole
    // tag again, which makes the 2 left; the deeper ones do not count until they have come
    // together.
    EXPECT_NE(table.find("header\t200\t2\t<span\n"), std::string::npos) << table;
}

// A word processor's conditional comments: the classic run takes the end of the second and
// leaves its start, which then hides the rest of the page.
const std::string kConditionalComments = "<p>a</p>\r\n"
                                         "<!--[if gte vml 1]><v:shapedefaults/>\r\n"
                                         "<![endif]--><!--[if gte mso 9]><xml>\r\n"
                                         " <o:x>1</o:x>\r\n"
                                         "</xml><![endif]-->\r\n"
                                         "<p>b</p>\r\n";

// The first run writes cut.htm and the second out.htm, both from the same input, so the second
// shows that following the advice really ends the warning. "end" in the last field stands for a
// comment that nothing closes; one that does close has a line number there.
TEST_F(CleanCommandTest, CommentLeftOpenIsWarnedAboutWithTheCure)
{
    WriteBytes("in.htm", kConditionalComments);
    EXPECT_EQ(Run({"--report", "-o", "cut.htm", "in.htm"}), kExitOk);
    EXPECT_EQ(m_err.str(), "vendrik-clean: warning: cut.htm:3: a comment opens here (\"<!--\") and "
                           "nothing closes it, so a browser shows nothing of the page from here "
                           "on; clean with --recommended --keep-line-ends --repeat\n");
    const std::string table = m_out.str();
    EXPECT_NE(table.find("#\tline\tkind\tto\nhidden\t3\tcomment\tend\n"), std::string::npos)
        << table;

    EXPECT_EQ(Run({"--recommended", "--keep-line-ends", "--repeat", "--report", "in.htm"}),
              kExitOk);
    EXPECT_EQ(m_err.str(), "");
    EXPECT_EQ(m_out.str().find("hidden"), std::string::npos) << m_out.str();
    // Both comments are gone whole. The empty line is what remains of the lines they covered.
    EXPECT_EQ(ReadBytes("out.htm"), "<p>a</p>\r\n\r\n<p>b</p>\r\n");
}

// The same, where the classic run takes the end of the first conditional comment and the
// start of the second, whose end it takes too: the second runs on over the page, past an
// old-style script's "<!--" (on lines ended by LF alone, which the classic run reads as one
// line, so that "<!" takes the comment before it instead), up to the script's "// -->".
const std::string kSwallowingComment = "<html>\r\n"
                                       "<!--[if gte mso 9]><xml>\r\n"
                                       " <o:x>1</o:x>\r\n"
                                       "</xml><![endif]--><!--[if gte mso 9]><xml>\r\n"
                                       " <w:y>2</w:y>\r\n"
                                       "</xml><![endif]-->\r\n"
                                       "<body>\r\n"
                                       "<table><tr><td>a</td></tr></table>\r\n"
                                       "<!-- counter -->\n"
                                       "<script><!--\n"
                                       "f();\n"
                                       "// -->\n"
                                       "</script>\n"
                                       "<p>b</p>\r\n";

TEST_F(CleanCommandTest, CommentRunningOnOverAnotherIsWarnedAboutWithBothLines)
{
    WriteBytes("in.htm", kSwallowingComment);
    EXPECT_EQ(Run({"--report", "-o", "cut.htm", "in.htm"}), kExitOk);
    EXPECT_EQ(ReadBytes("cut.htm"), "<html>\r\n"
                                    "<xml>\r\n"
                                    " <o:x>1</o:x>\r\n"
                                    "</xml><!--[if gte mso 9]><xml>\r\n"
                                    " <w:y>2</w:y>\r\n"
                                    "</xml>\r\n"
                                    "<body>\r\n"
                                    "<table><tr><td>a</td></tr></table>\r\n"
                                    "\n"
                                    "<script><!--\n"
                                    "f();\n"
                                    "// -->\n"
                                    "</script>\n"
                                    "<p>b</p>\r\n");
    EXPECT_EQ(m_err.str(), "vendrik-clean: warning: cut.htm:4: a comment opens here (\"<!--\") and "
                           "runs on over the start of another to line 12, so a browser hides "
                           "everything up to there; clean with --recommended --keep-line-ends "
                           "--repeat\n");
    const std::string table = m_out.str();
    EXPECT_NE(table.find("#\tline\tkind\tto\nhidden\t4\tcomment\t12\n"), std::string::npos)
        << table;

    EXPECT_EQ(Run({"--recommended", "--keep-line-ends", "--repeat", "--report", "in.htm"}),
              kExitOk);
    EXPECT_EQ(m_err.str(), "");
    EXPECT_EQ(m_out.str().find("hidden"), std::string::npos) << m_out.str();
}

// The classic list takes a style sheet's tags and leaves its rules, which a browser then shows
// as text: every run warns of it (--check-text says so too, --no-check-text leaves it out), and
// --same-text makes it fail and keeps the old output.
const std::string kStyledPage = "<html>\r\n"
                                "<style>\r\n"
                                "p.MsoNormal {margin:0}\r\n"
                                "</style>\r\n"
                                "<p class=MsoNormal>Total</p>\r\n";

TEST_F(CleanCommandTest, TextABrowserWouldShowAnewIsWarnedAboutOrFailsTheRun)
{
    WriteBytes("in.htm", kStyledPage);
    EXPECT_EQ(Run({"--no-check-text", "--report", "in.htm"}), kExitOk);
    EXPECT_EQ(m_err.str(), ""); // not compared where left out
    EXPECT_EQ(m_out.str().find("text\t"), std::string::npos) << m_out.str();
    // Three ways to the same result: the check is on by default, can be asked for, and comes back
    // when --check-text follows --no-check-text.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--report", "in.htm"},
          std::vector<std::string>{"--check-text", "--report", "in.htm"},
          std::vector<std::string>{"--no-check-text", "--check-text", "--report", "in.htm"}}) {
        EXPECT_EQ(Run(args), kExitOk);
        EXPECT_EQ(m_err.str(),
                  "vendrik-clean: warning: out.htm:3: a browser shows text here that the "
                  "input did not show: \"p.MsoNormal {margin:0}\" where line 5 of the "
                  "input shows \"Total\"; clean with --recommended --keep-line-ends "
                  "--repeat\n");
        EXPECT_NE(m_out.str().find("#\tkind\tin\tout\ntext\tgained\t5\t3\n"),
                  std::string::npos)
            << m_out.str();
    }

    // A known old content tells an output that was kept from one that was written and then
    // removed. The refused run has to leave exactly these bytes.
    WriteBytes("out.htm", "old");
    EXPECT_EQ(Run({"--same-text", "in.htm"}), kExitFileFailed);
    EXPECT_EQ(m_err.str(), "vendrik-clean: Cannot create file out.htm: a browser would show more "
                           "text than of the input, from input line 5 (output line 3)\n");
    EXPECT_EQ(ReadBytes("out.htm"), "old");

    // Cleaned completely, the page shows what it showed.
    EXPECT_EQ(Run({"--recommended", "--keep-line-ends", "--repeat", "--same-text", "--report",
                   "in.htm"}),
              kExitOk);
    EXPECT_EQ(m_err.str(), "");
    EXPECT_EQ(m_out.str().find("text\t"), std::string::npos) << m_out.str();
    EXPECT_EQ(ReadBytes("out.htm"), "<html>\r\n\r\n<p>Total</p>\r\n");
}

// The input itself never closes the textarea, and the advised options are already in use, so
// advising them again would not help. The warning remains, without the part after the semicolon.
// AdviceTest tries the same with other lists.
TEST_F(CleanCommandTest, PartTheInputLeavesOpenIsWarnedAboutWithoutAdvice)
{
    WriteBytes("in.htm", "<p>a</p>\n<textarea>\n<p>b</p>\n");
    EXPECT_EQ(Run({"--recommended", "--keep-line-ends", "--repeat", "in.htm"}), kExitOk);
    EXPECT_EQ(m_err.str(), "vendrik-clean: warning: out.htm:2: a <textarea> opens here and no "
                           "\"</textarea>\" closes it, so a browser shows the rest of the page "
                           "as text in a box\n");
}

// `headers` as a header file holds them, one a line.
std::string HeaderFileText(const HeaderList& headers)
{
    // Each header gets CR LF, one of the line ends that the header file reader accepts, so the
    // list read back has the same entries in the same order.
    std::string text;
    for (const std::string& header : headers) {
        text += header + "\r\n";
    }
    return text;
}

// A way of giving the list and the modes, and whether the warning should then end with the advice.
// `advised` is false only where the list equals the recommended one and both --keep-line-ends and
// --repeat are on.
struct AdviceCase : test::NamedRow {
    std::optional<std::string> settingsFile; // "Vendrik.ini" in the current directory
    Args options;
    bool advised;
};

class AdviceTest : public CleanCommandTest, public testing::WithParamInterface<AdviceCase> {};

// The recommended list in both modes leaves nothing to advise, whether --recommended gave it or
// a file that holds it.
TEST_P(AdviceTest, GoesByTheListItself)
{
    WriteBytes("recommended.txt", HeaderFileText(RecommendedHeaders()));
    // The recommended list without its last header. The two iterators come from separate calls, so
    // RecommendedHeaders() has to hand out the same list object each time.
    const HeaderList shorter(RecommendedHeaders().begin(), RecommendedHeaders().end() - 1);
    WriteBytes("shorter.txt", HeaderFileText(shorter));
    if (GetParam().settingsFile) {
        WriteBytes("Vendrik.ini", *GetParam().settingsFile);
    }
    // No list used here removes a textarea, so the same warning comes in every row and only its
    // tail can differ.
    WriteBytes("in.htm", "<p>a</p>\r\n<textarea>\r\n<p>b</p>\r\n");

    Args args = GetParam().options;
    args.push_back("in.htm");
    EXPECT_EQ(Run(args), kExitOk);
    EXPECT_EQ(m_err.str(), "vendrik-clean: warning: out.htm:2: a <textarea> opens here and no "
                           "\"</textarea>\" closes it, so a browser shows the rest of the page "
                           "as text in a box"s +
                               (GetParam().advised
                                    ? "; clean with --recommended --keep-line-ends --repeat\n"
                                    : "\n"));
}

// The first three rows give the complete cleaning by option, by header file and by settings file,
// and none is advised. The other three each lack one thing: a mode, a single header, or the list
// as a whole.
INSTANTIATE_TEST_SUITE_P(
    CleanCommand, AdviceTest,
    testing::Values(
        AdviceCase{"RecommendedOption", std::nullopt,
                   {"--recommended", "--keep-line-ends", "--repeat"}, false},
        AdviceCase{"HeaderFileThatHoldsIt", std::nullopt,
                   {"--headers", "recommended.txt", "--keep-line-ends", "--repeat"}, false},
        AdviceCase{"SettingsFileThatHoldsIt", HeaderFileText(RecommendedHeaders()),
                   {"--keep-line-ends", "--repeat"}, false},
        AdviceCase{"HeaderFileInOneModeOnly", std::nullopt,
                   {"--headers", "recommended.txt", "--repeat"}, true},
        AdviceCase{"HeaderFileAHeaderShort", std::nullopt,
                   {"--headers", "shorter.txt", "--keep-line-ends", "--repeat"}, true},
        AdviceCase{"Defaults", std::nullopt, {"--keep-line-ends", "--repeat"}, true}),
    test::RowName());

TEST_F(CleanCommandTest, QuotedPrintableWebArchiveIsRefused)
{
    const std::string archive = "MIME-Version: 1.0\r\n"
                                "Content-Type: multipart/related; boundary=\"b\"\r\n"
                                "\r\n"
                                "--b\r\n"
                                "Content-Transfer-Encoding: quoted-printable\r\n"
                                "Content-Type: text/html; charset=\"utf-8\"\r\n"
                                "\r\n"
                                "<p class=3DMsoNormal>x</p>\r\n";
    WriteBytes("page.mht", archive);
    WriteBytes("out.htm", "previous result");
    EXPECT_EQ(Run({"page.mht"}), kExitFileFailed);
    EXPECT_EQ(m_err.str(), "vendrik-clean: Cannot open file page.mht: it is a web archive whose "
                           "HTML is quoted-printable encoded (style=3D\"...\"), which literal "
                           "headers cannot clean; save the page as a web page (.htm) and clean "
                           "that\n");
    EXPECT_EQ(ReadBytes("out.htm"), "previous result");
}

TEST_F(CleanCommandTest, HelpThatCannotBeWrittenFails)
{
    // A stream without a buffer is in a failed state from the start, so whatever is written to it
    // fails.
    std::ostream broken(nullptr); // a standard output that takes nothing
    for (const char* option : {"--help", "--version"}) {
        m_err.str("");
        // Called directly, as Run() would pass m_out; this is also why m_err is emptied by hand
        // above.
        EXPECT_EQ(RunCleanCommand({option}, broken, m_err, false), kExitFileFailed);
        // rfind with position 0 can match only at the start, so this compares the beginning of the
        // message and leaves the rest open.
        EXPECT_EQ(m_err.str().rfind("vendrik-clean: Stream write error", 0), 0u) << m_err.str();
    }
}

// How each kind of failure reads on the terminal: the file named once, quoted where needed, and
// the reason where the text alone would not say it.
struct TerminalLineCase : test::NamedRow {
    Error error;
    std::string line;
};

class TerminalLineTest : public testing::TestWithParam<TerminalLineCase> {};

// Needs neither files nor a folder: the text is made from the Error alone, so this suite does
// without the fixture.
TEST_P(TerminalLineTest, ReadsAsExpected)
{
    EXPECT_EQ(DescribeForTerminal(GetParam().error), GetParam().line);
}

// A plain name stands as it is and one with a space goes in single quotes. Control bytes are
// written the way a shell would read them back, the line feed as $'\n' and the escape byte as
// $'\033', so that a file name cannot break the message into two lines or send commands to the
// terminal.
INSTANTIATE_TEST_SUITE_P(
    CleanCommand, TerminalLineTest,
    testing::Values(
        TerminalLineCase{"OpenWithReason",
                         Error(Error::Kind::CannotOpen, "in.htm", "Permission denied"),
                         "Cannot open file in.htm: Permission denied"},
        TerminalLineCase{"CreateWithQuotedName",
                         Error(Error::Kind::CannotCreate, "my out.htm", "Read-only file system"),
                         "Cannot create file 'my out.htm': Read-only file system"},
        TerminalLineCase{"WriteErrorNamesTheFile",
                         Error(Error::Kind::WriteFailed, "out.htm", "No space left on device"),
                         "out.htm: Stream write error: No space left on device"},
        TerminalLineCase{"ReadErrorNamesTheFile",
                         Error(Error::Kind::ReadFailed, "in.htm", "Input/output error"),
                         "in.htm: Stream read error: Input/output error"},
        TerminalLineCase{"ChangedInput",
                         Error(Error::Kind::InputChanged, "a\nb.htm"),
                         "Stream read error: 'a'$'\\n''b.htm' was changed by another program"},
        TerminalLineCase{"OutOfMemory", Error(Error::Kind::OutOfMemory, "big.htm"),
                         "Out of memory: big.htm"},
        TerminalLineCase{"EscapeSequenceInAName",
                         Error(Error::Kind::CannotOpen, "\x1b]0;owned\x07.htm", "No such file or directory"),
                         "Cannot open file ''$'\\033'']0;owned'$'\\a''.htm': No such file or directory"},
        TerminalLineCase{"MessageOfItsOwn", Error("Value must be between 1 and 2147483647"),
                         "Value must be between 1 and 2147483647"}),
    test::RowName());

// The same file is cleaned twice: without drawing, standard error has to stay empty; with it, the
// stream holds the empty bar first, the full one somewhere, and the wiping last. What lies between
// is left open, since it depends on how often the bar is redrawn.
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
    // A drawing is 38 characters wide before the name: two brackets, 30 cells, 5 for the
    // percentage and a space. With the 6 of "in.htm", 44 blanks cover it, and the last CR puts the
    // cursor back at the start of the line.
    const std::string wipe = "\r"s.append(38 + 6, ' ').append("\r");
    EXPECT_EQ(drawn.substr(0, empty.size()), empty);
    EXPECT_NE(drawn.find(full), std::string::npos) << drawn;
    // The sizes are unsigned, so without this check the subtraction below would wrap around for a
    // short text.
    ASSERT_GE(drawn.size(), wipe.size());
    EXPECT_EQ(drawn.substr(drawn.size() - wipe.size()), wipe);
    // The input holds no header and already ends in CR LF, so it comes out unchanged, and drawing
    // has added nothing to it.
    EXPECT_EQ(ReadBytes("out.htm"), input);
}

// A pipe's size is not known: the bar shows the bytes read, each drawing as wide as a bar with
// its percentage (so that Close() wipes it), and is redrawn only when the number moves on.
TEST(ProgressBar, ShowsTheBytesDoneWhenTheSizeIsNotKnown)
{
    std::ostringstream out;
    ProgressBar bar(out, "-");
    bar.Show();
    // A negative maximum stands for a size that is not known.
    bar.SetMaximum(-1);
    const std::int64_t step = ProgressBar::kStepBytes;
    // Seven drawings could be expected, one from Show() and six from here, but 1000 bytes still
    // count as 0 KiB, and 600 bytes more than 100 KiB still as 100 KiB, so two of them are left
    // out. The products are made in 64 bits, as 5 GiB does not fit in 32.
    for (const std::int64_t bytes :
         {std::int64_t{0}, std::int64_t{1000}, std::int64_t{100} * 1024,
          std::int64_t{100} * 1024 + 600, std::int64_t{3} * 1024 * 1024 / 2,
          std::int64_t{5} * 1024 * 1024 * 1024 / 2}) {
        bar.SetPosition(bytes / step);
    }
    bar.Close();

    std::vector<std::string> drawings;
    std::istringstream in(out.str());
    for (std::string piece; std::getline(in, piece, '\r');) {
        // The output starts with a CR, so the first piece is empty and is not a drawing.
        if (!piece.empty()) {
            drawings.push_back(piece);
        }
    }
    const std::vector<std::string> texts = {"  0%", "0 KiB", "100 KiB", "1.5 MiB", "2.50 GiB"};
    // Stops the test here when the number is wrong, since the loop below takes an element of
    // `drawings` for each text.
    ASSERT_EQ(drawings.size(), texts.size() + 1) << out.str(); // and the wiping blanks
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_NE(drawings[i].find(texts[i]), std::string::npos) << drawings[i];
        // 38 characters and the one of the name "-", whatever the number. A shorter drawing would
        // leave remains of a longer one on the screen, and a longer one would outlast the blanks
        // of Close().
        EXPECT_EQ(drawings[i].size(), 38u + 1u) << drawings[i];
        EXPECT_EQ(drawings[i].back(), '-');
    }
    EXPECT_EQ(drawings.back(), std::string(38 + 1, ' '));
}

} // namespace
} // namespace vendrik
