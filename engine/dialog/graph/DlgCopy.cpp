// Copying a whole graph and importing nodes, children and folders from another graph (or from
// this one). Imported objects always get fresh ids, so they never collide with the target's.

#include "dialog/graph/Dlg.h"

#include "dialog/graph/DlgGraphInternals.h"
#include "dialog/graph/DlgNodeClassInfo.h"
#include "foundation/ConsoleLine.h"
#include "language/graph/LanguageResProxy.h"

#include <unordered_set>
#include <utility>
#include <vector>

namespace {

using DlgGraphInternals::ForEachChildOf;
using DlgGraphInternals::SetChainHead;

// Without import-all a node keeps only its selected children, or all of them when none is.
void PruneUnselectedChildren(DlgNode& node, const Dlg::IDSelection& selection)
{
    DCArray<Ptr<DlgChildSet>> sets;
    node.GetChildSets(sets);
    std::vector<std::pair<DlgChildSet*, DlgObjID>> unselected;
    int total = 0;
    for (const Ptr<DlgChildSet>& set : sets) {
        for (int i = 0; set != nullptr && i < set->GetNumChildren(); ++i) {
            DlgChild* child = set->GetChild(i);
            if (child == nullptr)
                continue;
            ++total;
            if (selection.count(child->mDlgObjID) == 0)
                unselected.emplace_back(set.Get(), child->mDlgObjID);
        }
    }
    if (int(unselected.size()) == total)
        return;
    for (const auto& [set, id] : unselected)
        set->RemoveChild(id);
}

} // namespace

// One import: where it reads, what it takes, and the source nodes it has passed, so that a chain
// or a nesting that leads back to a node already imported ends there.
struct Dlg::ImportWalk {
    ImportWalk(Dlg& source, const IDSelection& selection, bool all, bool language)
        : mSource(source), mSelection(selection), mbAll(all), mbLanguage(language)
    {
    }

    Dlg& mSource;
    const IDSelection& mSelection;
    bool mbAll;
    bool mbLanguage;
    std::unordered_set<const DlgNode*> mPassed;
    bool mbLinkBack = false;
};

DlgNode* Dlg::AddNodeCopy(DlgNode& source)
{
    DlgNodeClassInfo* info = source.GetClassInfo();
    DlgNodeFactory* factory = info != nullptr ? info->mpFactory.Get() : nullptr;
    if (factory == nullptr) {
        ConsoleLine(0, nullptr) << "Dlg \"" << mName << "\": a node of an unregistered class cannot be copied\n";
        return nullptr;
    }
    HoldIndexes(true);
    DlgNode* node = AddNode(factory, false, DlgObjID::GetNull(), source.mDlgObjID);
    if (node != nullptr)
        node->CopyFrom(&source);
    HoldIndexes(false);
    return node;
}

void Dlg::CopyFrom(Dlg* source, bool regenerateIDs, bool remapLanguageIDs)
{
    if (source == nullptr || source == this)
        return;
    static const Symbol sTempName("temp");
    Clear();
    HoldIndexes(true);
    for (const Ptr<DlgFolder>& folder : source->mDlgFolders) {
        if (folder == nullptr || FindFolder(folder->mDlgObjID) != nullptr)
            continue;
        if (DlgFolder* made = AddFolder(sTempName, DlgObjID::GetNull()))
            made->CopyFrom(*folder);
    }
    mDefFolderID = source->mDefFolderID;
    if (mDlgNodes.mCapacity < source->mDlgNodes.GetSize())
        mDlgNodes.SetCapacity(source->mDlgNodes.GetSize());
    for (const Ptr<DlgNode>& node : source->mDlgNodes) {
        if (node != nullptr)
            AddNodeCopy(*node);
    }
    LanguageDB::IDMap languageIDs;
    mLangDB.CopyFrom(source->mLangDB, remapLanguageIDs, &languageIDs);
    if (remapLanguageIDs)
        RemapLanguageResIDs(languageIDs);
    if (regenerateIDs)
        RegenerateAllIDs(nullptr);
    HoldIndexes(false);
    RebuildNodeIndex();
    RebuildChildIndex();
}

