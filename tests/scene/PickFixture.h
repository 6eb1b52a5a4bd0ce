/*
 * Sets up scenes for picking tests and turns a pick at a pixel into the agent hit. The constructor
 * makes the class sets first, because the agents are created from them. A test then opens a viewed
 * scene, places agents in it and compares Picked with the agent it expects.
 */
#pragma once
// Scenes with a camera at the origin looking along +Z through a 640x480 client area, and box
// agents made from the engine's own "module_selectable.prop" and "module_trigger.prop".

#include "CameraFixture.h"

#include "scene/Selectable.h"
#include "scene/Trigger.h"

namespace scenetest {

class PickFixture : public CameraFixture {
protected:
    PickFixture()
    {
        UseClientArea(640, 480);
        mBoxClass = MakeSet("box_class.prop", {AgentModules::GetModuleProps(AgentModules::eSelectable)});
        mTriggerClass = MakeSet("zone_class.prop", {AgentModules::GetModuleProps(AgentModules::eTrigger)});
    }

    // An active scene of that priority whose active camera stands at the origin.
    Scene* ViewedScene(const std::string& name, int32_t priority = 0, const Vector3& eye = Vector3())
    {
        Scene* scene = MakeScene(name, priority);
        scene->Activate();
        Camera* camera = MakeCamera(scene, (name + " cam").c_str(), eye);
        // An EXPECT, since the ASSERT macros cannot be used in a function that returns a value.
        EXPECT_NE(camera, nullptr);
        scene->PushCamera(camera);
        return scene;
    }
    Agent* Place(Scene* scene, const char* name, const Vector3& position, const Handle<PropertySet>& cls)
    {
        Ptr<Agent> agent = scene->CreateAgent(String(name), cls, position, Quaternion(), false);
        EXPECT_TRUE(agent && agent->mpNode) << name;
        // The local Ptr ends here, so the raw pointer is good only while something else holds the
        // agent.
        return agent.Get();
    }
    Agent* Box(Scene* scene, const char* name, const Vector3& position)
    {
        return Place(scene, name, position, mBoxClass);
    }
    static Selectable* SelectableOf(Agent* agent)
    {
        // Null for no agent, for an agent without a node and for a node without a Selectable; the
        // lookup creates none.
        return agent != nullptr && agent->mpNode ? agent->mpNode->GetObject<Selectable>(Symbol(), false) : nullptr;
    }
    static Trigger* TriggerOf(Agent* agent)
    {
        return agent != nullptr && agent->mpNode ? agent->mpNode->GetObject<Trigger>(Symbol(), false) : nullptr;
    }
    static Agent* Picked(int32_t x, int32_t y, bool gameOnly = true)
    {
        Selectable* s = Selectable::Pick(x, y, gameOnly);
        return s != nullptr ? s->GetAgent() : nullptr;
    }
    template <class T>
    static void SetKey(Agent& agent, const char* key, const T& value)
    {
        agent.GetRuntimeProps()->SetKeyValue(Symbol(key), value);
        // Processed at once, so that a test can check the effect of the key right after the call.
        PropertySet::ProcessAllModified();
    }

    Handle<PropertySet> mBoxClass;
    Handle<PropertySet> mTriggerClass;
};

} // namespace scenetest
