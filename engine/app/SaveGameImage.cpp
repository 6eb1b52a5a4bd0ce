// The picture of the screen kept for the next save, and the picture a save carries.
#include "resources/SaveGame.h"

#include "foundation/ByteOrder.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/FileInterface.h"
#include "meta/FileSysBase.h"
#include "resources/ObjCacheMgr.h"
#include "resources/SaveGameFile.h"
#include "resources/ResourcesJoints.h"
#include "resources/UserStorage.h"

namespace {

// Both callers treat a null type as "no picture" and return before they touch the cache.
MetaClassDescription* ImageType()
{
    return ResourcesJoints::Get().GetImageType();
}

// The cached texture of the name, made empty and non-purgable when missing; null when the name
// is held by something that is no texture.
void* CachedTexture(HandleBase& handle, const String& name, MetaClassDescription* type)
{
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    // Only a name not cached yet gets a new object, so repeated calls for one name fill the same
    // texture.
    if (!cache->IsCached(name)) {
        void* texture = type->New();
        if (texture == nullptr)
            return nullptr;
        cache->AddNewCachedObject(name, texture, type)->SetNonPurgable(true);
    }
    handle.SetObjectByName(name, type);
    // The name may have been cached earlier with another class, so the entry's own type decides
    // whether the pointer can be used as a texture.
    HandleObjectInfo* entry = handle.GetHandleObjectInfo();
    if (entry == nullptr || entry->GetClassDescription() != type)
        return nullptr;
    return handle.GetHandleObjectPointer();
}

// Where the picture's stream starts, from the save's last 8 bytes; 0 when it has none.
int ImageOffset(FileInterface& file, const String& saveFile)
{
    const int size = file.GetSize();
    uint8_t trailer[8];
    // The trailer is a little-endian offset in bytes 0 to 3 and the magic in bytes 4 to 7. A file
    // shorter than 8 bytes, or without the magic, simply has no picture and gets no console line.
    if (size < 8 || file.Seek(size - 8, FileInterface::kSeekSet) != size - 8 || file.Read(trailer, 8) != 8 ||
        LoadU32LE(trailer + 4) != SaveGame::kImageMagic)
        return 0;
    const uint32_t offset = LoadU32LE(trailer);
    // In a 1000-byte save the trailer starts at 992, so offsets 1 to 992 pass and 993 is refused.
    // Comparing unsigned also refuses values too large for the int returned below.
    if (offset == 0 || offset > uint32_t(size - 8)) {
        ConsoleLine(0, "FileSystem") << "The picture of save game \""
                                     << SaveGameFile::HostPathOf(file.GetDirectory(), saveFile) << "\" lies outside the file.";
        return 0;
    }
    return int(offset);
}

} // namespace

// The picture goes under one fixed cache name, so each capture replaces the one before.
void SaveGame::CacheSaveImage()
{
    MetaClassDescription* type = ImageType();
    if (type == nullptr || ObjCacheMgr::Get() == nullptr)
        return;
    HandleBase handle;
    void* texture = CachedTexture(handle, String(kSaveImageName), type);
    if (texture == nullptr)
        return;
    // An entry that was already cached skipped the branch that sets this flag, so it is set here
    // for both cases.
    handle.GetHandleObjectInfo()->SetNonPurgable(true);
    ResourcesJoints::Get().CaptureScreen(texture);
}

HandleBase SaveGame::LoadSaveImage(const String& saveName)
{
    MetaClassDescription* type = ImageType();
    FileSysBase* fs = FileSysBase::Get();
    String saveFile = SaveFileName(saveName);
    if (type == nullptr || ObjCacheMgr::Get() == nullptr || fs == nullptr || saveFile.Empty())
        return HandleBase();
    // The texture's cache name is the save's file name with the texture type's extension, which
    // keeps the pictures of different saves apart.
    String textureName = saveFile;
    textureName.SetExtension(type->mpExt);
    saveFile.SetExtension("save");

    StorageAccessScope access;
    HandleBase handle;
    void* texture = CachedTexture(handle, textureName, type);
    if (texture == nullptr)
        return HandleBase();
    FileInterface* file = fs->OpenFile(saveFile, FileInterface::kModeRead);
    if (file == nullptr)
        return HandleBase();
    const int offset = ImageOffset(*file, saveFile);
    // Reading the trailer moved the file position, so it goes back to the start; the stream gets
    // the picture's offset as an argument.
    if (offset == 0 || file->Seek(0, FileInterface::kSeekSet) != 0) {
        fs->CloseFile(file);
        return HandleBase();
    }
    // The texture may still hold the picture of an earlier load, so it is emptied before the
    // stream fills it.
    ResourcesJoints::Get().ClearImage(texture);
    MetaStream stream;
    if (!stream.OpenRead(file, saveFile, offset))
        return HandleBase();
    const bool read = Meta::PerformOperation(texture, type, nullptr, eMetaOp_Serialize, &stream) != eMetaOp_Fail &&
                      !stream.IsFailed();
    stream.Close();
    if (!read) {
        // A failed read may have filled the texture in part; the cached object stays, but emptied.
        ResourcesJoints::Get().ClearImage(texture);
        return HandleBase();
    }
    return handle;
}
