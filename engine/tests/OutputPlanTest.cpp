#include "engine/files/OutputPlan.h"

#include "engine/files/PathText.h"
#include "testsupport/NamedRow.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vendrik {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteBytes;
using Names = std::vector<std::string>;

// Whether names in `folder` that differ only in case name one file, as on Windows.
bool FolderIgnoresCase(const fs::path& folder)
{
    WriteBytes(folder / "probe", "");
    const bool ignores = fs::exists(folder / "PROBE");
    fs::remove(folder / "probe");
    return ignores;
}

// Makes each of `names` in `dir` (folders as needed) and gives their full paths.
Names MakeFiles(const TempDir& dir, const Names& names)
{
    Names paths;
    for (const std::string& name : names) {
        fs::create_directories((dir.Path() / PathFromUtf8(name)).parent_path());
        WriteBytes(dir.Path() / PathFromUtf8(name), "<p class=x>" + name + "</p>\r\n");
        paths.push_back(dir / name);
    }
    return paths;
}

// `path` relative to `dir`, with "/" between its parts.
std::string Relative(const TempDir& dir, const std::string& path)
{
    return PathFromUtf8(path).lexically_relative(dir.Path()).generic_string();
}

// A plan's outputs as "OUTPUT", "OUTPUT: REASON (N)", "OUTPUT: maybe the output of N" or
// "OUTPUT: surely the output of N", relative to `dir`.
Names Described(const TempDir& dir, const OutputPlan& plan)
{
    Names lines;
    for (const PlannedOutput& planned : plan.Outputs()) {
        std::string line = Relative(dir, planned.output);
        if (planned.refusal) {
            line += ": " + planned.refusal.Text() + " (" + std::to_string(planned.refusal.input) +
                    ")";
        } else if (planned.earlier) {
            line += std::string(planned.surelyEarlier ? ": surely" : ": maybe") +
                    " the output of " + std::to_string(*planned.earlier);
        }
        lines.push_back(line);
    }
    return lines;
}

struct PlanCase : test::NamedRow {
    Names inputs; // made in a fresh folder, in this order
    OutputNaming::Rule rule;
    std::string path;                      // of the naming, in that folder
    std::optional<std::string> headerFile; // made there too
    Names plan;                            // as Described() gives it
};

class OutputPlanTest : public testing::TestWithParam<PlanCase> {};

// Outputs are named by the rule, and those that are an input or the header file are refused,
// by the first reason that holds; one that may be an earlier output waits for its turn.
TEST_P(OutputPlanTest, NamesAndRefusesTheOutputs)
{
    const PlanCase& c = GetParam();
    TempDir dir;
    const Names inputs = MakeFiles(dir, c.inputs);
    std::optional<std::string> headerFile;
    if (c.headerFile) {
        headerFile = MakeFiles(dir, {*c.headerFile}).front();
    }
    const OutputPlan plan(inputs, {c.rule, dir / c.path}, headerFile);
    EXPECT_EQ(Described(dir, plan), c.plan);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(plan.Outputs()[i].input, inputs[i]);
    }
}

using Rule = OutputNaming::Rule;

INSTANTIATE_TEST_SUITE_P(
    OutputPlan, OutputPlanTest,
    testing::Values(
        PlanCase{"OneFile", {"in/a.htm"}, Rule::File, "out/x.htm", std::nullopt, {"out/x.htm"}},
        PlanCase{"EachIntoTheFolderUnderItsOwnName", {"in/a.htm", "in/b.html"}, Rule::Folder,
                 "out", std::nullopt, {"out/a.htm", "out/b.html"}},
        PlanCase{"EachIntoTheFolderOfAFile", {"in/a.htm", "in/b.html"}, Rule::FolderOfFile,
                 "out/x.htm", std::nullopt, {"out/a.htm", "out/b.html"}},
        PlanCase{"OutputThatIsItsOwnInputOrAnother", {"in/a.htm", "out/a.htm"}, Rule::Folder,
                 "out", std::nullopt,
                 {"out/a.htm: it is an input (1)", "out/a.htm: it is an input (1)"}},
        PlanCase{"HeaderFile", {"in/a.htm"}, Rule::File, "h.txt", "h.txt",
                 {"h.txt: it is the header file (0)"}},
        PlanCase{"HeaderFileThatIsAnInputTooIsAnInput", {"in/a.htm"}, Rule::File, "in/a.htm",
                 "in/a.htm", {"in/a.htm: it is an input (0)"}},
        PlanCase{"SameNameTwice", {"in/a.htm", "other/a.htm", "more/a.htm"}, Rule::Folder, "out",
                 std::nullopt,
                 {"out/a.htm", "out/a.htm: surely the output of 0",
                  "out/a.htm: surely the output of 0"}},
        PlanCase{"NamesThatDifferInCase", {"in/Page.htm", "other/page.htm", "more/PAGE.htm"},
                 Rule::Folder, "out", std::nullopt,
                 {"out/Page.htm", "out/page.htm: maybe the output of 0",
                  "out/PAGE.htm: maybe the output of 0"}},
        PlanCase{"ARefusedOutputIsNoEarlierOutput", {"out/a.htm", "in/a.htm"}, Rule::Folder, "out",
                 std::nullopt,
                 {"out/a.htm: it is an input (0)", "out/a.htm: it is an input (0)"}}),
    test::RowName());

struct TurnCase : test::NamedRow {
    Names inputs;
    bool refusedWhereCaseCounts; // else only where the folder ignores case
};

class RefusalAtItsTurnTest : public testing::TestWithParam<TurnCase> {};

// An output that may be an earlier one is refused once that one is written, where it is the
// same file: by the file itself, so that case counts exactly where the folder says it does.
TEST_P(RefusalAtItsTurnTest, FollowsTheWrittenOutput)
{
    TempDir dir;
    const Names inputs = MakeFiles(dir, GetParam().inputs);
    fs::create_directory(dir.Path() / "out");
    OutputPlan plan(inputs, {Rule::Folder, dir / "out"}, std::nullopt);
    ASSERT_TRUE(plan.Outputs()[1].earlier);
    EXPECT_FALSE(plan.RefusalNow(1));

    // Written, but not yet told: only the inputs are guarded.
    WriteBytes(PathFromUtf8(plan.Outputs()[0].output), "cleaned\r\n");
    EXPECT_FALSE(plan.RefusalNow(1));
    plan.MarkWritten(0);
    const OutputRefusal refusal = plan.RefusalNow(1);
    if (GetParam().refusedWhereCaseCounts || FolderIgnoresCase(dir.Path() / "out")) {
        EXPECT_EQ(refusal.reason, OutputRefusal::Reason::Written);
        EXPECT_EQ(refusal.input, 0u);
        EXPECT_EQ(refusal.Text(), "written already by this command");
    } else {
        EXPECT_FALSE(refusal);
    }
}

INSTANTIATE_TEST_SUITE_P(OutputPlan, RefusalAtItsTurnTest,
                         testing::Values(TurnCase{"SameName", {"in/a.htm", "other/a.htm"}, true},
                                         TurnCase{"OtherCase", {"in/Page.htm", "other/page.htm"},
                                                  false}),
                         test::RowName());

} // namespace
} // namespace vendrik
