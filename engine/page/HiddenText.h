#pragma once

#include "engine/base/ByteStream.h"
#include "engine/page/HtmlTokenizer.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vendrik {

// A part of a page that a browser shows nothing of: one that nothing closes, so that nothing of
// the page shows from its start on (or, for a text box, only the rest as text in the box), or
// a comment that holds the start of another and so runs on over the page up to its late end.
struct HiddenPart {
    // What is left open:
    //   Comment       "<!--" with no "-->" (or "--!>") after it, or one with "<!--" inside
    //   BogusComment  "<!" not followed by "--", "<?", or "</" and a non-letter, with no ">"
    //   Tag           "<" and a letter (or "</" and a letter) with no ">" outside quotes
    //   Style         <style ...> with no </style after it
    //   Script        <script ...> with no </script after it
    //   Title         <title ...> with no </title after it
    //   Textarea      <textarea ...> with no </textarea after it
    using Kind = PagePart;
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

// Follows a page as a browser reads it (see HtmlTokenizer), in pieces of any size, and tells
// what of it a browser hides. A "<!--" inside a comment (unless ">" follows it) is taken for
// the start of a comment whose "-->" was lost: office programs never write one comment inside
// another. The comment holding it then hides everything up to its own end, however late that
// comes. Beside the tokenizer, it costs a count of the line ends in each piece.
class HiddenTextGuard {
public:
    // Reads the next `bytes` of the page.
    void Take(std::string_view bytes);
    // What a browser hides of the bytes taken so far: the part they leave open, if any, as it
    // hides all the rest; else the first closed comment that holds the start of another (with
    // its endLine); else nothing, when the page reads as it should.
    std::optional<HiddenPart> Hidden() const;
    // The bytes taken so far.
    std::int64_t Offset() const { return m_seen.tokens.Offset(); }

    // Whether the bytes taken so far end in text: what follows is then read as the start of a
    // page is, so that Follow() can take over a guard that read it that way.
    bool EndsInText() const { return m_seen.tokens.InText(); }
    // Takes over `next`, a guard that read the bytes right after this one's as a page of its
    // own, while EndsInText(): afterwards this one stands as if it had read them itself.
    void Follow(const HiddenTextGuard& next);

private:
    // All that the guard holds between two pieces: the tokenizer, and the lines it counted.
    struct Seen {
        HtmlTokenizer tokens;
        std::int64_t lineEnds = 0;   // line ends among the bytes taken, but a last CR
        bool lastWasCr = false;      // the last byte taken is a CR, not yet counted
        char first = 0;              // the first byte taken
        std::int64_t openedLine = 0; // the line of tokens.OpenedAt(), once its piece is counted
        std::int64_t endTagLine = 0; // the line of tokens.EndTagAt(), likewise
        // The first closed comment that holds another's start.
        std::optional<HiddenPart> swallowing;
    };
    // What the guard hears of a piece while its tokenizer reads it (see TokenReader).
    struct PieceReader;

    // Counts the line ends of `piece`, which begins at `start`, and the lines of what `read`
    // and the tokenizer tell of where they stand in it.
    void CountLines(std::string_view piece, std::int64_t start, const PieceReader& read);

    Seen m_seen;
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
