/*
 * Implements the two container kinds of the dialog tree: a dialog holds an ordered list of branch
 * keys, a branch three lists of item keys. Keys are resolved through mpResource, which makes and
 * removes the children, so a container without a resource can neither reach nor add any. Calls
 * that concern the whole tree, such as language ids, styles, UID checks and typed collection, are
 * passed down to the children the resource finds. Edits follow a fixed order: adding makes the
 * child and then lists its key, removing unlists the key and then drops the child.
 */
#include "dialog/scripted/DialogBranch.h"

#include "dialog/scripted/DialogElementsMeta.h"
#include "dialog/scripted/DialogParentUIDs.h"
#include "dialog/scripted/DialogItem.h"
#include "dialog/scripted/DialogResource.h"
#include "language/LanguagePrefs.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"

namespace {

// Calls fn in list order; a key for which the resource has no item is skipped. fn must not change
// the list, which is being iterated.
template <class Fn>
void ForEachItem(const DialogBranch& branch, const DArray<int32_t>& list, Fn fn)
{
    if (branch.mpResource == nullptr)
        return;
    for (int32_t key : list) {
        if (Ptr<DialogItem> item = branch.mpResource->GetResItem(key))
            fn(*item);
    }
}

// The item lists in the order most walks take them: enter, exit, plain.
template <class Fn>
void ForEachItemEnterExitPlain(const DialogBranch& branch, Fn fn)
{
    ForEachItem(branch, branch.mEnterItems, fn);
    ForEachItem(branch, branch.mExitItems, fn);
    ForEachItem(branch, branch.mItems, fn);
}

// The element supplies its own description, so the operation runs for its real kind although only
// the base type is known here.
int CollectChildrenOf(DialogBase& element, void* userData)
{
    return Meta::PerformOperation(&element, element.GetMetaDescription(), nullptr, eMetaOp_CollectTyped, userData);
}

}  // namespace

DialogBranch::DialogBranch(DialogResource* resource, const String& name) : DialogBase(resource), mName(name)
{
    mDialogElemType = eBranch;
    mPersistBGChore = LanguagePrefs::GetBool("Default Branch Background Chore Persist Across Jumps", true);
}

// Copies the items, not the keys: each source item is copied into this branch's resource, and the
// key of the copy is appended in source order. Items that are not found or cannot be copied are
// left out, so the result can be shorter than the source list.
void DialogBranch::CopyList(const DArray<int32_t>& from, DArray<int32_t>& to, const DialogResource* fromResource)
{
    if (mpResource == nullptr || fromResource == nullptr)
        return;
    for (int32_t key : from) {
        Ptr<DialogItem> source = fromResource->GetResItem(key);
        if (source == nullptr)
            continue;
        Ptr<DialogItem> copy;
        const int32_t made = mpResource->AddResItemCopy(source.Get(), &copy);
        if (made == 0)
            continue;
        to.Add(made);
        // The copy hangs under this branch, so it must carry this mUID and not that of the branch
        // it was copied from.
        copy->mParentUID = mUID;
    }
}

void DialogBranch::CopyFrom(const DialogBranch& other)
{
    // Copying onto itself would otherwise clear the very children that are to be copied.
    if (&other == this)
        return;
    ClearChildren();
    CopyBaseFrom(other);
    mDialogElemType = eBranch;
    mName = other.mName;
    mEnterScript = other.mEnterScript;
    mExitScript = other.mExitScript;
    mPersistBGChore = other.mPersistBGChore;
    CopyList(other.mEnterItems, mEnterItems, other.mpResource);
    CopyList(other.mExitItems, mExitItems, other.mpResource);
    CopyList(other.mItems, mItems, other.mpResource);
}

Handle<PropertySet> DialogBranch::GetDefaultProps()
{
    return Handle<PropertySet>(String("Default_Dialog_Branch.prop"));
}

void DialogBranch::ClearChildren()
{
    for (DArray<int32_t>* list : {&mItems, &mEnterItems, &mExitItems}) {
        while (list->GetSize() > 0) {
            // The key leaves the list before the resource drops the item, so the list does not
            // name an item that is being removed. Taking keys from the end needs no shifting.
            const int32_t key = (*list)[list->GetSize() - 1];
            --list->mSize;
            if (mpResource != nullptr)
                mpResource->RemoveResItem(key);
        }
    }
}

