// Editing a graph's structure: adding nodes, cutting runs of nodes out of their chains, moving
// them between chains, children and folders, reordering, and deleting, each leaving both sides of
// every link, the chain-head flags, the owning children and the indexes as the chain model wants.

#include "dialog/graph/Dlg.h"

#include "dialog/graph/DlgGraphInternals.h"
#include "dialog/graph/DlgNodeClassInfo.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "dialog/graph/DlgWalkMarks.h"
#include "foundation/ConsoleLine.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

using DlgGraphInternals::IsChainHead;
using DlgGraphInternals::SetChainHead;
using DlgGraphInternals::ForEachChildOf;

// One factory shared by each AddNode call that has to put a start node ahead of a chain. It is
// made on the first call and kept from then on.
DlgNodeFactory& StartFactory()
{
    static DlgNodeFactoryOf<DlgNodeStart> sFactory;
    return sFactory;
}

} // namespace

// Follows mNext from the given node and returns the last node reached, which is the node itself
// when nothing follows it. An unknown id gives null. A node met twice means the chain links back
// into itself; that is reported under the walk's name and also gives null, which the callers here
// take as a refusal to edit that chain.
DlgNode* Dlg::FindChainLastNode(DlgObjID first, const char* walk)
{
    DlgNode* node = FindNode(first);
    DlgWalkMarks passed(*this);
    for (DlgNode* next = node; next != nullptr; next = ResolveLink(node->mNext)) {
        if (!passed.Pass(*next)) {
            ReportLinkBack(walk);
            return nullptr;
        }
        node = next;
    }
    return node;
}

// Makes a node, enters it in the node list and the indexes and, with folderChain set, hangs it in
// a folder as a new top-level chain. Such a chain begins with a start node, so for another kind of
// factory a start node is added first and the requested node is moved in behind it, giving folder
// child, start, node. nodeID goes to the requested node, while the start node gets a generated id.
// A null folderID means the default folder.
DlgNode* Dlg::AddNode(DlgNodeFactory* factory, bool folderChain, DlgObjID folderID, DlgObjID nodeID)
{
    if (factory == nullptr)
        return nullptr;
    DlgObjID inFolder = folderID;
    if (inFolder.IsNull()) {
        if (DlgFolder* folder = GetDefFolder())
            inFolder = folder->mDlgObjID;
    }
    DlgNode* start = nullptr;
    // The inner call passes the start factory, so this cast succeeds there and the recursion ends
    // after one level. Clearing folderChain keeps the requested node from getting a folder child
    // of its own.
    if (folderChain && dynamic_cast<DlgNodeFactoryOf<DlgNodeStart>*>(factory) == nullptr) {
        start = AddNode(&StartFactory(), true, inFolder, DlgObjID::GetNull());
        folderChain = false;
    }
    DlgNode* node = factory->CreateNode();
    if (node == nullptr)
        return nullptr;
    if (nodeID.IsNull())
        DlgObjID::Generate(node->mDlgObjID);
    else
        node->mDlgObjID = nodeID;
    // Doubles the capacity, but adds at least ten: 0 becomes 10, 10 becomes 20, 20 becomes 40.
    if (mDlgNodes.GetSize() == mDlgNodes.mCapacity)
        mDlgNodes.SetCapacity(mDlgNodes.mCapacity + std::max(mDlgNodes.mCapacity, 10));
    const int before = mDlgNodes.GetSize();
    mDlgNodes.AppendElement(node);
    // An unchanged size means the append did not take. The node is still owned here and is deleted
    // before an index can point to it.
    if (mDlgNodes.GetSize() == before) {
        delete node;
        return nullptr;
    }
    if (!node->mDlgObjID.IsNull()) {
        EnterNode(node);
        IndexNodeChildren(node);
    }
    DlgFolder* folder = folderChain ? FindFolder(inFolder) : nullptr;
    if (folder != nullptr) {
        if (DlgChild* child = folder->CreateChild(DlgObjID::GetNull(), true)) {
            child->mLink.SetID(node->mDlgObjID);
            // A chain head's mPrev holds the id of the child linking to it, not of a node. Code
            // that looks mPrev up with FindNode therefore gets null at a head and turns to the
            // owning child.
            node->mPrev.SetID(child->mDlgObjID);
            SetChainHead(*node, true);
            SetChildOwner(child->mDlgObjID, folder->mDlgObjID);
        }
    }
    if (start != nullptr)
        MoveNodes(node->mDlgObjID, node->mDlgObjID, start->mDlgObjID, DlgObjID::GetNull());
    return node;
}

