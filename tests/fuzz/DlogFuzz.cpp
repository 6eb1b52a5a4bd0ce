// Loads a "dlog" from arbitrary bytes through the object cache, then asks what a loaded graph is
// asked: look-ups of every node and child, the walks from every folder child and node (so damaged
// links reach their guards), the modified state, the language records, a dump of every object, the
// graph's dump, text export and link check, and storing it again; then it is copied with fresh ids,
// a clipboard inventory is taken of all its ids, and its folders and chains are imported.
#include "DialogFuzz.h"
#include "FuzzBytesDirectory.h"

#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgClipboard.h"
#include "dialog/graph/DlgManager.h"
#include "dialog/graph/DlgPreferences.h"
#include "language/graph/LanguageResProxy.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dialogfuzz::PrepareOnce();
    // Copies make their nodes through the classes' factories.
    static const bool sRegistered = [] {
        RegisterAllDlgClasses();
        return true;
    }();
    (void)sRegistered;
    static FuzzBytesDirectory& sDirectory = FuzzBytesDirectory::Mount(".dlog");
    if (size > (1u << 20))
        return 0;
    sDirectory.mBytes.assign(data, data + size);
    {
        ObjCacheMgr cache;
        {
            Handle<Dlg> handle(String("fuzz.dlog"));
            if (Dlg* dlg = handle.GetObject()) {
                for (const Ptr<DlgNode>& node : dlg->mDlgNodes) {
                    dlg->FindNode(node->mDlgObjID);
                    dlg->GetObjectDescription(node->mDlgObjID);
                    dlg->FindNodeByName(node->mName);
                    dlg->FindFolderWithChild(node->mDlgObjID);
                    dialogfuzz::NullWriter writer;
                    Meta::PerformOperation(node->GetCompleteObject(), node->GetMetaDescription(), nullptr,
                                           eMetaOp_Op32, &writer);
                }
                for (int i = 0; i < dlg->mDlgFolders.GetSize(); ++i) {
                    DlgFolder* folder = dlg->GetFolder(i);
                    dialogfuzz::NullWriter writer;
                    Meta::PerformOperation(folder, folder->GetMetaDescription(), nullptr, eMetaOp_Op32, &writer);
                    for (int c = 0; c < folder->GetNumChildren(); ++c) {
                        const DlgObjID id = folder->GetChild(c)->mDlgObjID;
                        dlg->FindChild(id);
                        dlg->GetOwnerNodeID(id);
                        dlg->FindFolderWithChildID(id);
                    }
                }
                for (int i = 0; i < dlg->mDlgFolders.GetSize(); ++i) {
                    DlgFolder* folder = dlg->GetFolder(i);
                    for (int c = 0; c < folder->GetNumChildren(); ++c) {
                        const DlgObjID id = folder->GetChild(c)->mDlgObjID;
                        dlg->VisitReachable(folder->GetChild(c)->mLink.mDlgObjID, [](DlgNode&) {});
                        dlg->GetChainContextTypeOf(id);
                    }
                }
                DCArray<DlgObjID> below;
                dlg->CollectIDsBelow(dlg->mDlgObjID, below, true);
                for (const Ptr<DlgNode>& node : dlg->mDlgNodes) {
                    dlg->FindChainFirstNode(node->mDlgObjID);
                    dlg->GetOwningChild(node->mDlgObjID);
                    dlg->FindChildLinkingTo(node->mDlgObjID);
                    dlg->ChainContains(node->mDlgObjID, DlgObjID::GetNull());
                }
                Dlg::NodeList texts;
                dlg->CollectNodesOfType(texts, 12);
                dlg->Dump();
                dialogfuzz::NullWriter writer;
                Dlg::ObjectOperation enter;
                enter.mID = eMetaOp_Op32;
                enter.mpUserData = &writer;
                Dlg::ObjectOperation leave;
                leave.mID = eMetaOp_Op33;
                leave.mpUserData = &writer;
                for (int i = 0; i < dlg->mDlgFolders.GetSize(); ++i)
                    dlg->ForEachObject(dlg->GetFolder(i)->mDlgObjID, enter, leave);
                DlgPreferences::SetDebuggingMode(true);
                dlg->Validate();
                dlg->Validate();
                DlgPreferences::SetDebuggingMode(false);
                dlg->GetDefFolder();
                dlg->IsModified();
                Set<LanguageResProxy*, std::less<LanguageResProxy*>> proxies;
                dlg->CollectLanguageResources(proxies);
                dlg->RebuildNodeIndex();
                dlg->RebuildChildIndex();
                dialogfuzz::StoreAgain(dlg, dlg->GetMetaDescription());

                Dlg copy;
                copy.CopyFrom(dlg, true, false);
                dialogfuzz::StoreAgain(&copy, copy.GetMetaDescription());
                Dlg::IDSelection everything;
                for (const Ptr<DlgNode>& node : dlg->mDlgNodes) {
                    DCArray<DlgObjID> ids;
                    node->CollectIDs(ids, true);
                    everything.insert(ids.begin(), ids.end());
                }
                for (const Ptr<DlgFolder>& folder : dlg->mDlgFolders) {
                    everything.insert(folder->mDlgObjID);
                    for (int c = 0; c < folder->GetNumChildren(); ++c)
                        everything.insert(folder->GetChild(c)->mDlgObjID);
                }
                DlgClipboard& clipboard = DlgClipboard::Get();
                clipboard.Copy(handle, everything);
                clipboard.Dump();
                ClearDlgClipboard();
                // Every folder and the chain of every folder child imported into the copy: the
                // imports meet whatever links the damaged graph has.
                for (int i = 0; i < dlg->mDlgFolders.GetSize(); ++i) {
                    DlgFolder* folder = dlg->GetFolder(i);
                    copy.ImportFolder(handle, folder->mDlgObjID, true);
                    for (int c = 0; c < folder->GetNumChildren(); ++c)
                        copy.ImportNode(handle, folder->GetChild(c)->mLink.mDlgObjID, everything, false, true);
                }
            }
        }
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
