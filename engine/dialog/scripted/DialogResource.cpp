/*
 * Keeps the elements of a dialog resource in one map per kind, under integer keys, with the
 * top-level dialogs, solo items and texts also named in ordered key lists. Lookups by place or
 * name follow those lists, so list order decides between equals, while lookups by uid scan the
 * maps. New and copied elements take the next key of their kind and enter the map, but the
 * functions here do not put that key in a top-level list. Removal takes an element out of its map
 * and top-level list before deleting it.
 */
#include "dialog/scripted/DialogResource.h"

#include "dialog/scripted/DialogBranch.h"
#include "dialog/scripted/DialogExchange.h"
#include "dialog/scripted/DialogItem.h"
#include "dialog/scripted/DialogLine.h"

namespace {

// The index is a place in the list, not a key: with the list 7, 3, index 1 looks up key 3, while
// -1 and 2 give null.
template <class T>
Ptr<T> AtIndex(const DArray<int32_t>& list, int32_t index, Ptr<T> (DialogResource::*lookup)(int32_t) const,
               const DialogResource& resource)
{
    if (index < 0 || index >= list.GetSize())
        return Ptr<T>();
    return (resource.*lookup)(list[index]);
}

// Stores a new element under the next key of its kind.
template <class T>
int32_t Store(DialogElementMap<T>& map, int32_t key, T* element, Ptr<T>& out)
{
    // The map and out both refer to the same element, which is not copied. It goes on living until
    // it is deleted explicitly, as RemoveElement does.
    map[key] = element;
    out = element;
    return key;
}

}  // namespace

DialogResource::~DialogResource()
{
    // The elements go without ClearChildren: the whole tree is going at once.
    DeleteAllElements();
}

// The counter moves first and its new value is returned, so miNextChoreID holds the last id given
// out. At kMaxKey it goes back to 1, which avoids overflow and leaves out 0.
int32_t DialogResource::NextChoreID()
{
    miNextChoreID = miNextChoreID >= kMaxKey ? 1 : miNextChoreID + 1;
    return miNextChoreID;
}

Ptr<DialogDialog> DialogResource::GetDialog(int32_t index) const
{
    return AtIndex(mDialogs, index, &DialogResource::GetResDialog, *this);
}

Ptr<DialogItem> DialogResource::GetSoloItem(int32_t index) const
{
    return AtIndex(mSoloItems, index, &DialogResource::GetResItem, *this);
}

Ptr<DialogText> DialogResource::GetText(int32_t index) const
{
    return AtIndex(mTexts, index, &DialogResource::GetResText, *this);
}

// Goes through the top-level list rather than the map, so of two dialogs whose names differ only
// in case the one listed first is returned. A key without an element is passed over.
Ptr<DialogDialog> DialogResource::FindDialog(const String& name) const
{
    for (int32_t key : mDialogs) {
        Ptr<DialogDialog> dialog = GetResDialog(key);
        if (dialog != nullptr && dialog->mName.EqualsNoCase(name.View()))
            return dialog;
    }
    return Ptr<DialogDialog>();
}

Ptr<DialogItem> DialogResource::FindSoloItem(const String& name, bool bActiveOnly) const
{
    for (int32_t key : mSoloItems) {
        Ptr<DialogItem> item = GetResItem(key);
        // With bActiveOnly an unavailable item does not end the search: a later item of the same
        // name can still be the result. Availability is asked only once the name matches.
        if (item != nullptr && item->mName.EqualsNoCase(name.View()) && (!bActiveOnly || item->IsAvailable()))
            return item;
    }
    return Ptr<DialogItem>();
}

Ptr<DialogText> DialogResource::FindText(const String& name) const
{
    for (int32_t key : mTexts) {
        Ptr<DialogText> text = GetResText(key);
        if (text != nullptr && text->mName.EqualsNoCase(name.View()))
            return text;
    }
    return Ptr<DialogText>();
}

// A linear scan in key order, since the maps are keyed by element key and not by uid. Its cost
// grows with the number of elements of the kind, and the lowest key wins if a uid occurs twice.
template <class T>
Ptr<T> DialogResource::FindByUID(const DialogElementMap<T>& map, uint32_t uid)
{
    for (const auto& [key, element] : map) {
        if (element != nullptr && uint32_t(element->mUID) == uid)
            return element;
    }
    return Ptr<T>();
}

