// Change marks, the list of modified sets, key callbacks and their draining.
#include "foundation/DeferredRemovals.h"
#include "foundation/Heap.h"
#include "meta/MetaSymbolTypes.h"
#include "resources/PropertyKeyFunction.h"
#include "resources/PropertySet.h"

LinkedList<PropertySet, 0> PropertySet::sModified;

namespace {

// Callbacks that keep changing each other's keys stop after this many passes.
constexpr int kMaxCallbackPasses = 10;

} // namespace

void* PropertySet::KeyCallbacks::operator new(std::size_t size) noexcept
{
    return GetHeap().Alloc(uint32_t(size));
}

void PropertySet::KeyCallbacks::operator delete(void* block)
{
    GetHeap().Free(block);
}

void PropertySet::MarkModified(uint32_t marks)
{
    if ((mChangeMarks & eMarkListed) == 0) {
        sModified.PushBack(this);
        mChangeMarks |= eMarkListed;
    }
    mChangeMarks |= marks;
}

PropertySet::KeyCallbacks* PropertySet::FindCallbacks(Symbol key) const
{
    for (KeyCallbacks* r = mKeyCallbacks.head; r != nullptr; r = r->next)
        if (r->mKey == key)
            return r;
    return nullptr;
}

void PropertySet::QueueKeyChange(PropertySet* source, Symbol key)
{
    QueueKeyChangeWalk(source, key, nullptr);
}

void PropertySet::QueueKeyChangeWalk(PropertySet* source, Symbol key, const WalkPath* path)
{
    if (path != nullptr && path->Holds(this))
        return;
    // A set that holds the key itself, or reaches it through another parent first, does not see
    // the change, and neither do the sets below it on this path.
    if (this != source && ValueSetWalk(key, nullptr) != source)
        return;
    bool record = false;
    if (KeyCallbacks* callbacks = FindCallbacks(key)) {
        if (callbacks->mFlags & KeyCallbacks::eQueued)
            return;
        callbacks->mFlags |= KeyCallbacks::eQueued;
        record = true;
    } else {
        record = !mModificationListeners.IsEmpty() || !mKeyChangeListeners.IsEmpty();
    }
    if (record) {
        mPendingKeys.push_back(key);
        MarkModified(eMarkKeyQueued);
    }
    const WalkPath here{this, path};
    // Indexed: resolving a parent above may link a newly loaded child to one of these sets. A
    // child passed over has nothing below it and nothing to tell.
    PropertySetChildren::Walk walk(mChildren);
    for (size_t i = mChildren.NextChangeSlot(0); i < mChildren.GetSlotCount(); i = mChildren.NextChangeSlot(i + 1)) {
        if (PropertySet* child = mChildren.GetSlot(i))
            child->QueueKeyChangeWalk(source, key, &here);
    }
}

void PropertySet::NoteWantsChanges()
{
    for (const Handle<PropertySet>& h : mParentList) {
        const HandleObjectInfo* entry = h.GetHandleObjectInfo();
        if (auto* parent = entry != nullptr ? static_cast<PropertySet*>(entry->GetObject()) : nullptr)
            parent->mChildren.MarkWantsChanges(this);
    }
}

void PropertySet::AddModificationListener(FunctionBase* listener)
{
    mModificationListeners.PushBack(listener);
    NoteWantsChanges();
}

bool PropertySet::HasCallbackOf(const KeyCallbacks& record, void* owner)
{
    for (const FunctionBase* f = record.mCallbacks.head; f != nullptr; f = f->next)
        if (f->GetObject() == owner)
            return true;
    return false;
}

