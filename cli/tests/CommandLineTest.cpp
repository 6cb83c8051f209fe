/*
 * Checks the command line reader with tables of argument lists, each row becoming a named test of
 * its own. Accepted lists go through ParseCommandLine and the resulting fields are compared with
 * the row. Refused lists are judged by their exact error text alone. A third table parses a list
 * and hands the result, with one input name, to OutputFor to see which path the output gets. An
 * empty error is the sign of success throughout, so the last group checks it before using the
 * parsed result.
 */
#include "cli/CommandLine.h"
#include "testsupport/NamedRow.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vendrik {
namespace {

using Args = std::vector<std::string>;
using Action = CommandLine::Action;

// Rows are filled by position, with the leading string going to the NamedRow base, so a new field
// belongs at the end with a default. Otherwise the existing rows would shift or stop compiling.
struct ValidCase : test::NamedRow {
    Args args;
    Action action;
    // This field and the next two share a type, so swapping their values in a row still compiles.
    // The order is headers, output, directory: `none, "x", none` expects only an output.
    std::optional<std::string> headersFile;
    std::optional<std::string> output;
    std::optional<std::string> directory;
    Args inputs;
    CleaningOptions options = {};
    bool report = false;
    bool recommended = false;
    // Empty means no job count was given, which is a different result from an explicit 1.
    std::optional<unsigned> jobs = std::nullopt;
};

class ValidCommandLineTest : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidCommandLineTest, Reads)
{
    const ValidCase& c = GetParam();
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    // A non-fatal check, so when a list is wrongly refused the message is shown along with the
    // fields that differ.
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.commandLine.action, c.action);
    EXPECT_EQ(parsed.commandLine.headersFile, c.headersFile);
    EXPECT_EQ(parsed.commandLine.output, c.output);
    EXPECT_EQ(parsed.commandLine.directory, c.directory);
    EXPECT_EQ(parsed.commandLine.inputs, c.inputs);
    EXPECT_EQ(parsed.commandLine.recommended, c.recommended);
    // The cleaning options are compared one by one. An option added to CleaningOptions goes
    // untested here until it has its own line.
    EXPECT_EQ(parsed.commandLine.options.keepLineEnds, c.options.keepLineEnds);
    EXPECT_EQ(parsed.commandLine.options.repeat, c.options.repeat);
    EXPECT_EQ(parsed.commandLine.report, c.report);
    EXPECT_EQ(parsed.commandLine.jobs, c.jobs);
}

// Converts to an empty optional of whichever type the field has, which keeps the positional rows
// short.
const auto none = std::nullopt;

