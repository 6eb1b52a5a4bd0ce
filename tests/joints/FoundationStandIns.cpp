// For a program that holds the lower rooms but runs no wiring (a test program of a lower room, a
// fuzz harness, a benchmark): what the containers call in the rooms above, as stand-ins that do
// what the engine does without those rooms: no script holds a container, no key type has a text.
// A program that runs the wiring (JointWiring::Fill) replaces them; a test that needs more puts
// its own in with ScopedJoints.

#include "foundation/FoundationJoints.h"
#include "foundation/String.h"
#include "ScopedJoints.h"

namespace {

struct FoundationStandIns {
    FoundationStandIns()
    {
        // Kept for the whole run: containers that go at exit may still call through them.
        // (held through a static, so that the leak checker sees it kept, not lost)
        static ScopedJoints<FoundationJoints>* const kept = new ScopedJoints<FoundationJoints>();
        FoundationJoints& foundation = **kept;
        foundation.ReleaseContainerScriptHolds = [](ContainerInterface*) {};
        foundation.ContainerKeyToText = [](const void*, MetaClassDescription*, String&) { return false; };
    }
};

const FoundationStandIns gStandIns;

}  // namespace
