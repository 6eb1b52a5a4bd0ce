#pragma once
// What the type descriptions and their streams call in the rooms above them. Filled by
// engine/services/EngineWiring.cpp.

#include "foundation/Joint.h"
#include "foundation/JointTables.h"

class MetaClassDescription;

struct MetaJoints {
    // A long read or write has made progress: the resource cache may run the game's loading call
    // (resources).
    Joint<void()> LoadProgressTick;
    // Makes an empty mixer for values of the type, for type operation 7, and stores it through
    // mixerOut (the address of a mixer pointer, which this room has no type for); stores null and
    // gives false for a type without one (animation).
    Joint<bool(MetaClassDescription* valueType, void* mixerOut)> MakeAnimMixer;

    static const MetaJoints& Get() { return sJoints; }
    static constexpr const char* kNames[] = {"LoadProgressTick", "MakeAnimMixer"};

private:
    friend struct JointWiring;
    template <class>
    friend class ScopedJoints;
    static MetaJoints sJoints;
    static const JointTable kTable;
};