DlgNode* Dlg::ImportChain(const DlgObjID& firstID, ImportWalk& walk)
{
    // The chain is copied in order first; then, from its end back, each node takes its children's
    // chains, its links and a fresh id, so that the node after it already has its own.
    std::vector<DlgNode*> made;
    for (DlgObjID at = firstID; !at.IsNull();) {
        if (!walk.mbAll && walk.mSelection.count(at) == 0)
            break;
        DlgNode* from = walk.mSource.FindNode(at);
        if (from == nullptr)
            break;
        if (!walk.mPassed.insert(from).second) {
            if (!walk.mbLinkBack)
                walk.mSource.ReportLinkBack("ImportNode");
            walk.mbLinkBack = true;
            break;
        }
        DlgNode* node = AddNodeCopy(*from);
        if (node == nullptr)
            break;
        if (walk.mbLanguage)
            ImportNodeLanguageResources(node, &walk.mSource.mLangDB);
        made.push_back(node);
        at = from->mNext.mDlgObjID;
    }
    for (size_t i = made.size(); i-- > 0;) {
        DlgNode* node = made[i];
        if (!walk.mbAll)
            PruneUnselectedChildren(*node, walk.mSelection);
        ForEachChildOf(*node, [&](DlgChild& child) {
            DlgNode* below = ImportChain(child.mLink.mDlgObjID, walk);
            child.mLink.SetID(below != nullptr ? below->mDlgObjID : DlgObjID::GetNull());
            if (below != nullptr) {
                below->mPrev.SetID(child.mDlgObjID);
                SetChainHead(*below, true);
            }
        });
        // Free before its fresh id, so that the renumbering looks for no owning child.
        node->mPrev.SetID(DlgObjID::GetNull());
        SetChainHead(*node, false);
        node->mNext.SetID(i + 1 < made.size() ? made[i + 1]->mDlgObjID : DlgObjID::GetNull());
        RegenerateNodeID(node, true);
    }
    return made.empty() ? nullptr : made.front();
}

DlgNode* Dlg::ImportNode(const Handle<Dlg>& source, const DlgObjID& sourceNodeID, const IDSelection& selection,
                         bool importAll, bool importLanguage)
{
    Dlg* from = source.GetObject();
    if (from == nullptr)
        return nullptr;
    ImportWalk walk{*from, selection, importAll, importLanguage};
    return ImportChain(sourceNodeID, walk);
}

DlgChild* Dlg::ImportChild(const Handle<Dlg>& source, const DlgObjID& sourceNodeID, const DlgObjID& targetNodeID,
                           const DlgObjID& sourceChildID, const IDSelection& selection, bool importLanguage)
{
    Dlg* from = source.GetObject();
    DlgNode* sourceNode = from != nullptr ? from->FindNode(sourceNodeID) : nullptr;
    Symbol setName;
    DlgChildSet* sourceSet =
        sourceNode != nullptr ? sourceNode->FindChildSetContaining(sourceChildID, &setName) : nullptr;
    DlgNode* target = sourceSet != nullptr ? FindNode(targetNodeID) : nullptr;
    if (target == nullptr)
        return nullptr;
    const auto found = target->mChildSets.find(setName);
    DlgChildSet* targetSet = found != target->mChildSets.end() ? found->second.Get() : nullptr;
    DlgChild* sourceChild = sourceSet->FindChild(sourceChildID);
    // A set of the same name in a node of another class may hold another kind of child.
    if (targetSet == nullptr || sourceChild == nullptr ||
        targetSet->GetChildMetaDescription() != sourceSet->GetChildMetaDescription())
        return nullptr;
    HoldIndexes(true);
    DlgChild* child = targetSet->CreateChild(sourceChildID, false);
    if (child != nullptr)
        child->CopyFrom(sourceChild);
    HoldIndexes(false);
    if (child == nullptr)
        return nullptr;
    ImportWalk walk{*from, selection, false, importLanguage};
    DlgNode* chain = ImportChain(sourceChild->mLink.mDlgObjID, walk);
    child->mLink.SetID(chain != nullptr ? chain->mDlgObjID : DlgObjID::GetNull());
    RegenerateChildID(child, true, target);
    if (chain != nullptr)
        SetChainHead(*chain, true);
    return child;
}

bool Dlg::ImportFolder(const Handle<Dlg>& source, const DlgObjID& sourceFolderID, bool importLanguage)
{
    static const IDSelection sNothingSelected;
    Dlg* from = source.GetObject();
    DlgFolder* folder = from != nullptr ? from->FindFolder(sourceFolderID) : nullptr;
    if (folder == nullptr)
        return false;
    DlgFolder* made = AddFolder(folder->mName, DlgObjID::GetNull());
    if (made == nullptr)
        return false;
    const DlgObjID madeID = made->mDlgObjID;
    bool result = true;
    for (int i = 0; i < folder->GetNumChildren(); ++i) {
        DlgChild* child = folder->GetChild(i);
        ImportWalk walk{*from, sNothingSelected, true, importLanguage};
        // A child that names no node brings no chain: it is left out and the import is not whole.
        DlgNode* first = child != nullptr ? ImportChain(child->mLink.mDlgObjID, walk) : nullptr;
        result = first != nullptr && MoveChainToFolder(first->mDlgObjID, madeID) && result;
    }
    return result;
}

void Dlg::ImportNodeLanguageResources(DlgNode* node, LanguageDB* source)
{
    if (node == nullptr)
        return;
    Set<LanguageResProxy*, std::less<LanguageResProxy*>> proxies;
    node->CollectLanguageResources(proxies);
    for (LanguageResProxy* proxy : proxies) {
        if (proxy == nullptr)
            continue;
        if (LanguageRes* record = mLangDB.ImportRecord(proxy->GetID(), true, source))
            proxy->SetID(record->GetID());
    }
}
