/*
 * Edits, copies and questions one dialog item, and builds the default property sets of the element
 * kinds. An item holds its exchanges as integer keys into its resource, so reaching one means a
 * lookup through mpResource that can come back null; the loops here skip such a key. Adding or
 * removing an exchange therefore touches two places, the key list and the resource, which have to
 * stay in step. The Create functions each hand one new set to the object cache.
 */
#include "dialog/scripted/DialogItem.h"

#include "dialog/scripted/DialogElementsMeta.h"
#include "dialog/scripted/DialogParentUIDs.h"
#include "dialog/scripted/DialogExchange.h"
#include "dialog/scripted/DialogResource.h"
#include "dialog/scripted/DialogItemInstance.h"
#include "language/LanguagePrefs.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaOperations.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

namespace {

// "item " followed at once by a digit 1 to 9, anywhere in the lower-cased name: a name a branch
// made up rather than one an author chose.
bool IsMadeUpName(const String& name)
{
    // Example: "Key Item 12" is lowered to "key item 12", "item " is found at 4, and the '1' at 9
    // makes it true. "Item 0" and "Item A" give false.
    const String lower = name.ToLowerCopy();
    for (uint32_t at = lower.Find("item "); at != String::npos; at = lower.Find("item ", at + 1)) {
        const uint32_t digit = at + 5;
        if (digit < lower.Length() && lower[digit] >= '1' && lower[digit] <= '9')
            return true;
    }
    return false;
}

// Takes over the set: it ends up in the cache or is deleted here, so the caller must not use it
// afterwards.
void AddDefaultSet(const char* name, PropertySet* set)
{
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (cache == nullptr) {
        GetMetaClassDescription<PropertySet>()->Delete(set);
        return;
    }
    Ptr<HandleObjectInfo> entry = cache->AddCachedObject(String(name), set);
    // A set of that name is cached already: the new one would have nobody to own it.
    if (entry == nullptr || entry->GetObject() != set)
        GetMetaClassDescription<PropertySet>()->Delete(set);
    // The mark goes on whichever set is cached under the name, an older one included.
    if (entry != nullptr)
        entry->SetNonPurgable(true);
}

// Made through the class description, and AddDefaultSet deletes through it as well. The result can
// be null, which the callers check.
PropertySet* NewSet()
{
    return static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
}

}  // namespace

// Only this constructor consults the language preferences; an item made by the default one keeps
// mode 0, sequential looping, as does this one when no usable preference is found.
DialogItem::DialogItem(DialogResource* resource, const String& name) : DialogBase(resource), mName(name)
{
    mDialogElemType = eItem;
    Handle<PropertySet> prefs = LanguagePrefs::GetPrefs();
    if (PropertySet* set = prefs.GetObject()) {
        // Only a value stored as a playback mode counts; a number or a name is not converted.
        MetaClassDescription* modeType = GetMetaClassDescription<EnumPlaybackMode>();
        PropertySet::KeyInfo* info = set->GetKeyInfo(Symbol("Default Item Playback Mode"), false, true);
        if (info != nullptr && !info->IsRemovalPending() && info->GetValueType() == modeType &&
            info->GetValue() != nullptr)
            mPlaybackMode.mVal = static_cast<const EnumPlaybackMode*>(info->GetValue())->mVal;
    }
}

void DialogItem::CopyFrom(const DialogItem& other)
{
    if (&other == this)
        return;
    // The old exchanges go first, out of the resource as well as the list, so that the list built
    // below holds nothing but the copies.
    ClearChildren();
    CopyBaseFrom(other);
    mDialogElemType = eItem;
    mName = other.mName;
    mPlaybackMode = other.mPlaybackMode;
    mExitTrigger = other.mExitTrigger;
    mEnterScript = other.mEnterScript;
    mExitScript = other.mExitScript;
    mBranchLink = other.mBranchLink;
    mbSpoken = other.mbSpoken;
    mbAllowAutoActing = other.mbAllowAutoActing;
    mbCutscene = other.mbCutscene;
    mbResetCurExchangeOnBranchReEntry = other.mbResetCurExchangeOnBranchReEntry;
    mhTexture = other.mhTexture;
    mbFallbackModeOn = other.mbFallbackModeOn;
    mFallbackInput = other.mFallbackInput;
    mDispTextProxy = other.mDispTextProxy;
    if (mpResource == nullptr || other.mpResource == nullptr)
        return;
    for (int32_t key : other.mExchanges) {
        Ptr<DialogExchange> source = other.mpResource->GetResExchange(key);
        if (source == nullptr)
            continue;
        Ptr<DialogExchange> copy;
        // Each exchange is copied into this item's own resource under a new key, so the two items
        // do not share one. A failed lookup or copy (key 0) is passed over, and this item then has
        // fewer exchanges than the source.
        const int32_t made = mpResource->AddResExchangeCopy(source.Get(), &copy);
        if (made == 0)
            continue;
        mExchanges.Add(made);
        copy->mParentUID = mUID;
    }
}

