// Checking and mending a graph's links, removing what nothing reaches, and giving objects fresh
// ids with every link kept on the same objects.

#include "dialog/graph/Dlg.h"

#include "dialog/graph/DlgGraphInternals.h"
#include "dialog/graph/DlgPreferences.h"
#include "foundation/ConsoleLine.h"
#include "language/graph/LanguageResProxy.h"

#include <unordered_map>
#include <vector>

namespace {

using DlgGraphInternals::IsChainHead;
using DlgGraphInternals::SetChainHead;
using DlgGraphInternals::ForEachChildOf;

// Ids and names have no text: where a message shows one, its place stays empty.
constexpr const char* kNoText = "";

} // namespace

// A link counts as sound only when both ends agree. The node found must also carry the id it was
// looked up by, so an index entry that lags behind a changed id does not pass.
bool Dlg::IsNextLinkSound(DlgNode& node)
{
    DlgNode* next = FindNode(node.mNext.mDlgObjID);
    return next != nullptr && next->mDlgObjID == node.mNext.mDlgObjID && next->mPrev.mDlgObjID == node.mDlgObjID;
}

// The backward twin of IsNextLinkSound, with two meanings of mPrev: on a chain head it holds the
// id of the child whose mLink starts the chain, on any other node the id of the node before it.
bool Dlg::IsPrevLinkSound(DlgNode& node)
{
    if (IsChainHead(node)) {
        DlgChild* child = FindChild(node.mPrev.mDlgObjID);
        return child != nullptr && child->mLink.mDlgObjID == node.mDlgObjID;
    }
    DlgNode* prev = FindNode(node.mPrev.mDlgObjID);
    return prev != nullptr && prev->mDlgObjID == node.mPrev.mDlgObjID && prev->mNext.mDlgObjID == node.mDlgObjID;
}

// Returns true only when nothing had to be mended. With debugging mode off it returns true without
// looking, so a caller cannot take true as proof that the links agree. A null slot counts as an
// error but stays in the array.
bool Dlg::Validate()
{
    if (!DlgPreferences::IsDebuggingMode())
        return true;
    bool error = false;
    for (int i = 0; i < mDlgNodes.GetSize(); ++i) {
        DlgNode* node = mDlgNodes[i].Get();
        if (node == nullptr) {
            ConsoleLine(0, nullptr) << "Warning, Dlg \"" << mName
                                    << "\" has an error that probably requires you run and fetch the dialog maintainer\n";
            error = true;
            continue;
        }
        // Both neighbours are resolved before the node's id or links change. For a chain head prev
        // goes unused, since its mPrev names a child.
        DlgNode* next = ResolveLink(node->mNext);
        DlgNode* prev = ResolveLink(node->mPrev);
        // The checks below compare against the fresh id. A neighbour still holding the empty id
        // therefore no longer matches, and the link between the two is cut.
        if (node->mDlgObjID.IsNull()) {
            DlgObjID::Generate(node->mDlgObjID);
            IndexNode(node);
            error = true;
        }
        if (!node->mNext.mDlgObjID.IsNull()) {
            if (next == nullptr) {
                node->mNext.SetID(DlgObjID::GetNull());
                // The neighbour exists but disagrees. If A's next is B while B and C name each
                // other, A loses its next and B keeps C; B's mPrev is emptied only when it fails
                // its own check.
                error = true;
            } else if (next->mPrev.mDlgObjID != node->mDlgObjID || next->mDlgObjID != node->mNext.mDlgObjID) {
                node->mNext.SetID(DlgObjID::GetNull());
                // The other node keeps a link back that is sound on its own.
                if (!IsPrevLinkSound(*next)) {
                    // An emptied mPrev no longer names a child, so the chain-head mark goes with
                    // it; otherwise a node id set there later would be looked up among the
                    // children.
                    next->mPrev.SetID(DlgObjID::GetNull());
                    SetChainHead(*next, false);
                }
                error = true;
            }
        }
        if (!IsChainHead(*node)) {
            if (prev != nullptr) {
                if (prev->mNext.mDlgObjID != node->mDlgObjID || prev->mDlgObjID != node->mPrev.mDlgObjID) {
                    node->mPrev.SetID(DlgObjID::GetNull());
                    SetChainHead(*node, false);
                    // The other node keeps a link on that is sound on its own.
                    if (!IsNextLinkSound(*prev))
                        prev->mNext.SetID(DlgObjID::GetNull());
                    error = true;
                }
            } else if (!node->mPrev.mDlgObjID.IsNull()) {
                // The id is set but resolves to no node, so there is no other end to mend.
                node->mPrev.SetID(DlgObjID::GetNull());
                SetChainHead(*node, false);
                error = true;
            }
        } else if (!node->mPrev.mDlgObjID.IsNull()) {
            // For a head the other end is a child, which must link back to this very node. A head
            // with an empty mPrev is accepted as it is.
            DlgChild* child = FindChild(node->mPrev.mDlgObjID);
            if (child == nullptr || child->mLink.mDlgObjID != node->mDlgObjID) {
                node->mPrev.SetID(DlgObjID::GetNull());
                error = true;
            }
        }
    }
    if (error)
        ConsoleLine(0, nullptr) << "Warning, Dlg \"" << mName << "\" has internal errors that it attempted to fix\n";
    return !error;
}

