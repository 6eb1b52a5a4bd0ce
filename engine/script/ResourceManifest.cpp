/*
 * Collects the names the object cache holds and serializes them as one set; reading runs the same
 * serialization the other way and passes each name back through the cache. Save builds a full path
 * under the run-time directory, while Read opens a bare name after making the game-data folder
 * current. Neither checks the file name it is given, so callers run CheckFileName first.
 */
#include "script/ResourceManifest.h"

#include "foundation/ConsoleLine.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "os/EnginePath.h"
#include "meta/FileSysBase.h"
#include "meta/FileSys_Directory.h"
#include "resources/HandleBase.h"
#include "resources/ObjCacheMgr.h"

namespace ResourceManifest {

namespace {

using NameSet = Set<String>;

// Makes the game-data folder current; its path, or empty without one.
String SelectGameDataFolder()
{
    FileSysBase* fs = FileSysBase::Get();
    if (fs == nullptr || !fs->SelectSpecialDirectory(FileSysBase::kSpecialGameData))
        return String();
    return fs->GetSpecialDirectoryPath(FileSysBase::kSpecialGameData);
}

// One operation serves both directions: the mode the stream was opened in decides whether the set
// is written or filled.
bool SerializeNames(NameSet& names, MetaStream& stream)
{
    return Meta::PerformOperation(&names, GetMetaClassDescription<NameSet>(), nullptr, eMetaOp_Serialize, &stream) !=
           eMetaOp_Fail;
}

} // namespace

bool CheckFileName(const String& name, const char* what)
{
    if (os::CheckContainedName(name.View()) == os::OsError::Ok)
        return true;
    ConsoleLine(0, "ScriptError") << what << ": Refused the file name \"" << name
                                  << "\": names may not leave the game's folders";
    return false;
}

bool Save(const String& fileName)
{
    NameSet names;
    // Without a cache the set stays empty and an empty manifest is still written.
    if (ObjCacheMgr* cache = ObjCacheMgr::Get())
        cache->GetCachedObjectNames(names);
    FileSysBase* fs = FileSysBase::Get();
    const String folder = fs != nullptr ? fs->GetRunTimeDirectoryPath() : String();
    if (folder.Empty())
        return false;
    // A write stream wants the whole path; the name is placed below the user-data folder.
    String name = folder + fileName;
    name.ForwardToBackSlashes();
    MetaStream stream;
    if (!stream.Open(name, MetaStream::eMode_Write))
        return false;
    const bool written = SerializeNames(names, stream);
    if (!written) {
        // Discarding instead of closing keeps a half-written manifest from counting as a finished
        // one.
        stream.Discard();
        return false;
    }
    return stream.Close();
}

bool Read(const String& fileName, NameSet& names)
{
    names.clear();
    SelectGameDataFolder();
    MetaStream stream;
    if (!stream.Open(fileName, MetaStream::eMode_Read))
        return false;
    // The operation can report success on a stream that has failed, so both are tested, and before
    // the stream is closed.
    const bool read = SerializeNames(names, stream) && !stream.IsFailed();
    stream.Close();
    if (!read)
        names.clear();
    return read;
}

void LoadDependants(const HandleBase& handle)
{
    if (!handle.LoadDependentResources())
        ConsoleLine(0, nullptr) << "\"" << handle.GetObjectName() << "\": Failed to load all dependant resources.";
}

void LoadAll(const NameSet& names)
{
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (cache == nullptr)
        return;
    for (const String& name : names) {
        // These names come from the file's content, which the check on the manifest's own name
        // does not cover.
        if (!CheckFileName(name, "ResourceLoadManifest"))
            continue;
        const String extension = name.Extension();
        HandleBase handle(cache->FindOrAddCachedObject(name, MetaClassDescription::FindByExtension(extension.CStr())));
        // Asking for the object pointer is what loads the resource; on null its dependants are
        // skipped and the loop goes on.
        if (handle.GetHandleObjectPointer() != nullptr)
            LoadDependants(handle);
    }
}

bool Load(const String& fileName)
{
    NameSet names;
    if (!Read(fileName, names))
        return false;
    // The result tells only that the manifest was read: true even if some resources fail to load.
    LoadAll(names);
    return true;
}

} // namespace ResourceManifest
