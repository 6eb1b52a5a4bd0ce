/*
 * Implements what all dialog nodes have in common: their memory, identity, links to neighbours,
 * named sets of children and chain context type. A node class enters its child sets by name with
 * AddChildSet, and the collecting, searching and copying methods then work over that map without
 * knowing the class. Changes to the map are announced through DlgChildSet::NoteEdit, while
 * TakeWalkLinks stores a flat list of child links stamped with an edit count, so a walk can tell
 * whether the list is still current. Entries of the map may be null, which is why the loops test
 * for it.
 */
#include "dialog/graph/DlgNode.h"

#include "dialog/graph/DlgChild.h"
#include "dialog/graph/DlgChildSet.h"
#include "dialog/graph/DlgGraphMeta.h"
#include "dialog/graph/DlgObjectPropsMap.h"
#include "dialog/graph_runtime/DlgFlowNodeInstances.h"
#include "dialog/graph_runtime/DlgNodeInstance.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/MetaTypeRegistration.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

int DlgNodeSerialize(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                     void* userData)
{
    // Folds the default serializer's results into two: failure stays failure and anything else
    // counts as success.
    return Meta::MetaOperation_SerializeDefault(object, description, member, userData) == eMetaOp_Fail
               ? eMetaOp_Fail
               : eMetaOp_Succeed;
}

void RegisterNodeTypes()
{
    GetMetaClassDescription<DlgNode>();
}

MetaTypeRegistration sNodeTypes(MetaTypeGroup::Dialog, &RegisterNodeTypes);

} // namespace

// Both links start out empty but already require the node's own chain context type, so the three
// values agree from the beginning.
DlgNode::DlgNode(int32_t chainContextTypeID)
    : mNext(DlgObjID::GetNull(), chainContextTypeID),
      mPrev(DlgObjID::GetNull(), chainContextTypeID),
      mChainContextTypeID(chainContextTypeID)
{
}

// Child sets and the walk-link list are left out on purpose of safety in ownership: copied, they
// would point at the source's sets and children. The copy starts without child sets until its own
// are entered with AddChildSet.
DlgNode::DlgNode(const DlgNode& source)
    : WeakPointerID(source),
      DlgObjIDOwner(source),
      DlgObjectPropsOwner(source),
      DlgVisibilityConditionsOwner(source),
      DlgStatePropKeyOwner(source),
      mNext(source.mNext),
      mPrev(source.mPrev),
      mName(source.mName),
      mFlags(source.mFlags),
      mChainContextTypeID(source.mChainContextTypeID)
{
}

DlgNode::~DlgNode() = default;

// Being noexcept, it may return null, and the new expression then yields null without running the
// constructor. Whoever creates a node must therefore test the pointer.
void* DlgNode::operator new(std::size_t size) noexcept
{
    return GetHeap().Alloc(uint32_t(size));
}

void* DlgNode::operator new(std::size_t size, std::align_val_t alignment) noexcept
{
    // An ordinary heap block with room to align inside it, its start kept just before the node:
    // the C heap's own aligned requests leave a small free block before each one, and a graph of
    // thousands of nodes fragments the heap that way.
    const auto align = static_cast<std::size_t>(alignment);
    // Example with 8-byte pointers, size 200 and alignment 16: total is 224. If the heap returns
    // 1008, start is 1016 and rounds up to 1024; the raw address is stored at 1016 and the node
    // ends at 1224, inside the block's end at 1232.
    const std::size_t total = size + align + sizeof(void*);
    // The heap takes a 32-bit size. Without this test a larger total would be cut short by the
    // cast and give a block too small for the node.
    void* raw = total <= 0xFFFFFFFFu ? GetHeap().Alloc(uint32_t(total)) : nullptr;
    if (raw == nullptr) {
        ConsoleLine(0, nullptr) << "DlgNode: no memory for a node of " << size << " bytes";
        return nullptr;
    }
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
    void* block = reinterpret_cast<void*>((start + align - 1) / align * align);
    // Rounding began one pointer past the raw start, so this slot just before the node lies inside
    // the block.
    static_cast<void**>(block)[-1] = raw;
    return block;
}

void DlgNode::operator delete(void* block)
{
    GetHeap().Free(block);
}

