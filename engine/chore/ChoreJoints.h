#pragma once
// What chores and styles call in the rooms above them. Filled by
// engine/services/EngineWiring.cpp.

#include "foundation/Joint.h"
#include "foundation/JointTables.h"

#include <cstdint>

class Agent;
class IdleGroup;
class PlaybackController;
class PropertySet;
template <class T>
class Handle;

struct ChoreJoints {
    // The agent's movie player takes the controller of a chore that animates its keys; false when
    // the agent has none (app).
    Joint<bool(Agent& agent, PlaybackController* controller)> SetMovieController;
    // The agent's walk animator takes its next move for no step: the chore placed the agent
    // (navigation).
    Joint<void(Agent& agent)> SkipNextWalk;
    // A chore that asks for it resets the navigation cameras when it ends (navigation).
    Joint<void()> ResetNavCams;
    // The dialog running now, -1 without one (dialog).
    Joint<int32_t()> GetActiveDialogID;
    // The game-logic set that rules test and change (dialog).
    Joint<Handle<PropertySet>()> GetGameLogic;
    // A new idle group of the kind the dialog runtime plays its idle nodes into (dialog).
    Joint<IdleGroup*()> MakeIdleGroup;

    static const ChoreJoints& Get() { return sJoints; }
    static constexpr const char* kNames[] = {"SetMovieController", "SkipNextWalk", "ResetNavCams",
                                             "GetActiveDialogID", "GetGameLogic", "MakeIdleGroup"};

private:
    friend struct JointWiring;
    template <class>
    friend class ScopedJoints;
    static ChoreJoints sJoints;
    static const JointTable kTable;
};