// Several rows pin how an argument is consumed. In `-o -x a` the word after `-o` is its value
// despite the dash, leaving `a` as the input. In `--help -x` reading ends at `--help`, since `-x`
// would otherwise be an unknown option. `--jobs=007` is read as decimal 7, and repeating a switch
// such as `--repeat` is harmless, unlike repeating an option that takes a value.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ValidCommandLineTest,
    testing::Values(
        ValidCase{"OneInput", {"a.htm"}, Action::Clean, none, none, none, {"a.htm"}},
        ValidCase{"Output", {"-o", "b.htm", "a.htm"}, Action::Clean, none, "b.htm", none, {"a.htm"}},
        ValidCase{"OutputAttached", {"-ob.htm", "a.htm"}, Action::Clean, none, "b.htm", none,
                  {"a.htm"}},
        ValidCase{"Headers", {"--headers", "h.txt", "a.htm"}, Action::Clean, "h.txt", none, none,
                  {"a.htm"}},
        ValidCase{"HeadersWithEquals", {"--headers=h.txt", "a.htm"}, Action::Clean, "h.txt",
                  none, none, {"a.htm"}},
        ValidCase{"DirectoryWithManyInputs", {"-d", "out", "a.htm", "b.htm", "c.htm"},
                  Action::Clean, none, none, "out", {"a.htm", "b.htm", "c.htm"}},
        ValidCase{"OptionsAfterInputs", {"a.htm", "b.htm", "-d", "out", "--headers", "h"},
                  Action::Clean, "h", none, "out", {"a.htm", "b.htm"}},
        ValidCase{"DoubleDashEndsOptions", {"-o", "x", "--", "-d"}, Action::Clean, none, "x",
                  none, {"-d"}},
        ValidCase{"LoneDashIsAnInput", {"-"}, Action::Clean, none, none, none, {"-"}},
        ValidCase{"OptionArgumentMayStartWithADash", {"-o", "-x", "a"}, Action::Clean,
                  none, "-x", none, {"a"}},
        ValidCase{"ModesAndReport", {"--keep-line-ends", "a.htm", "--repeat", "--report"},
                  Action::Clean, none, none, none, {"a.htm"},
                  {.keepLineEnds = true, .repeat = true}, true},
        ValidCase{"SwitchGivenTwice", {"--repeat", "a.htm", "--repeat"}, Action::Clean, none,
                  none, none, {"a.htm"}, {.repeat = true}},
        ValidCase{"SwitchAfterDoubleDashIsAnInput", {"--", "--repeat"}, Action::Clean, none,
                  none, none, {"--repeat"}},
        ValidCase{"HelpWinsOverWhatFollows", {"--help", "-x"}, Action::Help, none, none,
                  none, {}},
        ValidCase{"Version", {"a.htm", "--version"}, Action::Version, none, none, none,
                  {"a.htm"}},
        ValidCase{"Recommended", {"a.htm", "--recommended"}, Action::Clean, none, none, none,
                  {"a.htm"}, {}, false, true},
        ValidCase{"Jobs", {"-j", "4", "-d", "o", "a", "b"}, Action::Clean, none, none, "o",
                  {"a", "b"}, {}, false, false, 4},
        ValidCase{"JobsAttached", {"-d", "o", "-j12", "a"}, Action::Clean, none, none, "o",
                  {"a"}, {}, false, false, 12},
        ValidCase{"JobsLong", {"--jobs", "1", "a"}, Action::Clean, none, none, none, {"a"}, {},
                  false, false, 1},
        ValidCase{"JobsLongWithEquals", {"--jobs=007", "-o", "x", "a"}, Action::Clean, none,
                  "x", none, {"a"}, {}, false, false, 7}),
    test::RowName());

// The error is the full expected message, including the option as the user spelled it.
struct UsageErrorCase : test::NamedRow {
    Args args;
    std::string error;
};

class UsageErrorTest : public testing::TestWithParam<UsageErrorCase> {};

TEST_P(UsageErrorTest, IsRefused)
{
    // Only the error is compared, so these rows promise nothing about the other parsed fields
    // after a refusal.
    EXPECT_EQ(ParseCommandLine(GetParam().args).error, GetParam().error);
}