// Cuts the run from firstID to lastID out of its chain, closes the gap and returns its first node
// with both outer links null and the head flag off. The links inside the run stay. Cutting B from
// A-B-C leaves A-C; cutting A from a child that links to A-B leaves the child linking to B. Null
// means the run was refused, and nothing has been changed by then.
DlgNode* Dlg::IsolateNode(DlgObjID firstID, DlgObjID lastID, bool detach)
{
    if (!Validate())
        return nullptr;
    if (!ChainContains(firstID, lastID)) {
        ConsoleLine(0, nullptr) << "Warning, Dlg::IsolateNode was asked to operate on nodes that do not form a chain\n";
        return nullptr;
    }
    DlgNode* first = FindNode(firstID);
    DlgNode* last = FindNode(lastID);
    if (first == nullptr || last == nullptr)
        return nullptr;
    // The owner and both neighbours are found before a link is written, because the owner is
    // recognised by its link to first.
    DlgChild* owner = FindChildLinkingTo(firstID);
    const DlgObjID prevID = first->mPrev.mDlgObjID;
    const DlgObjID nextID = last->mNext.mDlgObjID;
    DlgNode* prev = FindNode(prevID);
    DlgNode* next = FindNode(nextID);
    bool head = false;
    bool relinked = false;
    if (prev != nullptr) {
        prev->mNext.SetID(next != nullptr ? nextID : DlgObjID::GetNull());
    } else if (owner != nullptr) {
        // The run headed a child's chain, so what follows it becomes the new head; with nothing
        // behind it the child is left with a null link.
        if (next != nullptr) {
            owner->mLink.SetID(nextID);
            head = true;
            relinked = true;
        } else {
            owner->mLink.SetID(DlgObjID::GetNull());
        }
    }
    if (next != nullptr) {
        // prevID may name a node or a child. Handing it on unchanged is right for both: next gets
        // either its new predecessor or the child it now hangs from.
        next->mPrev.SetID(prevID);
        if (prevID.IsNull())
            head = true;
        SetChainHead(*next, head);
    }
    first->mPrev.SetID(DlgObjID::GetNull());
    SetChainHead(*first, false);
    last->mNext.SetID(DlgObjID::GetNull());
    if (!relinked && detach)
        DetachChildrenLinkingTo(firstID);
    return first;
}

// Removes the first folder child found linking to the node, together with its owner entry, and
// stops at that folder. A child still linking to the node after that stays in its set and only has
// its link cleared.
void Dlg::DetachChildrenLinkingTo(DlgObjID nodeID)
{
    for (const Ptr<DlgFolder>& folder : mDlgFolders) {
        DlgChild* found = nullptr;
        for (int i = 0; folder != nullptr && found == nullptr && i < folder->GetNumChildren(); ++i) {
            DlgChild* child = folder->GetChild(i);
            if (child != nullptr && child->mLink.mDlgObjID == nodeID)
                found = child;
        }
        if (found != nullptr) {
            // The id is copied first because found is not to be used once the folder has removed
            // it.
            const DlgObjID childID = found->mDlgObjID;
            folder->RemoveChild(childID);
            EraseChildOwner(childID);
            break;
        }
    }
    if (DlgChild* child = FindChildLinkingTo(nodeID))
        child->mLink.SetID(DlgObjID::GetNull());
}

