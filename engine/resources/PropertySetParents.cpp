// Parents, children, importing and the set's own cache entry.
#include "foundation/ConsoleLine.h"
#include "resources/PropertySet.h"

#include <vector>

// Searches depth first up the parent lists. Each call adds a node on its own stack frame to the
// chain in path, so a set met again on the current chain ends that branch instead of recursing
// without end.
bool PropertySet::HasParentWalk(const Handle<PropertySet>& parent, const PropertySet* object, bool recursive,
                                const WalkPath* path) const
{
    if (path != nullptr && path->Holds(this))
        return false;
    // Comparing objects also covers the starting set, so a set counts as its own parent here;
    // AddParent relies on that to refuse adding a set to itself. A null object matches nothing,
    // which leaves the handle comparison below to decide.
    if (object == this)
        return true;
    for (const Handle<PropertySet>& h : mParentList)
        if (h == parent)
            return true;
    if (!recursive)
        return false;
    const WalkPath here{this, path};
    for (const Handle<PropertySet>& h : mParentList) {
        PropertySet* p = Resolve(h);
        if (p != nullptr && p->HasParentWalk(parent, object, true, &here))
            return true;
    }
    return false;
}

bool PropertySet::HasParent(const Handle<PropertySet>& parent, bool recursive) const
{
    // Reads whatever object the entry holds now and does not load one for the question.
    const PropertySet* object = parent.GetHandleObjectInfo() != nullptr
                                    ? static_cast<const PropertySet*>(parent.GetHandleObjectInfo()->GetObject())
                                    : nullptr;
    return HasParentWalk(parent, object, recursive, nullptr);
}

// Compares by object address alone, unlike HasParentWalk, which also accepts an equal handle. The
// target is tested before the path, so it is found even when it closes a cycle.
bool PropertySet::ReachesWalk(const PropertySet* target, const WalkPath* path) const
{
    if (this == target)
        return true;
    if (path != nullptr && path->Holds(this))
        return false;
    const WalkPath here{this, path};
    for (const Handle<PropertySet>& h : mParentList) {
        PropertySet* p = Resolve(h);
        if (p != nullptr && p->ReachesWalk(target, &here))
            return true;
    }
    return false;
}

bool PropertySet::Reaches(const PropertySet* target) const
{
    return target != nullptr && ReachesWalk(target, nullptr);
}

// Parents that do not resolve are left out. The path covers only the current chain, so an ancestor
// reached through two parents is walked twice, but the result set holds it once.
void PropertySet::GetParentsWalk(Set<Handle<PropertySet>>& parents, bool recursive, const WalkPath* path) const
{
    if (path != nullptr && path->Holds(this))
        return;
    const WalkPath here{this, path};
    for (const Handle<PropertySet>& h : mParentList) {
        PropertySet* p = Resolve(h);
        if (p == nullptr)
            continue;
        parents.insert(h);
        if (recursive)
            p->GetParentsWalk(parents, true, &here);
    }
}

void PropertySet::GetParents(Set<Handle<PropertySet>>& parents, bool recursive) const
{
    GetParentsWalk(parents, recursive, nullptr);
}

void PropertySet::AddParent(const Handle<PropertySet>& handle, bool announceKeys)
{
    PropertySet* parent = Resolve(handle);
    if (parent == nullptr)
        return;
    // Both directions are checked before anything is changed, so a refused parent leaves the two
    // sets as they were. With A already inheriting from B, adding B to A stops here, and adding A
    // to B stops at the Reaches test.
    if (HasParent(handle, true)) {
        ConsoleLine(0, nullptr) << "Property set parent is already a parent, can't add twice!";
        return;
    }
    // The other direction: a set that already has this one among its ancestors.
    if (parent->Reaches(this)) {
        ConsoleLine(0, nullptr) << "Property set parent already inherits from this set, can't add it as a parent!";
        return;
    }
    mParentList.push_back(handle);
    parent->AddChild(this, handle);
    // The keys the parent itself inherits are announced too, because they become reachable through
    // this set in the same moment.
    if (announceKeys) {
        Set<Symbol> keys;
        parent->GetKeys(keys, true);
        for (Symbol key : keys)
            QueueKeyChange(this, key);
    }
}

void PropertySet::RemoveParent(const Handle<PropertySet>& handle, int keyMode)
{
    PropertySet* parent = Resolve(handle);
    if (parent == nullptr)
        return;
    // Gathered while the parent is still linked, because the walk has to be able to arrive at it.
    // RemoveKey is called later from this separate list and not while mKeyMap is being iterated.
    std::vector<Symbol> fromParent;
    for (const auto& entry : mKeyMap) {
        if (KeySetWalk(entry.first, nullptr) == parent)
            fromParent.push_back(entry.first);
    }
    parent->RemoveChild(this);
    mParentList.remove_if([&](const Handle<PropertySet>& h) { return h == handle; });
    if (keyMode == eRemoveKeys || keyMode == eRemoveKeysToo) {
        for (Symbol key : fromParent)
            RemoveKey(key);
    }
    MarkModified(eMarkParentRemoved);
}

// Takes this set out of its parents' child lists and then forgets the parents. Unlike RemoveParent
// it removes no keys and marks no modification.
void PropertySet::DetachFromParents()
{
    for (const Handle<PropertySet>& h : mParentList) {
        HandleObjectInfo* entry = h.GetHandleObjectInfo();
        // Only a loaded parent can list this set; nothing is loaded here.
        if (entry != nullptr && entry->GetObject() != nullptr)
            static_cast<PropertySet*>(entry->GetObject())->RemoveChild(this);
    }
    mParentList.clear();
}

