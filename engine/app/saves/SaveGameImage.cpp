// The picture of the screen kept for the next save, and the picture a save carries.
#include "app/saves/SaveGameConnection.h"

#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/FileSysBase.h"
#include "render/textures/ZarnTexture.h"
#include "resources/ObjCacheMgr.h"
#include "resources/SaveGameFile.h"

namespace {

// The cached texture of the name, made empty and non-purgable when missing; null when the name
// is held by something that is no texture.
ZarnTexture* CachedTexture(HandleBase& handle, const String& name, MetaClassDescription* type)
{
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (!cache->IsCached(name)) {
        void* texture = type->New();
        if (texture == nullptr)
            return nullptr;
        cache->AddNewCachedObject(name, texture, type)->SetNonPurgable(true);
    }
    handle.SetObjectByName(name, type);
    HandleObjectInfo* entry = handle.GetHandleObjectInfo();
    if (entry == nullptr || entry->GetClassDescription() != type)
        return nullptr;
    return static_cast<ZarnTexture*>(handle.GetHandleObjectPointer());
}

} // namespace

namespace SaveGameConnection {

void CacheSaveImage()
{
    MetaClassDescription* type = GetMetaClassDescription<ZarnTexture>();
    if (ObjCacheMgr::Get() == nullptr)
        return;
    HandleBase handle;
    ZarnTexture* texture = CachedTexture(handle, String(SaveGame::kSaveImageName), type);
    if (texture == nullptr)
        return;
    handle.GetHandleObjectInfo()->SetNonPurgable(true);
    texture->CaptureScreenThumbnail();
}

SaveGameFile::Picture SavePicture(HandleBase& handle)
{
    MetaClassDescription* type = GetMetaClassDescription<ZarnTexture>();
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (cache == nullptr || !cache->IsCached(SaveGame::kSaveImageName))
        return {};
    handle.SetObjectByName(String(SaveGame::kSaveImageName), type);
    if (handle.GetObjectDescription() != type)
        return {};
    auto* texture = static_cast<ZarnTexture*>(handle.GetHandleObjectPointer());
    if (texture == nullptr || texture->GetD3DTexture() == nullptr)
        return {};
    return SaveGameFile::Picture{texture, type};
}

HandleBase LoadSaveImage(const String& saveName)
{
    MetaClassDescription* type = GetMetaClassDescription<ZarnTexture>();
    if (ObjCacheMgr::Get() == nullptr || FileSysBase::Get() == nullptr)
        return HandleBase();
    const String saveFile = SaveGame::ExistingSaveFileOf(saveName);
    if (saveFile.Empty())
        return HandleBase();
    // Named after the save's whole file, so that two saves never share one picture.
    String textureName = saveFile;
    textureName.SetExtension(type->mpExt);

    HandleBase handle;
    ZarnTexture* texture = CachedTexture(handle, textureName, type);
    if (texture == nullptr)
        return HandleBase();
    MetaStream stream;
    bool carriesPicture = false;
    const bool opened = SaveGameFile::OpenPicture(saveFile, stream, carriesPicture);
    if (!carriesPicture)
        return HandleBase();
    // Nothing of a picture read before is left over a damaged one.
    texture->Release();
    if (!opened)
        return HandleBase();
    const bool read = Meta::PerformOperation(texture, type, nullptr, eMetaOp_Serialize, &stream) != eMetaOp_Fail &&
                      !stream.IsFailed();
    stream.Close();
    if (!read) {
        texture->Release();
        return HandleBase();
    }
    return handle;
}

} // namespace SaveGameConnection
