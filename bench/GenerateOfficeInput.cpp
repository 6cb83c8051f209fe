// Writes large inputs for the benchmark.
//
// Office-like HTML: documents as a word processor and a spreadsheet save them as web pages, with
// lines wrapped near 76 columns, so that tags and quoted values run over to the next line as in
// real exports. Header lists: many generated headers that look like office clutter. Near
// matches: one long header and lines that almost hold it, the worst case of a plain search.
//
// Usage:
//   vendrik-bench-input SIZE_MIB OUTPUT [KIND]
//       KIND: mixed (default; word-processor and spreadsheet documents in turn, CR LF), word,
//       spreadsheet, or lf (mixed with LF line ends, which a default run reads as one line).
//       The output is at least SIZE_MIB MiB; the same arguments always give the same bytes.
//   vendrik-bench-input --headers COUNT OUTPUT
//       COUNT generated headers, most of which never occur, then the twelve default headers.
//   vendrik-bench-input --near SIZE_MIB OUTPUT HEADERS_OUTPUT
//       Lines of 1 MiB that nearly hold a 64 KiB header at every position, and a header list
//       with that one header.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::vector<std::string_view> kWords = {
    "the",     "report",  "of",        "committee", "and",      "budget",  "for",     "year",
    "council", "members", "agreed",    "that",      "proposal", "shall",   "be",      "sent",
    "to",      "all",     "regional",  "offices",   "before",   "end",     "month",   "with",
    "annex",   "tables",  "showing",   "figures",   "quarter",  "results", "minutes", "meeting",
    "draft",   "revised", "following", "comments",  "received", "from",    "staff",   "period"};

const std::vector<std::string_view> kFonts = {"\"Calibri\",sans-serif", "\"Times New Roman\",serif",
                                              "Arial,sans-serif", "\"Cambria\",serif"};

class Generator {
public:
    Generator(std::ostream& out, std::string_view lineEnd)
        : m_out(out), m_lineEnd(lineEnd), m_random(20240521)
    {
    }

    std::uint64_t Written() const { return m_written; }

    void WordDocument()
    {
        Header("Word.Document", "Microsoft Word 15");
        Line("<style>");
        Line("<!--");
        Line(" /* Style Definitions */");
        for (int i = 0; i < 6; ++i) {
            Line(" p.MsoNormal, li.MsoNormal, div.MsoNormal");
            Line("\t{mso-style-unhide:no;");
            Line("\tmargin:0cm;");
            Line("\tfont-size:11.0pt;");
            Line("\tfont-family:" + std::string(Pick(kFonts)) + ";}");
        }
        Line("-->");
        Line("</style>");
        Line("<!--[if gte mso 10]>");
        Line("<style>");
        Line(" /* Style Definitions */");
        Line(" table.MsoNormalTable");
        Line("\t{mso-style-name:\"Table Normal\";");
        Line("\tmso-padding-alt:0cm 5.4pt 0cm 5.4pt;}");
        Line("</style>");
        Line("<![endif]-->");
        Line("</head>");
        Line("");
        Line("<body lang=EN-GB style='tab-interval:36.0pt;word-wrap:break-word'>");
        Line("");
        Line("<div class=WordSection1>");
        Line("");
        const int paragraphs = 200 + Below(200);
        for (int i = 0; i < paragraphs; ++i) {
            Paragraph();
        }
        Line("");
        Line("</div>");
        Line("");
        Line("</body>");
        Line("");
        Line("</html>");
    }

    void SpreadsheetDocument()
    {
        Header("Excel.Sheet", "Microsoft Excel 15");
        Line("<style id=\"Book1_13208_Styles\">");
        Line("<!--table");
        Line("\t{mso-displayed-decimal-separator:\"\\.\";");
        Line("\tmso-displayed-thousand-separator:\"\\,\";}");
        for (int i = 0; i < 8; ++i) {
            Line(".xl" + std::to_string(63 + i) + "13208");
            Line("\t{padding-top:1px;");
            Line("\tcolor:black;");
            Line("\tfont-size:11.0pt;");
            Line("\tmso-number-format:General;");
            Line("\twhite-space:nowrap;}");
        }
        Line("-->");
        Line("</style>");
        Line("</head>");
        Line("");
        Line("<body>");
        Line("<table border=0 cellpadding=0 cellspacing=0 width=389 style='border-collapse:");
        Line(" collapse;table-layout:fixed;width:293pt'>");
        const int rows = 300 + Below(300);
        for (int i = 0; i < rows; ++i) {
            Row(i);
        }
        Line("</table>");
        Line("</body>");
        Line("");
        Line("</html>");
    }

private:
    int Below(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }

    template <typename T>
    const T& Pick(const std::vector<T>& from)
    {
        return from[static_cast<std::size_t>(Below(static_cast<int>(from.size())))];
    }

    void Line(const std::string& text)
    {
        m_out << text << m_lineEnd;
        m_written += text.size() + m_lineEnd.size();
    }

    // Breaks `text` into lines of at most 76 columns at spaces, as office programs do, even
    // inside tags and quoted values.
    void Wrapped(std::string_view text)
    {
        constexpr std::size_t kColumns = 76;
        while (text.size() > kColumns) {
            std::size_t cut = text.rfind(' ', kColumns);
            if (cut == std::string_view::npos || cut == 0) {
                cut = text.find(' ');
                if (cut == std::string_view::npos) {
                    break;
                }
            }
            Line(std::string(text.substr(0, cut)));
            text.remove_prefix(cut + 1);
        }
        Line(std::string(text));
    }

    void Header(const std::string& progId, const std::string& generator)
    {
        Line("<html xmlns:v=\"urn:schemas-microsoft-com:vml\"");
        Line("xmlns:o=\"urn:schemas-microsoft-com:office:office\"");
        Line("xmlns:x=\"urn:schemas-microsoft-com:office:excel\"");
        Line("xmlns=\"http://www.w3.org/TR/REC-html40\">");
        Line("");
        Line("<head>");
        Line("<meta http-equiv=Content-Type content=\"text/html; charset=windows-1252\">");
        Line("<meta name=ProgId content=" + progId + ">");
        Line("<meta name=Generator content=\"" + generator + "\">");
        Line("<!--[if gte mso 9]><xml>");
        Line(" <o:DocumentProperties>");
        Line("  <o:Author>Office User</o:Author>");
        Line("  <o:Revision>" + std::to_string(1 + Below(40)) + "</o:Revision>");
        Line(" </o:DocumentProperties>");
        Line("</xml><![endif]-->");
    }

    std::string Words(int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                text += ' ';
            }
            text += Pick(kWords);
        }
        return text;
    }

    std::string SpanStyle()
    {
        return "style='font-size:" + std::to_string(9 + Below(6)) + ".0pt;line-height:115%;font-family:" +
               std::string(Pick(kFonts)) + ";mso-ansi-language:EN-GB'";
    }

    void Paragraph()
    {
        std::string p = "<p class=MsoNormal style='margin-top:0cm;margin-right:0cm;margin-bottom:" +
                        std::to_string(Below(12)) + ".0pt;margin-left:0cm;line-height:115%'>";
        const int runs = 1 + Below(4);
        for (int r = 0; r < runs; ++r) {
            switch (Below(4)) {
            case 0:
                p += "<b style='mso-bidi-font-weight:normal'><span lang=EN-GB " + SpanStyle() + ">" +
                     Words(2 + Below(6)) + "</span></b>";
                break;
            case 1:
                p += "<span lang=EN-GB " + SpanStyle() + ">" + Words(8 + Below(30)) + "</span>";
                break;
            case 2:
                p += "<span class=SpellE>" + Words(1) + "</span> ";
                break;
            default:
                p += "<!--[if !supportLists]--><span style='mso-list:Ignore'>" + Words(3) +
                     "</span><!--[endif]-->";
                break;
            }
        }
        p += Below(3) == 0 ? "<o:p>&nbsp;</o:p></p>" : "<o:p></o:p></p>";
        Wrapped(p);
        if (Below(8) == 0) {
            Line("");
        }
    }

    void Row(int index)
    {
        Line(" <tr height=20 style='height:15.0pt'>");
        const int cells = 4 + Below(5);
        for (int c = 0; c < cells; ++c) {
            const std::string cls = "class=xl" + std::to_string(63 + Below(8)) + "13208";
            std::string cell;
            switch (Below(4)) {
            case 0:
                cell = "<td height=20 " + cls + " width=62 style='height:15.0pt;width:47pt'>" +
                       Words(1) + "</td>";
                break;
            case 1: {
                const std::string number = std::to_string(index * 17 + Below(1000)) + "." +
                                           std::to_string(Below(100));
                cell = "<td " + cls + " align=right x:num=\"" + number + "\">" + number + "</td>";
                break;
            }
            case 2:
                cell = "<td " + cls + " align=right x:num>" + std::to_string(Below(100000)) + "</td>";
                break;
            default: {
                const std::string text = Words(2 + Below(3));
                cell = "<td " + cls + " x:str=\"" + text + " \">" + text + "</td>";
                break;
            }
            }
            Wrapped("  " + cell);
        }
        Line(" </tr>");
    }

    std::ostream& m_out;
    std::string_view m_lineEnd;
    std::mt19937 m_random;
    std::uint64_t m_written = 0;
};

