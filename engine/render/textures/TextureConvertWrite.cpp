/*
 * Carries one picture from decoding to a file on the disk, in steps that share a PreparedTexture.
 * AddressConvertedTexture fills in its names, StoreConvertedTexture its bytes and mbStored,
 * PutPreparedTexture writes those bytes, and ReportPreparedTexture words the outcome. They must
 * run in that order, since each relies on what the earlier ones left in the struct. Storing and
 * writing keep their failures in the struct and the returned OsError until the report.
 */
#include "render/textures/TextureConvertWrite.h"

#include "render/textures/TextureDevice.h"
#include "render/textures/ZarnTexture.h"

#include "foundation/ConsoleLine.h"
#include "meta/BesideFrame.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileMemory.h"
#include "meta/FileSysBase.h"
#include "meta/MetaStream.h"
#include "resources/ObjCacheMgr.h"

#include "os/AtomicFile.h"

bool ConvertPictureLoose(const std::string& hostImage, ZarnTexture& texture, std::string& why)
{
    // The scope is a count per thread, so opening it inside the queue thread's own simply nests.
    TextureDevice::LooseScope loose;
    // The file carries every level made here, so that a load only copies them, in steps across
    // frames when the texture is big, and never builds them on the game thread.
    texture.mbEmbedMipMaps = true;
    return texture.ImportFromFile(hostImage.c_str(), true, true, false, &why);
}

bool AddressConvertedTexture(const String& imagePath, const String& target, const ZarnTexture& texture,
                             bool imported, std::string why, PreparedTexture& prepared)
{
    // An import that succeeds but leaves no texture data is turned down too. The fallback text
    // changes only this function's copy of why.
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
    // Cleared first, so that an error read after the call belongs to this call; if it is still Ok,
    // the line ends without a reason.
    os::SetLastOsError(os::OsError::Ok);
    // A null fs leaves base empty, so this one test also keeps fs from being dereferenced here and
    // below.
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
        // Failed stands in when the call left no error, so that the line never gives success as
        // its reason.
        const os::OsError error = os::GetLastOsError();
        ConsoleLine(0, "FileSystem") << "Cannot write \"" << fs->GetHostForm(folder + target) << "\": "
                                     << os::OsErrorText(error == os::OsError::Ok ? os::OsError::Failed : error);
        return false;
    }
    prepared.mStreamName = folder + target;
    return true;
}

// A dry run of the LoadImage call StoreConvertedTexture makes, into a stream that is thrown away:
// only what the writer builds on the way is wanted.
void PrepareStoreBesideFrame()
{
    // A texture carrying every part the writer can meet (the maps' bodies are empty textures).
    ZarnTexture every;
    every.mbHasTextureData = true;
    // A kind of data the writer handles but this list lacks would first be met beside the frame.
    every.mTextureDataFormats = Flags(ZarnTexture::eTxDataImage | ZarnTexture::eTxDataTpl | ZarnTexture::eTxDataJpeg |
                                      ZarnTexture::eTxDataTplAlpha | ZarnTexture::eTxDataEnvBumpMap |
                                      ZarnTexture::eTxDataNormalMap | ZarnTexture::eTxDataDetailMap);
    MetaStream stream;
    if (stream.OpenInMemory(String("Textures\\prepare.d3dtx")))
        every.LoadImage(stream);
    stream.Discard();
}

bool StoreConvertedTexture(ZarnTexture& texture, PreparedTexture& prepared)
{
    // Throws away a refusal left by earlier work, so that the one taken below belongs to this
    // store.
    BesideFrame::TakeFirstRefused();
    prepared.mbStored = false;
    prepared.mpRefused = nullptr;
    prepared.mBytes = std::vector<uint8_t>();
    // The whole file in memory, as a write stream's Close would put it on the disk.
    MetaStream stream;
    FileMemory bytes;
    // LoadImage is used in the writing direction here: it fills the stream from the texture.
    bool stored = stream.OpenInMemory(prepared.mStreamName) && texture.LoadImage(stream);
    if (stored)
        stored = stream.CloseInto(bytes);
    else
        stream.Discard();
    // Taken after CloseInto, which is part of the writing. A refusal fails the store even when the
    // stream reported success.
    prepared.mpRefused = BesideFrame::TakeFirstRefused();
    if (!stored || prepared.mpRefused != nullptr)
        return false;
    prepared.mBytes.resize(size_t(bytes.GetSize()));
    bytes.Seek(0, FileInterface::kSeekSet);
    // After a short read the partial bytes are dropped and mbStored stays false, so no truncated
    // file is put in place.
    if (bytes.Read(prepared.mBytes.data(), bytes.GetSize()) != bytes.GetSize()) {
        prepared.mBytes = std::vector<uint8_t>();
        return false;
    }
    prepared.mbStored = true;
    return true;
}

os::OsError PutPreparedTexture(const PreparedTexture& prepared)
{
    // An unstored texture has no bytes; writing them would replace an existing file with an empty
    // one.
    if (!prepared.mbStored)
        return os::OsError::Failed;
    return os::WriteFileAtomically(prepared.mHostPath, prepared.mBytes.data(), prepared.mBytes.size());
}

void ReportPreparedTexture(const PreparedTexture& prepared, os::OsError put)
{
    // Tested before put, which is Failed for an unstored texture as well and would hide the real
    // reason.
    if (!prepared.mbStored) {
        ConsoleLine line(0, "FileSystem");
        line << "Cannot write \"" << prepared.mHostPath << "\": the texture could not be stored";
        if (prepared.mpRefused != nullptr)
            line << " beside the frame (it needs " << prepared.mpRefused << ")";
    } else if (put == os::OsError::Ok) {
        ConsoleLine(0, "FileSystem") << "Created \"" << prepared.mHostPath << "\".";
        // A lookup made while it was converted found nothing: the next one reads the file.
        if (ObjCacheMgr* cache = ObjCacheMgr::Get())
            cache->ForgetFailedLoad(prepared.mStreamName.FileName());
    } else {
        ConsoleLine(0, "FileSystem") << "Cannot write \"" << prepared.mHostPath << "\": " << os::OsErrorText(put);
    }
}
