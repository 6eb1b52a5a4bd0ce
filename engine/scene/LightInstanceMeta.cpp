// The type descriptions of the light module and of its light type.
#include "scene/LightInstance.h"

#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperation.h"
#include "meta/MetaOperations.h"
#include "meta/MetaPointerTypes.h"
#include "meta/MetaTypeRegistration.h"

#include <cstddef>

namespace {

// Lights are made by their agents' set-up only.
void* NewLight()
{
    return nullptr;
}
void DeleteLight(void* object)
{
    delete static_cast<LightInstance*>(object);
}
void LeaveAlone(void*) {}
void CopyNothing(void*, const void*) {}
void DestroyLight(void* object)
{
    static_cast<LightInstance*>(object)->~LightInstance();
}

void RegisterLightTypes()
{
    GetMetaClassDescription<LightType>();
    GetMetaClassDescription<LightInstance>();
}

MetaTypeRegistration sLightTypes(MetaTypeGroup::Further, &RegisterLightTypes);

} // namespace

void MetaType<LightType>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMember;
    Meta::InitMember(sMember, "mLightType", offsetof(LightType, mLightType), 0, &GetMetaClassDescription<int>);
    d.AddMember(&sMember);
    static MetaOperationDescription sOps[] = {
        {4, &Meta::MetaOperation_Return1, nullptr},
        {34, &Meta::MetaOperation_Return1, nullptr},
    };
    for (MetaOperationDescription& op : sOps)
        d.InstallSpecializedMetaOperation(&op);
}

const MetaClassOperations* MetaType<LightInstance>::GetObjectOperations()
{
    static constexpr MetaClassOperations sOperations{&NewLight, &DeleteLight, &LeaveAlone, &CopyNothing,
                                                     &DestroyLight, nullptr};
    return &sOperations;
}

void MetaType<LightInstance>::InitMetaDescription(MetaClassDescription& d)
{
    using L = LightInstance;
    static MetaMemberDescription sMembers[8];
    const struct {
        const char* mpName;
        size_t mOffset;
        MetaClassDescriptionGetter mpGetter;
    } members[8] = {
        {"mpAgent", Meta::OffsetInStorage(&L::mpAgent), &GetMetaClassDescription<Ptr<PtrBase>>},
        {"mColor", Meta::OffsetInStorage(&L::mColor), &GetMetaClassDescription<Color>},
        {"mIntensity", Meta::OffsetInStorage(&L::mIntensity), &GetMetaClassDescription<float>},
        {"mMaxDistance", Meta::OffsetInStorage(&L::mMaxDistance), &GetMetaClassDescription<float>},
        {"mDimmer", Meta::OffsetInStorage(&L::mDimmer), &GetMetaClassDescription<float>},
        {"mLightType", Meta::OffsetInStorage(&L::mLightType), &GetMetaClassDescription<LightType>},
        {"mGroups", Meta::OffsetInStorage(&L::mGroups), &GetMetaClassDescription<Set<String>>},
        {"mbDynamicOnLightMap", Meta::OffsetInStorage(&L::mbDynamicOnLightMap), &GetMetaClassDescription<bool>},
    };
    for (int i = 0; i < 8; ++i) {
        Meta::InitMember(sMembers[i], members[i].mpName, members[i].mOffset, 0, members[i].mpGetter);
        d.AddMember(&sMembers[i]);
    }
}
