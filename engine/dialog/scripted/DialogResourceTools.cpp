// What a dialog resource offers the authoring tools and start-up: language-record bookkeeping
// over one resource or every "dlg" file, collections, the default property sets of the element
// kinds and the tool's preference file.
#include "dialog/scripted/DialogResource.h"

#include "app/preferences/ToolPreferenceFile.h"
#include "dialog/scripted/DialogBranch.h"
#include "dialog/scripted/DialogElementsMeta.h"
#include "dialog/scripted/DialogExchange.h"
#include "dialog/scripted/DialogItem.h"
#include "dialog/scripted/DialogLine.h"
#include "foundation/ConsoleLine.h"
#include "language/scripted/LanguageDatabase.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/FileSysBase.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"

namespace {

const char* const kChannel = "Dialog System";

// Runs f on every element of the six maps: dialogs, branches, items, exchanges, lines, texts,
// each in key order.
template <class F>
void ForEachElement(DialogResource& resource, F f)
{
    // Every map entry is dereferenced without a test, so the maps must never hold a null element.
    // The callback must not add or remove elements either, since that could upset the iteration.
    for (auto& [key, e] : resource.mResDialogs)
        f(static_cast<DialogBase&>(*e));
    for (auto& [key, e] : resource.mResBranches)
        f(static_cast<DialogBase&>(*e));
    for (auto& [key, e] : resource.mResItems)
        f(static_cast<DialogBase&>(*e));
    for (auto& [key, e] : resource.mResExchanges)
        f(static_cast<DialogBase&>(*e));
    for (auto& [key, e] : resource.mResLines)
        f(static_cast<DialogBase&>(*e));
    for (auto& [key, e] : resource.mResTexts)
        f(static_cast<DialogBase&>(*e));
}

// Appends in order of first sight. The test runs against the growing list, so repeats inside found
// are dropped too: ids {5, 7} with found {7, 9, 9} becomes {5, 7, 9}.
void AppendNew(DArray<int32_t>& ids, const DArray<int32_t>& found)
{
    for (int32_t id : found) {
        if (!ids.Contains(id))
            ids.Add(id);
    }
}

// Every language proxy an element and its records hold, through the element's own description.
template <class F>
void ForEachProxy(DialogResource& resource, F f)
{
    MetaClassDescription* proxyType = GetMetaClassDescription<LanguageResourceProxy>();
    ForEachElement(resource, [&](DialogBase& element) {
        // The set belongs to this one visit and has to be deleted at its end, or each element
        // would leak one. Being a set of addresses, it hands a proxy reached by two paths to f
        // once per element.
        MetaCollectTyped collector = StdSet::NewVoidPtrSet(proxyType);
        // Object and description both come from the element itself, so the members of its real
        // class are searched, not just those of DialogBase.
        Meta::PerformOperation(element.GetMetaObject(), element.GetMetaDescription(), nullptr, eMetaOp_CollectTyped,
                               &collector);
        if (collector.mpObjects != nullptr) {
            for (void* proxy : *collector.mpObjects)
                f(*static_cast<LanguageResourceProxy*>(proxy));
        }
        StdSet::DeleteVoidPtrSet(collector);
    });
}

// Every "dlg" of the directory chain that loads.
template <class F>
void ForEachResourceFile(F f)
{
    FileSysBase* fileSys = FileSysBase::Get();
    if (fileSys == nullptr)
        return;
    // Names are gathered in a set before anything loads, so a name found in several directories is
    // visited once.
    Set<String> names;
    fileSys->GetFileNames(names, String("*.*"));
    for (const String& name : names) {
        // The mask asks for every file, so this test alone picks out dialog files, whatever the
        // case of their extension.
        if (!name.Extension().EqualsNoCase("dlg"))
            continue;
        // The handle lasts for one pass of the loop, so f should not keep the resource's address.
        // A file that does not load is skipped silently.
        Handle<DialogResource> handle(name);
        if (DialogResource* resource = handle.GetObject())
            f(name, *resource);
    }
}

// Appends the rows of one item, exchange by exchange and line by line. The number is passed by
// reference so that the count runs on from item to item; a key with no item behind it leaves it
// unchanged.
void CollectItemRows(DialogResource& resource, int32_t itemKey, DCArray<String>& out, const ScriptRowOptions* options,
                     int32_t& number)
{
    Ptr<DialogItem> item = resource.GetResItem(itemKey);
    if (item == nullptr)
        return;
    for (int32_t i = 0; i < item->GetNumExchanges(); ++i) {
        Ptr<DialogExchange> exchange = item->GetExchange(i);
        if (exchange == nullptr)
            continue;
        for (int32_t l = 0; l < exchange->GetNumLines(); ++l) {
            Ptr<DialogLine> line = exchange->GetLine(l);
            if (line == nullptr)
                continue;
            String row;
            line->MakeScriptRow(row, number, 6, options);
            // The number moves on only when a row was made, so silent lines leave no gap: of three
            // lines starting at 10 where the second yields nothing, the rows get 10 and 20.
            if (row.Length() != 0) {
                out.AppendElement(row);
                number += 10;
            }
        }
    }
}

}  // namespace

