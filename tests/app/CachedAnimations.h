#pragma once
// Animations, chores and skeletons for wiring tests, made in memory and put in the object cache under
// their names, as if loaded from the game's files.

#include "animation/Animation.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "animation/KeyframedValue.h"
#include "animation/SingleValue.h"
#include "resources/ObjCacheMgr.h"
#include "scene/Skeleton.h"

#include <initializer_list>
#include <utility>

namespace cachedanim {

// An animation a second long, with no values yet.
inline Animation* CachedAnimation(const char* name)
{
    auto* animation = static_cast<Animation*>(GetMetaClassDescription<Animation>()->New());
    ObjCacheMgr::Get()->AddCachedObject<Animation>(String(name), animation);
    animation->mName = Symbol(name);
    animation->mLength = 1.0f;
    return animation;
}

// A value of the agent's own node: "relativeNode" for a walk's speed, "absoluteNode" for a place.
inline void AddNodeValue(Animation& animation, const char* node, const Vector3& value)
{
    auto* motion = new SingleValue<Vector3>();
    motion->mName = Symbol(node);
    motion->SetKind(AnimationValueInterfaceBase::eKindAgentNode);
    motion->mValue = value;
    animation.AddAnimatedValue(motion);
}

// A bone's local place along the keys (time, place), straight from one to the next.
inline void AddBoneKeys(Animation& animation, const char* bone, std::initializer_list<std::pair<float, Vector3>> keys)
{
    auto* value = new KeyframedValue<Vector3>();
    value->mName = Symbol(bone);
    value->SetKind(AnimationValueInterfaceBase::eKindSkeletonNode);
    for (const auto& [time, place] : keys) {
        KeyframedValueSample<Vector3> sample;
        sample.mTime = time;
        sample.mValue = place;
        sample.mTangentMode = eTangentKnot;
        value->mSamples.AppendElement(sample);
    }
    animation.AddAnimatedValue(value);
}

// A skeleton of a root and one bone at that place from it.
inline void CachedSkeleton(const char* name, const char* bone, const Vector3& place)
{
    auto* skeleton = static_cast<Skeleton*>(GetMetaClassDescription<Skeleton>()->New());
    for (const char* joint : {"root", bone}) {
        Skeleton::Entry entry;
        entry.mJointName = Symbol(joint);
        entry.mParentIndex = skeleton->mEntries.GetSize() - 1;
        entry.mLocalPos = entry.mParentIndex < 0 ? Vector3(0.0f, 0.0f, 0.0f) : place;
        skeleton->mEntries.AppendElement(entry);
    }
    ObjCacheMgr::Get()->AddCachedObject<Skeleton>(String(name), skeleton);
}

// A chore of that length in which the agent plays the animation.
inline Chore* CachedChore(const char* name, const char* agent, const char* animation, float length)
{
    auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
    ObjCacheMgr::Get()->AddCachedObject<Chore>(String(name), chore);
    chore->mName = String(name);
    chore->SetLength(length);
    ChoreAgent* player = chore->AddAgent();
    player->mAgentName = String(agent);
    ChoreResource* resource = chore->AddResource();
    resource->mResName = String(animation);
    resource->mhObject.SetObjectByName(String(animation), GetMetaClassDescription<Animation>());
    resource->mResLength = length;
    player->AddResource(chore->GetNumResources() - 1);
    return chore;
}

}  // namespace cachedanim
