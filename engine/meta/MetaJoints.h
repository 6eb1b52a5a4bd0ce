#pragma once
// What the type descriptions and their streams call in the rooms above them. Filled by
// engine/services/EngineWiring.cpp.

#include "foundation/Joint.h"
#include "foundation/JointTables.h"

class AnimationMixerBase;
class MetaClassDescription;

struct MetaJoints {
    // A long read or write has made progress: the resource cache may run the game's loading call
    // (resources).
    Joint<void()> LoadProgressTick;
    // An empty mixer for values of the type, for type operation 7; null for a type without one
    // (animation).
    Joint<AnimationMixerBase*(MetaClassDescription* valueType)> MakeAnimMixer;

    static const MetaJoints& Get() { return sJoints; }
    static constexpr const char* kNames[] = {"LoadProgressTick", "MakeAnimMixer"};

private:
    friend struct JointWiring;
    template <class>
    friend class ScopedJoints;
    static MetaJoints sJoints;
    static const JointTable kTable;
};
