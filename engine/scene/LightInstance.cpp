// The light module: its key callbacks, its place in the scene's light list and light groups, and
// where it shines from.
#include "scene/LightInstance.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "foundation/Method1.h"
#include "foundation/Quaternion.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/LightGroup.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <type_traits>

namespace {

// The defaults file and the constructor's callbacks both use these symbols, so a key is spelled in
// one place.
const Symbol kColor("Light Color");
const Symbol kBumpLight("Light Bump Light");
const Symbol kIntensity("Light Intensity");
const Symbol kBumpIntensity("Light Bump Intensity");
const Symbol kMaxDistance("Light Max Distance");
const Symbol kMinDistance("Light Min Distance");
const Symbol kDimmer("Light Dimmer");
const Symbol kType("Light Type");
const Symbol kGroups("Light Groups");
const Symbol kTurnedOn("Light Turned On");
const Symbol kDynamicOnLightMap("Dynamic on LightMap");

// A key callback that takes only a value of its own type: a scene or class set may hold the key
// with another type, whose bytes must not be read as this one. A light type may also come as a
// plain int, which is what it wraps.
template <class T>
class LightKeyCallback : public Method1<LightInstance, T> {
public:
    using Base = Method1<LightInstance, T>;
    using Base::Base;

    // Returns false for a value of the wrong type without running the setter, so the light keeps
    // what it had.
    bool Call(void* arg, MetaClassDescription* argDesc) override
    {
        MetaClassDescription* const expected = GetMetaClassDescription<T>();
        // Types are compared by the address of their description, so a null description never
        // matches.
        if (argDesc == expected)
            return Base::Call(arg, argDesc);
        if constexpr (std::is_same_v<T, LightType>) {
            if (arg != nullptr && argDesc == GetMetaClassDescription<int>()) {
                // The int is wrapped in a local LightType and passed on with LightType's own
                // description, so the base call sees a matching pair.
                LightType type{*static_cast<const int32_t*>(arg)};
                return Base::Call(&type, expected);
            }
        }
        const auto* light = static_cast<const LightInstance*>(this->GetObject());
        if (light != nullptr && light->mpAgent)
            ConsoleLine(0, nullptr) << "Warning, the light \"" << light->mpAgent->mName << "\" ignores a value of type "
                                    << (argDesc != nullptr ? argDesc->GetTypeName() : String("?")) << " where a "
                                    << expected->GetTypeName() << " belongs";
        return false;
    }
};

// Takes over the callback. A null one, from a failed allocation, is skipped, and its key then does
// not reach the light.
void AddCallback(PropertySet& props, Symbol key, FunctionBase* callback)
{
    // Without its record the set would never own, and so never delete, the callback.
    if (callback != nullptr && !props.AddKeyCallback(key, callback))
        delete callback;
}

void FillLightDefaults(PropertySet& set)
{
    set.SetKeyValue(kColor, Color(1.0f, 1.0f, 1.0f, 1.0f));
    set.SetKeyValue(kIntensity, 1.0f);
    set.SetKeyValue(kBumpIntensity, 1.0f);
    set.SetKeyValue(kMaxDistance, 2.0f);
    set.SetKeyValue(kMinDistance, 0.01f);
    set.SetKeyValue(kDimmer, 1.0f);
    // Type 1 is the type LightGroup ranks by distance for its main slots, so a light with plain
    // defaults can be chosen there.
    set.SetKeyValue(kType, LightType{1});
    set.SetKeyValue(kBumpLight, true);
    Set<String> groups;
    groups.insert(String("default"));
    set.SetKeyValue(kGroups, groups);
    set.SetKeyValue(kDynamicOnLightMap, false);
    set.SetKeyValue(kTurnedOn, true);
}

// Null when there is no agent or the agent has no scene; callers then skip the scene's part of
// their work.
Scene* SceneOf(const Ptr<Agent>& agent)
{
    return agent ? agent->mpScene.Get() : nullptr;
}

} // namespace

void* LightInstance::operator new(std::size_t size) noexcept
{
    return GetHeap().Alloc(uint32_t(size));
}

void LightInstance::operator delete(void* block)
{
    GetHeap().Free(block);
}

