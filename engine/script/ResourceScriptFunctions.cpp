// The resource script functions: scripts load, create, save, revert, delete and unload resources
// by name, and keep manifests of what the cache holds. A resource argument is a file name (its
// extension picks the type) or the table of a cache entry.
#include "foundation/ConsoleLine.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/FileSysBase.h"
#include "meta/FileSys_Directory.h"
#include "resources/HandleBase.h"
#include "resources/ObjCacheMgr.h"
#include "resources/UserStorage.h"
#include "script/ResourceManifest.h"
#include "script/ScriptArguments.h"
#include "script/ScriptCacheLinks.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

namespace {

int PushBool(lua_State* L, bool value)
{
    lua_pushboolean(L, value);
    return 1;
}

// The cache entry a resource argument names; null for none and for the placeholder (an empty
// name, or one no type claims).
HandleObjectInfo* EntryArg(lua_State* L, int index)
{
    HandleObjectInfo* entry = ScriptManager::ToResourceHandle(L, index);
    return entry != nullptr && entry != HandleBase::sPlaceholder.GetHandleObjectInfo() ? entry : nullptr;
}

// A file name a script gives, refused (with the script's location) when it would leave the
// game's folders.
bool CheckScriptFileName(lua_State* L, const String& name, const char* function)
{
    String what = ScriptManager::GetCallSite(L);
    what.Append(": ");
    what.Append(function);
    return ResourceManifest::CheckFileName(name, what.c_str());
}

// A table whose cache entry has gone stands for nothing; one line says so.
bool ReportIfGone(lua_State* L, const ScriptObject* record)
{
    if (!ScriptManager::IsGoneResource(record))
        return false;
    ScriptManager::ReportArgumentAt(L, ": The resource this table stood for is no longer loaded.\n");
    return true;
}

void PushEntryTable(lua_State* L, HandleObjectInfo* entry)
{
    ScriptObject::GetForObject(entry, ScriptCacheLinks::GetEntryDescription())->Push(L);
}

// Load and PreLoad: the table of the resource's cache entry, loaded now; nil when it does not load.
int LoadResource(lua_State* L, bool withDependants)
{
    if (lua_istable(L, 1)) {
        ScriptObject* record = ScriptManager::ToScriptObject(L, 1, true);
        const bool gone = ReportIfGone(L, record);
        lua_settop(L, 0);
        if (record == nullptr || gone)
            return 0;
        record->Push(L);
        return 1;
    }
    if (!lua_isstring(L, 1) || ScriptRefusesCutName(L, 1, withDependants ? "PreLoad" : "Load")) {
        lua_settop(L, 0);
        lua_pushnil(L);
        return 1;
    }
    const String name = ScriptTextArg(L, 1);
    const String callSite = ScriptManager::GetCallSite(L);
    lua_settop(L, 0);
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    const String extension = name.Extension();
    HandleBase handle;
    if (cache != nullptr)
        handle = cache->FindOrAddCachedObject(name, MetaClassDescription::FindByExtension(extension.CStr()));
    // A resource whose failure was reported already is not reported again on every call.
    const HandleObjectInfo* entry = handle.GetHandleObjectInfo();
    const bool failedBefore = entry != nullptr && entry != HandleBase::sPlaceholder.GetHandleObjectInfo() &&
                              entry->HasFlag(HandleObjectInfo::eLoadFailed);
    if (handle.GetHandleObjectPointer() == nullptr) {
        if (!failedBefore)
            ConsoleLine(0, nullptr) << callSite << (withDependants ? ": Failed to preload \"" : ": Failed to load \"") << name
                                << "\"";
        lua_pushnil(L);
        return 1;
    }
    if (withDependants)
        ResourceManifest::LoadDependants(handle);
    PushEntryTable(L, handle.GetHandleObjectInfo());
    return 1;
}

// Load(resource name or resource) → the resource, loaded now; nil when it cannot be loaded
// (reported once per name).
int luaLoad(lua_State* L)
{
    return LoadResource(L, false);
}

// PreLoad(resource name or resource) → the resource, loaded now with what it depends on; nil when
// it cannot be loaded.
int luaPreLoad(lua_State* L)
{
    return LoadResource(L, true);
}

// Where Create puts a new file: the user-data folder, asked for or not (a game's run never
// writes into its own folders); a folder part of the name is made below that folder. The
// directory becomes current; null when there is none to be had.
FileSys_Directory* CreationDirectory(const String& folderPart, bool inUserFolder)
{
    FileSysBase* fs = FileSysBase::Get();
    if (fs == nullptr)
        return nullptr;
    FileSys_Directory* base =
        inUserFolder ? fs->GetSpecialDirectory(FileSysBase::kSpecialUser) : fs->GetRunTimeDirectory();
    if (base == nullptr)
        return nullptr;
    FileSys_Directory* directory = folderPart.Empty() ? base : fs->CreateDirectoryPath(base->GetPath() + folderPart);
    if (directory == nullptr || !fs->SetCurrentDirectory(directory))
        return nullptr;
    return directory;
}

void ReportExists(const String& name)
{
    ConsoleLine(0, "ScriptError") << "File \"" << name << "\" already exists!";
}

// Writes the new object to its file; only a file that was written in full counts.
bool WriteNewObject(void* object, MetaClassDescription* type, const String& fullName)
{
    MetaStream stream;
    if (!stream.Open(fullName, MetaStream::eMode_Write))
        return false;
    if (Meta::PerformOperation(object, type, nullptr, eMetaOp_Serialize, &stream) == eMetaOp_Fail) {
        stream.Discard();
        return false;
    }
    if (!stream.Close())
        return false;
    ConsoleLine(0, "FileSystem") << "Created: \"" << FileSysBase::Get()->GetHostForm(fullName) << "\"";
    return true;
}

// Create(name, [in user folder], [cache only]): a new default object of the name's type, written
// to a new file in the user-data folder (with or without the flag: a game's run never writes into
// its own folders) or, cache only, put into the cache under the file name.
int luaCreate(lua_State* L)
{
    const int count = lua_gettop(L);
    if (ScriptRefusesCutName(L, 1, "Create")) {
        lua_settop(L, 0);
        return PushBool(L, false);
    }
    String name = ScriptTextArg(L, 1);
    const bool inUserFolder = (count == 2 || count == 3) && lua_toboolean(L, 2) != 0;
    const bool cacheOnly = count == 3 && lua_toboolean(L, 3) != 0;
    name.ForwardToBackSlashes();
    const String fileName = name.FileName();
    const bool allowed = !fileName.Empty() && CheckScriptFileName(L, name, "Create");
    lua_settop(L, 0);
    if (!allowed)
        return PushBool(L, false);
    FileSys_Directory* directory = CreationDirectory(name.FilePath(), inUserFolder);
    if (directory == nullptr)
        return PushBool(L, false);
    if (!directory->FindFirstFile(fileName).Empty()) {
        ReportExists(name);
        return PushBool(L, false);
    }
    const String extension = fileName.Extension();
    MetaClassDescription* type = MetaClassDescription::FindByExtension(extension.CStr());
    // Some types make no object of their own; there is then nothing to write.
    void* object = type != nullptr ? type->New() : nullptr;
    if (object == nullptr)
        return PushBool(L, false);
    String objectName = fileName;
    if (MetaOperation setName = type->GetOperationSpecialization(eMetaOp_SetObjectName))
        setName(object, type, nullptr, &objectName);

    if (cacheOnly) {
        ObjCacheMgr* cache = ObjCacheMgr::Get();
        HandleObjectInfo* entry = cache != nullptr ? cache->AddNewCachedObject(fileName, object, type).Get() : nullptr;
        if (entry == nullptr || entry->GetObject() != object) {
            // The name is cached already: the new object would be left with nobody to own it.
            type->Delete(object);
            if (entry != nullptr)
                ReportExists(name);
            return PushBool(L, false);
        }
        return PushBool(L, true);
    }
    const bool created = WriteNewObject(object, type, directory->GetPath() + fileName);
    type->Delete(object);
    return PushBool(L, created);
}

// Save(resource) → true when the loaded resource was written back to its file; false otherwise.
int luaSave(lua_State* L)
{
    HandleObjectInfo* entry = EntryArg(L, 1);
    lua_settop(L, 0);
    if (entry == nullptr)
        return PushBool(L, false);
    return PushBool(L, entry->QuickSave());
}

// Revert(resource [, file name]) → true when the resource was loaded again from its file (or the
// named one); false otherwise. From a callback the reload waits until the engine's step is done, and
// the answer is false only when the resource is in use or no such file is found.
int luaRevert(lua_State* L)
{
    if (ScriptRefusesCutName(L, 2, "Revert")) {
        lua_settop(L, 0);
        return PushBool(L, false);
    }
    HandleObjectInfo* entry = EntryArg(L, 1);
    const String fileName = lua_gettop(L) == 2 ? ScriptTextArg(L, 2) : String();
    lua_settop(L, 0);
    return PushBool(L, ObjCacheMgr::RequestReload(entry, fileName));
}

// Unload(resource) → nothing; unloads the resource (from a callback, once the engine's step is done).
int luaUnload(lua_State* L)
{
    HandleObjectInfo* entry = EntryArg(L, 1);
    lua_settop(L, 0);
    ObjCacheMgr::RequestUnload(entry);
    return 0;
}

// UnloadAll() → nothing; unloads every resource that can be unloaded (from a callback, once the
// engine's step is done).
int luaUnloadAll(lua_State* L)
{
    lua_settop(L, 0);
    ObjCacheMgr::RequestPurgeAll();
    return 0;
}

// ResourceExists(resource or resource name) → true when the resource is live, or the name is in the
// cache.
int luaResourceExists(lua_State* L)
{
    bool exists = false;
    if (lua_istable(L, 1)) {
        ScriptObject* record = ScriptManager::ToScriptObject(L, 1, true);
        exists = record != nullptr && !ReportIfGone(L, record);
    } else if (lua_isstring(L, 1) && !ScriptRefusesCutName(L, 1, "ResourceExists")) {
        ObjCacheMgr* cache = ObjCacheMgr::Get();
        exists = cache != nullptr && cache->IsCached(ScriptTextArg(L, 1));
    }
    lua_settop(L, 0);
    return PushBool(L, exists);
}

// ResourceDelete(resource, [flag]): the resource leaves the cache (its script table lets go of
// it; from a callback, the cache lets go once the engine's step is done) and its file is deleted:
// one the engine made in the user-data folder; a file of the game's own folders stays (a line
// says so). False when the cache did not know it, or when the file is there and was not deleted.
int luaResourceDelete(lua_State* L)
{
    if (lua_isstring(L, 1) &&
        (ScriptRefusesCutName(L, 1, "ResourceDelete") || !CheckScriptFileName(L, ScriptTextArg(L, 1), "ResourceDelete"))) {
        lua_settop(L, 0);
        return PushBool(L, false);
    }
    HandleBase handle(EntryArg(L, 1));
    HandleObjectInfo* entry = handle.GetHandleObjectInfo();
    // A table may stand for an entry that a name from elsewhere made.
    const bool allowed = entry != nullptr && CheckScriptFileName(L, entry->GetName(), "ResourceDelete");
    lua_settop(L, 0);
    if (!allowed)
        return PushBool(L, false);
    const String name = entry->GetName();
    // The table stands for nothing from now on; the entry leaves the cache once no engine code
    // walks its object.
    if (Ptr<ScriptObject> record = ScriptObject::Find(entry))
        record->SetObject(nullptr, nullptr);
    ObjCacheMgr::RequestFlush(entry);
    FileSysBase* fs = FileSysBase::Get();
    if (fs == nullptr || !fs->ExistFile(name))
        return PushBool(L, true);
    // The copy a game may delete is the player's: one the game also ships is found first in the
    // game's folders, which are never written, and the player's copy would stay behind it.
    FileSys_Directory* user = fs->GetSpecialDirectory(FileSysBase::kSpecialUser);
    if (FileSys_Directory* holder = user != nullptr ? user->FindDirectoryForFile(name) : nullptr)
        return PushBool(L, holder->DeleteFile(name));
    return PushBool(L, fs->DeleteFile(name));
}

// ResourceGetName(resource) → its file name; "" for an object that is no resource; nothing when the
// resource is gone.
int luaResourceGetName(lua_State* L)
{
    ScriptObject* record = lua_istable(L, 1) ? ScriptManager::ToScriptObject(L, 1, true) : nullptr;
    const bool gone = ReportIfGone(L, record);
    lua_settop(L, 0);
    if (gone)
        return 0;
    const bool isEntry = record != nullptr && record->mpObject != nullptr &&
                         record->mpObjectDescription == ScriptCacheLinks::GetEntryDescription();
    lua_pushstring(L, isEntry ? static_cast<HandleObjectInfo*>(record->mpObject)->GetName().c_str() : "");
    return 1;
}

// ResourceSetNonPurgable(resource, non-purgeable) → nothing; true keeps it loaded when the cache
// purges.
int luaResourceSetNonPurgable(lua_State* L)
{
    HandleObjectInfo* entry = EntryArg(L, 1);
    const bool nonPurgable = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (entry != nullptr)
        entry->SetNonPurgable(nonPurgable);
    return 0;
}

// ResourceSetLoadingCall(function name) → nothing; names the script function called while resources
// load ("" for none).
int luaResourceSetLoadingCall(lua_State* L)
{
    const String call = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    ObjCacheMgr::SetLoadingCall(call);
    return 0;
}

// (...) → nothing.
// The purges the cache does by itself; kept so that games calling them run.
int luaNothing(lua_State* L)
{
    lua_settop(L, 0);
    return 0;
}

// ResourcePurgeUnreferencedObjects(...) → its arguments, unchanged; the cache purges by itself.
int luaResourcePurgeUnreferencedObjects(lua_State* L)
{
    return lua_gettop(L);
}

// SavePrefs() → true when the preference files were written.
int luaSavePrefs(lua_State* L)
{
    lua_settop(L, 0);
    return PushBool(L, SavePreferenceFiles());
}

// A manifest call on the file name of argument 1, when the name stays in the game folder.
template <bool (*Work)(const String&)>
int ManifestCall(lua_State* L, const char* function)
{
    const bool cut = ScriptRefusesCutName(L, 1, function);
    const String fileName = ScriptTextArg(L, 1);
    const bool allowed = !cut && CheckScriptFileName(L, fileName, function);
    lua_settop(L, 0);
    if (allowed)
        Work(fileName);
    return 0;
}

// ResourceSaveManifest(file name) → nothing; writes the resource manifest to the file inside the
// user-data folder.
int luaResourceSaveManifest(lua_State* L)
{
    return ManifestCall<&ResourceManifest::Save>(L, "ResourceSaveManifest");
}

// ResourceLoadManifest(file name) → nothing; reads the resource manifest from the file inside the
// game folder.
int luaResourceLoadManifest(lua_State* L)
{
    return ManifestCall<&ResourceManifest::Load>(L, "ResourceLoadManifest");
}

ScriptFunctionGroup sResourceGroup;
ScriptRegistration sLoad(sResourceGroup, luaLoad, "Load");
ScriptRegistration sPreLoad(sResourceGroup, luaPreLoad, "PreLoad");
ScriptRegistration sCreate(sResourceGroup, luaCreate, "Create");
ScriptRegistration sSave(sResourceGroup, luaSave, "Save");
ScriptRegistration sRevert(sResourceGroup, luaRevert, "Revert", ScriptRegistration::kRemovalRequest);
ScriptRegistration sUnload(sResourceGroup, luaUnload, "Unload", ScriptRegistration::kRemovalRequest);
ScriptRegistration sUnloadAll(sResourceGroup, luaUnloadAll, "UnloadAll", ScriptRegistration::kRemovalRequest);
ScriptRegistration sResourceExists(sResourceGroup, luaResourceExists, "ResourceExists");
ScriptRegistration sResourceDelete(sResourceGroup, luaResourceDelete, "ResourceDelete",
                                   ScriptRegistration::kRemovalRequest);
ScriptRegistration sResourceGetName(sResourceGroup, luaResourceGetName, "ResourceGetName");
ScriptRegistration sResourceSetNonPurgable(sResourceGroup, luaResourceSetNonPurgable, "ResourceSetNonPurgable");
ScriptRegistration sResourceSetLoadingCall(sResourceGroup, luaResourceSetLoadingCall, "ResourceSetLoadingCall");
ScriptRegistration sResourcePurge(sResourceGroup, luaNothing, "ResourcePurge");
ScriptRegistration sResourcePurgeUnreferencedObjects(sResourceGroup, luaResourcePurgeUnreferencedObjects,
                                                     "ResourcePurgeUnreferencedObjects");
ScriptRegistration sResourcePurgeToCeiling(sResourceGroup, luaNothing, "ResourcePurgeToCeiling");
ScriptRegistration sSavePrefs(sResourceGroup, luaSavePrefs, "SavePrefs");
ScriptRegistration sResourceSaveManifest(sResourceGroup, luaResourceSaveManifest, "ResourceSaveManifest");
ScriptRegistration sResourceLoadManifest(sResourceGroup, luaResourceLoadManifest, "ResourceLoadManifest");

} // namespace
