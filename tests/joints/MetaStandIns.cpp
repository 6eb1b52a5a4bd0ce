// For a program that holds the lower rooms but runs no wiring (a test program of a lower room, a
// fuzz harness, a benchmark): what the streams and types call in the rooms above, as stand-ins
// that do what the engine does without them: no loading call runs while a stream reads, and no
// value mixes. A program that runs the wiring (JointWiring::Fill) replaces them; a test that needs
// more puts its own in with ScopedJoints.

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
        // No value mixes without the animation room; a program that holds it has its maker from
        // RendererFills.cpp, which may have run first.
        if (!meta.MakeAnimMixer.IsFilled())
            meta.MakeAnimMixer = [](MetaClassDescription*, void* mixerOut) {
                *static_cast<void**>(mixerOut) = nullptr;
                return false;
            };
    }
};

const MetaStandIns gStandIns;

}  // namespace
