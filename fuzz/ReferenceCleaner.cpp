#include "ReferenceCleaner.h"

#include <vector>

namespace vendrik::fuzz {
namespace {

// The input's lines: up to its first byte 26; a line ends at CR, and an LF right after the CR
// belongs to the line end.
class Lines {
public:
    explicit Lines(std::string_view input) : m_input(input.substr(0, input.find('\x1a'))) {}

    bool AtEnd() const { return m_next >= m_input.size(); }

    std::string ReadLine()
    {
        std::size_t end = m_input.find('\r', m_next);
        if (end == std::string_view::npos) {
            end = m_input.size();
        }
        std::string line(m_input.substr(m_next, end - m_next));
        m_next = end + 1;
        if (m_next < m_input.size() && m_input[m_next] == '\n') {
            ++m_next;
        }
        return line;
    }

private:
    std::string_view m_input;
    std::size_t m_next = 0;
};

bool EndsWith(const std::string& text, char c)
{
    return !text.empty() && text.back() == c;
}

std::string CleanOneLine(std::string s, const HeaderList& headers, Lines& lines)
{
    for (const std::string& header : headers) {
        const std::size_t p = header.empty() ? std::string::npos : s.find(header);
        if (p == std::string::npos) {
            continue;
        }
        const std::string kept = s.substr(0, p);
        std::string rest = s.substr(p + header.size());

        char end = 0; // 0: nothing is removed beyond the header
        bool unquoted = false;
        if (header.front() == '<') {
            end = '>';
        } else if (EndsWith(header, '"') || EndsWith(header, '\'')) {
            end = header.back();
        } else if (EndsWith(header, '=')) {
            if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
                end = rest.front();
                rest.erase(0, 1);
            } else {
                unquoted = true;
                const std::size_t space = rest.find(' ');
                const std::size_t angle = rest.find('>');
                // A space ends the value only when it comes before a ">", or when the line
                // has neither; otherwise the value runs to the ">".
                const bool both = space != std::string::npos && angle != std::string::npos;
                const bool neither = space == std::string::npos && angle == std::string::npos;
                end = (both && space < angle) || neither ? ' ' : '>';
            }
        }
        if (end == 0) {
            s = kept + rest;
            continue;
        }
        while (!lines.AtEnd() && rest.find(end) == std::string::npos) {
            rest = lines.ReadLine();
        }
        const std::size_t q = rest.find(end);
        if (q == std::string::npos) {
            s = kept;
        } else if (unquoted && end == '>') {
            s = kept + rest.substr(q);
        } else {
            s = kept + rest.substr(q + 1);
        }
    }
    return s;
}

struct Block {
    std::string start;
    std::string end;
};

// `text` without the spans of `blocks`: again and again, the START that comes first (the
// first listed on a tie) and the first END of its entry after it go, with all between; a START
// without an END takes the rest.
std::string RemoveBlocks(const std::string& text, const std::vector<Block>& blocks)
{
    std::string result;
    std::size_t from = 0;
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
            return result + text.substr(from);
        }
        result += text.substr(from, first - from);
        const std::size_t end = text.find(opening->end, first + opening->start.size());
        if (end == std::string::npos) {
            return result;
        }
        from = end + opening->end.size();
    }
}

} // namespace

std::string ReferenceClean(std::string_view input, const HeaderList& headers)
{
    // A header with text on both sides of its first "..." is a block entry.
    std::vector<Block> blocks;
    HeaderList lineHeaders;
    for (const std::string& header : headers) {
        const std::size_t dots = header.find("...");
        if (dots != std::string::npos && dots > 0 && dots + 3 < header.size()) {
            blocks.push_back({header.substr(0, dots), header.substr(dots + 3)});
        } else {
            lineHeaders.push_back(header);
        }
    }
    std::string text(input.substr(0, input.find('\x1a')));
    if (!blocks.empty()) {
        text = RemoveBlocks(text, blocks);
    }

    std::string output;
    Lines lines(text);
    while (!lines.AtEnd()) {
        output += CleanOneLine(lines.ReadLine(), lineHeaders, lines) + "\r\n";
    }
    return output;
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
