/*
 * Checks how a quoted-printable web archive is told from a page, at three levels: JudgeStart on
 * bytes handed to it, ArchiveSniffer as a byte source that wraps another and reaches its verdict
 * while it is read, and RunCleaning on files. One sample archive goes through all three. The
 * archive must end the sniffer's input early and make the run fail with the old output untouched,
 * while a page must pass through the sniffer unchanged. A page that merely contains header words
 * must still be cleaned.
 */
#include "engine/page/WebArchive.h"

#include "engine/CleaningRun.h"
#include "engine/base/Error.h"
#include "testsupport/NamedRow.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vendrik {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// As a word processor saves a page as a single-file web page: the archive's headers, a line
// for mail programs, then the page as the first part, quoted-printable encoded.
const std::string kWordArchive =
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/related; boundary=\"----=_NextPart_01DA1234.5678ABCD\"\r\n"
    "\r\n"
    "This document is a Single File Web Page, also known as a Web Archive file.\r\n"
    "\r\n"
    "------=_NextPart_01DA1234.5678ABCD\r\n"
    "Content-Location: file:///C:/D1234567/page.htm\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "Content-Type: text/html; charset=\"windows-1252\"\r\n"
    "\r\n"
    "<html xmlns:v=3D\"urn:schemas-microsoft-com:vml\">\r\n"
    "<p class=3DMsoNormal style=3D'margin:0cm'>Text that goes on and on over the soft l=\r\n"
    "ine break</p>\r\n"
    "\r\n"
    "------=_NextPart_01DA1234.5678ABCD--\r\n";

struct StartCase : test::NamedRow {
    std::string start;
    StartVerdict verdict;
};

class JudgeStartTest : public testing::TestWithParam<StartCase> {};

TEST_P(JudgeStartTest, TellsAQuotedPrintableArchiveFromAPage)
{
    const StartCase& c = GetParam();
    // True asks for a final verdict: no row expects Undecided, and the empty start is a Page here,
    // while the prefix test below passes false and expects Undecided for the same empty text.
    EXPECT_EQ(JudgeStart(c.start, true), c.verdict);
}