// Both spellings of the job count are one option: `-j2 --jobs 3` is refused as given twice, and
// the message names the second spelling. `--jobs=` supplies an empty argument and fails as a
// number, while a final `-j` has no argument at all. 10000000000 is all digits but exceeds a
// 32-bit unsigned, whose maximum is 4294967295, so it is refused rather than wrapped.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageErrorTest,
    testing::Values(
        UsageErrorCase{"UnknownOption", {"-x", "a.htm"}, "unknown option '-x'"},
        UsageErrorCase{"UnknownLongOption", {"--headersfile", "a.htm"},
                       "unknown option '--headersfile'"},
        UsageErrorCase{"OutputWithoutArgument", {"a.htm", "-o"},
                       "option '-o' needs an argument"},
        UsageErrorCase{"HeadersWithoutArgument", {"a.htm", "--headers"},
                       "option '--headers' needs an argument"},
        UsageErrorCase{"OutputTwice", {"-o", "b", "-o", "c", "a"}, "option '-o' given twice"},
        UsageErrorCase{"DirectoryTwice", {"-d", "b", "-dc", "a"}, "option '-d' given twice"},
        UsageErrorCase{"OutputWithDirectory", {"-o", "b", "-d", "c", "a"},
                       "options '-o' and '-d' cannot be used together"},
        UsageErrorCase{"HeadersWithRecommended", {"--recommended", "--headers", "h", "a"},
                       "options '--headers' and '--recommended' cannot be used together"},
        UsageErrorCase{"NoInput", {"-o", "b"}, "no input file"},
        UsageErrorCase{"NothingAtAll", {}, "no input file"},
        UsageErrorCase{"TwoInputsWithoutDirectory", {"a", "b"},
                       "several input files need '-d DIR'"},
        UsageErrorCase{"NoJobs", {"-j", "0", "a"},
                       "option '-j' needs a whole number of 1 or more, not '0'"},
        UsageErrorCase{"JobsNotANumber", {"--jobs=x", "a"},
                       "option '--jobs' needs a whole number of 1 or more, not 'x'"},
        UsageErrorCase{"JobsNegative", {"-j-2", "a"},
                       "option '-j' needs a whole number of 1 or more, not '-2'"},
        UsageErrorCase{"JobsWithATail", {"--jobs", "3x", "a"},
                       "option '--jobs' needs a whole number of 1 or more, not '3x'"},
        UsageErrorCase{"JobsEmpty", {"--jobs=", "a"},
                       "option '--jobs' needs a whole number of 1 or more, not ''"},
        UsageErrorCase{"JobsTooMany", {"-j", "10000000000", "a"},
                       "option '-j' needs a whole number of 1 or more, not '10000000000'"},
        UsageErrorCase{"JobsWithoutArgument", {"a", "-j"}, "option '-j' needs an argument"},
        UsageErrorCase{"JobsTwice", {"-j2", "--jobs", "3", "a"},
                       "option '--jobs' given twice"},
        UsageErrorCase{"UnknownJobsLikeOption", {"--jobsx", "a"}, "unknown option '--jobsx'"}),
    test::RowName());

// The input is repeated inside the arguments because a list without any input is refused before
// OutputFor can be reached.
struct OutputCase : test::NamedRow {
    Args args;
    std::string input;
    std::string output;
};

class OutputForTest : public testing::TestWithParam<OutputCase> {};

TEST_P(OutputForTest, NamesTheOutput)
{
    const ParsedCommandLine parsed = ParseCommandLine(GetParam().args);
    // Fatal, because a path worked out from a refused command line would say nothing about
    // OutputFor.
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(OutputFor(parsed.commandLine, GetParam().input), GetParam().output);
}

// Folder and file name are joined with "\" on Windows, where "\" and "/" both end a folder.
const OutputCase kOutputs[] = {
    {"DefaultAsInTheWindow", {"a.htm"}, "a.htm", "out.htm"},
    {"OutputOption", {"-o", "x/b.htm", "a.htm"}, "a.htm", "x/b.htm"},
    {"DirectoryWithTrailingSlash", {"-d", "out/", "a.htm"}, "a.htm", "out/a.htm"},
#ifdef _WIN32
    {"DirectoryTakesTheFileName", {"-d", "out", "sub/a.htm"}, "sub/a.htm", "out\\a.htm"},
    {"BackslashSeparates", {"-d", "C:\\out", "D:\\in\\a.htm"}, "D:\\in\\a.htm",
     "C:\\out\\a.htm"},
    {"DriveRelativeInput", {"-d", "out", "D:a.htm"}, "D:a.htm", "out\\a.htm"},
    {"NamesInAnyLanguage", {"-d", "вывод", "папка/отчёт.htm"}, "папка/отчёт.htm",
     "вывод\\отчёт.htm"},
#else
    {"DirectoryTakesTheFileName", {"-d", "out", "sub/a.htm"}, "sub/a.htm", "out/a.htm"},
    {"BackslashIsPartOfAName", {"-d", "out", "sub\\a.htm"}, "sub\\a.htm", "out/sub\\a.htm"},
    {"NamesInAnyLanguage", {"-d", "вывод", "папка/отчёт.htm"}, "папка/отчёт.htm",
     "вывод/отчёт.htm"},
#endif
};

// The rows come from an array because they depend on the platform: an `#ifdef` inside the
// arguments of a macro has undefined behaviour.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, OutputForTest, testing::ValuesIn(kOutputs), test::RowName());

} // namespace
} // namespace vendrik
