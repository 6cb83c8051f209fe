#pragma once

#include "engine/files/OutputPlan.h"
#include "engine/run/CleaningOptions.h"

#include <optional>
#include <string>
#include <vector>

namespace vendrik {

// What the command line of vendrik-clean asks for.
struct CommandLine {
    enum class Action { Clean, Help, Version };

    Action action = Action::Clean;
    std::optional<std::string> headersFile; // --headers FILE
    bool recommended = false;               // --recommended
    std::optional<std::string> output;      // -o OUTPUT
    std::optional<std::string> directory;   // -d DIR
    CleaningOptions options;                // --keep-line-ends, --repeat
    bool report = false;                    // --report
    std::optional<unsigned> jobs;           // -j N, --jobs N: files cleaned at once
    std::vector<std::string> inputs;
};

struct ParsedCommandLine {
    CommandLine commandLine;
    std::string error; // a usage error, one line without the program name; empty when valid
};

// Reads the arguments (without the program's name). Options may come before, between and after
// the inputs; "--" ends them, and "-" alone is an input. "--headers=FILE", "-oOUTPUT", "-dDIR",
// "-jN" and "--jobs=N" are accepted too. The switches --keep-line-ends, --repeat and --report
// may be given more than once. "--help" and "--version" win over everything after them.
// Usage errors: an unknown option, an option without its argument or given twice, -o together
// with -d, --headers together with --recommended, no input, more than one input without -d, a
// number of jobs that is not a whole number of 1 or more, the input "-" (standard input) with -d
// or with "--headers -".
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// How the outputs are named: into DIR under each input's file name with -d, else all into
// -o OUTPUT, else into "out.htm".
OutputNaming NamingOf(const CommandLine& commandLine);

// The output file for `input`: DIR/<input's file name> with -d, else -o OUTPUT, else "out.htm".
std::string OutputFor(const CommandLine& commandLine, const std::string& input);

// How many files to clean at once: -j N when given, else as many as the machine has cores (at
// least 1).
unsigned JobsFor(const CommandLine& commandLine);

// The two synopsis lines, each ended by a line feed.
std::string UsageText();
// The text --help prints.
std::string HelpText();

} // namespace vendrik
