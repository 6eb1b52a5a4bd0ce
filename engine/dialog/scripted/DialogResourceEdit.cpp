// The editing operations of a dialog resource: new and imported top-level elements, removals by
// name and id, removing what nothing refers to, and clearing the whole resource.
#include "dialog/scripted/DialogResource.h"

#include "dialog/scripted/DialogBranch.h"
#include "dialog/scripted/DialogExchange.h"
#include "dialog/scripted/DialogItem.h"
#include "dialog/scripted/DialogLine.h"
#include "dialog/scripted/DialogReferencedKeys.h"
#include "foundation/ConsoleLine.h"
#include "language/LanguagePrefs.h"
#include "resources/PropertySet.h"

#include <algorithm>
#include <vector>

namespace {

// Keeps the element maps and the three top-level lists in step while a resource is edited. Adding
// and importing settle the name first, then have an element made or copied under a new key, and
// append that key to the matching list. Removals by name or uid only look the element up and turn
// it back into its key; the RemoveRes methods do the work. RemoveUnreferenced sweeps from dialogs
// down to lines, then texts, since what counts as referenced at one level depends on the parents
// that survived the level above.
const char* const kResourceEditChannel = "Dialog System";

// Deletes the elements directly instead of through the RemoveRes methods, so no child keys are
// followed here. That is enough only because DeleteAllElements empties every map in turn.
template <class T>
void DeleteAll(DialogElementMap<T>& map)
{
    for (auto& [key, element] : map) {
        T* doomed = element.Get();
        // The entry is null before the destructor runs, so a lookup of this key in the meantime
        // gives null and not a half-destroyed element.
        element = nullptr;
        delete doomed;
    }
    map.clear();
}

// A missing preference counts as true.
bool PrefOrTrue(const char* key)
{
    Handle<PropertySet> prefs = LanguagePrefs::GetPrefs();
    PropertySet* set = prefs.GetObject();
    bool value = true;
    // A failed lookup sets the value again, so the answer does not depend on what GetKeyValue left
    // in it.
    if (set != nullptr && !set->GetKeyValue(Symbol(key), value))
        value = true;
    return value;
}

}  // namespace

Ptr<DialogDialog> DialogResource::AddNewDialog()
{
    // Chosen before the dialog exists, so the search cannot meet the new element itself.
    const String name = DialogKeys::FirstFreeNumbered("dialog ", [this](const String& n) { return FindDialog(n) != nullptr; });
    Ptr<DialogDialog> dialog;
    const int32_t key = NewResDialog(dialog);
    // NewResDialog takes no name, unlike its item and text counterparts, so the name is set here.
    dialog->mName = name;
    mDialogs.Add(key);
    return dialog;
}

Ptr<DialogItem> DialogResource::AddNewSoloItem()
{
    // The false asks for inactive solo items too, so their names also count as taken.
    const String name =
        DialogKeys::FirstFreeNumbered("item ", [this](const String& n) { return FindSoloItem(n, false) != nullptr; });
    Ptr<DialogItem> item;
    mSoloItems.Add(NewResItem(item, name));
    return item;
}

Ptr<DialogText> DialogResource::AddNewText()
{
    const String name = DialogKeys::FirstFreeNumbered("text ", [this](const String& n) { return FindText(n) != nullptr; });
    Ptr<DialogText> text;
    mTexts.Add(NewResText(text, name));
    return text;
}

Ptr<DialogDialog> DialogResource::ImportDialog(const DialogDialog* source)
{
    // Without a source the copy call makes nothing and returns 0: that key would land in the list
    // and the null copy would be dereferenced below.
    if (source == nullptr)
        return Ptr<DialogDialog>();
    // If the source's name and that name followed by 1 are both taken, the copy gets the name
    // followed by 2.
    const String name =
        DialogKeys::FirstFreeDuplicate(source->mName, [this](const String& n) { return FindDialog(n) != nullptr; });
    Ptr<DialogDialog> copy;
    mDialogs.Add(AddResDialogCopy(source, &copy));
    // Set after copying, so it replaces whatever name the copy call gave the element.
    copy->mName = name;
    return copy;
}

