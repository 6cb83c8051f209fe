#include "ReferenceCleaner.h"

namespace vendrik::fuzz {
namespace {

// Text whose every byte knows the input line it came from.
struct Text {
    std::string bytes;
    std::vector<std::int64_t> lines;

    Text Sub(std::size_t from, std::size_t count = std::string::npos) const
    {
        if (from >= bytes.size()) {
            return {};
        }
        count = std::min(count, bytes.size() - from);
        return {bytes.substr(from, count),
                std::vector<std::int64_t>(lines.begin() + static_cast<std::ptrdiff_t>(from),
                                          lines.begin() + static_cast<std::ptrdiff_t>(from + count))};
    }
    Text operator+(const Text& other) const
    {
        Text joined = *this;
        joined.bytes += other.bytes;
        joined.lines.insert(joined.lines.end(), other.lines.begin(), other.lines.end());
        return joined;
    }
};

struct Line {
    Text text;
    std::string end;
};

// The input's lines. Classic: up to the first byte 26; a line ends at CR, and an LF right after
// the CR belongs to the line end. Keeping line ends: a line ends at CR LF, CR or LF, and a
// byte 26 is a byte like any other.
class Lines {
public:
    Lines(std::string_view input, const std::vector<std::int64_t>& lines, bool keepLineEnds)
        : m_keep(keepLineEnds)
    {
        const std::size_t size = keepLineEnds ? input.size() : std::min(input.find('\x1a'), input.size());
        m_input = {std::string(input.substr(0, size)),
                   std::vector<std::int64_t>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(size))};
    }

    bool AtEnd() const { return m_next >= m_input.bytes.size(); }
    bool KeepsLineEnds() const { return m_keep; }

