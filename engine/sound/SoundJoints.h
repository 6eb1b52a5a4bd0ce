#pragma once
// What the sound code calls in the rooms above it. Filled by engine/services/EngineWiring.cpp.

#include "foundation/Joint.h"
#include "foundation/JointTables.h"
#include "foundation/Symbol.h"

class AnimationValueInterfaceBase;
class PlaybackController;

struct SoundJoints {
    // A chore resource's perform context (chore): the child controller the chore instance made for
    // the resource (null without one), and the named value of the resource's control animation
    // (null without one).
    Joint<PlaybackController*(void* context)> GetPerformController;
    Joint<AnimationValueInterfaceBase*(void* context, Symbol name)> FindPerformAnimatedValue;

    static const SoundJoints& Get() { return sJoints; }
    static constexpr const char* kNames[] = {"GetPerformController", "FindPerformAnimatedValue"};

private:
    friend struct JointWiring;
    template <class>
    friend class ScopedJoints;
    static SoundJoints sJoints;
    static const JointTable kTable;
};