Ptr<DialogItem> DialogResource::ImportSoloItem(const DialogItem* source)
{
    if (source == nullptr)
        return Ptr<DialogItem>();
    String name = source->mName;
    // When the preference is false, several solo items can share a name, and RemoveSoloItem then
    // takes away one of them per call.
    if (PrefOrTrue("Dialog - Postfix Solo Items"))
        name = DialogKeys::FirstFreeDuplicate(name, [this](const String& n) { return FindSoloItem(n, false) != nullptr; });
    Ptr<DialogItem> copy;
    mSoloItems.Add(AddResItemCopy(source, &copy));
    copy->mName = name;
    return copy;
}

Ptr<DialogText> DialogResource::ImportText(const DialogText* source)
{
    if (source == nullptr)
        return Ptr<DialogText>();
    String name = source->mName;
    // Asked on each import, so a changed preference applies from the next one on.
    if (PrefOrTrue("Dialog - Postfix Text Items"))
        name = DialogKeys::FirstFreeDuplicate(name, [this](const String& n) { return FindText(n) != nullptr; });
    Ptr<DialogText> copy;
    mTexts.Add(AddResTextCopy(source, &copy));
    copy->mName = name;
    return copy;
}

void DialogResource::RemoveDialog(const String& name)
{
    // An unknown name is silently ignored. The key comes from a walk over the map comparing
    // pointers.
    if (Ptr<DialogDialog> dialog = FindDialog(name))
        RemoveResDialog(GetResDialogID(dialog.Get()));
}

void DialogResource::RemoveDialogByUID(uint32_t uid)
{
    if (Ptr<DialogDialog> dialog = FindResDialogByUID(uid))
        RemoveResDialog(GetResDialogID(dialog.Get()));
}

void DialogResource::RemoveSoloItem(const String& name)
{
    if (Ptr<DialogItem> item = FindSoloItem(name, false))
        RemoveResItem(GetResItemID(item.Get()));
}

void DialogResource::RemoveItemByUID(uint32_t uid)
{
    // Searches the map of all items, so this also reaches an item that belongs to a branch, not
    // just solo items.
    if (Ptr<DialogItem> item = FindResItemByUID(uid))
        RemoveResItem(GetResItemID(item.Get()));
}

void DialogResource::RemoveText(const String& name)
{
    if (Ptr<DialogText> text = FindText(name))
        RemoveResText(GetResTextID(text.Get()));
}

// Runs before every write, and after a read that found an element nobody names. Example: branch 3
// is named by no dialog and is the only one naming item 5. The branch step removes 3, and the item
// step builds its list from the branches left, so 5 does not count as referenced through 3.
void DialogResource::RemoveUnreferenced()
{
    // Each step gathers what the elements left by the steps before it refer to, once, so a
    // candidate is never checked against every parent. Its candidates are all found before the
    // first removal; an earlier removal of the step may have taken one with its parent's subtree.
    auto removeUnlisted = [this](auto& map, DialogReferencedKeys& referenced, auto describe, auto remove) {
        for (int32_t key : referenced.Unreferenced(map)) {
            const auto found = map.find(key);
            if (found == map.end() || found->second == nullptr)
                continue;
            {
                // The description has to come before the removal, because it reads the element
                // that is about to go.
                ConsoleLine line(0, kResourceEditChannel);
                describe(line, *found->second);
                line << " from resource " << mResourceName.c_str();
            }
            (this->*remove)(key);
        }
    };
    {
        DialogReferencedKeys referenced(mResDialogs);
        referenced.AddAll(mDialogs);
        removeUnlisted(mResDialogs, referenced,
                       [](ConsoleLine& line, DialogDialog& d) { line << "Removing unreferenced dialog " << d.mName.c_str(); },
                       &DialogResource::RemoveResDialog);
    }
    {
        DialogReferencedKeys referenced(mResBranches);
        for (const auto& [key, dialog] : mResDialogs)
            referenced.AddAll(dialog->mBranches);
        removeUnlisted(mResBranches, referenced,
                       [](ConsoleLine& line, DialogBranch& b) {
                           line << "Removing unreferenced dialog branch " << b.mName.c_str();
                       },
                       &DialogResource::RemoveResBranch);
    }
    {
        DialogReferencedKeys referenced(mResItems);
        // Solo items need no branch to name them; without this list each write would delete them.
        referenced.AddAll(mSoloItems);
        for (const auto& [key, branch] : mResBranches) {
            referenced.AddAll(branch->mItems);
            // Enter and exit items live in the same map as ordinary ones, so leaving out either
            // list would remove items still in use.
            referenced.AddAll(branch->mEnterItems);
            referenced.AddAll(branch->mExitItems);
        }
        removeUnlisted(mResItems, referenced,
                       [](ConsoleLine& line, DialogItem& i) { line << "Removing unreferenced dialog item " << i.mName.c_str(); },
                       &DialogResource::RemoveResItem);
    }
    {
        DialogReferencedKeys referenced(mResExchanges);
        for (const auto& [key, item] : mResItems)
            referenced.AddAll(item->mExchanges);
        removeUnlisted(mResExchanges, referenced,
                       [](ConsoleLine& line, DialogExchange&) { line << "Removing unreferenced dialog exchange"; },
                       &DialogResource::RemoveResExchange);
    }
    {
        DialogReferencedKeys referenced(mResLines);
        for (const auto& [key, exchange] : mResExchanges) {
            for (const DialogExchange::ExchangeElem& elem : exchange->mElems) {
                // Only for this type is mID taken as a line's key; another type's id could equal
                // an unrelated line's key and keep that line alive.
                if (elem.mType == DialogExchange::eElemLine)
                    referenced.Add(elem.mID);
            }
        }
        removeUnlisted(mResLines, referenced,
                       [](ConsoleLine& line, DialogLine& l) {
                           // The text comes from the language proxy, so a reader has to finish its
                           // proxies before it calls this function.
                           line << "Removing unreferenced dialog line " << l.mLangResProxy.GetText(true).c_str();
                       },
                       &DialogResource::RemoveResLine);
    }
    DialogReferencedKeys referenced(mResTexts);
    referenced.AddAll(mTexts);
    removeUnlisted(mResTexts, referenced,
                   [](ConsoleLine& line, DialogText& t) { line << "Removing unreferenced text " << t.mName.c_str(); },
                   &DialogResource::RemoveResText);
}

