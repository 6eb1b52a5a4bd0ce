// Loads a "dlg" from arbitrary bytes through the object cache, then does what a loaded resource
// is asked before it is saved: the finds of every listed element, the walks of its lists, the
// removal of what nothing refers to, and a write into a stream that is thrown away.
#include "DialogFuzz.h"
#include "FuzzBytesDirectory.h"

#include "dialog/scripted/DialogBranch.h"
#include "dialog/scripted/DialogExchange.h"
#include "dialog/scripted/DialogItem.h"
#include "dialog/scripted/DialogLine.h"
#include "dialog/scripted/DialogResource.h"
#include "resources/HandleMeta.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dialogfuzz::PrepareOnce();
    static FuzzBytesDirectory& sDirectory = FuzzBytesDirectory::Mount(".dlg");
    if (size > (1u << 20))
        return 0;
    sDirectory.mBytes.assign(data, data + size);
    {
        ObjCacheMgr cache;
        {
            Handle<DialogResource> handle(String("fuzz.dlg"));
            if (DialogResource* resource = handle.GetObject()) {
                for (int32_t i = 0; i < resource->mDialogs.GetSize(); ++i) {
                    if (Ptr<DialogDialog> dialog = resource->GetDialog(i)) {
                        resource->FindDialog(dialog->mName);
                        dialog->GetStartBranch();
                        for (int32_t b = 0; b < dialog->GetNumBranches(); ++b) {
                            if (Ptr<DialogBranch> branch = dialog->GetBranch(b))
                                branch->GetParent();
                        }
                    }
                }
                for (int32_t i = 0; i < resource->mSoloItems.GetSize(); ++i) {
                    if (Ptr<DialogItem> item = resource->GetSoloItem(i))
                        resource->FindSoloItem(item->mName, false);
                }
                for (int32_t i = 0; i < resource->mTexts.GetSize(); ++i) {
                    if (Ptr<DialogText> text = resource->GetText(i))
                        resource->FindText(text->mName);
                }
                DArray<int32_t> ids;
                resource->CollectLangResIDs(ids, false);
                DCArray<String> rows;
                resource->CollectScriptRows(rows, nullptr);
                resource->RemoveUnreferenced();
                dialogfuzz::StoreAgain(resource, GetMetaClassDescription<DialogResource>());
            }
        }
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
