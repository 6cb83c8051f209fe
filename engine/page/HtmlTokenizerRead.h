#pragma once

// HtmlTokenizer::Read() and its steps, for the files of its readers: each reader has a Read()
// of its own, into which the steps and the reader's members are inlined, so that what a reader
// does not hear of costs nothing.

#include "engine/base/Kernels.h"
#include "engine/page/HtmlTokenizer.h"

#include <algorithm>
#include <array>
#include <cstring>


namespace vendrik {
// What the steps ask of the bytes of a page.
namespace html {

inline bool IsAsciiLetter(char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

inline char AsciiLower(char byte)
{
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// Whether `byte` goes on a tag name, or an end tag's name in raw text: all but spaces, "/" and
// ">". By a table: every tag asks for each byte of its name.
inline constexpr auto kEndsAName = [] {
    std::array<bool, 256> ends{};
    for (const unsigned char byte : {' ', '\t', '\n', '\r', '\f', '/', '>'}) {
        ends[byte] = true;
    }
    return ends;
}();

inline bool IsNameByte(char byte)
{
    return !kEndsAName[static_cast<unsigned char>(byte)];
}

// What ends a tag name ("/" and ">" aside).
inline bool IsHtmlSpace(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f';
}

// The next `wanted` byte in [at, end), or end.
inline const char* Find(const char* at, const char* end, char wanted)
{
    const void* found = std::memchr(at, wanted, static_cast<std::size_t>(end - at));
    return found != nullptr ? static_cast<const char*>(found) : end;
}

// The last byte in [from, to) that is no space, or nullptr.
inline const char* LastNonSpace(const char* from, const char* to)
{
    while (to > from) {
        --to;
        if (!IsHtmlSpace(*to)) {
            return to;
        }
    }
    return nullptr;
}

// The kind of raw text that a start tag of the name `name` (`length` bytes, in any case)
// begins, if any.
inline std::optional<PagePart> RawKindOfLongName(const char* name, std::size_t length)
{
    for (const PagePart kind :
         {PagePart::Style, PagePart::Script, PagePart::Title, PagePart::Textarea}) {
        const std::string_view wanted = ElementNameOf(kind);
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
inline std::optional<PagePart> RawKindOf(const char* name, std::size_t length)
{
    if (length < 5 || length > 8 || (AsciiLower(name[0]) != 's' && AsciiLower(name[0]) != 't')) {
        return std::nullopt;
    }
    return RawKindOfLongName(name, length);
}

} // namespace html

template <class Reader>
void HtmlTokenizer::Read(std::string_view bytes, Reader& reader)
{
    if (bytes.empty()) {
        return;
    }
    // The kernels, chosen once for the piece: a byte that is mostly near, as the "<" after a
    // short gap of text and the quote that ends a short value are, and what stops a tag.
    const Kernels& kernels = ChosenKernels();
    Cursor c{bytes.data(), bytes.data() + bytes.size(), m_offset, bytes.data(), m_state,
             kernels.findByteNear.run, kernels.findTagStop.run};
    // The states that usually last long skip to the next byte that can end them; the others
    // take one byte at a time.
    while (c.at < c.end) {
        switch (c.state) {
        case State::Text:
            ReadText(c, reader);
            break;
        case State::Less:
            ReadLess(c, reader);
            break;
        case State::Bang:
        case State::BangDash:
            ReadBang(c, reader);
            break;
        case State::EndTagOpen:
            ReadEndTagOpen(c);
            break;
        case State::TagName:
            ReadTagName(c);
            break;
        case State::Tag:
            ReadTag(c, reader);
            break;
        case State::DoubleQuoted:
        case State::SingleQuoted:
            ReadQuoted(c);
            break;
        case State::Comment:
            ReadComment(c, reader);
            break;
        case State::BogusComment:
            ReadBogusComment(c, reader);
            break;
        case State::RawText:
            ReadRawText(c);
            break;
        case State::RawLess:
            ReadRawLess(c);
            break;
        case State::RawEndTag:
            ReadRawEndTag(c, reader);
            break;
        }
    }
    m_state = c.state;
    m_lastTwo[0] = bytes.size() >= 2 ? c.end[-2] : m_lastTwo[1];
    m_lastTwo[1] = c.end[-1];
    m_offset += static_cast<std::int64_t>(bytes.size());
}

// Text and the tags in it, as they mostly come: a tag whose name ends in this piece is read at
// once, up to its ">", in this loop of its own.
template <class Reader>
inline void HtmlTokenizer::ReadText(Cursor& c, Reader& reader)
{
    for (;;) {
        const char* const text = c.at;
        c.at = c.findNear(c.at, c.end, '<');
        if (c.at != text) {
            reader.Text(std::string_view(text, static_cast<std::size_t>(c.at - text)));
        }
        if (c.at == c.end || !ReadTagInText(c, reader)) {
            return;
        }
    }
}

// At a "<" in text: true past the tag it begins, where the piece holds all of it and it begins
// no raw text; else false, where what the piece cuts off goes on in the states of the other
// steps, as byte by byte.
template <class Reader>
inline bool HtmlTokenizer::ReadTagInText(Cursor& c, Reader& reader)
{
    const char* const opener = c.at;
    const bool endTag = c.at + 1 < c.end && c.at[1] == '/';
    const char* const name = c.at + (endTag ? 2 : 1);
    const char* nameEnd = c.end;
    if (name < c.end && html::IsAsciiLetter(*name)) {
        nameEnd = name + 1;
        while (nameEnd < c.end && html::IsNameByte(*nameEnd)) {
            ++nameEnd;
        }
    }
    if (nameEnd == c.end) { // no name, or one that the piece cuts off
        m_openedAt = c.OffsetOf(opener);
        c.state = State::Less;
        ++c.at;
        return false;
    }
    m_raw = endTag ? std::nullopt : html::RawKindOf(name, static_cast<std::size_t>(nameEnd - name));
    m_tagLast = 'a'; // the name's
    c.at = nameEnd;
    // The offset of its "<" is kept only where the tag is left open or begins raw text.
    if (!ReadAttributes(c)) {
        m_openedAt = c.OffsetOf(opener);
        return false;
    }
    reader.TagEnds(c.OffsetOf(opener), c.OffsetOf(c.at));
    if (m_raw) {
        m_openedAt = c.OffsetOf(opener);
        c.state = State::RawText;
        return false;
    }
    return true;
}

template <class Reader>
inline void HtmlTokenizer::ReadLess(Cursor& c, Reader& reader)
{
    const char byte = *c.at;
    if (html::IsAsciiLetter(byte)) {
        BeginTagName(c, false, byte);
    } else if (byte == '/') {
        c.state = State::EndTagOpen;
    } else if (byte == '!') {
        c.state = State::Bang;
    } else if (byte == '?') {
        c.state = State::BogusComment;
    } else if (byte == '<') {
        // "<<": the first is text, the second may open a tag.
        reader.Text("<");
        m_openedAt = c.OffsetOf(c.at);
    } else {
        // The "<" is text, and so is this byte, which the text reads.
        reader.Text("<");
        c.state = State::Text;
        return;
    }
    ++c.at;
}

// "<!" and "<!-".
template <class Reader>
inline void HtmlTokenizer::ReadBang(Cursor& c, Reader& reader)
{
    const char byte = *c.at++;
    if (byte == '-' && c.state == State::Bang) {
        c.state = State::BangDash;
    } else if (byte == '-') {
        // The opener's dashes count towards "-->", so that "<!-->" and "<!--->" close at once,
        // but not towards "--!>": "<!--!>" is a comment that goes on.
        m_dashes = 2;
        m_ownDashes = 0;
        m_bang = false;
        m_inner = 0;
        m_nested = false;
        c.state = State::Comment;
    } else if (byte == '>') {
        reader.BogusCommentEnds(m_openedAt, c.OffsetOf(c.at)); // "<!>" or "<!->", whole already
        c.state = State::Text;
    } else {
        c.state = State::BogusComment; // begun by this byte
    }
}

inline void HtmlTokenizer::ReadEndTagOpen(Cursor& c)
{
    const char byte = *c.at;
    if (html::IsAsciiLetter(byte)) {
        BeginTagName(c, true, byte);
    } else {
        // "</>" is dropped whole; "</" and any other byte begins a bogus comment.
        c.state = byte == '>' ? State::Text : State::BogusComment;
    }
    ++c.at;
}

inline void HtmlTokenizer::BeginTagName(Cursor& c, bool endTag, char letter)
{
    m_endTag = endTag;
    m_name[0] = html::AsciiLower(letter);
    m_nameLength = 1;
    c.state = State::TagName;
}

inline void HtmlTokenizer::ReadTagName(Cursor& c)
{
    while (c.at < c.end && html::IsNameByte(*c.at)) {
        if (m_nameLength < kNameCap) {
            m_name[m_nameLength++] = html::AsciiLower(*c.at);
        }
        ++c.at;
    }
    if (c.at == c.end) {
        return;
    }
    m_raw = m_endTag ? std::nullopt : html::RawKindOf(m_name, m_nameLength);
    m_tagLast = 'a'; // the name's
    c.state = State::Tag; // the byte that ended the name is the tag's
}

template <class Reader>
inline void HtmlTokenizer::ReadTag(Cursor& c, Reader& reader)
{
    if (!ReadAttributes(c)) {
        return;
    }
    reader.TagEnds(m_openedAt, c.OffsetOf(c.at));
    c.state = m_raw ? State::RawText : State::Text;
}

// A quote begins a value only after "=" (spaces between): "<p a=\"x>y\">" is one tag,
// "<p a\"b>" ends at its ">".
inline bool HtmlTokenizer::ReadAttributes(Cursor& c)
{
    for (;;) {
        const char* const from = c.at;
        c.at = c.findTagStop(c.at, c.end);
        if (c.at == c.end) {
            if (const char* last = html::LastNonSpace(from, c.end)) {
                m_tagLast = *last;
            }
            c.state = State::Tag;
            return false;
        }
        if (*c.at == '>') {
            ++c.at;
            return true;
        }
        const char* const last = html::LastNonSpace(from, c.at);
        if ((last != nullptr ? *last : m_tagLast) != '=') {
            m_tagLast = *c.at++;
            continue;
        }
        const char quote = *c.at;
        c.at = c.findNear(c.at + 1, c.end, quote);
        if (c.at == c.end) {
            c.state = quote == '"' ? State::DoubleQuoted : State::SingleQuoted;
            return false;
        }
        m_tagLast = *c.at++;
    }
}

inline void HtmlTokenizer::ReadQuoted(Cursor& c)
{
    c.at = c.findNear(c.at, c.end, c.state == State::DoubleQuoted ? '"' : '\'');
    if (c.at != c.end) {
        m_tagLast = *c.at;
        c.state = State::Tag;
        ++c.at;
    }
}

template <class Reader>
inline void HtmlTokenizer::ReadComment(Cursor& c, Reader& reader)
{
    if (m_dashes == 0 && !m_bang && m_inner == 0) {
        // Only a "-" can begin its end, and an inner "<!--" holds one too: the "<!" before it
        // is looked for only there, behind it, as office comments hold XML with a "<" every
        // few bytes. (Right after the opener, what stands behind is its "--".)
        c.at = html::Find(c.at, c.end, '-');
        if (c.at == c.end) {
            return;
        }
        if (!m_nested && ByteBefore(c, c.at, 2) == '<' && ByteBefore(c, c.at, 1) == '!') {
            m_inner = 2;
        }
    }
    const char byte = *c.at++;
    if (!m_nested) {
        FollowInnerOpener(byte);
    }
    if (EndsTheComment(byte)) {
        reader.CommentEnds(m_openedAt, c.OffsetOf(c.at), m_nested);
        c.state = State::Text;
    }
}

inline void HtmlTokenizer::FollowInnerOpener(char byte)
{
    // An inner "<!--" right before a ">" is no start: its dashes close the comment
    // ("<!-- a <!-->"), as a browser reads it.
    if (m_inner == 4 && byte != '>') {
        m_nested = true;
        m_inner = 0;
    } else if (byte == '<') {
        m_inner = 1;
    } else if ((byte == '!' && m_inner == 1) || (byte == '-' && (m_inner == 2 || m_inner == 3))) {
        ++m_inner;
    } else {
        m_inner = 0;
    }
}

inline bool HtmlTokenizer::EndsTheComment(char byte)
{
    if (m_bang) {
        m_bang = false;
        if (byte == '>') {
            return true;
        }
        m_dashes = m_ownDashes = byte == '-' ? 1 : 0;
    } else if (byte == '-') {
        m_dashes = std::min(m_dashes + 1, 2);
        m_ownDashes = std::min(m_ownDashes + 1, 2);
    } else if (byte == '>' && m_dashes == 2) {
        return true;
    } else if (byte == '!' && m_ownDashes == 2) {
        m_bang = true;
    } else {
        m_dashes = m_ownDashes = 0;
    }
    return false;
}

inline char HtmlTokenizer::ByteBefore(const Cursor& c, const char* at, std::ptrdiff_t back) const
{
    const std::ptrdiff_t from = (at - c.begin) - back;
    return from >= 0 ? c.begin[from] : m_lastTwo[2 + from];
}

template <class Reader>
inline void HtmlTokenizer::ReadBogusComment(Cursor& c, Reader& reader)
{
    c.at = html::Find(c.at, c.end, '>');
    if (c.at != c.end) {
        ++c.at;
        reader.BogusCommentEnds(m_openedAt, c.OffsetOf(c.at));
        c.state = State::Text;
    }
}

inline void HtmlTokenizer::ReadRawText(Cursor& c)
{
    c.at = html::Find(c.at, c.end, '<');
    if (c.at != c.end) {
        m_endTagAt = c.OffsetOf(c.at);
        c.state = State::RawLess;
        ++c.at;
    }
}

inline void HtmlTokenizer::ReadRawLess(Cursor& c)
{
    if (*c.at == '/') {
        m_matched = 0;
        c.state = State::RawEndTag;
    } else if (*c.at == '<') {
        m_endTagAt = c.OffsetOf(c.at);
    } else {
        c.state = State::RawText;
    }
    ++c.at;
}

template <class Reader>
inline void HtmlTokenizer::ReadRawEndTag(Cursor& c, Reader& reader)
{
    const std::string_view name = ElementNameOf(*m_raw);
    const char byte = *c.at;
    if (m_matched < name.size() && html::AsciiLower(byte) == name[m_matched]) {
        ++m_matched;
        ++c.at;
    } else if (m_matched == name.size() && !html::IsNameByte(byte)) {
        // The raw text ends; its end tag goes on as a tag of its own, which this byte is part
        // of.
        reader.RawTextEnds(*m_raw, m_openedAt, m_endTagAt);
        m_openedAt = m_endTagAt;
        m_endTag = true;
        m_raw.reset();
        m_tagLast = 'a';
        c.state = State::Tag;
    } else if (byte == '<') {
        m_endTagAt = c.OffsetOf(c.at);
        c.state = State::RawLess;
        ++c.at;
    } else {
        c.state = State::RawText;
        ++c.at;
    }
}

} // namespace vendrik
