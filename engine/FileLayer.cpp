// The parts of the file layer that only use its own interface, the same on every system.
#include "engine/FileLayer.h"

#include "engine/Error.h"

namespace vendrik {

void ReplaceWholeFile(const std::string& path, std::string_view bytes)
{
    std::unique_ptr<OutputFile> file = OutputFile::Create(path, nullptr);
    if (!file->Write(bytes)) {
        throw Error(Error::Kind::WriteFailed, path, file->WriteFailure());
    }
    file->Commit();
}

} // namespace vendrik
