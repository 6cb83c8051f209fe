#include "headers/HeaderText.h"

namespace vendrik {

namespace {

std::string_view UpToFirstNul(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

// Calls `onLine` with each line of `text` (without its line end), the last one included even
// when it is empty. CR LF, a lone CR and a lone LF each end a line.
template <typename OnLine>
void ForEachLine(std::string_view text, OnLine onLine)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            continue;
        }
        onLine(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        }
        start = i + 1;
    }
    onLine(text.substr(start));
}

} // namespace

const HeaderList& DefaultHeaders()
{
    static const HeaderList headers = {
        "style=", "class=", "<span", "</span", "<o:p", "</o:p",
        "x:num",  "<!",     "<style", "</style", "x:str=\"", "x:str",
    };
    return headers;
}

const HeaderList& RecommendedHeaders()
{
    static const HeaderList headers = [] {
        HeaderList list = {
            // Whole comments and style elements first, with everything hidden in them.
            "<!--...-->", "<style...</style>",
            // What only the office program reads: links to its helper files, the tags that name
            // the program, its XML name spaces, and the fonts it pins. The charset's
            // <meta http-equiv=Content-Type ...> stays: the page is read in its encoding by it.
            "<link", "<meta name=ProgId", "<meta name=Generator", "<meta name=Originator",
            "xmlns:v=", "xmlns:o=", "xmlns:w=", "xmlns:x=", "xmlns:m=", "<font", "</font",
        };
        list.insert(list.end(), DefaultHeaders().begin(), DefaultHeaders().end());
        return list;
    }();
    return headers;
}

bool AdvisesCompleteCleaning(const HeaderList& headers, const CleaningOptions& options)
{
    return !(options.keepLineEnds && options.repeat && headers == RecommendedHeaders());
}

std::string NormalizeLineBreaks(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + text.size() / 8);
    bool first = true;
    ForEachLine(UpToFirstNul(text), [&](std::string_view line) {
        if (!first) {
            result += "\r\n";
        }
        first = false;
        result += line;
    });
    return result;
}

HeaderList HeaderListFromText(std::string_view text)
{
    HeaderList headers;
    ForEachLine(UpToFirstNul(text), [&](std::string_view line) { headers.emplace_back(line); });
    if (headers.back().empty()) {
        headers.pop_back();
    }
    return headers;
}

} // namespace vendrik
