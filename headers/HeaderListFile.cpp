#include "headers/HeaderListFile.h"

#include "engine/base/Error.h"
#include "engine/files/FileLayer.h"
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
    m_loadedInPart = false;
    std::optional<std::string> bytes = ReadWholeFile(Path(), kCapacity);
    if (!bytes) {
        m_loadFailed = false;
        m_fileAsKnown.reset();
        return DefaultsText();
    }
    // Line ends become CR LF, so a file of lone LFs grows as the editor holds it.
    std::string text = NormalizeLineBreaks(*bytes);
    if (text.size() > kCapacity) {
        throw Error(Error::Kind::TooLarge, Path());
    }
    m_loadFailed = false;
    m_loadedInPart = bytes->find('\0') != std::string::npos;
    m_fileAsKnown = std::move(bytes);
    return text;
}

HeaderListFile::SaveOutcome HeaderListFile::Save(std::string_view bytes, bool edited,
                                                 bool replaceChanged)
{
    const bool shownInPart = m_loadFailed || m_loadedInPart;
    if (!m_loadAttempted || (shownInPart && !edited)) {
        return SaveOutcome::LeftAlone;
    }
    // The editor takes no input past the capacity, but whatever way past it was found, a list
    // that the next load would refuse is not saved.
    if (bytes.size() > kCapacity) {
        throw Error(Error::Kind::TooLarge, Path());
    }
    // What the file holds now. One that cannot be read (locked, say) can be told from the one
    // loaded by nothing; unless its bytes are to be kept, the write meets the same obstacle and
    // says so.
    std::optional<std::string> old;
    bool known = true;
    try {
        old = ReadWholeFile(Path(), kAnySize);
    } catch (const Error&) {
        if (shownInPart) {
            throw;
        }
        known = false;
    }
    // Changed: other bytes than were loaded or saved, where the file is still a file (one that
    // has gone leaves nothing another program wrote to lose). After a failed load nothing is
    // known of the file to tell a change by.
    const bool changed = known && !m_loadFailed && old && old != m_fileAsKnown;
    if (changed && !edited) {
        return SaveOutcome::LeftAlone;
    }
    if (changed && !replaceChanged) {
        return SaveOutcome::ChangedMeanwhile;
    }
    if (old && (shownInPart || changed)) {
        // The editor never showed what the file holds now, so its bytes are kept before the
        // file is replaced.
        ReplaceWholeFile(BackupPath(), *old);
    }
    ReplaceWholeFile(Path(), bytes);
    m_loadFailed = false;
    m_loadedInPart = false;
    m_fileAsKnown = std::string(bytes);
    return SaveOutcome::Saved;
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
