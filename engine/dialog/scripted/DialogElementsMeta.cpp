/*
 * Builds the runtime descriptions through which scripted-dialog elements can be made, deleted,
 * serialised and collected by code that does not name their C++ types. Each InitMetaDescription
 * fills a static table with member names, offsets and type getters, links it into the description
 * it is given and, for the elements, installs their operations. GetObjectOperations supplies the
 * matching create, destroy and cast functions, stamped out per type by the templates at the top. A
 * static object hands RegisterDialogElementTypes to the registration system. Dialogs, branches and
 * items list their children as integer ids, so the member tables alone do not lead to the child
 * objects.
 */
#include "dialog/scripted/DialogElementsMeta.h"

#include "dialog/NoteCollectionMeta.h"
#include "language/scripted/LegacyLanguageMeta.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaDArray.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"

namespace {

// The offset of the Base part inside Host, measured on raw storage.
template <class Host, class Base>
size_t BaseOffset()
{
    // The storage has Host's size and alignment, but no Host is constructed in it. The cast below
    // only adjusts the pointer by a fixed amount, so the distance from the start of the storage is
    // the offset. That holds as long as Base is not a virtual base, which would need a live object
    // to be found.
    alignas(Host) unsigned char storage[sizeof(Host)];
    Host* host = reinterpret_cast<Host*>(storage);
    return size_t(reinterpret_cast<unsigned char*>(static_cast<Base*>(host)) - storage);
}

// Describes the DialogBase part of T. The element tables below put it in slot 0, ahead of T's own
// members. The offset is measured because a base part need not sit at offset 0 once a class has
// other bases.
template <class T>
void InitBaseMember(MetaMemberDescription& member)
{
    Meta::InitMember(member, "Baseclass_DialogBase", BaseOffset<T, DialogBase>(), MemberFlag_BaseClass,
                     &GetMetaClassDescription<DialogBase>);
}

// An element's own description and object, whatever description it was reached through.
void CastElement(void** object, MetaClassDescription** description)
{
    // The void pointer is read as a DialogBase, so it must be the address of that part of the
    // element. The element is kept in a local, so both answers come from it even though *object is
    // overwritten. A null object leaves both outputs as they were.
    auto* element = static_cast<DialogBase*>(*object);
    if (element == nullptr)
        return;
    *description = element->GetMetaDescription();
    *object = element->GetMetaObject();
}

// Through the element's own new and delete, so an element made here may be deleted by a resource
// and the other way round (both take the pool of its kind).
template <class T>
void* NewElement()
{
    // With the noexcept operator new of ZARN_DIALOG_ELEMENT_ALLOCATION, running out of memory
    // makes this expression yield null without running the constructor, so the result has to be
    // tested.
    return new T();
}
template <class T>
void DeleteElement(void* object)
{
    // The cast from void* adjusts nothing, so the address must be that of the T itself, as
    // NewElement returned it, and not that of a base part at another offset. Deleting null does
    // nothing.
    delete static_cast<T*>(object);
}

// There is one table per element type. It is a constant with static storage, so the returned
// pointer stays good for the whole run and does not depend on which caller comes first.
template <class T>
const MetaClassOperations* ElementOperations()
{
    // The entries are positional and must follow the field order of MetaClassOperations; the
    // fourth is left null for the elements.
    static constexpr MetaClassOperations sOperations{&NewElement<T>, &DeleteElement<T>,
                                                     &MetaDetail::ConstructObject<T>, nullptr,
                                                     &MetaDetail::DestroyObject<T>, &CastElement};
    return &sOperations;
}

// The operation that dialogs, branches, items, exchanges and texts answer with success alone.
constexpr int32_t kOperation4 = 4;

// Passes the request on to T's own collect function and returns its result unchanged. For
// DialogExchange, that function runs the default collection on the exchange and then, if
// CollectDescends allows it, repeats the operation on the lines it can find.
template <class T>
int CollectChildren(void* object, MetaClassDescription* type, MetaMemberDescription* member, void* userData)
{
    return T::MetaOperation_CollectTyped(object, type, member, userData);
}

// The descriptions returned here are dropped, because asking for them is the whole point. A new
// element type needs its own call in this list to be requested along with the Dialog group.
void RegisterDialogElementTypes()
{
    GetMetaClassDescription<DialogBase>();
    GetMetaClassDescription<DialogLine>();
    GetMetaClassDescription<DialogText>();
    GetMetaClassDescription<DialogExchange>();
    GetMetaClassDescription<DialogItem>();
    GetMetaClassDescription<DialogBranch>();
    GetMetaClassDescription<DialogDialog>();
    GetMetaClassDescription<DialogExchange::ExchangeElem>();
    GetMetaClassDescription<DArray<DialogExchange::ExchangeElem>>();
    GetMetaClassDescription<DArray<bool>>();
    GetMetaClassDescription<DArray<int32_t>>();
    GetMetaClassDescription<DialogItem::EnumPlaybackMode>();
    GetMetaClassDescription<DCArray<StyleGuideRef>>();
    GetMetaClassDescription<Handle<StyleGuide>>();
    GetMetaClassDescription<NoteCollection>();
}

// Its constructor runs during static initialisation and receives the address of the function
// above. Nothing else in this file names the object, so being constructed is all it has to do.
MetaTypeRegistration sDialogElementTypes(MetaTypeGroup::Dialog, &RegisterDialogElementTypes);

}  // namespace