// The archive rows share three things: MIME-Version in the top headers, text/html together with
// quoted-printable in one header block, and an empty line that ends the block. The block is either
// the top one or that of a part, and a part begins at a line of two dashes and the declared
// boundary, so "----=_Next" is looked for as "------=_Next". The order of the headers is free: the
// encoding stands before the type in kWordArchive and after it in the browser's archive. Each Page
// row lacks at least one of these.
const StartCase kStartCases[] = {
    {"WordArchive", kWordArchive, StartVerdict::QuotedPrintableArchive},
    {"BrowserArchive",
     "From: <Saved by a browser>\r\nSnapshot-Content-Location: http://example.org/\r\n"
     "Subject: Example\r\nDate: Mon, 8 Jan 2024 10:00:00 -0000\r\nMIME-Version: 1.0\r\n"
     "Content-Type: multipart/related;\r\n\ttype=\"text/html\";\r\n"
     "\tboundary=\"----MultipartBoundary--b----\"\r\n"
     "\r\n\r\n------MultipartBoundary--b----\r\nContent-Type: text/html\r\n"
     "Content-ID: <frame-1@mhtml.blink>\r\n"
     "Content-Transfer-Encoding: quoted-printable\r\n\r\n<html>=\r\n",
     StartVerdict::QuotedPrintableArchive},
    {"SinglePart",
     "MIME-Version: 1.0\r\nContent-Type: text/html\r\n"
     "Content-Transfer-Encoding: quoted-printable\r\n\r\n<p style=3D\"a\">x</p>",
     StartVerdict::QuotedPrintableArchive},
    {"NamesAndValuesIgnoreCaseAndLfEndsLines",
     "mime-version: 1.0\ncontent-type:TEXT/HTML;charset=utf-8\n"
     "content-transfer-encoding:  Quoted-Printable \n\n<p>",
     StartVerdict::QuotedPrintableArchive},
    // The boundary is named on a folded line, as word processors write it.
    {"BoundaryOnAFoldedLine",
     "MIME-Version: 1.0\r\nContent-Type: multipart/related;\r\n\tboundary=\"----=_Next\"\r\n\r\n"
     "------=_Next\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n"
     "\r\n<p>",
     StartVerdict::QuotedPrintableArchive},
    {"EncodingOnAFoldedLine",
     "MIME-Version: 1.0\r\nContent-Type: text/html\r\nContent-Transfer-Encoding:\r\n"
     " quoted-printable\r\n\r\n<p style=3D\"a\">",
     StartVerdict::QuotedPrintableArchive},
    {"LeadingBlankLine",
     "\r\nMIME-Version: 1.0\r\nContent-Type: text/html\r\n"
     "Content-Transfer-Encoding: quoted-printable\r\n\r\n<p style=3D\"a\">",
     StartVerdict::QuotedPrintableArchive},
    {"CrOnlyLineEnds",
     "MIME-Version: 1.0\rContent-Type: multipart/related; boundary=b\r\r--b\r"
     "Content-Type: text/html\rContent-Transfer-Encoding: quoted-printable\r\r<p>",
     StartVerdict::QuotedPrintableArchive},
    {"ByteOrderMarkFirst",
     "\xEF\xBB\xBFMIME-Version: 1.0\r\nContent-Type: text/html\r\n"
     "Content-Transfer-Encoding: quoted-printable\r\n\r\n<p>",
     StartVerdict::QuotedPrintableArchive},

    {"HtmlPage", "<html>\r\n<p>MIME-Version: 1.0</p>\r\n", StartVerdict::Page},
    {"EmptyInput", "", StartVerdict::Page},
    {"Base64Html",
     "MIME-Version: 1.0\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n\r\n"
     "PHA+",
     StartVerdict::Page},
    {"QuotedPrintableTextOnly",
     "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=b\r\n\r\n--b\r\n"
     "Content-Type: text/css\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\np{}\r\n",
     StartVerdict::Page},
    {"PageBeginningWithHeaderWordsButNoMimeVersion",
     "From: the editors\r\nSubject: news\r\n\r\n--\r\nContent-Type: text/html\r\n"
     "Content-Transfer-Encoding: quoted-printable\r\n\r\n<p>",
     StartVerdict::Page},
    {"HeaderWordsInsideAPage",
     "<pre>\r\nMIME-Version: 1.0\r\nContent-Type: text/html\r\n"
     "Content-Transfer-Encoding: quoted-printable\r\n\r\n</pre>",
     StartVerdict::Page},
    // A mail of plain text saved as .htm: a line of "--" in its text, then lines that look like
    // a part's headers. Without a multipart boundary there are no parts.
    {"PlainTextMailQuotingAnArchive",
     "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee below.\r\n--\r\n"
     "Content-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n<p>\r\n",
     StartVerdict::Page},
    {"LinesOfDashesThatAreNotTheBoundary",
     "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=real\r\n\r\n--other\r\n"
     "Content-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n<p>\r\n",
     StartVerdict::Page},
    {"HeaderWordsInTheBodyOutsideAPart",
     "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nContent-Type: text/html\r\n"
     "Content-Transfer-Encoding: quoted-printable\r\n\r\n",
     StartVerdict::Page},
    {"HeadersWithoutTheirEmptyLine",
     "MIME-Version: 1.0\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: "
     "quoted-printable\r\n<p>",
     StartVerdict::Page},
    {"ContinuationFirst",
     " MIME-Version: 1.0\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: "
     "quoted-printable\r\n\r\n",
     StartVerdict::Page},
};

INSTANTIATE_TEST_SUITE_P(Starts, JudgeStartTest, testing::ValuesIn(kStartCases), test::RowName());

TEST(JudgeStart, WaitsForThePartHeadersButTellsAPageByItsFirstLine)
{
    // The search includes "<html" because empty lines also stand earlier, after the archive's own
    // headers and after the line for mail programs. Adding 4 steps over both CR LF pairs, so this
    // is the shortest prefix that holds the whole empty line; with one byte less the last LF is
    // missing and the verdict must stay open.
    const std::size_t partHeadersEnd = kWordArchive.find("\r\n\r\n<html") + 4;
    // Every shorter prefix is tried, so the verdict must turn exactly once, at that length, and
    // must not change as more of the page arrives.
    for (std::size_t length = 0; length < kWordArchive.size(); ++length) {
        const StartVerdict verdict = JudgeStart(kWordArchive.substr(0, length), false);
        ASSERT_EQ(verdict, length < partHeadersEnd ? StartVerdict::Undecided
                                                   : StartVerdict::QuotedPrintableArchive)
            << length;
    }
    // One finished line that is no header settles it, although more input may follow. Without its
    // line end, as in the next check, the same line must not be judged yet.
    EXPECT_EQ(JudgeStart("<html>\r\n<he", false), StartVerdict::Page);
    EXPECT_EQ(JudgeStart("<html", false), StartVerdict::Undecided);
}

