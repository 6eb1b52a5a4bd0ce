#pragma once
// The walk animator's fixture: scenes and agents as the scene tests make them, the module's own
// default set written by its writer, draws forced from a list, and tiny animations and chores made
// in memory and held by the cache.
#include "../scene/SceneFixture.h"

#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/PlaybackController.h"
#include "animation/SingleValue.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreJoints.h"
#include "chore/ChoreResource.h"
#include "foundation/Random.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "navigation/WalkAnimator.h"
#include "navigation/WalkBoxes.h"
#include "resources/HandleMeta.h"
#include "joints/ScopedJoints.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace scenetest {

class WalkAnimatorTest : public SceneFixture {
protected:
    WalkAnimatorTest()
    {
        WalkAnimator::ResetPriorityFlags();
        mSceneJoints.mModules->WalkAnimator = AgentModuleDescription::Module(&WalkAnimator::SetupAgentModule, &WalkAnimator::WriteDefaultModuleProps);
        mSceneJoints->SetWalkAnimatorHidden = &WalkAnimator::SetHiddenForAgent;
        EXPECT_TRUE(WalkAnimator::WriteDefaultModuleProps());
        AgentModules::InitModuleProps();
        mModule = AgentModules::GetModuleProps(AgentModules::eWalkAnimator);
        Draws().clear();
        Random::SetSourceForTest(&NextDraw);
        // The walks here are the walkers' own: a chore's placing skips no step, and no agent has a
        // movie player.
        mChoreJoints->SkipNextWalk = [](Agent&) {};
        mChoreJoints->SetMovieController = [](Agent&, PlaybackController*) { return false; };
    }
    ~WalkAnimatorTest() override
    {
        Random::SetSourceForTest(nullptr);
        PlaybackController::KillAll();
        PlaybackController::PurgeUnreferenced();
        Scene::RemoveAll();
        mModule = Handle<PropertySet>();
        WalkAnimator::ResetPriorityFlags();
    }

    // The draws the next random picks return, in order; 0 once the list is used up.
    static std::deque<int32_t>& Draws()
    {
        static std::deque<int32_t> sDraws;
        return sDraws;
    }
    static int32_t NextDraw()
    {
        if (Draws().empty())
            return 0;
        const int32_t draw = Draws().front();
        Draws().pop_front();
        return draw;
    }

    // A cached animation of that length; with a walk speed, a "relativeNode" mover value going
    // that fast straight ahead.
    Animation* CachedAnimation(const std::string& name, float length = 1.0f, const float* walkSpeed = nullptr)
    {
        auto* animation = static_cast<Animation*>(GetMetaClassDescription<Animation>()->New());
        mCache->AddCachedObject<Animation>(String(name.c_str()), animation);
        animation->mName = Symbol(name.c_str());
        animation->mLength = length;
        auto* pose = new SingleValue<float>();
        pose->mName = Symbol("Pose");
        pose->mFlags = AnimationValueInterfaceBase::eValueProperty;
        pose->mValue = 1.0f;
        animation->AddAnimatedValue(pose);
        if (walkSpeed != nullptr) {
            auto* velocity = new SingleValue<Vector3>();
            velocity->mName = Symbol("relativeNode");
            velocity->SetKind(AnimationValueInterfaceBase::eKindAgentNode);
            velocity->mValue = Vector3(0.0f, 0.0f, *walkSpeed);
            animation->AddAnimatedValue(velocity);
        }
        return animation;
    }
    Animation* WalkAnimation(const std::string& name, float speed, float length = 1.0f)
    {
        return CachedAnimation(name, length, &speed);
    }
    // A cached chore of one agent, "default", playing the animation.
    Chore* CachedChore(const std::string& name, const std::string& animation, float length = 2.0f)
    {
        auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
        mCache->AddCachedObject<Chore>(String(name.c_str()), chore);
        chore->mName = String(name.c_str());
        chore->SetLength(length);
        ChoreAgent* agent = chore->AddAgent();
        agent->mAgentName = String("default");
        ChoreResource* resource = chore->AddResource();
        resource->mResName = String(animation.c_str());
        resource->mhObject.SetObjectByName(String(animation.c_str()), GetMetaClassDescription<Animation>());
        resource->mResLength = length;
        agent->AddResource(chore->GetNumResources() - 1);
        return chore;
    }

    static AnimOrChore Value(const char* name)
    {
        AnimOrChore value;
        if (name != nullptr)
            value.SetFromName(String(name));
        return value;
    }

    // A class set with the module's set among its parents (or not) and the keys.
    Handle<PropertySet> WalkerClass(const std::string& name, bool withModule = true)
    {
        Handle<PropertySet> set = MakeSet(name);
        if (withModule)
            set.GetObject()->AddParent(mModule, false);
        set.GetObject()->SetKeyValue(Symbol("Pose"), 0.0f);
        return set;
    }
    // An agent made as a scene makes it, its modules attached (no scene).
    Ptr<Agent> Walker(const std::string& name, const Handle<PropertySet>& walkerClass)
    {
        Ptr<Agent> agent = MakeAgent(name, {walkerClass});
        AgentModules::AttachModules(*agent);
        return agent;
    }
    Ptr<Agent> Walker(const std::string& name) { return Walker(name, WalkerClass(name + ".prop")); }

    static WalkAnimator* Of(const Ptr<Agent>& agent)
    {
        return agent ? WalkAnimator::GetForAgent(*agent) : nullptr;
    }

    // Sets a key of the agent as scripts do; the callbacks run where the frame drains its queue.
    template <class T>
    static void SetKey(const Ptr<Agent>& agent, const char* key, const T& value)
    {
        agent->GetRuntimeProps()->SetKeyValue(Symbol(key), value);
        PropertySet::ProcessAllModified();
    }
    static void SetAnim(const Ptr<Agent>& agent, const char* key, const char* name)
    {
        SetKey(agent, key, Value(name));
    }

    // The agent's node moves by the step in its own frame.
    static void Step(const Ptr<Agent>& agent, const Vector3& localStep)
    {
        Node& node = *agent->mpNode;
        node.SetLocalPosition(node.mLocalTransform.mTrans + node.mLocalTransform.mRot * localStep);
    }

    Handle<PropertySet> mModule;
    ScopedJoints<ChoreJoints> mChoreJoints;
};

} // namespace scenetest