// Hooks the keys, applies their current values and only then joins the scene's light list. Without
// runtime properties the fields keep their initial values, but the light still joins.
LightInstance::LightInstance(Agent& agent) : mpAgent(&agent)
{
    if (PropertySet* props = agent.GetRuntimeProps()) {
        using Self = LightInstance;
        AddCallback(*props, kColor, new LightKeyCallback<Color>(this, &Self::SetColor));
        AddCallback(*props, kBumpLight, new LightKeyCallback<bool>(this, &Self::SetBumpLight));
        AddCallback(*props, kIntensity, new LightKeyCallback<float>(this, &Self::SetIntensity));
        AddCallback(*props, kBumpIntensity, new LightKeyCallback<float>(this, &Self::SetBumpIntensity));
        AddCallback(*props, kMaxDistance, new LightKeyCallback<float>(this, &Self::SetMaxDistance));
        AddCallback(*props, kMinDistance, new LightKeyCallback<float>(this, &Self::SetMinDistance));
        AddCallback(*props, kDimmer, new LightKeyCallback<float>(this, &Self::SetDimmer));
        AddCallback(*props, kType, new LightKeyCallback<LightType>(this, &Self::SetLightType));
        AddCallback(*props, kGroups, new LightKeyCallback<Set<String>>(this, &Self::SetGroups));
        AddCallback(*props, kTurnedOn, new LightKeyCallback<bool>(this, &Self::SetTurnedOn));
        AddCallback(*props, kDynamicOnLightMap, new LightKeyCallback<bool>(this, &Self::SetDynamicOnLightMap));
        // Applies the values already in the set. For the groups key this runs SetGroups, which
        // puts the light into its groups before the scene lists it.
        props->CallCallbacksOfOwner(this);
    }
    if (Scene* scene = SceneOf(mpAgent))
        scene->AddLight(this);
}

LightInstance::~LightInstance()
{
    if (mpAgent) {
        if (Scene* scene = SceneOf(mpAgent))
            scene->RemoveLight(this);
        // The callbacks were made with this light as their object. Left in the set, the next
        // change of a key would call into freed memory.
        if (PropertySet* props = mpAgent->GetRuntimeProps())
            props->RemoveAllCallbacks(this);
    }
    mGroups.clear();
    mpAgent = nullptr;
}

// Needs runtime properties, a node and the module's set among the agent's parents; an agent
// lacking one of them is passed over silently.
void LightInstance::AttachModule(Agent& agent, const Handle<PropertySet>& moduleProps)
{
    PropertySet* props = agent.GetRuntimeProps();
    if (props == nullptr || !agent.mpNode || !props->HasParent(moduleProps, true))
        return;
    auto* light = new LightInstance(agent);
    // This can happen because the class's operator new is noexcept and may return null.
    if (light == nullptr) {
        ConsoleLine(0, nullptr) << "LightInstance::AttachModule: no memory for the light of \"" << agent.mName << "\"";
        return;
    }
    // Decided by the agent's name alone, in any letter case, so "Light_KEY01" is marked. The flag
    // is set after the constructor, and so after the light has joined the scene.
    if (agent.mName.ContainsNoCase("key"))
        light->mbKeyLight = true;
    agent.mpNode->AddObject<LightInstance>(light, Symbol());
}

bool LightInstance::WriteModuleDefaults()
{
    return AgentModules::WriteModuleFile("module_light.prop", &FillLightDefaults);
}

// The light shines along its agent's local z axis, turned by the agent's world rotation.
Vector3 LightInstance::GetDirection() const
{
    const Quaternion rotation = mpAgent ? mpAgent->GetWorldRotation() : Quaternion();
    Vector3 direction;
    return Quaternion::RotateVector(direction, Vector3(0.0f, 0.0f, 1.0f), rotation);
}

Vector3 LightInstance::GetPosition() const
{
    if (!mpAgent)
        return Vector3(0.0f, 0.0f, 0.0f);
    switch (mLightType.mLightType) {
    case 0:
        // A type-0 light is placed 1000 units back against its direction: an agent at (0, 10, 0)
        // shining along (0, 0, 1) gives (0, 10, -1000). LightGroup does not use this position; it
        // measures from the agent itself.
        return mpAgent->GetWorldPosition() - GetDirection() * 1000.0f;
    case 1:
    case 2:
        return mpAgent->GetWorldPosition();
    default:
        return Vector3(0.0f, 0.0f, 0.0f);
    }
}

// The two distance setters each clamp against the other's current value, which keeps the minimum
// from passing the maximum but makes the order of calls matter. With 1 and 5 held, setting the
// maximum to 0.5 gives 1, and lowering the minimum to 0.2 afterwards does not bring 0.5 back.
void LightInstance::SetMaxDistance(float distance)
{
    mMaxDistance = distance > mMinDistance ? distance : mMinDistance;
}

void LightInstance::SetMinDistance(float distance)
{
    mMinDistance = distance < mMaxDistance ? distance : mMaxDistance;
}

// Leaves the old groups, takes the new names, then joins the new groups. A group named in both
// sets is left and joined again, which moves the light to the end of its list and marks the group
// changed. Without a scene only the names are stored.
void LightInstance::SetGroups(const Set<String>& groups)
{
    Scene* scene = SceneOf(mpAgent);
    if (scene != nullptr) {
        // Must run before mGroups is replaced, since the old names are what leads to the groups to
        // leave.
        for (const String& name : mGroups) {
            if (LightGroup* group = scene->GetLightGroup(name, false))
                group->RemoveLight(this);
        }
    }
    // The caller may pass the light's own mGroups, to join the same groups again; there is then
    // nothing to copy.
    if (&groups != &mGroups)
        mGroups = groups;
    if (scene != nullptr) {
        for (const String& name : mGroups) {
            if (LightGroup* group = scene->GetLightGroup(name, true))
                group->AddLight(this);
        }
    }
}
