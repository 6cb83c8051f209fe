#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vendrik {

// A part of a page that a browser reads as something other than text.
enum class PagePart {
    Comment,      // "<!--" up to "-->" (or "--!>")
    BogusComment, // "<!" not followed by "--", "<?", or "</" and a non-letter, up to ">"
    Tag,          // "<" and a letter (or "</" and a letter) up to a ">" outside quotes
    Style,        // the raw text after <style ...>, up to </style
    Script,       // the raw text after <script ...>, up to </script
    Title,        // the raw text after <title ...>, up to </title
    Textarea,     // the raw text after <textarea ...>, up to </textarea
};

// The lowercase name of the element whose raw text `raw` (Style to Textarea) is: "style"...
inline std::string_view ElementNameOf(PagePart raw)
{
    constexpr std::string_view kNames[] = {"style", "script", "title", "textarea"};
    return kNames[static_cast<std::size_t>(raw) - static_cast<std::size_t>(PagePart::Style)];
}

// What HtmlTokenizer::Read() tells of the bytes it passes through, in their order: it calls
// members of these names on its reader, a class that derives from TokenReader and hides those
// it wants to hear of; the others do nothing and cost nothing. Offsets count the bytes read
// from the start of the page, from 0; a part ends right after its last byte.
struct TokenReader {
    // Bytes that a browser shows as text, each once: all but the parts below. A "<" that
    // begins none of them is text as well, told on its own once the byte after it is read; a
    // "<" or "</" that the page ends with is not told (nor is it open, see Open()).
    void Text(std::string_view /*bytes*/) {}
    // A tag whose "<" stands at `openerAt` ends at `endAt`, after its ">". A start tag that
    // begins raw text ends before it; "</>", which a browser drops, is no tag.
    void TagEnds(std::int64_t /*openerAt*/, std::int64_t /*endAt*/) {}
    // A comment whose "<" stands at `openerAt` ends at `endAt`; `holdsAnOpener`: it holds a
    // "<!--" of its own (other than one right before its ">", whose dashes close it).
    void CommentEnds(std::int64_t /*openerAt*/, std::int64_t /*endAt*/, bool /*holdsAnOpener*/)
    {
    }
    // A bogus comment, "<!x...>" or "<?x...>" or "</ x...>", ends at `endAt`, after its ">".
    void BogusCommentEnds(std::int64_t /*openerAt*/, std::int64_t /*endAt*/) {}
    // The raw text of `raw`, begun by the start tag whose "<" stands at `openerAt`, ends at
    // `endAt`, where the "<" of its end tag stands; that end tag goes on as a tag.
    void RawTextEnds(PagePart /*raw*/, std::int64_t /*openerAt*/, std::int64_t /*endAt*/) {}
};

// Follows a page as a browser's tokenizer reads it, byte by byte in order, in pieces of any
// size: what is text, what is a tag, and where a comment, a bogus comment, or the raw text of a
// style sheet, a script, a title or a text box begins and ends. The rules are HTML's,
// simplified: an opener or closer split between two pieces counts as if it were whole; inside
// a tag, ">" in a quoted value (after "=") does not end it; raw text ends at its end tag,
// whatever it holds. What it passes through it tells a reader (see TokenReader).
// Normal text costs a memchr() to the next "<", a tag a search for its ">" and quotes, a
// comment a memchr() to each "-" in it, raw text a memchr() to each "<" in it.
class HtmlTokenizer {
public:
    // Reads the next `bytes` of the page, and tells `reader` (see TokenReader) what they hold.
    // Defined in HtmlTokenizerRead.h, for the files of the readers.
    template <class Reader>
    void Read(std::string_view bytes, Reader& reader);

