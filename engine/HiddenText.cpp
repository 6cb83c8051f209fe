#include "engine/HiddenText.h"

#include "engine/CountByte.h"

#include <algorithm>
#include <cstring>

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

// The lowercase name of the element whose raw text is of `kind`.
std::string_view RawName(HiddenPart::Kind kind)
{
    switch (kind) {
    case HiddenPart::Kind::Style:
        return "style";
    case HiddenPart::Kind::Script:
        return "script";
    case HiddenPart::Kind::Title:
        return "title";
    case HiddenPart::Kind::Textarea:
        return "textarea";
    case HiddenPart::Kind::Comment:
    case HiddenPart::Kind::BogusComment:
    case HiddenPart::Kind::Tag:
        break;
    }
    return {};
}

// The next `wanted` byte in [at, end), or end.
const char* Find(const char* at, const char* end, char wanted)
{
    const void* found = std::memchr(at, wanted, static_cast<std::size_t>(end - at));
    return found != nullptr ? static_cast<const char*>(found) : end;
}

} // namespace

std::string_view OpenerOf(HiddenPart::Kind kind)
{
    switch (kind) {
    case HiddenPart::Kind::Comment:
        return "<!--";
    case HiddenPart::Kind::BogusComment:
        return "<!";
    case HiddenPart::Kind::Tag:
        return "<";
    case HiddenPart::Kind::Style:
        return "<style";
    case HiddenPart::Kind::Script:
        return "<script";
    case HiddenPart::Kind::Title:
        return "<title";
    case HiddenPart::Kind::Textarea:
        return "<textarea";
    }
    return "<";
}

std::string_view CloserOf(HiddenPart::Kind kind)
{
    switch (kind) {
    case HiddenPart::Kind::Comment:
        return "-->";
    case HiddenPart::Kind::BogusComment:
    case HiddenPart::Kind::Tag:
        return ">";
    case HiddenPart::Kind::Style:
        return "</style>";
    case HiddenPart::Kind::Script:
        return "</script>";
    case HiddenPart::Kind::Title:
        return "</title>";
    case HiddenPart::Kind::Textarea:
        return "</textarea>";
    }
    return ">";
}

void HiddenTextGuard::Take(std::string_view bytes)
{
    if (bytes.empty()) {
        return;
    }
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const std::int64_t start = m_offset;
    // A CR at the end of the last piece is a line end of its own unless an LF follows it.
    if (m_lastWasCr && *begin != '\n') {
        ++m_lineEnds;
    }
    const char* at = begin;
    while (at < end) {
        // The states that usually last long skip to the next byte that can end them; the
        // others take one byte at a time.
        switch (m_state) {
        case State::Text:
            at = Find(at, end, '<');
            if (at != end) {
                m_openedAt = start + (at - begin);
                m_state = State::Less;
                ++at;
            }
            break;
        case State::Tag:
            while (at < end && *at != '>' && *at != '=') {
                ++at;
            }
            if (at != end) {
                Step(*at, start + (at - begin));
                ++at;
            }
            break;
        case State::DoubleQuoted:
        case State::SingleQuoted:
            at = Find(at, end, m_state == State::DoubleQuoted ? '"' : '\'');
            if (at != end) {
                m_state = State::Tag;
                ++at;
            }
            break;
        case State::BogusComment:
            at = Find(at, end, '>');
            if (at != end) {
                m_state = State::Text;
                ++at;
            }
            break;
        case State::Comment:
            if (m_dashes == 0 && !m_bang) {
                at = Find(at, end, '-');
                if (at == end) {
                    break;
                }
            }
            Step(*at, start + (at - begin));
            ++at;
            break;
        case State::RawText:
            at = Find(at, end, '<');
            if (at != end) {
                m_endTagAt = start + (at - begin);
                m_state = State::RawLess;
                ++at;
            }
            break;
        default:
            Step(*at, start + (at - begin));
            ++at;
            break;
        }
    }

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
    if (m_state != State::Text && m_openedAt >= start) {
        m_openedLine = lineAt(m_openedAt);
    }
    if ((m_state == State::RawLess || m_state == State::RawEndTag) && m_endTagAt >= start) {
        m_endTagLine = lineAt(m_endTagAt);
    }
    m_lineEnds += CountEditorLineEnds(begin + counted, size - 1 - counted);
    m_lineEnds += end[-1] == '\n' ? 1 : 0;
    m_lastWasCr = end[-1] == '\r';
    m_offset += static_cast<std::int64_t>(size);
}