Handle<PropertySet> DialogItem::GetDefaultProps()
{
    return Handle<PropertySet>(String("Default_Dialog_Item.prop"));
}

void DialogItem::ClearChildren()
{
    // Shortens the list before the resource removes the exchange, so the list no longer names a
    // key whose exchange is going away. Without a resource the keys are simply dropped.
    while (mExchanges.GetSize() > 0) {
        const int32_t key = mExchanges[mExchanges.GetSize() - 1];
        --mExchanges.mSize;
        if (mpResource != nullptr)
            mpResource->RemoveResExchange(key);
    }
}

void DialogItem::CollectLangResIDs(DArray<int32_t>& ids, bool bSkipSelf, bool bRecurse)
{
    // bSkipSelf is passed down unchanged, so the exchanges are asked to leave out their own text
    // too. Duplicate ids are not filtered here.
    if (!bSkipSelf && mDispTextProxy.HasRecord())
        ids.Add(mDispTextProxy.GetLangID());
    if (!bRecurse)
        return;
    for (int32_t i = 0; i < mExchanges.GetSize(); ++i) {
        if (Ptr<DialogExchange> exchange = GetExchange(i))
            exchange->CollectLangResIDs(ids, bSkipSelf, bRecurse);
    }
}

void DialogItem::CountLangResIDs(LangResIDCounts& counts, bool bSkipSelf, bool bRecurse)
{
    if (!bSkipSelf && mDispTextProxy.HasRecord())
        ++counts[mDispTextProxy.GetLangID()];
    if (!bRecurse)
        return;
    for (int32_t i = 0; i < mExchanges.GetSize(); ++i) {
        if (Ptr<DialogExchange> exchange = GetExchange(i))
            exchange->CountLangResIDs(counts, bSkipSelf, bRecurse);
    }
}

String DialogItem::GetDisplayName(bool bRefresh)
{
    Ptr<DialogExchange> first = GetExchange(0);
    // The first usable text wins: a name an author chose, the item's display text, the first
    // exchange's display text, that exchange's first line, and last the made-up name after all. An
    // item named "Item 3" with the display text "Ask about the map" is shown by that text.
    if (mName.Length() > 0 && !IsMadeUpName(mName))
        return mName;
    String text = mDispTextProxy.GetText(bRefresh);
    if (text.Length() > 0)
        return text;
    if (first != nullptr) {
        text = first->mDispTextProxy.GetText(bRefresh);
        if (text.Length() > 0)
            return text;
        if (first->GetNumLines() > 0) {
            Ptr<DialogLine> line = first->GetLine(0);
            return line != nullptr ? line->mLangResProxy.GetText(bRefresh) : String();
        }
    }
    return mName;
}

void DialogItem::ApplyActorStyleOverrides(const ActorStyleMap& inherited)
{
    ActorStyleMap effective;
    MakeEffectiveStyleMap(inherited, effective);
    for (int32_t i = 0; i < mExchanges.GetSize(); ++i) {
        if (Ptr<DialogExchange> exchange = GetExchange(i))
            exchange->ApplyActorStyleOverrides(effective);
    }
}

bool DialogItem::IsAvailable()
{
    // A temporary instance of the item decides, as it would if it played the item now.
    DialogItemInstance probe(Ptr<DialogItem>(this), String(), -1, 0);
    // Asking can have effects: IsPlayable may move the current exchange on or hide a die-off item,
    // in whatever state set the probe uses.
    return probe.IsPlayable();
}

bool DialogItem::HasValidUIDs()
{
    if (mUID == 0u)
        return false;
    for (int32_t i = 0; i < mExchanges.GetSize(); ++i) {
        Ptr<DialogExchange> exchange = GetExchange(i);
        if (exchange != nullptr && !exchange->HasValidUIDs())
            return false;
    }
    return true;
}

bool DialogItem::MoveChild(int32_t id, bool bUp)
{
    // The id is the exchange's key in the resource, not its position. True says the key was found,
    // whether or not there was a neighbour to swap with.
    const int32_t index = DialogKeys::IndexOf(mExchanges, id);
    if (index < 0 || mpResource == nullptr)
        return false;
    DialogKeys::SwapWithNeighbour(mExchanges, index, bUp);
    return true;
}

int32_t DialogItem::GetID()
{
    return mpResource != nullptr ? mpResource->GetResItemID(this) : 0;
}

void DialogItem::PropagateParentUIDs()
{
    if (mpResource != nullptr)
        DialogParentUIDWalk(*mpResource).FromItem(*this);
}

