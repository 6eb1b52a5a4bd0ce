#pragma once
// What the animation code calls in the rooms above it. Filled by engine/services/EngineWiring.cpp.

#include "foundation/Joint.h"
#include "foundation/JointTables.h"

class Agent;
class AnimationValueInterfaceBase;
class PlaybackController;

struct AnimationJoints {
    // An agent's style module takes style values (bit 0x1000) whatever the playing flags; without
    // a style on the agent they go nowhere (chore).
    Joint<bool(Agent& agent)> HasStyle;
    Joint<void(Agent& agent, PlaybackController* controller, AnimationValueInterfaceBase* value)> AddStyledValue;
    Joint<void(Agent& agent, PlaybackController* controller)> RemoveStyledController;
    // Whether the agent has a walk animator (looked up, not made) with a forward animation: its
    // mover then places it even before the game's time runs (navigation).
    Joint<bool(Agent& agent)> HasWalkForwardAnimation;
    // The agent's mesh (render): whether it has one; a texture or vertex value of an animation
    // joins its mixers; their mix is written once a frame; a controller's values go. Each does
    // nothing for an agent without a mesh.
    Joint<bool(Agent& agent)> HasMesh;
    Joint<void(Agent& agent, PlaybackController* controller, AnimationValueInterfaceBase* value)> AddMeshValue;
    Joint<void(Agent& agent)> UpdateMeshValues;
    Joint<void(Agent& agent, PlaybackController* controller)> RemoveMeshController;

    static const AnimationJoints& Get() { return sJoints; }
    static constexpr const char* kNames[] = {"HasStyle",       "AddStyledValue",       "RemoveStyledController",
                                             "HasWalkForwardAnimation", "HasMesh", "AddMeshValue",
                                             "UpdateMeshValues", "RemoveMeshController"};

private:
    friend struct JointWiring;
    template <class>
    friend class ScopedJoints;
    static AnimationJoints sJoints;
    static const JointTable kTable;
};