// Reading a file starts with this, and its insertion at the end of each map relies on the maps
// being empty. The key counters keep their values: with miNextDialogID at 5, the next dialog key
// is 5.
void DialogResource::DeleteAllElements()
{
    DeleteAll(mResDialogs);
    DeleteAll(mResBranches);
    DeleteAll(mResItems);
    DeleteAll(mResExchanges);
    DeleteAll(mResLines);
    DeleteAll(mResTexts);
    // Keys of deleted elements would be found by every lookup that follows.
    mDialogs.Clear();
    mSoloItems.Clear();
    mTexts.Clear();
}

Ptr<DialogDialog> DialogResource::FindDialogByTaskID(uint32_t taskID) const
{
    // Walks in key order, so the lowest key wins when several dialogs carry the same task id.
    for (const auto& [key, dialog] : mResDialogs) {
        if (dialog != nullptr && uint32_t(dialog->mTaskID) == taskID)
            return dialog;
    }
    return Ptr<DialogDialog>();
}

Ptr<DialogItem> DialogResource::FindItemByTaskID(uint32_t taskID) const
{
    // Covers items under branches as well as solo items.
    for (const auto& [key, item] : mResItems) {
        if (item != nullptr && uint32_t(item->mTaskID) == taskID)
            return item;
    }
    return Ptr<DialogItem>();
}

void DialogResource::RefreshActorStyles()
{
    RefreshActorStyleOverrides();
    for (int32_t key : mDialogs) {
        // A listed key that the map does not hold gives null and is passed over.
        if (Ptr<DialogDialog> dialog = GetResDialog(key))
            dialog->RefreshActorStyles(false);
    }
    for (int32_t key : mSoloItems) {
        if (Ptr<DialogItem> item = GetResItem(key))
            item->RefreshActorStyles(false);
    }
}

String DialogResource::ReplaceFirst(String& text, const String& what, const String& with)
{
    const std::string_view view = text.View();
    // Searching for an empty string would match at 0 and put the replacement in front of the text,
    // so an empty one counts as absent.
    const size_t at = what.Length() == 0 ? std::string_view::npos : view.find(what.View());
    if (at != std::string_view::npos) {
        // Replacing "-" with "+" in "a-b-c" finds it at 1 and joins "a", "+" and "b-c" into
        // "a+b-c". The result is built apart because view looks into text's own storage, which the
        // assignment replaces.
        std::string replaced(view.substr(0, at));
        replaced.append(with.View());
        replaced.append(view.substr(at + what.Length()));
        text = String(std::string_view(replaced));
    }
    return text;
}
