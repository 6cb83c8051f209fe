#include "engine/page/TextCheck.h"

#include "engine/base/CountByte.h"
#include "engine/page/HtmlTokenizerRead.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <system_error>

namespace vendrik {
std::string TextDifferenceReason(const TextDifference& difference)
{
    const char* const what = difference.kind == TextDifference::Kind::Lost     ? "less"
                             : difference.kind == TextDifference::Kind::Gained ? "more"
                                                                               : "other";
    return std::string("a browser would show ") + what + " text than of the input, from input line " +
           std::to_string(difference.inputLine) + " (output line " +
           std::to_string(difference.outputLine) + ")";
}

// Hears the text of a piece from the tokenizer, counts the lines up to it, and runs its spaces
// together into a ShownText, a run a line.
class TextCheck::Reader : public TokenReader {
public:
    // The lines of `shown`, which must be empty, count from `side`'s line now. The text of
    // the piece takes at most its size, and a "<" or "</" told from the piece before, and a
    // space before it: room for that is made at once, and the text written without a check.
    Reader(Side& side, ShownText& shown, std::string_view piece)
        : m_side(side), m_shown(shown), m_firstLine(side.line), m_handed(0),
          m_begin(piece.data()), m_counted(piece.data()), m_end(piece.data() + piece.size()),
          m_textEnd(piece.data())
    {
        shown.text.resize(piece.size() + kSlack);
        m_out = shown.text.data();
    }

    void Text(std::string_view bytes)
    {
        // A "<" that turned out to be text may be told from a piece before, or from no place
        // in the piece: it is on the line of the text before it.
        const bool inPiece = bytes.data() >= m_begin && bytes.data() + bytes.size() <= m_end;
        if (!inPiece) {
            CountTo(m_textEnd);
            MakeRoom(bytes.size() + 1);
        }
        // The lines are counted only up to where a run begins: the text between tags is
        // mostly line ends and spaces alone. The state is kept in locals, which the stores of
        // the text cannot change.
        char* out = m_out;
        bool spaceWaiting = m_side.spaceWaiting;
        bool anyText = m_side.anyText;
        const char* at = bytes.data();
        const char* const end = at + bytes.size();
        while (at < end) {
            // Up to the next text.
            for (; at < end && kKinds[static_cast<unsigned char>(*at)] != kWord; ++at) {
                spaceWaiting = anyText;
                m_side.spaceFirst = m_side.spaceFirst || !anyText;
            }
            if (at == end) {
                break;
            }
            // A run, up to the next line end: its lines are counted up to its start.
            if (inPiece) {
                CountTo(at);
            }
            m_runLine = m_side.line;
            if (spaceWaiting) {
                *out++ = ' ';
            }
            anyText = true;
            *out++ = *at++;
            // In it, the first space after a word is written as a space, the others not, all
            // without a branch; a space it ends in is taken back and waits for the next text.
            bool lastWasWord = true;
            for (; at < end; ++at) {
                const Kind kind = kKinds[static_cast<unsigned char>(*at)];
                if (kind == kLineEnd) {
                    break;
                }
                const bool word = kind == kWord;
                *out = word ? *at : ' ';
                out += word || lastWasWord ? 1 : 0;
                lastWasWord = word;
            }
            spaceWaiting = !lastWasWord;
            out -= spaceWaiting ? 1 : 0;
            Hand(out);
        }
        m_out = out;
        m_side.spaceWaiting = spaceWaiting;
        m_side.anyText = anyText;
        if (inPiece) {
            m_textEnd = end;
        }
    }

    // The piece has been read: the text ends, and the lines after its last text are counted.
    void Finish()
    {
        m_shown.text.resize(static_cast<std::size_t>(m_out - m_shown.text.data()));
        if (m_counted >= m_end) {
            return;
        }
        if (m_side.lastWasCr && *m_counted == '\n') {
            ++m_counted; // the end of the line that the CR before ended
            m_side.lastWasCr = false;
            if (m_counted == m_end) {
                return;
            }
        }
        // All but the last byte at many bytes a step; the last one here, a CR of it counted
        // now and its LF, if the next piece begins with one, passed over there.
        if (m_end - m_counted > 1) {
            m_side.line +=
                CountEditorLineEnds(m_counted, static_cast<std::size_t>(m_end - 1 - m_counted));
        }
        const char last = m_end[-1];
        m_side.line += last == '\r' || last == '\n';
        m_side.lastWasCr = last == '\r';
    }

private:
    static constexpr std::size_t kSlack = 8;
    // What a byte of text is to a browser.
    enum Kind : unsigned char { kWord, kSpace, kLineEnd };
    static constexpr auto kKinds = [] {
        std::array<Kind, 256> kinds{};
        for (const unsigned char byte : {' ', '\t', '\f'}) {
            kinds[byte] = kSpace;
        }
        kinds['\r'] = kLineEnd;
        kinds['\n'] = kLineEnd;
        return kinds;
    }();

