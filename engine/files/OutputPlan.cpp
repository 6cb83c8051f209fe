#include "engine/files/OutputPlan.h"

#include "engine/files/FileLayer.h"
#include "engine/files/PathText.h"

#include <cwctype>
#include <filesystem>
#include <system_error>
#include <utility>

namespace vendrik {

namespace {

// The folders resolved so far, for the outputs after them: the outputs of a batch are mostly
// all in one.
using ResolvedFolders = std::map<std::filesystem::path, std::filesystem::path>;

// std::filesystem::weakly_canonical(path), which resolves every folder on the way, link by
// link: a name in a folder resolved before that is no link is that folder and the name.
std::filesystem::path WeaklyCanonical(const std::filesystem::path& path, ResolvedFolders& folders,
                                      std::error_code& error)
{
    const std::filesystem::path folder = path.parent_path();
    const std::filesystem::path name = path.filename();
    if (!folder.empty() && !name.empty() && name != "." && name != "..") {
        std::error_code statusError;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, statusError))) {
            auto found = folders.find(folder);
            if (found == folders.end()) {
                std::error_code folderError;
                std::filesystem::path resolved =
                    std::filesystem::weakly_canonical(folder, folderError);
                if (!folderError) {
                    found = folders.emplace(folder, std::move(resolved)).first;
                }
            }
            if (found != folders.end()) {
                error.clear();
                return found->second / name;
            }
        }
    }
    return std::filesystem::weakly_canonical(path, error);
}

// A name under which an output may be the output of another input.
struct OutputKey {
    std::string key;
    bool sure; // the same key is surely the same file; else only where the folder ignores case
};

// The names of `output`: the file that is there now (`identity`, when there is one), and its
// path made absolute with every link and "." or ".." on the way resolved, as it stands and in
// lower case (a file system may not tell "A.htm" from "a.htm"; where it does, two such outputs
// are only cleaned in turn, which changes nothing but the time).
std::vector<OutputKey> OutputKeys(const std::string& output,
                                  const std::optional<FileIdentity>& identity,
                                  ResolvedFolders& folders)
{
    std::vector<OutputKey> keys;
    if (identity) {
        keys.push_back({"file " + std::to_string(identity->device) + " " +
                            std::to_string(identity->inode),
                        true});
    }
    // Where a link named as the output leads, whether or not anything is there yet: a link to
    // the file that an earlier input of the batch is about to write is that file.
    const std::filesystem::path path = PathFromUtf8(OutputTarget(output));
    std::error_code error;
    std::filesystem::path resolved = WeaklyCanonical(path, folders, error);
    if (error) {
        resolved = std::filesystem::absolute(path, error);
        resolved = error ? path.lexically_normal() : resolved.lexically_normal();
    }
#ifdef _WIN32
    std::wstring name = resolved.wstring();
    keys.push_back({"path " + Utf8FromPath(name), true});
    for (wchar_t& c : name) {
        c = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
    }
    keys.push_back({"folded " + Utf8FromPath(name), false});
#else
    std::string name = Utf8FromPath(resolved);
    keys.push_back({"path " + name, true});
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    keys.push_back({"folded " + name, false});
#endif
    return keys;
}

} // namespace

std::string OutputNaming::OutputOf(const std::string& input) const
{
    switch (rule) {
    case Rule::File:
        break;
    case Rule::Folder:
        return Utf8FromPath(PathFromUtf8(path) / PathFromUtf8(input).filename());
    case Rule::FolderOfFile:
        return Utf8FromPath(PathFromUtf8(path).parent_path() / PathFromUtf8(input).filename());
    }
    return path;
}

std::string OutputRefusal::Text() const
{
    switch (reason) {
    case Reason::None:
        break;
    case Reason::Input:
        return "it is an input";
    case Reason::HeaderFile:
        return "it is the header file";
    case Reason::Written:
        return "written already by this command";
    }
    return "";
}

OutputPlan::OutputPlan(const std::vector<std::string>& inputs, const OutputNaming& naming,
                       const std::optional<std::string>& headerFile,
                       const std::optional<std::string>& streamName)
    : m_streamName(streamName)
{
    std::vector<std::optional<FileIdentity>> inputIdentities;
    inputIdentities.reserve(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        inputIdentities.push_back(IsStream(inputs[i]) ? std::nullopt : IdentifyFile(inputs[i]));
        if (inputIdentities.back()) {
            m_guarded.emplace(*inputIdentities.back(),
                              OutputRefusal{OutputRefusal::Reason::Input, i});
        }
    }
    if (headerFile && !IsStream(*headerFile)) {
        Guard(*headerFile, {OutputRefusal::Reason::HeaderFile, 0});
    }

    std::map<std::string, std::size_t> keysSoFar; // each key -> the first input it names
    ResolvedFolders folders;
    m_outputs.reserve(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        PlannedOutput planned;
        planned.input = inputs[i];
        planned.output = naming.OutputOf(inputs[i]);
        if (IsStream(planned.output)) {
            m_outputs.push_back(std::move(planned));
            continue;
        }
        const std::optional<FileIdentity> identity = IdentifyFile(planned.output);
        planned.refusal = RefusalOf(identity);
        if (planned.refusal.reason == OutputRefusal::Reason::Input &&
            inputIdentities[i] == identity) {
            planned.refusal.input = i;
        }
        if (!planned.refusal) {
            std::optional<std::size_t> sure;
            std::optional<std::size_t> maybe;
            for (const OutputKey& key : OutputKeys(planned.output, identity, folders)) {
                const auto [found, added] = keysSoFar.emplace(key.key, i);
                if (!added) {
                    std::optional<std::size_t>& earlier = key.sure ? sure : maybe;
                    earlier = earlier.value_or(found->second);
                }
            }
            planned.earlier = sure ? sure : maybe;
            planned.surelyEarlier = sure.has_value();
        }
        m_outputs.push_back(std::move(planned));
    }
}

OutputRefusal OutputPlan::RefusalNow(std::size_t index) const
{
    const std::string& output = m_outputs.at(index).output;
    if (IsStream(output)) {
        return {};
    }
    return RefusalOf(IdentifyFile(output));
}

void OutputPlan::MarkWritten(std::size_t index)
{
    const std::string& output = m_outputs.at(index).output;
    if (!IsStream(output)) {
        Guard(output, {OutputRefusal::Reason::Written, index});
    }
}

bool OutputPlan::IsStream(const std::string& name) const
{
    return m_streamName && name == *m_streamName;
}

void OutputPlan::Guard(const std::string& path, const OutputRefusal& refusal)
{
    if (const std::optional<FileIdentity> identity = IdentifyFile(path)) {
        m_guarded.emplace(*identity, refusal);
    }
}

OutputRefusal OutputPlan::RefusalOf(const std::optional<FileIdentity>& identity) const
{
    if (!identity) {
        return {};
    }
    const auto found = m_guarded.find(*identity);
    return found == m_guarded.end() ? OutputRefusal{} : found->second;
}

} // namespace vendrik