MetaClassDescription* DialogItem::GetMetaDescription()
{
    return GetMetaClassDescription<DialogItem>();
}

Ptr<DialogExchange> DialogItem::GetExchange(int32_t index) const
{
    if (index < 0 || index >= mExchanges.GetSize() || mpResource == nullptr)
        return Ptr<DialogExchange>();
    return mpResource->GetResExchange(mExchanges[index]);
}

int32_t DialogItem::IndexOfExchange(const DialogExchange* exchange) const
{
    if (exchange == nullptr)
        return -1;
    for (int32_t i = 0; i < mExchanges.GetSize(); ++i) {
        if (GetExchange(i).Get() == exchange)
            return i;
    }
    return -1;
}

Ptr<DialogExchange> DialogItem::AddNewExchange()
{
    Ptr<DialogExchange> exchange;
    const int32_t key = mpResource != nullptr ? mpResource->NewResExchange(exchange) : 0;
    if (key == 0 || exchange == nullptr)
        return Ptr<DialogExchange>();
    exchange->mParentUID = mUID;
    mExchanges.Add(key);
    return exchange;
}

Ptr<DialogExchange> DialogItem::AddExchangeCopy(const DialogExchange* source)
{
    if (source == nullptr)
        return Ptr<DialogExchange>();
    Ptr<DialogExchange> exchange = AddNewExchange();
    if (exchange != nullptr) {
        exchange->CopyFrom(*source);
        // Set again after CopyFrom, so that the parent is this item whatever the source carried.
        exchange->mParentUID = mUID;
    }
    return exchange;
}

bool DialogItem::RemoveExchange(const DialogExchange* exchange)
{
    // An exchange that is not in this item gives index -1, which RemoveExchangeAt refuses.
    return RemoveExchangeAt(IndexOfExchange(exchange));
}

bool DialogItem::RemoveExchangeAt(int32_t index)
{
    if (index < 0 || index >= mExchanges.GetSize())
        return false;
    const int32_t key = mExchanges[index];
    DialogKeys::RemoveAt(mExchanges, index);
    // The key has left the list by now, so false here can also mean that the list alone changed.
    return mpResource != nullptr && mpResource->RemoveResExchange(key);
}

bool DialogItem::RemoveLastExchange()
{
    return RemoveExchangeAt(mExchanges.GetSize() - 1);
}

bool DialogItem::MoveExchange(const DialogExchange* exchange, bool bUp)
{
    return DialogKeys::SwapWithNeighbour(mExchanges, IndexOfExchange(exchange), bUp);
}

int DialogItem::MetaOperation_CollectTyped(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                           void* userData)
{
    auto& item = *static_cast<DialogItem*>(object);
    // The list holds plain integers, so the exchanges have to be visited by hand below. One that
    // fails makes the whole result a failure, yet those after it are still visited.
    int result = Meta::CollectTypedDefault(object, type, member, userData);
    if (!DialogMeta::CollectDescends(userData))
        return result;
    for (int32_t i = 0; i < item.mExchanges.GetSize(); ++i) {
        Ptr<DialogExchange> exchange = item.GetExchange(i);
        if (exchange != nullptr && Meta::PerformOperation(exchange.Get(), exchange->GetMetaDescription(), nullptr,
                                                          eMetaOp_CollectTyped, userData) == eMetaOp_Fail)
            result = eMetaOp_Fail;
    }
    return result;
}

void CreateItemDefaults()
{
    PropertySet* set = NewSet();
    if (set == nullptr)
        return;
    // DialogItemInstance reads and writes these same key names, so both places must change
    // together. The values describe an item not played yet: visible, at its first exchange, none
    // heard.
    set->SetKeyValue(Symbol("dlg visible"), true);
    set->SetKeyValue(Symbol("dlg current exchange index"), int32_t(0));
    set->SetKeyValue(Symbol("dlg visited"), false);
    set->SetKeyValue(Symbol("dlg used exchange IDs"), DCArray<ULong32>());
    AddDefaultSet("Default_Dialog_Item.prop", set);
}

void CreateDialogDefaults()
{
    if (PropertySet* set = NewSet())
        AddDefaultSet("Default_Dialog_Dialog.prop", set);
}

void CreateBranchDefaults()
{
    if (PropertySet* set = NewSet())
        AddDefaultSet("Default_Dialog_Branch.prop", set);
}

void CreateExchangeDefaults()
{
    if (PropertySet* set = NewSet())
        AddDefaultSet("Default_Dialog_Exchange.prop", set);
}

void CreateLineDefaults()
{
    if (PropertySet* set = NewSet())
        AddDefaultSet("Default_Dialog_Line.prop", set);
}
