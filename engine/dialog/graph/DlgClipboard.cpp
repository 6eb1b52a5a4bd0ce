/*
 * Holds one copied dialog graph and sorts the ids selected in it into groups that can be pasted as
 * units. Copy runs the whole path: it clears the old content, copies the source graph, stores the
 * selection and then calls TakeInventory. The inventory looks ids up in the clipboard's own graph
 * and tests them against mCopiedIDs, so both must be filled before it runs. Readers then fetch
 * groups by class, while the handle lets the clipboard be used as a dialog resource.
 */
#include "dialog/graph/DlgClipboard.h"

#include "foundation/ConsoleLine.h"
#include "meta/MetaClassDescription.h"
#include "resources/HandleObjectInfo.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Set by Get, so Exists can answer without constructing the clipboard.
DlgClipboard* gpClipboard = nullptr;

// Prints the text through the console one line at a time, empty lines included.
void PrintLines(const std::string& text)
{
    size_t at = 0;
    // The text "a\n\nb" prints three lines, the middle one empty. A final newline adds no extra
    // line, because the position then equals the size. Without a further newline, find gives npos
    // and min cuts the line at the end of the text.
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        ConsoleLine(0, nullptr) << std::string_view(text).substr(at, end - at);
        at = end + 1;
    }
}

// The text form of names and ids: they keep no text.
constexpr const char* kNoText = "";

} // namespace

DlgClipboard::DlgClipboard() : Dlg(false)
{
    mLangDB.mFlags.mFlags |= LanguageDB::kExcluded;
}

DlgClipboard& DlgClipboard::Get()
{
    static DlgClipboard sClipboard;
    gpClipboard = &sClipboard;
    return sClipboard;
}

bool DlgClipboard::Exists()
{
    return gpClipboard != nullptr;
}

void DlgClipboard::Clear()
{
    Dlg::Clear();
    mCopiedIDs.clear();
    mGroupsByType.clear();
    mSourceName.Clear();
}

void DlgClipboard::Copy(const Handle<Dlg>& source, const IDSelection& selection)
{
    // Comes before the source is resolved, so a source that does not load, or the clipboard
    // itself, leaves nothing of the earlier copy behind.
    Clear();
    Dlg* from = source.GetObject();
    if (from == nullptr || from == this)
        return;
    CopyFrom(from, false, false);
    mSourceName = from->mName;
    mCopiedIDs.insert(selection.begin(), selection.end());
    TakeInventory(source);
}

// An id starts a group when neither the one before it nor its owning node was selected. In a chain
// A, B, C with B and C selected, B starts a group and C does not. The test uses the full
// selection, not what is still unaccounted for, so the answer stays the same during the inventory.
bool DlgClipboard::IsGroupStart(const DlgObjID& id)
{
    return mCopiedIDs.count(GetPrevID(id)) == 0 && mCopiedIDs.count(GetOwnerNodeID(id)) == 0;
}

void DlgClipboard::CollectGroup(const DlgObjID& id, const IDSelection& remaining, IDSelection& group)
{
    // A work list instead of recursion, and each id taken once: a long chain needs no deep stack
    // and links that lead back end where they meet what is taken already.
    std::vector<DlgObjID> pending{id};
    IDSelection children;
    while (!pending.empty()) {
        const DlgObjID at = pending.back();
        pending.pop_back();
        if (!group.insert(at).second)
            continue;
        const DlgObjID next = GetNextID(at);
        // Only ids still remaining are followed, so an unselected node ends the run. With A and C
        // selected but not the B between them, A's group stops before B.
        if (remaining.count(next) != 0)
            pending.push_back(next);
        CollectNodeChildIDs(at, children);
        for (const DlgObjID& child : children) {
            if (remaining.count(child) != 0)
                pending.push_back(child);
        }
    }
}

DlgClipboard::ObjGroup& DlgClipboard::AppendGroup(MetaClassDescription* type)
{
    GroupList& groups = mGroupsByType[type];
    // Room grows from 0 to 4 and then doubles, to 8, 16 and so on. The returned reference holds
    // only until the next append to the same list, which may move the groups.
    if (groups.GetSize() == groups.mCapacity)
        groups.SetCapacity(groups.mCapacity + std::max(groups.mCapacity, 4));
    groups.AppendElement(ObjGroup());
    return groups[groups.GetSize() - 1];
}

