#pragma once
// The renderer of a bench runs without the app above it: no game window and no preferences until
// the bench gives its own. A bench that boots the engine gets the real joints from its wiring on
// top of these.

#include "../tests/joints/RenderJointsAlone.h"
#include "render/device/RenderPreferences.h"

inline RenderJointsAlone gBenchRenderJoints;
inline RenderPreferences* gpBenchPreferences = nullptr;

// The device reads and writes these preferences.
inline void UseBenchPreferences(RenderPreferences& prefs)
{
    gpBenchPreferences = &prefs;
    gBenchRenderJoints->GetPreferences = [] { return gpBenchPreferences; };
}