// The node's address is not the one the heap gave out, so the raw start is read back from the slot
// before it. This must stay paired with the aligned operator new; a block from the plain one has
// no such slot.
void DlgNode::operator delete(void* block, std::align_val_t /*alignment*/)
{
    if (block != nullptr)
        GetHeap().Free(static_cast<void**>(block)[-1]);
}

void DlgNode::OnCreate()
{
    // A type that was already chosen is kept. Otherwise the class's type flags decide, with action
    // winning over data if both are set; with neither, the node stays unspecified and can still
    // adopt a type later.
    if (mChainContextTypeID == eDlgChainContext_Unspecified) {
        const Flags typeFlags = GetTypeFlags();
        if (typeFlags.mFlags & kTypeAction)
            SetChainContextTypeID(eDlgChainContext_Action);
        else if (typeFlags.mFlags & kTypeData)
            SetChainContextTypeID(eDlgChainContext_Data);
    }
    PrepareProps();
}

void DlgNode::CopyFrom(DlgNode* source)
{
    if (source == nullptr || source == this)
        return;
    mDlgObjID = source->mDlgObjID;
    mPrev.mDlgObjID = source->mPrev.mDlgObjID;
    mPrev.mRequiredCCType = source->mPrev.mRequiredCCType;
    mNext.mDlgObjID = source->mNext.mDlgObjID;
    mNext.mRequiredCCType = source->mNext.mRequiredCCType;
    CopyPropsFrom(*source);
    CopyVisibilityFrom(*source);
    // Nodes of one class hold the same sets; a set without a namesake here is skipped.
    for (const auto& [name, set] : source->mChildSets) {
        const auto mine = mChildSets.find(name);
        if (set != nullptr && mine != mChildSets.end() && mine->second != nullptr)
            mine->second->CopyFrom(*set);
    }
    mName = source->mName;
    mFlags = source->mFlags;
    // Assigned directly and not through SetChainContextTypeID, which would overwrite the required
    // types of the two links copied above.
    mChainContextTypeID = source->mChainContextTypeID;
}

DlgNode::InstanceMaker DlgNode::sInstanceMaker = nullptr;

void DlgNode::SetInstanceMakerForTest(InstanceMaker maker)
{
    sInstanceMaker = maker;
}

DlgNodeInstance* DlgNode::CreateInstance(DlgContext* parent)
{
    // A maker set by a test replaces the normal creation. Init is called here for either source,
    // so a maker should return the instance without initializing it; null is passed on to the
    // caller.
    DlgNodeInstance* instance = sInstanceMaker != nullptr ? sInstanceMaker(*this, parent) : CreateDlgNodeInstance(*this, parent);
    if (instance != nullptr)
        instance->Init();
    return instance;
}

MetaClassDescription* DlgNode::GetMetaDescription()
{
    return GetMetaClassDescription<DlgNode>();
}

void DlgNode::CollectParentProps(int kind, Set<Handle<PropertySet>>& parents)
{
    CollectNodeGroupParents(*this, kind, parents);
}

void DlgNode::AddChildSet(Symbol name, DlgChildSet* set)
{
    // The map is about to change, so walk links collected earlier must count as out of date. A set
    // already held under the name is replaced.
    DlgChildSet::NoteEdit();
    mChildSets[name] = set;
    mbHasChildSets = true;
}

bool DlgNode::RemoveChildSet(Symbol name)
{
    DlgChildSet::NoteEdit();
    const bool removed = mChildSets.erase(name) != 0;
    // Other sets may remain, so the flag is worked out from the map and not simply cleared.
    mbHasChildSets = !mChildSets.empty();
    return removed;
}