// The list is added to, never cleared, which lets CollectAllLangResIDs pass the same one through
// many resources and still get each ID once.
void DialogResource::CollectLangResIDs(DArray<int32_t>& ids, bool bSkipSelf)
{
    ForEachElement(*this, [&](DialogBase& element) {
        DArray<int32_t> found;
        element.CollectLangResIDs(found, bSkipSelf, false);
        AppendNew(ids, found);
    });
}

void DialogResource::CountLangResIDs(Map<int32_t, int32_t>& counts)
{
    ForEachElement(*this, [&](DialogBase& element) { element.CountLangResIDs(counts, false, false); });
}

// Counts every ID of the resource to answer for one, so a caller with many IDs to ask about does
// better to call CountLangResIDs once and read the map.
int32_t DialogResource::CountLangResIDUses(int32_t id)
{
    Map<int32_t, int32_t> counts;
    CountLangResIDs(counts);
    const auto found = counts.find(id);
    return found != counts.end() ? found->second : 0;
}

// Only the references held by this resource change; the records in the language database are not
// touched. Replacing 12 by 40 turns proxies 12, 30, 12 into 40, 30, 40.
void DialogResource::ReplaceLangResID(int32_t oldID, int32_t newID)
{
    ForEachProxy(*this, [&](LanguageResourceProxy& proxy) {
        if (proxy.mLangID == oldID)
            proxy.mLangID = newID;
    });
}

void DialogResource::DetachAllLanguageResources()
{
    ForEachProxy(*this, [](LanguageResourceProxy& proxy) { proxy.Unlink(); });
}

bool DialogResource::ShareAllLanguageResources()
{
    DArray<int32_t> ids;
    CollectLangResIDs(ids, false);
    LanguageDatabase* database = LanguageDatabase::GetUsable(LanguageDatabase::GetGameLangDB());
    if (database == nullptr) {
        ConsoleLine(0, kChannel) << "DialogResource::ShareAllLanguageResources Error, unable to open language database";
        return false;
    }
    // An ID without a record is reported and passed over, and the rest are still marked. True
    // therefore means that the database could be opened, not that every ID was found in it.
    for (int32_t id : ids) {
        if (Ptr<LanguageResource> record = database->FindResource(id))
            record->SetShared(true);
        else
            ConsoleLine(0, kChannel) << "Warning, bad Language Resource ID: " << int(id)
                                     << " found in ShareAllLanguageResources";
    }
    return true;
}

void DialogResource::CollectAllLangResIDs(DArray<int32_t>& ids, bool bSkipSelf)
{
    ForEachResourceFile([&](const String&, DialogResource& resource) { resource.CollectLangResIDs(ids, bSkipSelf); });
}

void DialogResource::CountAllLangResIDs(Map<int32_t, int32_t>& counts)
{
    ForEachResourceFile([&](const String&, DialogResource& resource) { resource.CountLangResIDs(counts); });
}

