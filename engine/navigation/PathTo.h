#pragma once
// The path-to agent module: an agent's walking settings (whether it may path, how far one walk
// may go, its walk radius, the direction it is approached from, the distance walked so far),
// copied from the agent's keys by their callbacks. It has no logic of its own: the path mover and
// the path script functions read it.

#include "foundation/Ptr.h"
#include "foundation/Vector3.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"

class Agent;
class PropertySet;

class PathTo {
public:
    PathTo() = default;
    // A copy shares the agent and takes every setting, with no key callbacks of its own.
    PathTo(const PathTo& other) = default;
    PathTo& operator=(const PathTo&) = delete;
    ~PathTo();

    // Agent set-up: a module for an agent whose properties have "module_path_to.prop" among their
    // parents.
    static void SetupAgentModule(Agent& agent, const Handle<PropertySet>& moduleProps);
    // "module_path_to.prop" with its six keys at their defaults.
    static bool WriteModuleProps();
    // The agent's module; null when its node owns none (never made here).
    static PathTo* GetForAgent(Agent& agent);

    // Registers the five key callbacks on the agent's properties and runs them once.
    void SetAgent(const Ptr<Agent>& agent);

    void SetEnablePathing(bool enable) { mEnablePathing = enable; }
    void SetDistanceTraveled(float distance) { mDistanceTraveled = distance; }
    void SetMaxPathLength(float length) { mMaxPathLength = length; }
    void SetRadius(float radius) { mRadius = radius; }
    void SetUseDir(const Vector3& direction) { mUseDir = direction; }

    Ptr<Agent> mpAgent;
    bool mEnablePathing = true;
    float mDistanceTraveled = 0.0f;
    float mMaxPathLength = 1000.0f;
    float mRadius = 0.0f;
    Vector3 mUseDir{0.0f, 0.0f, 0.0f};
};

template <>
struct MetaType<PathTo> {
    static const char* TypeInfoName() { return "class PathTo"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