void DlgClipboard::TakeInventory(const Handle<Dlg>& source)
{
    mGroupsByType.clear();
    IDSelection remaining = mCopiedIDs;
    MetaClassDescription* folderType = GetMetaClassDescription<DlgFolder>();
    MetaClassDescription* nodeType = GetMetaClassDescription<DlgNode>();

    std::vector<DlgObjID> folders;
    // Folders are taken out first, each as a group of its own with mIDs left empty. Their ids are
    // erased after the loop, since erasing inside it would invalidate the iterator in use.
    for (const DlgObjID& id : remaining) {
        if (FindFolder(id) == nullptr)
            continue;
        ObjGroup& group = AppendGroup(folderType);
        group.mPrimaryID = id;
        group.mhSource = source;
        folders.push_back(id);
    }
    for (const DlgObjID& id : folders)
        remaining.erase(id);

    // Each pass gathers groups against an unchanged remaining set and removes their ids
    // afterwards. A pass that accounts for nothing ends the loop, and any other takes off at least
    // its starting id, so it must finish.
    for (;;) {
        std::vector<DlgObjID> accounted;
        for (const DlgObjID& id : remaining) {
            if (!IsGroupStart(id))
                continue;
            MetaClassDescription* type = GetObjectDescription(id);
            // An id without a description in the copied graph stays in remaining and leads to the
            // warning below.
            if (type == nullptr)
                continue;
            if (type == nodeType || type->IsDerivedFrom(nodeType))
                type = nodeType;
            IDSelection ids;
            CollectGroup(id, remaining, ids);
            ObjGroup& group = AppendGroup(type);
            group.mPrimaryID = id;
            group.mOwnerID = GetOwnerNodeID(id);
            group.mhSource = source;
            group.mIDs = ids;
            accounted.insert(accounted.end(), ids.begin(), ids.end());
        }
        for (const DlgObjID& id : accounted)
            remaining.erase(id);
        if (accounted.empty())
            break;
    }
    // Ids that form a ring also end up here: when each one's predecessor is selected, none of them
    // starts a group.
    if (!remaining.empty())
        ConsoleLine(0, nullptr) << "Warning, unable to account for all dialog obj ids during clipboard inventory\n";
}

Handle<Dlg> DlgClipboard::GetHandle()
{
    // The kept handle is reused while it still resolves. After ClearDlgClipboard has reset it, the
    // next call creates a new entry for the same object, under the Dlg class.
    if (mhSelf.GetObject() != nullptr)
        return mhSelf;
    mhSelf = HandleObjectInfo::Create(String(kResourceName), GetMetaClassDescription<Dlg>(), this);
    return mhSelf;
}

void DlgClipboard::GetCopiedIDs(DCArray<DlgObjID>& ids) const
{
    for (const DlgObjID& id : mCopiedIDs)
        ids.AppendElement(id);
}

// Uses find rather than the index operator, so asking for a class with no groups adds no empty
// list. The pointer lasts until the next Clear or inventory.
DlgClipboard::GroupList* DlgClipboard::GetGroups(MetaClassDescription* type)
{
    const auto found = mGroupsByType.find(type);
    return found != mGroupsByType.end() ? &found->second : nullptr;
}

int DlgClipboard::CountGroups(MetaClassDescription* type) const
{
    if (type != nullptr) {
        const auto found = mGroupsByType.find(type);
        return found != mGroupsByType.end() ? found->second.GetSize() : 0;
    }
    int count = 0;
    for (const auto& entry : mGroupsByType)
        count += entry.second.GetSize();
    return count;
}

void DlgClipboard::Dump()
{
    std::string text;
    for (const Ptr<DlgFolder>& folder : mDlgFolders) {
        if (folder != nullptr)
            text.append("Folder \"").append(kNoText).append("\"\tnum children: ")
                .append(std::to_string(folder->GetNumChildren()))
                .append("\n");
    }
    text.append("\nDialog Clipboard Contents\n").append(41, '-').append("\n");
    for (const auto& [type, groups] : mGroupsByType) {
        text.append("Object groups beginning with type \"")
            .append(type != nullptr ? type->GetTypeName().c_str() : "")
            .append("\"\n")
            .append(24, '-')
            .append("\n");
        for (const ObjGroup& group : groups) {
            text.append("group [primary id: ").append(kNoText).append("]\n").append(10, '-').append("\n");
            for (size_t i = 0; i < group.mIDs.size(); ++i)
                text.append("ID: ").append(kNoText).append("\n");
            text += "\n";
        }
        text += "\n";
    }
    // The report is built as one string and split only here, so each of its lines becomes a
    // separate console line.
    PrintLines(text);
}

void ClearDlgClipboard()
{
    // Get would construct the clipboard just to empty it, so an unused one is left unmade.
    if (!DlgClipboard::Exists())
        return;
    DlgClipboard& clipboard = DlgClipboard::Get();
    clipboard.Clear();
    // Clear leaves the handle in place, so it is let go separately.
    clipboard.mhSelf.Reset();
}