// A branch adds no record ids of its own, so without bRecurse the call adds nothing. bSkipSelf
// reaches the items unchanged.
void DialogBranch::CollectLangResIDs(DArray<int32_t>& ids, bool bSkipSelf, bool bRecurse)
{
    if (bRecurse)
        ForEachItemEnterExitPlain(*this, [&](DialogItem& item) { item.CollectLangResIDs(ids, bSkipSelf, bRecurse); });
}

void DialogBranch::CountLangResIDs(LangResIDCounts& counts, bool bSkipSelf, bool bRecurse)
{
    if (bRecurse)
        ForEachItemEnterExitPlain(*this, [&](DialogItem& item) { item.CountLangResIDs(counts, bSkipSelf, bRecurse); });
}

void DialogBranch::RefreshActorStyles(bool bRefreshResource)
{
    DialogBase::RefreshActorStyles(bRefreshResource);
    // The items get false, so the caller's refresh request is not repeated for each child.
    ForEachItemEnterExitPlain(*this, [](DialogItem& item) { item.RefreshActorStyles(false); });
}

void DialogBranch::ApplyActorStyleOverrides(const ActorStyleMap& inherited)
{
    ActorStyleMap effective;
    // The items inherit the merged map and not the one passed in; otherwise this branch's own
    // style guides would not reach them.
    MakeEffectiveStyleMap(inherited, effective);
    ForEachItemEnterExitPlain(*this, [&](DialogItem& item) { item.ApplyActorStyleOverrides(effective); });
}

bool DialogBranch::HasValidUIDs()
{
    bool valid = mUID != 0u;
    // After the first invalid item the walk goes on, but the && keeps valid false and asks no
    // further item. A key without an item does not count as invalid.
    ForEachItemEnterExitPlain(*this, [&](DialogItem& item) { valid = valid && item.HasValidUIDs(); });
    return valid;
}

bool DialogBranch::MoveChild(int32_t id, bool bUp)
{
    if (!ContainsItem(id) || mpResource == nullptr)
        return false;
    // The result of MoveItem is dropped: true from this method means that the id is a child of
    // this branch, even when the item is already at the edge of its list and nothing moved.
    MoveItem(mpResource->GetResItem(id).Get(), bUp);
    return true;
}

// The resource finds the key from the pointer; 0 is the answer without a resource.
int32_t DialogBranch::GetID()
{
    return mpResource != nullptr ? mpResource->GetResBranchID(this) : 0;
}

void DialogBranch::PropagateParentUIDs()
{
    if (mpResource != nullptr)
        DialogParentUIDWalk(*mpResource).FromBranch(*this);
}

MetaClassDescription* DialogBranch::GetMetaDescription()
{
    return GetMetaClassDescription<DialogBranch>();
}

Ptr<DialogItem> DialogBranch::ItemAt(const DArray<int32_t>& list, int32_t index) const
{
    if (index < 0 || index >= list.GetSize() || mpResource == nullptr)
        return Ptr<DialogItem>();
    return mpResource->GetResItem(list[index]);
}

// Names are compared without regard to case, and the first match in list order wins.
Ptr<DialogItem> DialogBranch::FindIn(const DArray<int32_t>& list, const String& name) const
{
    for (int32_t i = 0; i < list.GetSize(); ++i) {
        Ptr<DialogItem> item = ItemAt(list, i);
        if (item != nullptr && item->mName.EqualsNoCase(name.View()))
            return item;
    }
    return Ptr<DialogItem>();
}

int32_t DialogBranch::IndexIn(const DArray<int32_t>& list, const DialogItem* item) const
{
    // A null item must be turned away here: a key that resolves to nothing also gives null and
    // would match it.
    if (item == nullptr)
        return -1;
    for (int32_t i = 0; i < list.GetSize(); ++i) {
        if (ItemAt(list, i).Get() == item)
            return i;
    }
    return -1;
}

bool DialogBranch::RemoveAt(DArray<int32_t>& list, int32_t index)
{
    if (index < 0 || index >= list.GetSize())
        return false;
    // Read before the removal, after which this index no longer refers to the same entry.
    const int32_t key = list[index];
    DialogKeys::RemoveAt(list, index);
    if (mpResource != nullptr)
        mpResource->RemoveResItem(key);
    return true;
}

bool DialogBranch::RemoveItemAnywhere(const DialogItem* item)
{
    // The || stops at the first list the item was removed from, tried in the order plain, enter,
    // exit.
    return RemoveItem(item) || RemoveEnterItem(item) || RemoveExitItem(item);
}

bool DialogBranch::ContainsItem(int32_t id) const
{
    return mItems.Contains(id) || mEnterItems.Contains(id) || mExitItems.Contains(id);
}

