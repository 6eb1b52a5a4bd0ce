#pragma once
// For a test that runs the renderer without the app and the dialogs above it: no preferences, no
// game window, no cursor, no movie on any texture and no dialog line, until the test puts its own
// functions in (mRenderJoints->GetGameWindowClientSize = &WindowOf640By480). The table comes back
// when it goes.

#include "ScopedJoints.h"
#include "render/RenderJoints.h"

class RenderJointsAlone : public ScopedJoints<RenderJoints> {
public:
    RenderJointsAlone()
    {
        **this = RenderJoints{
            .GetPreferences = []() -> RenderPreferences* { return nullptr; },
            .GetGameWindowClientSize = [](int&, int&) { return false; },
            .PlaceGameWindow = [] {},
            .SizeGameWindowClient = [](int, int) {},
            .GetWindowStyles = [](uint32_t&, uint32_t&) { return false; },
            .SetWindowStyle = [](uint32_t) {},
            .SetWindowExStyle = [](uint32_t) {},
            .SetForegroundWindow = [] {},
            .ShowSystemCursor = [](bool) {},
            .GetMouseClientPos = [](int&, int&) { return false; },
            .GetAgentAtScreenPos = [](int, int) -> Agent* { return nullptr; },
            .ForgetInputRolloverAgent = [] {},
            .LookUpDialogText = [](const HandleBase&, const String&, String&) { return false; },
        };
    }
};
