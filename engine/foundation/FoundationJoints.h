#pragma once
// What the foundation's containers call in the rooms above them. Filled by
// engine/services/EngineWiring.cpp.

#include "foundation/Joint.h"
#include "foundation/JointTables.h"

class ContainerInterface;
class MetaClassDescription;
class String;

struct FoundationJoints {
    // Detaches every script value that still refers to a container that is being destroyed, so
    // that scripts find no container there instead of freed memory (script).
    Joint<void(ContainerInterface* container)> ReleaseContainerScriptHolds;
    // Writes the text of the key at key (described by desc) into out; false when the type has none
    // (meta).
    Joint<bool(const void* key, MetaClassDescription* desc, String& out)> ContainerKeyToText;

    static const FoundationJoints& Get() { return sJoints; }
    static constexpr const char* kNames[] = {"ReleaseContainerScriptHolds", "ContainerKeyToText"};

private:
    friend struct JointWiring;
    template <class>
    friend class ScopedJoints;
    static FoundationJoints sJoints;
    static const JointTable kTable;
};