// Headers of the kinds office exports are cleaned of, numbered so that nearly all of them never
// occur, while their first bytes are those of text that occurs everywhere.
void WriteHeaders(std::ostream& out, unsigned count)
{
    static const std::vector<std::string_view> kShapes = {
        "<span lang=Q", "mso-list:l", "class=Xx", "<w:Tag", "font-size:9", "x:fmla=\"Z",
        "style='mso-", "<td height=", "</o:", "<![if "};
    for (unsigned i = 0; i < count; ++i) {
        out << kShapes[i % kShapes.size()] << (i / kShapes.size()) << "\r\n";
    }
    for (const char* header : {"style=", "class=", "<span", "</span", "<o:p", "</o:p", "x:num",
                               "<!", "<style", "</style", "x:str=\"", "x:str"}) {
        out << header << "\r\n";
    }
}

// A header of 64 KiB whose first and last bytes, and every byte but one in its middle, turn up
// at every position of the lines: a search that compares at each position reads half the
// header there before it fails.
void WriteNearMatches(std::ostream& out, std::ostream& headers, std::uint64_t target)
{
    constexpr std::size_t kHeader = 64 * 1024;
    std::string header(kHeader, 'e');
    header[kHeader / 2] = 'a';
    headers << header << "\r\n";
    const std::string line(1 << 20, 'e');
    for (std::uint64_t written = 0; written < target; written += line.size() + 2) {
        out << line << "\r\n";
    }
}

bool Finish(std::ofstream& out, const char* name)
{
    out.flush();
    if (!out) {
        std::cerr << "vendrik-bench-input: cannot write " << name << '\n';
        return false;
    }
    return true;
}

int Usage()
{
    std::cerr << "Usage: vendrik-bench-input SIZE_MIB OUTPUT [mixed|word|spreadsheet|lf]\n"
                 "       vendrik-bench-input --headers COUNT OUTPUT\n"
                 "       vendrik-bench-input --near SIZE_MIB OUTPUT HEADERS_OUTPUT\n";
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() < 2) {
        return Usage();
    }
    const std::string_view mode = args[0];
    if ((mode == "--headers" && args.size() != 3) || (mode == "--near" && args.size() != 4) ||
        (!mode.starts_with("--") && args.size() > 3)) {
        return Usage();
    }
    const char* outputName = argv[mode.starts_with("--") ? 3 : 2];
    std::ofstream out(outputName, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "vendrik-bench-input: cannot create " << outputName << '\n';
        return 1;
    }
    std::vector<char> buffer(1 << 20);
    out.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));

    if (mode == "--headers") {
        WriteHeaders(out, static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
        return Finish(out, outputName) ? 0 : 1;
    }
    if (mode == "--near") {
        std::ofstream headers(argv[4], std::ios::binary | std::ios::trunc);
        WriteNearMatches(out, headers, std::strtoull(argv[2], nullptr, 10) << 20);
        return Finish(out, outputName) && Finish(headers, argv[4]) ? 0 : 1;
    }

    const std::string_view kind = args.size() == 3 ? args[2] : "mixed";
    if (kind != "mixed" && kind != "word" && kind != "spreadsheet" && kind != "lf") {
        return Usage();
    }
    const std::uint64_t target = std::strtoull(argv[1], nullptr, 10) << 20;
    Generator generator(out, kind == "lf" ? "\n" : "\r\n");
    for (int document = 0; generator.Written() < target; ++document) {
        const bool word = kind == "word" || (kind != "spreadsheet" && document % 2 == 0);
        if (word) {
            generator.WordDocument();
        } else {
            generator.SpreadsheetDocument();
        }
    }
    return Finish(out, outputName) ? 0 : 1;
}
