#pragma once
// The light module of an agent: colour, intensities, distance range, type and the light groups it
// belongs to, all read from the agent's properties and kept up to date by key callbacks. While it
// lives it stands in its scene's list of lights and in every group its "Light Groups" names; the
// shading code takes its lights from the groups and asks a light where it is and where it shines.
//
// Made only by the attach operation, owned by the agent's node. Main thread only.

#include "foundation/Color.h"
#include "foundation/ListNode.h"
#include "foundation/Ptr.h"
#include "foundation/Set.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"
#include "resources/HandleBase.h"
#include "scene/LightType.h"

#include <cstddef>

class Agent;
class MetaClassDescription;
class PropertySet;
struct MetaClassOperations;

class LightInstance : public ListNode<LightInstance, 0> {
public:
    // Binds the eleven key callbacks, takes the keys' current values and joins the agent's scene.
    explicit LightInstance(Agent& agent);
    // Leaves the scene and every group, and lets go of the callbacks.
    ~LightInstance();
    LightInstance(const LightInstance&) = delete;
    LightInstance& operator=(const LightInstance&) = delete;
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);

    // The attach operation of the module list: a light for an agent whose runtime set has
    // "module_light.prop" among its parents, owned by the agent's node under the empty name.
    static void AttachModule(Agent& agent, const Handle<PropertySet>& moduleProps);
    // Writes "module_light.prop" with the keys and their defaults.
    static bool WriteModuleDefaults();

    Ptr<Agent> GetAgent() const { return mpAgent; }
    // The agent's forward axis (+Z) in the world.
    Vector3 GetDirection() const;
    // Types 1 and 2: the agent's world position; type 0: 1000 units behind it along GetDirection;
    // any other type: the origin.
    Vector3 GetPosition() const;

    // Key callbacks.
    void SetColor(Color color) { mColor = color; }
    void SetBumpLight(bool bump) { mbBumpLight = bump; }
    void SetIntensity(float intensity) { mIntensity = intensity; }
    void SetBumpIntensity(float intensity) { mBumpIntensity = intensity; }
    // Never below the minimum as it stands when the value arrives.
    void SetMaxDistance(float distance);
    // Never above the maximum as it stands when the value arrives.
    void SetMinDistance(float distance);
    void SetDimmer(float dimmer) { mDimmer = dimmer; }
    void SetLightType(LightType type) { mLightType = type; }
    // Leaves the groups it was in, then joins those named, making the ones the scene lacks.
    void SetGroups(const Set<String>& groups);
    void SetTurnedOn(bool on) { mbTurnedOn = on; }
    void SetDynamicOnLightMap(bool dynamic) { mbDynamicOnLightMap = dynamic; }

    Ptr<Agent> mpAgent;
    Color mColor;
    bool mbBumpLight = true;
    float mIntensity = 1.0f;
    float mBumpIntensity = 1.0f;
    float mMaxDistance = 2.0f;
    float mMinDistance = 1.0f;
    float mDimmer = 1.0f;
    LightType mLightType{1};
    Set<String> mGroups;
    bool mbTurnedOn = true;
    bool mbDynamicOnLightMap = false;
    bool mbKeyLight = false;
};

// The type description: the stored members only; New makes nothing (lights come from agents).
template <>
struct MetaType<LightInstance> {
    static const char* TypeInfoName() { return "class LightInstance"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
