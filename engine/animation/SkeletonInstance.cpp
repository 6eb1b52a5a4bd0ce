#include "animation/SkeletonInstance.h"

#include "meta/MetaMember.h"
#include "meta/MetaPointerTypes.h"
#include "resources/HandleMeta.h"

void MetaType<SkeletonInstance>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[2];
    Meta::InitMember(sMembers[0], "mpAgent", Meta::OffsetIn(&SkeletonInstance::mpAgent), 0,
                     &GetMetaClassDescription<Ptr<PtrBase>>);
    Meta::InitMember(sMembers[1], "mhSkeleton", Meta::OffsetIn(&SkeletonInstance::mhSkeleton), 0,
                     &GetMetaClassDescription<HandleLock<Skeleton>>);
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
}