int32_t DialogBranch::GetItemListKind(const DialogItem* item) const
{
    if (IndexOfEnterItem(item) >= 0)
        return eEnterList;
    if (IndexOfExitItem(item) >= 0)
        return eExitList;
    // Also the answer for null and for an item in none of the lists, so it does not prove that the
    // branch holds the item.
    return ePlainList;
}

bool DialogBranch::ListHasName(const DArray<int32_t>& list, const String& name) const
{
    return FindIn(list, name) != nullptr;
}

// The new name is free within this list only, so another list of the branch may hold the same one.
// For the prefix "item " with "item 1" and "Item 2" present, the result is "item 3", as case is
// ignored.
Ptr<DialogItem> DialogBranch::AddNewTo(DArray<int32_t>& list, const char* prefix)
{
    if (mpResource == nullptr)
        return Ptr<DialogItem>();
    const String name = DialogKeys::FirstFreeNumbered(prefix, [&](const String& n) { return ListHasName(list, n); });
    Ptr<DialogItem> item;
    const int32_t key = mpResource->NewResItem(item, name);
    if (key == 0 || item == nullptr)
        return Ptr<DialogItem>();
    item->mParentUID = mUID;
    list.Add(key);
    return item;
}

Ptr<DialogItem> DialogBranch::DuplicateItem(const DialogItem* source, int32_t kind)
{
    if (source == nullptr || kind < eEnterList || kind > ePlainList)
        return Ptr<DialogItem>();
    // Unlike a new item, a duplicate gets a name that is free in all three lists. If "Ask" and
    // "ask1" are present, a copy of "Ask" becomes "Ask2". The name is chosen before the new item
    // exists, so its temporary numbered name plays no part.
    const String name = DialogKeys::FirstFreeDuplicate(source->mName, [&](const String& n) {
        return ListHasName(mItems, n) || ListHasName(mEnterItems, n) || ListHasName(mExitItems, n);
    });
    Ptr<DialogItem> item = kind == eEnterList ? AddNewEnterItem() : kind == eExitList ? AddNewExitItem() : AddNewItem();
    if (item == nullptr)
        return item;
    // CopyFrom runs before the parent id and the name are set, so these two hold whatever it
    // copied.
    item->CopyFrom(*source);
    item->mParentUID = mUID;
    item->mName = name;
    return item;
}

bool DialogBranch::MoveItem(const DialogItem* item, bool bUp)
{
    // An item changes places only within the list that holds it. At index 2, bUp swaps it with
    // index 1; for the lists without it, IndexIn gives -1 and nothing is swapped.
    for (DArray<int32_t>* list : {&mItems, &mEnterItems, &mExitItems}) {
        if (DialogKeys::SwapWithNeighbour(*list, IndexIn(*list, item), bUp))
            return true;
    }
    return false;
}

// Moves the single enter and exit ids into the lists. With mEnterItemID 7 and mEnterItems holding
// 3, the list becomes 3, 7 and the id 0. An id already listed is not added again, and the zeroed
// ids make a second call do nothing.
void DialogBranch::FoldLegacyItemIDs()
{
    if (mEnterItemID != 0) {
        if (!mEnterItems.Contains(mEnterItemID))
            mEnterItems.Add(mEnterItemID);
        mEnterItemID = 0;
    }
    if (mExitItemID != 0) {
        if (!mExitItems.Contains(mExitItemID))
            mExitItems.Add(mExitItemID);
        mExitItemID = 0;
    }
}

int DialogBranch::MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                          void* userData)
{
    const int result = Meta::MetaOperation_SerializeDefault(object, type, member, userData);
    // Folding works on the values just read, so it must follow the default operation. In other
    // stream modes the ids and lists are not touched here.
    if (static_cast<MetaStream*>(userData)->GetMode() == MetaStream::eMode_Read)
        static_cast<DialogBranch*>(object)->FoldLegacyItemIDs();
    return result;
}

int DialogBranch::MetaOperation_CollectTyped(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                             void* userData)
{
    auto& branch = *static_cast<DialogBranch*>(object);
    int result = Meta::CollectTypedDefault(object, type, member, userData);
    if (!DialogMeta::CollectDescends(userData))
        return result;
    auto collect = [&](DialogItem& item) {
        // A failing item marks the whole result as failed but does not end the walk, so the
        // remaining items are still collected.
        if (CollectChildrenOf(item, userData) == eMetaOp_Fail)
            result = eMetaOp_Fail;
    };
    ForEachItem(branch, branch.mItems, collect);
    ForEachItem(branch, branch.mEnterItems, collect);
    ForEachItem(branch, branch.mExitItems, collect);
    return result;
}

