/*
 * Describes a chore to the meta system as a resource with the extension "chore", a name and a
 * length. A static registration object passes the resources group a function that requests the
 * descriptions of the chore and its handle.
 */
#include "animation/Chore.h"

#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"

void MetaType<Chore>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "chore";
    using Meta::OffsetIn;
    // Static storage keeps the member addresses passed to AddMember valid after return.
    static MetaMemberDescription sMembers[2];
    Meta::InitMember(sMembers[0], "mName", OffsetIn(&Chore::mName), 0, &GetMetaClassDescription<String>);
    Meta::InitMember(sMembers[1], "mLength", OffsetIn(&Chore::mLength), 0, &GetMetaClassDescription<float>);
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
}

namespace {

// "chore" names are found by their extension once the start-up pass has run.
void RegisterChoreTypes()
{
    GetMetaClassDescription<Chore>();
    GetMetaClassDescription<Handle<Chore>>();
}

MetaTypeRegistration sChoreTypes(MetaTypeGroup::Resources, &RegisterChoreTypes);

} // namespace