// Looks only at the children folders hold, not at those of nodes. A child is dangling when its
// mLink id finds no node.
void Dlg::RemoveDanglingFolderChildren(bool report)
{
    for (const Ptr<DlgFolder>& folder : mDlgFolders) {
        if (folder == nullptr)
            continue;
        // Ids are gathered first and removed afterwards, because removing during the walk would
        // shift the positions GetChild(i) counts by.
        std::vector<DlgObjID> dangling;
        for (int i = 0; i < folder->GetNumChildren(); ++i) {
            DlgChild* child = folder->GetChild(i);
            if (child != nullptr && FindNode(child->mLink.mDlgObjID) == nullptr)
                dangling.push_back(child->mDlgObjID);
        }
        for (const DlgObjID& id : dangling) {
            folder->RemoveChild(id);
            EraseChildOwner(id);
            if (report)
                ConsoleLine(0, nullptr) << "Dlg \"" << mName << "\" has an reference to non-existent node with id "
                                        << kNoText << ".  Deleting...\n";
        }
    }
}

// Keeps what can be reached from the children of the folders and deletes every other node. True
// means that Validate mended nothing and no node was deleted; folder children dropped at the end
// do not change the result.
bool Dlg::PurgeUnreferencedNodes()
{
    // Runs first so that, in debugging mode, the walk below follows mended links.
    bool result = Validate();
    mReachable.clear();
    for (const Ptr<DlgFolder>& folder : mDlgFolders) {
        for (int i = 0; folder != nullptr && i < folder->GetNumChildren(); ++i) {
            if (DlgChild* child = folder->GetChild(i))
                VisitReachable(child->mLink.mDlgObjID, [this](DlgNode& node) { mReachable.insert(node.mDlgObjID); });
        }
    }
    // Deletion waits until the walk over mDlgNodes is over, and goes by id.
    std::vector<DlgObjID> unreferenced;
    for (const Ptr<DlgNode>& node : mDlgNodes) {
        if (node == nullptr || mReachable.count(node->mDlgObjID) != 0)
            continue;
        ConsoleLine(0, nullptr) << "Dlg \"" << mName << "\" has unreferenced node \"" << kNoText << "\" with id "
                                << kNoText << ".  Deleting...\n";
        result = false;
        unreferenced.push_back(node->mDlgObjID);
    }
    for (const DlgObjID& id : unreferenced)
        DeleteNode(id, true);
    // Comes last so that folder children are checked against the nodes that remain.
    RemoveDanglingFolderChildren(true);
    return result;
}

