// Construction, destruction and the key operations of a property set.
#include "resources/PropertySet.h"

#include "meta/MetaClassDescription.h"
#include "meta/MetaOperations.h"
#include "resources/PropertySetPostLoadQueue.h"

PropertySet::PropertySet() = default;

// The list node is built fresh instead of taking over the source's links, and the change marks
// start at 0, so a copy of a listed set is not itself on the modified list.
PropertySet::PropertySet(const PropertySet&) : ListNode<PropertySet, 0>() {}

PropertySet::~PropertySet()
{
    // The process-wide list links sets through their own node, so a set that died while listed
    // would leave a dangling link for ProcessAllModified to follow.
    if (mChangeMarks & eMarkListed)
        sModified.Remove(this);
    if (mPropertyFlags.Test(eWaitingForLink))
        PropertySetPostLoadQueue::Forget(this);
    DetachFromParents();
    // Children that are still linked lose their parent with this object; the lock they held on
    // its entry goes with them, so that the entry can be unloaded and reloaded.
    if (!mChildren.IsEmpty()) {
        mChildren.Clear();
        ReleaseChildLock();
    }
    FreeKeys();
    DeleteAllCallbacks();
    FreeCallbackRecords();
    FunctionBase::ClearList(mKeySetListeners);
    FunctionBase::ClearList(mModificationListeners);
    FunctionBase::ClearList(mKeyChangeListeners);
    // An entry held by the cache is left alone; only one outside it has its object cleared and the
    // set's counted reference given back, and nothing touches the entry after that.
    if (mpOwnEntry != nullptr && !mpOwnEntry->HasFlag(HandleObjectInfo::eHeldByCache)) {
        // A handle that outlives a run-time set finds nothing rather than a freed object.
        if (mpOwnEntry->GetObject() == this)
            mpOwnEntry->SetObject(nullptr);
        if (mbOwnEntryCounted)
            mpOwnEntry->ModifyRefCount(-1);
    }
    mpOwnEntry = nullptr;
}

// Null stands for a handle with no entry as well as for one that gives no object, and the walks
// skip such a parent. GetObject may load the file, so even a const lookup can start a load.
PropertySet* PropertySet::Resolve(const Handle<PropertySet>& handle)
{
    return handle.GetHandleObjectInfo() != nullptr ? handle.GetObject() : nullptr;
}

// ---- Lookups ----

bool PropertySet::ExistKey(Symbol key, bool searchParents) const
{
    if (mKeyMap.find(key) != mKeyMap.end())
        return true;
    return searchParents && ExistKeyInParents(key);
}

bool PropertySet::ExistKeyInParents(Symbol key) const
{
    return FindKeyInParents(key, nullptr) != nullptr;
}

// A whole branch is searched before the next one. With parents B then C, a key held by C and by
// B's parent D is answered from D, because B's walk finishes before C is asked.
PropertySet::KeyInfo* PropertySet::FindKeyWalk(Symbol key, const WalkPath* path) const
{
    if (path != nullptr && path->Holds(this))
        return nullptr;
    auto it = mKeyMap.find(key);
    if (it != mKeyMap.end())
        return it->second;
    return FindKeyInParents(key, path);
}

PropertySet::KeyInfo* PropertySet::FindKeyInParents(Symbol key, const WalkPath* path) const
{
    // Each step links a node on its own stack frame to the caller's, so the path must not be kept
    // after the call returns. It holds only the current branch: a set shared by two branches can
    // be visited through both.
    const WalkPath here{this, path};
    for (const Handle<PropertySet>& h : mParentList) {
        PropertySet* parent = Resolve(h);
        if (parent == nullptr)
            continue;
        if (KeyInfo* found = parent->FindKeyWalk(key, &here))
            return found;
    }
    return nullptr;
}

PropertySet::KeyInfo* PropertySet::GetKeyInfo(Symbol key, bool create, bool searchParents)
{
    auto it = mKeyMap.find(key);
    if (it != mKeyMap.end())
        return it->second;
    // Creation takes precedence over searchParents: a missing key gets an own record without the
    // parents being asked. The record has no value or type until the caller follows with SetValue;
    // the change queued here is announced later.
    if (create) {
        KeyInfo* info = new KeyInfo(this, key);
        if (info == nullptr)
            return nullptr;
        mKeyMap.emplace(key, info);
        QueueKeyChange(this, key);
        return info;
    }
    return searchParents ? FindKeyInParents(key, nullptr) : nullptr;
}

// The pointer leads into the record itself, which for an inherited key belongs to the parent, so
// writing through it changes the parent's value. It dies with the record, for instance when AddKey
// replaces the key.
void* PropertySet::GetKeyValuePtr(Symbol key, bool searchParents)
{
    KeyInfo* info = GetKeyInfo(key, false, searchParents);
    return info != nullptr ? info->GetValue() : nullptr;
}

