#include "engine/page/HiddenText.h"

#include "engine/base/CountByte.h"
#include "engine/page/HtmlTokenizerRead.h"

#include <iterator>

namespace vendrik {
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

struct HiddenTextGuard::PieceReader : TokenReader {
    explicit PieceReader(Seen& guardSeen) : seen(guardSeen) {}

    // A comment that held the start of another: the first such is kept, its lines counted
    // once the piece is read.
    void CommentEnds(std::int64_t openerAt, std::int64_t endAt, bool holdsAnOpener)
    {
        if (holdsAnOpener && !seen.swallowing && swallowingEndAt < 0) {
            swallowingAt = openerAt;
            swallowingLine = seen.openedLine; // counted already if in an earlier piece
            swallowingEndAt = endAt - 1;
        }
    }
    // Its end tag is open now: on the line of its "<", if counted in an earlier piece.
    void RawTextEnds(PagePart /*raw*/, std::int64_t /*openerAt*/, std::int64_t /*endAt*/)
    {
        seen.openedLine = seen.endTagLine;
    }

    // The first comment closed in the piece that holds another's start: where its "<!--" and
    // its closer's ">" stand (-1: none).
    std::int64_t swallowingAt = -1;
    std::int64_t swallowingLine = 0; // its line, when its "<!--" is in an earlier piece
    std::int64_t swallowingEndAt = -1;
    Seen& seen;
};

void HiddenTextGuard::Take(std::string_view bytes)
{
    if (bytes.empty()) {
        return;
    }
    const std::int64_t start = m_seen.tokens.Offset();
    if (start == 0) {
        m_seen.first = bytes.front();
    }
    // A CR at the end of the last piece is a line end of its own unless an LF follows it.
    if (m_seen.lastWasCr && bytes.front() != '\n') {
        ++m_seen.lineEnds;
    }
    PieceReader read(m_seen);
    m_seen.tokens.Read(bytes, read);
    CountLines(bytes, start, read);
}

void HiddenTextGuard::CountLines(std::string_view piece, std::int64_t start,
                                 const PieceReader& read)
{
    // The line ends of the piece are counted once, in parts that end at the "<" of what is
    // open now and began in it: the line of each is the number of ends before it, plus one.
    // The "<" of an end tag in raw text is kept too, as the end tag may become what is open.
    const char* const begin = piece.data();
    std::size_t counted = 0;
    const auto lineAt = [&](std::int64_t offset) {
        const auto upTo = static_cast<std::size_t>(offset - start);
        m_seen.lineEnds += CountEditorLineEnds(begin + counted, upTo - counted);
        counted = upTo;
        return m_seen.lineEnds + 1;
    };
    // A comment that held another's start, closed in this piece, stands before anything open
    // now.
    if (read.swallowingEndAt >= 0) {
        const std::int64_t line =
            read.swallowingAt >= start ? lineAt(read.swallowingAt) : read.swallowingLine;
        m_seen.swallowing =
            HiddenPart{HiddenPart::Kind::Comment, line, lineAt(read.swallowingEndAt)};
    }
    const HtmlTokenizer& tokens = m_seen.tokens;
    if (!tokens.InText() && tokens.OpenedAt() >= start) {
        m_seen.openedLine = lineAt(tokens.OpenedAt());
    }
    if (tokens.EndTagAt() >= start) {
        m_seen.endTagLine = lineAt(tokens.EndTagAt());
    }
    m_seen.lineEnds += CountEditorLineEnds(begin + counted, piece.size() - 1 - counted);
    m_seen.lineEnds += piece.back() == '\n' ? 1 : 0;
    m_seen.lastWasCr = piece.back() == '\r';
}

void HiddenTextGuard::Follow(const HiddenTextGuard& next)
{
    if (next.Offset() == 0) {
        return;
    }
    // What `next` read counts on from this one's end: its offsets (see HtmlTokenizer::Follow())
    // and its lines, where a CR of this one's waits for the byte after it.
    const std::int64_t lines =
        m_seen.lineEnds + (m_seen.lastWasCr && next.m_seen.first != '\n' ? 1 : 0);
    Seen followed = next.m_seen;
    followed.tokens = m_seen.tokens;
    followed.tokens.Follow(next.m_seen.tokens);
    followed.lineEnds += lines;
    followed.openedLine += lines;
    followed.endTagLine += lines;
    if (followed.swallowing) {
        followed.swallowing->line += lines;
        followed.swallowing->endLine += lines;
    }
    // Not followed: the page's first byte, and the first comment that holds another's start
    // where this one met it, as what `next` met comes after it.
    followed.first = m_seen.first;
    if (m_seen.swallowing) {
        followed.swallowing = m_seen.swallowing;
    }
    m_seen = followed;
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
    const std::optional<PagePart> open = m_seen.tokens.Open();
    if (!open) {
        return m_seen.swallowing;
    }
    return HiddenPart{*open, m_seen.openedLine};
}

} // namespace vendrik
