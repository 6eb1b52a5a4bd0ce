#include "render/textures/TextureConvertWrite.h"

#include "render/textures/TextureDevice.h"
#include "render/textures/ZarnTexture.h"

#include "foundation/ConsoleLine.h"
#include "meta/FileSysBase.h"
#include "meta/MetaStream.h"

#include "os/OsError.h"

bool ConvertPictureLoose(const std::string& hostImage, ZarnTexture& texture, std::string& why)
{
    TextureDevice::LooseScope loose;
    return texture.ImportFromFile(hostImage.c_str(), true, true, false, &why);
}

void WriteConvertedTexture(const String& imagePath, const String& target, ZarnTexture& texture, bool imported,
                           std::string why)
{
    if (!imported || !texture.mbHasTextureData) {
        if (why.empty())
            why = "TIFF pictures are not read";
        ConsoleLine(0, "FileSystem") << "TextureConvert: the image \"" << imagePath << "\" could not be converted ("
                                     << why.c_str() << "); nothing was written";
        return;
    }
    FileSysBase* fs = FileSysBase::Get();
    const String base = fs ? fs->GetRunTimeDirectoryPath() : String();
    const String folder = base + "Textures\\";
    os::SetLastOsError(os::OsError::Ok);
    if (base.Empty() || fs->CreateDirectoryPath(folder) == nullptr) {
        const os::OsError error = os::GetLastOsError();
        ConsoleLine line(0, "FileSystem");
        line << "TextureConvert: there is no \"Textures\\\" folder to write \"" << target << "\" into";
        if (error != os::OsError::Ok)
            line << ": " << os::OsErrorText(error);
        return;
    }
    const String path = folder + target;
    MetaStream stream;
    if (stream.Open(path, MetaStream::eMode_Write)) {
        const bool written = texture.LoadImage(stream);
        if (stream.Close() && written)
            ConsoleLine(0, "FileSystem") << "Created \"" << fs->GetHostForm(path) << "\".";
    }
}
