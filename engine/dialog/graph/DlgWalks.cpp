// Chains of a graph: navigation along mPrev and mNext, and the walks over what lies below a point.
// A sound graph is a forest, so no walk meets a node twice; every walk still keeps the ids it has
// passed, so that a damaged graph whose links lead back ends the walk instead of looping.

#include "dialog/graph/Dlg.h"

#include "dialog/graph/DlgGraphInternals.h"
#include "dialog/graph/DlgWalkMarks.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaSymbolTypes.h"

#include <memory>
#include <unordered_set>
#include <vector>

namespace {

using DlgGraphInternals::IsChainHead;
using DlgGraphInternals::ForEachChildOf;

using Passed = std::unordered_set<DlgObjID, DlgObjIDHash, DlgObjIDEqual>;

// Types 1 to 14 can be filtered on. CollectNodesOfType takes any id outside that range as a wish
// for every node.
constexpr int kFirstTypeID = 1;
constexpr int kLastTypeID = 14;
// The one value that makes CollectNodeIDsOfType take every node.
constexpr int kAllNodeIDs = 16;
// Left in mCollectType between collections; it lies outside 1 to 14, so it equals no type that can
// be filtered on.
constexpr int kCollectIdle = 17;

// Built on the first call and kept, so a reference to it stays good for the rest of the program.
const String& ChainEndedError()
{
    static const String sText =
        String("Error, node chain ended abruptly when traversing backwards in Dlg::FindChainFirstNode") + "\n";
    return sText;
}

} // namespace

// Writes to the console and changes nothing in the graph. The walk that calls it has to end by
// itself.
void Dlg::ReportLinkBack(const char* walk) const
{
    ConsoleLine(0, nullptr) << "Dlg::" << walk << ": the graph \"" << mName
                            << "\" links back to a node already passed; the walk stops there";
}

// For a child, next is the head of the chain it links to. The id comes straight from the link
// without being resolved, so it can name a node that is gone. An id that is neither node nor child
// gives null.
DlgObjID Dlg::GetNextID(const DlgObjID& id)
{
    if (DlgNode* node = FindNode(id))
        return node->mNext.mDlgObjID;
    if (DlgChild* child = FindChild(id))
        return child->mLink.mDlgObjID;
    return DlgObjID::GetNull();
}

// At the head of a chain mPrev names the child that owns the chain, so the answer can be a child's
// id and not a node's.
DlgObjID Dlg::GetPrevID(const DlgObjID& nodeID)
{
    DlgNode* node = FindNode(nodeID);
    return node != nullptr ? node->mPrev.mDlgObjID : DlgObjID::GetNull();
}

// Goes back along mPrev to the head of the chain, whose mPrev names the owning child. This is the
// nearest owner: the walk does not climb out of a nested chain. An id that is no node is looked up
// as a child and answers with that child itself.
DlgChild* Dlg::GetOwningChild(const DlgObjID& id)
{
    DlgNode* node = FindNode(id);
    if (node == nullptr)
        return FindChild(id);
    // Counts as a running walk of the graph until it goes out of scope, so a walk begun meanwhile
    // keeps its own set.
    DlgWalkMarks passed(*this);
    while (!IsChainHead(*node)) {
        if (!passed.Pass(*node)) {
            ReportLinkBack("GetOwningChild");
            return nullptr;
        }
        node = ResolveLink(node->mPrev);
        if (node == nullptr)
            return nullptr;
    }
    return FindChild(node->mPrev.mDlgObjID);
}

// Counts from 1 by the owning child's place in its folder: a chain under the third child is found
// at i = 2 and gives 3. 0 means that no folder holds the owning child, as for a chain nested under
// another node.
int Dlg::GetChainNumber(const DlgObjID& nodeID)
{
    DlgChild* child = GetOwningChild(nodeID);
    DlgFolder* folder = child != nullptr ? FindFolderWithChildID(child->mDlgObjID) : nullptr;
    for (int i = 0; folder != nullptr && i < folder->GetNumChildren(); ++i) {
        if (folder->GetChild(i) == child)
            return i + 1;
    }
    return 0;
}

