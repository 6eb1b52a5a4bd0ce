#include "resources/UID.h"

#include "foundation/ConsoleLine.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/UIDMeta.h"

namespace UID {

MetaClassDescription* Generator::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<Generator>();
}

void Generator::WrapIfExhausted()
{
    if (miNextUniqueID == kUniqueIDLimit) {
        ConsoleLine(0, nullptr) << "Wrapping unique ID generator around to beginning...";
        miNextUniqueID = 1;
    }
}

int32_t Generator::GetNextUniqueID(bool advance)
{
    WrapIfExhausted();
    const int32_t id = miNextUniqueID;
    if (advance)
        ++miNextUniqueID;
    return id;
}

MetaClassDescription* Owner::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<Owner>();
}

void Owner::TakeUniqueID(Generator& generator)
{
    miUniqueID = generator.GetNextUniqueID(true);
}

} // namespace UID

namespace {

// Stored descriptions carry this flag on the owner's number; nothing in the engine reads it.
constexpr uint32_t kOwnerIdMemberFlag = 0x20;

void RegisterUIDTypes()
{
    GetMetaClassDescription<UID::Generator>();
    GetMetaClassDescription<UID::Owner>();
}

MetaTypeRegistration sUIDTypes(MetaTypeGroup::Further, &RegisterUIDTypes);

} // namespace

void MetaType<UID::Generator>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sNext;
    Meta::InitMember(sNext, "miNextUniqueID", Meta::OffsetIn(&UID::Generator::miNextUniqueID), 0,
                     &GetMetaClassDescription<int>);
    d.AddMember(&sNext);
}

void MetaType<UID::Owner>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sId;
    Meta::InitMember(sId, "miUniqueID", Meta::OffsetIn(&UID::Owner::miUniqueID), kOwnerIdMemberFlag,
                     &GetMetaClassDescription<int>);
    d.AddMember(&sId);
}
