/*
 * Keeps an ordered list of dialog children that the set owns, and carries copies, edits and stored
 * records through each child's own class. Saving writes a count and then a class tag and body per
 * child; loading reverses this through ReadChild, which builds the object from its tag. The
 * functions here that add, drop or move children call NoteEdit, which raises a counter shared by
 * all sets, so kept walks can tell that they are out of date. Operations such as CollectTyped and
 * ObjectState are passed on to each child with its own description.
 */
#include "dialog/graph/DlgChildSet.h"

#include "dialog/graph/DlgChild.h"
#include "foundation/ByteOrder.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/MetaTypeRegistration.h"

#include <utility>

namespace {

// The least a stored child takes: its class tag (8 bytes and an empty debug name).
constexpr int kMinRecordBytes = 12;

MetaClassDescription* ChildType()
{
    return GetMetaClassDescription<DlgChild>();
}

// A new child of the source's own class holding a copy of it (id kept); null when out of memory.
DlgChild* CloneChild(DlgChild& source)
{
    MetaClassDescription* type = source.GetMetaDescription();
    void* object = type != nullptr ? type->New() : nullptr;
    if (object == nullptr)
        return nullptr;
    // New returns the start of the complete object, while the set works with its DlgChild part,
    // which may lie at another address. CastToBase does that conversion. When it gives null, the
    // object is deleted through the pointer New returned.
    auto* child = static_cast<DlgChild*>(type->CastToBase(object, ChildType()));
    if (child == nullptr) {
        type->Delete(object);
        return nullptr;
    }
    child->CopyFrom(&source);
    return child;
}

ConsoleLine& StreamPrefix(ConsoleLine&& line, const MetaStream& stream)
{
    return line << "(\"" << stream.GetFileName() << "\") ";
}

// Reads one class-tagged child; null (with a console line) when the record is not a child.
DlgChild* ReadChild(MetaStream& stream)
{
    Symbol tag;
    if (Meta::PerformOperation(&tag, GetMetaClassDescription<Symbol>(), nullptr, eMetaOp_Serialize, &stream) ==
        eMetaOp_Fail)
        return nullptr;
    MetaClassDescription* type = MetaClassDescription::FindByHash(tag);
    if (type == nullptr) {
        StreamPrefix(ConsoleLine(0, nullptr), stream) << "Child set names a class that has no description";
        return nullptr;
    }
    // Checked before anything is made, so a stored tag naming some unrelated described class never
    // leads to an object being treated as a DlgChild.
    if (!type->IsDerivedFrom(ChildType())) {
        StreamPrefix(ConsoleLine(0, nullptr), stream) << "Child set holds a " << type->GetTypeName().c_str()
                                                      << ", which is not a dialog child";
        return nullptr;
    }
    void* object = type->New();
    DlgChild* child = object != nullptr ? static_cast<DlgChild*>(type->CastToBase(object, ChildType())) : nullptr;
    if (child == nullptr) {
        if (object != nullptr)
            type->Delete(object);
        StreamPrefix(ConsoleLine(0, nullptr), stream) << "Child set cannot make a " << type->GetTypeName().c_str();
        return nullptr;
    }
    // The body is read with the complete object and its own class description, so members that the
    // concrete class adds to DlgChild are read too. On failure the object has no owner yet and is
    // deleted here.
    if (Meta::PerformOperation(object, type, nullptr, eMetaOp_Serialize, &stream) == eMetaOp_Fail) {
        type->Delete(object);
        return nullptr;
    }
    return child;
}

// Operations 28 and 31: the default on the set, then each child through its own class.
int ForSetAndChildren(int32_t id, MetaOperation setDefault, void* object, MetaClassDescription* description,
                      MetaMemberDescription* member, void* userData)
{
    auto& set = *static_cast<DlgChildSet*>(object);
    // The set itself is handled before its children. The child calls then use each child's
    // complete object and own description, which lets a derived child class answer the operation
    // in its own way.
    setDefault(object, description, member, userData);
    for (int i = 0; i < set.GetNumChildren(); ++i) {
        DlgChild* child = set.GetChild(i);
        Meta::PerformOperation(child->GetCompleteObject(), child->GetMetaDescription(), nullptr, id, userData);
    }
    return eMetaOp_Succeed;
}

int DlgChildSetCollectTyped(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                            void* userData)
{
    return ForSetAndChildren(eMetaOp_CollectTyped, &Meta::CollectTypedDefault, object, description, member,
                             userData);
}

int DlgChildSetRenewIDs(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                        void* userData)
{
    return ForSetAndChildren(eMetaOp_Op31, &Meta::PropagateOperation31, object, description, member, userData);
}

// Unlike the two operations above, this one runs no default on the set: only the children receive
// it.
int DlgChildSetObjectState(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto& set = *static_cast<DlgChildSet*>(object);
    for (int i = 0; i < set.GetNumChildren(); ++i) {
        DlgChild* child = set.GetChild(i);
        Meta::PerformOperation(child->GetCompleteObject(), child->GetMetaDescription(), nullptr, eMetaOp_ObjectState,
                               userData);
    }
    return eMetaOp_Succeed;
}

void RegisterChildSetTypes()
{
    GetMetaClassDescription<DlgChildSet>();
}

MetaTypeRegistration sChildSetTypes(MetaTypeGroup::Dialog, &RegisterChildSetTypes);

} // namespace

