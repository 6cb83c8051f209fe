/*
 * Runs the line cleaner over short lists of lines and compares the result with lines written out
 * by hand, both in the classic mode and in the one that keeps line ends. Most tables pass through
 * CleanAll, which gives one cleaner and one FakeLineSource to the whole input. The cleaner takes
 * further lines from that same source when a removal does not end on its line, so several lines in
 * can give one line out. ChooseTerminator is checked on its own, as it needs no source.
 */
#include "engine/cleaning/LineCleaner.h"
#include "testsupport/NamedRow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vendrik {
namespace {

using Lines = std::vector<std::string>;

// The headers an office-program export is usually cleaned with.
const HeaderList kOffice = {"style=", "class=", "<span", "</span", "<o:p", "</o:p",
                            "x:num",  "<!",     "<style", "</style", "x:str=\"", "x:str"};

// Hands out lines from a list, as the rest of an input.
class FakeLineSource : public LineSource {
public:
    explicit FakeLineSource(Lines lines) : m_lines(std::move(lines)) {}
    bool AtEnd() override { return m_next == m_lines.size(); }
    // To be called only while AtEnd() is false, as the index is not checked. The view points into
    // the source's own list, which does not change, so earlier lines stay readable when later ones
    // are read.
    std::string_view ReadLine() override { return m_lines[m_next++]; }
    std::string_view LineEnd() const override { return "\r\n"; }
    // The line last read, counted from 1, since ReadLine() has already moved the index on; 0
    // before the first.
    std::int64_t LineNumber() const override { return static_cast<std::int64_t>(m_next); }

private:
    Lines m_lines;
    std::size_t m_next = 0;
};

// Cleans every line of `input` the way a run does: each line read is cleaned, and the cleaner
// may read further lines.
Lines CleanAll(const HeaderList& headers, const Lines& input, bool keepLineEnds = false)
{
    FakeLineSource source(input);
    const HeaderSearch search(headers);
    LineCleaner cleaner(search, LineEnds(keepLineEnds), nullptr, nullptr);
    Lines output;
    // Lines that Clean() reads ahead are gone when the loop asks again: with the header "<span",
    // the input "a<span", "b", "c" holds no ">", so the first call uses up all three and the
    // output is the single line "a".
    while (!source.AtEnd()) {
        const std::string_view line = source.ReadLine();
        // Copied at once, so that the result does not rest on the view after the next Clean().
        output.emplace_back(cleaner.Clean(line, source));
    }
    return output;
}

// Thirty-one headers that never match, then `tail`: headers are looked for in a line by
// a pair of their bytes only up to the 31st; those after it must still be applied.
HeaderList AfterThirtyOneOthers(const HeaderList& tail)
{
    HeaderList headers;
    // Makes zz0 to zz30, so the first header of `tail` gets index 31. No input cleaned with this
    // list contains "zz".
    for (int i = 0; i < 31; ++i) {
        headers.push_back("zz" + std::to_string(i));
    }
    headers.insert(headers.end(), tail.begin(), tail.end());
    return headers;
}

// A row for the classic mode. `expected` has fewer lines than `input` where a removal ran on into
// the lines below.
struct CleanCase : test::NamedRow {
    HeaderList headers;
    Lines input;
    Lines expected;
};

class CleanLineTest : public testing::TestWithParam<CleanCase> {};

TEST_P(CleanLineTest, RemovesHeadersWithTheirValues)
{
    const CleanCase& c = GetParam();
    EXPECT_EQ(CleanAll(c.headers, c.input), c.expected);
}

// Each entry is applied once, in list order, to what the earlier ones left. An unquoted value
// after "=" ends at a space, which goes, or at a ">" before it, which stays. With a space but no
// ">" on the line, the removal runs up to the ">" of a later line. With neither, it runs through
// the first space below: "xl25", "width=64>x</td>" and "height=17 " all go, and "<td " is joined
// to "b>y".
const CleanCase kCleanCases[] = {
    {"PlainHeaderRemovesOnlyItself", {"x:num"}, {"<td x:num>5</td>"}, {"<td >5</td>"}},
    {"PlainHeaderLeavesItsValue", kOffice, {"<td x:num=\"12\">"}, {"<td =\"12\">"}},
    {"SearchIsCaseSensitive", {"class="}, {"<p CLASS=x>"}, {"<p CLASS=x>"}},
    {"AngleHeaderTakesTheTagWithItsBracket", {"<span"}, {"a<span lang=EN>b</span>c"},
     {"ab</span>c"}},
    {"HeaderEndingInDoubleQuote", {"x:str=\""}, {"<td x:str=\"a b\">1</td>"}, {"<td >1</td>"}},
    {"HeaderEndingInSingleQuote", {"t='"}, {"<p t='v w'>x"}, {"<p >x"}},
    {"EqualsWithDoubleQuotedValue", {"class="}, {"<p class=\"MsoNormal\">x</p>"}, {"<p >x</p>"}},
    {"EqualsWithSingleQuotedValue", {"class="}, {"<p class='MsoNormal'>x</p>"}, {"<p >x</p>"}},
    {"UnquotedValueTakesTheSpaceAfterIt", {"class="}, {"<td class=xl25 width=64>1</td>"},
     {"<td width=64>1</td>"}},
    {"UnquotedValueLeavesTheClosingBracket", {"class="}, {"<td class=xl25>1 2</td>"},
     {"<td >1 2</td>"}},
    {"ValueStartingWithSpaceTakesOnlyThatSpace", {"class="}, {"<td class= xl25>1</td>"},
     {"<td xl25>1</td>"}},
    {"SpaceWithoutBracketRunsToBracketOnLaterLine", {"class="},
     {"<td class=xl25 width=64", "height=17>x</td>", "next"}, {"<td >x</td>", "next"}},
    {"SpaceWithoutBracketOnLastLineDropsTheRest", {"="}, {"a=b c d"}, {"a"}},
    {"NeitherSpaceNorBracketLooksForSpaceBelow", {"class="},
     {"<td class=xl25", "width=64>x</td>", "height=17 b>y", "next"}, {"<td b>y", "next"}},
    {"LoneOpeningQuoteReadsAhead", {"class="}, {"<p class=\"", "Mso Normal\">x", "next"},
     {"<p >x", "next"}},
    {"EqualsAtLineEndReadsAheadForSpace", {"class="}, {"ok", "<td class=", "next"},
     {"ok", "<td "}},
    {"LookAheadToEndOfInputKeepsThePrefix", {"<span"}, {"a<span", "b", "c"}, {"a"}},
    {"AngleBeatsTrailingQuote", {"<\""}, {"x<\"y>z\"w"}, {"xz\"w"}},
    {"OneOccurrencePerHeaderInListOrder", {"<span", "</span"}, {"<span>a<span>b</span>c</span>"},
     {"a<span>bc</span>"}},
    {"OnlyFirstOccurrenceOfAHeader", {"style="}, {"a style=\"1\" b style=\"2\""},
     {"a  b style=\"2\""}},
    {"RepeatedHeaderRemovesTwoOccurrences", {"style=", "style="}, {"a style=\"1\" b style=\"2\""},
     {"a  b "}},
    {"ListOrderMatters", {"x:str", "x:str=\""}, {"x:str=\"1\" y"}, {"=\"1\" y"}},
    {"EarlierHeadersSkipTextReadAhead", kOffice, {"<span lang=EN-US", "style=\"x\">word</span>"},
     {"word"}},
    {"EarlierHeaderLeavesItsTextInWhatWasReadAhead", {"b", "<span"}, {"<span", "x>b c"}, {"b c"}},
    {"WordProcessorLine", kOffice,
     {"<p class=MsoNormal style=\"margin:0cm\"><span lang=EN-US>Text<o:p></o:p></span></p>"},
     {"<p >Text</p>"}},
    {"SpreadsheetCell", kOffice, {"<td class=xl24 x:num=\"5\" x:str=\"a b\">5</td>"},
     {"<td =\"5\" >5</td>"}},
    {"CommentSwallowsStyleSheetLines", kOffice, {"<!--", "p.MsoNormal", "{margin:0cm;}", "-->", "x"},
     {"", "x"}},
    {"EmptyLine", kOffice, {""}, {""}},
    {"EmptyList", {}, {"<p class=x>"}, {"<p class=x>"}},
    {"EmptyEntriesNeverMatch", {"", ""}, {"<p class=x>"}, {"<p class=x>"}},
    {"BytesAboveAsciiAndNulAreKept", {"<span"}, {std::string("\xcf\xf0\0<span>\xe8", 10)},
     {std::string("\xcf\xf0\0\xe8", 4)}},
    {"HeaderLongerThanLine", {"<span lang"}, {"<span"}, {"<span"}},
    {"RemovalJoinsTextIntoALaterHeader", {"<span", "x:num"}, {"ax<span>:num b"}, {"a b"}},
    {"ReadAheadJoinsTextIntoALaterHeader", {"<span", "x:num"}, {"ax<span", "q>:num b", "next"},
     {"a b", "next"}},
    {"LaterHeadersApplyToTextReadAhead", {"<span", "class="}, {"a<span", "b>c class=\"d\">e"},
     {"ac >e"}},
    {"OneByteHeaderRemovesItself", {"x"}, {"axbx"}, {"abx"}},
    {"HeadersAfterTheThirtyFirstStillApply", AfterThirtyOneOthers({"<span", "x:num", "x"}),
     {"x<span>:numax"}, {"a"}},
};

INSTANTIATE_TEST_SUITE_P(Rules, CleanLineTest, testing::ValuesIn(kCleanCases),
                         test::RowName());

// `remainder` is the text after the header, and `rest` what must come back of it: the same text,
// or one byte less where an opening quote after "=" was dropped.
struct TerminatorCase : test::NamedRow {
    std::string header;
    std::string remainder;
    Terminator terminator;
    std::string rest;
};

class ChooseTerminatorTest : public testing::TestWithParam<TerminatorCase> {};

TEST_P(ChooseTerminatorTest, PicksFromFirstAndLastByte)
{
    const TerminatorCase& c = GetParam();
    const TerminatorChoice choice = ChooseTerminator(c.header, c.remainder);
    EXPECT_EQ(choice.terminator, c.terminator);
    EXPECT_EQ(choice.remainder, c.rest);
}

// The header's first byte counts before its last, so "<a\"" gives Angle. A header ending in "="
// lets the text after it decide: "class=" before "\"a\"" gives DoubleQuote and leaves "a\"", so
// that a search for the closing quote does not stop at the opening one.
const TerminatorCase kTerminatorCases[] = {
    {"AngleFirst", "<span", " lang=x>", Terminator::Angle, " lang=x>"},
    {"AngleWinsOverQuote", "<a\"", "x", Terminator::Angle, "x"},
    {"DoubleQuoteLast", "x:str=\"", "a\"", Terminator::DoubleQuote, "a\""},
    {"SingleQuoteLast", "t='", "a'", Terminator::SingleQuote, "a'"},
    {"EqualsThenDoubleQuoteDropsIt", "class=", "\"a\"", Terminator::DoubleQuote, "a\""},
    {"EqualsThenSingleQuoteDropsIt", "class=", "'a'", Terminator::SingleQuote, "a'"},
    {"EqualsThenOtherByte", "class=", "xl25>", Terminator::Space, "xl25>"},
    {"EqualsAtEnd", "class=", "", Terminator::Space, ""},
    {"Plain", "x:num", "=\"1\"", Terminator::None, "=\"1\""},
};

INSTANTIATE_TEST_SUITE_P(Rules, ChooseTerminatorTest, testing::ValuesIn(kTerminatorCases),
                         test::RowName());

TEST(CleanLine, ReturnsTheSameLineUntouchedWhenNothingMatches)
{
    // Holds no lines, so the cleaner must not read ahead here.
    FakeLineSource source({});
    LineCleaner cleaner(kOffice);
    const std::string line = "<td>plain</td>";
    const std::string_view cleaned = cleaner.Clean(line, source);
    // Compares addresses, not text: the view must lie on the caller's own bytes, so a copy would
    // fail here even with equal text.
    EXPECT_EQ(cleaned.data(), line.data());
}

TEST(CleanLine, FreeFunctionMatchesTheCleaner)
{
    FakeLineSource source({"b>tail"});
    // The tag does not close on its line, so "b>" goes from the line below and "a" is joined to
    // "tail".
    EXPECT_EQ(CleanLine("a<span", {"<span"}, source), "atail");
    EXPECT_TRUE(source.AtEnd());
}

// Carries its own name instead of deriving from NamedRow, which is why it has a printer and a
// naming function of its own below.
struct WrappedValueCase {
    const char* name;
    Lines input;
    Lines keepingLineEnds;
    Lines classic;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace;
// without it a failing row would be printed as raw bytes.
void PrintTo(const WrappedValueCase& c, std::ostream* out)
{
    *out << c.name;
}

// A tag wrapped right after "class=": keeping line ends, the value is taken from the next line
// with text, whose first byte chooses the terminator; the classic run keeps its rule, a space
// terminator for an empty remainder.
class WrappedValueTest : public testing::TestWithParam<WrappedValueCase> {};

TEST_P(WrappedValueTest, TakesTheValueFromTheNextLineWithTextWhenKeepingLineEnds)
{
    // Each call builds its own source from the input, so the first run uses up nothing that the
    // second needs.
    EXPECT_EQ(CleanAll({"class="}, GetParam().input, true), GetParam().keepingLineEnds);
    EXPECT_EQ(CleanAll({"class="}, GetParam().input, false), GetParam().classic);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, WrappedValueTest,
    testing::Values(
        WrappedValueCase{"single_quote_below_is_the_terminator",
                         {"<span class=", "'c34'>\xab</span>... I saw a hand"},
                         {"<span>\xab</span>... I saw a hand"},
                         {"<span I saw a hand"}},
        WrappedValueCase{"double_quote_below_is_the_terminator",
                         {"<p class=", "\"a b\">t"}, {"<p>t"}, {"<p b\">t"}},
        WrappedValueCase{"empty_lines_go_with_the_value",
                         {"<p class=", "", "MsoNormal>t", "next"}, {"<p>t", "next"}, {"<p "}},
        WrappedValueCase{"unquoted_value_below_ends_at_a_space",
                         {"<td class=", "xl25 width=64>1</td>"}, {"<td width=64>1</td>"},
                         {"<td width=64>1</td>"}},
        WrappedValueCase{"no_line_with_text_below", {"<p class=", ""}, {"<p "}, {"<p "}},
        WrappedValueCase{"value_on_the_line_is_taken_as_always", {"<p class=x>t", "'y'"},
                         {"<p>t", "'y'"}, {"<p >t", "'y'"}}),
    [](const testing::TestParamInfo<WrappedValueCase>& info) { return info.param.name; });

// The mode is part of the row, so that one input can stand in the table twice, once with each
// mode's result.
struct HtmlRuleCase : test::NamedRow {
    bool keepLineEnds;
    HeaderList headers;
    Lines input;
    Lines expected;
};

// Keeping line ends, values end as HTML reads them and a removal leaves no space before the
// end of its tag; the classic run keeps its own rules for the same lines.
class HtmlRuleTest : public testing::TestWithParam<HtmlRuleCase> {};

TEST_P(HtmlRuleTest, CleansAsTheModeReadsValues)
{
    const HtmlRuleCase& c = GetParam();
    EXPECT_EQ(CleanAll(c.headers, c.input, c.keepLineEnds), c.expected);
}

constexpr bool kKeep = true;
constexpr bool kClassic = false;

// Tidying comes right after a removal, before the next header is looked for: "<td x:num >" becomes
// "<td>", and only then does "d>" match and leave "<t". The space before "/>" stays after an
// unquoted value, because HTML would read the slash in "clear=all/>" as part of it. An unquoted
// value on the header's own line stops at that line's end, while one found on the line below may
// read on, as "xl25 w" does to the ">" of "x>1".
const HtmlRuleCase kHtmlRuleCases[] = {
    // An unquoted value on its line ends at a space or tab (taken), a ">" (kept) or the line end.
    {"LinkWrappedAfterAnUnquotedValueKeepsItsName", kKeep, {"class="},
     {"<a class=msocomhide href=\"#_msoanchor_1\"", "name=\"_msocom_1\">[1]</a>"},
     {"<a href=\"#_msoanchor_1\"", "name=\"_msocom_1\">[1]</a>"}},
    {"ClassicLinkWrappedAfterAnUnquotedValueLosesItsName", kClassic, {"class="},
     {"<a class=msocomhide href=\"#_msoanchor_1\"", "name=\"_msocom_1\">[1]</a>"},
     {"<a >[1]</a>"}},
    {"BracketFirstStays", kKeep, {"class="}, {"<td class=xl65>1 2</td>"}, {"<td>1 2</td>"}},
    {"SpaceFirstGoesWithTheValue", kKeep, {"class="}, {"<td class=xl25 width=64>1</td>"},
     {"<td width=64>1</td>"}},
    {"TabFirstGoesWithTheValue", kKeep, {"class="}, {"<td class=xl25\twidth=64>1 2</td>"},
     {"<td width=64>1 2</td>"}},
    {"ClassicTabIsNoEnd", kClassic, {"class="}, {"<td class=xl25\twidth=64>1 2</td>"},
     {"<td >1 2</td>"}},
    {"ValueStartingWithSpaceTakesOnlyThatSpace", kKeep, {"class="}, {"<td class= xl25>1</td>"},
     {"<td xl25>1</td>"}},
    {"NoEndOnTheLineTakesTheRestOfTheLineOnly", kKeep, {"class="},
     {"<td class=xl25", "width=64>x</td>", "height=17 b>y"},
     {"<td ", "width=64>x</td>", "height=17 b>y"}},
    {"ValueOnTheNextLineStillChoosesThereAndReadsOn", kKeep, {"class="},
     {"<td class=", "xl25 w", "x>1", "next"}, {"<td>1", "next"}},
    // A removal that leaves spaces or tabs inside a tag before its ">" or "/>" takes them too.
    {"QuotedValueLeavesABareTag", kKeep, {"class="}, {"<p class=\"x\">t</p>"}, {"<p>t</p>"}},
    {"ClassicKeepsTheSpaceBeforeTheBracket", kClassic, {"class="}, {"<p class=\"x\">t</p>"},
     {"<p >t</p>"}},
    {"TwoRemovalsLeaveABareTag", kKeep, {"class=", "x:num"}, {"<td class=xl65 x:num>5</td>"},
     {"<td>5</td>"}},
    {"SpacesOnBothSidesOfTheRemoval", kKeep, {"x:num"}, {"<td x:num >"}, {"<td>"}},
    {"TabsAndSpacesMixed", kKeep, {"x:num"}, {"<td\t x:num\t \t>"}, {"<td>"}},
    {"SpacesBeforeAnotherAttributeStay", kKeep, {"class="}, {"<td class=\"a\" width=1>"},
     {"<td  width=1>"}},
    {"SelfClosingTagLosesItsSpace", kKeep, {"class="}, {"<br class=x />"}, {"<br/>"}},
    {"SelfClosingAfterAQuotedValue", kKeep, {"class="}, {"<img src=\"a\" class=x />"},
     {"<img src=\"a\"/>"}},
    {"SelfClosingAfterAnUnquotedValueKeepsItsSpace", kKeep, {"class="},
     {"<br clear=all class=x />"}, {"<br clear=all />"}},
    {"SlashWithoutBracketIsNoTagEnd", kKeep, {"x:num"}, {"<a x:num /b>"}, {"<a  /b>"}},
    {"TidiedAtTheJointOfAValueThatRanPastItsLine", kKeep, {"class="}, {"<p class=\"a", "b\">x"},
     {"<p>x"}},
    {"RemovalOutsideATagIsNotTidied", kKeep, {"class="}, {"a class=x >b"}, {"a >b"}},
    {"RemovalAfterAClosedTagIsNotTidied", kKeep, {"x:num"}, {"<b>x:num >c"}, {"<b> >c"}},
    {"TidiedTagMeetsALaterHeader", kKeep, {"x:num", "d>"}, {"<td x:num >"}, {"<t"}},
};

INSTANTIATE_TEST_SUITE_P(Rules, HtmlRuleTest, testing::ValuesIn(kHtmlRuleCases),
                         test::RowName());

} // namespace
} // namespace vendrik
