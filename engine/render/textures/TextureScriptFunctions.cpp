// The texture script functions: converting a picture into a ".d3dtx" resource, the mip-mapping and
// filtering flags, exporting a texture as a DDS file, and the photo functions, which hold no photos.
//
// Scripts come with the game and may be modded, so a script names files only where it may:
// "TextureConvert" reads pictures only where the scripts' own file functions may read, and writes
// only a bare file name into "Textures\" of the user-data folder; "TextureExport" writes only into
// the user-data folder.

#include "render/textures/TextureConvertQueue.h"
#include "render/textures/ZarnTexture.h"

#include "foundation/ConsoleLine.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"
#include "script/ScriptFileAccess.h"
#include "script/ScriptArguments.h"
#include "script/ScriptHandles.h"
#include "script/ScriptRegistration.h"

#include "os/EnginePath.h"
#include "os/OsError.h"

extern "C" {
#include "lua.h"
}

#include <string>

namespace {

ScriptFunctionGroup sTextureGroup;

// The texture a script names, loaded when it is not yet; null for an empty handle, an entry
// without a name, or a load that leaves nothing. The handle keeps the entry while it is used.
ZarnTexture* TextureArgument(lua_State* L, int index, Handle<ZarnTexture>& handle)
{
    handle = ScriptManager::ToHandle<ZarnTexture>(L, index);
    if (handle.IsEmpty() || handle.GetObjectName().Empty())
        return nullptr;
    return handle.GetObject();
}

String StringArgument(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER ? String(lua_tostring(L, index))
                                                                                  : String();
}

// A file name with no folder, drive or step out of the folder.
bool IsBareFileName(const String& name)
{
    return !name.Empty() && name.FindFirstOf("\\/:") == String::npos &&
           os::CheckContainedName(name.View()) == os::OsError::Ok && name != ".." && name != ".";
}

// TextureConvert(image file [, texture file name]) → nothing; converts the image into a texture
// (.d3dtx) in the user-data "Textures" folder, beside the frame: the file and its Created line come
// a frame or more later (a lookup of the name before then waits a frame's budget at most and finds
// what the folder holds until then, with one line). A name that is not bare, an unreadable image or
// an unwritable folder is a console line and nothing is written.
int luaTextureConvert(lua_State* L)
{
    if (ScriptRefusesCutName(L, 1, "TextureConvert") || ScriptRefusesCutName(L, 2, "TextureConvert"))
        return ScriptReturnNothing(L);
    const String imagePath = StringArgument(L, 1);
    String target = lua_gettop(L) >= 2 ? StringArgument(L, 2) : imagePath.FileName();
    lua_settop(L, 0);

    if (!IsBareFileName(target)) {
        ConsoleLine(0, "FileSystem") << "TextureConvert: \"" << target
                                     << "\" is not a bare file name; nothing was written";
        return 0;
    }
    target.SetExtension("d3dtx");
    std::string hostImage;
    if (!ScriptFileAccess::MapPath(imagePath.c_str(), hostImage)) {
        ConsoleLine(0, "FileSystem") << "TextureConvert: scripts may not read \"" << imagePath
                                     << "\"; nothing was written";
        return 0;
    }
    if (!TextureConvertQueue::Add(imagePath, hostImage, target))
        ConsoleLine(0, "FileSystem") << "TextureConvert: " << uint32_t(TextureConvertQueue::kMaxWaiting)
                                     << " conversions wait already; \"" << imagePath << "\" was not converted";
    return 0;
}

// TextureGetMipMapping(texture) → true when it is mip-mapped; nil when it does not load.
int luaTextureGetMipMapping(lua_State* L)
{
    Handle<ZarnTexture> handle;
    ZarnTexture* texture = TextureArgument(L, 1, handle);
    lua_settop(L, 0);
    if (texture)
        lua_pushboolean(L, texture->mbIsMipMapped);
    else
        lua_pushnil(L);
    return 1;
}

// Sets a flag of the texture from argument 2 (Lua truth).
template <bool ZarnTexture::*Flag>
int SetFlag(lua_State* L)
{
    Handle<ZarnTexture> handle;
    ZarnTexture* texture = TextureArgument(L, 1, handle);
    const bool on = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (texture)
        texture->*Flag = on;
    return 0;
}

// TextureSetMipMapping(texture, on) → nothing.
// The mip-mapping flag takes effect when the texture is next loaded or saved.
int luaTextureSetMipMapping(lua_State* L) { return SetFlag<&ZarnTexture::mbIsMipMapped>(L); }
// TextureSetFiltering(texture, on) → nothing.
int luaTextureSetFiltering(lua_State* L) { return SetFlag<&ZarnTexture::mbIsFiltered>(L); }

// TextureExport(texture) → nothing; writes the texture as a .dds file of its name into the
// user-data folder (a console line when it cannot).
int luaTextureExport(lua_State* L)
{
    Handle<ZarnTexture> handle;
    ZarnTexture* texture = TextureArgument(L, 1, handle);
    lua_settop(L, 0);
    if (texture == nullptr)
        return 0;
    String name = handle.GetObjectName().FileName();
    name.SetExtension("dds");
    FileSysBase* fs = FileSysBase::Get();
    const auto* folder = fs ? dynamic_cast<const DirectoryWin32*>(fs->GetRunTimeDirectory()) : nullptr;
    if (folder == nullptr || !IsBareFileName(name)) {
        ConsoleLine(0, "FileSystem") << "TextureExport: \"" << name << "\" cannot be written into the user-data folder";
        return 0;
    }
    if (folder->RefusesWrite(name))
        return 0;
    // Resolved as any write into the folder is: never through a link.
    std::string target;
    os::SetLastOsError(os::OsError::Ok);
    if (!folder->GetHostPathForWrite(name, target)) {
        const os::OsError error = os::GetLastOsError();
        ConsoleLine(0, "FileSystem") << "TextureExport: \"" << folder->GetHostFolder() << "/" << name
                                     << "\" cannot be written: "
                                     << os::OsErrorText(error == os::OsError::Ok ? os::OsError::Failed : error);
        return 0;
    }
    texture->SaveToFile(target.c_str());
    return 0;
}

// (...) → false.
int luaPhotoFalse(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushboolean(L, 0);
    return 1;
}

// (...) → nothing.
int luaPhotoNothing(lua_State* L)
{
    lua_settop(L, 0);
    return 0;
}

// Photo_GetPhotoTexture(...) → nil.
int luaPhotoNil(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}

ScriptRegistration sTextureConvert(sTextureGroup, luaTextureConvert, "TextureConvert");
ScriptRegistration sTextureGetMipMapping(sTextureGroup, luaTextureGetMipMapping, "TextureGetMipMapping");
ScriptRegistration sTextureSetMipMapping(sTextureGroup, luaTextureSetMipMapping, "TextureSetMipMapping");
ScriptRegistration sTextureSetFiltering(sTextureGroup, luaTextureSetFiltering, "TextureSetFiltering");
ScriptRegistration sTextureExport(sTextureGroup, luaTextureExport, "TextureExport");
ScriptRegistration sPhotoIsSlotUsed(sTextureGroup, luaPhotoFalse, "Photo_IsSlotUsed");
ScriptRegistration sPhotoCapturePhoto(sTextureGroup, luaPhotoNothing, "Photo_CapturePhoto");
ScriptRegistration sPhotoIsPhotoReady(sTextureGroup, luaPhotoFalse, "Photo_IsPhotoReady");
ScriptRegistration sPhotoSavePhotos(sTextureGroup, luaPhotoNothing, "Photo_SavePhotos");
ScriptRegistration sPhotoLoadPhotos(sTextureGroup, luaPhotoNothing, "Photo_LoadPhotos");
ScriptRegistration sPhotoGetPhotoTexture(sTextureGroup, luaPhotoNil, "Photo_GetPhotoTexture");

} // namespace