// The finds are called from the resource's other source files too.
template Ptr<DialogDialog> DialogResource::FindByUID(const DialogElementMap<DialogDialog>&, uint32_t);
template Ptr<DialogBranch> DialogResource::FindByUID(const DialogElementMap<DialogBranch>&, uint32_t);
template Ptr<DialogItem> DialogResource::FindByUID(const DialogElementMap<DialogItem>&, uint32_t);
template Ptr<DialogExchange> DialogResource::FindByUID(const DialogElementMap<DialogExchange>&, uint32_t);
template Ptr<DialogLine> DialogResource::FindByUID(const DialogElementMap<DialogLine>&, uint32_t);
template Ptr<DialogText> DialogResource::FindByUID(const DialogElementMap<DialogText>&, uint32_t);

// The kinds are tried one after another and the first hit is returned, so a uid that is absent
// costs a lookup in all six. The result is a base pointer and does not say which kind matched.
Ptr<DialogBase> DialogResource::FindElementByUID(uint32_t uid) const
{
    if (Ptr<DialogDialog> found = FindResDialogByUID(uid))
        return Ptr<DialogBase>(found.Get());
    if (Ptr<DialogBranch> found = FindResBranchByUID(uid))
        return Ptr<DialogBase>(found.Get());
    if (Ptr<DialogItem> found = FindResItemByUID(uid))
        return Ptr<DialogBase>(found.Get());
    if (Ptr<DialogExchange> found = FindResExchangeByUID(uid))
        return Ptr<DialogBase>(found.Get());
    if (Ptr<DialogLine> found = FindResLineByUID(uid))
        return Ptr<DialogBase>(found.Get());
    if (Ptr<DialogText> found = FindResTextByUID(uid))
        return Ptr<DialogBase>(found.Get());
    return Ptr<DialogBase>();
}

int32_t DialogResource::NewResDialog(Ptr<DialogDialog>& out)
{
    // Drawn in a statement of its own, so the key is taken before the constructor runs. As
    // arguments of one call the two could be evaluated in either order, and this constructor gives
    // the dialog a start branch.
    const int32_t key = NextDialogID();
    return Store(mResDialogs, key, new DialogDialog(this), out);
}

int32_t DialogResource::NewResBranch(Ptr<DialogBranch>& out)
{
    return Store(mResBranches, NextBranchID(), new DialogBranch(this), out);
}

int32_t DialogResource::NewResItem(Ptr<DialogItem>& out, const String& name)
{
    return Store(mResItems, NextItemID(), new DialogItem(this, name), out);
}

int32_t DialogResource::NewResExchange(Ptr<DialogExchange>& out)
{
    return Store(mResExchanges, NextExchangeID(), new DialogExchange(this), out);
}

int32_t DialogResource::NewResLine(Ptr<DialogLine>& out)
{
    return Store(mResLines, NextLineID(), new DialogLine(this), out);
}

int32_t DialogResource::NewResText(Ptr<DialogText>& out, const String& name)
{
    return Store(mResTexts, NextTextID(), new DialogText(this, name), out);
}

// The copy functions share one contract: a null source returns 0 and leaves out untouched, and out
// itself may be null when the caller needs only the key.
int32_t DialogResource::AddResDialogCopy(const DialogDialog* source, Ptr<DialogDialog>* out)
{
    if (source == nullptr)
        return 0;
    const int32_t key = NextDialogID();
    // Built empty: the copy brings the source's branches, not a start branch of its own.
    auto* dialog = new DialogDialog();
    // The default constructor was not given the resource, so it is set before CopyFrom runs on the
    // dialog.
    dialog->mpResource = this;
    mResDialogs[key] = dialog;
    dialog->CopyFrom(*source);
    if (out != nullptr)
        *out = dialog;
    return key;
}

int32_t DialogResource::AddResBranchCopy(const DialogBranch* source, Ptr<DialogBranch>* out)
{
    if (source == nullptr)
        return 0;
    const int32_t key = NextBranchID();
    auto* branch = new DialogBranch(this);
    // Entered in the map before CopyFrom, so the branch can already be found under its key while
    // its contents are being copied.
    mResBranches[key] = branch;
    branch->CopyFrom(*source);
    if (out != nullptr)
        *out = branch;
    return key;
}

int32_t DialogResource::AddResItemCopy(const DialogItem* source, Ptr<DialogItem>* out)
{
    if (source == nullptr)
        return 0;
    const int32_t key = NextItemID();
    auto* item = new DialogItem(this);
    mResItems[key] = item;
    item->CopyFrom(*source);
    if (out != nullptr)
        *out = item;
    return key;
}

int32_t DialogResource::AddResExchangeCopy(const DialogExchange* source, Ptr<DialogExchange>* out)
{
    if (source == nullptr)
        return 0;
    const int32_t key = NextExchangeID();
    auto* exchange = new DialogExchange(this);
    mResExchanges[key] = exchange;
    exchange->CopyFrom(*source);
    if (out != nullptr)
        *out = exchange;
    return key;
}