// Children are cloned through their own class rather than through CreateChild, because a virtual
// call from this constructor cannot reach the concrete set. A child that cannot be cloned is left
// out, so the copy may be shorter than the source.
DlgChildSet::DlgChildSet(const DlgChildSet& source)
{
    NoteEdit();
    for (const Ptr<DlgChild>& child : source.mChildren) {
        DlgChild* copy = CloneChild(*child);
        if (copy != nullptr)
            mChildren.AppendElement(copy);
    }
}

DlgChildSet::~DlgChildSet()
{
    Clear();
}

void DlgChildSet::CopyFrom(DlgChildSet& source)
{
    // Without this test, Clear would delete the very children that are about to be copied.
    if (&source == this)
        return;
    Clear();
    for (int i = 0; i < source.GetNumChildren(); ++i) {
        DlgChild* from = source.GetChild(i);
        // OnCreate is not run, so no fresh id is made, and the source's id is handed over instead.
        // The contents follow once the child is in the set.
        if (DlgChild* child = CreateChild(from->mDlgObjID, false))
            child->CopyFrom(from);
    }
}

MetaClassDescription* DlgChildSet::GetMetaDescription()
{
    return GetMetaClassDescription<DlgChildSet>();
}

// Takes ownership of the child: when it cannot be appended it is deleted here, and the caller gets
// null. OnCreate runs before the id is set. A null id gives OnCreate(true) and whatever id results
// stays; a given id gives OnCreate(false) and is then written over the child's own.
DlgChild* DlgChildSet::AdoptNewChild(DlgChild* child, const DlgObjID& id, bool callOnCreate)
{
    if (child == nullptr)
        return nullptr;
    if (callOnCreate)
        child->OnCreate(id.IsNull());
    const int before = mChildren.GetSize();
    NoteEdit();
    mChildren.AppendElement(child);
    // An unchanged size is how a failed append is noticed.
    if (mChildren.GetSize() == before) {
        delete child;
        return nullptr;
    }
    if (!id.IsNull())
        child->mDlgObjID = id;
    return child;
}

// Deletes each child through its raw pointer and sets the entry to null before the array is
// emptied. Pointers that callers got from FindChild or GetChild are dead afterwards.
void DlgChildSet::Clear()
{
    NoteEdit();
    for (Ptr<DlgChild>& child : mChildren) {
        delete child.Get();
        child = nullptr;
    }
    mChildren.ClearElements();
}

// With children A B C D and ids C, A, the first step swaps C with A, giving C B A D, and the
// second swaps A with B, giving C A B D. Children not named may change their order: the id D alone
// gives D B C A. The ids must be distinct, as a repeated one finds the child already placed and
// swaps it away again.
void DlgChildSet::Reorder(const DCArray<DlgObjID>& ids)
{
    const int n = ids.GetSize() < mChildren.GetSize() ? ids.GetSize() : mChildren.GetSize();
    NoteEdit();
    int write = 0;
    for (int k = 0; k < n; ++k) {
        int found = -1;
        // An unknown id leaves write where it is, so the next child found closes the gap. As write
        // never passes k, it stays below the number of children.
        if (FindChild(ids[k], &found) == nullptr)
            continue;
        if (found != write)
            std::swap(mChildren[found], mChildren[write]);
        ++write;
    }
}

// The index is not checked here; callers pass one that a search or a loop over the list has just
// produced.
void DlgChildSet::RemoveAt(int index)
{
    NoteEdit();
    delete mChildren[index].Get();
    mChildren[index] = nullptr;
    mChildren.RemoveElement(index);
}

bool DlgChildSet::RemoveChild(const DlgObjID& id)
{
    int index = -1;
    if (FindChild(id, &index) == nullptr)
        return false;
    RemoveAt(index);
    return true;
}

