// What a reader sees of real office pages, with a browser as the judge: the sample pages are
// cleaned by vendrik-clean as a user would clean them, and one headless chromium opens the
// originals and every cleaned copy. A page's text is the text of its body outside script and
// style elements, whitespace left out; its shape is how many links, anchors, images, tables,
// rows, cells and list items it has. A cleaning keeps a page reading as before when both stay
// the same.

#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace vendrik {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// How the copies are cleaned: a folder of their own, and the options given to vendrik-clean.
struct Cleaning {
    const char* folder;
    const char* options;
};

const Cleaning kDefaults = {"defaults", ""};
const Cleaning kRecommended[] = {
    {"recommended", "--recommended --keep-line-ends --repeat"},
};

// Pages of our own beside the samples, each with a trap that real pages hold.
struct FixturePage {
    const char* name;
    const char* bytes;
};

const FixturePage kFixturePages[] = {
    // A comment's back-link, its tag wrapped after an unquoted class: the link and its anchor
    // stay when the class goes.
    {"fixture-comment-link.htm",
     "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\">\r\n"
     "<head>\r\n<meta http-equiv=Content-Type content=\"text/html; charset=windows-1252\">\r\n"
     "<meta name=ProgId content=Word.Document>\r\n</head>\r\n"
     "<body lang=EN-US style='tab-interval:36.0pt'>\r\n<div class=WordSection1>\r\n"
     "<p class=MsoNormal>Text<a class=msocomanchor id=\"_anchor_1\"\r\n"
     "href=\"#_msocom_1\" name=\"_msoanchor_1\">[A1]</a> goes on.</p>\r\n</div>\r\n"
     "<div style='mso-element:comment-list'>\r\n"
     "<p class=MsoCommentText><a class=msocomhide href=\"#_msoanchor_1\"\r\n"
     "name=\"_msocom_1\">[1]</a> A comment on the text.</p>\r\n</div>\r\n"
     "</body>\r\n</html>\r\n"},
};

// Opens every page in a frame of its own, without running the page's scripts, and replaces
// itself with one line per frame: its address, its shape, and its text, percent-encoded, with a
// space between them. The text leaves out spaces, tabs and line ends, which a browser runs
// together, but keeps no-break spaces, which take room on the page.
const char* const kJudgePageScript = R"(
<script>
window.addEventListener('load', () => {
  const lines = [];
  for (const frame of document.querySelectorAll('iframe')) {
    const doc = frame.contentDocument;
    let text = '';
    if (doc && doc.body) {
      const walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT, {
        acceptNode: node => node.parentElement && node.parentElement.closest('script, style')
          ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT});
      while (walker.nextNode()) {
        text += walker.currentNode.data;
      }
    }
    const count = selector => doc.body.querySelectorAll(selector).length;
    const shape = doc && doc.body
      ? ['a[href]', 'a[name]', 'img', 'table', 'tr', 'td, th', 'li']
          .map(selector => encodeURIComponent(selector) + '=' + count(selector)).join(',')
      : '-';
    lines.push(frame.getAttribute('src') + ' ' + shape + ' ' +
               (doc ? encodeURIComponent(text.replace(/[ \t\n\f\r]+/g, '')) : '-'));
  }
  const pre = document.createElement('pre');
  pre.id = 'judged';
  pre.textContent = lines.join('\n');
  document.body.replaceChildren(pre);
});
</script>
)";

// The full path of `name` on PATH, or "" when it is not there.
std::string FindOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
        std::error_code ignored;
        if (fs::is_regular_file(candidate, ignored) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return "";
}

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs `command` with sh; "" when it exited with 0, else what went wrong.
std::string RunShell(const std::string& command)
{
    const int status = std::system(command.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return "";
    }
    return "'" + command + "' ended with status " + std::to_string(status);
}