int32_t DialogResource::AddResLineCopy(const DialogLine* source, Ptr<DialogLine>* out)
{
    if (source == nullptr)
        return 0;
    const int32_t key = NextLineID();
    auto* line = new DialogLine(this);
    mResLines[key] = line;
    line->CopyFrom(*source);
    // Set again after CopyFrom, so that the line names this resource whatever the copy left in the
    // field.
    line->mpResource = this;
    if (out != nullptr)
        *out = line;
    return key;
}

int32_t DialogResource::AddResTextCopy(const DialogText* source, Ptr<DialogText>* out)
{
    if (source == nullptr)
        return 0;
    const int32_t key = NextTextID();
    auto* text = new DialogText(this);
    mResTexts[key] = text;
    text->CopyFrom(*source);
    if (out != nullptr)
        *out = text;
    return key;
}

// False when the map has no such key, and then the top-level list is left alone too. topLevel is
// null for the kinds that have no such list: branches, exchanges and lines.
template <class T>
bool DialogResource::RemoveElement(DialogElementMap<T>& map, int32_t key, DArray<int32_t>* topLevel)
{
    const auto found = map.find(key);
    if (found == map.end())
        return false;
    // Read before the erase, which invalidates found. Erasing the entry does not free the element;
    // the delete below does.
    T* element = found->second.Get();
    map.erase(found);
    if (topLevel != nullptr)
        DialogKeys::Remove(*topLevel, key);
    if (element != nullptr) {
        // By now the element is out of the map and the top-level list, so nothing that runs while
        // its children are cleared can reach it by its key. The children must go first, while the
        // element still exists.
        element->ClearChildren();
        delete element;
    }
    return true;
}

bool DialogResource::RemoveResDialog(int32_t key)
{
    return RemoveElement(mResDialogs, key, &mDialogs);
}

bool DialogResource::RemoveResBranch(int32_t key)
{
    return RemoveElement(mResBranches, key, nullptr);
}

// Serves solo items and the items of branches alike, since both live in mResItems. Only mSoloItems
// is updated here, not the item lists of a branch.
bool DialogResource::RemoveResItem(int32_t key)
{
    return RemoveElement(mResItems, key, &mSoloItems);
}

bool DialogResource::RemoveResExchange(int32_t key)
{
    return RemoveElement(mResExchanges, key, nullptr);
}

bool DialogResource::RemoveResLine(int32_t key)
{
    return RemoveElement(mResLines, key, nullptr);
}

bool DialogResource::RemoveResText(int32_t key)
{
    return RemoveElement(mResTexts, key, &mTexts);
}

bool DialogResource::MoveInList(DArray<int32_t>& list, int32_t key, bool bUp)
{
    // Key 0 stands for no element, the same value the copy functions return for a null source.
    if (key == 0)
        return false;
    return DialogKeys::SwapWithNeighbour(list, DialogKeys::IndexOf(list, key), bUp);
}

bool DialogResource::MoveDialog(const DialogDialog* dialog, bool bUp)
{
    return MoveInList(mDialogs, GetResDialogID(dialog), bUp);
}

bool DialogResource::MoveSoloItem(const DialogItem* item, bool bUp)
{
    return MoveInList(mSoloItems, GetResItemID(item), bUp);
}

bool DialogResource::MoveText(const DialogText* text, bool bUp)
{
    return MoveInList(mTexts, GetResTextID(text), bUp);
}

// The first kind that holds the uid settles the result: when its move returns false, the later
// kinds are not tried. Branches, exchanges and lines are not looked at, as they have no top-level
// list.
bool DialogResource::MoveTopLevel(uint32_t uid, bool bUp)
{
    if (Ptr<DialogDialog> dialog = FindResDialogByUID(uid))
        return MoveDialog(dialog.Get(), bUp);
    if (Ptr<DialogItem> item = FindResItemByUID(uid))
        return MoveSoloItem(item.Get(), bUp);
    if (Ptr<DialogText> text = FindResTextByUID(uid))
        return MoveText(text.Get(), bUp);
    return false;
}

// Each dialog and solo item starts from a fresh empty map, so no override carries over from one to
// the next. Only elements named in the two lists are visited directly; an item inside a branch is
// left to its dialog's call.
void DialogResource::RefreshActorStyleOverrides()
{
    for (int32_t key : mDialogs) {
        if (Ptr<DialogDialog> dialog = GetResDialog(key))
            dialog->ApplyActorStyleOverrides(ActorStyleMap());
    }
    for (int32_t key : mSoloItems) {
        if (Ptr<DialogItem> item = GetResItem(key))
            item->ApplyActorStyleOverrides(ActorStyleMap());
    }
}