// Moves a run so that it stands between prevID and nextID. prevID may also name a child, which
// puts the run at the head of that child's chain. In A-B-C-D, moving C between A and B first
// leaves A-B-D and then gives A-C-B-D. A run already in place counts as success and is left alone.
bool Dlg::MoveNodes(DlgObjID firstID, DlgObjID lastID, DlgObjID prevID, DlgObjID nextID)
{
    DlgNode* first = FindNode(firstID);
    DlgNode* last = FindNode(lastID);
    if (first != nullptr && last != nullptr && last->mNext.mDlgObjID == nextID && first->mPrev.mDlgObjID == prevID)
        return true;
    if (DlgChild* child = FindChild(prevID)) {
        // With both ends given they must agree: the child has to link to nextID and be the child
        // found as its owner. A null nextID skips this check.
        if (!nextID.IsNull()) {
            DlgChild* ownerOfNext = FindChildLinkingTo(nextID);
            if (child->mLink.mDlgObjID != nextID || ownerOfNext == nullptr || ownerOfNext->mDlgObjID != prevID)
                return false;
        }
        return AttachChainToChild(child, firstID, lastID);
    }
    // Standing before a chain head means becoming the head, so the child has to be relinked as
    // well, and that is left to AttachChainToChild.
    if (!nextID.IsNull()) {
        if (DlgChild* child = FindChildLinkingTo(nextID))
            return AttachChainToChild(child, firstID, lastID);
    }
    // Checked before the cut, so that a place that does not exist is refused while the run still
    // hangs where it was.
    if (!VerifySequential(prevID, nextID))
        return false;
    if (IsolateNode(firstID, lastID, true) == nullptr)
        return false;
    if (DlgNode* prev = FindNode(prevID))
        prev->mNext.SetID(firstID);
    // first and last cannot be null here: IsolateNode looked up the same ids and would have
    // returned null.
    first->mPrev.SetID(prevID);
    SetChainHead(*first, prevID.IsNull());
    if (DlgNode* next = FindNode(nextID)) {
        next->mPrev.SetID(lastID);
        SetChainHead(*next, false);
    }
    last->mNext.SetID(nextID);
    return true;
}

// Moves everything from firstID to the end of its chain. firstID need not be the head; nodes ahead
// of it stay where they are.
bool Dlg::MoveChain(DlgObjID firstID, DlgObjID prevID, DlgObjID nextID)
{
    DlgNode* last = FindChainLastNode(firstID, "MoveChain");
    return last != nullptr && MoveNodes(firstID, last->mDlgObjID, prevID, nextID);
}

bool Dlg::MoveNode(DlgObjID id, DlgObjID prevID, DlgObjID nextID)
{
    return MoveNodes(id, id, prevID, nextID);
}

// Puts a run at the front of the child's chain, ahead of what the child linked to before. With a
// child linking to A-B, attaching X-Y gives X-Y-A-B: X takes the head flag and the child's id in
// mPrev, and A loses the flag and points back to Y.
bool Dlg::AttachChainToChild(DlgChild* child, DlgObjID firstID, DlgObjID lastID)
{
    if (child == nullptr)
        return false;
    if (child->mLink.mDlgObjID == firstID)
        return true;
    DlgNode* first = IsolateNode(firstID, lastID, true);
    DlgNode* last = FindNode(lastID);
    if (first == nullptr || last == nullptr)
        return false;
    DlgNode* oldFirst = FindNode(child->mLink.mDlgObjID);
    child->mLink.SetID(firstID);
    first->mPrev.SetID(child->mDlgObjID);
    SetChainHead(*first, true);
    if (oldFirst != nullptr) {
        last->mNext.SetID(oldFirst->mDlgObjID);
        oldFirst->mPrev.SetID(lastID);
        SetChainHead(*oldFirst, false);
    }
    return true;
}

// Gives the run a new child of its own in the folder, so it becomes a separate top-level chain and
// is not joined to one already there. The folder is looked up before the cut, so an unknown folder
// leaves the run in place.
bool Dlg::MoveNodesToFolder(DlgObjID firstID, DlgObjID lastID, DlgObjID folderID)
{
    DlgFolder* folder = FindFolder(folderID);
    if (folder == nullptr)
        return false;
    DlgNode* first = IsolateNode(firstID, lastID, true);
    if (first == nullptr)
        return false;
    DlgChild* child = folder->CreateChild(DlgObjID::GetNull(), true);
    if (child == nullptr)
        return false;
    child->mLink.SetID(firstID);
    first->mPrev.SetID(child->mDlgObjID);
    SetChainHead(*first, true);
    SetChildOwner(child->mDlgObjID, folder->mDlgObjID);
    return true;
}

bool Dlg::MoveChainToFolder(DlgObjID firstID, DlgObjID folderID)
{
    DlgNode* last = FindChainLastNode(firstID, "MoveChainToFolder");
    return last != nullptr && MoveNodesToFolder(firstID, last->mDlgObjID, folderID);
}

