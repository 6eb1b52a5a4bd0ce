#pragma once
// For a test that runs the renderer without the app and the dialogs above it: no preferences, no
// cursor and no dialog line, until the test puts its own functions in
// (mRenderJoints->GetMouseClientPos = &MouseAt10By20). The table comes back when it goes.

#include "ScopedJoints.h"
#include "render/RenderJoints.h"

class RenderJointsAlone : public ScopedJoints<RenderJoints> {
public:
    RenderJointsAlone()
    {
        **this = RenderJoints{
            .GetPreferences = []() -> RenderPreferences* { return nullptr; },
            .ShowSystemCursor = [](bool) {},
            .GetMouseClientPos = [](int&, int&) { return false; },
            .GetAgentAtScreenPos = [](int, int) -> Agent* { return nullptr; },
            .ForgetInputRolloverAgent = [] {},
            .LookUpDialogText = [](const HandleBase&, const String&, String&) { return false; },
        };
    }
};
