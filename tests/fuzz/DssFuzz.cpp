// Loads "dialog_system_settings.dss" from arbitrary bytes through the object cache and gives a
// node and a folder child their group parents from it, then stores it again.
#include "DialogFuzz.h"
#include "FuzzBytesDirectory.h"

#include "dialog/graph/DlgFolder.h"
#include "dialog/graph/DlgObjectPropsMap.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dialogfuzz::PrepareOnce();
    static FuzzBytesDirectory& sDirectory = FuzzBytesDirectory::Mount(".dss");
    if (size > (1u << 20))
        return 0;
    sDirectory.mBytes.assign(data, data + size);
    {
        ObjCacheMgr cache;
        {
            DlgNodeText node;
            node.PrepareProps();
            DlgFolder folder;
            folder.CreateChild(DlgObjID::GetNull(), true);
            if (DlgSystemSettings* settings = GetLoadedDlgSystemSettings()) {
                DlgSystemSettings copy(*settings);
                dialogfuzz::StoreAgain(&copy, GetMetaClassDescription<DlgSystemSettings>());
                ResetDlgSystemSettings();
            }
        }
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
