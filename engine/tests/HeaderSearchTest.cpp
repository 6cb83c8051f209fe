#include "engine/search/HeaderSearch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vendrik {
namespace {

constexpr std::size_t npos = std::string_view::npos;

const HeaderList kOffice = {"style=", "class=", "<span", "</span", "<o:p", "</o:p",
                            "x:num",  "<!",     "<style", "</style", "x:str=\"", "x:str"};

// A header of `length` bytes `fill` with one `odd` byte in its middle: text of `fill` alone
// matches its first and last bytes and half of it everywhere.
std::string NearlyUniform(std::size_t length, char fill, char odd)
{
    std::string header(length, fill);
    header[length / 2] = odd;
    return header;
}

struct FindCase {
    const char* name;
    std::string header;
    std::string text;
    std::size_t from;
    std::size_t expected;
};

void PrintTo(const FindCase& c, std::ostream* out)
{
    *out << c.name;
}

class FindTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindTest, FindsTheFirstOccurrenceFromAPosition)
{
    const FindCase& c = GetParam();
    for (const bool vectorised : {true, false}) {
        const HeaderSearch search({"unused", c.header}, vectorised);
        EXPECT_EQ(search.Find(c.text, 1, c.from), c.expected);
    }
}

const FindCase kFindCases[] = {
    {"EmptyHeaderNeverOccurs", "", "abc", 0, npos},
    {"OneByte", "x", "abxcx", 0, 2},
    {"OneByteFromPastTheFirst", "x", "abxcx", 3, 4},
    {"AtTheStart", "<span", "<span>", 0, 0},
    {"AtTheEnd", "x:num", "<td x:num", 0, 4},
    {"LongerThanTheText", "<span lang", "<span", 0, npos},
    {"FromPastTheOnlyOccurrence", "ab", "xabx", 2, npos},
    {"FromPastTheText", "ab", "ab", 5, npos},
    {"OverlapsAFalseStart", "aab", "aaab", 0, 1},
    {"PeriodicHeader", "abab", "abaabab", 0, 3},
    {"FirstOfSeveral", "ab", "xxabab", 0, 2},
    {"CaseSensitive", "class=", "CLASS=class=", 0, 6},
    {"NulAndHighBytes", std::string("\0\xff", 2), std::string("a\xff\0\0\xff", 5), 0, 3},
    {"NearMatchesEverywhereThenTheHeader", NearlyUniform(300, 'e', 'a'),
     std::string(5000, 'e') + NearlyUniform(300, 'e', 'a') + "e", 0, 5000},
    {"NearMatchesEverywhereOnly", NearlyUniform(300, 'e', 'a'), std::string(5000, 'e'), 0, npos},
    {"NearMatchesOfAPeriodicHeader", std::string(200, 'e') + "a",
     std::string(3000, 'e') + "a", 0, 2800},
    {"NearMatchesFromAPosition", NearlyUniform(300, 'e', 'a'),
     NearlyUniform(300, 'e', 'a') + std::string(3000, 'e') + NearlyUniform(300, 'e', 'a'), 1,
     3300},
};

