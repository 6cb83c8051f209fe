/*
 * Checks the stream of parts and text that HtmlTokenizer tells its reader. A Recorder turns each
 * call into a line of text with the part's offsets, and the resulting list is compared with the
 * one in the table. The same list is expected for each cut of the page in two and for feeding it
 * byte by byte, so offsets must count from the start of the page and not of the piece.
 */
#include "engine/page/HtmlTokenizerRead.h"

#include "testsupport/NamedRow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vendrik {
namespace {

// Writes down what a tokenizer tells: an entry for each part that ends, and one for each run of
// text, however many calls tell it.
struct Recorder : TokenReader {
    void Text(std::string_view bytes)
    {
        // The last entry shows whether a run of text is still going on, so "a</>b" gives the
        // single entry "text ab": nothing is told between its letters. The space in "text "
        // matters, as it keeps an entry that starts with "textarea" from being taken for text.
        if (told.empty() || !told.back().starts_with("text ")) {
            told.push_back("text ");
        }
        told.back() += bytes;
    }
    // Offsets count from 0 and the end lies just past the last byte: in "a<p class=x>b" the tag is
    // 1-12.
    void TagEnds(std::int64_t openerAt, std::int64_t endAt) { Note("tag", openerAt, endAt); }
    void CommentEnds(std::int64_t openerAt, std::int64_t endAt, bool holdsAnOpener)
    {
        Note(holdsAnOpener ? "comment holding an opener" : "comment", openerAt, endAt);
    }
    void BogusCommentEnds(std::int64_t openerAt, std::int64_t endAt)
    {
        Note("bogus comment", openerAt, endAt);
    }
    // Runs from the "<" of the opening tag to the "<" of the end tag, so it overlaps the opening
    // tag's own entry. "<style>p{}</style >" tells tag 0-7, style 0-10 and tag 10-19.
    void RawTextEnds(PagePart raw, std::int64_t openerAt, std::int64_t endAt)
    {
        Note(std::string(ElementNameOf(raw)), openerAt, endAt);
    }

    void Note(const std::string& part, std::int64_t openerAt, std::int64_t endAt)
    {
        told.push_back(part + " " + std::to_string(openerAt) + "-" + std::to_string(endAt));
    }

    // Kept in the order of the calls, which the comparison checks too.
    std::vector<std::string> told;
};

struct TokenCase : test::NamedRow {
    std::string page;
    std::vector<std::string> told;
};

class HtmlTokenizerTest : public testing::TestWithParam<TokenCase> {};

// Every part and every run of text is told alike wherever the page is cut, and one byte at a
// time.
TEST_P(HtmlTokenizerTest, TellsWhatItPassesThroughWhereverThePageIsCut)
{
    const TokenCase& c = GetParam();
    const std::string_view page = c.page;
    for (std::size_t cut = 0; cut <= page.size(); ++cut) {
        // Both are made anew for each cut, since state or entries left from the last one would
        // spoil the comparison.
        HtmlTokenizer tokenizer;
        Recorder recorder;
        tokenizer.Read(page.substr(0, cut), recorder);
        tokenizer.Read(page.substr(cut), recorder);
        ASSERT_EQ(recorder.told, c.told) << "cut at " << cut;
    }
    HtmlTokenizer bytewise;
    Recorder recorder;
    for (const char byte : page) {
        bytewise.Read(std::string_view(&byte, 1), recorder);
    }
    EXPECT_EQ(recorder.told, c.told) << "one byte at a time";
}

// Parts are told only when they end, so an open comment leaves no entry. A "<" or "</" at the very
// end is not told as text either, because the next byte could still make it an opener. In "a < b
// <<p>c" the "<" at offset 6 becomes text once another "<" follows, and the tag is 7-10.
const TokenCase kTokenCases[] = {
    {"TextAndTags", "a<p class=x>b</p>c", {"text a", "tag 1-12", "text b", "tag 13-17", "text c"}},
    {"QuotedGreaterThanIsInTheTag", "<p title=\"a>b\">x", {"tag 0-15", "text x"}},
    {"LessThansThatOpenNothingAreText", "a < b <<p>c", {"text a < b <", "tag 7-10", "text c"}},
    {"EmptyEndTagIsNothing", "a</>b", {"text ab"}},
    {"Comments", "a<!-- x -->b<!-- <!-- -->c",
     {"text a", "comment 1-11", "text b", "comment holding an opener 12-25", "text c"}},
    {"BogusComments", "<!DOCTYPE html><?xml?></ x><!>y",
     {"bogus comment 0-15", "bogus comment 15-22", "bogus comment 22-27", "bogus comment 27-30",
      "text y"}},
    {"RawTextIsNoText", "<style>p{}</style >x<title>a<b></TITLE>c",
     {"tag 0-7", "style 0-10", "tag 10-19", "text x", "tag 20-27", "title 20-31", "tag 31-39",
      "text c"}},
    {"OpenPartAtTheEndIsNotTold", "a<!-- x", {"text a"}},
    {"LessThanAtTheEndIsNotTold", "a</", {"text a"}},
};

INSTANTIATE_TEST_SUITE_P(Pages, HtmlTokenizerTest, testing::ValuesIn(kTokenCases),
                         test::RowName());

} // namespace
} // namespace vendrik
