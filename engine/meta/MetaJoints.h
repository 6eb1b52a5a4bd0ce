#pragma once
// What the type descriptions and their streams call in the rooms above them. Filled by
// engine/services/EngineWiring.cpp.

#include "foundation/Joint.h"
#include "foundation/JointTables.h"

class MetaClassDescription;
class String;

struct MetaJoints {
    // A long read or write has made progress: the resource cache may run the game's loading call
    // (resources).
    Joint<void()> LoadProgressTick;
    // Makes an empty mixer for values of the type, for type operation 7, and stores it through
    // mixerOut (the address of a mixer pointer, which this room has no type for); stores null and
    // gives false for a type without one (animation).
    Joint<bool(MetaClassDescription* valueType, void* mixerOut)> MakeAnimMixer;
    // A file of the name is about to be looked up: a write of it asked for earlier and still being
    // made beside the frame is finished first, so the lookup finds it whole (render).
    Joint<void(const String& name)> FinishPendingWrite;

    static const MetaJoints& Get() { return sJoints; }
    static constexpr const char* kNames[] = {"LoadProgressTick", "MakeAnimMixer", "FinishPendingWrite"};

private:
    friend struct JointWiring;
    template <class>
    friend class ScopedJoints;
    static MetaJoints sJoints;
    static const JointTable kTable;
};