// Collects the children's links back to front. With set A holding a1 and a2 and set B holding b1,
// the order is b1, a2, a1, so pushing them on a stack in turn makes a1 come off first. The
// pointers lead into the children themselves and must not be used once children have been removed.
void DlgNode::TakeWalkLinks(uint64_t editCount)
{
    DCArray<Ptr<DlgChildSet>> sets;
    GetChildSets(sets);
    std::vector<const DlgNodeLink*> links;
    for (int k = sets.GetSize() - 1; k >= 0; --k) {
        DlgChildSet* set = sets[k].Get();
        for (int i = set != nullptr ? set->GetNumChildren() - 1 : -1; i >= 0; --i) {
            if (DlgChild* child = set->mChildren[i].Get())
                links.push_back(&child->mLink);
        }
    }
    mWalkLinkCount = int32_t(links.size());
    // Short lists fit in the node and need no allocation; the reset then frees a longer list from
    // an earlier call. Readers must choose the array by the same comparison of the count.
    if (mWalkLinkCount <= kInlineWalkLinks) {
        mpWalkLinksMore.reset();
        std::copy(links.begin(), links.end(), mWalkLinksInline);
    } else {
        mpWalkLinksMore = std::make_unique<const DlgNodeLink*[]>(links.size());
        std::copy(links.begin(), links.end(), mpWalkLinksMore.get());
    }
    mWalkLinksEdit = editCount;
}

// If several sets hold this child type, the first in map order is returned.
DlgChildSet* DlgNode::FindChildSetForType(MetaClassDescription* childType)
{
    for (const auto& entry : mChildSets) {
        if (entry.second != nullptr && entry.second->GetChildMetaDescription() == childType)
            return entry.second.Get();
    }
    return nullptr;
}

DlgChildSet* DlgNode::FindChildSetContaining(const DlgObjID& childID, Symbol* name, int* index)
{
    // Both outputs get their not-found values first, so the caller can read them even if no set
    // holds the child. Either pointer may be null.
    if (name != nullptr)
        *name = Symbol("");
    if (index != nullptr)
        *index = -1;
    for (const auto& entry : mChildSets) {
        int found = -1;
        if (entry.second != nullptr && entry.second->FindChild(childID, &found) != nullptr) {
            if (name != nullptr)
                *name = entry.first;
            if (index != nullptr)
                *index = found;
            return entry.second.Get();
        }
    }
    return nullptr;
}

// Appends to the array and returns only the number added: with 3 ids already there and 4 appended,
// the result is 4.
int DlgNode::CollectIDs(DCArray<DlgObjID>& ids, bool includeSelf)
{
    const int before = ids.GetSize();
    if (includeSelf)
        ids.AppendElement(mDlgObjID);
    for (const auto& entry : mChildSets) {
        if (entry.second != nullptr)
            entry.second->CollectChildIDs(ids);
    }
    return ids.GetSize() - before;
}

// Lists the ids this node leads to, children's links first and then the next node. Null links are
// left out, the previous link is not considered, and a target reached twice appears twice.
int DlgNode::CollectLinkedIDs(DCArray<DlgObjID>& ids)
{
    const int before = ids.GetSize();
    DCArray<Ptr<DlgChildSet>> sets;
    GetChildSets(sets);
    for (const Ptr<DlgChildSet>& set : sets) {
        for (int i = 0; set != nullptr && i < set->GetNumChildren(); ++i) {
            const DlgObjID& link = set->GetChild(i)->mLink.mDlgObjID;
            if (!link.IsNull())
                ids.AppendElement(link);
        }
    }
    if (!mNext.mDlgObjID.IsNull())
        ids.AppendElement(mNext.mDlgObjID);
    return ids.GetSize() - before;
}

int DlgNode::CollectChildSets(Set<DlgChildSet*, std::less<DlgChildSet*>>& sets)
{
    for (const auto& entry : mChildSets)
        sets.insert(entry.second.Get());
    // This is the node's own number of entries, null ones included, and not how many were new to
    // the caller's set.
    return int(mChildSets.size());
}

bool DlgNode::CollectChildren(Set<DlgChild*, std::less<DlgChild*>>& children)
{
    bool any = false;
    for (const auto& entry : mChildSets) {
        for (int i = 0; entry.second != nullptr && i < entry.second->GetNumChildren(); ++i) {
            children.insert(entry.second->GetChild(i));
            // Set for each child visited, so the result is true even if the caller's set already
            // held them all.
            any = true;
        }
    }
    return any;
}

