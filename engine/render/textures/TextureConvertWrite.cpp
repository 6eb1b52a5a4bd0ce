#include "render/textures/TextureConvertWrite.h"

#include "render/textures/TextureDevice.h"
#include "render/textures/ZarnTexture.h"

#include "foundation/ConsoleLine.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileMemory.h"
#include "meta/FileSysBase.h"
#include "meta/MetaStream.h"

#include "os/AtomicFile.h"

bool ConvertPictureLoose(const std::string& hostImage, ZarnTexture& texture, std::string& why)
{
    TextureDevice::LooseScope loose;
    return texture.ImportFromFile(hostImage.c_str(), true, true, false, &why);
}

bool PrepareConvertedTexture(const String& imagePath, const String& target, ZarnTexture& texture, bool imported,
                             std::string why, PreparedTexture& prepared)
{
    if (!imported || !texture.mbHasTextureData) {
        if (why.empty())
            why = "TIFF pictures are not read";
        ConsoleLine(0, "FileSystem") << "TextureConvert: the image \"" << imagePath << "\" could not be converted ("
                                     << why.c_str() << "); nothing was written";
        return false;
    }
    FileSysBase* fs = FileSysBase::Get();
    const String base = fs ? fs->GetRunTimeDirectoryPath() : String();
    const String folder = base + "Textures\\";
    os::SetLastOsError(os::OsError::Ok);
    FileSys_Directory* directory = base.Empty() ? nullptr : fs->CreateDirectoryPath(folder);
    if (directory == nullptr) {
        const os::OsError error = os::GetLastOsError();
        ConsoleLine line(0, "FileSystem");
        line << "TextureConvert: there is no \"Textures\\\" folder to write \"" << target << "\" into";
        if (error != os::OsError::Ok)
            line << ": " << os::OsErrorText(error);
        return false;
    }
    const auto* disk = dynamic_cast<const DirectoryWin32*>(directory);
    if (disk == nullptr) {
        ConsoleLine(0, "FileSystem") << "TextureConvert: \"" << fs->GetHostForm(folder)
                                     << "\" is not a folder on the disk; nothing was written";
        return false;
    }
    if (disk->RefusesWrite(target))
        return false;
    os::SetLastOsError(os::OsError::Ok);
    if (!disk->GetHostPathForWrite(target, prepared.mHostPath)) {
        const os::OsError error = os::GetLastOsError();
        ConsoleLine(0, "FileSystem") << "Cannot write \"" << fs->GetHostForm(folder + target) << "\": "
                                     << os::OsErrorText(error == os::OsError::Ok ? os::OsError::Failed : error);
        return false;
    }
    // The whole file in memory, as a write stream's Close would put it on the disk.
    MetaStream stream;
    FileMemory bytes;
    if (!stream.Open(folder + target, MetaStream::eMode_Write))
        return false;
    const bool serialized = texture.LoadImage(stream);
    if (!stream.CloseInto(bytes) || !serialized) {
        ConsoleLine(0, "FileSystem") << "Cannot write \"" << prepared.mHostPath << "\": the texture could not be stored";
        return false;
    }
    prepared.mBytes.resize(size_t(bytes.GetSize()));
    bytes.Seek(0, FileInterface::kSeekSet);
    if (bytes.Read(prepared.mBytes.data(), bytes.GetSize()) != bytes.GetSize()) {
        ConsoleLine(0, "FileSystem") << "Cannot write \"" << prepared.mHostPath << "\": the texture could not be stored";
        return false;
    }
    return true;
}

os::OsError PutPreparedTexture(const PreparedTexture& prepared)
{
    return os::WriteFileAtomically(prepared.mHostPath, prepared.mBytes.data(), prepared.mBytes.size());
}

void ReportPreparedTexture(const PreparedTexture& prepared, os::OsError put)
{
    if (put == os::OsError::Ok)
        ConsoleLine(0, "FileSystem") << "Created \"" << prepared.mHostPath << "\".";
    else
        ConsoleLine(0, "FileSystem") << "Cannot write \"" << prepared.mHostPath << "\": " << os::OsErrorText(put);
}

void WriteConvertedTexture(const String& imagePath, const String& target, ZarnTexture& texture, bool imported,
                           std::string why)
{
    PreparedTexture prepared;
    if (PrepareConvertedTexture(imagePath, target, texture, imported, std::move(why), prepared))
        ReportPreparedTexture(prepared, PutPreparedTexture(prepared));
}
