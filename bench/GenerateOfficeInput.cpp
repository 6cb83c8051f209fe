// Writes a large office-like HTML file for the benchmark: documents as a word processor and a
// spreadsheet save them as web pages, with CR LF line ends and lines wrapped near 76 columns,
// so that tags and quoted values run over to the next line as in real exports.
//
// Usage: vendrik-bench-input SIZE_MIB OUTPUT
// The output is at least SIZE_MIB MiB; the same size always gives the same bytes.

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
    explicit Generator(std::ostream& out) : m_out(out), m_random(20240521) {}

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
        m_out << text << "\r\n";
        m_written += text.size() + 2;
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
    std::mt19937 m_random;
    std::uint64_t m_written = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::cerr << "Usage: vendrik-bench-input SIZE_MIB OUTPUT\n";
        return 2;
    }
    const std::uint64_t target = std::strtoull(argv[1], nullptr, 10) << 20;
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "vendrik-bench-input: cannot create " << argv[2] << '\n';
        return 1;
    }
    std::vector<char> buffer(1 << 20);
    out.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));

    Generator generator(out);
    for (int document = 0; generator.Written() < target; ++document) {
        if (document % 2 == 0) {
            generator.WordDocument();
        } else {
            generator.SpreadsheetDocument();
        }
    }
    out.flush();
    if (!out) {
        std::cerr << "vendrik-bench-input: cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
