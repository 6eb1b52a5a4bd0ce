#pragma once
// Lip sync's fixture: the chore suites' cache and scratch folder, a node pool, the module's joints
// and a frame clock the tests set; tiny one-value animations, phoneme tables written by our own
// writer, and speakers made the way a scene makes agents.

#include "ChoreFixtures.h"
#include "PhonemeTableWriters.h"

#include "animation/Animation.h"
#include "animation/PlaybackController.h"
#include "animation/SingleValue.h"
#include "chore/LipSync.h"
#include "chore/PhonemeTable.h"
#include "foundation/GameClock.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "joints/SceneJointsAlone.h"
#include "scene/Node.h"
#include "scene/NodePool.h"

#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

namespace choretest {

class LipSyncTest : public ChoreTest {
protected:
    LipSyncTest()
    {
        NodePool::Create();
        mSceneJoints.mModules->LipSync = AgentModuleDescription::Module(&LipSync::AttachLipSyncModule, &LipSync::WriteModuleDefaults);
        GameClock::SetForTest(0, 0.0f);
        EXPECT_TRUE(LipSync::WriteModuleDefaults());
        AgentModules::InitModuleProps();
        mModule = AgentModules::GetModuleProps(AgentModules::eLipSync);
    }
    ~LipSyncTest() override
    {
        while (Agent* agent = Agent::GetAgentList().GetTail()) {
            Ptr<Agent> doomed(agent);
            doomed->DetachAllNodes();
            Agent::Destroy(doomed);
        }
        PlaybackController::KillAll();
        PlaybackController::PurgeUnreferenced();
        mModule = Handle<PropertySet>();
        AgentModules::ReleaseModuleProps();
        PropertySet::ProcessAllModified();
        NodePool::Destroy();
        GameClock::Reset();
    }

    // A one-second animation held by the cache with one float value of that name.
    Animation* CachedAnimation(const std::string& name, float length = 1.0f, const char* valueName = "mouth")
    {
        auto* animation = static_cast<Animation*>(GetMetaClassDescription<Animation>()->New());
        animation->mName = Symbol(name.c_str());
        animation->mLength = length;
        auto* value = new SingleValue<float>();
        value->mName = Symbol(valueName);
        value->mValue = 1.0f;
        animation->AddAnimatedValue(value);
        mCache->AddCachedObject<Animation>(String(name.c_str()), animation);
        return animation;
    }

    // A table made by the constructor, held by the cache, with the phonemes set to animations.
    PhonemeTable* CachedTable(const std::string& name,
                              std::initializer_list<std::pair<const char*, const char*>> animations = {})
    {
        auto* table = static_cast<PhonemeTable*>(GetMetaClassDescription<PhonemeTable>()->New());
        table->mName = String(name.c_str());
        for (const auto& [phoneme, animation] : animations)
            table->SetAnimation(Symbol(phoneme), Handle<Animation>(String(animation)));
        mCache->AddCachedObject<PhonemeTable>(String(name.c_str()), table);
        return table;
    }

    // A set held by the cache under the name.
    Handle<PropertySet> MakeSet(const std::string& name, std::initializer_list<Handle<PropertySet>> parents = {})
    {
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        Handle<PropertySet> handle(mCache->AddCachedObject<PropertySet>(String(name.c_str()), set));
        for (const Handle<PropertySet>& parent : parents)
            set->AddParent(parent, false);
        return handle;
    }

    // An agent whose class set has the module's set among its parents (or not), its modules attached.
    Ptr<Agent> Speaker(const std::string& name, bool withModule = true, const char* table = nullptr)
    {
        Handle<PropertySet> actorClass = MakeSet(name + ".prop");
        if (withModule)
            actorClass.GetObject()->AddParent(mModule, false);
        if (table != nullptr)
            actorClass.GetObject()->SetKeyValue(Symbol("Phoneme Table"), Handle<PhonemeTable>(String(table)));
        Ptr<Agent> agent = Agent::Create(String(name.c_str()), nullptr);
        Handle<PropertySet> sceneProps = MakeSet(name + " Scene Properties", {actorClass});
        agent->mhProps = MakeSet(name + " Runtime Properties", {sceneProps});
        AgentModules::AttachModules(*agent);
        return agent;
    }

    static LipSync* LipSyncOf(const Ptr<Agent>& agent)
    {
        return agent && agent->mpNode ? agent->mpNode->GetObject<LipSync>(Symbol(), false) : nullptr;
    }

    // Sets a key of the agent as scripts and animations do; the callbacks run where the frame
    // drains its queue of changes.
    template <class T>
    static void SetKey(const Ptr<Agent>& agent, const char* key, const T& value)
    {
        agent->GetRuntimeProps()->SetKeyValue(Symbol(key), value);
        PropertySet::ProcessAllModified();
    }

    static PhonemeKey Key(const char* phoneme, float fadeIn, float hold, float fadeOut, float target = 1.0f)
    {
        PhonemeKey key;
        key.mPhoneme = Symbol(phoneme);
        key.mFadeInTime = fadeIn;
        key.mHoldTime = hold;
        key.mFadeOutTime = fadeOut;
        key.mTargetContribution = target;
        return key;
    }

    // One lip-sync frame of dt seconds.
    static void Frame(LipSync& lipSync, float dt)
    {
        GameClock::SetForTest(0, dt);
        lipSync.PeriodicCall();
    }

    void WriteFile(const std::string& name, const Bytes& bytes)
    {
        std::ofstream(mFolder.Host(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Agents stand here without the rooms above them but for their lip sync.
    SceneJointsAlone mSceneJoints;
    Handle<PropertySet> mModule;
};

} // namespace choretest
