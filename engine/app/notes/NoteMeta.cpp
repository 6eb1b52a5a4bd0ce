/*
 * Builds the run-time descriptions of date stamps, note entries, note categories and notes, which
 * give the meta system each member's name, offset, flags and type. Each InitMetaDescription fills
 * a static member table and adds it to the description it is given; Note also gets a file
 * extension and three operations. The static registration objects pass the request functions to
 * the meta system by group, and NoteMeta::RegisterTypes calls the same functions directly, after
 * the two UID base types.
 */
#include "app/notes/NoteMeta.h"

#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"

namespace {

template <class T>
MetaClassDescriptionGetter Getter()
{
    // Gives the address of the getter without calling it, so naming a member's type does not
    // request that type's description at this point.
    return &GetMetaClassDescription<T>;
}

// Note installs these two ids for jobs that have nothing to do for a note.
constexpr int32_t kNoteOperation4 = 4;

} // namespace

const MetaClassOperations* MetaType<DateStamp>::GetObjectOperations()
{
    static constexpr MetaClassOperations sOperations{&MetaDetail::NewObject<DateStamp>,
                                                     &MetaDetail::DeleteObject<DateStamp>,
                                                     &MetaDetail::ConstructObject<DateStamp>, nullptr, nullptr,
                                                     nullptr};
    return &sOperations;
}

void MetaType<DateStamp>::InitMetaDescription(MetaClassDescription& d)
{
    using D = DateStamp;
    // AddMember receives the address of each element, so the table is static and outlives the
    // call. The array size must equal the number of InitMember lines, because the loop adds each
    // element whether it was filled or not.
    static MetaMemberDescription sMembers[9];
    Meta::InitMember(sMembers[0], "mSec", Meta::OffsetIn(&D::mSec), 0, Getter<unsigned char>());
    Meta::InitMember(sMembers[1], "mMin", Meta::OffsetIn(&D::mMin), 0, Getter<unsigned char>());
    Meta::InitMember(sMembers[2], "mHour", Meta::OffsetIn(&D::mHour), 0, Getter<unsigned char>());
    Meta::InitMember(sMembers[3], "mMday", Meta::OffsetIn(&D::mMday), 0, Getter<unsigned char>());
    Meta::InitMember(sMembers[4], "mMon", Meta::OffsetIn(&D::mMon), 0, Getter<unsigned char>());
    Meta::InitMember(sMembers[5], "mYear", Meta::OffsetIn(&D::mYear), 0, Getter<unsigned char>());
    Meta::InitMember(sMembers[6], "mWday", Meta::OffsetIn(&D::mWday), 0, Getter<unsigned char>());
    // The one field here described as unsigned short: a day of the year can pass 255, the top of
    // an unsigned char.
    Meta::InitMember(sMembers[7], "mYday", Meta::OffsetIn(&D::mYday), 0, Getter<unsigned short>());
    Meta::InitMember(sMembers[8], "mIsdst", Meta::OffsetIn(&D::mIsdst), 0, Getter<unsigned char>());
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
}

void MetaType<Note::Entry>::InitMetaDescription(MetaClassDescription& d)
{
    using E = Note::Entry;
    static MetaMemberDescription sMembers[5];
    // The base is described as a member at its computed offset, and the flag marks it as the
    // inherited part; this brings the miUniqueID of UID::Owner into the description.
    Meta::InitMember(sMembers[0], "Baseclass_UID::Owner", Meta::BaseOffsetIn<E, UID::Owner>(), MemberFlag_BaseClass,
                     Getter<UID::Owner>());
    Meta::InitMember(sMembers[1], "mAuthor", Meta::OffsetIn(&E::mAuthor), 0, Getter<String>());
    Meta::InitMember(sMembers[2], "mStamp", Meta::OffsetIn(&E::mStamp), 0, Getter<DateStamp>());
    Meta::InitMember(sMembers[3], "mCategory", Meta::OffsetIn(&E::mCategory), 0, Getter<String>());
    Meta::InitMember(sMembers[4], "mText", Meta::OffsetIn(&E::mText), 0, Getter<String>());
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
}

void MetaType<NoteCategory>::InitMetaDescription(MetaClassDescription& d)
{
    using C = NoteCategory;
    static MetaMemberDescription sMembers[3];
    Meta::InitMember(sMembers[0], "Baseclass_UID::Owner", Meta::BaseOffsetIn<C, UID::Owner>(), MemberFlag_BaseClass,
                     Getter<UID::Owner>());
    Meta::InitMember(sMembers[1], "mName", Meta::OffsetIn(&C::mName), 0, Getter<String>());
    Meta::InitMember(sMembers[2], "mColor", Meta::OffsetIn(&C::mColor), 0, Getter<Color>());
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
}

void MetaType<Note>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "note";
    static MetaMemberDescription sMembers[4];
    // Note has two bases, so each gets its own entry with its own computed offset.
    Meta::InitMember(sMembers[0], "Baseclass_UID::Generator", Meta::BaseOffsetIn<Note, UID::Generator>(),
                     MemberFlag_BaseClass, Getter<UID::Generator>());
    Meta::InitMember(sMembers[1], "Baseclass_UID::Owner", Meta::BaseOffsetIn<Note, UID::Owner>(), MemberFlag_BaseClass,
                     Getter<UID::Owner>());
    // The flag keeps the array of entry pointers out of member-by-member storing; the note's own
    // serialize operation is installed below.
    Meta::InitMember(sMembers[2], "mEntries", Meta::OffsetIn(&Note::mEntries), MemberFlag_NotSerialized,
                     Getter<DCArray<Ptr<Note::Entry>>>());
    Meta::InitMember(sMembers[3], "mName", Meta::OffsetIn(&Note::mName), 0, Getter<String>());
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
    // Static for the same reason as the members: the installer is given each element's address.
    // The loop picks up an operation added here without further change.
    static MetaOperationDescription sOps[] = {
        {kNoteOperation4, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_Op32, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_Serialize, &Note::MetaOperation_Serialize, nullptr},
    };
    for (MetaOperationDescription& op : sOps)
        d.InstallSpecializedMetaOperation(&op);
}

namespace {

void RegisterArrays()
{
    // The returned description is dropped; the call is made for its effect of requesting it.
    GetMetaClassDescription<DCArray<Ptr<Note::Entry>>>();
}
void RegisterRecords()
{
    GetMetaClassDescription<DateStamp>();
    GetMetaClassDescription<Note::Entry>();
    GetMetaClassDescription<NoteCategory>();
}
void RegisterResources()
{
    GetMetaClassDescription<Note>();
}

// These objects are constructed during static initialisation and pass on a function and its group.
// The array type, the records and the note itself go into three different groups.
MetaTypeRegistration sNoteArrays(MetaTypeGroup::Arrays, &RegisterArrays);
MetaTypeRegistration sNoteRecords(MetaTypeGroup::Further, &RegisterRecords);
MetaTypeRegistration sNoteTypes(MetaTypeGroup::Resources, &RegisterResources);

} // namespace

void NoteMeta::RegisterTypes()
{
    // The UID types come first because entries, categories and notes name them as their bases.
    GetMetaClassDescription<UID::Generator>();
    GetMetaClassDescription<UID::Owner>();
    RegisterArrays();
    RegisterRecords();
    RegisterResources();
}