// A null request means no descent. Otherwise userData must point to a MetaCollectTyped, as the
// cast is unchecked. Just the lowest bit of mWord decides: 1 and 3 descend, 0 and 2 do not.
bool DialogMeta::CollectDescends(void* userData)
{
    return userData != nullptr && (static_cast<MetaCollectTyped*>(userData)->mWord & 1) != 0;
}

// Only the cast is filled in, so this table gives no way to make or destroy a bare DialogBase. An
// element reached through the base description is first resolved by CastElement to its own
// description and object.
const MetaClassOperations* MetaType<DialogBase>::GetObjectOperations()
{
    static constexpr MetaClassOperations sOperations{nullptr, nullptr, nullptr, nullptr, nullptr, &CastElement};
    return &sOperations;
}

// The six element types embed this description through their slot 0, so a member added or changed
// here shows up in each of them.
void MetaType<DialogBase>::InitMetaDescription(MetaClassDescription& d)
{
    using B = DialogBase;
    // Static, so the entries are still there after the call for the description they are linked
    // into. The bound has to match the indices used: a ninth member needs a bound of 9 and goes
    // into sMembers[8].
    static MetaMemberDescription sMembers[8];
    Meta::InitMember(sMembers[0], "mDialogElemType", Meta::OffsetInStorage(&B::mDialogElemType),
                     MemberFlag_EnumInt, &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[1], "mUID", Meta::OffsetInStorage(&B::mUID), 0, &GetMetaClassDescription<ULong32>);
    Meta::InitMember(sMembers[2], "mhBackgroundChore", Meta::OffsetInStorage(&B::mhBackgroundChore), 0,
                     &GetMetaClassDescription<Handle<Chore>>);
    Meta::InitMember(sMembers[3], "mbHasStyleGuides", Meta::OffsetInStorage(&B::mbHasStyleGuides), 0,
                     &GetMetaClassDescription<bool>);
    Meta::InitMember(sMembers[4], "mDependentVisBranch", Meta::OffsetInStorage(&B::mDependentVisBranch), 0,
                     &GetMetaClassDescription<String>);
    Meta::InitMember(sMembers[5], "mDescriptiveName", Meta::OffsetInStorage(&B::mDescriptiveName), 0,
                     &GetMetaClassDescription<String>);
    Meta::InitMember(sMembers[6], "mFlags", Meta::OffsetInStorage(&B::mFlags), 0,
                     &GetMetaClassDescription<Flags>);
    Meta::InitMember(sMembers[7], "mTaskID", Meta::OffsetInStorage(&B::mTaskID), 0,
                     &GetMetaClassDescription<ULong32>);
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &DialogBase::MetaOperation_Serialize, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
    // The read hooks are set on the base description alone; none of the element descriptions below
    // sets any.
    Meta::SetMemberReadHooks(d, DialogBase::GetMemberReadHooks());
}

const MetaClassOperations* MetaType<DialogLine>::GetObjectOperations()
{
    return ElementOperations<DialogLine>();
}

// A line is a leaf with no child elements, so its table has no collect entry, unlike those of
// exchanges, items, branches and dialogs.
void MetaType<DialogLine>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[2];
    InitBaseMember<DialogLine>(sMembers[0]);
    Meta::InitMember(sMembers[1], "mLangResProxy", Meta::OffsetInStorage(&DialogLine::mLangResProxy), 0,
                     &GetMetaClassDescription<LanguageResourceProxy>);
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &Meta::MetaOperation_SerializeDefault, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

const MetaClassOperations* MetaType<DialogText>::GetObjectOperations()
{
    return ElementOperations<DialogText>();
}

