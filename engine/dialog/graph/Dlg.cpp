/*
 * Keeps a dialog graph's node and folder arrays, which own their objects, in step with the hash
 * maps that find nodes by id or name and name a child's owner. A child look-up goes from the
 * child's id to its owner's id, then to the owner, then into the owner's children. While the
 * indexes are held, entering and removing do nothing, so the maps need a rebuild after the
 * release. A change to the graph shows as a difference between its state checksum and the one kept
 * when it was last clean.
 */
#include "dialog/graph/Dlg.h"

#include "dialog/graph/DlgChildSet.h"
#include "dialog/graph/DlgObjectProps.h"
#include "foundation/ConsoleLine.h"
#include "language/graph/LanguageDialogMeta.h"
#include "language/graph/LanguageResID.h"
#include "language/graph/LanguageResProxy.h"
#include "meta/MetaOperations.h"

#include <utility>

namespace {

// Children of every set of a node, in set order.
template <class Visit>
void ForEachChild(DlgNode& node, Visit visit)
{
    DCArray<Ptr<DlgChildSet>> sets;
    node.GetChildSets(sets);
    for (const Ptr<DlgChildSet>& set : sets) {
        if (set == nullptr)
            continue;
        for (int i = 0; i < set->GetNumChildren(); ++i)
            visit(*set->GetChild(i));
    }
}

bool HasChildSets(DlgNode& node)
{
    return (node.GetTypeFlags().mFlags & DlgNode::kTypeHasChildSets) != 0;
}

} // namespace

Dlg::List& Dlg::GetList()
{
    // Built on the first call, so even a graph with static storage finds it ready, and destroyed
    // after such a graph, whose destructor still calls Remove.
    static List sList;
    return sList;
}

// Nodes and children are seen through the indexes and folders through their array, so a node or
// child not yet indexed does not count as using its id.
bool Dlg::IsIDInUse(const DlgObjID& id)
{
    for (Dlg* dlg = GetList().GetHead(); dlg != nullptr; dlg = List::Next(dlg)) {
        if (dlg->mDlgObjID == id || dlg->FindNode(id) != nullptr || dlg->FindFolder(id) != nullptr ||
            dlg->mChildOwners.count(id) != 0)
            return true;
    }
    return false;
}

Dlg* Dlg::FindOwnerOfLanguageDB(const LanguageDB& database)
{
    for (Dlg* dlg = GetList().GetHead(); dlg != nullptr; dlg = List::Next(dlg)) {
        if (&dlg->mLangDB == &database)
            return dlg;
    }
    return nullptr;
}

Dlg::Dlg(bool initNew) : mProjectID(GetCurrentLanguageProjectID())
{
    // The counter's first value is 1, so no constructed graph is left with the initial state 0.
    TouchNodeIndex();
    if (initNew)
        InitNew();
    GetList().PushBack(this);
    mLangDB.MarkClean();
    // Taken last, so that whatever InitNew set up belongs to the clean state and a new graph does
    // not read as modified.
    mCleanStateCRC = ComputeStateCRC();
}

Dlg::~Dlg()
{
    // The graph is still listed while its contents go, so a search over the list in that time
    // meets emptied indexes, not pointers to deleted nodes.
    Clear();
    GetList().Remove(this);
}

MetaClassDescription* Dlg::GetMetaDescription()
{
    return GetMetaClassDescription<Dlg>();
}

bool Dlg::InitNew()
{
    DlgObjID::Generate(mDlgObjID);
    // AddFolder makes a folder the default only when it is the first; this also makes the new one
    // the default in a graph that already has folders.
    if (DlgFolder* folder = AddFolder(Symbol("Default"), DlgObjID::GetNull()))
        mDefFolderID = folder->mDlgObjID;
    return mLangDB.HasValidID();
}

// ResolveLink trusts a link's remembered node only while the states match. A link resolved at
// state 5 is looked up again once its graph moves to 6, which is why each change of mNodesByID has
// to end here.
void Dlg::TouchNodeIndex()
{
    // One counter for every graph, so that a link copied from another graph never matches.
    static uint64_t sLastState = 0;
    mNodeIndexState = ++sLastState;
}

