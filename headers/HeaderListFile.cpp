#include "headers/HeaderListFile.h"

#include "engine/Error.h"
#include "engine/FileLayer.h"
#include "headers/HeaderText.h"
#include "headers/StartDir.h"

#include <limits>
#include <utility>

namespace vendrik {

namespace {

// A file kept before it is replaced may be of any size.
constexpr std::size_t kAnySize = std::numeric_limits<std::size_t>::max() - 1;

} // namespace

HeaderListFile::HeaderListFile(std::string path) : m_path(std::move(path)) {}

std::string HeaderListFile::Load()
{
    m_loadAttempted = true;
    m_loadFailed = true;
    std::optional<std::string> bytes = ReadWholeFile(Path(), kCapacity);
    if (!bytes) {
        m_loadFailed = false;
        return DefaultsText();
    }
    // Line ends become CR LF, so a file of lone LFs grows as the editor holds it.
    std::string text = NormalizeLineBreaks(*bytes);
    if (text.size() > kCapacity) {
        throw Error(Error::Kind::TooLarge, Path());
    }
    m_loadFailed = false;
    return text;
}

void HeaderListFile::Save(std::string_view bytes, bool edited)
{
    if (!m_loadAttempted || (m_loadFailed && !edited)) {
        return;
    }
    // The editor takes no input past the capacity, but whatever way past it was found, a list
    // that the next load would refuse is not saved.
    if (bytes.size() > kCapacity) {
        throw Error(Error::Kind::TooLarge, Path());
    }
    if (m_loadFailed) {
        // The editor never showed what the file holds, so its bytes are kept before the file is
        // replaced.
        if (const std::optional<std::string> old = ReadWholeFile(Path(), kAnySize)) {
            ReplaceWholeFile(BackupPath(), *old);
        }
    }
    ReplaceWholeFile(Path(), bytes);
    m_loadFailed = false;
}

std::string HeaderListFile::Path() const
{
    return m_path ? *m_path : SettingsPath();
}

std::string HeaderListFile::BackupPath() const
{
    return Path() + ".bak";
}

std::string HeaderListFile::DefaultsText()
{
    std::string text;
    for (const std::string& header : DefaultHeaders()) {
        text += header + "\r\n";
    }
    return text;
}

} // namespace vendrik