int PropertySet::RunCallbackPasses(bool everyRecord, void* owner)
{
    // The set and its records are walked while scripts run: what they free waits.
    DeferredRemovals::Walk removals;
    // A callback may remove itself, other callbacks, every callback of its key or the records
    // themselves (ClearKeys): the walks step past whatever leaves their lists, and a record is not
    // read once its first callback has run.
    int total = 0;
    for (int pass = 0; pass < kMaxCallbackPasses; ++pass) {
        int calls = 0;
        LinkedList<KeyCallbacks, 0>::Walk records(mKeyCallbacks);
        while (KeyCallbacks* r = records.Next()) {
            const bool take = (everyRecord && pass == 0) || (r->mFlags & KeyCallbacks::eQueued);
            if (!take || (owner != nullptr && !HasCallbackOf(*r, owner)))
                continue;
            const Symbol key = r->mKey;
            KeyInfo* info = GetKeyInfo(key, false, true);
            // Cleared before the first call, so that a change any of its callbacks makes to the
            // key queues it again for the next pass; with nothing to tell it goes too, so that a
            // later change queues the key again (and reaches the children) instead of stopping at
            // a mark no callback clears.
            r->mFlags &= ~uint32_t(KeyCallbacks::eQueued);
            if (info == nullptr || info->GetValue() == nullptr)
                continue;
            LinkedList<FunctionBase, 0>::Walk callbacks(r->mCallbacks);
            while (FunctionBase* f = callbacks.Next()) {
                if (owner != nullptr && f->GetObject() != owner)
                    continue;
                // The value is looked up again for each callback: an earlier one may have changed
                // or removed it.
                KeyInfo* current = GetKeyInfo(key, false, true);
                if (current == nullptr || current->GetValue() == nullptr)
                    break;
                f->Call(current->GetValue(), current->GetValueType());
                ++calls;
            }
        }
        total += calls;
        if (calls == 0)
            break;
    }
    return total;
}

void PropertySet::EraseRemovedKeys()
{
    for (auto it = mKeyMap.begin(); it != mKeyMap.end();) {
        if (it->second->IsRemovalPending()) {
            delete it->second;
            it = mKeyMap.erase(it);
        } else {
            ++it;
        }
    }
}

void PropertySet::ProcessModified(bool propagate)
{
    ProcessModifiedWalk(propagate, nullptr);
}

void PropertySet::ProcessModifiedWalk(bool propagate, const WalkPath* path)
{
    if (path != nullptr && path->Holds(this))
        return;
    DeferredRemovals::Walk removals;
    // The marks handled now are taken at the start; marks that callbacks set meanwhile stay for
    // the next processing of the set.
    const uint32_t marks = mChangeMarks;
    mChangeMarks &= ~uint32_t(eMarkKeyAdded | eMarkKeyRemoved);
    if (marks & eMarkKeyRemoved)
        EraseRemovedKeys();
    if ((marks & (eMarkKeyAdded | eMarkKeyRemoved)) && !mKeySetListeners.IsEmpty())
        FunctionBase::CallList(mKeySetListeners, this, GetMetaClassDescription<PropertySet>());
    RunCallbackPasses(false, nullptr);
    if (!mPendingKeys.empty()) {
        std::vector<Symbol, HeapAllocator<Symbol>> pending;
        pending.swap(mPendingKeys);
        PropertySet* self = this;
        for (Symbol key : pending) {
            LinkedList<FunctionBase, 0>::Walk listeners(mKeyChangeListeners);
            while (FunctionBase* f = listeners.Next())
                f->Call2(&self, nullptr, &key, GetMetaClassDescription<Symbol>());
        }
    }
    if ((marks & (eMarkKeyQueued | eMarkKeyAdded | eMarkKeyRemoved)) && !mModificationListeners.IsEmpty())
        FunctionBase::CallList(mModificationListeners, this, GetMetaClassDescription<PropertySet>());
    // A key whose callbacks kept changing it past the last pass is still queued. A set off the
    // list must hold no queued key: a queued key stops every later change at step 2 of
    // QueueKeyChange, and nothing would ever run its callbacks again.
    for (KeyCallbacks* r = mKeyCallbacks.head; r != nullptr; r = r->next)
        r->mFlags &= ~uint32_t(KeyCallbacks::eQueued);
    if (mChangeMarks & eMarkListed) {
        sModified.Remove(this);
        mChangeMarks &= ~uint32_t(eMarkListed);
    }
    if (propagate) {
        const WalkPath here{this, path};
        PropertySetChildren::Walk walk(mChildren);
        for (size_t i = 0; i < mChildren.GetSlotCount(); ++i) {
            PropertySet* child = mChildren.GetSlot(i);
            if (child == nullptr)
                continue;
            child->mChangeMarks |= marks & ~uint32_t(eMarkListed);
            child->ProcessModifiedWalk(true, &here);
        }
    }
}