INSTANTIATE_TEST_SUITE_P(Cases, FindTest, testing::ValuesIn(kFindCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Random text over a few bytes: headers then occur, nearly occur and overlap themselves often.
std::string RandomText(std::mt19937& random, std::string_view alphabet, std::size_t length)
{
    std::string text(length, '\0');
    for (char& c : text) {
        c = alphabet[random() % alphabet.size()];
    }
    return text;
}

TEST(HeaderSearchFind, FindAndCountAgreeWithAPlainSearchOnRandomText)
{
    std::mt19937 random(7);
    const std::string_view alphabets[] = {"ab", "abc", std::string_view("a\0\xff", 3), "<span>"};
    for (int round = 0; round < 3000; ++round) {
        const std::string_view alphabet = alphabets[round % 4];
        // Short headers mostly, and now and then a long one, which near matches make costly.
        const std::size_t length = round % 10 == 0 ? 50 + random() % 400 : 1 + random() % 12;
        std::string header = RandomText(random, alphabet, length);
        if (round % 3 == 0) { // a header that repeats a piece of itself
            const std::string piece = header.substr(0, 1 + random() % std::min<std::size_t>(length, 4));
            header.clear();
            while (header.size() < length) {
                header += piece;
            }
            header.back() = alphabet[random() % alphabet.size()];
        }
        std::string text = RandomText(random, alphabet, random() % 3000);
        if (round % 2 == 0) { // copies of the header, some with a byte changed
            for (int copies = 0; copies < 4; ++copies) {
                std::string copy = header;
                if (random() % 2) {
                    copy[random() % copy.size()] = alphabet[random() % alphabet.size()];
                }
                text.insert(random() % (text.size() + 1), copy);
            }
        }
        const HeaderSearch search({header});
        std::size_t count = 0;
        for (std::size_t at = 0; (at = text.find(header, at)) != npos; at += header.size()) {
            ++count;
        }
        ASSERT_EQ(search.Count(text, 0), count) << "round " << round;
        for (int probe = 0; probe < 4; ++probe) {
            const std::size_t from = probe == 0 ? 0 : random() % (text.size() + 2);
            const std::size_t expected = from > text.size() ? npos : std::string_view(text).find(header, from);
            ASSERT_EQ(search.Find(text, 0, from), expected)
                << "round " << round << ", header of " << header.size() << " bytes, from " << from;
        }
    }
}

std::vector<std::size_t> Members(const HeaderSearch::Hits& hits)
{
    std::vector<std::size_t> members;
    for (std::size_t i = hits.Next(0); i != npos; i = hits.Next(i + 1)) {
        members.push_back(i);
    }
    return members;
}

// A list of `count` headers cut from random text, with empty and repeated entries, so that
// fingerprints are shared and some headers are prefixes of others.
HeaderList RandomHeaders(std::mt19937& random, std::string_view alphabet, std::size_t count)
{
    HeaderList headers;
    for (std::size_t i = 0; i < count; ++i) {
        if (random() % 20 == 0) {
            headers.emplace_back();
        } else if (random() % 20 == 0 && !headers.empty()) {
            headers.push_back(headers[random() % headers.size()]);
        } else {
            headers.push_back(RandomText(random, alphabet, 1 + random() % (random() % 4 == 0 ? 12 : 5)));
        }
    }
    return headers;
}

class HeaderSearchScan : public testing::TestWithParam<std::size_t> {};

std::size_t PlainCount(std::string_view text, std::string_view header)
{
    std::size_t count = 0;
    for (std::size_t at = 0; !header.empty() && (at = text.find(header, at)) != npos; at += header.size()) {
        ++count;
    }
    return count;
}

// What `hits` says of `text` holds: every header that occurs is there, and Find() and Count()
// with it agree with a plain search.
void ExpectHitsDescribe(const HeaderList& headers, const HeaderSearch& search,
                        const HeaderSearch::Hits& hits, const std::string& text)
{
    std::vector<std::size_t> counts(headers.size(), 0);
    search.CountEach(text, hits, counts);
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const std::size_t at = headers[i].empty() ? npos : std::string_view(text).find(headers[i]);
        if (at != npos) {
            ASSERT_TRUE(hits.Contains(i)) << "header " << i << " in \"" << text << "\"";
        }
        if (hits.Contains(i)) {
            ASSERT_EQ(search.Find(text, i, hits), at) << "header " << i << " in \"" << text << "\"";
            ASSERT_EQ(search.Count(text, i, hits), PlainCount(text, headers[i]))
                << "header " << i << " in \"" << text << "\"";
            ASSERT_EQ(counts[i], PlainCount(text, headers[i])) << "header " << i;
        }
    }
}

// The promise: no header that occurs is left out, in a text as it is scanned and as it changes
// afterwards by cuts and by text added at its end; and the vector code reports exactly what
// the plain code does.
TEST_P(HeaderSearchScan, ReportsEveryHeaderThatOccurs)
{
    const std::size_t count = GetParam();
    std::mt19937 random(static_cast<unsigned>(count));
    const std::string_view alphabet = count > 100 ? "abcdefgh<>=\"" : "abcd<>=";
    const int rounds = count > 100 ? 10 : 40;
    for (int round = 0; round < rounds; ++round) {
        const HeaderList headers = RandomHeaders(random, alphabet, count);
        const HeaderSearch search(headers);
        const HeaderSearch plain(headers, false);
        HeaderSearch::Hits hits(search);
        HeaderSearch::Hits plainHits(plain);
        for (int line = 0; line < 20; ++line) {
            std::string text = RandomText(random, alphabet, random() % (line % 4 == 0 ? 400 : 60));
            search.Scan(text, hits);
            plain.Scan(text, plainHits);
            ASSERT_EQ(Members(hits), Members(plainHits)) << "\"" << text << "\"";
            ExpectHitsDescribe(headers, search, hits, text);

            // Nothing before the first candidate holds a header, from wherever it is asked.
            const std::size_t from = random() % (text.size() + 1);
            const std::size_t first = search.FirstCandidate(text, from);
            ASSERT_EQ(first, plain.FirstCandidate(text, from)) << "\"" << text << "\"";
            for (std::size_t i = 0; i < headers.size(); ++i) {
                const std::size_t at = headers[i].empty() ? npos : std::string_view(text).find(headers[i], from);
                ASSERT_TRUE(at == npos || at + headers[i].size() > first)
                    << "header " << i << " at " << at << " in \"" << text << "\", first candidate "
                    << first << " from " << from;
            }

            // Cuts anywhere, a cut to the end, and text added at the end, as a line is cleaned.
            for (int change = 0; change < 6; ++change) {
                if (change % 3 == 2 || text.empty()) {
                    const std::size_t joint = text.size();
                    text += RandomText(random, alphabet, random() % 30);
                    search.Append(text, joint, hits);
                } else {
                    const std::size_t at = random() % text.size();
                    const std::size_t removed = change % 3 == 1 ? text.size() - at : random() % (text.size() - at + 1);
                    text.erase(at, removed);
                    search.Cut(text, at, removed, hits);
                }
                ExpectHitsDescribe(headers, search, hits, text);
            }
        }
    }
}

// 12 and 24 headers are looked for in buckets, more in hashed slots.
INSTANTIATE_TEST_SUITE_P(ListLengths, HeaderSearchScan, testing::Values(1, 12, 24, 60, 2000),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(HeaderSearchScan, LeavesOutHeadersWhoseFingerprintIsMissing)
{
    HeaderList longList = kOffice;
    for (int i = 0; i < 3000; ++i) {
        longList.push_back("<w:Tag" + std::to_string(i) + ">");
    }
    for (const HeaderList& headers : {kOffice, longList}) {
        const HeaderSearch search(headers);
        HeaderSearch::Hits hits(search);
        const std::string plain = "the minutes of the meeting, 12.5 per cent, in a line long enough";
        search.Scan(plain, hits);
        EXPECT_EQ(hits.Next(0), npos) << headers.size() << " headers";
        EXPECT_EQ(search.FirstCandidate(plain), plain.size());
        // The fingerprint of "<span" lies somewhere inside it.
        const std::size_t first = search.FirstCandidate(plain + "<span");
        EXPECT_GE(first, plain.size());
        EXPECT_LT(first, plain.size() + 5);
        search.Scan("a <w:Tag2999> b", hits);
        EXPECT_EQ(hits.Next(0), headers.size() > 12 ? 12 + 2999 : npos);
    }
}

TEST(HeaderSearchScan, FollowsTextsLongerThanThePlacesItKeeps)
{
    const HeaderSearch search(kOffice);
    HeaderSearch::Hits hits(search);
    const std::size_t span = 2; // "<span"
    std::string text(HeaderSearch::kPlacesKept - 100, 'a');
    search.Scan(text, hits);
    text += std::string(200, 'b') + "<span x:num";
    search.Append(text, HeaderSearch::kPlacesKept - 100, hits);
    EXPECT_EQ(search.Find(text, span, hits), HeaderSearch::kPlacesKept + 100);
    text.erase(10, 20);
    search.Cut(text, 10, 20, hits);
    EXPECT_EQ(search.Find(text, span, hits), HeaderSearch::kPlacesKept + 80);

    search.Scan(text + "<span", hits);
    EXPECT_EQ(search.Count(text + "<span", span, hits), 2u);
    EXPECT_TRUE(hits.Contains(6)); // x:num
}

// In a long text the headers that the prefilter lets through but that do not occur are
// dropped, so that only those there are searched for; those there, at its ends too, stay.
TEST(HeaderSearchScan, ReportsOnlyTheHeadersThatOccurInALongText)
{
    std::mt19937 random(7);
    HeaderList headers;
    for (int i = 0; i < 3000; ++i) {
        headers.push_back((i % 2 == 0 ? "k" : "<w:") + std::to_string(i) + (i % 3 == 0 ? "=" : ">"));
    }
    const HeaderSearch search(headers);
    HeaderSearch::Hits hits(search);
    for (int round = 0; round < 4; ++round) {
        // Near-misses of every header everywhere, and some of the headers themselves.
        std::string text = headers[random() % headers.size()];
        while (text.size() < HeaderSearch::kConfirmedFrom + 5000) {
            const std::string& header = headers[random() % headers.size()];
            text += random() % 50 == 0 ? header : header.substr(0, header.size() - 1) + "-";
            text += ' ';
        }
        text += headers[random() % headers.size()];
        search.Scan(text, hits);
        ExpectHitsDescribe(headers, search, hits, text);
        for (std::size_t i = 0; i < headers.size(); ++i) {
            EXPECT_EQ(hits.Contains(i), text.find(headers[i]) != npos) << headers[i];
        }
        // Cuts bring bytes together that may make new ones, as a line is cleaned.
        for (int change = 0; change < 20; ++change) {
            const std::size_t at = random() % text.size();
            const std::size_t removed = std::min<std::size_t>(random() % 8, text.size() - at);
            text.erase(at, removed);
            search.Cut(text, at, removed, hits);
            ExpectHitsDescribe(headers, search, hits, text);
        }
    }
}

TEST(HeaderSearchScan, CountsEachHeaderOfALongTextInOnePass)
{
    // Occurrences that overlap themselves and each other, all through a text too long for the
    // places to be kept.
    const HeaderList headers = {"<span", "<s", "ss", "span>", "", "x:num"};
    const HeaderSearch search(headers);
    HeaderSearch::Hits hits(search);
    std::string text;
    for (int i = 0; text.size() <= 3 * HeaderSearch::kPlacesKept; ++i) {
        text += i % 3 == 0 ? "<span>ssss<s" : i % 3 == 1 ? "x:nu" : "m<sssspan>";
    }
    search.Scan(text, hits);
    std::vector<std::size_t> counts(headers.size(), 99);
    search.CountEach(text, hits, counts);
    for (std::size_t i = 0; i < headers.size(); ++i) {
        EXPECT_EQ(counts[i], hits.Contains(i) ? PlainCount(text, headers[i]) : 99) << headers[i];
    }
    EXPECT_FALSE(hits.Contains(4));
}

TEST(HeaderSearchHits, ListsMembersInOrderAndClears)
{
    const HeaderSearch search(HeaderList(10000, "x"));
    HeaderSearch::Hits hits(search);
    for (const std::size_t i : {9999, 0, 64, 63, 4096, 130}) {
        hits.Add(i);
    }
    EXPECT_EQ(Members(hits), (std::vector<std::size_t>{0, 63, 64, 130, 4096, 9999}));
    EXPECT_EQ(hits.Next(131), 4096u);
    hits.Clear();
    EXPECT_EQ(hits.Next(0), npos);
    hits.Add(5000);
    EXPECT_EQ(Members(hits), (std::vector<std::size_t>{5000}));
}

} // namespace
} // namespace vendrik