// Gives one node and its children new ids and points the neighbours at them. The neighbours' links
// are overwritten without being compared, so the links should be sound beforehand. With reindex
// false the lookup maps are left to the caller.
void Dlg::RegenerateNodeID(DlgNode* node, bool reindex)
{
    if (node == nullptr)
        return;
    // The neighbours are found while the ids still match; once the node has its new id, only these
    // pointers lead to them.
    DlgNode* next = FindNode(node->mNext.mDlgObjID);
    DlgChild* owner = IsChainHead(*node) ? FindChild(node->mPrev.mDlgObjID) : nullptr;
    DlgNode* prev = IsChainHead(*node) ? nullptr : FindNode(node->mPrev.mDlgObjID);
    const DlgObjID old = node->mDlgObjID;
    DlgObjID::Generate(node->mDlgObjID);
    if (next != nullptr)
        next->mPrev.SetID(node->mDlgObjID);
    if (prev != nullptr)
        prev->mNext.SetID(node->mDlgObjID);
    else if (owner != nullptr)
        owner->mLink.SetID(node->mDlgObjID);
    if (reindex && !AreIndexesHeld()) {
        // Found under the new id at once, and no longer under the old one. A node that was not
        // indexed (one just made with the index held) is on no name list either, so a long
        // import needs no search of the list.
        bool indexed = old.IsNull();
        // The old entry is erased only when it leads to this node, since another node may be held
        // under the same id.
        if (const auto found = mNodesByID.find(old); found != mNodesByID.end() && found->second == node) {
            mNodesByID.erase(found);
            indexed = true;
        }
        mNodesByID[node->mDlgObjID] = node;
        NodeList& named = mNodesByName[node->mName];
        if (!indexed || named.IndexOf(Ptr<DlgNode>(node)) < 0)
            named.AppendElement(node);
        TouchNodeIndex();
    }
    // Runs after the node's own id has changed, so the owner entries written for its children
    // carry the new one.
    ForEachChildOf(*node, [&](DlgChild& child) { RegenerateChildID(&child, reindex, node); });
}

// The linked node is found by its own id, which stays the same; only its mPrev has to take the
// child's new id. Without an owner, as for a folder's child, no owner entry is touched.
void Dlg::RegenerateChildID(DlgChild* child, bool recordOwner, DlgNode* owner)
{
    if (child == nullptr)
        return;
    DlgNode* linked = FindNode(child->mLink.mDlgObjID);
    const DlgObjID old = child->mDlgObjID;
    DlgObjID::Generate(child->mDlgObjID);
    if (linked != nullptr)
        linked->mPrev.SetID(child->mDlgObjID);
    if (recordOwner && owner != nullptr && !AreIndexesHeld()) {
        // The old id's entry goes only when it was this child's: another child of the owner may
        // hold that id too (one imported from a copy of the same graph).
        const auto found = mChildOwners.find(old);
        // The child already carries its new id here, so a set that still contains the old id means
        // a sibling has it.
        if (found != mChildOwners.end() && found->second == owner->mDlgObjID &&
            owner->FindChildSetContaining(old) == nullptr)
            mChildOwners.erase(found);
        mChildOwners[child->mDlgObjID] = owner->mDlgObjID;
    }
}