TEST(ArchiveSniffer, EndsTheInputOnceItSeesAnArchive)
{
    // The 100000 bytes after the archive make a sniffer that does not stop run far past the limit
    // checked below.
    test::MemorySource source(kWordArchive + std::string(100000, 'x'), 64);
    ArchiveSniffer sniffer(source);
    char buffer[64];
    std::size_t delivered = 0;
    while (sniffer.Read(buffer, sizeof buffer).status == ByteSource::ReadStatus::Ok) {
        // Counts a full buffer for each successful read, even if fewer bytes came, so the sum is
        // an upper bound on what was passed on and the check below cannot succeed by counting too
        // little.
        delivered += sizeof buffer;
    }
    EXPECT_LT(delivered, kWordArchive.size());
    EXPECT_EQ(sniffer.Verdict(), StartVerdict::QuotedPrintableArchive);
}

TEST(ArchiveSniffer, PassesAPageOnWhole)
{
    // At 200008 bytes the page fills the 4096-byte buffer many times over, so the comparison
    // covers the bytes held back while the verdict was open as well as those that came after it.
    const std::string page = "<html>\r\n" + std::string(200000, 'p');
    test::MemorySource source(page, 1000);
    ArchiveSniffer sniffer(source);
    std::string read;
    char buffer[4096];
    for (;;) {
        const ByteSource::ReadResult result = sniffer.Read(buffer, sizeof buffer);
        if (result.status != ByteSource::ReadStatus::Ok) {
            break;
        }
        // A read may fill only part of the buffer, so just the bytes it reports are taken.
        read.append(buffer, result.count);
    }
    EXPECT_EQ(read, page);
    EXPECT_EQ(sniffer.Verdict(), StartVerdict::Page);
}

TEST(WebArchiveRun, IsRefusedAndLeavesTheOldOutputAsItWas)
{
    TempDir dir;
    const std::string input = dir / "page.mht";
    const std::string output = dir / "out.htm";
    WriteBytes(input, kWordArchive);
    // An output that already exists shows whether a refused run had opened or emptied it before it
    // noticed the archive.
    WriteBytes(output, "previous result");
    // Taken after both files are written and before the run, so a temporary file left beside them
    // shows up as a difference at the end.
    const std::set<std::string> namesBefore = test::NamesIn(dir.Path());
    test::RecordingSink progress;
    try {
        RunCleaning(input, output, {"style=", "class="}, progress,
                    {.keepLineEnds = true, .repeat = true});
        // The checks on the error stand in the handler alone, so a run that returns normally has
        // to be failed here.
        ADD_FAILURE() << "the archive was cleaned";
    } catch (const Error& error) {
        EXPECT_EQ(error.GetKind(), Error::Kind::CannotOpen);
        EXPECT_EQ(error.FullText(), "Cannot open file " + input + ": it is a web archive whose "
                                    "HTML is quoted-printable encoded (style=3D\"...\"), which "
                                    "literal headers cannot clean; save the page as a web page "
                                    "(.htm) and clean that");
    }
    EXPECT_EQ(ReadBytes(output), "previous result");
    EXPECT_EQ(test::NamesIn(dir.Path()), namesBefore);
}

TEST(WebArchiveRun, PageWithHeaderWordsIsCleaned)
{
    TempDir dir;
    const std::string input = dir / "page.htm";
    const std::string output = dir / "out.htm";
    // MIME-Version is a real header here, but the encoding is named only in a paragraph of the
    // body and no header gives the type, so the input counts as a page.
    WriteBytes(input, "From: the editors\r\nMIME-Version: 1.0\r\n\r\n"
                      "<p class=a>Content-Transfer-Encoding: quoted-printable</p>\r\n");
    test::RecordingSink progress;
    RunCleaning(input, output, {"class="}, progress);
    // Only the attribute goes: "<p class=a>" becomes "<p >" with the space before it kept, and the
    // header lines come through byte for byte.
    EXPECT_EQ(ReadBytes(output), "From: the editors\r\nMIME-Version: 1.0\r\n\r\n"
                                 "<p >Content-Transfer-Encoding: quoted-printable</p>\r\n");
}

} // namespace
} // namespace vendrik