MetaClassDescription* PropertySet::GetKeyType(Symbol key)
{
    KeyInfo* info = GetKeyInfo(key, false, true);
    return info != nullptr ? info->GetValueType() : nullptr;
}

const void* PropertySet::FindTypedValue(Symbol key, MetaClassDescription* type, int searchMode) const
{
    // An own key of another type ends the lookup with null, even when a parent holds one of the
    // wanted type. Inside TypedLookupWalk the same mismatch ends only that branch, and the caller
    // goes on to its next parent.
    auto it = mKeyMap.find(key);
    if (it != mKeyMap.end())
        return it->second->GetValueType() == type ? it->second->GetValue() : nullptr;
    if (searchMode != 1)
        return nullptr;
    const WalkPath here{this, nullptr};
    for (const Handle<PropertySet>& h : mParentList) {
        PropertySet* parent = Resolve(h);
        if (parent == nullptr)
            continue;
        if (const void* value = parent->TypedLookupWalk(key, type, &here))
            return value;
    }
    return nullptr;
}

const void* PropertySet::TypedLookupWalk(Symbol key, MetaClassDescription* type, const WalkPath* path) const
{
    if (path->Holds(this))
        return nullptr;
    auto it = mKeyMap.find(key);
    if (it != mKeyMap.end())
        return it->second->GetValueType() == type ? it->second->GetValue() : nullptr;
    const WalkPath here{this, path};
    for (const Handle<PropertySet>& h : mParentList) {
        PropertySet* parent = Resolve(h);
        if (parent == nullptr)
            continue;
        if (const void* value = parent->TypedLookupWalk(key, type, &here))
            return value;
    }
    return nullptr;
}

// ---- Changing keys ----

bool PropertySet::SetKeyValue(Symbol key, const void* value, MetaClassDescription* type, bool overwrite)
{
    // An inherited key counts as present too, so true can mean that nothing was stored.
    if (!overwrite && ExistKey(key, true))
        return true;
    auto it = mKeyMap.find(key);
    // A refused store leaves no trace: no new record and no notice.
    if (it != mKeyMap.end() && !it->second->Accepts(type, value))
        return false;
    KeyInfo* info = GetKeyInfo(key, true, false);
    return info != nullptr && info->SetValue(value, type);
}

void PropertySet::AddKey(Symbol key, MetaClassDescription* type)
{
    // The new record is given a default value before the map is touched, so a refused type leaves
    // an existing key as it was. An accepted one replaces the record outright, which drops the old
    // value and lets the key change type.
    KeyInfo* info = new KeyInfo(this, key);
    if (info == nullptr)
        return;
    if (!info->SetValue(nullptr, type)) {
        delete info;
        return;
    }
    auto it = mKeyMap.find(key);
    if (it != mKeyMap.end()) {
        delete it->second;
        it->second = info;
    } else {
        mKeyMap.emplace(key, info);
    }
    MarkModified(eMarkKeyAdded);
}

bool PropertySet::RemoveKey(Symbol key)
{
    auto it = mKeyMap.find(key);
    if (it == mKeyMap.end())
        return false;
    // The record is only flagged and stays in the map. Lookups here do not test the flag, so the
    // key keeps answering until the record is erased, and until then CancelRemoveKey can clear the
    // flag.
    it->second->mFlags |= KeyInfo::eRemovalPending;
    QueueKeyChange(this, key);
    MarkModified(eMarkKeyRemoved);
    return true;
}

bool PropertySet::CancelRemoveKey(Symbol key)
{
    auto it = mKeyMap.find(key);
    if (it == mKeyMap.end() || !it->second->IsRemovalPending())
        return false;
    it->second->mFlags &= ~uint32_t(KeyInfo::eRemovalPending);
    return true;
}

void PropertySet::CopyKeyFromParent(Symbol key)
{
    if (mKeyMap.find(key) != mKeyMap.end())
        return;
    KeyInfo* inherited = GetKeyInfo(key, false, true);
    if (inherited == nullptr || inherited->GetValueType() == nullptr)
        return;
    KeyInfo* own = GetKeyInfo(key, true, false);
    if (own != nullptr)
        own->SetValue(inherited->GetValue(), inherited->GetValueType());
    MarkModified(eMarkKeyAdded);
}

void PropertySet::FreeKeys()
{
    for (auto& entry : mKeyMap)
        delete entry.second;
    mKeyMap.clear();
}

