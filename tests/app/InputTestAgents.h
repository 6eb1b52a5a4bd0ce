#pragma once
// Real agents for the input tests: named, followed by weak references, read by scripts; and a
// room whose selectable agents the window picks wherever the cursor is, one at a time.

#include "meta/MetaFoundationTypes.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <string>
#include <string_view>
#include <vector>

// An agent outside any scene, destroyed with the object.
class TestAgent {
public:
    explicit TestAgent(std::string_view name) : mAgent(Agent::Create(String(name), nullptr)) {}
    ~TestAgent() { Agent::Destroy(mAgent); }
    TestAgent(const TestAgent&) = delete;
    TestAgent& operator=(const TestAgent&) = delete;

    Agent* AsAgent() const { return mAgent.Get(); }
    static std::string NameOf(const Agent* agent) { return agent != nullptr ? agent->mName.c_str() : ""; }

private:
    Ptr<Agent> mAgent;
};

// A scene with a camera and selectable agents, for a started engine: the agent put under the
// cursor has extents that fill the picture, the others lie behind the camera.
class PickRoom {
public:
    // False (with a test failure) when the scene or its camera cannot be made.
    bool Open()
    {
        if (!AgentModules::WriteAllModuleDefaults())
            return false;
        AgentModules::InitModuleProps();
        ObjCacheMgr* cache = ObjCacheMgr::Get();
        if (cache == nullptr)
            return false;
        mpScene = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
        mpScene->SetName(String("PickRoom"));
        cache->AddCachedObject<Scene>(String("pickroom.scene"), mpScene);
        mpScene->Activate();
        Ptr<Agent> eye = mpScene->CreateAgent(String("PickEye"), ClassSet("pickeye.prop", AgentModules::eCamera),
                                              Vector3(), Quaternion(), false);
        Camera* camera = eye && eye->mpNode ? eye->mpNode->GetObject<Camera>(Symbol(), false) : nullptr;
        if (camera == nullptr)
            return false;
        mpScene->PushCamera(camera);
        mSelectable = ClassSet("pickable.prop", AgentModules::eSelectable);
        return true;
    }
    Agent* Add(const char* name)
    {
        Agent* agent = mpScene->CreateAgent(String(name), mSelectable, Vector3(0, 0, 5), Quaternion(), false).Get();
        if (agent != nullptr)
            mAgents.push_back(agent);
        PutUnderCursor(mpPicked);
        return agent;
    }
    // Null: no agent under the cursor.
    void PutUnderCursor(Agent* picked)
    {
        mpPicked = picked;
        for (Agent* agent : mAgents) {
            const bool under = agent == picked;
            PropertySet* props = agent->GetRuntimeProps();
            props->SetKeyValue(Symbol("Extents Min"), under ? Vector3(-1000, -1000, -1) : Vector3(-1, -1, -20));
            props->SetKeyValue(Symbol("Extents Max"), under ? Vector3(1000, 1000, 1) : Vector3(1, 1, -19));
        }
        PropertySet::ProcessAllModified();
    }

private:
    static Handle<PropertySet> ClassSet(const char* name, int module)
    {
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        Handle<PropertySet> handle(ObjCacheMgr::Get()->AddCachedObject<PropertySet>(String(name), set));
        set->AddParent(AgentModules::GetModuleProps(module), false);
        return handle;
    }

    Scene* mpScene = nullptr;
    Handle<PropertySet> mSelectable;
    std::vector<Agent*> mAgents;
    Agent* mpPicked = nullptr;
};