// Works in two passes, because a link may name an object whose id is renewed later. With node 5
// before node 7, the first pass records 5 to 90 and 7 to 91; the second turns the link to 7 into
// 91 and the link back to 5 into 90. The pairs are also added to out when given, including the
// graph's own.
void Dlg::RegenerateAllIDs(IDMap* out)
{
    // Held while ids and links disagree; the indexes are rebuilt once at the end, from the final
    // ids.
    HoldIndexes(true);
    std::vector<DlgChild*> children;
    for (const Ptr<DlgNode>& node : mDlgNodes) {
        if (node != nullptr)
            ForEachChildOf(*node, [&](DlgChild& child) { children.push_back(&child); });
    }
    for (const Ptr<DlgFolder>& folder : mDlgFolders) {
        for (int i = 0; folder != nullptr && i < folder->GetNumChildren(); ++i) {
            if (DlgChild* child = folder->GetChild(i))
                children.push_back(child);
        }
    }
    // Looked up once per link; a hash of the old id's checksum is enough, no order needed.
    std::unordered_map<uint64_t, DlgObjID> renewed;
    // Room for one pair per object, plus one for the graph's own id.
    renewed.reserve(children.size() + mDlgNodes.GetSize() + mDlgFolders.GetSize() + 1);
    auto renew = [&](DlgObjID& id) {
        const DlgObjID old = id;
        DlgObjID::Generate(id);
        // An object without an id gets one, but no pair: every empty link would follow it.
        if (old.IsNull())
            return old;
        // If two objects shared an id, the one renewed last receives the links; nodes come after
        // children, and children after folders.
        renewed[old.mID.mCrc64] = id;
        if (out != nullptr)
            (*out)[old] = id;
        return old;
    };
    renew(mDlgObjID);
    for (const Ptr<DlgFolder>& folder : mDlgFolders) {
        if (folder == nullptr)
            continue;
        // renew returns the id the folder had before, which is what mDefFolderID still holds, so
        // the default stays on the same folder.
        if (renew(folder->mDlgObjID) == mDefFolderID)
            mDefFolderID = folder->mDlgObjID;
    }
    for (DlgChild* child : children) {
        renew(child->mDlgObjID);
        ConsoleLine(0, nullptr) << "Updating child id from " << kNoText << " to " << kNoText << "\n";
    }
    for (const Ptr<DlgNode>& node : mDlgNodes) {
        if (node == nullptr)
            continue;
        renew(node->mDlgObjID);
        ConsoleLine(0, nullptr) << "Updating node id from " << kNoText << " to " << kNoText << "\n";
    }
    // A link to an id that is not in the table, such as an empty one, stays as it was.
    auto follow = [&renewed](DlgNodeLink& link) {
        if (const auto found = renewed.find(link.mDlgObjID.mID.mCrc64); found != renewed.end())
            link.SetID(found->second);
    };
    for (DlgChild* child : children)
        follow(child->mLink);
    for (const Ptr<DlgNode>& node : mDlgNodes) {
        if (node != nullptr) {
            // Works for chain heads too: child and node ids share one table, so a child's id in
            // mPrev is found the same way.
            follow(node->mPrev);
            follow(node->mNext);
        }
    }
    HoldIndexes(false);
    RebuildNodeIndex();
    // The old ids would otherwise stay beside the new ones.
    ClearChildIndex();
    RebuildChildIndex();
}

// Ids without a pair are kept. The set holds each proxy once; a proxy visited twice could be moved
// twice, from 3 to 4 and then from 4 to 5.
void Dlg::RemapLanguageResIDs(const LanguageDB::IDMap& ids)
{
    Set<LanguageResProxy*, std::less<LanguageResProxy*>> proxies;
    CollectLanguageResources(proxies);
    for (LanguageResProxy* proxy : proxies) {
        if (proxy == nullptr)
            continue;
        if (const auto found = ids.find(proxy->GetID()); found != ids.end())
            proxy->SetID(found->second);
    }
}

// The database renews its ids first and reports the pairs, then the proxies follow. When it fails,
// no proxy is changed.
bool Dlg::RegenerateLanguageResIDs()
{
    LanguageDB::IDMap ids;
    const bool made = mLangDB.RegenerateIDs(ids);
    if (made)
        RemapLanguageResIDs(ids);
    return made;
}

// The language ids go first because that step can fail; the graph's own ids are renewed only after
// it succeeds, so a false result leaves them as they were.
bool Dlg::RegenerateAllIDsAndLanguage()
{
    LanguageDB::IDMap ids;
    const bool made = mLangDB.RegenerateIDs(ids);
    if (made) {
        RegenerateAllIDs(nullptr);
        RemapLanguageResIDs(ids);
    }
    return made;
}
