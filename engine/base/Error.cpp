#include "engine/base/Error.h"

namespace vendrik {

Error::Error(const std::string& message) : std::runtime_error(message), m_kind(Kind::Message) {}

Error::Error(Kind kind, std::string file, std::string reason)
    : std::runtime_error(Describe(kind, file, reason))
    , m_kind(kind)
    , m_file(std::move(file))
    , m_reason(std::move(reason))
{
}

std::string Error::Describe(Kind kind, const std::string& shownFile, const std::string& reason)
{
    // Open and create failures keep their short texts; the reason follows only the texts that
    // would say nothing without it.
    switch (kind) {
    case Kind::Message:
        return reason;
    case Kind::CannotOpen:
        return "Cannot open file " + shownFile;
    case Kind::CannotCreate:
        return "Cannot create file " + shownFile;
    case Kind::ReadFailed:
        return reason.empty() ? "Stream read error" : "Stream read error: " + reason;
    case Kind::InputChanged:
        return "Stream read error: " + shownFile + " was changed by another program";
    case Kind::WriteFailed:
        return reason.empty() ? "Stream write error" : "Stream write error: " + reason;
    case Kind::TooLarge:
        return "Text exceeds memo capacity";
    case Kind::OutOfMemory:
        return "Out of memory: " + shownFile;
    }
    return reason;
}

std::string Error::DescribeFully(Kind kind, const std::string& shownFile,
                                 const std::string& reason)
{
    std::string text = Describe(kind, shownFile, reason);
    // "Cannot open file F" alone leaves the user guessing between a missing file, a folder,
    // missing rights and a lock; the classic text stays in front so that it reads as before.
    if ((kind == Kind::CannotOpen || kind == Kind::CannotCreate) && !reason.empty()) {
        text += ": " + reason;
    }
    return text;
}

std::string Error::FullText() const
{
    return m_kind == Kind::Message ? std::string(what()) : DescribeFully(m_kind, m_file, m_reason);
}

bool Error::NamesFile(Kind kind)
{
    return kind == Kind::CannotOpen || kind == Kind::CannotCreate || kind == Kind::InputChanged ||
           kind == Kind::OutOfMemory;
}

} // namespace vendrik