std::optional<HiddenPart::Kind> HiddenTextGuard::RawKindOfName() const
{
    const std::string_view name(m_name, m_nameLength);
    for (const HiddenPart::Kind kind : {HiddenPart::Kind::Style, HiddenPart::Kind::Script,
                                        HiddenPart::Kind::Title, HiddenPart::Kind::Textarea}) {
        if (name == RawName(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

void HiddenTextGuard::Step(char byte, std::int64_t at)
{
    switch (m_state) {
    case State::Less:
        if (byte == '!') {
            m_state = State::Bang;
        } else if (byte == '?') {
            m_state = State::BogusComment;
        } else if (byte == '/') {
            m_state = State::EndTagOpen;
        } else if (IsAsciiLetter(byte)) {
            m_endTag = false;
            m_name[0] = AsciiLower(byte);
            m_nameLength = 1;
            m_state = State::TagName;
        } else if (byte == '<') {
            m_openedAt = at; // "<<": the first is text, the second may open a tag
        } else {
            m_state = State::Text;
        }
        break;
    case State::Bang:
        if (byte == '-') {
            m_state = State::BangDash;
        } else {
            // A bogus comment, begun by this byte: "<!>" is whole already.
            m_state = byte == '>' ? State::Text : State::BogusComment;
        }
        break;
    case State::BangDash:
        if (byte == '-') {
            // The opener's dashes count towards "-->", so that "<!-->" and "<!--->" close at
            // once, but not towards "--!>": "<!--!>" is a comment that goes on.
            m_dashes = 2;
            m_ownDashes = 0;
            m_bang = false;
            m_state = State::Comment;
        } else {
            m_state = byte == '>' ? State::Text : State::BogusComment;
        }
        break;
    case State::EndTagOpen:
        if (IsAsciiLetter(byte)) {
            m_endTag = true;
            m_name[0] = AsciiLower(byte);
            m_nameLength = 1;
            m_state = State::TagName;
        } else {
            // "</>" is dropped whole; "</" and any other byte begins a bogus comment.
            m_state = byte == '>' ? State::Text : State::BogusComment;
        }
        break;
    case State::TagName:
        if (IsHtmlSpace(byte) || byte == '/' || byte == '>') {
            m_raw = m_endTag ? std::nullopt : RawKindOfName();
            m_state = State::Tag;
            if (byte == '>') {
                Step(byte, at);
            }
        } else if (m_nameLength < kNameCap) {
            m_name[m_nameLength++] = AsciiLower(byte);
        }
        break;
    case State::Tag:
        if (byte == '=') {
            m_state = State::AfterEquals;
        } else if (byte == '>') {
            m_state = m_raw ? State::RawText : State::Text;
        }
        break;
    case State::AfterEquals:
        if (byte == '"') {
            m_state = State::DoubleQuoted;
        } else if (byte == '\'') {
            m_state = State::SingleQuoted;
        } else if (byte == '>') {
            m_state = m_raw ? State::RawText : State::Text;
        } else if (!IsHtmlSpace(byte)) {
            m_state = State::Tag; // an unquoted value: the next space or ">" ends it
        }
        break;
    case State::Comment:
        if (m_bang) {
            m_bang = false;
            if (byte == '>') {
                m_state = State::Text;
            } else {
                m_dashes = m_ownDashes = byte == '-' ? 1 : 0;
            }
        } else if (byte == '-') {
            m_dashes = std::min(m_dashes + 1, 2);
            m_ownDashes = std::min(m_ownDashes + 1, 2);
        } else if (byte == '>' && m_dashes == 2) {
            m_state = State::Text;
        } else if (byte == '!' && m_ownDashes == 2) {
            m_bang = true;
        } else {
            m_dashes = m_ownDashes = 0;
        }
        break;
    case State::RawLess:
        if (byte == '/') {
            m_matched = 0;
            m_state = State::RawEndTag;
        } else if (byte == '<') {
            m_endTagAt = at;
        } else {
            m_state = State::RawText;
        }
        break;
    case State::RawEndTag: {
        const std::string_view name = RawName(*m_raw);
        if (m_matched < name.size() && AsciiLower(byte) == name[m_matched]) {
            ++m_matched;
        } else if (m_matched == name.size() &&
                   (IsHtmlSpace(byte) || byte == '/' || byte == '>')) {
            // The raw text ends; its end tag goes on as a tag of its own.
            m_openedAt = m_endTagAt;
            m_openedLine = m_endTagLine;
            m_endTag = true;
            m_raw.reset();
            m_state = State::Tag;
            if (byte == '>') {
                Step(byte, at);
            }
        } else if (byte == '<') {
            m_endTagAt = at;
            m_state = State::RawLess;
        } else {
            m_state = State::RawText;
        }
        break;
    }
    case State::Text:
    case State::DoubleQuoted:
    case State::SingleQuoted:
    case State::BogusComment:
    case State::RawText:
        break; // Take() handles these
    }
}

std::optional<HiddenPart> HiddenTextGuard::OpenPart() const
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
    case State::AfterEquals:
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
        return std::nullopt;
    }
    return HiddenPart{*kind, m_openedLine};
}

bool GuardedSink::Write(std::string_view bytes)
{
    m_guard.Take(bytes);
    return m_sink.Write(bytes);
}

} // namespace vendrik