DialogDialog::DialogDialog(DialogResource* resource, const String& name) : DialogBase(resource), mName(name)
{
    mDialogElemType = eDialog;
    // AddNewBranch names the first branch "branch 1", which is replaced here. Without a resource
    // it returns null and the dialog starts with no branches.
    if (Ptr<DialogBranch> start = AddNewBranch())
        start->mName = "START";
}

void DialogDialog::CopyFrom(const DialogDialog& other)
{
    if (&other == this)
        return;
    // This also drops the START branch made by the constructor, so the dialog ends up with copies
    // of the source's branches only.
    ClearChildren();
    CopyBaseFrom(other);
    mDialogElemType = eDialog;
    mName = other.mName;
    // Without both resources no branch can be found or copied; the base part and the name are
    // copied all the same, and the branch list stays empty.
    if (mpResource == nullptr || other.mpResource == nullptr)
        return;
    for (int32_t key : other.mBranches) {
        Ptr<DialogBranch> source = other.mpResource->GetResBranch(key);
        if (source == nullptr)
            continue;
        Ptr<DialogBranch> copy;
        const int32_t made = mpResource->AddResBranchCopy(source.Get(), &copy);
        if (made == 0)
            continue;
        mBranches.Add(made);
        copy->mParentUID = mUID;
    }
}

Handle<PropertySet> DialogDialog::GetDefaultProps()
{
    return Handle<PropertySet>(String("Default_Dialog_Dialog.prop"));
}

void DialogDialog::ClearChildren()
{
    while (mBranches.GetSize() > 0) {
        const int32_t key = mBranches[mBranches.GetSize() - 1];
        // Taken off the list first, as with a branch's items, so the list does not name a branch
        // that is being removed.
        --mBranches.mSize;
        if (mpResource != nullptr)
            mpResource->RemoveResBranch(key);
    }
}

// A dialog has no record ids of its own to add; they come from the items below its branches, and
// only when bRecurse is set.
void DialogDialog::CollectLangResIDs(DArray<int32_t>& ids, bool bSkipSelf, bool bRecurse)
{
    if (!bRecurse)
        return;
    for (int32_t i = 0; i < mBranches.GetSize(); ++i) {
        if (Ptr<DialogBranch> branch = GetBranch(i))
            branch->CollectLangResIDs(ids, bSkipSelf, bRecurse);
    }
}

void DialogDialog::CountLangResIDs(LangResIDCounts& counts, bool bSkipSelf, bool bRecurse)
{
    if (!bRecurse)
        return;
    for (int32_t i = 0; i < mBranches.GetSize(); ++i) {
        if (Ptr<DialogBranch> branch = GetBranch(i))
            branch->CountLangResIDs(counts, bSkipSelf, bRecurse);
    }
}

void DialogDialog::RefreshActorStyles(bool bRefreshResource)
{
    DialogBase::RefreshActorStyles(bRefreshResource);
    for (int32_t i = 0; i < mBranches.GetSize(); ++i) {
        if (Ptr<DialogBranch> branch = GetBranch(i))
            branch->RefreshActorStyles(false);
    }
}

void DialogDialog::ApplyActorStyleOverrides(const ActorStyleMap& inherited)
{
    ActorStyleMap effective;
    // Each level merges its own style guides before passing the map on, so a branch receives the
    // dialog's merged map and merges again for its items.
    MakeEffectiveStyleMap(inherited, effective);
    for (int32_t i = 0; i < mBranches.GetSize(); ++i) {
        if (Ptr<DialogBranch> branch = GetBranch(i))
            branch->ApplyActorStyleOverrides(effective);
    }
}

bool DialogDialog::HasValidUIDs()
{
    if (mUID == 0u)
        return false;
    for (int32_t i = 0; i < mBranches.GetSize(); ++i) {
        Ptr<DialogBranch> branch = GetBranch(i);
        // A key that resolves to no branch is passed over and does not make the dialog invalid.
        if (branch != nullptr && !branch->HasValidUIDs())
            return false;
    }
    return true;
}

bool DialogDialog::MoveChild(int32_t id, bool bUp)
{
    const int32_t index = DialogKeys::IndexOf(mBranches, id);
    if (index < 0 || mpResource == nullptr)
        return false;
    // The swap result is ignored, so moving the first branch up changes nothing and still returns
    // true.
    DialogKeys::SwapWithNeighbour(mBranches, index, bUp);
    return true;
}