    // Counts the line ends from the bytes counted to `to`, which lies before the piece's end
    // (where the byte there tells whether a CR before it ends a line of its own).
    void CountTo(const char* to)
    {
        if (m_counted >= to) {
            return; // nothing between: a CR before stays the last byte seen
        }
        if (m_side.lastWasCr && *m_counted == '\n') {
            ++m_counted;
        }
        if (m_counted < to) {
            m_side.line += CountEditorLineEnds(m_counted, static_cast<std::size_t>(to - m_counted));
        }
        m_side.lastWasCr = false;
        m_counted = to;
    }

    // The text up to `out`, since the last run, is a run of m_runLine.
    void Hand(const char* out)
    {
        const auto size = static_cast<std::size_t>(out - m_shown.text.data());
        if (size > m_handed) {
            m_shown.runs.push_back({static_cast<std::uint32_t>(size),
                                    static_cast<std::uint32_t>(m_runLine - m_firstLine)});
            m_side.shown += static_cast<std::int64_t>(size - m_handed);
            m_handed = size;
        }
    }

    // Room for `more` bytes of text at m_out.
    void MakeRoom(std::size_t more)
    {
        std::string& text = m_shown.text;
        const auto used = static_cast<std::size_t>(m_out - text.data());
        if (text.size() - used < more) {
            text.resize(used + more + kSlack);
            m_out = text.data() + used;
        }
    }