bool Dlg::MoveNodeToFolder(DlgObjID id, DlgObjID folderID)
{
    return MoveNodesToFolder(id, id, folderID);
}

// Swaps a child with its neighbour by reordering the ids of its set. With ids a, b, c, moving b up
// swaps places 1 and 0 and gives b, a, c; moving a up asks for place -1 and is refused. For a node
// only the set from GetChildSet is searched, so a child outside it leaves index at -1 and is
// refused too.
bool Dlg::MoveChild(DlgChild* child, int direction)
{
    if (child == nullptr || (direction != kMoveUp && direction != kMoveDown))
        return false;
    DlgNode* ownerNode = nullptr;
    DlgFolder* ownerFolder = nullptr;
    FindOwner(child->mDlgObjID, &ownerNode, &ownerFolder);
    DlgChildSet* set = ownerNode != nullptr ? ownerNode->GetChildSet() : ownerFolder;
    if (set == nullptr)
        return false;
    DCArray<DlgObjID> ids;
    set->CollectChildIDs(ids);
    int index = -1;
    for (int i = 0; i < ids.GetSize(); ++i) {
        if (ids[i] == child->mDlgObjID)
            index = i;
    }
    const int target = direction == kMoveUp ? index - 1 : index + 1;
    if (ids.GetSize() < 2 || index < 0 || target < 0 || target >= ids.GetSize())
        return false;
    std::swap(ids[index], ids[target]);
    set->Reorder(ids);
    return true;
}

// Tries the id as a node, then as a child, then as a folder. For a node, up and down move the
// child that owns its chain among its siblings, while the two chain directions move the node
// itself along its chain.
bool Dlg::MoveObject(DlgObjID id, int direction)
{
    if (DlgNode* node = FindNode(id)) {
        if (direction == kMoveUp || direction == kMoveDown)
            return MoveChild(GetOwningChild(id), direction);
        if (direction == kMoveDownChain) {
            DlgNode* below = FindNode(node->mNext.mDlgObjID);
            // Moving A down in A-B-C asks for the place between B and C and gives B-A-C.
            return below != nullptr && MoveNode(id, below->mDlgObjID, below->mNext.mDlgObjID);
        }
        if (direction == kMoveUpChain) {
            // A head has no node above it, since its mPrev is null or names a child. When the node
            // above is itself a head, its mPrev passes the child's id on, and MoveNodes then
            // relinks that child.
            DlgNode* above = IsChainHead(*node) ? nullptr : FindNode(node->mPrev.mDlgObjID);
            return above != nullptr && MoveNode(id, above->mPrev.mDlgObjID, above->mDlgObjID);
        }
        return false;
    }
    if (DlgChild* child = FindChild(id))
        return MoveChild(child, direction);
    int index = -1;
    if (FindFolder(id, &index) != nullptr && (direction == kMoveUp || direction == kMoveDown)) {
        const int target = direction == kMoveUp ? index - 1 : index + 1;
        if (target < 0 || target >= mDlgFolders.GetSize())
            return false;
        DCArray<DlgObjID> ids;
        for (const Ptr<DlgFolder>& folder : mDlgFolders)
            ids.AppendElement(folder != nullptr ? folder->mDlgObjID : DlgObjID::GetNull());
        std::swap(ids[index], ids[target]);
        SortFolders(ids);
        return true;
    }
    return false;
}

// Takes the first node with this id out of the list and indexes and deletes it. Links to and from
// it are not touched, so cutting it out of its chain is up to the caller.
bool Dlg::RemoveNode(DlgObjID id)
{
    int index = -1;
    for (int i = 0; i < mDlgNodes.GetSize() && index < 0; ++i) {
        if (mDlgNodes[i] != nullptr && mDlgNodes[i]->mDlgObjID == id)
            index = i;
    }
    if (index < 0)
        return false;
    DlgNode* node = mDlgNodes[index].Get();
    if (!AreIndexesHeld()) {
        // The entry goes only if it leads to this very node; another node under the same id keeps
        // its entry.
        if (const auto found = mNodesByID.find(id); found != mNodesByID.end() && found->second == node)
            mNodesByID.erase(found);
        if (const auto named = mNodesByName.find(node->mName); named != mNodesByName.end()) {
            const int at = named->second.IndexOf(Ptr<DlgNode>(node));
            if (at >= 0)
                named->second.RemoveElement(at);
            if (named->second.IsEmpty())
                mNodesByName.erase(named);
        }
    }
    // Links remembered by walks must not lead to the deleted node, held indexes or not.
    TouchNodeIndex();
    mDlgNodes.RemoveElement(index);
    delete node;
    return true;
}