int32_t DialogDialog::GetID()
{
    return mpResource != nullptr ? mpResource->GetResDialogID(this) : 0;
}

void DialogDialog::PropagateParentUIDs()
{
    if (mpResource != nullptr)
        DialogParentUIDWalk(*mpResource).FromDialog(*this);
}

MetaClassDescription* DialogDialog::GetMetaDescription()
{
    return GetMetaClassDescription<DialogDialog>();
}

Ptr<DialogBranch> DialogDialog::FindBranch(const String& name) const
{
    for (int32_t i = 0; i < mBranches.GetSize(); ++i) {
        Ptr<DialogBranch> branch = GetBranch(i);
        if (branch != nullptr && branch->mName.EqualsNoCase(name.View()))
            return branch;
    }
    return Ptr<DialogBranch>();
}

bool DialogDialog::HasBranchNamed(const String& name) const
{
    return FindBranch(name) != nullptr;
}

// Null stands for an index outside the list, a missing resource or a key that finds no branch, so
// callers must test the result even for an index within range.
Ptr<DialogBranch> DialogDialog::GetBranch(int32_t index) const
{
    if (index < 0 || index >= mBranches.GetSize() || mpResource == nullptr)
        return Ptr<DialogBranch>();
    return mpResource->GetResBranch(mBranches[index]);
}

int32_t DialogDialog::IndexOfBranch(const DialogBranch* branch) const
{
    // Needed because GetBranch can return null for a listed key, which would otherwise match a
    // null argument.
    if (branch == nullptr)
        return -1;
    for (int32_t i = 0; i < mBranches.GetSize(); ++i) {
        if (GetBranch(i).Get() == branch)
            return i;
    }
    return -1;
}

Ptr<DialogBranch> DialogDialog::AddNewBranch()
{
    if (mpResource == nullptr)
        return Ptr<DialogBranch>();
    // Gaps are filled: with "branch 1" and "branch 3" present, the new branch is "branch 2".
    const String name = DialogKeys::FirstFreeNumbered("branch ", [&](const String& n) { return HasBranchNamed(n); });
    Ptr<DialogBranch> branch;
    const int32_t key = mpResource->NewResBranch(branch);
    // On failure the list is left as it was, so it gains no key without a branch.
    if (key == 0 || branch == nullptr)
        return Ptr<DialogBranch>();
    branch->mName = name;
    branch->mParentUID = mUID;
    mBranches.Add(key);
    return branch;
}

Ptr<DialogBranch> DialogDialog::DuplicateBranch(const DialogBranch* source)
{
    if (source == nullptr)
        return Ptr<DialogBranch>();
    const String name =
        DialogKeys::FirstFreeDuplicate(source->mName, [&](const String& n) { return HasBranchNamed(n); });
    // Made only after the name was chosen, so its own numbered name cannot affect the choice.
    // CopyFrom then takes over the source's name, which is why the chosen one is assigned last: a
    // copy of "START" in the same dialog becomes "START1" if that is free.
    Ptr<DialogBranch> branch = AddNewBranch();
    if (branch == nullptr)
        return branch;
    branch->CopyFrom(*source);
    branch->mName = name;
    return branch;
}

bool DialogDialog::RemoveBranchAt(int32_t index)
{
    if (index < 0 || index >= mBranches.GetSize())
        return false;
    const int32_t key = mBranches[index];
    DialogKeys::RemoveAt(mBranches, index);
    if (mpResource != nullptr)
        mpResource->RemoveResBranch(key);
    return true;
}

bool DialogDialog::MoveBranch(const DialogBranch* branch, bool bUp)
{
    // A null branch, or one not in this dialog, gives index -1, which swaps nothing and returns
    // false.
    return DialogKeys::SwapWithNeighbour(mBranches, IndexOfBranch(branch), bUp);
}

int DialogDialog::MetaOperation_CollectTyped(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                             void* userData)
{
    auto& dialog = *static_cast<DialogDialog*>(object);
    int result = Meta::CollectTypedDefault(object, type, member, userData);
    if (!DialogMeta::CollectDescends(userData))
        return result;
    for (int32_t i = 0; i < dialog.mBranches.GetSize(); ++i) {
        Ptr<DialogBranch> branch = dialog.GetBranch(i);
        // Each branch runs its own collect operation, which goes on to its items, so one call on a
        // dialog covers both levels. A failure is kept in result while the other branches are
        // still visited.
        if (branch != nullptr && CollectChildrenOf(*branch, userData) == eMetaOp_Fail)
            result = eMetaOp_Fail;
    }
    return result;
}