    Side& m_side;
    ShownText& m_shown;
    std::int64_t m_firstLine;
    std::size_t m_handed; // the text up to here is in runs
    const char* m_begin;
    const char* m_counted; // the bytes before it have their line ends counted
    const char* m_end;
    const char* m_textEnd; // the end of the last text told from the piece
    char* m_out;           // where the next text goes in m_shown.text
    std::int64_t m_runLine = 0; // the line of the run being given
};

TextCheck::TextCheck(int threads, std::size_t pieceSize)
    : m_pieceSize(std::clamp<std::size_t>(pieceSize, 1, kPieceSize))
{
    threads = std::clamp(threads, 0, static_cast<int>(kPiecesHeld));
    for (const SideIndex index : {kInput, kOutput}) {
        Stream& stream = m_streams[index];
        stream.pieces.resize(kPiecesHeld);
        try {
            for (int i = 0; i < threads; ++i) {
                stream.threads.emplace_back([this, index] { ReadPieces(index); });
            }
        } catch (const std::system_error&) {
            // The threads there are read all; without any, the side is read where handed.
        }
    }
}

TextCheck::~TextCheck()
{
    for (Stream& stream : m_streams) {
        {
            const std::lock_guard<std::mutex> lock(stream.mutex);
            stream.stopping = true;
            stream.finished = true;
        }
        stream.work.notify_all();
        stream.through.notify_all();
        for (std::thread& thread : stream.threads) {
            thread.join();
        }
    }
}

void TextCheck::TakeInput(std::string_view bytes)
{
    Take(kInput, bytes);
}

void TextCheck::TakeOutput(std::string_view bytes)
{
    Take(kOutput, bytes);
}

void TextCheck::Take(SideIndex index, std::string_view bytes)
{
    if (bytes.empty()) {
        return;
    }
    Stream& stream = m_streams[index];
    if (stream.threads.empty()) {
        ReadHere(index, bytes);
        return;
    }
    // The bytes fill the piece after the last one handed over, which goes once full.
    while (!bytes.empty()) {
        Piece* const piece = FreePiece(stream, stream.given);
        if (piece == nullptr) {
            return;
        }
        const std::size_t room = m_pieceSize - piece->bytes.size();
        piece->bytes.append(bytes.substr(0, room));
        bytes.remove_prefix(std::min(room, bytes.size()));
        if (piece->bytes.size() == m_pieceSize) {
            HandOver(stream, true);
        }
    }
}

void TextCheck::WatchChunk(std::int64_t number, std::string_view bytes, bool endsInput)
{
    Stream& stream = m_streams[kInput];
    Piece* const piece = FreePiece(stream, number);
    if (piece == nullptr) {
        return; // after Finish(): not part of the input
    }
    std::size_t start = 0;
    try {
        piece->bytes.assign(bytes);
        // Read ahead after its first ">" (in its first quarter), where a browser mostly reads
        // text next; the bytes before are read in its turn, on from the chunk before.
        const std::size_t end = number > 0 ? piece->bytes.find('>') : std::string::npos;
        if (end != std::string::npos && end < piece->bytes.size() / 4) {
            start = end + 1;
        }
    } catch (...) {
        piece->failed = true;
        KeepFailure();
    }
    {
        const std::lock_guard<std::mutex> lock(stream.mutex);
        piece->number = number;
        piece->start = start;
        piece->endsInput = endsInput;
        piece->state = PieceState::Given;
    }
    stream.work.notify_one();
}

void TextCheck::InputChunks(std::int64_t chunks)
{
    const std::lock_guard<std::mutex> lock(m_streams[kInput].mutex);
    m_streams[kInput].limit = chunks;
}

TextCheck::Piece* TextCheck::FreePiece(Stream& stream, std::int64_t number)
{
    // Its slot is free once the piece kPiecesHeld before it is through.
    Piece& piece = stream.pieces[static_cast<std::size_t>(number) % kPiecesHeld];
    std::unique_lock<std::mutex> lock(stream.mutex);
    stream.through.wait(lock, [&] {
        return stream.finished || stream.joined > number - static_cast<std::int64_t>(kPiecesHeld);
    });
    return stream.finished ? nullptr : &piece;
}

void TextCheck::HandOver(Stream& stream, bool full)
{
    Piece& piece = stream.pieces[static_cast<std::size_t>(stream.given) % kPiecesHeld];
    if (piece.bytes.empty()) {
        return;
    }
    if (full) {
        // It ends after its last ">" (in its last quarter), where a browser mostly reads text
        // next, so that the next piece, read as a page's start, is read right; what follows
        // begins the next piece.
        const std::string_view bytes = piece.bytes;
        const std::size_t end = bytes.rfind('>');
        if (end != std::string_view::npos && end + 1 < bytes.size() &&
            end >= bytes.size() / 4 * 3) {
            if (Piece* const next = FreePiece(stream, stream.given + 1)) {
                next->bytes.assign(bytes.substr(end + 1));
                piece.bytes.resize(end + 1);
            }
        }
    }
    {
        const std::lock_guard<std::mutex> lock(stream.mutex);
        piece.number = stream.given++;
        piece.start = 0;
        piece.state = PieceState::Given;
    }
    stream.work.notify_one();
}

void TextCheck::KeepFailure()
{
    const std::lock_guard<std::mutex> lock(m_failureMutex);
    if (m_failure == nullptr) {
        m_failure = std::current_exception();
    }
}

void TextCheck::ReadHere(SideIndex index, std::string_view bytes)
{
    Side& side = m_sides[index];
    ShownText& shown = m_here[index];
    // A piece at a time, which bounds the text kept.
    while (!bytes.empty()) {
        const std::string_view piece = bytes.substr(0, kPieceSize);
        bytes.remove_prefix(piece.size());
        shown.runs.clear();
        const std::int64_t firstLine = side.line;
        Reader reader(side, shown, piece);
        side.tokens.Read(piece, reader);
        reader.Finish();
        Tell(index, shown, firstLine, false);
    }
}

void TextCheck::ReadPieces(SideIndex index)
{
    Stream& stream = m_streams[index];
    const auto given = [&]() -> Piece* {
        Piece* first = nullptr;
        for (Piece& piece : stream.pieces) {
            if (piece.state == PieceState::Given && (first == nullptr || piece.number < first->number)) {
                first = &piece;
            }
        }
        return first;
    };
    std::unique_lock<std::mutex> lock(stream.mutex);
    for (;;) {
        Piece* piece = nullptr;
        stream.work.wait(lock, [&] { return (piece = given()) != nullptr || stream.stopping; });
        if (piece == nullptr) {
            return; // stopping, with nothing left to read
        }
        piece->state = PieceState::Reading;
        lock.unlock();
        if (!piece->failed) {
            try {
                // As the start of a page: a fresh tokenizer and a fresh count of lines and
                // spaces.
                const std::string_view ahead = std::string_view(piece->bytes).substr(piece->start);
                piece->read = Side();
                piece->shown.runs.clear();
                Reader reader(piece->read, piece->shown, ahead);
                piece->read.tokens.Read(ahead, reader);
                reader.Finish();
            } catch (...) {
                piece->failed = true;
                KeepFailure();
            }
        }
        lock.lock();
        piece->state = PieceState::Ready;
        if (stream.joining) {
            continue; // the thread that takes pieces through takes this one in its turn
        }
        // The pieces read go through in their order, on whichever thread gets there.
        stream.joining = true;
        for (;;) {
            Piece& next = stream.pieces[static_cast<std::size_t>(stream.joined) % kPiecesHeld];
            if (next.state != PieceState::Ready || next.number != stream.joined) {
                break;
            }
            // Not part of the page: what follows the piece that ends the input, and what is
            // past the chunks it is made of.
            const bool part = !stream.ended && (stream.limit < 0 || next.number < stream.limit);
            stream.ended = stream.ended || (part && next.endsInput);
            lock.unlock();
            if (part) {
                try {
                    Join(index, next);
                } catch (...) {
                    KeepFailure();
                }
            }
            next.bytes.clear();
            next.failed = false;
            next.endsInput = false;
            lock.lock();
            next.state = PieceState::Free;
            ++stream.joined;
            stream.through.notify_all();
        }
        stream.joining = false;
        stream.through.notify_all();
    }
}

void TextCheck::Join(SideIndex index, Piece& piece)
{
    if (piece.failed || piece.bytes.empty()) {
        return; // the failure is thrown by Finish(); an empty chunk read past the end
    }
    Side& side = m_sides[index];
    const std::string_view bytes = piece.bytes;
    if (piece.start > 0) {
        ReadHere(index, bytes.substr(0, piece.start)); // up to where it was read ahead
    }
    if (!side.tokens.InText()) {
        ReadHere(index, bytes.substr(piece.start)); // read as at a page's start, but it is not
        return;
    }
    const Side& read = piece.read;
    // Its lines count on from this side's line, where an LF that ends the CR before it is no
    // line end of its own; a space before its first text goes before it only after text.
    const bool lfAfterCr = side.lastWasCr && bytes[piece.start] == '\n';
    const std::int64_t firstLine = side.line - (lfAfterCr ? 1 : 0);
    const bool spaceBefore = side.spaceWaiting || (side.anyText && read.spaceFirst);
    Tell(index, piece.shown, firstLine, spaceBefore && read.anyText);
    side.tokens.Follow(read.tokens);
    side.line = firstLine + read.line - 1;
    side.lastWasCr = read.lastWasCr;
    side.shown += read.shown + (spaceBefore && read.anyText ? 1 : 0);
    side.spaceWaiting = read.anyText ? read.spaceWaiting : spaceBefore;
    side.anyText = side.anyText || read.anyText;
}

void TextCheck::Tell(SideIndex index, const ShownText& shown, std::int64_t firstLine,
                     bool spaceFirst)
{
    if (shown.runs.empty()) {
        return;
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    const std::string_view text = shown.text;
    const std::span<const ShownRun> runs = shown.runs;
    const auto lineOf = [&](std::size_t run) { return firstLine + runs[run].line; };
    if (spaceFirst) {
        Shown(index, " ", lineOf(0));
    }
    // Where they agree, many runs at a time: those that the held text covers are compared with
    // it at once, and where this side is ahead, the rest is held at once. Anything else (where
    // they part, where the held text would grow too large) a run at a time.
    std::size_t run = 0;
    std::size_t begin = 0;
    while (run < runs.size()) {
        if (m_done && (!m_difference || !m_sampleOpen[index])) {
            return; // nothing more of this side is wanted
        }
        const std::string_view held = Held();
        if (!m_done && m_ahead != index && !held.empty()) {
            std::size_t covered = run;
            while (covered < runs.size() && runs[covered].end - begin <= held.size()) {
                ++covered;
            }
            if (covered > run) {
                const std::size_t length = runs[covered - 1].end - begin;
                const char* const mine = text.data() + begin;
                std::size_t agreed = length;
                if (std::memcmp(mine, held.data(), length) != 0) {
                    // The runs before the one where they part agree; that one goes below.
                    agreed = static_cast<std::size_t>(
                        std::mismatch(mine, mine + length, held.data()).first - mine);
                    covered = run;
                    while (runs[covered].end - begin <= agreed) {
                        ++covered;
                    }
                }
                if (covered > run) {
                    Consume(runs[covered - 1].end - begin);
                    if (index == kInput) {
                        m_inputLine = lineOf(covered - 1);
                    }
                    run = covered;
                    begin = runs[covered - 1].end;
                    continue;
                }
            }
        } else if (!m_done && (m_ahead == index || held.empty()) &&
                   held.size() + (text.size() - begin) <= kMostAhead &&
                   m_marks.size() + (runs.size() - run) <= kMostMarks) {
            if (m_ahead != index) {
                m_marks.clear(); // the other side's lines, all matched
                m_ahead = index;
            }
            // The marks of the lines first, then the text in one piece.
            const std::int64_t heldEnd = m_heldStart + static_cast<std::int64_t>(held.size());
            std::int64_t lastLine = m_marks.empty() ? 0 : m_marks.back().line;
            bool anyMark = !m_marks.empty();
            for (std::size_t next = run; next < runs.size(); ++next) {
                const std::int64_t line = lineOf(next);
                if (!anyMark || lastLine != line) {
                    const std::size_t from = next == run ? begin : runs[next - 1].end;
                    m_marks.push_back({heldEnd + static_cast<std::int64_t>(from - begin), line});
                    lastLine = line;
                    anyMark = true;
                }
            }
            m_held.append(text.substr(begin));
            if (index == kInput) {
                m_inputLine = lineOf(runs.size() - 1);
            }
            return;
        }
        Shown(index, text.substr(begin, runs[run].end - begin), lineOf(run));
        begin = runs[run].end;
        ++run;
    }
}

void TextCheck::Consume(std::size_t length)
{
    // Taken from the front by an offset, and moved only now and then: the side behind takes a
    // line at a time from what may be megabytes.
    m_heldUsed += length;
    if (m_heldUsed == m_held.size()) {
        m_held.clear();
        m_heldUsed = 0;
    } else if (m_heldUsed >= 64 * 1024 && m_heldUsed >= m_held.size() / 2) {
        m_held.erase(0, m_heldUsed);
        m_heldUsed = 0;
    }
    m_heldStart += static_cast<std::int64_t>(length);
    while (m_marks.size() > 1 && m_marks[1].at <= m_heldStart) {
        m_marks.pop_front();
    }
}

void TextCheck::Shown(SideIndex index, std::string_view text, std::int64_t line)
{
    if (index == kInput) {
        m_inputLine = line;
    }
    if (m_done) {
        if (m_difference) {
            ExtendSample(index, text, line);
        }
        return;
    }
    if (Held().empty() && m_ahead != index) {
        m_marks.clear(); // the other side's lines, all matched
        m_ahead = index;
    }
    if (m_ahead == index) {
        Hold(text, line);
        return;
    }
    // The other side is ahead: this text must be what it holds.
    const std::string_view held = Held();
    const std::size_t common = std::min(text.size(), held.size());
    const auto mine = std::mismatch(text.begin(), text.begin() + common, held.begin()).first;
    if (mine != text.begin() + common) {
        const std::size_t at = static_cast<std::size_t>(mine - text.begin());
        Found(index, line, text.substr(at), at);
        return;
    }
    Consume(common);
    if (common < text.size()) {
        m_marks.clear();
        m_ahead = index;
        Hold(text.substr(common), line);
    }
}

void TextCheck::Hold(std::string_view text, std::int64_t line)
{
    const std::int64_t at = m_heldStart + static_cast<std::int64_t>(Held().size());
    const bool newLine = m_marks.empty() || m_marks.back().line != line;
    if (Held().size() + text.size() > kMostAhead || (newLine && m_marks.size() >= kMostMarks)) {
        m_done = true;
        m_unchecked = m_inputLine;
        m_held.clear();
        m_heldUsed = 0;
        m_marks.clear();
        return;
    }
    if (newLine) {
        m_marks.push_back({at, line});
    }
    m_held.append(text);
}

std::size_t TextCheck::HeldMark(std::int64_t at) const
{
    std::size_t found = 0;
    for (std::size_t i = 0; i < m_marks.size() && m_marks[i].at <= at; ++i) {
        found = i;
    }
    return found;
}

void TextCheck::Found(SideIndex behind, std::int64_t behindLine, std::string_view behindText,
                      std::size_t heldAt)
{
    TextDifference difference;
    // The line of each where they part, and what each shows from there on that line.
    const std::int64_t at = m_heldStart + static_cast<std::int64_t>(heldAt);
    std::int64_t heldLine = 1;
    std::string_view held = Held().substr(heldAt);
    if (!m_marks.empty()) {
        const std::size_t mark = HeldMark(at);
        heldLine = m_marks[mark].line;
        if (mark + 1 < m_marks.size()) {
            held = held.substr(0, static_cast<std::size_t>(m_marks[mark + 1].at - at));
        }
    }
    const auto sample = [](std::string_view text) {
        return std::string(text.substr(0, std::min(kSampleLength, text.size())));
    };
    if (behind == kInput) {
        difference.inputLine = behindLine;
        difference.inputSample = sample(behindText);
        difference.outputLine = heldLine;
        difference.outputSample = sample(held);
    } else {
        difference.inputLine = heldLine;
        difference.inputSample = sample(held);
        difference.outputLine = behindLine;
        difference.outputSample = sample(behindText);
    }
    m_difference = difference;
    // Each sample goes on with what its side shows later on the same line: the side behind
    // has shown no more yet, nor has the side ahead where its held text ends on that line.
    m_sampleLine[behind] = behindLine;
    m_sampleOpen[behind] = true;
    const SideIndex ahead = behind == kInput ? kOutput : kInput;
    m_sampleLine[ahead] = heldLine;
    m_sampleOpen[ahead] = held.size() == Held().size() - heldAt;
    m_done = true;
    m_held.clear();
    m_heldUsed = 0;
    m_marks.clear();
}

void TextCheck::ExtendSample(SideIndex index, std::string_view text, std::int64_t line)
{
    if (!m_sampleOpen[index]) {
        return;
    }
    if (line != m_sampleLine[index]) {
        m_sampleOpen[index] = false;
        return;
    }
    std::string& sample = index == kInput ? m_difference->inputSample : m_difference->outputSample;
    sample.append(text.substr(0, kSampleLength - std::min(kSampleLength, sample.size())));
    m_sampleOpen[index] = sample.size() < kSampleLength;
}

void TextCheck::Finish()
{
    for (Stream& stream : m_streams) {
        if (!stream.threads.empty() && stream.limit < 0) {
            HandOver(stream, false); // the last piece that Take() filled
        }
        std::unique_lock<std::mutex> lock(stream.mutex);
        const std::int64_t pieces = stream.limit >= 0 ? stream.limit : stream.given;
        // Once through, and no thread takes one through now: one that does later finds
        // InputChunks()'s limit, and takes nothing more.
        stream.through.wait(lock, [&] { return stream.joined >= pieces && !stream.joining; });
        // Nothing more is taken: a chunk read ahead past the input's end is let go.
        stream.finished = true;
        lock.unlock();
        stream.through.notify_all();
    }
    const std::lock_guard<std::mutex> failureLock(m_failureMutex);
    if (m_failure != nullptr) {
        std::rethrow_exception(m_failure);
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_done && !Held().empty()) {
        // One side shows text that the other never came to.
        const SideIndex behind = m_ahead == kInput ? kOutput : kInput;
        Found(behind, m_sides[behind].line, {}, 0);
    }
    if (m_difference) {
        // A sample begins where the two part: a space there is where they part, not text.
        for (std::string* sample : {&m_difference->inputSample, &m_difference->outputSample}) {
            if (!sample->empty() && sample->front() == ' ') {
                sample->erase(0, 1);
            }
        }
        // Which shows more, all told: whatever the order the two came in.
        const std::int64_t input = m_sides[kInput].shown;
        const std::int64_t output = m_sides[kOutput].shown;
        m_difference->kind = input > output   ? TextDifference::Kind::Lost
                             : input < output ? TextDifference::Kind::Gained
                                              : TextDifference::Kind::Changed;
    }
}

} // namespace vendrik
