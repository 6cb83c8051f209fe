#pragma once

#include "engine/page/HtmlTokenizer.h"
#include "engine/page/TextDifference.h"
#include "engine/reading/ChunkWatcher.h"

#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vendrik {

// Compares the text that a browser shows of the input with that of the output, as both go by:
// the bytes outside tags, comments, bogus comments and the raw text of style sheets, scripts,
// titles and text boxes, as HtmlTokenizer reads them, with every run of spaces, tabs and line
// ends taken as one space (a browser shows them so, and the classic run writes its line ends
// anew). Cleaning only takes markup out, so the two must be the same; where a removal made a
// browser read what follows another way (a style sheet's opener gone, a comment's end gone),
// they differ, and Difference() says where.
//
// The input's bytes and the output's may come on two threads, each in order: TakeInput() on
// one and TakeOutput() on another. What one side shows ahead of the other is held until the
// other gets there, at most kMostAhead bytes of text: a side that runs further ahead (a line of
// more text than that, cleaned only once it is read whole) ends the check, and Unchecked() says
// from which input line on it was not checked; so does one that holds more than kMostMarks
// lines. Memory: at most kMostAhead bytes of text and kMostMarks marks of 16 bytes, 20 MiB.
//
// With reading threads, each side's bytes are copied in pieces of at most kPieceSize, each cut
// after a ">", and each piece is read on one of the side's threads at once with the others, as
// if it began a page; in their order, a piece whose bytes before end in text (as most do: an
// office page's text lies between its tags) goes on from there as read, any other is read
// again from the state those bytes leave. The side that hands them over only copies them, and
// waits where kPiecesHeld pieces are not through yet. The input may also come as the chunks
// that a chunk source's workers read, each copied on its worker (WatchChunk()), read ahead
// from after its first ">" and, in order, the bytes before that on from the chunk before.
// Memory besides: for each side kPiecesHeld pieces, of their bytes, their text and 8 bytes a
// line of it, at most 12 MiB for both.
class TextCheck final : public ChunkWatcher {
public:
    static constexpr std::size_t kMostAhead = 16 * 1024 * 1024;
    static constexpr std::size_t kSampleLength = 40;
    static constexpr std::size_t kMostMarks = kMostAhead / 64;
    static constexpr std::size_t kPieceSize = 128 * 1024;
    static constexpr std::size_t kPiecesHeld = 8;

    // `threads`: the threads that read each side's pieces (see above), at most kPiecesHeld; 0,
    // or where none can be started, each side's bytes are read on the thread that hands them
    // over. `pieceSize`: the largest piece, at most kPieceSize (smaller ones for tests).
    explicit TextCheck(int threads = 0, std::size_t pieceSize = kPieceSize);
    // Ends the threads, once done with what they were handed.
    ~TextCheck() override;
    TextCheck(const TextCheck&) = delete;
    TextCheck& operator=(const TextCheck&) = delete;

    // The next bytes of the input, and of the output, as they are read and written.
    void TakeInput(std::string_view bytes);
    void TakeOutput(std::string_view bytes);
    // The input, where a chunk source reads it ahead on several threads, in place of
    // TakeInput(): its chunks, each once, in any order, on any thread (see ChunkWatcher), each
    // copied and read as a piece. Only with reading threads (ReadsOnThreads()).
    void WatchChunk(std::int64_t number, std::string_view bytes, bool endsInput) override;
    // Before Finish(), where the input came by WatchChunk(): it was the first `chunks`, which
    // Finish() waits for, and no more.
    void InputChunks(std::int64_t chunks);
    // Whether each side is read on threads of its own.
    bool ReadsOnThreads() const { return !m_streams[kInput].threads.empty(); }

    // Both have ended: text that one side shows and the other never came to is a difference.
    // Waits for the pieces still being read; what failed on a reading thread (a failed
    // allocation) is thrown here.
    void Finish();

    // After Finish(): the first difference, if any.
    const std::optional<TextDifference>& Difference() const { return m_difference; }
    // After Finish(): where the check stopped, as an input line, when a side ran too far
    // ahead; nullopt when the whole of both was checked.
    std::optional<std::int64_t> Unchecked() const { return m_unchecked; }

private:
    enum SideIndex { kInput = 0, kOutput = 1 };

    // Where a line of the held text begins: at held offset `at`, line `line` of its side.
    struct Mark {
        std::int64_t at;
        std::int64_t line;
    };

    // One side's tokenizer, with what it needs to give its text run together and its lines.
    struct Side {
        HtmlTokenizer tokens;
        bool spaceWaiting = false; // text ended in spaces: one space goes before the next text
        bool anyText = false;      // no space goes before the first text
        bool spaceFirst = false;   // a space came before the first text
        std::int64_t line = 1;
        bool lastWasCr = false;
        std::int64_t shown = 0; // bytes of text given so far, spaces run together
    };