void DialogResource::CollectLangResIDsByResource(Map<String, DArray<int32_t>>& byName, bool bSkipSelf)
{
    ForEachResourceFile([&](const String& name, DialogResource& resource) {
        // The entry is made even when the file turns out to hold no IDs. Clearing it makes a
        // repeated call replace the old list; otherwise IDs since removed from the file would
        // stay, as collecting only appends.
        DArray<int32_t>& ids = byName[name];
        ids.Clear();
        resource.CollectLangResIDs(ids, bSkipSelf);
    });
}

// Two passes fill the same collector: first what the resource's own description reaches, then each
// element of the six maps through its own description.
void DialogResource::CollectObjectsOfType(MetaCollectTyped& collector)
{
    Meta::CollectTypedDefault(this, GetMetaClassDescription<DialogResource>(), nullptr, &collector);
    ForEachElement(*this, [&](DialogBase& element) {
        Meta::PerformOperation(element.GetMetaObject(), element.GetMetaDescription(), nullptr, eMetaOp_CollectTyped,
                               &collector);
    });
}

void DialogResource::CollectExchangeChoreNames(Set<String>& names)
{
    for (const auto& [key, exchange] : mResExchanges) {
        // An exchange without a chore gives an empty name, which is left out; a chore used by
        // several exchanges appears once.
        const String name = exchange->mhChore.GetObjectName();
        if (name.Length() != 0)
            names.insert(name);
    }
}

// Writes rows in script order: dialogs as listed, in each of their branches the enter items, main
// items and exit items, then the solo items at the end. One number runs through all of it, so if
// the branches give three rows (10, 20, 30), the first solo row is 40. Keys that resolve to
// nothing are skipped, and an item listed twice is written twice.
void DialogResource::CollectScriptRows(DCArray<String>& out, const ScriptRowOptions* options)
{
    int32_t number = 10;
    for (int32_t dialogKey : mDialogs) {
        Ptr<DialogDialog> dialog = GetResDialog(dialogKey);
        if (dialog == nullptr)
            continue;
        for (int32_t branchKey : dialog->mBranches) {
            Ptr<DialogBranch> branch = GetResBranch(branchKey);
            if (branch == nullptr)
                continue;
            for (int32_t key : branch->mEnterItems)
                CollectItemRows(*this, key, out, options, number);
            for (int32_t key : branch->mItems)
                CollectItemRows(*this, key, out, options, number);
            for (int32_t key : branch->mExitItems)
                CollectItemRows(*this, key, out, options, number);
        }
    }
    for (int32_t key : mSoloItems)
        CollectItemRows(*this, key, out, options, number);
}

void DialogResource::LoadDialogElementDefaults()
{
    CreateDialogDefaults();
    CreateBranchDefaults();
    CreateItemDefaults();
    CreateExchangeDefaults();
    CreateLineDefaults();
}

void DialogResource::FillDefaultToolPrefs(PropertySet& set)
{
    // The playback mode is stored as the enum's wrapper type, not a bare integer, so a reader has
    // to ask for that same type.
    DialogItem::EnumPlaybackMode mode{{}, DialogItem::EnumPlaybackMode::eSequentialLooping};
    set.SetKeyValue(Symbol("Default Item Playback Mode"), mode);
    set.SetKeyValue(Symbol("Default Branch Background Chore Persist Across Jumps"), true);
    set.SetKeyValue(Symbol("Dialog - Postfix Solo Items"), true);
    set.SetKeyValue(Symbol("Dialog - Postfix Text Items"), true);
    set.SetKeyValue(Symbol("Cut/Paste Between Editors Warning On"), true);
    set.SetKeyValue(Symbol("Suppress post-localization edit warning"), false);
}

bool DialogResource::WriteDefaultToolPrefs()
{
    // The filling function is handed over by address, which keeps the list of defaults in one
    // place; the writer's result is returned unchanged.
    return WriteToolPreferenceFile("tool_dialog.prop", &FillDefaultToolPrefs);
}