// Unlike RemoveKey, this frees the records at once and queues no change. Callbacks go before their
// records because each record holds the list its callbacks hang on.
void PropertySet::ClearKeys(bool clearCallbacks)
{
    FreeKeys();
    if (clearCallbacks) {
        DeleteAllCallbacks();
        FreeCallbackRecords();
    }
}

void PropertySet::GetKeys(Set<Symbol>& keys, bool recursive) const
{
    for (const auto& entry : mKeyMap)
        keys.insert(entry.first);
    if (!recursive)
        return;
    const WalkPath here{this, nullptr};
    for (const Handle<PropertySet>& h : mParentList) {
        if (PropertySet* parent = Resolve(h))
            parent->GetKeysWalk(keys, &here);
    }
}

void PropertySet::GetKeysWalk(Set<Symbol>& keys, const WalkPath* path) const
{
    if (path->Holds(this))
        return;
    for (const auto& entry : mKeyMap)
        keys.insert(entry.first);
    const WalkPath here{this, path};
    for (const Handle<PropertySet>& h : mParentList) {
        if (PropertySet* parent = Resolve(h))
            parent->GetKeysWalk(keys, &here);
    }
}

void PropertySet::RemoveKeysEqualToParents()
{
    std::vector<Symbol> equal;
    for (const auto& entry : mKeyMap) {
        const KeyInfo* own = entry.second;
        // A record whose container a script holds is kept even when equal, and one without a value
        // has nothing to compare.
        if ((own->mFlags & KeyInfo::eScriptHoldsContainer) || own->GetValue() == nullptr)
            continue;
        for (const Handle<PropertySet>& h : mParentList) {
            PropertySet* parent = Resolve(h);
            KeyInfo* theirs = parent != nullptr ? parent->GetKeyInfo(entry.first, false, true) : nullptr;
            if (theirs == nullptr || theirs->GetValue() == nullptr || theirs->GetValueType() != own->GetValueType())
                continue;
            MetaEquivalence eq;
            eq.mpOther = theirs->GetValue();
            Meta::PerformOperation(own->GetValue(), own->mpDeclaredType, nullptr, eMetaOp_Equivalence, &eq);
            if (eq.mbEqual) {
                equal.push_back(entry.first);
                break;
            }
        }
    }
    for (Symbol key : equal)
        RemoveKey(key);
}

// Only the other set's own keys are asked for, while this set may answer from its parents. A key
// without a value fails, an empty other set gives true, and types and values are not compared.
bool PropertySet::HasAllKeysOf(PropertySet& other)
{
    for (const auto& entry : other.mKeyMap) {
        KeyInfo* info = GetKeyInfo(entry.first, false, true);
        if (info == nullptr || info->GetValue() == nullptr)
            return false;
    }
    return true;
}

PropertySet* PropertySet::ValueSetWalk(Symbol key, const WalkPath* path) const
{
    if (path != nullptr && path->Holds(this))
        return nullptr;
    if (mKeyMap.find(key) != mKeyMap.end())
        return const_cast<PropertySet*>(this);
    const WalkPath here{this, path};
    for (const Handle<PropertySet>& h : mParentList) {
        PropertySet* parent = Resolve(h);
        if (parent == nullptr)
            continue;
        if (PropertySet* found = parent->ValueSetWalk(key, &here))
            return found;
    }
    return nullptr;
}

Handle<PropertySet> PropertySet::GetValuePropertySet(Symbol key)
{
    PropertySet* found = ValueSetWalk(key, nullptr);
    return found != nullptr ? found->GetHandleToSelf() : Handle<PropertySet>();
}

// Parents are tried before the set itself, the reverse of ValueSetWalk. If A, its parent B and B's
// parent C all hold the key, A asks B, B asks C, and C, having no parents, returns itself;
// GetValuePropertySet on A would give A.
PropertySet* PropertySet::KeySetWalk(Symbol key, const WalkPath* path) const
{
    if (path != nullptr && path->Holds(this))
        return nullptr;
    const WalkPath here{this, path};
    for (const Handle<PropertySet>& h : mParentList) {
        PropertySet* parent = Resolve(h);
        if (parent == nullptr || here.Holds(parent) || parent->FindKeyWalk(key, &here) == nullptr)
            continue;
        // Only the first parent that reaches the key is followed.
        PropertySet* further = parent->KeySetWalk(key, &here);
        return further != nullptr ? further : parent;
    }
    return mKeyMap.find(key) != mKeyMap.end() ? const_cast<PropertySet*>(this) : nullptr;
}

Handle<PropertySet> PropertySet::GetKeyPropertySet(Symbol key)
{
    PropertySet* found = KeySetWalk(key, nullptr);
    return found != nullptr ? found->GetHandleToSelf() : Handle<PropertySet>();
}
