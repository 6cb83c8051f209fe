#pragma once

#include "engine/base/ByteStream.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vendrik {

// A part of a page that a browser shows nothing of: one that nothing closes, so that nothing of
// the page shows from its start on (or, for a text box, only the rest as text in the box), or
// a comment that holds the start of another and so runs on over the page up to its late end.
struct HiddenPart {
    enum class Kind {
        Comment,      // "<!--" with no "-->" (or "--!>") after it, or one with "<!--" inside
        BogusComment, // "<!" not followed by "--", "<?", or "</" and a non-letter, with no ">"
        Tag,          // "<" and a letter (or "</" and a letter) with no ">" outside quotes
        Style,        // <style ...> with no </style after it
        Script,       // <script ...> with no </script after it
        Title,        // <title ...> with no </title after it
        Textarea,     // <textarea ...> with no </textarea after it
    };
    Kind kind;
    // The 1-based line of the text where its "<" stands, counting CR LF, a lone CR and a lone
    // LF each as one line end, as text editors do.
    std::int64_t line;
    // The line where the closer of a comment that holds another's start ends, counted alike;
    // 0 for a part that nothing closes.
    std::int64_t endLine = 0;

    bool operator==(const HiddenPart&) const = default;
};

// One word for a part of `kind`, as a report names it: "comment", "declaration", "tag", or for
// raw text the lowercase name of its element ("style", "script", "title", "textarea").
std::string_view NameOf(HiddenPart::Kind kind);
// How a part of `kind` begins, as a message quotes it: "<!--", "<!", "<", "<style"...
std::string_view OpenerOf(HiddenPart::Kind kind);
// What would have closed a part of `kind`: "-->", ">", "</style>"...
std::string_view CloserOf(HiddenPart::Kind kind);

// Follows a page as a browser reads it, byte by byte in order, in pieces of any size: what is
// text, what is a tag, and where a comment, a style sheet, a script, a title or a text box
// begins and ends. The rules are HTML's, simplified: an opener or closer split between two
// pieces counts as if it were whole; inside a tag, ">" in a quoted value (after "=") does not
// end it; the raw text of a style sheet or a script ends at its end tag, whatever it holds.
// A "<!--" inside a comment (unless ">" follows it) is taken for the start of a comment whose
// "-->" was lost: office programs never write one comment inside another. The comment holding
// it then hides everything up to its own end, however late that comes.
// Normal text costs a memchr() to the next "<", a tag a search for its ">" and quotes, a
// comment a memchr() to each "-" in it, raw text a memchr() to each "<" in it.
class HiddenTextGuard {
public:
    // Reads the next `bytes` of the page.
    void Take(std::string_view bytes);
    // What a browser hides of the bytes taken so far: the part they leave open, if any, as it
    // hides all the rest; else the first closed comment that holds the start of another (with
    // its endLine); else nothing, when the page reads as it should.
    std::optional<HiddenPart> Hidden() const;
    // The bytes taken so far.
    std::int64_t Offset() const { return m_offset; }

    // Whether the bytes taken so far end in text: what follows is then read as the start of a
    // page is, so that Follow() can take over a guard that read it that way.
    bool EndsInText() const { return m_state == State::Text; }
    // Takes over `next`, a guard that read the bytes right after this one's as a page of its
    // own, while EndsInText(): afterwards this one stands as if it had read them itself.
    void Follow(const HiddenTextGuard& next);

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

    State m_state = State::Text;
    std::int64_t m_offset = 0;      // bytes taken
    std::int64_t m_lineEnds = 0;    // line ends among the bytes taken, but a last CR
    bool m_lastWasCr = false;       // the last byte taken is a CR, not yet counted
    char m_first = 0;               // the first byte taken
    char m_lastTwo[2] = {};         // the last two bytes taken, the last one second
    std::int64_t m_openedAt = -1;   // where the "<" of the part now open stands
    std::int64_t m_openedLine = 0;  // its line, once its piece has been counted
    bool m_endTag = false;          // TagName/Tag: an end tag
    char m_name[kNameCap] = {};
    std::size_t m_nameLength = 0;
    std::optional<HiddenPart::Kind> m_raw; // Tag: the raw text its ">" begins; RawText: its kind
    char m_tagLast = 0;             // Tag: its last byte read that is no space
    std::size_t m_matched = 0;      // RawEndTag: bytes of the name matched so far
    std::int64_t m_endTagAt = -1;   // RawLess, RawEndTag: where the "<" stands
    std::int64_t m_endTagLine = 0;  // its line, once its piece has been counted
    int m_dashes = 0;               // Comment: "-" just before, the opener's included (0 to 2)
    int m_ownDashes = 0;            // Comment: the same without the opener's
    bool m_bang = false;            // Comment: "--!" just before
    int m_inner = 0;                // Comment: bytes of an inner "<!--" just before (0 to 4)
    bool m_nested = false;          // Comment: it holds an inner "<!--"
    // The first closed comment that holds another's start, once the lines of its piece are
    // counted; before that, where its "<!--" and its closer's ">" stand (-1: none met yet).
    std::optional<HiddenPart> m_swallowing;
    std::int64_t m_swallowingAt = -1;
    std::int64_t m_swallowingLine = 0; // its line, when its "<!--" is in an earlier piece
    std::int64_t m_swallowingEndAt = -1;
};

// A guard as the watcher of a run's output (see LineWriter), which reads the end of a large
// buffer ahead as a page of its own, from after a line that ends with a tag, and takes that
// over where the front ends in text, as it mostly does at such a line end of an office page;
// where not, the end is read again, and the next buffers are read whole.
class PageGuardWatcher final : public ByteWatcher {
public:
    // `guard` must outlive the watcher.
    explicit PageGuardWatcher(HiddenTextGuard& guard) : m_guard(guard) {}

    void Watch(std::string_view bytes) override { m_guard.Take(bytes); }
    std::size_t SplitAt(std::string_view bytes) override;
    void WatchAhead(std::string_view back) override;
    void Join(std::string_view back) override;

private:
    HiddenTextGuard& m_guard;
    HiddenTextGuard m_ahead;
    // Buffers still to be read whole since a split whose front did not end in text: a page
    // with many comments or style sheets has them at such line ends too.
    int m_unsplit = 0;
};

} // namespace vendrik