// A head node names its child in mPrev, which spares the search. Otherwise all links are searched,
// folders first and then the child sets of nodes, so a child is also found when the node it links
// to does not exist or does not point back.
DlgChild* Dlg::FindChildLinkingTo(const DlgObjID& nodeID)
{
    if (DlgNode* node = FindNode(nodeID); node != nullptr && IsChainHead(*node))
        return FindChild(node->mPrev.mDlgObjID);
    for (const Ptr<DlgFolder>& folder : mDlgFolders) {
        for (int i = 0; folder != nullptr && i < folder->GetNumChildren(); ++i) {
            DlgChild* child = folder->GetChild(i);
            if (child != nullptr && child->mLink.mDlgObjID == nodeID)
                return child;
        }
    }
    for (const Ptr<DlgNode>& node : mDlgNodes) {
        // The type flag rules out classes without child sets before their children are asked for.
        if ((node->GetTypeFlags().mFlags & DlgNode::kTypeHasChildSets) == 0)
            continue;
        // The callback returns nothing and so cannot stop the visit; the test for null keeps the
        // first match from being replaced by a later one.
        DlgChild* found = nullptr;
        ForEachChildOf(*node, [&](DlgChild& child) {
            if (found == nullptr && child.mLink.mDlgObjID == nodeID)
                found = &child;
        });
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

// Follows mNext only and does not go down into child sets. The starting node counts as part of the
// chain, and a start that is no node gives false.
bool Dlg::ChainContains(const DlgObjID& from, const DlgObjID& target)
{
    DlgWalkMarks passed(*this);
    for (DlgNode* node = FindNode(from); node != nullptr; node = ResolveLink(node->mNext)) {
        if (node->mDlgObjID == target)
            return true;
        if (!passed.Pass(*node)) {
            ReportLinkBack("ChainContains");
            return false;
        }
    }
    return false;
}

// Start may be a node, or a child whose chain is then searched from its head. Only mNext is
// followed.
DlgNode* Dlg::FindInChain(const DlgObjID& start, const DlgObjID& wanted, const DlgObjID& stop)
{
    DlgNode* node = FindNode(start);
    if (node == nullptr) {
        DlgChild* child = FindChild(start);
        if (child == nullptr)
            return nullptr;
        node = ResolveLink(child->mLink);
    }
    DlgWalkMarks passed(*this);
    for (; node != nullptr; node = ResolveLink(node->mNext)) {
        // Tested before wanted, so the stop node itself is never found: with wanted equal to stop
        // the answer is null.
        if (node->mDlgObjID == stop)
            return nullptr;
        if (node->mDlgObjID == wanted)
            return node;
        if (!passed.Pass(*node)) {
            ReportLinkBack("FindInChain");
            return nullptr;
        }
    }
    return nullptr;
}

DlgNode* Dlg::FindInChain(DlgChild* start, const DlgObjID& wanted, const DlgObjID& stop)
{
    if (start == nullptr || start->mLink.mDlgObjID.IsNull())
        return nullptr;
    return FindInChain(start->mLink.mDlgObjID, wanted, stop);
}

// Checks the link from both sides. A null id stands for the end of a chain: (A, null) holds when A
// has no next, (null, B) when B has no previous. A head owned by a child fails the second test,
// because its mPrev holds the child's id. Two null ids give false.
bool Dlg::VerifySequential(const DlgObjID& prev, const DlgObjID& next)
{
    DlgNode* prevNode = FindNode(prev);
    DlgNode* nextNode = FindNode(next);
    // An id that is not null but names no node is an error and is reported; a null id is a valid
    // question.
    if ((!prev.IsNull() && prevNode == nullptr) || (!next.IsNull() && nextNode == nullptr)) {
        ConsoleLine(0, nullptr) << "Warning in Dlg::VerifySequential: bad node id(s) encountered";
        return false;
    }
    if (prevNode == nullptr && nextNode == nullptr)
        return false;
    if (nextNode == nullptr)
        return prevNode->mNext.mDlgObjID.IsNull();
    if (prevNode == nullptr)
        return nextNode->mPrev.mDlgObjID.IsNull();
    return prevNode->mNext.mDlgObjID == next && nextNode->mPrev.mDlgObjID == prev;
}

// Climbs to the first node of the outermost chain, the one a folder's child links to. Inside a
// chain it steps back along mPrev; at a head it moves to the node that owns the child and goes on
// from there. For a node in a chain nested two deep, it passes two owner nodes before it reaches
// the folder's chain.
DlgNode* Dlg::FindChainFirstNode(const DlgObjID& id)
{
    DlgNode* node = FindNode(id);
    if (node == nullptr) {
        DlgNode* owner = nullptr;
        // A child id starts the climb at the node that owns the child. When no node owns it, the
        // answer is null without a message.
        if (!FindOwner(id, &owner, nullptr) || owner == nullptr)
            return nullptr;
        node = owner;
    }
    DlgWalkMarks passed(*this);
    while (node != nullptr) {
        if (!passed.Pass(*node)) {
            ReportLinkBack("FindChainFirstNode");
            return nullptr;
        }
        if (IsChainHead(*node)) {
            DlgNode* ownerNode = nullptr;
            DlgFolder* ownerFolder = nullptr;
            // The head's mPrev is a child's id. A folder as owner ends the climb, a node as owner
            // continues it, and neither means that the chain hangs loose.
            FindOwner(node->mPrev.mDlgObjID, &ownerNode, &ownerFolder);
            if (ownerFolder != nullptr)
                return node;
            if (ownerNode == nullptr)
                break;
            node = ownerNode;
        } else {
            DlgNode* before = ResolveLink(node->mPrev);
            if (before == nullptr)
                break;
            node = before;
        }
    }
    // Reached only through the breaks above: a child without an owner, or an mPrev that leads to
    // no node.
    ConsoleLine(0, nullptr) << ChainEndedError();
    return nullptr;
}

// Passes a node, then the chains of its children in set order, then the rest of its own chain.
// False means that some link led back to a passed node; the other branches are still walked. A
// start that names no node visits nothing and gives true.
bool Dlg::VisitReachable(const DlgObjID& start, const std::function<void(DlgNode& node)>& visit)
{
    return WalkReachable(start, visit);
}

bool Dlg::VisitReachable(const DlgObjID& start, const LinkedList<FunctionBase, 0>& callbacks)
{
    MetaClassDescription* idType = GetMetaClassDescription<Symbol>();
    return VisitReachable(start, [&](DlgNode& node) {
        // The callbacks get the address of this copy, so one that writes through it does not
        // change the node's id.
        DlgObjID id = node.mDlgObjID;
        FunctionBase::CallList(callbacks, &id, idType);
    });
}

// The whole reach is walked and each action or data node overwrites the result, so the last one
// passed decides: a data node followed by an action node gives action. A node with both flags
// counts as action.
int Dlg::GetChainContextType(const DlgObjID& id)
{
    mWalkResult = eDlgChainContext_Unspecified;
    WalkReachable(id, [this](DlgNode& node) {
        const int32_t flags = node.GetTypeFlags().mFlags;
        if ((flags & DlgNode::kTypeAction) != 0)
            mWalkResult = eDlgChainContext_Action;
        else if ((flags & DlgNode::kTypeData) != 0)
            mWalkResult = eDlgChainContext_Data;
    });
    return mWalkResult;
}

// Finds a node to start from when the id may be a child's. A node's child starts at the owning
// node, so that node and all below it count; a folder's child starts at the head of the chain it
// links to.
int Dlg::GetChainContextTypeOf(const DlgObjID& id)
{
    DlgObjID start;
    if (FindNode(id) != nullptr) {
        start = id;
    } else {
        DlgNode* owner = nullptr;
        DlgFolder* folder = nullptr;
        FindOwner(id, &owner, &folder);
        if (owner != nullptr) {
            start = owner->mDlgObjID;
        } else if (folder != nullptr) {
            DlgChild* child = folder->FindChild(id);
            if (child != nullptr && FindNode(child->mLink.mDlgObjID) != nullptr)
                start = child->mLink.mDlgObjID;
        }
    }
    if (FindNode(start) == nullptr)
        return eDlgChainContext_Unspecified;
    return GetChainContextType(start);
}

// Lists nodes in walk order, folder by folder and child by child. Nodes that no folder's child
// leads to are left out. Each child's walk has marks of its own, so a node is listed once only as
// long as no two chains share it.
void Dlg::CollectNodesOfType(NodeList& out, int typeID)
{
    out.ClearElements();
    mCollectOut = &out;
    mCollectType = typeID;
    const bool all = typeID < kFirstTypeID || typeID > kLastTypeID;
    for (const Ptr<DlgFolder>& folder : mDlgFolders) {
        for (int i = 0; folder != nullptr && i < folder->GetNumChildren(); ++i) {
            DlgChild* child = folder->GetChild(i);
            if (child == nullptr)
                continue;
            // The members hold the same; locals stay in registers across the appends. A class
            // type id of 0 is asked for virtually, and is never a filter.
            if (all) {
                WalkReachable(child->mLink.mDlgObjID, [&out](DlgNode& node) { out.AppendElement(&node); });
            } else {
                WalkReachable(child->mLink.mDlgObjID, [&out, typeID](DlgNode& node) {
                    if (node.mClassTypeID == typeID || (node.mClassTypeID == 0 && node.GetTypeID() == typeID))
                        out.AppendElement(&node);
                });
            }
        }
    }
    // The pointer refers to the caller's list and must not be kept past this call.
    mCollectOut = nullptr;
    mCollectType = kCollectIdle;
}

// Goes over the graph's own node list, so nodes that no folder reaches are included. The ids are
// added to what the set already holds. Unlike in CollectNodesOfType, an id such as 0 is compared
// as a type and does not mean all.
void Dlg::CollectNodeIDsOfType(Set<DlgObjID, DlgObjIDLess>& out, int typeID)
{
    for (const Ptr<DlgNode>& node : mDlgNodes) {
        if (typeID == kAllNodeIDs || node->GetTypeID() == typeID)
            out.insert(node->mDlgObjID);
    }
}

// Takes the id of the graph, a folder, a child or a node, and appends without clearing the list.
// Not recursive, the graph and a folder give only their own id, while a child or node still gives
// the rest of its chain. Recursive, node A with next N and a child c linking to B gives A, c, B,
// N.
void Dlg::CollectIDsBelow(const DlgObjID& id, DCArray<DlgObjID>& out, bool recursive)
{
    // The recursion of the walk, kept on a stack of its own: a child appends its id and goes on
    // down its chain; a node appends its id and puts its children before the rest of its chain.
    struct Work {
        bool isChild;
        DlgObjID id;
    };
    std::vector<Work> stack;
    if (id == mDlgObjID) {
        out.AppendElement(id);
        if (!recursive)
            return;
        // Pushed from last to first, so that the first folder comes off the stack first.
        for (int f = mDlgFolders.GetSize() - 1; f >= 0; --f) {
            DlgFolder* folder = mDlgFolders[f].Get();
            if (folder != nullptr)
                stack.push_back({false, folder->mDlgObjID});
        }
    } else {
        stack.push_back({FindChild(id) != nullptr, id});
    }

    Passed passed;
    bool reported = false;
    // One set serves folders, children and nodes. Only the first repeat is reported, however many
    // follow.
    auto pass = [&](const DlgObjID& seen) {
        if (passed.insert(seen).second)
            return true;
        if (!reported)
            ReportLinkBack("CollectIDsBelow");
        reported = true;
        return false;
    };
    while (!stack.empty()) {
        const Work work = stack.back();
        stack.pop_back();
        if (DlgFolder* folder = work.isChild ? nullptr : FindFolder(work.id)) {
            if (!pass(work.id))
                continue;
            out.AppendElement(work.id);
            // Without recursion the index starts at -1 and the loop does not run.
            for (int i = recursive ? folder->GetNumChildren() - 1 : -1; i >= 0; --i) {
                if (DlgChild* child = folder->GetChild(i))
                    stack.push_back({true, child->mDlgObjID});
            }
            continue;
        }
        DlgNode* node = nullptr;
        if (work.isChild) {
            DlgChild* child = FindChild(work.id);
            if (child == nullptr || !pass(work.id))
                continue;
            out.AppendElement(work.id);
            node = ResolveLink(child->mLink);
        } else {
            // An id that is neither a folder nor a node gives null here, and nothing is appended.
            node = FindNode(work.id);
        }
        // Along the chain; a node's children go on the stack and are walked before the next node.
        for (; node != nullptr; node = ResolveLink(node->mNext)) {
            // Ends this chain only; what waits on the stack is still walked.
            if (!pass(node->mDlgObjID))
                break;
            out.AppendElement(node->mDlgObjID);
            if (!recursive)
                continue;
            std::vector<DlgObjID> children;
            ForEachChildOf(*node, [&](DlgChild& child) { children.push_back(child.mDlgObjID); });
            if (children.empty())
                continue;
            // Has to go on the stack before the children, which must come off it first.
            if (DlgNode* next = ResolveLink(node->mNext))
                stack.push_back({false, next->mDlgObjID});
            for (auto c = children.rbegin(); c != children.rend(); ++c)
                stack.push_back({true, *c});
            break;
        }
    }
}

// Gives the direct children only, in the set's id order and not in the order the node holds them.
// An unknown node leaves the set empty.
void Dlg::CollectNodeChildIDs(const DlgObjID& nodeID, Set<DlgObjID, DlgObjIDLess>& out)
{
    out.clear();
    if (DlgNode* node = FindNode(nodeID))
        ForEachChildOf(*node, [&](DlgChild& child) { out.insert(child.mDlgObjID); });
}
