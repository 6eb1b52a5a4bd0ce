#pragma once
// The skeleton module of an agent: the skeleton it poses, locked while the instance lives, and
// the agent it belongs to. It hangs on the agent's node under the empty name and is found there
// by type. So far only what finding it and keeping its skeleton loaded need; the bone nodes and
// their mixers come with the instance's set-up.

#include "foundation/Ptr.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"
#include "scene/Agent.h"
#include "scene/Skeleton.h"

class SkeletonInstance {
public:
    SkeletonInstance() = default;
    SkeletonInstance(const SkeletonInstance&) = default;
    SkeletonInstance& operator=(const SkeletonInstance&) = default;
    ~SkeletonInstance() = default;

    Ptr<Agent> mpAgent;
    HandleLock<Skeleton> mhSkeleton;
};

template <>
struct MetaType<SkeletonInstance> {
    static const char* TypeInfoName() { return "class SkeletonInstance"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