// Empties the maps before deleting what they point at, and does so even while the indexes are
// held. The language database is left to Clear.
void Dlg::DeleteContents()
{
    mNodesByName.clear();
    mNodesByID.clear();
    TouchNodeIndex();
    mChildOwners.clear();
    for (Ptr<DlgNode>& node : mDlgNodes) {
        delete node.Get();
        node = nullptr;
    }
    mDlgNodes.ClearElements();
    for (Ptr<DlgFolder>& folder : mDlgFolders) {
        delete folder.Get();
        folder = nullptr;
    }
    mDlgFolders.ClearElements();
}

void Dlg::Clear()
{
    DeleteContents();
    mLangDB.Clear();
}

bool Dlg::AppendNode(DlgNode* node)
{
    if (node == nullptr)
        return false;
    const int before = mDlgNodes.GetSize();
    mDlgNodes.AppendElement(node);
    // An unchanged size is the sign that the append failed; nothing has been indexed by then, so
    // the caller can still delete the node.
    if (mDlgNodes.GetSize() == before)
        return false;
    EnterNode(node);
    IndexNodeChildren(node);
    return true;
}

// The order is that of entry into the index, not of mDlgNodes. With A and B under one name,
// IndexNode(A) takes A out and appends it after B, and the answer becomes B.
DlgNode* Dlg::FindNodeByName(Symbol name)
{
    const auto found = mNodesByName.find(name);
    if (found == mNodesByName.end() || found->second.IsEmpty())
        return nullptr;
    if (found->second.GetSize() > 1)
        ConsoleLine(0, nullptr) << "Warning, found > 1 dialog node with name \"\"";
    return found->second[0].Get();
}

DlgFolder* Dlg::GetFolder(int index)
{
    return index >= 0 && index < mDlgFolders.GetSize() ? mDlgFolders[index].Get() : nullptr;
}

DlgFolder* Dlg::FindFolder(const DlgObjID& id, int* index)
{
    for (int i = 0; i < mDlgFolders.GetSize(); ++i) {
        if (mDlgFolders[i]->mDlgObjID == id) {
            if (index != nullptr)
                *index = i;
            return mDlgFolders[i].Get();
        }
    }
    if (index != nullptr)
        *index = -1;
    return nullptr;
}

// The stored owner id is tried as a node, then as a folder, so at most one output is set. An entry
// whose owner is gone gives false and two nulls.
bool Dlg::FindOwner(const DlgObjID& childID, DlgNode** node, DlgFolder** folder)
{
    DlgNode* ownerNode = nullptr;
    DlgFolder* ownerFolder = nullptr;
    const auto found = mChildOwners.find(childID);
    if (found != mChildOwners.end()) {
        ownerNode = FindNode(found->second);
        if (ownerNode == nullptr)
            ownerFolder = FindFolder(found->second);
    }
    if (node != nullptr)
        *node = ownerNode;
    if (folder != nullptr)
        *folder = ownerFolder;
    return ownerNode != nullptr || ownerFolder != nullptr;
}

DlgObjID Dlg::GetOwnerNodeID(const DlgObjID& childID)
{
    DlgNode* node = nullptr;
    if (FindOwner(childID, &node, nullptr) && node != nullptr)
        return node->mDlgObjID;
    return DlgObjID::GetNull();
}

DlgChild* Dlg::FindChild(const DlgObjID& id)
{
    DlgNode* node = nullptr;
    DlgFolder* folder = nullptr;
    if (!FindOwner(id, &node, &folder))
        return nullptr;
    if (folder != nullptr)
        return folder->FindChild(id);
    // FindOwner succeeded without a folder, so node is not null here.
    DlgChildSet* set = node->FindChildSetContaining(id);
    return set != nullptr ? set->FindChild(id) : nullptr;
}

