// Loads a ".scene" from arbitrary bytes through the object cache: a scene loads whole, its
// name map holding only informations of its list, or not at all; its reference walks end even
// when the file references itself.
#include "../joints/SceneJointsAlone.h"
#include "FuzzBytesDirectory.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaTypeRegistration.h"
#include "meta/FileSysBase.h"
#include "resources/HandleMeta.h"
#include "resources/ObjCacheMgr.h"
#include "scene/Scene.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A scene that goes runs here without the rooms above it.
    static SceneJointsAlone sSceneJoints;
    static FuzzBytesDirectory* sDirectory = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeTypes();
        static FileSysBase fs;
        static FuzzBytesDirectory directory(".scene");
        fs.AddDirectory(&directory, false);
        return &directory;
    }();
    if (size > (1u << 20))
        return 0;
    sDirectory->mBytes.assign(data, data + size);
    {
        ObjCacheMgr cache;
        {
            HandleLock<Scene> handle{Handle<Scene>(String("fuzz.scene"))};
            if (Scene* scene = handle.GetObject()) {
                for (const auto& [name, info] : scene->mAgentInfoMap) {
                    bool listed = false;
                    for (const Scene::AgentInfo* i = scene->mAgentList.GetHead(); i != nullptr;
                         i = Scene::AgentInfoList::Next(i))
                        listed = listed || i == info;
                    if (!listed)
                        std::abort();
                }
                scene->LockReferencedScenes();
                scene->UnlockReferencedScenes();
            }
        }
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
