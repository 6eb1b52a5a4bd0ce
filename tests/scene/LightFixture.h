#pragma once
// Lights as games make them: "module_light.prop" written by the light's own writer, and agents
// whose class set has it as a parent, placed in an active scene made in the test.

#include "SceneFixture.h"

#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"

#include <string>

namespace scenetest {

namespace lightkeys {
inline const Symbol kColor("Light Color");
inline const Symbol kBumpLight("Light Bump Light");
inline const Symbol kIntensity("Light Intensity");
inline const Symbol kBumpIntensity("Light Bump Intensity");
inline const Symbol kMaxDistance("Light Max Distance");
inline const Symbol kMinDistance("Light Min Distance");
inline const Symbol kDimmer("Light Dimmer");
inline const Symbol kType("Light Type");
inline const Symbol kGroups("Light Groups");
inline const Symbol kTurnedOn("Light Turned On");
inline const Symbol kDynamicOnLightMap("Dynamic on LightMap");
} // namespace lightkeys

class LightFixture : public SceneFixture {
protected:
    void SetUp() override
    {
        WriteModuleFiles({"module_light.prop"});
        ASSERT_TRUE(LightInstance::WriteModuleDefaults());
        mRoom = MakeScene("Room");
        mRoom->Activate();
    }

    Handle<PropertySet> LightModule() { return AgentModules::GetModuleProps(AgentModules::eLight); }

    // A class set for lights; fill gives it the values a scene would override.
    template <class Fill>
    Handle<PropertySet> LightClass(const std::string& name, Fill fill)
    {
        Handle<PropertySet> set = MakeSet(name, {LightModule()});
        fill(*set.GetObject());
        return set;
    }
    Handle<PropertySet> LightClass(const std::string& name)
    {
        return LightClass(name, [](PropertySet&) {});
    }

    // An agent of the room made from the class set, and its light (null when it got none).
    LightInstance* MakeLight(const std::string& name, const Handle<PropertySet>& classSet,
                             const Vector3& position = kOrigin, const Quaternion& rotation = kIdentity)
    {
        Ptr<Agent> agent = mRoom->CreateAgent(String(name.c_str()), classSet, position, rotation, false);
        return agent ? LightOf(*agent) : nullptr;
    }
    static LightInstance* LightOf(Agent& agent)
    {
        return agent.mpNode ? agent.mpNode->GetObject<LightInstance>(Symbol(), false) : nullptr;
    }

    // Sets a key on the light's runtime set and lets the key callbacks run, as the frame does.
    template <class T>
    static void SetKey(LightInstance& light, Symbol key, const T& value)
    {
        light.mpAgent->GetRuntimeProps()->SetKeyValue(key, value);
        PropertySet::ProcessAllModified();
    }
    static void MoveTo(LightInstance& light, const Vector3& position)
    {
        light.mpAgent->mpNode->SetLocalPosition(position);
    }
    static std::string NameOf(const LightInstance* light)
    {
        return light == nullptr ? "-" : light->mpAgent->mName.c_str();
    }
    static Set<String> Names(std::initializer_list<const char*> names)
    {
        Set<String> set;
        for (const char* name : names)
            set.insert(String(name));
        return set;
    }

    Scene* mRoom = nullptr;
};

} // namespace scenetest
