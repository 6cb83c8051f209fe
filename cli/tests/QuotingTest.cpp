/*
 * Compares what QuoteFileName returns for one name per row with fixed text, so the tests need
 * neither the GNU tools nor a particular locale.
 */
#include "cli/Quoting.h"

#include "testsupport/NamedRow.h"

#include <gtest/gtest.h>

#include <string>

namespace vendrik {
namespace {

using namespace std::string_literals;

struct QuotingCase : test::NamedRow {
    std::string file;
    std::string shown; // as `cat FILE` shows it in its error message in a UTF-8 locale
};

class QuotingTest : public testing::TestWithParam<QuotingCase> {};

TEST_P(QuotingTest, ShowsTheNameAsTheGnuToolsDo)
{
    EXPECT_EQ(QuoteFileName(GetParam().file), GetParam().shown);
}

// Single quotes are the usual form; it's me gets double quotes, and a name with both kinds closes
// the single quotes, adds \' and opens them again. Control characters and invalid bytes go into a
// $'...' piece, octal where no short escape is used: byte 0xff becomes \377. A name that begins
// with one starts with an empty '' pair. The bytes c2 9b are valid UTF-8 but encode a control
// character, so they are escaped too. The Nul row needs the s suffix, without which the string
// would end after a.
INSTANTIATE_TEST_SUITE_P(
    Quoting, QuotingTest,
    testing::Values(QuotingCase{"PlainNameAsItIs", "out/a-1_b,c+d%e@f.htm", "out/a-1_b,c+d%e@f.htm"},
                    QuotingCase{"Empty", "", "''"},
                    QuotingCase{"Space", "a b.htm", "'a b.htm'"},
                    QuotingCase{"ShellCharacters", "a*b?c$d", "'a*b?c$d'"},
                    QuotingCase{"ColonWouldSplitTheMessage", "ab:c", "'ab:c'"},
                    QuotingCase{"HashAndTildeOnlyAtTheStart", "#a~b#", "'#a~b#'"},
                    QuotingCase{"HashAndTildeInside", "a#b~", "a#b~"},
                    QuotingCase{"LoneBrace", "{", "'{'"},
                    QuotingCase{"SingleQuoteInDoubleQuotes", "it's me", "\"it's me\""},
                    QuotingCase{"BothQuotes", "a\"b'c", "'a\"b'\\''c'"},
                    QuotingCase{"LineFeed", "a\nb", "'a'$'\\n''b'"},
                    QuotingCase{"EscapeSequenceFirst", "\x1b[31mred", "''$'\\033''[31mred'"},
                    QuotingCase{"ControlCharactersLast", "a\t\r", "'a'$'\\t\\r'"},
                    QuotingCase{"Utf8AsItIs", "Отчёт.htm", "Отчёт.htm"},
                    QuotingCase{"BytesThatAreNoUtf8", "\xff\xfe", "''$'\\377\\376'"},
                    QuotingCase{"C1ControlCharacter", "\xc2\x9b", "''$'\\302\\233'"},
                    QuotingCase{"Nul", "a\0b"s, "'a'$'\\000''b'"}),
    test::RowName());

} // namespace
} // namespace vendrik