DlgChild* Dlg::FindChildByName(Symbol name)
{
    for (const Ptr<DlgNode>& node : mDlgNodes) {
        if (!HasChildSets(*node))
            continue;
        DlgChild* found = nullptr;
        ForEachChild(*node, [&](DlgChild& child) {
            // ForEachChild cannot be stopped early; the null test keeps the first match from being
            // replaced by a later one.
            if (found == nullptr && child.mName == name)
                found = &child;
        });
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

DlgFolder* Dlg::FindFolderWithChild(const DlgObjID& nodeID)
{
    for (const Ptr<DlgFolder>& folder : mDlgFolders) {
        if (folder->FindChildLinkingTo(nodeID) != nullptr)
            return folder.Get();
    }
    return nullptr;
}

// Reads the folders themselves and not mChildOwners, so the answer holds even while the indexes
// are held.
DlgFolder* Dlg::FindFolderWithChildID(const DlgObjID& childID)
{
    for (const Ptr<DlgFolder>& folder : mDlgFolders) {
        if (folder->FindChild(childID) != nullptr)
            return folder.Get();
    }
    return nullptr;
}

MetaClassDescription* Dlg::GetObjectDescription(const DlgObjID& id)
{
    if (id == mDlgObjID)
        return GetMetaDescription();
    if (DlgNode* node = FindNode(id))
        return node->GetMetaDescription();
    if (DlgFolder* folder = FindFolder(id))
        return folder->GetMetaDescription();
    if (DlgChild* child = FindChild(id))
        return child->GetMetaDescription();
    return nullptr;
}

// Works in two passes: the first gathers the proxies the meta traversal reaches, the second
// gathers the property sets and asks each for its own. A proxy met in both is inserted once.
void Dlg::CollectLanguageResources(Set<LanguageResProxy*, std::less<LanguageResProxy*>>& proxies)
{
    Set<void*, std::less<void*>> found;
    MetaCollectTyped record;
    record.mpObjects = &found;
    record.mpWanted = GetMetaClassDescription<LanguageResProxy>();
    MetaOperation_CollectTyped(this, GetMetaDescription(), nullptr, &record);
    for (void* proxy : found)
        proxies.insert(static_cast<LanguageResProxy*>(proxy));

    Set<void*, std::less<void*>> props;
    record.mpObjects = &props;
    record.mpWanted = GetMetaClassDescription<DlgObjectProps>();
    MetaOperation_CollectTyped(this, GetMetaDescription(), nullptr, &record);
    for (void* object : props)
        static_cast<DlgObjectProps*>(object)->CollectLanguageResources(proxies);
}

// A given id is not tested against those in use, so the caller has to pass a free one; FindFolder
// would answer with the earlier of two equals.
DlgFolder* Dlg::AddFolder(Symbol name, const DlgObjID& id)
{
    auto* folder = new DlgFolder();
    if (folder == nullptr)
        return nullptr;
    if (id.IsNull())
        DlgObjID::Generate(folder->mDlgObjID);
    else
        folder->mDlgObjID = id;
    folder->mName = name;
    const int before = mDlgFolders.GetSize();
    mDlgFolders.AppendElement(folder);
    if (mDlgFolders.GetSize() == before) {
        delete folder;
        return nullptr;
    }
    if (mDlgFolders.GetSize() == 1)
        mDefFolderID = folder->mDlgObjID;
    return folder;
}

// From A B C D, the list D, B gives D B C A: D changes places with A, and B already stands at
// place 1. Folders not listed may thus change their order. An unknown id uses up no place.
void Dlg::SortFolders(const DCArray<DlgObjID>& ids)
{
    int target = 0;
    for (const DlgObjID& id : ids) {
        if (target >= mDlgFolders.GetSize())
            break;
        int index = -1;
        if (FindFolder(id, &index) == nullptr)
            continue;
        if (index != target)
            std::swap(mDlgFolders[index], mDlgFolders[target]);
        ++target;
    }
}

// Under a shared id the node entered last wins. Entering a node twice would list it twice under
// its name, so one that may be indexed already goes through IndexNode.
void Dlg::EnterNode(DlgNode* node)
{
    if (node == nullptr || AreIndexesHeld())
        return;
    if (!node->mDlgObjID.IsNull()) {
        mNodesByID[node->mDlgObjID] = node;
        TouchNodeIndex();
    }
    mNodesByName[node->mName].AppendElement(node);
}

void Dlg::IndexNode(DlgNode* node)
{
    if (node == nullptr || AreIndexesHeld())
        return;
    UnindexNode(node);
    EnterNode(node);
}

void Dlg::UnindexNode(DlgNode* node)
{
    if (node == nullptr || AreIndexesHeld())
        return;
    // By value, not by the node's current name or id: either may have changed since it was indexed.
    for (auto it = mNodesByName.begin(); it != mNodesByName.end(); ++it) {
        const int index = it->second.IndexOf(Ptr<DlgNode>(node));
        if (index < 0)
            continue;
        it->second.RemoveElement(index);
        // The erase invalidates the iterator, so the loop has to end before its increment.
        if (it->second.IsEmpty())
            mNodesByName.erase(it);
        break;
    }
    // Compares the node and not the id, so an entry that another node has taken over under the
    // same id stays.
    for (auto it = mNodesByID.begin(); it != mNodesByID.end(); ++it) {
        if (it->second == node) {
            mNodesByID.erase(it);
            TouchNodeIndex();
            break;
        }
    }
}

void Dlg::IndexNodeChildren(DlgNode* node)
{
    if (node == nullptr || AreIndexesHeld())
        return;
    const DlgObjID owner = node->mDlgObjID;
    // An owner already recorded stays: if the map gives child 7 to folder F, indexing a node that
    // also holds 7 leaves F. RebuildChildIndex assigns instead, and as nodes come after folders
    // there, the node would win.
    ForEachChild(*node, [&](DlgChild& child) { mChildOwners.try_emplace(child.mDlgObjID, owner); });
}

void Dlg::IndexFolderChildren(DlgFolder* folder)
{
    if (folder == nullptr || AreIndexesHeld())
        return;
    for (int i = 0; i < folder->GetNumChildren(); ++i)
        mChildOwners.try_emplace(folder->GetChild(i)->mDlgObjID, folder->mDlgObjID);
}

// Replaces a recorded owner, unlike the two functions above, as a child that moves to another
// owner needs.
void Dlg::SetChildOwner(const DlgObjID& childID, const DlgObjID& ownerID)
{
    if (!AreIndexesHeld())
        mChildOwners[childID] = ownerID;
}

int Dlg::EraseChildOwner(const DlgObjID& childID)
{
    return AreIndexesHeld() ? 0 : int(mChildOwners.erase(childID));
}

void Dlg::RebuildNodeIndex()
{
    ClearNodeIndexes();
    if (AreIndexesHeld())
        return;
    // The maps were just emptied, so EnterNode serves and the linear search of UnindexNode is
    // spared for each node.
    for (const Ptr<DlgNode>& node : mDlgNodes)
        EnterNode(node.Get());
}

// Entries of children that no longer exist survive this; call ClearChildIndex first for a map of
// the present children alone.
void Dlg::RebuildChildIndex()
{
    if (AreIndexesHeld())
        return;
    for (const Ptr<DlgFolder>& folder : mDlgFolders) {
        for (int i = 0; i < folder->GetNumChildren(); ++i)
            mChildOwners[folder->GetChild(i)->mDlgObjID] = folder->mDlgObjID;
    }
    for (const Ptr<DlgNode>& node : mDlgNodes) {
        if (!HasChildSets(*node))
            continue;
        const DlgObjID owner = node->mDlgObjID;
        ForEachChild(*node, [&](DlgChild& child) { mChildOwners[child.mDlgObjID] = owner; });
    }
}

// Works while held too. The new state makes links drop the nodes they remember.
void Dlg::ClearNodeIndexes()
{
    mNodesByName.clear();
    mNodesByID.clear();
    TouchNodeIndex();
}

uint32_t Dlg::ComputeStateCRC()
{
    MetaObjectState state;
    MetaOperation_ObjectState(this, GetMetaDescription(), nullptr, &state);
    return state.mChecksum;
}

// Compares content, not a record of edits: a value changed from 1 to 2 and back to 1 gives the
// clean checksum again. Each call walks the whole graph.
bool Dlg::IsModified(uint32_t* crc)
{
    const uint32_t now = ComputeStateCRC();
    if (crc != nullptr)
        *crc = now;
    return now != mCleanStateCRC;
}

void Dlg::MarkClean()
{
    // The database is marked before the checksum is taken, as in the constructor, so the kept
    // value describes the state after marking.
    mLangDB.MarkClean();
    mCleanStateCRC = ComputeStateCRC();
}

bool Dlg::IsCurrentProject() const
{
    return mProjectID == GetCurrentLanguageProjectID();
}

bool Dlg::IsEditable(const Dlg* graph)
{
    // The null test has to come first, as the flags are read through the pointer.
    return graph != nullptr && (graph->mLangDB.mFlags.mFlags & LanguageDB::kExcluded) == 0;
}
