#include "engine/page/TextCheck.h"

#include "engine/base/CountByte.h"
#include "engine/page/HtmlTokenizerRead.h"

#include <algorithm>

namespace vendrik {
namespace {

bool IsSpace(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f';
}

} // namespace

std::string TextDifferenceReason(const TextDifference& difference)
{
    const char* const what = difference.kind == TextDifference::Kind::Lost     ? "less"
                             : difference.kind == TextDifference::Kind::Gained ? "more"
                                                                               : "other";
    return std::string("a browser would show ") + what + " text than of the input, from input line " +
           std::to_string(difference.inputLine) + " (output line " +
           std::to_string(difference.outputLine) + ")";
}

// Hears the text of a piece from the tokenizer, counts the lines up to it, runs its spaces
// together and hands it on a line at a time.
class TextCheck::Reader : public TokenReader {
public:
    Reader(TextCheck& check, SideIndex index, std::string_view piece)
        : m_check(check), m_index(index), m_side(check.m_sides[index]), m_begin(piece.data()),
          m_counted(piece.data()), m_end(piece.data() + piece.size())
    {
    }

    void Text(std::string_view bytes)
    {
        // A "<" that turned out to be text may be told from a piece before: nothing to count.
        const bool inPiece = bytes.data() >= m_begin && bytes.data() + bytes.size() <= m_end;
        if (inPiece) {
            CountTo(bytes.data());
        }
        std::string& run = m_run;
        run.clear();
        for (const char byte : bytes) {
            if (IsSpace(byte)) {
                m_side.spaceWaiting = m_side.anyText;
                if (byte == '\r' || (byte == '\n' && !m_side.lastWasCr)) {
                    Hand();
                    ++m_side.line;
                }
                m_side.lastWasCr = byte == '\r';
                continue;
            }
            m_side.lastWasCr = false;
            if (m_side.spaceWaiting) {
                run.push_back(' ');
                m_side.spaceWaiting = false;
            }
            run.push_back(byte);
            m_side.anyText = true;
        }
        Hand();
        if (inPiece) {
            m_counted = bytes.data() + bytes.size();
        }
    }

    // The piece has been read: the lines after its last text are counted.
    void Finish()
    {
        if (m_counted >= m_end) {
            return;
        }
        if (m_side.lastWasCr && *m_counted == '\n') {
            ++m_counted;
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
    // Counts the line ends from the bytes counted to `to`, which lies before the piece's end.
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

    void Hand()
    {
        if (!m_run.empty()) {
            m_check.Shown(m_index, m_run, m_side.line);
            m_side.shown += static_cast<std::int64_t>(m_run.size());
            m_run.clear();
        }
    }

    TextCheck& m_check;
    SideIndex m_index;
    Side& m_side;
    const char* m_begin;
    const char* m_counted; // the bytes before it have their line ends counted
    const char* m_end;
    std::string m_run;
};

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
    Reader reader(*this, index, bytes);
    m_sides[index].tokens.Read(bytes, reader);
    reader.Finish();
}

void TextCheck::Shown(SideIndex index, std::string_view text, std::int64_t line)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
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
    // Taken from the front by an offset, and moved only now and then: the side behind takes a
    // line at a time from what may be megabytes.
    m_heldUsed += common;
    if (m_heldUsed == m_held.size()) {
        m_held.clear();
        m_heldUsed = 0;
    } else if (m_heldUsed >= 64 * 1024 && m_heldUsed >= m_held.size() / 2) {
        m_held.erase(0, m_heldUsed);
        m_heldUsed = 0;
    }
    m_heldStart += static_cast<std::int64_t>(common);
    while (m_marks.size() > 1 && m_marks[1].at <= m_heldStart) {
        m_marks.pop_front();
    }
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
