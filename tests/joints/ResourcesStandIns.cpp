// For a program that holds the lower rooms but runs no wiring (a test program of a lower room, a
// fuzz harness, a benchmark): what the cache and the user's storage call in the rooms above, as
// stand-ins that do what the engine does without those rooms: no device draws, no script names a
// cache entry, no preference files are written. A program that runs the wiring (JointWiring::Fill) replaces them all; a test that needs
// more puts its own in with ScopedJoints.

#include "foundation/String.h"
#include "ScopedJoints.h"
#include "resources/ResourcesJoints.h"

namespace {

struct ResourcesStandIns {
    ResourcesStandIns()
    {
        // Kept for the whole run: entries freed at exit may still call through them.
        // (held through a static, so that the leak checker sees it kept, not lost)
        static ScopedJoints<ResourcesJoints>* const kept = new ScopedJoints<ResourcesJoints>();
        ResourcesJoints& resources = **kept;
        resources.SavePrefsFiles = [] { return false; };
        resources.IsDeviceCreated = [] { return false; };
        resources.RunLoadingCall = [](const String&) {};
        resources.ForgetScriptObject = [](HandleObjectInfo*) {};
        resources.ReleaseIdleMovies = [] {};
        // Nothing is converted beside the frame without the renderer; a program that holds it has
        // the real one from RendererFills.cpp, which may have run first.
        if (!resources.FinishPendingWrite.IsFilled())
            resources.FinishPendingWrite = [](const String&) {};
    }
};

const ResourcesStandIns gStandIns;

}  // namespace