// A set read from a stream knows its parents, but they do not yet list it as a child. This adds
// that other half of the link and drops parents that would close a cycle.
void PropertySet::LinkToParents()
{
    for (auto it = mParentList.begin(); it != mParentList.end();) {
        HandleObjectInfo* entry = it->GetHandleObjectInfo();
        // A parent still being read asked for this set while it was read: the two name each other.
        const bool loading = entry != nullptr && entry->HasFlag(HandleObjectInfo::eLoading);
        PropertySet* parent = loading ? nullptr : Resolve(*it);
        if (loading || (parent != nullptr && parent->Reaches(this))) {
            ConsoleLine(0, nullptr) << "Property set parent \"" << it->GetObjectName()
                                    << "\" would make the parents a cycle; it is dropped.";
            it = mParentList.erase(it);
            continue;
        }
        // A parent that does not resolve keeps its place in the list but gets no child link.
        // AddChild ignores a child it already has, so linking a second time does no harm.
        if (parent != nullptr)
            parent->AddChild(this, *it);
        ++it;
    }
}

void PropertySet::RemoveFromChildren()
{
    if (mChildren.IsEmpty())
        return;
    // Works on a copy because each child's RemoveParent calls back into RemoveChild, which shrinks
    // mChildren during the loop.
    const std::vector<PropertySet*> children = mChildren.Copy();
    // Taken while the children are still linked: without an own entry, GetHandleToSelf finds one
    // through the first child's parent list.
    Handle<PropertySet> self = GetHandleToSelf();
    for (PropertySet* child : children)
        child->RemoveParent(self, eKeepKeys);
}

void PropertySet::ClearAll()
{
    // The links go before the keys, since RemoveParent in each child still asks which set its keys
    // come from.
    DetachFromParents();
    RemoveFromChildren();
    FreeKeys();
    DeleteAllCallbacks();
    FreeCallbackRecords();
}

void PropertySet::AddChild(PropertySet* child, const Handle<PropertySet>& self)
{
    if (child == nullptr || child == this || HasChild(child))
        return;
    // The entry is taken from the handle the child used, before the lock below needs it.
    if (mpOwnEntry == nullptr)
        SetHandleObjectInfo(self.GetHandleObjectInfo());
    // One lock stands for all children together. Adding two children locks the entry once;
    // removing the first changes nothing and removing the second releases it.
    const bool first = mChildren.IsEmpty();
    if (first && mpOwnEntry != nullptr)
        mpOwnEntry->ModifyLockCount(1);
    mChildren.Append(child);
    if (first)
        NoteWantsChanges();
}

void PropertySet::RemoveChild(PropertySet* child)
{
    // The result of Remove is tested so that a call for a set that is not a child cannot release
    // the lock again when the list is already empty.
    if (mChildren.Remove(child) && mChildren.IsEmpty())
        ReleaseChildLock();
}

void PropertySet::ReleaseChildLock()
{
    if (mpOwnEntry != nullptr)
        mpOwnEntry->ModifyLockCount(-1);
}

bool PropertySet::HasChild(const PropertySet* child) const
{
    return mChildren.Contains(child);
}

void PropertySet::ImportKeysFrom(PropertySet& source, bool includeInherited, bool importParents,
                                 Handle<PropertySet> restrictTo)
{
    PropertySet* restricting = Resolve(restrictTo);
    Set<Symbol> keys;
    source.GetKeys(keys, includeInherited);
    for (Symbol key : keys) {
        KeyInfo* from = source.GetKeyInfo(key, false, true);
        if (from == nullptr || from->GetValue() == nullptr)
            continue;
        // With a restricting set, only keys that it has or inherits are copied.
        if (restricting != nullptr && !restricting->ExistKey(key, true))
            continue;
        if (KeyInfo* to = GetKeyInfo(key, true, false))
            to->SetValue(from->GetValue(), from->GetValueType());
    }
    if (importParents) {
        Set<Handle<PropertySet>> parents;
        source.GetParents(parents, includeInherited);
        for (const Handle<PropertySet>& p : parents) {
            // Skips ancestors already gained, also through a parent added earlier in this loop. If
            // the source has parent B and B has parent C, adding B first makes C superfluous; if C
            // comes first, both become direct parents.
            if (HasParent(p, true))
                continue;
            if (restricting != nullptr && !(p == restrictTo))
                continue;
            AddParent(p, false);
        }
    }
    restrictTo.Detach();
}

// ---- Own cache entry ----

void PropertySet::SetHandleObjectInfo(HandleObjectInfo* entry)
{
    // The first entry stays for good; later calls change nothing, so callers may offer an entry
    // repeatedly.
    if (entry == nullptr || mpOwnEntry != nullptr)
        return;
    mpOwnEntry = entry;
    // An entry outside the cache lives only as long as someone counts it; the set is one.
    if (!entry->HasFlag(HandleObjectInfo::eHeldByCache)) {
        entry->ModifyRefCount(1);
        mbOwnEntryCounted = true;
    }
}

Handle<PropertySet> PropertySet::GetHandleToSelf()
{
    if (mpOwnEntry == nullptr && !mChildren.IsEmpty()) {
        for (const Handle<PropertySet>& h : mChildren.GetFirst()->mParentList) {
            HandleObjectInfo* entry = h.GetHandleObjectInfo();
            if (entry != nullptr && entry->GetObject() == this) {
                SetHandleObjectInfo(entry);
                break;
            }
        }
    }
    // A new entry is made only for a set without children. If there are children but none of their
    // handles leads here, the returned handle is built from a null entry.
    if (mpOwnEntry == nullptr && mChildren.IsEmpty())
        SetHandleObjectInfo(HandleObjectInfo::Create(String(), GetMetaClassDescription<PropertySet>(), this));
    return Handle<PropertySet>(mpOwnEntry);
}