    Line ReadLine()
    {
        const std::string_view ends = m_keep ? std::string_view("\r\n") : std::string_view("\r");
        std::size_t end = m_input.bytes.find_first_of(ends, m_next);
        if (end == std::string::npos) {
            end = m_input.bytes.size();
        }
        Line line{m_input.Sub(m_next, end - m_next), ""};
        m_next = end;
        if (m_next < m_input.bytes.size()) {
            line.end = m_input.bytes.substr(m_next, 1);
            ++m_next;
            if (line.end == "\r" && m_next < m_input.bytes.size() && m_input.bytes[m_next] == '\n') {
                line.end = "\r\n";
                ++m_next;
            }
        }
        return line;
    }

private:
    Text m_input;
    std::size_t m_next = 0;
    bool m_keep;
};

bool EndsWith(const std::string& text, char c)
{
    return !text.empty() && text.back() == c;
}

bool IsSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

// `kept` followed by `after`. Keeping line ends, when `kept` stops inside a tag (its last "<"
// comes after its last ">") and the spaces and tabs where the two meet are followed by ">" or
// "/>", those spaces and tabs go, unless "/>" follows and the word before them is an unquoted
// attribute value (it has an "=" whose next byte, if any, is no quote).
Text Join(const Text& kept, const Text& after, bool keepLineEnds)
{
    Text joined = kept + after;
    if (!keepLineEnds) {
        return joined;
    }
    bool inTag = false;
    for (const char c : kept.bytes) {
        if (c == '<') {
            inTag = true;
        } else if (c == '>') {
            inTag = false;
        }
    }
    if (!inTag) {
        return joined;
    }
    const std::string& b = joined.bytes;
    std::size_t first = kept.bytes.size();
    while (first > 0 && IsSpaceOrTab(b[first - 1])) {
        --first;
    }
    std::size_t last = kept.bytes.size();
    while (last < b.size() && IsSpaceOrTab(b[last])) {
        ++last;
    }
    if (first == last) {
        return joined;
    }
    const bool angle = last < b.size() && b[last] == '>';
    const bool slashAngle = last + 1 < b.size() && b[last] == '/' && b[last + 1] == '>';
    if (!angle && !slashAngle) {
        return joined;
    }
    if (slashAngle) {
        std::size_t wordStart = first;
        while (wordStart > 0 && !IsSpaceOrTab(b[wordStart - 1])) {
            --wordStart;
        }
        const std::string word = b.substr(wordStart, first - wordStart);
        const std::size_t equals = word.find('=');
        if (equals != std::string::npos) {
            const bool quoted = equals + 1 < word.size() &&
                                (word[equals + 1] == '"' || word[equals + 1] == '\'');
            if (!quoted) {
                return joined;
            }
        }
    }
    return joined.Sub(0, first) + joined.Sub(last);
}

// Cleans one line; `end` becomes the line end of the last line read for it.
Text CleanOneLine(Text s, std::string& end, const HeaderList& headers, Lines& lines,
                  ReferencePass& pass)
{
    for (std::size_t h = 0; h < headers.size(); ++h) {
        const std::string& header = headers[h];
        const std::size_t p = header.empty() ? std::string::npos : s.bytes.find(header);
        if (p == std::string::npos) {
            continue;
        }
        ++pass.removed[h];
        const Text kept = s.Sub(0, p);
        const std::int64_t startLine = s.lines[p];
        Text rest = s.Sub(p + header.size());

        char stop = 0; // 0: nothing is removed beyond the header
        bool unquoted = false;
        if (header.front() == '<') {
            stop = '>';
        } else if (EndsWith(header, '"') || EndsWith(header, '\'')) {
            stop = header.back();
        } else if (EndsWith(header, '=')) {
            const bool valueOnTheLine = !rest.bytes.empty();
            // Keeping line ends, an "=" at the end of its line takes its value from the next
            // line with text, whose first byte then chooses the end.
            while (rest.bytes.empty() && lines.KeepsLineEnds() && !lines.AtEnd()) {
                Line next = lines.ReadLine();
                rest = next.text;
                end = next.end;
            }
            if (!rest.bytes.empty() && (rest.bytes.front() == '"' || rest.bytes.front() == '\'')) {
                stop = rest.bytes.front();
                rest = rest.Sub(1);
            } else if (lines.KeepsLineEnds() && valueOnTheLine) {
                // Keeping line ends, an unquoted value ends as in HTML: at a space or tab,
                // which goes with it, at a ">", which stays, or at the end of its line.
                std::size_t q = 0;
                while (q < rest.bytes.size() && !IsSpaceOrTab(rest.bytes[q]) &&
                       rest.bytes[q] != '>') {
                    ++q;
                }
                if (q < rest.bytes.size() && rest.bytes[q] != '>') {
                    ++q;
                }
                s = Join(kept, rest.Sub(q), lines.KeepsLineEnds());
                continue;
            } else {
                unquoted = true;
                const std::size_t space = rest.bytes.find(' ');
                const std::size_t angle = rest.bytes.find('>');
                // A space ends the value only when it comes before a ">", or when the line
                // has neither; otherwise the value runs to the ">".
                const bool both = space != std::string::npos && angle != std::string::npos;
                const bool neither = space == std::string::npos && angle == std::string::npos;
                stop = (both && space < angle) || neither ? ' ' : '>';
            }
        }
        const bool keep = lines.KeepsLineEnds();
        if (stop == 0) {
            s = Join(kept, rest, keep);
            continue;
        }
        while (!lines.AtEnd() && rest.bytes.find(stop) == std::string::npos) {
            Line next = lines.ReadLine();
            rest = next.text;
            end = next.end;
        }
        const std::size_t q = rest.bytes.find(stop);
        if (q == std::string::npos) {
            s = kept;
            pass.runaways.push_back({header, stop, startLine});
        } else if (unquoted && stop == '>') {
            s = Join(kept, rest.Sub(q), keep);
        } else {
            s = Join(kept, rest.Sub(q + 1), keep);
        }
    }
    return s;
}

std::int64_t CountOccurrences(const std::string& text, const std::string& header)
{
    std::int64_t count = 0;
    if (header.empty()) {
        return 0;
    }
    for (std::size_t at = text.find(header); at != std::string::npos;
         at = text.find(header, at + header.size())) {
        ++count;
    }
    return count;
}

} // namespace

