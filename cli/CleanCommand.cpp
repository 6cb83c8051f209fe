#include "cli/CleanCommand.h"

#include "cli/CommandLine.h"
#include "cli/ProgressBar.h"
#include "cli/RunReport.h"
#include "engine/CleaningRun.h"
#include "engine/Error.h"
#include "engine/FileLayer.h"
#include "engine/Version.h"
#include "headers/HeaderText.h"
#include "headers/SettingsFile.h"
#include "headers/StartDir.h"

#include <exception>
#include <map>

namespace vendrik {
namespace {

const char* const kProgramName = "vendrik-clean";

void ReportError(std::ostream& err, const std::string& message)
{
    err << kProgramName << ": " << message << '\n' << std::flush;
}

// `message` as it names `file`: the file is added when the message does not name it already
// ("Text exceeds memo capacity" names none).
std::string Naming(const std::string& message, const std::string& file)
{
    if (message.find(file) != std::string::npos) {
        return message;
    }
    return message + ": " + file;
}

// The message of a failed run as it names the file concerned: a write error is about the
// output, everything else that names no file (a read error) about the input.
std::string NamingRunFile(const std::string& message, const std::string& input,
                          const std::string& output)
{
    if (message.find(input) != std::string::npos || message.find(output) != std::string::npos) {
        return message;
    }
    return message + ": " + (message == "Stream write error" ? output : input);
}

// The files this command must not write: its inputs and the header file as they were when it
// started, and the outputs it has written. The run itself refuses only its own input; writing
// over another input, the header file or an output just made would silently destroy a file the
// user still wants. Each file is looked up once, so that many inputs stay cheap.
class ProtectedFiles {
public:
    void Add(const std::string& path, const std::string& reason)
    {
        if (const std::optional<FileIdentity> identity = IdentifyFile(path)) {
            m_reasons.emplace(*identity, reason); // the first reason given for a file stays
        }
    }

    // Why `output` must not be written, or "" when it may be.
    std::string RefusalOf(const std::string& output) const
    {
        const std::optional<FileIdentity> identity = IdentifyFile(output);
        if (!identity) {
            return "";
        }
        const auto found = m_reasons.find(*identity);
        return found == m_reasons.end() ? ""
                                        : "Cannot create file " + output + " (" + found->second + ")";
    }

private:
    std::map<FileIdentity, std::string> m_reasons;
};

// Cleans `input` into `output`; false, with the error reported, when that failed. A value that
// ran to the end of the input is warned about, and with `showReport` the run's report goes to
// `out`.
bool CleanOne(const std::string& input, const std::string& output, const HeaderList& headers,
              const CommandLine& commandLine, std::ostream& out, std::ostream& err,
              bool drawProgress)
{
    CleaningReport report;
    try {
        if (drawProgress) {
            ProgressBar bar(err, input);
            report = RunCleaning(input, output, headers, bar, commandLine.options);
        } else {
            NullProgressSink none;
            report = RunCleaning(input, output, headers, none, commandLine.options);
        }
    } catch (const std::exception& error) { // vendrik::Error, or running out of memory
        ReportError(err, NamingRunFile(error.what(), input, output));
        return false;
    }
    for (const RunawayValue& runaway : report.runaways) {
        ReportError(err, "warning: " + RunawayWarning(input, runaway));
    }
    if (commandLine.report) {
        out << ReportTable(input, output, report) << std::flush;
    }
    return true;
}

} // namespace

HeaderList LoadHeaders(const std::optional<std::string>& headersFile)
{
    const std::string path = headersFile.value_or(kSettingsFileName);
    std::optional<std::string> text = ReadSettingsFile(path, kHeaderFileCapacity);
    if (text) {
        return HeaderListFromText(*text);
    }
    if (headersFile) {
        throw Error("Cannot open file " + path);
    }
    return DefaultHeaders();
}

int RunCleanCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    bool drawProgress)
{
    const ParsedCommandLine parsed = ParseCommandLine(args);
    if (!parsed.error.empty()) {
        ReportError(err, parsed.error);
        err << UsageText() << std::flush;
        return kExitUsage;
    }
    const CommandLine& commandLine = parsed.commandLine;
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        out << HelpText() << std::flush;
        return kExitOk;
    case CommandLine::Action::Version:
        out << kProgramName << ' ' << kVersion << '\n' << std::flush;
        return kExitOk;
    case CommandLine::Action::Clean:
        break;
    }

    const std::string headersPath = commandLine.headersFile.value_or(kSettingsFileName);
    HeaderList headers;
    try {
        headers = LoadHeaders(commandLine.headersFile);
    } catch (const std::exception& error) {
        ReportError(err, Naming(error.what(), headersPath));
        return kExitFileFailed;
    }

    ProtectedFiles protectedFiles;
    for (const std::string& input : commandLine.inputs) {
        protectedFiles.Add(input, "it is an input");
    }
    protectedFiles.Add(headersPath, "it is the header file");

    bool anyFailed = false;
    for (const std::string& input : commandLine.inputs) {
        const std::string output = OutputFor(commandLine, input);
        const std::string refusal = protectedFiles.RefusalOf(output);
        if (!refusal.empty()) {
            ReportError(err, refusal);
            anyFailed = true;
        } else if (CleanOne(input, output, headers, commandLine, out, err, drawProgress)) {
            protectedFiles.Add(output, "written already by this command");
        } else {
            anyFailed = true;
        }
    }
    return anyFailed ? kExitFileFailed : kExitOk;
}

} // namespace vendrik
