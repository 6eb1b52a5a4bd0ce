#pragma once
// Procedural look-at and eyes on a real agent: "hero" has a skeleton of root (at its origin),
// "neck" one unit up, "head" one more and the two eyes at the head, the active scene "Room" has a camera, and a
// binding stands in for the chore agent instance, handing over the resource's property set.

#include "../scene/CameraFixture.h"
#include "../scene/SkeletonFixture.h"
#include "MixerTestUtil.h"

#include "animation/ChoreResourceBinding.h"
#include "animation/SkeletonInstance.h"
#include "meta/MetaOperations.h"

#include <cmath>
#include <vector>

namespace lookattest {

// Records what a procedural resource hands over while it binds.
class FakeBinding : public ChoreResourceBinding {
public:
    Agent* GetAgent() const override { return mpAgent; }
    PlaybackController* GetResourceController() const override { return mpController; }
    int32_t GetResourceFlags() const override { return 0; }
    int GetResourceBlockCount() const override { return 1; }
    void GetResourceBlock(int, float& start, float& end) const override
    {
        start = 0.0f;
        end = 1.0f;
    }
    PropertySet* GetResourceProperties() const override { return mpProperties; }
    bool AddResourceValue(PlaybackController*, AnimationValueInterfaceBase* value, float, float) override
    {
        mAdded.push_back(value);
        return true;
    }

    Agent* mpAgent = nullptr;
    PlaybackController* mpController = nullptr;
    PropertySet* mpProperties = nullptr;
    std::vector<AnimationValueInterfaceBase*> mAdded;
};

// Yaw (toward +X) and pitch (toward +Y) in degrees of where a rotation turns +Z.
struct Turn {
    float yaw;
    float pitch;
};
inline Turn TurnOf(const Quaternion& q)
{
    Vector3 f;
    Quaternion::RotateVector(f, Vector3(0, 0, 1), q);
    const float toDegrees = 57.29578f;
    return {std::atan2(f.x, f.z) * toDegrees, std::asin(f.y < -1.0f ? -1.0f : (f.y > 1.0f ? 1.0f : f.y)) * toDegrees};
}
// The direction yaw degrees toward +X and pitch degrees toward +Y from +Z.
inline Vector3 Direction(float yawDegrees, float pitchDegrees)
{
    const float y = yawDegrees * 0.017453292f;
    const float p = pitchDegrees * 0.017453292f;
    return Vector3(std::cos(p) * std::sin(y), std::sin(p), std::cos(p) * std::cos(y));
}
inline bool IsFinite(const Quaternion& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

class LookAtFixture : public scenetest::CameraFixture {
protected:
    LookAtFixture()
    {
        mSceneJoints.mModules->SkeletonInstance = AgentModuleDescription::SuppliedByGame(&SkeletonInstance::SetupModule);
        mSceneJoints->FindBoneNode = &SkeletonInstance::FindBoneNode;
        // The camera set-up writes no skeleton module file: an empty set written under its name
        // stands in.
        PropertySet empty;
        EXPECT_EQ(metatest::WriteObject("c:\\save\\module_skeleton.prop", &empty,
                                        GetMetaClassDescription<PropertySet>()),
                  eMetaOp_Succeed);
        AgentModules::InitModuleProps();
        Skeleton bones;
        const struct {
            const char* mName;
            int mParent;
            Vector3 mLocalPos;
        } joints[] = {{"root", -1, Vector3()},
                      {"neck", 0, Vector3(0, 1, 0)},
                      {"head", 1, Vector3(0, 1, 0)},
                      {"eye_left", 2, Vector3()},
                      {"eye_right", 2, Vector3()}};
        for (const auto& joint : joints) {
            Skeleton::Entry entry;
            entry.mJointName = Symbol(joint.mName);
            entry.mParentIndex = joint.mParent;
            entry.mLocalPos = joint.mLocalPos;
            bones.mEntries.AppendElement(entry);
        }
        EXPECT_FALSE(scenetest::WriteSkeleton(mFolder, "hero.skl", bones).empty());
        mHeroClass = MakeSet("hero_class.prop", {AgentModules::GetModuleProps(AgentModules::eSkeleton)});
        mHeroClass.GetObject()->SetKeyValue(Symbol("Skeleton File"), Handle<Skeleton>(String("hero.skl")));
        mResourceProps = MakeSet("look resource.prop");
        mBinding.mpController = mController.Get();
        mBinding.mpProperties = mResourceProps.GetObject();
    }
    void TearDown() override
    {
        mController = nullptr;
        // Agents let go of their controllers as they go: before the kill, not after it.
        DestroyAgents();
        PlaybackController::KillAll();
    }

    // An agent with the skeleton, at position.
    Ptr<Agent> Hero(const char* name, const Vector3& position = Vector3())
    {
        Ptr<Agent> agent = MakeAgent(name, {mHeroClass});
        AgentModules::AttachModules(*agent);
        agent->mpNode->SetLocalPosition(position);
        return agent;
    }
    // An agent without modules, at position.
    Ptr<Agent> Plain(const char* name, const Vector3& position)
    {
        Ptr<Agent> agent = MakeAgent(name);
        agent->mpNode->SetLocalPosition(position);
        return agent;
    }
    // The active scene with an active camera agent at position.
    Agent* CameraAt(const Vector3& position)
    {
        Scene* room = ActiveRoom();
        Camera* camera = MakeCamera(room, "Watcher", position);
        if (camera == nullptr)
            return nullptr;
        room->PushCamera(camera);
        return camera->GetAgent();
    }
    static SkeletonInstance* InstanceOf(Agent& agent)
    {
        return agent.mpNode ? agent.mpNode->GetObject<SkeletonInstance>(Symbol(), false) : nullptr;
    }
    template <class T>
    void SetKey(const char* key, const T& value)
    {
        mResourceProps.GetObject()->SetKeyValue(Symbol(key), value);
        PropertySet::ProcessAllModified();
    }
    template <class T>
    static int Bind(T& resource, FakeBinding& binding)
    {
        return Meta::PerformOperation(&resource, GetMetaClassDescription<T>(), nullptr, eMetaOp_AddToChoreInst,
                                      &binding);
    }

    Handle<PropertySet> mHeroClass;
    Handle<PropertySet> mResourceProps;
    Ptr<PlaybackController> mController = mixertest::Playing(1);
    FakeBinding mBinding;
};

} // namespace lookattest