// Takes over only the number of children, not their contents, and pairs the sets by position.
// Children already here stay: one child here and three in the source's matching set make four.
// Sets beyond the shorter list are ignored.
void DlgNode::ImportStructure(DlgNode* source)
{
    if (source == nullptr)
        return;
    if (source->GetTypeID() != GetTypeID()) {
        ConsoleLine(0, nullptr) << "Warning, attempted to import structure from one node to an incompatible node type...";
        return;
    }
    DCArray<Ptr<DlgChildSet>> mine;
    DCArray<Ptr<DlgChildSet>> theirs;
    GetChildSets(mine);
    source->GetChildSets(theirs);
    for (int i = 0; i < theirs.GetSize() && i < mine.GetSize(); ++i) {
        if (theirs[i] == nullptr || mine[i] == nullptr)
            continue;
        // Counted first: importing from itself must not chase the children it adds.
        const int count = theirs[i]->GetNumChildren();
        for (int c = 0; c < count; ++c)
            mine[i]->CreateChild(DlgObjID::GetNull(), true);
    }
}

// Takes properties and visibility from up to two nodes, the first before the second, and skips a
// null one. Id, links and name stay as they are.
void DlgNode::InheritOwnersFrom(DlgNode* first, DlgNode* second)
{
    for (DlgNode* from : {first, second}) {
        if (from == nullptr)
            continue;
        InheritPropsFrom(*from);
        InheritVisibilityFrom(*from);
    }
}

void DlgNode::ClearState(PropertySet& state)
{
    ClearStateIn(state, mDlgObjID);
}

const DlgObjID& DlgNode::GetPrevLinkID() const
{
    // The previous link counts only while the flag is set. SetHasPrev changes the flag alone and
    // leaves the stored id, so switching it off and on again brings the old link back.
    return mFlags.Test(kChainHead) ? mPrev.mDlgObjID : DlgObjID::GetNull();
}

void DlgNode::SetHasPrev(bool on)
{
    if (on)
        mFlags.Set(kChainHead);
    else
        mFlags.Clear(kChainHead);
}

// Sets the node's type and what both links require together; changing one alone would let the node
// ask for neighbours of another type than its own.
void DlgNode::SetChainContextTypeID(int32_t type)
{
    mChainContextTypeID = type;
    mPrev.mRequiredCCType = type;
    mNext.mRequiredCCType = type;
}

// The first type given wins. An unspecified node asked to adopt action becomes action and returns
// true; asked for data after that, it returns false and is left unchanged.
bool DlgNode::AdoptChainContextTypeID(int32_t type)
{
    if (mChainContextTypeID == eDlgChainContext_Unspecified) {
        SetChainContextTypeID(type);
        return true;
    }
    return type == mChainContextTypeID;
}

void DlgNode::SetName(const String& name)
{
    mName = Symbol(name);
}

void MetaType<DlgNode>::InitMetaDescription(MetaClassDescription& d)
{
    using N = DlgNode;
    constexpr uint32_t k20 = DlgMeta::kMemberFlag20;
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    // The size must match the entries filled in below. Child sets and the walk-link list have no
    // entry here.
    static MetaMemberDescription sMembers[8];
    DlgMeta::InitBase<N, DlgObjIDOwner>(sMembers[0], "Baseclass_DlgObjIDOwner", k20);
    DlgMeta::InitBase<N, DlgVisibilityConditionsOwner>(sMembers[1], "Baseclass_DlgVisibilityConditionsOwner", 0);
    DlgMeta::InitBase<N, DlgObjectPropsOwner>(sMembers[2], "Baseclass_DlgObjectPropsOwner", 0);
    Meta::InitMember(sMembers[3], "mPrev", Meta::OffsetInStorage(&N::mPrev), k20,
                     &GetMetaClassDescription<DlgNodeLink>);
    Meta::InitMember(sMembers[4], "mNext", Meta::OffsetInStorage(&N::mNext), k20,
                     &GetMetaClassDescription<DlgNodeLink>);
    Meta::InitMember(sMembers[5], "mName", Meta::OffsetInStorage(&N::mName), k20, &GetMetaClassDescription<Symbol>);
    Meta::InitMember(sMembers[6], "mFlags", Meta::OffsetInStorage(&N::mFlags), k20, &GetMetaClassDescription<Flags>);
    Meta::InitMember(sMembers[7], "mChainContextTypeID", Meta::OffsetInStorage(&N::mChainContextTypeID), k20,
                     &GetMetaClassDescription<int>);
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &DlgNodeSerialize, nullptr},
        {DlgMeta::kOperation4, &Meta::MetaOperation_Return1, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}