std::string PercentDecoded(const std::string& text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// Where two texts part, with a little of each from there.
std::string Difference(const std::string& before, const std::string& after)
{
    const auto [a, b] = std::mismatch(before.begin(), before.end(), after.begin(), after.end());
    const auto at = static_cast<std::size_t>(a - before.begin());
    const std::size_t from = at > 20 ? at - 20 : 0;
    return "they part at byte " + std::to_string(at) + " of " + std::to_string(before.size()) +
           " (now " + std::to_string(after.size()) + "): before \"" + before.substr(from, 80) +
           "\", after \"" + after.substr(from, 80) + "\"";
}

class BrowserJudgeTest : public testing::Test {
protected:
    // Cleans the samples every way and renders everything in one chromium run: starting the
    // browser costs seconds, a page only milliseconds.
    static void SetUpTestSuite()
    {
        s_chromium = FindOnPath("chromium");
        if (s_chromium.empty() || !fs::is_directory(VENDRIK_SAMPLES_DIR)) {
            return;
        }
        s_dir = std::make_unique<TempDir>();
        s_failure = Render();
    }

    static void TearDownTestSuite() { s_dir.reset(); }

    static std::string Render()
    {
        const fs::path original = s_dir->Path() / "original";
        fs::create_directory(original);
        std::error_code error;
        const fs::directory_iterator samples(VENDRIK_SAMPLES_DIR, error);
        for (const fs::directory_entry& entry : samples) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".htm" || extension == ".html")) {
                s_samples.push_back(entry.path().filename().string());
                fs::copy_file(entry.path(), original / s_samples.back());
            }
        }
        if (s_samples.empty()) {
            return "no sample pages in " VENDRIK_SAMPLES_DIR;
        }
        for (const FixturePage& fixture : kFixturePages) {
            s_samples.push_back(fixture.name);
            WriteBytes(original / fixture.name, fixture.bytes);
        }
        std::sort(s_samples.begin(), s_samples.end());

        // Without Vendrik.ini in the folder, vendrik-clean uses the twelve defaults.
        std::vector<Cleaning> cleanings(std::begin(kRecommended), std::end(kRecommended));
        cleanings.push_back(kDefaults);
        std::string page = "<!DOCTYPE html><meta charset=\"utf-8\"><body>\n";
        for (const std::string& sample : s_samples) {
            page += "<iframe sandbox=\"allow-same-origin\" src=\"original/" + sample +
                    "\"></iframe>\n";
        }
        for (const Cleaning& cleaning : cleanings) {
            // With the text check's rows in a report of each cleaning.
            const fs::path report = s_dir->Path() / (std::string(cleaning.folder) + ".report");
            std::string command = "cd " + Quoted(s_dir->Path().string()) + " && " +
                                  Quoted(VENDRIK_CLEAN_PROGRAM) + " " + cleaning.options +
                                  " --check-text --report -d " + cleaning.folder + " >" +
                                  Quoted(report.string()) + " 2>/dev/null";
            fs::create_directory(s_dir->Path() / cleaning.folder);
            for (const std::string& sample : s_samples) {
                command += " original/" + Quoted(sample);
                page += "<iframe sandbox=\"allow-same-origin\" src=\"" +
                        std::string(cleaning.folder) + "/" + sample + "\"></iframe>\n";
            }
            if (std::string failure = RunShell(command); !failure.empty()) {
                return failure;
            }
            // "report IN OUT" starts each file's rows; "text KIND IN OUT" is the check's.
            std::stringstream rows(ReadBytes(report));
            std::string row;
            std::string output;
            while (std::getline(rows, row)) {
                if (row.rfind("report\t", 0) == 0) {
                    output = row.substr(row.rfind('\t') + 1);
                    s_checks[output] = "";
                } else if (row.rfind("text\t", 0) == 0 || row.rfind("unchecked\t", 0) == 0) {
                    s_checks[output] = row;
                }
            }
        }
        WriteBytes(s_dir->Path() / "judge.html", page + kJudgePageScript);

        // Headless, as root, with a profile of its own, and nothing fetched from the network.
        const fs::path profile = s_dir->Path() / "profile";
        const fs::path dump = s_dir->Path() / "dump.html";
        const std::string command =
            "timeout -k 10 120 " + Quoted(s_chromium) +
            " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
            " --disable-background-networking --disable-component-update --disable-sync"
            " --allow-file-access-from-files '--host-resolver-rules=MAP * ~NOTFOUND'"
            " --user-data-dir=" + Quoted(profile.string()) +
            " --dump-dom " + Quoted("file://" + (s_dir->Path() / "judge.html").string()) +
            " >" + Quoted(dump.string()) + " 2>/dev/null";
        if (std::string failure = RunShell(command); !failure.empty()) {
            return failure;
        }

        const std::string dom = ReadBytes(dump);
        const std::string open = "<pre id=\"judged\">";
        const std::size_t from = dom.find(open);
        const std::size_t to = dom.find("</pre>", from);
        if (from == std::string::npos || to == std::string::npos) {
            return "chromium did not run the judging page: " + dom.substr(0, 300);
        }
        std::stringstream lines(dom.substr(from + open.size(), to - from - open.size()));
        std::string line;
        while (std::getline(lines, line)) {
            const std::size_t space = line.find(' ');
            const std::size_t second = line.find(' ', space + 1);
            if (second == std::string::npos || line.substr(second + 1) == "-") {
                return "chromium gave no access to the page " + line.substr(0, space);
            }
            const std::string page = line.substr(0, space);
            s_shapes[page] = PercentDecoded(line.substr(space + 1, second - space - 1));
            s_texts[page] = PercentDecoded(line.substr(second + 1));
        }
        return "";
    }

    void SetUp() override
    {
        if (s_chromium.empty()) {
            GTEST_SKIP() << "chromium is not installed";
        }
        // The samples are real files kept beside the project, not in it; as the Windows
        // same-bytes check does, a checkout without them goes on without this judge.
        if (!fs::is_directory(VENDRIK_SAMPLES_DIR)) {
            GTEST_SKIP() << "no samples folder " VENDRIK_SAMPLES_DIR;
        }
        ASSERT_EQ(s_failure, "");
    }

    // The text of `sample` as cleaned into `folder` ("original": as it was).
    static const std::string& Text(const std::string& folder, const std::string& sample)
    {
        return s_texts[folder + "/" + sample];
    }

    // The counts of the elements that make the shape of `sample` as cleaned into `folder`, as in
    // "a[href]=3,a[name]=0,img=1,...".
    static const std::string& Shape(const std::string& folder, const std::string& sample)
    {
        return s_shapes[folder + "/" + sample];
    }

    static inline std::string s_chromium;
    static inline std::unique_ptr<TempDir> s_dir;
    static inline std::string s_failure;
    static inline std::vector<std::string> s_samples;
    static inline std::map<std::string, std::string> s_texts;
    static inline std::map<std::string, std::string> s_shapes;
    // For each output, as "folder/sample": the text check's report row, "" when it found the
    // text the same.
    static inline std::map<std::string, std::string> s_checks;
};