    // What a side shows of some bytes, spaces run together, a run for each line that shows
    // any: where it ends in `text`, and its line, counted from the line the bytes began on.
    struct ShownRun {
        std::uint32_t end;
        std::uint32_t line;
    };
    struct ShownText {
        std::string text;
        std::vector<ShownRun> runs;
    };

    // A piece of a side's bytes, and what reading it from `start` on as a page of its own gave.
    enum class PieceState { Free, Given, Reading, Ready };
    struct Piece {
        std::string bytes;
        std::size_t start = 0;
        Side read;
        ShownText shown;
        PieceState state = PieceState::Free; // Ready: read, and waiting for its turn
        std::int64_t number = -1;
        bool endsInput = false; // the input ends in it (see WatchChunk())
        bool failed = false;
    };

    // The pieces of a side on their way, numbered from 0 in their order, and its threads.
    struct Stream {
        std::mutex mutex;
        std::condition_variable work;    // a piece was handed over, or the threads are to end
        std::condition_variable through; // a piece is through
        std::vector<Piece> pieces;       // piece n in pieces[n % kPiecesHeld]
        std::int64_t given = 0;          // pieces handed over in order, by Take()
        std::int64_t limit = -1;         // the pieces of the side, where told (InputChunks())
        std::int64_t joined = 0;         // pieces through
        bool joining = false;            // a thread takes pieces through, in order
        bool ended = false;              // a piece through ended the input
        bool finished = false;           // Finish() is through: nothing more is taken
        bool stopping = false;
        std::vector<std::thread> threads;
    };

    // Tells a side's text to a ShownText, with the line each run is on.
    class Reader;

    void Take(SideIndex index, std::string_view bytes);
    // The place of piece `number` of `stream`, once the one before it there is through;
    // nullptr after Finish().
    static Piece* FreePiece(Stream& stream, std::int64_t number);
    // Keeps what a reading thread caught, for Finish() to throw.
    void KeepFailure();
    // Hands the piece being filled over to the threads; where `full`, it may leave its end to
    // the next piece.
    void HandOver(Stream& stream, bool full);
    // Reads `bytes` of side `index` here, from where it stands, and tells the check.
    void ReadHere(SideIndex index, std::string_view bytes);
    // On side `index`'s threads: reads pieces, and takes those read through in order.
    void ReadPieces(SideIndex index);
    // Takes piece `piece`, read as a page of its own, on from where side `index` stands.
    void Join(SideIndex index, Piece& piece);
    // Tells the check what side `index` shows: the runs of `shown`, whose lines count from
    // `firstLine`, after a space where `spaceFirst`.
    void Tell(SideIndex index, const ShownText& shown, std::int64_t firstLine, bool spaceFirst);

    // `text` (spaces run together) of side `index`, beginning on line `line`.
    void Shown(SideIndex index, std::string_view text, std::int64_t line);
    // The side behind has shown the first `length` bytes of the held text.
    void Consume(std::size_t length);
    // Holds `text` of the side ahead (m_ahead), which it shows on line `line`.
    void Hold(std::string_view text, std::int64_t line);
    // The mark of the held text's line at held offset `at`.
    std::size_t HeldMark(std::int64_t at) const;
    // The two part: side `behind` shows `behindText` on its line `behindLine` where the held
    // text, from m_held[heldAt] on, shows something else (or nothing).
    void Found(SideIndex behind, std::int64_t behindLine, std::string_view behindText,
               std::size_t heldAt);
    // After Found(): what side `index` shows next, on line `line`, goes on its sample while
    // that is on the line where the two part and shorter than kSampleLength.
    void ExtendSample(SideIndex index, std::string_view text, std::int64_t line);

    // Each side's state: changed only by the one thread that reads or joins its bytes.
    Side m_sides[2];
    ShownText m_here[2]; // what ReadHere() gives, kept for its memory
    std::size_t m_pieceSize;
    std::mutex m_failureMutex;
    std::exception_ptr m_failure; // the first failure on a reading thread

    // What the two sides tell, under m_mutex.
    std::mutex m_mutex;
    // What the side ahead (m_ahead) shows that the other has not come to yet.
    SideIndex m_ahead = kInput;
    // What is held is m_held from m_heldUsed on.
    std::string_view Held() const { return std::string_view(m_held).substr(m_heldUsed); }
    std::string m_held;
    std::size_t m_heldUsed = 0;
    std::int64_t m_heldStart = 0; // held offset of Held()[0], counted from the first held byte
    std::deque<Mark> m_marks;
    bool m_done = false; // a difference was found, or the check stopped
    std::int64_t m_inputLine = 1; // the line of the input's latest text
    std::optional<TextDifference> m_difference;
    std::int64_t m_sampleLine[2] = {};
    bool m_sampleOpen[2] = {};
    std::optional<std::int64_t> m_unchecked;

    // Last: their threads end before what they use goes.
    Stream m_streams[2];
};

} // namespace vendrik
