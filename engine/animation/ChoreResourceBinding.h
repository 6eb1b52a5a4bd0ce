#pragma once
// What a resource of a playing chore sees of the chore agent instance being built while it binds
// its values (type operation 3): the agent, the chore's name, the resource's flags, blocks,
// controller and control values, and the one call that takes a value. The chore agent instance
// implements it; tests fake it. Sounds and lines a chore plays read it too.

#include "foundation/String.h"
#include "foundation/Symbol.h"

#include <cstdint>

class Agent;
class AnimationValueInterfaceBase;
class PlaybackController;
class PropertySet;

class ChoreResourceBinding {
public:
    // Bit of the resource's flags: values of the agent's own node are left out.
    enum : int32_t { eResourceNoAgentNode = 0x1 };

    virtual ~ChoreResourceBinding() = default;

    virtual Agent* GetAgent() const = 0;
    // The controller of the resource being bound.
    virtual PlaybackController* GetResourceController() const = 0;
    virtual int32_t GetResourceFlags() const = 0;
    // The resource's blocks, each a start and an end time.
    virtual int GetResourceBlockCount() const = 0;
    virtual void GetResourceBlock(int index, float& start, float& end) const = 0;
    // The resource's own property set, whose keys procedural resources follow; null when none.
    virtual PropertySet* GetResourceProperties() const { return nullptr; }
    // The named value of the resource's control animation ("pitch" for a sound); null when none.
    virtual AnimationValueInterfaceBase* FindResourceControlValue(Symbol) const { return nullptr; }
    // The name of the chore being played; empty when none.
    virtual String GetChoreName() const { return String(); }
    // Takes one value of the resource, played under controller within [start, end]; false when
    // the value was not taken.
    virtual bool AddResourceValue(PlaybackController* controller, AnimationValueInterfaceBase* value, float start,
                                  float end) = 0;
};
