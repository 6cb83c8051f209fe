#include "engine/page/HiddenText.h"

#include "engine/base/CountByte.h"
#include "engine/base/Kernels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace vendrik {
namespace {

bool IsAsciiLetter(char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

char AsciiLower(char byte)
{
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// What ends a tag name, and an end tag's name in raw text ("/" and ">" aside).
bool IsHtmlSpace(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f';
}

// The next `wanted` byte in [at, end), or end.
const char* Find(const char* at, const char* end, char wanted)
{
    const void* found = std::memchr(at, wanted, static_cast<std::size_t>(end - at));
    return found != nullptr ? static_cast<const char*>(found) : end;
}

// Whether `byte` goes on a tag name: all but spaces, "/" and ">". By a table: every tag asks
// for each byte of its name.
constexpr auto kEndsAName = [] {
    std::array<bool, 256> ends{};
    for (const unsigned char byte : {' ', '\t', '\n', '\r', '\f', '/', '>'}) {
        ends[byte] = true;
    }
    return ends;
}();

bool IsNameByte(char byte)
{
    return !kEndsAName[static_cast<unsigned char>(byte)];
}

// The last byte in [from, to) that is no space, or nullptr.
const char* LastNonSpace(const char* from, const char* to)
{
    while (to > from) {
        --to;
        if (!IsHtmlSpace(*to)) {
            return to;
        }
    }
    return nullptr;
}

} // namespace

namespace {

// What is said of each kind of hidden part, in the order of HiddenPart::Kind.
struct KindTexts {
    std::string_view name;
    std::string_view opener;
    std::string_view closer;
};

constexpr KindTexts kKindTexts[] = {
    {"comment", "<!--", "-->"},
    {"declaration", "<!", ">"},
    {"tag", "<", ">"},
    {"style", "<style", "</style>"},
    {"script", "<script", "</script>"},
    {"title", "<title", "</title>"},
    {"textarea", "<textarea", "</textarea>"},
};
static_assert(std::size(kKindTexts) == static_cast<std::size_t>(HiddenPart::Kind::Textarea) + 1);

const KindTexts& TextsOf(HiddenPart::Kind kind)
{
    return kKindTexts[static_cast<std::size_t>(kind)];
}

// The kind of raw text that a start tag of the name `name` (`length` bytes, in any case)
// begins, if any.
std::optional<HiddenPart::Kind> RawKindOfLongName(const char* name, std::size_t length)
{
    for (const HiddenPart::Kind kind : {HiddenPart::Kind::Style, HiddenPart::Kind::Script,
                                        HiddenPart::Kind::Title, HiddenPart::Kind::Textarea}) {
        const std::string_view wanted = TextsOf(kind).name;
        if (wanted.size() == length &&
            std::equal(name, name + length, wanted.begin(),
                       [](char byte, char letter) { return AsciiLower(byte) == letter; })) {
            return kind;
        }
    }
    return std::nullopt;
}

// RawKindOfLongName(), after the test that tells most names at once (every tag asks): by their
// length, or by their first letter.
inline std::optional<HiddenPart::Kind> RawKindOf(const char* name, std::size_t length)
{
    if (length < 5 || length > 8 || (AsciiLower(name[0]) != 's' && AsciiLower(name[0]) != 't')) {
        return std::nullopt;
    }
    return RawKindOfLongName(name, length);
}

} // namespace

std::string_view NameOf(HiddenPart::Kind kind)
{
    return TextsOf(kind).name;
}

std::string_view OpenerOf(HiddenPart::Kind kind)
{
    return TextsOf(kind).opener;
}

std::string_view CloserOf(HiddenPart::Kind kind)
{
    return TextsOf(kind).closer;
}

void HiddenTextGuard::Take(std::string_view bytes)
{
    if (bytes.empty()) {
        return;
    }
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const std::int64_t start = m_offset;
    if (start == 0) {
        m_first = *begin;
    }
    // A CR at the end of the last piece is a line end of its own unless an LF follows it.
    if (m_lastWasCr && *begin != '\n') {
        ++m_lineEnds;
    }
    const auto offsetOf = [&](const char* at) { return start + (at - begin); };
    // The byte `back` (1 or 2) places before `at`, in this piece or the ones before.
    const auto byteBefore = [&](const char* at, std::ptrdiff_t back) {
        const std::ptrdiff_t from = (at - begin) - back;
        return from >= 0 ? begin[from] : m_lastTwo[2 + from];
    };
    // A comment that held the start of another ends at the ">" before `at`: the first such is
    // kept, its lines counted below.
    const auto closeComment = [&](const char* at) {
        if (m_nested && !m_swallowing && m_swallowingEndAt < 0) {
            m_swallowingAt = m_openedAt;
            m_swallowingLine = m_openedLine; // counted already if in an earlier piece
            m_swallowingEndAt = offsetOf(at - 1);
        }
    };
    // The state lives in a local while the piece is read, so that it stays in a register. The
    // states that usually last long skip to the next byte that can end them; the others take
    // one byte at a time.
    State state = m_state;
    const char* at = begin;
    // The kernels, chosen once for the piece: a byte that is mostly near, as the "<" after a
    // short gap of text and the quote that ends a short value are, and what stops a tag.
    const Kernels& kernels = ChosenKernels();
    const auto findNear = kernels.findByteNear.run;
    const auto findTagStop = kernels.findTagStop.run;
    // The rest of a tag, from between its attributes: true once past its ">". A quote begins a
    // value only after "=" (spaces between): "<p a=\"x>y\">" is one tag, "<p a\"b>" ends at
    // its ">". Where the piece ends first, `state` says in what.
    const auto readTag = [&]() {
        for (;;) {
            const char* const from = at;
            at = findTagStop(at, end);
            if (at == end) {
                if (const char* last = LastNonSpace(from, end)) {
                    m_tagLast = *last;
                }
                state = State::Tag;
                return false;
            }
            if (*at == '>') {
                ++at;
                return true;
            }
            const char* const last = LastNonSpace(from, at);
            if ((last != nullptr ? *last : m_tagLast) != '=') {
                m_tagLast = *at++;
                continue;
            }
            const char quote = *at;
            at = findNear(at + 1, end, quote);
            if (at == end) {
                state = quote == '"' ? State::DoubleQuoted : State::SingleQuoted;
                return false;
            }
            m_tagLast = *at++;
        }
    };
    while (at < end) {
        switch (state) {
        case State::Less: {
            const char byte = *at;
            if (IsAsciiLetter(byte)) {
                m_endTag = false;
                m_name[0] = AsciiLower(byte);
                m_nameLength = 1;
                state = State::TagName;
            } else if (byte == '/') {
                state = State::EndTagOpen;
            } else if (byte == '!') {
                state = State::Bang;
            } else if (byte == '?') {
                state = State::BogusComment;
            } else if (byte == '<') {
                m_openedAt = offsetOf(at); // "<<": the first is text, the second may open a tag
            } else {
                state = State::Text;
            }
            ++at;
            continue;
        }
        case State::TagName:
            while (at < end && !IsHtmlSpace(*at) && *at != '/' && *at != '>') {
                if (m_nameLength < kNameCap) {
                    m_name[m_nameLength++] = AsciiLower(*at);
                }
                ++at;
            }
            if (at == end) {
                continue;
            }
            m_raw = m_endTag ? std::nullopt : RawKindOf(m_name, m_nameLength);
            m_tagLast = 'a'; // the name's
            state = State::Tag;
            continue; // the byte that ended the name is the tag's
        case State::Tag:
            if (!readTag()) {
                continue;
            }
            if (m_raw) {
                state = State::RawText;
                continue;
            }
            state = State::Text;
            [[fallthrough]];
        case State::Text: {
            const char* opened = at;
            // Text and the tags in it, as they mostly come: a start or end tag whose name ends
            // in this piece is read at once, up to its ">", in this loop of its own; what
            // the piece cuts off goes on in the states above and below, as byte by byte.
            for (;;) {
                at = findNear(at, end, '<');
                if (at == end) {
                    break;
                }
                opened = at; // where what is open at the end of the loop begins
                const bool endTag = at + 1 < end && at[1] == '/';
                const char* const name = at + (endTag ? 2 : 1);
                const char* nameEnd = end;
                if (name < end && IsAsciiLetter(*name)) {
                    nameEnd = name + 1;
                    while (nameEnd < end && IsNameByte(*nameEnd)) {
                        ++nameEnd;
                    }
                }
                if (nameEnd == end) { // no name, or one that the piece cuts off
                    state = State::Less;
                    ++at;
                    break;
                }
                m_raw = endTag ? std::nullopt
                               : RawKindOf(name, static_cast<std::size_t>(nameEnd - name));
                m_tagLast = 'a'; // the name's
                at = nameEnd;
                if (!readTag()) {
                    break;
                }
                if (m_raw) {
                    state = State::RawText;
                    break;
                }
            }
            if (state != State::Text) {
                m_openedAt = offsetOf(opened);
            }
            continue;
        }
        case State::DoubleQuoted:
        case State::SingleQuoted:
            at = findNear(at, end, state == State::DoubleQuoted ? '"' : '\'');
            if (at != end) {
                m_tagLast = *at;
                state = State::Tag;
                ++at;
            }
            continue;
        case State::Bang:
            if (*at == '-') {
                state = State::BangDash;
            } else {
                // A bogus comment, begun by this byte: "<!>" is whole already.
                state = *at == '>' ? State::Text : State::BogusComment;
            }
            ++at;
            continue;
        case State::BangDash:
            if (*at == '-') {
                // The opener's dashes count towards "-->", so that "<!-->" and "<!--->" close
                // at once, but not towards "--!>": "<!--!>" is a comment that goes on.
                m_dashes = 2;
                m_ownDashes = 0;
                m_bang = false;
                m_inner = 0;
                m_nested = false;
                state = State::Comment;
            } else {
                state = *at == '>' ? State::Text : State::BogusComment;
            }
            ++at;
            continue;
        case State::EndTagOpen:
            if (IsAsciiLetter(*at)) {
                m_endTag = true;
                m_name[0] = AsciiLower(*at);
                m_nameLength = 1;
                state = State::TagName;
            } else {
                // "</>" is dropped whole; "</" and any other byte begins a bogus comment.
                state = *at == '>' ? State::Text : State::BogusComment;
            }
            ++at;
            continue;
        case State::BogusComment:
            at = Find(at, end, '>');
            if (at != end) {
                state = State::Text;
                ++at;
            }
            continue;
        case State::Comment: {
            if (m_dashes == 0 && !m_bang && m_inner == 0) {
                // Only a "-" can begin its end, and an inner "<!--" holds one too: the "<!"
                // before it is looked for only there, behind it, as office comments hold XML
                // with a "<" every few bytes. (Right after the opener, what stands behind is
                // its "--".)
                at = Find(at, end, '-');
                if (at == end) {
                    continue;
                }
                if (!m_nested && byteBefore(at, 2) == '<' && byteBefore(at, 1) == '!') {
                    m_inner = 2;
                }
            }
            const char byte = *at++;
            if (!m_nested) {
                // An inner "<!--" right before a ">" is no start: its dashes close the comment
                // ("<!-- a <!-->"), as a browser reads it.
                if (m_inner == 4 && byte != '>') {
                    m_nested = true;
                    m_inner = 0;
                } else if (byte == '<') {
                    m_inner = 1;
                } else if ((byte == '!' && m_inner == 1) ||
                           (byte == '-' && (m_inner == 2 || m_inner == 3))) {
                    ++m_inner;
                } else {
                    m_inner = 0;
                }
            }
            if (m_bang) {
                m_bang = false;
                if (byte == '>') {
                    state = State::Text;
                    closeComment(at);
                } else {
                    m_dashes = m_ownDashes = byte == '-' ? 1 : 0;
                }
            } else if (byte == '-') {
                m_dashes = std::min(m_dashes + 1, 2);
                m_ownDashes = std::min(m_ownDashes + 1, 2);
            } else if (byte == '>' && m_dashes == 2) {
                state = State::Text;
                closeComment(at);
            } else if (byte == '!' && m_ownDashes == 2) {
                m_bang = true;
            } else {
                m_dashes = m_ownDashes = 0;
            }
            continue;
        }
        case State::RawText:
            at = Find(at, end, '<');
            if (at != end) {
                m_endTagAt = offsetOf(at);
                state = State::RawLess;
                ++at;
            }
            continue;
        case State::RawLess:
            if (*at == '/') {
                m_matched = 0;
                state = State::RawEndTag;
            } else if (*at == '<') {
                m_endTagAt = offsetOf(at);
            } else {
                state = State::RawText;
            }
            ++at;
            continue;
        case State::RawEndTag: {
            const std::string_view name = NameOf(*m_raw);
            const char byte = *at;
            if (m_matched < name.size() && AsciiLower(byte) == name[m_matched]) {
                ++m_matched;
                ++at;
            } else if (m_matched == name.size() &&
                       (IsHtmlSpace(byte) || byte == '/' || byte == '>')) {
                // The raw text ends; its end tag goes on as a tag of its own, which this byte
                // is part of.
                m_openedAt = m_endTagAt;
                m_openedLine = m_endTagLine;
                m_endTag = true;
                m_raw.reset();
                m_tagLast = 'a';
                state = State::Tag;
            } else if (byte == '<') {
                m_endTagAt = offsetOf(at);
                state = State::RawLess;
                ++at;
            } else {
                state = State::RawText;
                ++at;
            }
            continue;
        }
        }
    }
    m_state = state;

    // The line ends of the piece are counted once, in parts that end at the "<" of what is
    // open now and began in it: the line of each is the number of ends before it, plus one.
    // The "<" of an end tag in raw text is kept too, as the end tag may become what is open.
    const std::size_t size = bytes.size();
    std::size_t counted = 0;
    const auto lineAt = [&](std::int64_t offset) {
        const auto upTo = static_cast<std::size_t>(offset - start);
        m_lineEnds += CountEditorLineEnds(begin + counted, upTo - counted);
        counted = upTo;
        return m_lineEnds + 1;
    };
    // A comment that held another's start, closed in this piece, stands before anything open
    // now.
    if (!m_swallowing && m_swallowingEndAt >= 0) {
        const std::int64_t line =
            m_swallowingAt >= start ? lineAt(m_swallowingAt) : m_swallowingLine;
        m_swallowing = HiddenPart{HiddenPart::Kind::Comment, line, lineAt(m_swallowingEndAt)};
    }
    if (m_state != State::Text && m_openedAt >= start) {
        m_openedLine = lineAt(m_openedAt);
    }
    if ((m_state == State::RawLess || m_state == State::RawEndTag) && m_endTagAt >= start) {
        m_endTagLine = lineAt(m_endTagAt);
    }
    m_lineEnds += CountEditorLineEnds(begin + counted, size - 1 - counted);
    m_lineEnds += end[-1] == '\n' ? 1 : 0;
    m_lastWasCr = end[-1] == '\r';
    m_lastTwo[0] = size >= 2 ? end[-2] : m_lastTwo[1];
    m_lastTwo[1] = end[-1];
    m_offset += static_cast<std::int64_t>(size);
}

void HiddenTextGuard::Follow(const HiddenTextGuard& next)
{
    if (next.m_offset == 0) {
        return;
    }
    // What `next` counted from its start counts on from this one's end, where a CR waits for
    // the byte after it; its offsets, -1 for none, likewise.
    const std::int64_t at = m_offset;
    const std::int64_t lines = m_lineEnds + (m_lastWasCr && next.m_first != '\n' ? 1 : 0);
    const auto offset = [at](std::int64_t from) { return from < 0 ? from : at + from; };
    if (!m_swallowing) { // else that one is the first, and what `next` met comes after it
        m_swallowing = next.m_swallowing;
        if (m_swallowing) {
            m_swallowing->line += lines;
            m_swallowing->endLine += lines;
        }
        m_swallowingAt = offset(next.m_swallowingAt);
        m_swallowingLine = next.m_swallowingLine + lines;
        m_swallowingEndAt = offset(next.m_swallowingEndAt);
    }
    m_state = next.m_state;
    m_openedAt = offset(next.m_openedAt);
    m_openedLine = next.m_openedLine + lines;
    m_endTag = next.m_endTag;
    std::copy(std::begin(next.m_name), std::end(next.m_name), std::begin(m_name));
    m_nameLength = next.m_nameLength;
    m_raw = next.m_raw;
    m_tagLast = next.m_tagLast;
    m_matched = next.m_matched;
    m_endTagAt = offset(next.m_endTagAt);
    m_endTagLine = next.m_endTagLine + lines;
    m_dashes = next.m_dashes;
    m_ownDashes = next.m_ownDashes;
    m_bang = next.m_bang;
    m_inner = next.m_inner;
    m_nested = next.m_nested;
    m_lineEnds = lines + next.m_lineEnds;
    m_lastWasCr = next.m_lastWasCr;
    m_lastTwo[0] = next.m_offset >= 2 ? next.m_lastTwo[0] : m_lastTwo[1];
    m_lastTwo[1] = next.m_lastTwo[1];
    m_offset += next.m_offset;
}

std::size_t PageGuardWatcher::SplitAt(std::string_view bytes)
{
    // Below this, the turn of the writer's thread costs more than it reads. Above, that thread
    // has its write to do first: it reads the last third.
    constexpr std::size_t kLeastSplit = 64 * 1024;
    constexpr int kLinesLookedAt = 64;
    if (bytes.size() < kLeastSplit) {
        return bytes.size();
    }
    if (m_unsplit > 0) {
        --m_unsplit;
        return bytes.size();
    }
    std::size_t feed = bytes.find('\n', bytes.size() / 3 * 2);
    for (int line = 0; line < kLinesLookedAt && feed != std::string_view::npos; ++line) {
        const std::size_t last = bytes[feed - 1] == '\r' ? feed - 1 : feed;
        if (bytes[last - 1] == '>') {
            return feed + 1;
        }
        feed = bytes.find('\n', feed + 1);
    }
    return bytes.size();
}

void PageGuardWatcher::WatchAhead(std::string_view back)
{
    m_ahead = HiddenTextGuard();
    m_ahead.Take(back);
}

void PageGuardWatcher::Join(std::string_view back)
{
    constexpr int kUnsplitAfterAMiss = 64;
    if (m_guard.EndsInText()) {
        m_guard.Follow(m_ahead);
    } else {
        m_guard.Take(back);
        m_unsplit = kUnsplitAfterAMiss;
    }
}

std::optional<HiddenPart> HiddenTextGuard::Hidden() const
{
    std::optional<HiddenPart::Kind> kind;
    switch (m_state) {
    case State::Text:
    case State::Less:
    case State::EndTagOpen:
        // A lone "<" or "</" at the end is shown as text.
        break;
    case State::Bang:
    case State::BangDash:
    case State::BogusComment:
        kind = HiddenPart::Kind::BogusComment;
        break;
    case State::TagName:
    case State::Tag:
    case State::DoubleQuoted:
    case State::SingleQuoted:
        kind = HiddenPart::Kind::Tag;
        break;
    case State::Comment:
        kind = HiddenPart::Kind::Comment;
        break;
    case State::RawText:
    case State::RawLess:
    case State::RawEndTag:
        kind = m_raw;
        break;
    }
    if (!kind) {
        return m_swallowing;
    }
    return HiddenPart{*kind, m_openedLine};
}

} // namespace vendrik