TEST_F(BrowserJudgeTest, RecommendedListKeepsEveryPageReadingAsBefore)
{
    for (const Cleaning& cleaning : kRecommended) {
        for (const std::string& sample : s_samples) {
            const std::string& before = Text("original", sample);
            const std::string& after = Text(cleaning.folder, sample);
            EXPECT_FALSE(before.empty()) << sample << " shows no text at all";
            EXPECT_TRUE(before == after)
                << sample << " cleaned with " << cleaning.options << " reads differently: "
                << Difference(before, after);
            EXPECT_EQ(Shape("original", sample), Shape(cleaning.folder, sample))
                << sample << " cleaned with " << cleaning.options << " lost or gained elements";
        }
    }
}

// The judge can tell: one run with the twelve defaults leaves pages that read differently.
TEST_F(BrowserJudgeTest, OneRunWithTheDefaultsChangesWhatPagesShow)
{
    std::size_t changed = 0;
    for (const std::string& sample : s_samples) {
        const std::string& before = Text("original", sample);
        const std::string& after = Text(kDefaults.folder, sample);
        if (before != after) {
            ++changed;
            std::cout << sample << ": " << Difference(before, after) << '\n';
        }
    }
    std::cout << changed << " of " << s_samples.size()
              << " pages read differently after one run with the defaults\n";
    EXPECT_GT(changed, 0u);
}

// The text check sees what the browser sees: on every page, cleaned every way, it reports a
// difference exactly where the browser shows other text, and none where the complete cleaning
// keeps the page reading as before.
TEST_F(BrowserJudgeTest, TextCheckFindsWhatTheBrowserShowsDifferently)
{
    std::vector<Cleaning> cleanings(std::begin(kRecommended), std::end(kRecommended));
    cleanings.push_back(kDefaults);
    for (const Cleaning& cleaning : cleanings) {
        for (const std::string& sample : s_samples) {
            const std::string output = std::string(cleaning.folder) + "/" + sample;
            ASSERT_TRUE(s_checks.count(output)) << "no report for " << output;
            const std::string& check = s_checks[output];
            const bool browserDiffers = Text("original", sample) != Text(cleaning.folder, sample);
            EXPECT_EQ(!check.empty(), browserDiffers)
                << output << ": the check says \"" << check << "\", the browser "
                << (browserDiffers ? Difference(Text("original", sample),
                                                Text(cleaning.folder, sample))
                                   : std::string("shows the same text"));
            EXPECT_EQ(check.rfind("unchecked", 0), std::string::npos) << output;
        }
    }
}

} // namespace
} // namespace vendrik
