/*
 * Checks the texts an Error gives for its kind, file and reason: the short one from what() and the
 * full one from FullText() and DescribeFully(). A table supplies the inputs with both expected
 * texts, and one parameterized test runs once per row. A separate test covers an Error built from
 * a bare message.
 */
#include "engine/base/Error.h"

#include "testsupport/NamedRow.h"

#include <gtest/gtest.h>

#include <string>

namespace vendrik {
namespace {

// Rows are filled by position: the first string goes to the NamedRow base, the rest follow field
// order. Four neighbouring fields are strings, so swapping two of them still compiles but changes
// what is compared.
struct ErrorCase : test::NamedRow {
    Error::Kind kind;
    std::string file;
    std::string reason;
    std::string classic;  // what(): the short text
    std::string fullText; // what both programs show
};

class ErrorTextTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorTextTest, FullTextIsTheClassicTextWithTheReasonOnce)
{
    const ErrorCase& c = GetParam();
    const Error error(c.kind, c.file, c.reason);
    EXPECT_EQ(error.what(), c.classic);
    EXPECT_EQ(error.FullText(), c.fullText);
    // Called without an Error object, and must match the member's text exactly.
    EXPECT_EQ(Error::DescribeFully(c.kind, c.file, c.reason), c.fullText);
}

// Only the open and create kinds gain ": " plus the reason in the full text, and only when it is
// not empty. Read and write failures already carry it in the short text, so both columns are equal
// there.
const ErrorCase kErrorCases[] = {
    {"OpenWithTheSystemsReason", Error::Kind::CannotOpen, "/x/in.htm", "Permission denied",
     "Cannot open file /x/in.htm", "Cannot open file /x/in.htm: Permission denied"},
    {"CreateWithTheProgramsReason", Error::Kind::CannotCreate, "/x/out.htm",
     "locked by another program", "Cannot create file /x/out.htm",
     "Cannot create file /x/out.htm: locked by another program"},
    {"OpenWithoutReasonGetsNoColon", Error::Kind::CannotOpen, "in.htm", "",
     "Cannot open file in.htm", "Cannot open file in.htm"},
    {"CreateWithoutReasonGetsNoColon", Error::Kind::CannotCreate, "", "", "Cannot create file ",
     "Cannot create file "},
    {"ReadReasonIsNotRepeated", Error::Kind::ReadFailed, "in.htm", "Input/output error",
     "Stream read error: Input/output error", "Stream read error: Input/output error"},
    {"WriteReasonIsNotRepeated", Error::Kind::WriteFailed, "out.htm",
     "No space left on device", "Stream write error: No space left on device",
     "Stream write error: No space left on device"},
    {"WriteWithoutReason", Error::Kind::WriteFailed, "out.htm", "", "Stream write error",
     "Stream write error"},
    {"ChangedInputNamesTheFileOnly", Error::Kind::InputChanged, "in.htm", "",
     "Stream read error: in.htm was changed by another program",
     "Stream read error: in.htm was changed by another program"},
    {"TooLargeStaysClassic", Error::Kind::TooLarge, "Vendrik.ini", "", "Text exceeds memo capacity",
     "Text exceeds memo capacity"},
    {"OutOfMemoryNamesTheFile", Error::Kind::OutOfMemory, "in.htm", "", "Out of memory: in.htm",
     "Out of memory: in.htm"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, ErrorTextTest, testing::ValuesIn(kErrorCases), test::RowName());

TEST(ErrorText, MessageIsItsOwnFullText)
{
    // The constructor taking only a text sets Kind::Message.
    const Error error("Value must be between 1 and 10");
    EXPECT_EQ(error.FullText(), "Value must be between 1 and 10");
    EXPECT_EQ(error.GetKind(), Error::Kind::Message);
}

} // namespace
} // namespace vendrik
