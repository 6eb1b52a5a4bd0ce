#pragma once
// The one dialog clipboard of the engine: a graph holding a copy (ids kept) of the graph a
// selection was copied from, the selected ids, and an inventory that sorts them into groups that
// paste as units: each folder alone, and each selected node or child that starts a run together
// with everything selected that follows or hangs below it. Editing hosts take its content through
// the imports, with the handle of the resource "_clipboard_dialog__.dlog". Its language database
// is excluded from record look-ups, so the clipboard is never editable.
//
// Main thread only.

#include "dialog/graph/Dlg.h"
#include "foundation/DCArray.h"
#include "foundation/Map.h"
#include "foundation/Set.h"
#include "foundation/String.h"
#include "resources/HandleBase.h"

#include <functional>

class MetaClassDescription;

class DlgClipboard : public Dlg {
public:
    static constexpr const char* kResourceName = "_clipboard_dialog__.dlog";

    struct ObjGroup {
        DlgObjID mPrimaryID;
        DlgObjID mOwnerID;  // the owning node of a group that starts with a node's child
        IDSelection mIDs;   // empty for a folder
        Handle<Dlg> mhSource;
    };
    using GroupList = DCArray<ObjGroup>;
    using GroupMap = Map<MetaClassDescription*, GroupList, std::less<MetaClassDescription*>>;

    // No id and no default folder.
    DlgClipboard();
    ~DlgClipboard() override = default;

    // The engine's clipboard, made on first use.
    static DlgClipboard& Get();
    static bool Exists();

    // Replaces the content by a copy of the source and the inventory of the selection; an
    // unloadable source leaves the clipboard clear.
    void Copy(const Handle<Dlg>& source, const IDSelection& selection);
    void TakeInventory(const Handle<Dlg>& source);
    // Empties the graph, the selection, the inventory and the source name; the handle stays.
    void Clear();
    Handle<Dlg> GetHandle();
    void GetCopiedIDs(DCArray<DlgObjID>& ids) const;
    // Nodes of every class are filed under DlgNode, folders under DlgFolder.
    GroupList* GetGroups(MetaClassDescription* type);
    // The groups of the type, or of every type for null.
    int CountGroups(MetaClassDescription* type) const;
    void Dump();

    Handle<Dlg> mhSelf;
    String mSourceName;
    IDSelection mCopiedIDs;
    GroupMap mGroupsByType;

private:
    bool IsGroupStart(const DlgObjID& id);
    // The id and every id still to account for that follows it or hangs below it.
    void CollectGroup(const DlgObjID& id, const IDSelection& remaining, IDSelection& group);
    ObjGroup& AppendGroup(MetaClassDescription* type);
};

// Clears the engine's clipboard and lets go of its resource entry (dialog system shutdown).
void ClearDlgClipboard();