// Unlike a line, a text installs no serialise entry; its one operation is the fixed answer to
// number 4.
void MetaType<DialogText>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[3];
    InitBaseMember<DialogText>(sMembers[0]);
    Meta::InitMember(sMembers[1], "mName", Meta::OffsetInStorage(&DialogText::mName), 0,
                     &GetMetaClassDescription<String>);
    Meta::InitMember(sMembers[2], "mLangResProxy", Meta::OffsetInStorage(&DialogText::mLangResProxy), 0,
                     &GetMetaClassDescription<LanguageResourceProxy>);
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {kOperation4, &Meta::MetaOperation_Return1, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

const MetaClassOperations* MetaType<DialogExchange>::GetObjectOperations()
{
    return ElementOperations<DialogExchange>();
}

void MetaType<DialogExchange>::InitMetaDescription(MetaClassDescription& d)
{
    using E = DialogExchange;
    static MetaMemberDescription sMembers[10];
    InitBaseMember<E>(sMembers[0]);
    // This describes an array of id and type pairs. The line objects belong to the resource and
    // are reached from an exchange by the collect operation, not through this member.
    Meta::InitMember(sMembers[1], "mElems", Meta::OffsetInStorage(&E::mElems), 0,
                     &GetMetaClassDescription<DArray<E::ExchangeElem>>);
    Meta::InitMember(sMembers[2], "mBranchLink", Meta::OffsetInStorage(&E::mBranchLink), 0,
                     &GetMetaClassDescription<String>);
    Meta::InitMember(sMembers[3], "mEnterScript", Meta::OffsetInStorage(&E::mEnterScript), 0,
                     &GetMetaClassDescription<String>);
    Meta::InitMember(sMembers[4], "mExitScript", Meta::OffsetInStorage(&E::mExitScript), 0,
                     &GetMetaClassDescription<String>);
    Meta::InitMember(sMembers[5], "mDispTextProxy", Meta::OffsetInStorage(&E::mDispTextProxy), 0,
                     &GetMetaClassDescription<LanguageResourceProxy>);
    Meta::InitMember(sMembers[6], "mExitTrigger", Meta::OffsetInStorage(&E::mExitTrigger), 0,
                     &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[7], "mhChore", Meta::OffsetInStorage(&E::mhChore), 0,
                     &GetMetaClassDescription<Handle<Chore>>);
    Meta::InitMember(sMembers[8], "mhTexture", Meta::OffsetInStorage(&E::mhTexture), 0,
                     &GetMetaClassDescription<Handle<ZarnTexture>>);
    Meta::InitMember(sMembers[9], "mNotes", Meta::OffsetInStorage(&E::mNotes), 0,
                     &GetMetaClassDescription<NoteCollection>);
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {kOperation4, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_Serialize, &Meta::MetaOperation_SerializeDefault, nullptr},
        {eMetaOp_CollectTyped, &CollectChildren<E>, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

const MetaClassOperations* MetaType<DialogItem>::GetObjectOperations()
{
    return ElementOperations<DialogItem>();
}

void MetaType<DialogItem>::InitMetaDescription(MetaClassDescription& d)
{
    using I = DialogItem;
    static MetaMemberDescription sMembers[17];
    InitBaseMember<I>(sMembers[0]);
    struct Field {
        const char* name;
        size_t offset;
        MetaClassDescriptionGetter getter;
    };
    // The rows can live on the stack: the names are string literals and the getters are functions,
    // which both outlast the call, and the offsets are plain numbers.
    const Field fields[] = {
        {"mExchanges", Meta::OffsetInStorage(&I::mExchanges), &GetMetaClassDescription<DArray<int32_t>>},
        {"mName", Meta::OffsetInStorage(&I::mName), &GetMetaClassDescription<String>},
        {"mDispTextProxy", Meta::OffsetInStorage(&I::mDispTextProxy), &GetMetaClassDescription<LanguageResourceProxy>},
        {"mPlaybackMode", Meta::OffsetInStorage(&I::mPlaybackMode),
         &GetMetaClassDescription<DialogItem::EnumPlaybackMode>},
        {"mEnterScript", Meta::OffsetInStorage(&I::mEnterScript), &GetMetaClassDescription<String>},
        {"mExitScript", Meta::OffsetInStorage(&I::mExitScript), &GetMetaClassDescription<String>},
        {"mExitTrigger", Meta::OffsetInStorage(&I::mExitTrigger), &GetMetaClassDescription<int>},
        {"mBranchLink", Meta::OffsetInStorage(&I::mBranchLink), &GetMetaClassDescription<String>},
        {"mbSpoken", Meta::OffsetInStorage(&I::mbSpoken), &GetMetaClassDescription<bool>},
        {"mbFallbackModeOn", Meta::OffsetInStorage(&I::mbFallbackModeOn), &GetMetaClassDescription<bool>},
        {"mFallbackInput", Meta::OffsetInStorage(&I::mFallbackInput), &GetMetaClassDescription<int>},
        {"mbResetCurExchangeOnBranchReEntry", Meta::OffsetInStorage(&I::mbResetCurExchangeOnBranchReEntry),
         &GetMetaClassDescription<bool>},
        {"mbAllowAutoActing", Meta::OffsetInStorage(&I::mbAllowAutoActing), &GetMetaClassDescription<bool>},
        {"mbCutscene", Meta::OffsetInStorage(&I::mbCutscene), &GetMetaClassDescription<bool>},
        {"mhTexture", Meta::OffsetInStorage(&I::mhTexture), &GetMetaClassDescription<Handle<ZarnTexture>>},
        {"mUserData", Meta::OffsetInStorage(&I::mUserData), &GetMetaClassDescription<Symbol>},
    };
    // Row i goes to slot i + 1 because slot 0 holds the base: mExchanges moves from row 0 to slot
    // 1 and mUserData from row 15 to slot 16. The bound of 17 must stay one above the number of
    // rows, or the loop writes past the table.
    for (size_t i = 0; i < std::size(fields); ++i)
        Meta::InitMember(sMembers[i + 1], fields[i].name, fields[i].offset, 0, fields[i].getter);
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {kOperation4, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_Serialize, &Meta::MetaOperation_SerializeDefault, nullptr},
        {eMetaOp_CollectTyped, &CollectChildren<I>, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

const MetaClassOperations* MetaType<DialogBranch>::GetObjectOperations()
{
    return ElementOperations<DialogBranch>();
}

// Entering and leaving are each described twice, by a single item id and by a list of ids, and
// both forms are separate members.
void MetaType<DialogBranch>::InitMetaDescription(MetaClassDescription& d)
{
    using B = DialogBranch;
    static MetaMemberDescription sMembers[10];
    InitBaseMember<B>(sMembers[0]);
    Meta::InitMember(sMembers[1], "mName", Meta::OffsetInStorage(&B::mName), 0, &GetMetaClassDescription<String>);
    Meta::InitMember(sMembers[2], "mItems", Meta::OffsetInStorage(&B::mItems), 0,
                     &GetMetaClassDescription<DArray<int32_t>>);
    Meta::InitMember(sMembers[3], "mEnterItemID", Meta::OffsetInStorage(&B::mEnterItemID), 0,
                     &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[4], "mExitItemID", Meta::OffsetInStorage(&B::mExitItemID), 0,
                     &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[5], "mEnterItems", Meta::OffsetInStorage(&B::mEnterItems), 0,
                     &GetMetaClassDescription<DArray<int32_t>>);
    Meta::InitMember(sMembers[6], "mExitItems", Meta::OffsetInStorage(&B::mExitItems), 0,
                     &GetMetaClassDescription<DArray<int32_t>>);
    Meta::InitMember(sMembers[7], "mEnterScript", Meta::OffsetInStorage(&B::mEnterScript), 0,
                     &GetMetaClassDescription<String>);
    Meta::InitMember(sMembers[8], "mExitScript", Meta::OffsetInStorage(&B::mExitScript), 0,
                     &GetMetaClassDescription<String>);
    Meta::InitMember(sMembers[9], "mPersistBGChore", Meta::OffsetInStorage(&B::mPersistBGChore), 0,
                     &GetMetaClassDescription<bool>);
    Meta::LinkMembers(d, sMembers);
    // Serialising goes to the branch's own function, where exchanges and items use the default
    // one. A change to the member table above therefore has to be checked against that function as
    // well.
    static MetaOperationDescription sOperations[] = {
        {kOperation4, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_Serialize, &DialogBranch::MetaOperation_Serialize, nullptr},
        {eMetaOp_CollectTyped, &CollectChildren<B>, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

const MetaClassOperations* MetaType<DialogDialog>::GetObjectOperations()
{
    return ElementOperations<DialogDialog>();
}

void MetaType<DialogDialog>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[3];
    InitBaseMember<DialogDialog>(sMembers[0]);
    Meta::InitMember(sMembers[1], "mName", Meta::OffsetInStorage(&DialogDialog::mName), 0,
                     &GetMetaClassDescription<String>);
    // The branches appear as integer ids, so a walk over the members finds numbers here and no
    // DialogBranch objects.
    Meta::InitMember(sMembers[2], "mBranches", Meta::OffsetInStorage(&DialogDialog::mBranches), 0,
                     &GetMetaClassDescription<DArray<int32_t>>);
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {kOperation4, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_CollectTyped, &CollectChildren<DialogDialog>, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

// A plain pair with no base slot and no operations. mType tells how to read mID: as the key of a
// line in the resource or as the id of a note in the exchange's mNotes.
void MetaType<DialogExchange::ExchangeElem>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[2];
    Meta::InitMember(sMembers[0], "mID", Meta::OffsetIn(&DialogExchange::ExchangeElem::mID), 0,
                     &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[1], "mType", Meta::OffsetIn(&DialogExchange::ExchangeElem::mType), 0,
                     &GetMetaClassDescription<int>);
    Meta::LinkMembers(d, sMembers);
}