void PropertySet::ProcessAllModified()
{
    while (PropertySet* first = sModified.GetHead())
        first->ProcessModified(false);
}

void PropertySet::CallAllCallbacks()
{
    RunCallbackPasses(true, nullptr);
}

void PropertySet::CallCallbacksOfOwner(void* owner)
{
    if (owner != nullptr)
        RunCallbackPasses(true, owner);
}

bool PropertySet::AddKeyCallback(Symbol key, FunctionBase* callback)
{
    KeyCallbacks* record = FindCallbacks(key);
    if (record == nullptr) {
        record = new KeyCallbacks();
        if (record == nullptr)
            return false;
        record->mKey = key;
        mKeyCallbacks.PushBack(record);
        NoteWantsChanges();
    }
    if (callback != nullptr)
        record->mCallbacks.PushBack(callback);
    return true;
}

void PropertySet::RemoveKeyCallback(Symbol key, const FunctionBase& callback)
{
    if (KeyCallbacks* record = FindCallbacks(key))
        FunctionBase::RemoveFromList(record->mCallbacks, callback);
}

void PropertySet::ClearKeyCallbacks(Symbol key)
{
    if (KeyCallbacks* record = FindCallbacks(key))
        FunctionBase::ClearList(record->mCallbacks);
}

void PropertySet::RemoveAllCallbacks(void* owner)
{
    // Deleting a callback lets go of what it is bound to, which may in turn take callbacks or
    // records of this set away.
    LinkedList<KeyCallbacks, 0>::Walk records(mKeyCallbacks);
    while (KeyCallbacks* r = records.Next()) {
        LinkedList<FunctionBase, 0>::Walk callbacks(r->mCallbacks);
        while (FunctionBase* f = callbacks.Next()) {
            if (f->GetObject() == owner) {
                r->mCallbacks.Remove(f);
                if (f->IsOwned())
                    delete f;
            }
        }
    }
}

bool PropertySet::HasKeyCallback(Symbol key) const
{
    return FindCallbacks(key) != nullptr;
}

int PropertySet::GetKeyCallbackCount(Symbol key) const
{
    const KeyCallbacks* record = FindCallbacks(key);
    return record != nullptr ? record->mCallbacks.GetCount() : 0;
}

void PropertySet::DeleteAllCallbacks()
{
    LinkedList<KeyCallbacks, 0>::Walk records(mKeyCallbacks);
    while (KeyCallbacks* r = records.Next())
        FunctionBase::ClearList(r->mCallbacks);
}

void PropertySet::FreeCallbackRecords()
{
    while (KeyCallbacks* r = mKeyCallbacks.head) {
        mKeyCallbacks.Remove(r);
        FunctionBase::ClearList(r->mCallbacks);
        delete r;
    }
}

void PropertySet::AddKeyChangeListener(FunctionBase* listener)
{
    if (listener != nullptr) {
        mKeyChangeListeners.PushBack(listener);
        NoteWantsChanges();
    }
}

void PropertySet::RemoveKeyChangeListener(const FunctionBase& listener)
{
    FunctionBase::RemoveFromList(mKeyChangeListeners, listener);
}

PropertyKeyFunction* PropertySet::CreateKeyFunction(PropertySet* set, Symbol key)
{
    return new PropertyKeyFunction(set, key);
}