// Returns how many nodes were deleted, which is less than the number of ids when one is unknown or
// repeated. Like RemoveNode it leaves links alone.
int Dlg::RemoveNodes(const std::vector<DlgObjID>& ids)
{
    // One pass over the node list and one over each name list touched: deleting a long chain
    // costs no more than walking it. The first node under each id goes, as RemoveNode does.
    std::unordered_set<DlgObjID, DlgObjIDHash, DlgObjIDEqual> wanted(ids.begin(), ids.end());
    std::unordered_set<DlgNode*> gone;
    int kept = 0;
    for (int i = 0; i < mDlgNodes.GetSize(); ++i) {
        DlgNode* node = mDlgNodes[i].Get();
        // Erasing the id from wanted as it matches lets a second node with the same id stay.
        if (node != nullptr && wanted.erase(node->mDlgObjID) != 0) {
            gone.insert(node);
            continue;
        }
        // Kept entries slide down over the gaps: removing B from A, B, C, D leaves A, C, D, D, and
        // the loop below trims the last slot.
        mDlgNodes[kept++] = mDlgNodes[i];
    }
    while (mDlgNodes.GetSize() > kept)
        mDlgNodes.RemoveElement(mDlgNodes.GetSize() - 1);
    if (!AreIndexesHeld()) {
        std::unordered_set<Symbol, DlgSymbolHash> names;
        // The nodes are still alive here because their ids and names are needed to find the
        // entries. The set of names makes sure each name list is compacted once.
        for (DlgNode* node : gone) {
            if (const auto found = mNodesByID.find(node->mDlgObjID); found != mNodesByID.end() && found->second == node)
                mNodesByID.erase(found);
            names.insert(node->mName);
        }
        for (const Symbol& name : names) {
            const auto named = mNodesByName.find(name);
            if (named == mNodesByName.end())
                continue;
            NodeList& list = named->second;
            int left = 0;
            for (int i = 0; i < list.GetSize(); ++i) {
                if (gone.count(list[i].Get()) == 0)
                    list[left++] = list[i];
            }
            while (list.GetSize() > left)
                list.RemoveElement(list.GetSize() - 1);
            if (list.IsEmpty())
                mNodesByName.erase(named);
        }
    }
    TouchNodeIndex();
    for (DlgNode* node : gone)
        delete node;
    return int(gone.size());
}

// Deletes a run and everything below its children. If A has a child linking to B-C, segment
// becomes A, heads becomes B, and B-C is then cut and put in below. If the first cut fails, no
// node is deleted and the result is false.
bool Dlg::DeleteNodes(DlgObjID firstID, DlgObjID lastID, bool detach)
{
    DlgNode* first = IsolateNode(firstID, lastID, detach);
    bool result = first != nullptr;
    // What goes: the segment, then every chain below a child of a node that goes, each cut out of
    // wherever it hangs first (while the child still links to it). Chains are followed in loops
    // and nodes passed before are not taken again, so neither nesting nor a damaged graph grows
    // the call stack or loops.
    std::vector<DlgObjID> segment;
    std::vector<DlgObjID> below;
    std::vector<DlgObjID> heads;
    std::vector<DlgObjID> children;
    DlgWalkMarks passed(*this);
    bool reported = false;
    auto report = [&]() {
        if (!reported)
            ReportLinkBack("DeleteNodes");
        reported = true;
    };
    // Notes the ids of a chain that is already cut, queues the chains its children link to and
    // remembers the child ids. Nothing is deleted yet, so later walks and cuts still find each
    // node.
    auto take = [&](DlgNode* from, std::vector<DlgObjID>& into) {
        for (DlgNode* node = from; node != nullptr; node = ResolveLink(node->mNext)) {
            if (!passed.Pass(*node)) {
                report();
                break;
            }
            into.push_back(node->mDlgObjID);
            ForEachChildOf(*node, [&](DlgChild& child) {
                if (FindNode(child.mLink.mDlgObjID) != nullptr)
                    heads.push_back(child.mLink.mDlgObjID);
                children.push_back(child.mDlgObjID);
            });
        }
    };
    if (first != nullptr)
        take(first, segment);
    while (!heads.empty()) {
        const DlgObjID head = heads.back();
        heads.pop_back();
        DlgNode* headNode = FindNode(head);
        if (headNode == nullptr)
            continue;
        // Two children may link to the same chain; the second finds it already taken and must not
        // cut it again.
        if (passed.HasPassed(*headNode)) {
            report();
            continue;
        }
        DlgNode* last = FindChainLastNode(head, "DeleteNodes");
        if (last != nullptr && IsolateNode(head, last->mDlgObjID, true) != nullptr)
            take(FindNode(head), below);
    }
    for (const DlgObjID& child : children)
        EraseChildOwner(child);
    // RemoveNodes stands on the left of the && so that it runs even when result is already false.
    // Only the segment counts towards the result; the chains below do not.
    result = RemoveNodes(segment) == int(segment.size()) && result;
    RemoveNodes(below);
    if (detach)
        DetachChildrenLinkingTo(firstID);
    return result;
}

