/*
 * Feeds small HTML pages to HiddenTextGuard and checks which part, if any, it reports as hiding
 * the page's text, and on which lines. One table of pages drives three tests: the page taken
 * whole, cut in two or fed byte by byte, and with a middle piece read ahead through
 * PageGuardWatcher. They share one expected answer, so a new row is checked under all these ways
 * of feeding. A second table runs CleanStream over one fixed input and checks the part reported
 * for the output, which the removal of headers can leave open.
 */
#include "engine/page/HiddenText.h"

#include "engine/CleaningRun.h"
#include "testsupport/NamedRow.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace vendrik {

// Stands outside the anonymous namespace because gtest finds PrintTo() by argument-dependent
// lookup, in the namespace of the printed type. Moved inside, it would no longer be found, and a
// failing comparison would not show the opener and the lines.
void PrintTo(const HiddenPart& part, std::ostream* out)
{
    *out << OpenerOf(part.kind) << " on line " << part.line;
    if (part.endLine != 0) {
        *out << " to line " << part.endLine;
    }
}

namespace {

using Kind = HiddenPart::Kind;

// Gives the answer for a page taken in a single call, the plainest way to feed it. The tests below
// that split the page are held to the same expected values.
std::optional<HiddenPart> HiddenOf(std::string_view page)
{
    HiddenTextGuard guard;
    guard.Take(page);
    return guard.Hidden();
}

// The base comes first in the braces of a row, so the leading string of each table entry goes to
// NamedRow and the page and the expected part follow it.
struct HiddenCase : test::NamedRow {
    std::string page;
    // Empty when the page closes what it opens and no comment ran over another one's opener.
    std::optional<HiddenPart> hidden;
};

class HiddenTextTest : public testing::TestWithParam<HiddenCase> {};

TEST_P(HiddenTextTest, TellsWhatABrowserHides)
{
    const HiddenCase& c = GetParam();
    EXPECT_EQ(HiddenOf(c.page), c.hidden);
}

// Every opener, closer and line end may be cut between two writes, anywhere.
TEST_P(HiddenTextTest, SaysTheSameWhereverThePageIsCut)
{
    const HiddenCase& c = GetParam();
    const std::string_view page = c.page;
    // Both ends are included, so the first and last rounds pass an empty piece to Take(), which
    // must change nothing.
    for (std::size_t cut = 0; cut <= page.size(); ++cut) {
        HiddenTextGuard guard;
        guard.Take(page.substr(0, cut));
        guard.Take(page.substr(cut));
        // ASSERT stops at the first bad cut; otherwise one broken opener could report a failure
        // for many positions of the same page.
        ASSERT_EQ(guard.Hidden(), c.hidden) << "cut at " << cut;
        ASSERT_EQ(guard.Offset(), static_cast<std::int64_t>(page.size()));
    }
    HiddenTextGuard bytewise;
    for (const char byte : page) {
        // The view covers a loop variable that is gone after this turn. The guard therefore has to
        // carry a half-read opener, closer or CR LF in its own state and cannot look back at
        // earlier bytes.
        bytewise.Take(std::string_view(&byte, 1));
    }
    EXPECT_EQ(bytewise.Hidden(), c.hidden) << "one byte at a time";
}

// A part read ahead as a page of its own is taken over wherever what comes before it ends in
// text, and read again wherever not; the reading goes on after it as if one guard had read
// everything.
TEST_P(HiddenTextTest, SaysTheSameWhereverAPartIsReadAhead)
{
    const HiddenCase& c = GetParam();
    const std::string_view page = c.page;
    int takenOver = 0;
    for (std::size_t from = 0; from <= page.size(); ++from) {
        // Starting at `from` includes the empty piece, and running to the page's end includes a
        // piece with nothing after it. The number of splits grows with the square of the page's
        // length, so rows are best kept short.
        for (std::size_t to = from; to <= page.size(); ++to) {
            HiddenTextGuard guard;
            PageGuardWatcher watcher(guard);
            watcher.Watch(page.substr(0, from));
            // Asked before Join(), because joining moves the guard on past the piece. It counts
            // the splits where the guard stands in text, which is when a piece read ahead can be
            // taken over.
            takenOver += guard.EndsInText() ? 1 : 0;
            watcher.WatchAhead(page.substr(from, to - from));
            // Join() gets the same bytes as WatchAhead(), since it may have to read them again. In
            // "a<!-- x -->b" with `from` at 5 the guard is inside the comment, while a page
            // starting there would take " x -->b" for plain text, so that reading cannot be used.
            watcher.Join(page.substr(from, to - from));
            watcher.Watch(page.substr(to));
            ASSERT_EQ(guard.Hidden(), c.hidden) << "read ahead from " << from << " to " << to;
            // The joined piece must be counted exactly once, whether it was taken over or read
            // again.
            ASSERT_EQ(guard.Offset(), static_cast<std::int64_t>(page.size()));
        }
    }
    // Without this the test could pass with each piece simply read again, and the taking over
    // would go untested.
    EXPECT_GT(takenOver, 0);
}

const HiddenCase kHiddenCases[] = {
    {"PlainText", "abc\r\ndef", std::nullopt},
    {"ClosedTags", "<p class=x>a</p><br/>", std::nullopt},
    {"LoneLessThanIsText", "a < b <", std::nullopt},
    {"LessThanBeforeATag", "a <<p>b", std::nullopt},

    {"ClosedComment", "a<!-- x -->b", std::nullopt},
    {"UnclosedComment", "a\r\n<!-- x", HiddenPart{Kind::Comment, 2}},
    {"CommentClosedByDashDashBang", "<!-- x --!>b", std::nullopt},
    {"EmptyCommentClosesAtOnce", "<!-->b", std::nullopt},
    {"CommentOfOneDashClosesAtOnce", "<!--->b", std::nullopt},
    {"CommentOfTwoDashesCloses", "<!---->b", std::nullopt},
    {"BangRightAfterTheOpenerDoesNotClose", "<!--!>b", HiddenPart{Kind::Comment, 1}},
    {"OneOwnDashAndBangDoNotClose", "<!---!>b", HiddenPart{Kind::Comment, 1}},
    {"TwoOwnDashesAndBangClose", "<!----!>b", std::nullopt},
    {"DashesAndBangThenDashGoOn", "<!-- --!-> x", HiddenPart{Kind::Comment, 1}},
    {"LooseDashesDoNotClose", "<!-- a -- > b -> c - ->", HiddenPart{Kind::Comment, 1}},
    {"TagsInsideACommentAreText", "<!-- <style> <p title=\"-->\" -->x", std::nullopt},
    {"ConditionalCommentWithoutItsEnd",
     "<html>\r\n<!--[if gte mso 9]><xml>\r\n<w:WordDocument>\r\n</xml><![endif]>\r\n<p>x</p>",
     HiddenPart{Kind::Comment, 2}},

    // A comment holding "<!--" lost its "-->": it hides the page up to its own late end.
    {"ConditionalCommentRunsOnToAnOldStyleScript",
     "<html>\r\n</xml><!--[if gte mso 9]><xml>\r\n</xml><!--[if gte mso 9]><xml>\r\n"
     "<body><table><tr><td>x</td></tr></table>\r\n<script><!--\r\nf();\r\n// -->\r\n</script>\r\n"
     "<p>y</p>\r\n",
     HiddenPart{Kind::Comment, 2, 7}},
    {"InnerOpenerRightAfterTheOpener", "<!--<!--x-->y", HiddenPart{Kind::Comment, 1, 1}},
    {"InnerOpenerAfterLessThans", "<!-- <<!-- -->y", HiddenPart{Kind::Comment, 1, 1}},
    {"InnerOpenerWithMoreDashes", "<!-- <!---x\n-->y", HiddenPart{Kind::Comment, 1, 2}},
    {"SwallowingCommentClosedByDashDashBang", "<!-- <!-- x\r\n--!>y",
     HiddenPart{Kind::Comment, 1, 2}},
    {"InnerOpenerThenDashDashBang", "<!-- <!--!>y", HiddenPart{Kind::Comment, 1, 1}},
    {"SwallowingCommentLinesAfterLoneCrs", "a\r<!--\r<!--\r\n-->\rb",
     HiddenPart{Kind::Comment, 2, 4}},
    {"FirstSwallowingCommentCounts", "<!-- <!-- -->\n<!-- <!--\n-->",
     HiddenPart{Kind::Comment, 1, 1}},
    {"InnerOpenerClosedByItsOwnDashesIsNoNesting", "<!-- a <!-->b", std::nullopt},
    {"InnerBangDashIsNoNesting", "<!-- <!- x -->y", std::nullopt},
    {"InnerBangIsNoNesting", "<!-- <! x <!x <-- <-!-- -->y", std::nullopt},
    {"CommentsOneAfterAnotherAreNoNesting", "<!-- a --><!-- b -->\r\n<!--->c", std::nullopt},
    {"OpenerInAStyleIsNoNesting", "<style><!-- p{} <!-- a --></style>x", std::nullopt},
    {"OpenerInAScriptIsNoNesting", "<script><!--\nif (a<!--b) f();\n// --></script>x",
     std::nullopt},
    {"UnclosedPartAfterASwallowingComment", "<!-- <!-- -->\r\n<style>p{}",
     HiddenPart{Kind::Style, 2}},
    {"UnclosedCommentHoldingAnother", "a\n<!-- <!-- x", HiddenPart{Kind::Comment, 2}},
    {"EndOfAConditionalCommentAloneIsABogusComment", "<![endif]-->text", std::nullopt},

    {"DeclarationClosed", "<!DOCTYPE html>x", std::nullopt},
    {"DeclarationUnclosed", "x\n<!DOCTYPE html", HiddenPart{Kind::BogusComment, 2}},
    {"EmptyDeclaration", "<!>x", std::nullopt},
    {"BangDashIsABogusComment", "<!-x>y", std::nullopt},
    {"BangDashUnclosed", "<!-x", HiddenPart{Kind::BogusComment, 1}},
    {"ProcessingInstructionClosed", "<?xml version=\"1.0\"?>x", std::nullopt},
    {"ProcessingInstructionUnclosed", "<?xml version=\"1.0\"", HiddenPart{Kind::BogusComment, 1}},
    {"EndTagOfANonLetterIsABogusComment", "</ x", HiddenPart{Kind::BogusComment, 1}},
    {"EmptyEndTagIsDropped", "</>x", std::nullopt},

    {"UnclosedTag", "a\r<p class=x", HiddenPart{Kind::Tag, 2}},
    {"UnclosedEndTag", "<p>a</p", HiddenPart{Kind::Tag, 1}},
    {"QuotedGreaterThanDoesNotEndATag", "<p title=\"a>b\" x", HiddenPart{Kind::Tag, 1}},
    {"SingleQuotedGreaterThanDoesNotEndATag", "<p title='a>b' x", HiddenPart{Kind::Tag, 1}},
    {"QuotedValueAfterSpacedEquals", "<p title = 'a>b'>x", std::nullopt},
    {"QuoteOutsideAValueIsNoQuote", "<p a\"b>x", std::nullopt},
    {"UnquotedValueEndsAtGreaterThan", "<p a=b>x", std::nullopt},
    {"UnclosedQuotedValue", "<p>\n<td style='color:red>x</td>", HiddenPart{Kind::Tag, 2}},

    {"ClosedStyle", "<style>p { }</style>x", std::nullopt},
    {"UnclosedStyle", "x\n<style type=\"text/css\">\np { }", HiddenPart{Kind::Style, 2}},
    {"StyleNamesIgnoreCase", "<STYLE>p{}</StYlE >x", std::nullopt},
    {"StylesIsNoStyle", "<styles>p{}", std::nullopt},
    {"StylesEndTagIsNoStyleEnd", "<style>a</styles>b", HiddenPart{Kind::Style, 1}},
    {"SelfClosedStyleStillOpens", "<style/>p{}", HiddenPart{Kind::Style, 1}},
    {"QuotedGreaterThanInAStyleTag", "<style media=\"a>b\"", HiddenPart{Kind::Tag, 1}},
    {"StyleEndTagWithoutItsGreaterThan", "<style>\r\np{}\r\n</style x", HiddenPart{Kind::Tag, 3}},
    {"StyleEndTagNameCutByTheEnd", "<style>\r\np{}\r\n</style", HiddenPart{Kind::Style, 1}},
    {"StyleHidesComments", "<style><!-- p{} --></style>x", std::nullopt},
    {"ScriptClosedBySlash", "<script>a</script/>b", std::nullopt},
    {"ScriptWithLessThans", "<script>if (a<b) s = '</scrip' + '<'</script>x", std::nullopt},
    {"UnclosedScript", "<script>\nif (a < b) {}\n", HiddenPart{Kind::Script, 1}},
    {"UnclosedTitle", "<TITLE lang=en>Page", HiddenPart{Kind::Title, 1}},
    {"TitleTakesTagsAsText", "<title><!--</title>x", std::nullopt},
    {"UnclosedTextarea", "<form>\r\n<textarea name=t>a<p>b", HiddenPart{Kind::Textarea, 2}},
    {"EndTagOfAnotherRawTextDoesNotClose", "<title>a</style>b", HiddenPart{Kind::Title, 1}},
    {"LastOpenPartCounts", "<!-- a --> <style>\r\np{}", HiddenPart{Kind::Style, 1}},

    {"LinesEndAtCrLfLoneCrAndLoneLf", "a\rb\nc\r\nd\n\r<!--", HiddenPart{Kind::Comment, 6}},
    {"CrCrIsTwoLineEnds", "a\r\r<!--", HiddenPart{Kind::Comment, 3}},
    {"LfCrIsTwoLineEnds", "a\n\r<!--", HiddenPart{Kind::Comment, 3}},
};

INSTANTIATE_TEST_SUITE_P(Pages, HiddenTextTest, testing::ValuesIn(kHiddenCases), test::RowName());

// The run reports the part its own output leaves open, in every mode and through the counter of
// block starts: the output's line, not the input's.
struct RunCase : test::NamedRow {
    CleaningOptions options;
    // What CleanStream is to remove from the input. Cutting an end tag or a "-->" is what leaves a
    // part open.
    HeaderList headers;
    // Its line is counted in the output, after the removals.
    std::optional<HiddenPart> hidden;
};

class HiddenTextRunTest : public testing::TestWithParam<RunCase> {};

TEST_P(HiddenTextRunTest, ReportsWhatTheOutputLeavesOpen)
{
    const RunCase& c = GetParam();
    // The value of class= on line 1 runs over line 2, and line 3 ends in a lone LF: the style
    // sheet begins on the output's line 3 (as an editor counts it) but on the input's line 4.
    const std::string input =
        "<p class=\"a\r\nb\">x</p>\r\n<!-- c -->\n<style>\r\np { }\r\n</style>\r\n<p>y</p>\r\n";
    test::MemorySource source(input, 7);
    test::MemorySink sink;
    test::RecordingSink progress;
    // The sink has to be passed here: the report describes what was written, and without an output
    // it stays empty.
    const StreamOutcome outcome = CleanStream(source, &sink, c.headers, progress, c.options, 5);
    // The output is printed on failure because the expected line can only be checked against it,
    // not against the input.
    EXPECT_EQ(outcome.report.hidden, c.hidden) << sink.bytes;
}

const RunCase kRunCases[] = {
    {"NothingRemoved", {}, {}, std::nullopt},
    {"Classic", {}, {"class=", "</style"}, HiddenPart{Kind::Style, 3}},
    {"KeepLineEnds", {.keepLineEnds = true}, {"class=", "</style"}, HiddenPart{Kind::Style, 3}},
    {"Repeat", {.repeat = true}, {"class=", "</style"}, HiddenPart{Kind::Style, 3}},
    {"BothModes", {.keepLineEnds = true, .repeat = true}, {"class=", "</style"},
     HiddenPart{Kind::Style, 3}},
    {"BlockEntryCounted", {.keepLineEnds = true, .repeat = true},
     {"<!--...-->", "class=", "</style"}, HiddenPart{Kind::Style, 3}},
    {"BlockEntryLeftUncounted", {.keepLineEnds = true, .repeat = true, .countLeft = false},
     {"<!--...-->", "class=", "</style"}, HiddenPart{Kind::Style, 3}},
    {"ClassicCutsACommentsEnd", {}, {"-->"}, HiddenPart{Kind::Comment, 3}},
};

INSTANTIATE_TEST_SUITE_P(Modes, HiddenTextRunTest, testing::ValuesIn(kRunCases),
                         test::RowName());

TEST(HiddenText, RunWithoutAnOutputReportsNothing)
{
    test::MemorySource source("<style>");
    test::RecordingSink progress;
    EXPECT_EQ(CleanStream(source, nullptr, {}, progress).report.hidden, std::nullopt);
}

} // namespace
} // namespace vendrik
