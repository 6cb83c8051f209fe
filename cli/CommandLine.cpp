/*
 * Turns the arguments of the command into a CommandLine and answers what follows from it.
 * ParseCommandLine walks the arguments once, filing each as an input, a switch or an option with a
 * value, and then checks the combinations that can only be judged when everything has been read.
 * The first error ends the work and is left as text in the result, so callers look at the error
 * before they use the rest. NamingOf and JobsFor then fill in defaults for what was not given, and
 * OutputFor goes through NamingOf so that both follow one naming rule.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <string_view>
#include <thread>

namespace vendrik {
namespace {

// NamingOf falls back on this when neither -d nor -o was given. HelpText spells the name out in
// its own text, so a change here needs one there too.
const char* const kDefaultOutput = "out.htm";

// Stores the argument of `option` in `slot`; false with `error` set when it was given before.
bool Store(std::optional<std::string>& slot, std::string_view option, std::string value,
           std::string& error)
{
    // The test is whether a value was stored, not what it holds: repeating the same value is
    // refused as well, and an empty one counts as given.
    if (slot) {
        error = "option '" + std::string(option) + "' given twice";
        return false;
    }
    slot = std::move(value);
    return true;
}

// The number of jobs `text` gives: a whole number of 1 or more in decimal digits; nullopt
// otherwise.
std::optional<unsigned> JobCount(const std::string& text)
{
    // Leading zeros count towards the nine digits, so "0000000001" is refused although its value
    // is 1. The empty text comes from "--jobs=" or an empty argument.
    if (text.empty() || text.size() > 9) { // 9 digits stay well inside an unsigned
        return std::nullopt;
    }
    unsigned count = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // "12" goes 0 * 10 + 1 = 1, then 1 * 10 + 2 = 12.
        count = count * 10 + static_cast<unsigned>(c - '0');
    }
    // "0" and "000" pass the digit test and are turned away here.
    return count >= 1 ? std::optional<unsigned>(count) : std::nullopt;
}

} // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    ParsedCommandLine parsed;
    // Both names refer into the result, so every early return hands back what was gathered so far
    // together with the error.
    CommandLine& commandLine = parsed.commandLine;
    std::string& error = parsed.error;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The lone "-" has to be caught before the options are looked at. An empty argument is
        // taken as an input too, and after "--" so is everything else, even "--help" or a second
        // "--".
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            commandLine.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Returning here skips the checks after the loop, so "--help" needs no input. An error in
        // an earlier argument still comes first, and in "-o --help" the word is the value of -o
        // and never gets here.
        if (arg == "--help") {
            commandLine.action = CommandLine::Action::Help;
            return parsed;
        }
        if (arg == "--version") {
            commandLine.action = CommandLine::Action::Version;
            return parsed;
        }
        if (arg == "--recommended") {
            commandLine.recommended = true;
            continue;
        }
        if (arg == "--keep-line-ends") {
            commandLine.options.keepLineEnds = true;
            continue;
        }
        if (arg == "--repeat") {
            commandLine.options.repeat = true;
            continue;
        }
        if (arg == "--report") {
            commandLine.report = true;
            continue;
        }
        // This switch and the next write the same field, so the last one given wins.
        if (arg == "--check-text") {
            commandLine.options.checkText = true;
            continue;
        }
        if (arg == "--no-check-text") {
            commandLine.options.checkText = false;
            continue;
        }
        // Sets a field of its own and leaves checkText as it was.
        if (arg == "--same-text") {
            commandLine.options.sameText = true;
            continue;
        }

        // The option's name and, when it was attached ("-oOUT", "--headers=FILE"), its value.
        std::string_view name;
        // Unset means that no value was attached. "--headers=" sets it to the empty text, which
        // counts as a value, so the next argument is not taken for it.
        std::optional<std::string> value;
        // Points at the member that receives the value, so that all options with a value share the
        // code below.
        std::optional<std::string>* slot = nullptr;
        // Nothing is ever stored in it: its address alone marks the option as a job count. A
        // repeated -j is noticed through commandLine.jobs instead.
        std::optional<std::string> jobsText; // the slot of -j, read as a number at the end
        // rfind with position 0 tests for a prefix only. The length test keeps longer words out:
        // "--jobsX" matches no branch and ends as an unknown option.
        if (arg.rfind("--jobs", 0) == 0 && (arg.size() == 6 || arg[6] == '=')) {
            name = "--jobs";
            slot = &jobsText;
            if (arg.size() > 6) {
                // Skips the six characters of the name and the "=": "--jobs=4" gives "4".
                value = arg.substr(7);
            }
        } else if (arg.rfind("-j", 0) == 0) {
            name = "-j";
            slot = &jobsText;
            if (arg.size() > 2) {
                // Short options have no "=" form: "-j4" gives "4", while "-j=4" gives "=4", which
                // JobCount refuses.
                value = arg.substr(2);
            }
        } else if (arg.rfind("--headers", 0) == 0 && (arg.size() == 9 || arg[9] == '=')) {
            name = "--headers";
            slot = &commandLine.headersFile;
            if (arg.size() > 9) {
                value = arg.substr(10);
            }
        } else if (arg.rfind("-o", 0) == 0 || arg.rfind("-d", 0) == 0) {
            // A view into the argument itself. It stays valid when the index moves on below,
            // because `arg` remains bound to this element of `args`.
            name = std::string_view(arg).substr(0, 2);
            slot = arg[1] == 'o' ? &commandLine.output : &commandLine.directory;
            if (arg.size() > 2) {
                // Everything after the letter is the value, so "-dout" names the folder "out" and
                // "-d=out" the folder "=out".
                value = arg.substr(2);
            }
        } else {
            error = "unknown option '" + arg + "'";
            return parsed;
        }
        if (!value) {
            // Checked before the index moves on, or the read below would go past the last
            // argument.
            if (i + 1 == args.size()) {
                error = "option '" + std::string(name) + "' needs an argument";
                return parsed;
            }
            // The next argument is taken whatever it looks like, so that "-o -" works; "-o
            // --report" therefore names a file "--report". Moving the index keeps the loop from
            // reading the value again as an input.
            value = args[++i];
        }
        if (slot == &jobsText) {
            // Tested before the number is read, so "-j 2 -j x" is reported as given twice and not
            // as a bad number.
            if (commandLine.jobs) {
                error = "option '" + std::string(name) + "' given twice";
                return parsed;
            }
            // JobCount gives nullopt for a bad text, which leaves the member unset; the next test
            // relies on that.
            commandLine.jobs = JobCount(*value);
            if (!commandLine.jobs) {
                error = "option '" + std::string(name) +
                        "' needs a whole number of 1 or more, not '" + *value + "'";
                return parsed;
            }
            continue;
        }
        if (!Store(*slot, name, std::move(*value), error)) {
            return parsed;
        }
    }

    // Only the first rule broken is reported, and later branches build on the earlier ones having
    // passed. A -j without -d breaks none of them.
    if (commandLine.output && commandLine.directory) {
        error = "options '-o' and '-d' cannot be used together";
    } else if (commandLine.headersFile && commandLine.recommended) {
        error = "options '--headers' and '--recommended' cannot be used together";
    } else if (commandLine.inputs.empty()) {
        error = "no input file";
    } else if (commandLine.inputs.size() > 1 && !commandLine.directory) {
        // Comparing an unset optional with a text gives false, so a missing -o gets the second
        // message, as does an -o that names a file.
        error = commandLine.output == "-"
                    ? "several input files cannot all go to standard output ('-o -')"
                    : "several input files need '-d DIR'";
    } else if (commandLine.directory &&
               std::find(commandLine.inputs.begin(), commandLine.inputs.end(), "-") !=
                   commandLine.inputs.end()) {
        error = "standard input ('-') has no file name to take in '-d DIR': use '-o OUTPUT'";
    } else if (commandLine.headersFile == "-" && commandLine.inputs.front() == "-") {
        // Looking at the first input is enough: several inputs get this far only with -d, and then
        // the branch before has already refused any "-". That there is a first input follows from
        // the check for none.
        error = "standard input ('-') cannot be both the headers and the input";
    }
    return parsed;
}

OutputNaming NamingOf(const CommandLine& commandLine)
{
    // The parser refuses -d together with -o; in a CommandLine filled in some other way, -d would
    // win.
    if (commandLine.directory) {
        return {OutputNaming::Rule::Folder, *commandLine.directory};
    }
    // An output of "-" is passed on as it stands.
    return {OutputNaming::Rule::File, commandLine.output.value_or(kDefaultOutput)};
}

std::string OutputFor(const CommandLine& commandLine, const std::string& input)
{
    return NamingOf(commandLine).OutputOf(input);
}

unsigned JobsFor(const CommandLine& commandLine)
{
    // Values from the parser are at least 1, as JobCount lets no 0 through.
    if (commandLine.jobs) {
        return *commandLine.jobs;
    }
    // The standard library may return 0 here when the number of cores cannot be told, which
    // becomes one job.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores >= 1 ? cores : 1;
}

std::string UsageText()
{
    return "Usage: vendrik-clean [OPTION...] [--headers FILE] [-o OUTPUT] INPUT\n"
           "       vendrik-clean [OPTION...] [--headers FILE] -d DIR INPUT...\n";
}

std::string HelpText()
{
    // The text repeats values that the code holds elsewhere, and nothing ties the two together, so
    // a changed default or option has to be changed here by hand.
    return UsageText() +
           "Copies each INPUT line by line, removing from every line the first occurrence of\n"
           "each garbage header together with its value. Lines end at CR or CR LF, a byte 26\n"
           "ends the input, and output lines end in CR LF (not with --keep-line-ends). A\n"
           "header START...END is a block entry: every span from START through the next END\n"
           "goes, across lines, before the other headers see the text.\n"
           "\n"
           "  --headers FILE    the garbage headers, one per line (default: \"Vendrik.ini\" in\n"
           "                    the current directory when there is one, else the twelve\n"
           "                    built-in headers)\n"
           "  --recommended     the recommended list: whole comments and style elements\n"
           "                    first (<!--...--> and <style...</style>), then what only\n"
           "                    the office program reads (<link, <meta name=ProgId,\n"
           "                    xmlns:o=, <font...), then the twelve built-in headers\n"
           "                    (not with --headers); with the two options below, pages\n"
           "                    read as before\n"
           "  -o OUTPUT         the cleaned file (default: \"out.htm\"); \"-\" is standard\n"
           "                    output (then --report goes to standard error)\n"
           "  -d DIR            clean each INPUT into DIR under its own file name\n"
           "  -j, --jobs N      with -d, clean N files at once (default: one per core);\n"
           "                    messages and reports still come in the order of the\n"
           "                    inputs; while several files are cleaned at once, no\n"
           "                    progress bar is drawn\n"
           "  --keep-line-ends  CR LF, CR and LF each end a line and stay as they are; a\n"
           "                    byte 26 is kept like any other (use it for files with LF\n"
           "                    line ends); an unquoted value ends as in HTML, at a space,\n"
           "                    a tab or \">\", and spaces a removal leaves before a tag's\n"
           "                    \">\" go too\n"
           "  --repeat          clean the result again and again until nothing is left to\n"
           "                    remove (the input is still read only once), at most\n"
           "                    100 passes: a warning names a line left with a header\n"
           "  --report          after each INPUT, print what was removed and what is left\n"
           "  --check-text      compare the text a browser shows of each output with that\n"
           "                    of its input, and warn where they differ (the default)\n"
           "  --no-check-text   leave that comparison out\n"
           "  --same-text       compare them, and fail, keeping the old output, where they\n"
           "                    differ\n"
           "  --help            show this help and exit\n"
           "  --version         show the version and exit\n"
           "\n"
           "A value that never ends (no closing quote or \">\" before the end of the input)\n"
           "takes the rest of the input with it: a warning names its line. So does a warning\n"
           "for an output that opens a comment, <style>, <script>, <title>, <textarea>, tag\n"
           "or declaration and never closes it, which hides the rest of the page in a\n"
           "browser, or a comment that holds the start of another (its \"-->\" was lost),\n"
           "which hides the page up to the line where it ends at last; with --report, a\n"
           "row \"hidden LINE KIND TO\" says the same, TO being that line or \"end\". Where\n"
           "a browser would show other text of the output than of the input, a warning\n"
           "says where, and --report has a row \"text KIND INLINE OUTLINE\". A web archive\n"
           "(.mht) whose HTML is quoted-printable encoded is refused.\n"
           "INPUT \"-\" is standard input (not with -d; a file named \"-\" is \"./-\"). A pipe\n"
           "gets none of a file's guarantees: standard output receives the bytes as they are\n"
           "cleaned, a failed run may have written part of them, and the exit status tells.\n"
           "An output that is one of the inputs is refused. Exit status: 0 when every file\n"
           "was cleaned, 1 when any failed, 2 for a usage error.\n";
}

} // namespace vendrik