    // The bytes read so far.
    std::int64_t Offset() const { return m_offset; }
    // Whether the bytes read so far end in text: what follows is then read as the start of a
    // page is, so that Follow() can take over a tokenizer that read it that way.
    bool InText() const { return m_state == State::Text; }
    // The part that the bytes read so far leave open, if any. A "<" or "</" at the end, which
    // a browser shows as text, is none.
    std::optional<PagePart> Open() const;
    // Where the "<" of what the bytes read so far end in stands (for raw text, its start
    // tag's), while !InText().
    std::int64_t OpenedAt() const { return m_openedAt; }
    // Where the bytes read so far end in raw text and a "<", or "</" and the start of its end
    // tag's name: where that "<" stands; else -1.
    std::int64_t EndTagAt() const
    {
        return m_state == State::RawLess || m_state == State::RawEndTag ? m_endTagAt : -1;
    }
    // Takes over `next`, a tokenizer that read the bytes right after this one's as a page of
    // its own, while InText(): afterwards this one stands as if it had read them itself.
    void Follow(const HtmlTokenizer& next);

private:
    enum class State {
        Text,
        Less,            // "<"
        Bang,            // "<!"
        BangDash,        // "<!-"
        EndTagOpen,      // "</"
        TagName,         // "<" and letters: m_name holds them, lowercased, up to kNameCap
        Tag,             // inside a tag, between attributes
        DoubleQuoted,    // in a value in double quotes
        SingleQuoted,    // in a value in single quotes
        Comment,         // after "<!--"
        BogusComment,    // up to the next ">"
        RawText,         // inside <style>...: waiting for "</" and m_raw's name
        RawLess,         // raw text, "<"
        RawEndTag,       // raw text, "</" and m_matched bytes of the name
    };
    static constexpr std::size_t kNameCap = 9; // one more than "textarea"

    // The piece being read and how far, with the state: locals of Read(), which its steps
    // (each inlined into it) keep in registers.
    struct Cursor {
        const char* begin;
        const char* end;
        std::int64_t start; // the offset of `begin`
        const char* at;
        State state;
        // The first `wanted` byte in [at, end), or end; the first ">" or quote there, or end.
        const char* (*findNear)(const char* at, const char* end, char wanted);
        const char* (*findTagStop)(const char* at, const char* end);

        std::int64_t OffsetOf(const char* byte) const { return start + (byte - begin); }
    };

    // The steps of Read(), one for each state or pair of states, at c.at < c.end: each reads
    // on from there, as far as its state lasts or the piece goes, and leaves c.state at the
    // state it ends in.
    template <class Reader>
    void ReadText(Cursor& c, Reader& reader);
    template <class Reader>
    bool ReadTagInText(Cursor& c, Reader& reader);
    template <class Reader>
    void ReadLess(Cursor& c, Reader& reader);
    template <class Reader>
    void ReadBang(Cursor& c, Reader& reader);
    void ReadEndTagOpen(Cursor& c);
    void ReadTagName(Cursor& c);
    template <class Reader>
    void ReadTag(Cursor& c, Reader& reader);
    void ReadQuoted(Cursor& c);
    template <class Reader>
    void ReadComment(Cursor& c, Reader& reader);
    template <class Reader>
    void ReadBogusComment(Cursor& c, Reader& reader);
    void ReadRawText(Cursor& c);
    void ReadRawLess(Cursor& c);
    template <class Reader>
    void ReadRawEndTag(Cursor& c, Reader& reader);

    // What the steps share. A tag's name begins with `letter`.
    void BeginTagName(Cursor& c, bool endTag, char letter);
    // The rest of a tag, from between its attributes: true once past its ">", else false
    // with c.state the state that the end of the piece leaves it in.
    bool ReadAttributes(Cursor& c);
    // A comment reads on with `byte`: follows a "<!--" inside it, unless one is met already.
    void FollowInnerOpener(char byte);
    // A comment reads on with `byte`: whether that ends it.
    bool EndsTheComment(char byte);
    // The byte `back` (1 or 2) places before `at`, in this piece or the ones before.
    char ByteBefore(const Cursor& c, const char* at, std::ptrdiff_t back) const;

    // All the tokenizer holds between two pieces: a copy of it holds the same (see Follow()).
    State m_state = State::Text;
    std::int64_t m_offset = 0;      // bytes read
    char m_lastTwo[2] = {};         // the last two bytes read, the last one second
    std::int64_t m_openedAt = -1;   // where the "<" of the part now open stands
    bool m_endTag = false;          // TagName/Tag: an end tag
    char m_name[kNameCap] = {};
    std::size_t m_nameLength = 0;
    std::optional<PagePart> m_raw;  // Tag: the raw text its ">" begins; RawText: its kind
    char m_tagLast = 0;             // Tag: its last byte read that is no space
    std::size_t m_matched = 0;      // RawEndTag: bytes of the name matched so far
    std::int64_t m_endTagAt = -1;   // RawLess, RawEndTag: where the "<" stands
    int m_dashes = 0;               // Comment: "-" just before, the opener's included (0 to 2)
    int m_ownDashes = 0;            // Comment: the same without the opener's
    bool m_bang = false;            // Comment: "--!" just before
    int m_inner = 0;                // Comment: bytes of an inner "<!--" just before (0 to 4)
    bool m_nested = false;          // Comment: it holds an inner "<!--"
};

} // namespace vendrik