ReferencePass ReferenceCleanPass(std::string_view input,
                                 const std::vector<std::int64_t>& inputLines,
                                 const HeaderList& headers, bool keepLineEnds)
{
    ReferencePass pass;
    pass.removed.assign(headers.size(), 0);
    pass.left.assign(headers.size(), 0);
    Lines lines(input, inputLines, keepLineEnds);
    while (!lines.AtEnd()) {
        Line line = lines.ReadLine();
        std::string end = line.end;
        const Text cleaned = CleanOneLine(line.text, end, headers, lines, pass);
        if (!keepLineEnds) {
            end = "\r\n";
        }
        pass.output += cleaned.bytes + end;
        pass.outputLines.insert(pass.outputLines.end(), cleaned.lines.begin(), cleaned.lines.end());
        // A line end belongs to no line of the text; it reads back as a line end only.
        pass.outputLines.insert(pass.outputLines.end(), end.size(), 0);
        for (std::size_t h = 0; h < headers.size(); ++h) {
            pass.left[h] += CountOccurrences(cleaned.bytes, headers[h]);
        }
    }
    return pass;
}

std::vector<std::int64_t> EditorLines(std::string_view input)
{
    std::vector<std::int64_t> lines;
    lines.reserve(input.size());
    std::int64_t line = 1;
    for (std::size_t i = 0; i < input.size(); ++i) {
        lines.push_back(line);
        const bool crBeforeLf = input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n';
        if ((input[i] == '\r' && !crBeforeLf) || input[i] == '\n') {
            ++line;
        }
    }
    return lines;
}

ReferenceBlocks ReferenceBlockPass(std::string_view input, const HeaderList& headers,
                                   bool keepLineEnds)
{
    struct Block {
        std::size_t index;
        std::string start;
        std::string end;
    };
    ReferenceBlocks result;
    result.lineHeaders = headers;
    result.spans.assign(headers.size(), 0);
    std::vector<Block> blocks;
    for (std::size_t h = 0; h < headers.size(); ++h) {
        const std::size_t dots = headers[h].find("...");
        if (dots != std::string::npos && dots > 0 && dots + 3 < headers[h].size()) {
            blocks.push_back({h, headers[h].substr(0, dots), headers[h].substr(dots + 3)});
            result.lineHeaders[h].clear();
        }
    }
    const std::string text(keepLineEnds ? input : input.substr(0, input.find('\x1a')));
    const std::vector<std::int64_t> lines = EditorLines(input);
    result.any = !blocks.empty();

    // Again and again: the START that comes first (the first listed on a tie) and the first
    // END of its entry after it go, with all between; a START without an END takes the rest.
    std::size_t from = 0;
    const auto keep = [&](std::size_t until) {
        result.output += text.substr(from, until - from);
        result.outputLines.insert(result.outputLines.end(), lines.begin() + static_cast<std::ptrdiff_t>(from),
                                  lines.begin() + static_cast<std::ptrdiff_t>(until));
    };
    for (;;) {
        std::size_t first = std::string::npos;
        const Block* opening = nullptr;
        for (const Block& block : blocks) {
            const std::size_t at = text.find(block.start, from);
            if (at < first) {
                first = at;
                opening = &block;
            }
        }
        if (opening == nullptr) {
            keep(text.size());
            break;
        }
        keep(first);
        ++result.spans[opening->index];
        const std::size_t end = text.find(opening->end, first + opening->start.size());
        if (end == std::string::npos) {
            result.runaways.push_back({headers[opening->index], 0, lines[first], opening->end});
            break;
        }
        from = end + opening->end.size();
    }
    return result;
}

std::string ReferenceClean(std::string_view input, const HeaderList& headers)
{
    const ReferenceBlocks blocks = ReferenceBlockPass(input, headers, false);
    return ReferenceCleanPass(blocks.output, blocks.outputLines, blocks.lineHeaders, false).output;
}

std::string WithCrLfLineEnds(std::string_view input)
{
    const std::string_view text = input.substr(0, input.find('\x1a'));
    std::string output;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            output += text[i];
            continue;
        }
        output += "\r\n";
        if (i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        }
    }
    if (!text.empty() && text.back() != '\r' && !text.ends_with("\r\n")) {
        output += "\r\n";
    }
    return output;
}

} // namespace vendrik::fuzz
