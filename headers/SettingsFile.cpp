/*
 * Turns the statuses of the settings store into a value, nullopt or a thrown Error, so callers
 * need not know the status types.
 */
#include "headers/SettingsFile.h"

#include "engine/Error.h"
#include "engine/SettingsStore.h"

namespace vendrik {

std::optional<std::string> ReadSettingsFile(const std::string& path, std::size_t capacity)
{
    SettingsReadResult result = LoadSettingsBytes(path, capacity);
    switch (result.status) {
    case SettingsReadStatus::Loaded:
        // A plain return would copy the bytes, since a member of a local is not moved implicitly.
        return std::move(result.bytes);
    case SettingsReadStatus::Missing:
        return std::nullopt;
    case SettingsReadStatus::TooLarge:
        throw Error("Text exceeds memo capacity");
    case SettingsReadStatus::CannotOpen:
        break;
    }
    // Reached through CannotOpen; each other listed status has already returned or thrown.
    throw Error("Cannot open file " + path);
}

void WriteSettingsFile(const std::string& path, std::string_view bytes)
{
    switch (StoreSettingsBytes(path, bytes)) {
    case SettingsWriteStatus::Saved:
        return;
    case SettingsWriteStatus::WriteFailed:
        throw Error("Stream write error");
    case SettingsWriteStatus::CannotCreate:
        break;
    }
    throw Error("Cannot create file " + path);
}

} // namespace vendrik
