#pragma once
// A live object cache, node pool and scratch game-data folder for scene tests; agents made the
// way a scene makes them (a runtime set whose one parent is the agent's scene set, whose parents
// are its class sets); and module types whose lives the tests can count.

#include "joints/SceneJointsAlone.h"
#include "joints/ScriptJointsAlone.h"
#include "../meta/MetaStreamTestUtil.h"

#include "animation/AnimationJoints.h"
#include "foundation/ConsoleCapture.h"
#include "joints/ScopedJoints.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "scene/NodePool.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace scenetest {

// A module object; every one made and deleted is counted, in the order of deletion.
struct TestModule {
    TestModule();
    ~TestModule();
    int mTag = 0;
};
struct OtherModule {
    int mTag = 0;
};
struct ModuleCounts {
    int mLive = 0;
    std::vector<int> mDeletedTags;
};
ModuleCounts& Modules();

// An object made through its description, as owners delete it through its description.
template <class T>
T* Make()
{
    return static_cast<T*>(GetMetaClassDescription<T>()->New());
}

class SceneTest : public ::testing::Test {
protected:
    SceneTest()
    {
        Meta::InitializeTypes();
        GameClock::SetFrameNumberForTest(0);
        mCache = new ObjCacheMgr();
        NodePool::Create();
        Modules() = ModuleCounts();
        // No agent here has a style: the chores' styles lie above these tests.
        mAnimationJoints->HasStyle = [](Agent&) { return false; };
        mAnimationJoints->AddStyledValue = [](Agent&, PlaybackController*, AnimationValueInterfaceBase*) {};
        mAnimationJoints->RemoveStyledController = [](Agent&, PlaybackController*) {};
        // Nor does one walk: walk animators lie above them too.
        mAnimationJoints->HasWalkForwardAnimation = [](Agent&) { return false; };
    }
    ~SceneTest() override
    {
        DestroyAgents();
        AgentModules::ReleaseModuleProps();
        PropertySet::ProcessAllModified();
        NodePool::Destroy();
        delete mCache;
        HandleObjectInfo::FreeUnreferencedEntries();
    }

    // Every agent still listed; what their modules held is let go of here.
    static void DestroyAgents()
    {
        while (Agent* agent = Agent::GetAgentList().GetTail()) {
            Ptr<Agent> doomed(agent);
            doomed->DetachAllNodes();
            Agent::Destroy(doomed);
        }
    }

    // A new empty set held by the cache under the name (which no other set may have).
    Handle<PropertySet> MakeSet(const std::string& name, std::initializer_list<Handle<PropertySet>> parents = {})
    {
        EXPECT_FALSE(mCache->IsCached(String(name.c_str()))) << name;
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        Handle<PropertySet> handle(mCache->AddCachedObject<PropertySet>(String(name.c_str()), set));
        for (const Handle<PropertySet>& parent : parents)
            set->AddParent(parent, false);
        return handle;
    }
    // An agent with its scene set (parents: the class sets) and its runtime set, as a scene makes it.
    Ptr<Agent> MakeAgent(const std::string& name, std::initializer_list<Handle<PropertySet>> classes = {})
    {
        Ptr<Agent> agent = Agent::Create(String(name.c_str()), nullptr);
        const std::string unique = " #" + std::to_string(++mAgentsMade);
        Handle<PropertySet> sceneProps = MakeSet(name + " Scene Properties" + unique, classes);
        Handle<PropertySet> runtime = MakeSet(name + " Runtime Properties" + unique, {sceneProps});
        agent->mhProps = runtime;
        return agent;
    }
    static PropertySet& SceneProps(Agent& agent) { return *agent.GetParentProps().GetObject(); }

    // Every module file written as an empty set of its name (the dialog module's with its keys);
    // then the sets bound. Files named in skip are not written.
    void WriteModuleFiles(std::initializer_list<const char*> skip = {});

    static std::vector<Agent*> Pending()
    {
        std::vector<Agent*> out;
        for (Agent* a = Agent::GetPendingList().GetHead(); a != nullptr; a = Agent::PendingList::Next(a))
            out.push_back(a);
        return out;
    }

    ConsoleCapture mCapture;
    streamtest::ScratchFolder mFolder;
    ObjCacheMgr* mCache = nullptr;
    int mAgentsMade = 0;
    ScopedJoints<AnimationJoints> mAnimationJoints;
    // The rooms above scenes stand aside.
    SceneJointsAlone mSceneJoints;

protected:
    // The scripts run here without the rooms above them.
    ScriptJointsAlone mScriptJoints;
};

// Components of vectors and quaternions agree within tolerance.
void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-4f);
void ExpectSameRotation(const Quaternion& a, const Quaternion& b, float tolerance = 1e-4f);

} // namespace scenetest

template <>
struct MetaType<scenetest::TestModule> {
    static const char* TypeInfoName() { return "class TestModule"; }
};
template <>
struct MetaType<scenetest::OtherModule> {
    static const char* TypeInfoName() { return "class OtherModule"; }
};
