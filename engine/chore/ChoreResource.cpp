// A chore resource's life: its defaults, the release of its resource and its extent on the time
// line.
#include "chore/ChoreResource.h"

#include "animation/AnimationValueInterfaceBase.h"
#include "chore/Chore.h"
#include "meta/MetaClassDescription.h"
#include "resources/HandleObjectInfo.h"

#include <algorithm>

int32_t ChoreResource::sWriteVersion = 1;

ChoreResource::ChoreResource()
{
    mResourceProperties.mPropertyFlags.Set(kResourcePropertyFlag);
}

ChoreResource::~ChoreResource()
{
    ReleaseResource();
}

void ChoreResource::ReleaseResource()
{
    HandleObjectInfo* entry = mhObject.GetHandleObjectInfo();
    if (entry != nullptr && !mbIsAgentResource && mbEmbedded && entry->GetObject() != nullptr) {
        // The cache's own reference does not count: the object goes with the last record that
        // read it. The entry forgets it first, so nothing can reach a deleted object through it.
        int others = entry->GetHandleCount() - (entry->HasFlag(HandleObjectInfo::eHeldByCache) ? 1 : 0) - 1;
        void* object = entry->GetObject();
        MetaClassDescription* type = entry->GetClassDescription();
        // Nor does an embedded chore's reference to its own entry.
        void* concrete = object;
        MetaClassDescription* concreteType = type;
        if (type != nullptr)
            type->CastToConcreteObject(&concrete, &concreteType);
        if (concreteType == GetMetaClassDescription<Chore>() &&
            static_cast<Chore*>(concrete)->GetHandleObjectInfo() == entry)
            --others;
        if (others <= 0) {
            entry->SetObject(nullptr);
            entry->SetNonPurgable(false);
            entry->MarkNeedsLoad();
            if (concreteType != nullptr)
                concreteType->Delete(concrete);
        }
    }
    mhObject.Detach();
}

float ChoreResource::GetTimeLineEnd() const
{
    float end = 0.0f;
    if (mBlocks.GetSize() > 0)
        end = std::max(end, mBlocks[mBlocks.GetSize() - 1].mEndTime);
    for (const Ptr<AnimationValueInterfaceBase>& value : mControlAnimation.mValues) {
        if (value != nullptr)
            end = std::max(end, value->GetLastKeyTime());
    }
    return end;
}