// Compares the node a child links to, not the child's own id, and gives the first match in list
// order.
DlgChild* DlgChildSet::FindChildLinkingTo(const DlgObjID& nodeID)
{
    for (const Ptr<DlgChild>& child : mChildren) {
        if (child->mLink.mDlgObjID == nodeID)
            return child.Get();
    }
    return nullptr;
}

// Removes only the first match and returns at once, so the loop never goes on over shifted
// positions. Further children linking to the same node need further calls.
bool DlgChildSet::RemoveChildLinkingTo(const DlgObjID& nodeID)
{
    for (int i = 0; i < mChildren.GetSize(); ++i) {
        if (mChildren[i]->mLink.mDlgObjID == nodeID) {
            RemoveAt(i);
            return true;
        }
    }
    return false;
}

// Appends to what the array already holds, in list order.
void DlgChildSet::CollectChildIDs(DCArray<DlgObjID>& ids)
{
    for (const Ptr<DlgChild>& child : mChildren)
        ids.AppendElement(child->mDlgObjID);
}

int DlgChildSet::AddChildIDsToSet(Set<DlgObjID, DlgObjIDLess>& ids)
{
    for (const Ptr<DlgChild>& child : mChildren)
        ids.insert(child->mDlgObjID);
    // The number of children, not of ids newly added: three children of which two ids were already
    // in the set still give 3.
    return mChildren.GetSize();
}

int DlgChildSet::MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto& set = *static_cast<DlgChildSet*>(object);
    auto& stream = *static_cast<MetaStream*>(userData);
    uint8_t countBytes[4];
    if (stream.GetMode() == MetaStream::eMode_Write) {
        StoreU32LE(countBytes, uint32_t(set.mChildren.GetSize()));
        if (stream.WriteData(countBytes, 4) != 4)
            return eMetaOp_Fail;
        for (const Ptr<DlgChild>& child : set.mChildren) {
            MetaClassDescription* type = child->GetMetaDescription();
            Symbol tag = type->GetNameSymbol();
            // The tag has to come before the body, since ReadChild needs the class before it can
            // make the object that reads the rest.
            if (Meta::PerformOperation(&tag, GetMetaClassDescription<Symbol>(), nullptr, eMetaOp_Serialize,
                                       &stream) == eMetaOp_Fail ||
                Meta::PerformOperation(child->GetCompleteObject(), type, nullptr, eMetaOp_Serialize, &stream) ==
                    eMetaOp_Fail)
                return eMetaOp_Fail;
        }
        return eMetaOp_Succeed;
    }
    if (stream.ReadData(countBytes, 4) != 4) {
        StreamPrefix(ConsoleLine(0, nullptr), stream) << "Child set is cut short before its count";
        return eMetaOp_Fail;
    }
    const int32_t count = LoadI32LE(countBytes);
    // Refuses an impossible count before any child is made. With 100 bytes left, 100 / 12 gives 8,
    // so a count of 9 fails. Dividing the remainder, instead of multiplying the count, cannot
    // overflow.
    if (count < 0 || count > stream.GetRemainingBytes() / kMinRecordBytes) {
        StreamPrefix(ConsoleLine(0, nullptr), stream) << "Child set count " << int(count)
                                                      << " does not fit in what remains of the stream";
        return eMetaOp_Fail;
    }
    // A failed read takes back what it added, so the set is never left half-read.
    const int before = set.mChildren.GetSize();
    NoteEdit();
    for (int32_t i = 0; i < count; ++i) {
        DlgChild* child = ReadChild(stream);
        const int size = set.mChildren.GetSize();
        if (child != nullptr)
            set.mChildren.AppendElement(child);
        // Either the record did not read, leaving child null, or the append failed and the child
        // still has no owner. Deleting null does nothing, so one path serves both. Removal from
        // the end then stops at the old size.
        if (child == nullptr || set.mChildren.GetSize() == size) {
            delete child;
            while (set.mChildren.GetSize() > before)
                set.RemoveAt(set.mChildren.GetSize() - 1);
            return eMetaOp_Fail;
        }
    }
    return eMetaOp_Succeed;
}

void MetaType<DlgChildSet>::InitMetaDescription(MetaClassDescription& d)
{
    // No member is described for mChildren, so these functions are what carries each operation to
    // the children.
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &DlgChildSet::MetaOperation_Serialize, nullptr},
        {eMetaOp_CollectTyped, &DlgChildSetCollectTyped, nullptr},
        {eMetaOp_Op31, &DlgChildSetRenewIDs, nullptr},
        {eMetaOp_ObjectState, &DlgChildSetObjectState, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}