bool Dlg::DeleteNode(DlgObjID id, bool detach)
{
    return DeleteNodes(id, id, detach);
}

// Deletes from firstID to the end of the chain, so nodes ahead of firstID stay.
bool Dlg::DeleteChain(DlgObjID firstID, bool detach)
{
    DlgNode* last = FindChainLastNode(firstID, "DeleteChain");
    return last != nullptr && DeleteNodes(firstID, last->mDlgObjID, detach);
}

// Takes the id as a folder, a node or a child, in that order. For a child owned by a node, the
// chain below it is deleted and then the child itself.
bool Dlg::DeleteObject(DlgObjID id, bool detach)
{
    if (FindFolder(id) != nullptr)
        return RemoveFolder(id);
    if (FindNode(id) != nullptr)
        return DeleteNode(id, detach);
    DlgNode* ownerNode = nullptr;
    DlgFolder* ownerFolder = nullptr;
    if (!FindOwner(id, &ownerNode, &ownerFolder))
        return false;
    if (ownerNode != nullptr) {
        DlgChildSet* set = ownerNode->FindChildSetContaining(id);
        DlgChild* child = set != nullptr ? set->FindChild(id) : nullptr;
        if (child == nullptr)
            return false;
        // The chain goes first, while the child still heads it: a check of the links before
        // cutting it must find its owner.
        const DlgObjID link = child->mLink.mDlgObjID;
        // A child without a link has no chain to delete, which counts as success. The child is
        // removed even when deleting its chain failed, but the result is then false.
        const bool chain = link.IsNull() || DeleteChain(link, detach);
        const bool removed = set->RemoveChild(id);
        if (removed)
            EraseChildOwner(id);
        return removed && chain;
    }
    if (ownerFolder != nullptr) {
        DlgChild* child = ownerFolder->FindChild(id);
        return child != nullptr && DeleteChain(child->mLink.mDlgObjID, detach);
    }
    return false;
}

// Deletes a folder with the chains its children head. The default folder is refused. The result
// does not tell whether each chain could be deleted.
bool Dlg::RemoveFolder(DlgObjID id)
{
    int index = -1;
    if (id == mDefFolderID || mDlgFolders.IsEmpty() || FindFolder(id, &index) == nullptr)
        return false;
    DlgFolder* folder = mDlgFolders[index].Get();
    // Links and ids are copied out first, because deleting a chain with detach may remove children
    // from this folder and would upset a loop over them.
    std::vector<DlgObjID> links;
    std::vector<DlgObjID> children;
    for (int i = 0; i < folder->GetNumChildren(); ++i) {
        if (DlgChild* child = folder->GetChild(i)) {
            links.push_back(child->mLink.mDlgObjID);
            children.push_back(child->mDlgObjID);
        }
    }
    // The chains go while their folder children still own them, as the links' check wants.
    for (const DlgObjID& link : links)
        DeleteChain(link, true);
    for (const DlgObjID& child : children)
        EraseChildOwner(child);
    // The folder is looked up again so that index is current after the deletions.
    if (FindFolder(id, &index) == folder) {
        mDlgFolders.RemoveElement(index);
        delete folder;
    }
    return true;
}
