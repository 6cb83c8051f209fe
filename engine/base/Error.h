#pragma once

#include <stdexcept>
#include <string>

namespace vendrik {

// The one exception type of the program. A failure on a file carries what went wrong (its
// kind), which file, and the system's reason, so that callers decide by kind and name the file
// their own way. what() is the classic short text ("Cannot open file /tmp/a.htm", "Stream
// write error: No space left on device"); FullText() is what people are shown, in the window's
// error box (which adds the full stop) and on the command line alike: the classic text with the
// reason after an open or create failure ("Cannot open file /tmp/a.htm: Permission denied").
class Error : public std::runtime_error {
public:
    enum class Kind {
        Message,      // a text of its own, about no file ("Value must be between 1 and 10")
        CannotOpen,   // "Cannot open file F": an input or a settings file cannot be read
        CannotCreate, // "Cannot create file F": an output or a settings file cannot be written
        ReadFailed,   // "Stream read error: R": reading F failed after it was opened
        InputChanged, // "Stream read error: F was changed by another program"
        WriteFailed,  // "Stream write error: R": writing or putting F in place failed
        TooLarge,     // "Text exceeds memo capacity": F holds more than the program takes
        OutOfMemory,  // "Out of memory: F"
    };

    // An error of kind Message with `message` as its whole text.
    explicit Error(const std::string& message);
    // A failure of `kind` on `file`, with `reason`: the system's own text for the failure
    // ("Permission denied") or the program's ("locked by another program"); may be empty.
    Error(Kind kind, std::string file, std::string reason = {});

    Kind GetKind() const { return m_kind; }
    // The file concerned, as the caller named it; empty for Message.
    const std::string& File() const { return m_file; }
    const std::string& Reason() const { return m_reason; }

    // The text shown for this error: DescribeFully() of its kind, file and reason, or for a
    // Message its text.
    std::string FullText() const;

    // The classic text of a failure of `kind` on a file shown as `shownFile`, which names the
    // reason only where the text would say nothing without it (read and write errors). Only
    // CannotOpen, CannotCreate, InputChanged and OutOfMemory name the file; the others leave it
    // out.
    static std::string Describe(Kind kind, const std::string& shownFile, const std::string& reason);
    // Describe(), followed for CannotOpen and CannotCreate by ": " and `reason` when there is
    // one ("Cannot create file out.htm: Permission denied"). The one wording of a failure that
    // both programs show.
    static std::string DescribeFully(Kind kind, const std::string& shownFile,
                                     const std::string& reason);
    // True when Describe() names the file for `kind`.
    static bool NamesFile(Kind kind);

private:
    Kind m_kind;
    std::string m_file;
    std::string m_reason;
};

} // namespace vendrik
