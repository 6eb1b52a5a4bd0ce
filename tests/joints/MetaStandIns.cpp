// For a program that holds the lower rooms but runs no wiring (a test program of a lower room, a
// fuzz harness, a benchmark): what the streams call in the rooms above, as a stand-in that does
// what the engine does without them: no loading call runs while a stream reads. A program that
// runs the wiring (JointWiring::Fill) replaces it; a test that needs more puts its own in with
// ScopedJoints.

#include "meta/MetaJoints.h"
#include "ScopedJoints.h"

namespace {

struct MetaStandIns {
    MetaStandIns()
    {
        // Kept for the whole run: objects freed at exit may still be written or read.
        // (held through a static, so that the leak checker sees it kept, not lost)
        static ScopedJoints<MetaJoints>* const kept = new ScopedJoints<MetaJoints>();
        MetaJoints& meta = **kept;
        meta.LoadProgressTick = [] {};
    }
};

const MetaStandIns gStandIns;

}  // namespace
