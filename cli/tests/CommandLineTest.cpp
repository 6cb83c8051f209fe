#include "cli/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vendrik {
namespace {

using Args = std::vector<std::string>;
using Action = CommandLine::Action;

struct ValidCase {
    const char* name;
    Args args;
    Action action;
    std::optional<std::string> headersFile;
    std::optional<std::string> output;
    std::optional<std::string> directory;
    Args inputs;
};

void PrintTo(const ValidCase& c, std::ostream* os)
{
    *os << c.name;
}

class ValidCommandLineTest : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidCommandLineTest, Reads)
{
    const ValidCase& c = GetParam();
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.commandLine.action, c.action);
    EXPECT_EQ(parsed.commandLine.headersFile, c.headersFile);
    EXPECT_EQ(parsed.commandLine.output, c.output);
    EXPECT_EQ(parsed.commandLine.directory, c.directory);
    EXPECT_EQ(parsed.commandLine.inputs, c.inputs);
}

const auto none = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ValidCommandLineTest,
    testing::Values(
        ValidCase{"one_input", {"a.htm"}, Action::Clean, none, none, none, {"a.htm"}},
        ValidCase{"output", {"-o", "b.htm", "a.htm"}, Action::Clean, none, "b.htm", none, {"a.htm"}},
        ValidCase{"output_attached", {"-ob.htm", "a.htm"}, Action::Clean, none, "b.htm", none,
                  {"a.htm"}},
        ValidCase{"headers", {"--headers", "h.txt", "a.htm"}, Action::Clean, "h.txt", none, none,
                  {"a.htm"}},
        ValidCase{"headers_with_equals", {"--headers=h.txt", "a.htm"}, Action::Clean, "h.txt",
                  none, none, {"a.htm"}},
        ValidCase{"directory_with_many_inputs", {"-d", "out", "a.htm", "b.htm", "c.htm"},
                  Action::Clean, none, none, "out", {"a.htm", "b.htm", "c.htm"}},
        ValidCase{"options_after_inputs", {"a.htm", "b.htm", "-d", "out", "--headers", "h"},
                  Action::Clean, "h", none, "out", {"a.htm", "b.htm"}},
        ValidCase{"double_dash_ends_options", {"-o", "x", "--", "-d"}, Action::Clean, none, "x",
                  none, {"-d"}},
        ValidCase{"lone_dash_is_an_input", {"-"}, Action::Clean, none, none, none, {"-"}},
        ValidCase{"option_argument_may_start_with_a_dash", {"-o", "-x", "a"}, Action::Clean,
                  none, "-x", none, {"a"}},
        ValidCase{"help_wins_over_what_follows", {"--help", "-x"}, Action::Help, none, none,
                  none, {}},
        ValidCase{"version", {"a.htm", "--version"}, Action::Version, none, none, none,
                  {"a.htm"}}),
    [](const testing::TestParamInfo<ValidCase>& info) { return info.param.name; });

struct UsageErrorCase {
    const char* name;
    Args args;
    std::string error;
};

void PrintTo(const UsageErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class UsageErrorTest : public testing::TestWithParam<UsageErrorCase> {};

TEST_P(UsageErrorTest, IsRefused)
{
    EXPECT_EQ(ParseCommandLine(GetParam().args).error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageErrorTest,
    testing::Values(
        UsageErrorCase{"unknown_option", {"-x", "a.htm"}, "unknown option '-x'"},
        UsageErrorCase{"unknown_long_option", {"--headersfile", "a.htm"},
                       "unknown option '--headersfile'"},
        UsageErrorCase{"output_without_argument", {"a.htm", "-o"},
                       "option '-o' needs an argument"},
        UsageErrorCase{"headers_without_argument", {"a.htm", "--headers"},
                       "option '--headers' needs an argument"},
        UsageErrorCase{"output_twice", {"-o", "b", "-o", "c", "a"}, "option '-o' given twice"},
        UsageErrorCase{"directory_twice", {"-d", "b", "-dc", "a"}, "option '-d' given twice"},
        UsageErrorCase{"output_with_directory", {"-o", "b", "-d", "c", "a"},
                       "options '-o' and '-d' cannot be used together"},
        UsageErrorCase{"no_input", {"-o", "b"}, "no input file"},
        UsageErrorCase{"nothing_at_all", {}, "no input file"},
        UsageErrorCase{"two_inputs_without_directory", {"a", "b"},
                       "several input files need '-d DIR'"}),
    [](const testing::TestParamInfo<UsageErrorCase>& info) { return info.param.name; });

struct OutputCase {
    const char* name;
    Args args;
    std::string input;
    std::string output;
};

void PrintTo(const OutputCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutputForTest : public testing::TestWithParam<OutputCase> {};

TEST_P(OutputForTest, NamesTheOutput)
{
    const ParsedCommandLine parsed = ParseCommandLine(GetParam().args);
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(OutputFor(parsed.commandLine, GetParam().input), GetParam().output);
}

// Folder and file name are joined with "\" on Windows, where "\" and "/" both end a folder.
const OutputCase kOutputs[] = {
    {"default_as_in_the_window", {"a.htm"}, "a.htm", "out.htm"},
    {"output_option", {"-o", "x/b.htm", "a.htm"}, "a.htm", "x/b.htm"},
    {"directory_with_trailing_slash", {"-d", "out/", "a.htm"}, "a.htm", "out/a.htm"},
#ifdef _WIN32
    {"directory_takes_the_file_name", {"-d", "out", "sub/a.htm"}, "sub/a.htm", "out\\a.htm"},
    {"backslash_separates", {"-d", "C:\\out", "D:\\in\\a.htm"}, "D:\\in\\a.htm",
     "C:\\out\\a.htm"},
    {"drive_relative_input", {"-d", "out", "D:a.htm"}, "D:a.htm", "out\\a.htm"},
    {"names_in_any_language", {"-d", "вывод", "папка/отчёт.htm"}, "папка/отчёт.htm",
     "вывод\\отчёт.htm"},
#else
    {"directory_takes_the_file_name", {"-d", "out", "sub/a.htm"}, "sub/a.htm", "out/a.htm"},
    {"backslash_is_part_of_a_name", {"-d", "out", "sub\\a.htm"}, "sub\\a.htm", "out/sub\\a.htm"},
    {"names_in_any_language", {"-d", "вывод", "папка/отчёт.htm"}, "папка/отчёт.htm",
     "вывод/отчёт.htm"},
#endif
};

INSTANTIATE_TEST_SUITE_P(
    CommandLine, OutputForTest, testing::ValuesIn(kOutputs),
    [](const testing::TestParamInfo<OutputCase>& info) { return info.param.name; });

} // namespace
} // namespace vendrik
