#include "resources/UID.h"

#include "foundation/ConsoleLine.h"
#include "foundation/String.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/UIDMeta.h"

#include <chrono>
#include <cstdio>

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

String NewUniqueString()
{
    // A run counter alone would repeat across runs; the start time keeps texts of one run apart
    // from those a previous run hashed into ids that files now hold.
    static const uint64_t sRunStamp = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                      uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    static uint64_t sCounter = 0;
    char text[64];
    std::snprintf(text, sizeof text, "uid:%016llx:%llu", static_cast<unsigned long long>(sRunStamp),
                  static_cast<unsigned long long>(++sCounter));
    return String(text);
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
