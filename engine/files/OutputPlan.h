#pragma once

#include "engine/files/FileBasics.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vendrik {

// Which output file each input of a batch is cleaned into, and which outputs must not be
// written. The run itself refuses only its own input; writing over another input, the header
// file or an output the batch has just made would silently destroy a file the user still
// wants. Both programs plan their batches here: vendrik-clean and the window alike.

// How the outputs of a batch are named.
struct OutputNaming {
    enum class Rule {
        File,         // every input into `path` itself (vendrik-clean -o; the window's one file)
        Folder,       // each into the folder `path`, under its own file name (vendrik-clean -d)
        FolderOfFile, // each into the folder that holds the file `path`, under its own file
                      // name (the window's several files, into the folder of "Cleaned file")
    };

    Rule rule = Rule::File;
    std::string path;

    // The output of `input` by the rule: `path` itself, or the folder joined with the input's
    // file name by the system's separator.
    std::string OutputOf(const std::string& input) const;
};

// Why an output must not be written.
struct OutputRefusal {
    enum class Reason {
        None,       // it may be written
        Input,      // it is one of the inputs: the `input`th (its own input, when it is that)
        HeaderFile, // it is the file the header list was read from
        Written,    // the batch has written it already, as the output of the `input`th input
    };

    Reason reason = Reason::None;
    std::size_t input = 0;

    explicit operator bool() const { return reason != Reason::None; }
    // The reason as vendrik-clean gives it after "Cannot create file OUTPUT: ": "it is an
    // input", "it is the header file" or "written already by this command"; empty for None.
    std::string Text() const;
};

// One input of a batch and its output, as planned before anything is cleaned.
struct PlannedOutput {
    std::string input;
    std::string output;
    // Why the output is refused from the start: it is one of the inputs or the header file.
    OutputRefusal refusal;
    // The earlier input whose output this one may be, by the file there now, by its path with
    // every link and "." or ".." resolved, or by that path in lower case (a folder may not tell
    // "A.htm" from "a.htm"): whether it may be written depends on how that input fared, and is
    // decided at its turn by OutputPlan::RefusalNow(). Never set for an output refused from
    // the start.
    std::optional<std::size_t> earlier;
    // Whether it surely is the output of `earlier`: the same file or the same resolved path,
    // not only a path that is the same in lower case.
    bool surelyEarlier = false;
};

// The plan of a batch, and what its outputs add to the files that must not be written as the
// batch goes on. Decides by the files' identities (IdentifyFile()), whatever name, link or
// spelling reaches them. Not for use on several threads at once.
class OutputPlan {
public:
    // Plans `inputs`, in the order they are cleaned, each into the output `naming` gives it.
    // The inputs and `headerFile` (when given) are guarded as they are now; each file is looked
    // up once, so that many inputs stay cheap. `streamName`, when given, names a standard
    // stream rather than a file (vendrik-clean's "-"): as an input it is no file to guard, as
    // an output it is never refused.
    OutputPlan(const std::vector<std::string>& inputs, const OutputNaming& naming,
               const std::optional<std::string>& headerFile,
               const std::optional<std::string>& streamName = std::nullopt);

    // Every input with its output, in the order of `inputs`.
    const std::vector<PlannedOutput>& Outputs() const { return m_outputs; }

    // Why the output of the `index`th input must not be written now: the file there now is an
    // input or the header file (as they were when the batch was planned), or an output that
    // MarkWritten() was told of. None when it may be written.
    OutputRefusal RefusalNow(std::size_t index) const;
    // The output of the `index`th input has been written: every later output that is the same
    // file is refused from now on.
    void MarkWritten(std::size_t index);

private:
    bool IsStream(const std::string& name) const;
    // Guards the file at `path`, if there is one; the first reason given for a file stays.
    void Guard(const std::string& path, const OutputRefusal& refusal);
    OutputRefusal RefusalOf(const std::optional<FileIdentity>& identity) const;

    std::optional<std::string> m_streamName;
    std::map<FileIdentity, OutputRefusal> m_guarded;
    std::vector<PlannedOutput> m_outputs;
};

} // namespace vendrik
