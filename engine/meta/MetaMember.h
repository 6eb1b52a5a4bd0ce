#pragma once
// Filling the static member records that a type's InitMetaDescription links into its description.

#include "meta/MetaClassDescription.h"

#include <cstddef>
#include <cstdint>

namespace Meta {

// Sets every field of a record (the rest zero): name, byte offset in the host, member flags and
// the getter of the member's type. The host links it with MetaClassDescription::AddMember.
inline void InitMember(MetaMemberDescription& member, const char* name, size_t offset, uint32_t flags,
                       MetaClassDescriptionGetter getter)
{
    member = MetaMemberDescription();
    member.mpName = name;
    member.mOffset = int32_t(offset);
    member.mFlags = flags;
    member.mpMemberDescGetter = getter;
}

// The byte offset of a member or base in any class (offsetof is only defined for standard-layout
// ones). Host must be default-constructible.
template <class Host, class Part>
size_t OffsetIn(Part Host::*field)
{
    const Host host{};
    return size_t(reinterpret_cast<const char*>(&(host.*field)) - reinterpret_cast<const char*>(&host));
}
// The same for a host that must not be made just to measure it (one that links itself into a
// global list when constructed): measured on raw storage of its size.
template <class Host, class Part>
size_t OffsetInStorage(Part Host::*field)
{
    alignas(Host) unsigned char storage[sizeof(Host)];
    const Host* host = reinterpret_cast<const Host*>(storage);
    return size_t(reinterpret_cast<const unsigned char*>(&(host->*field)) - storage);
}
template <class Host, class Base>
size_t BaseOffsetIn()
{
    const Host host{};
    return size_t(reinterpret_cast<const char*>(static_cast<const Base*>(&host)) -
                  reinterpret_cast<const char*>(&host));
}

// Links a type's static member records, in order.
template <size_t N>
void LinkMembers(MetaClassDescription& description, MetaMemberDescription (&members)[N])
{
    for (MetaMemberDescription& member : members)
        description.AddMember(&member);
}

// Installs a type's static operation records.
template <size_t N>
void InstallOperations(MetaClassDescription& description, MetaOperationDescription (&operations)[N])
{
    for (MetaOperationDescription& operation : operations)
        description.InstallSpecializedMetaOperation(&operation);
}

} // namespace Meta
