#pragma once
// What the renderer calls in the rooms above it: the app's preferences, game window and cursor,
// and the dialogs' lines. Filled by
// engine/services/EngineWiring.cpp.

#include "foundation/Joint.h"
#include "foundation/JointTables.h"
#include "resources/HandleBase.h"

#include <cstdint>

class Agent;
class RenderPreferences;
class String;

struct RenderJoints {
    // The preference set ("prefs.prop") the app keeps; null: none, nothing read or written (app).
    Joint<RenderPreferences*()> GetPreferences;

    // The cursor (app): the system cursor shown or hidden, the mouse in client pixels (false
    // without a game window or while the mouse is outside it), and the selectable game agent
    // under a client point.
    Joint<void(bool show)> ShowSystemCursor;
    Joint<bool(int& x, int& y)> GetMouseClientPos;
    Joint<Agent*(int x, int y)> GetAgentAtScreenPos;
    // The input mapping forgets its agent under the cursor when the roll-over starts afresh (app).
    Joint<void()> ForgetInputRolloverAgent;

    // The text record name of a dialog file resolved to its localised line, markup taken out;
    // false when the handle names no dialog file, the file does not load or holds no such record
    // (dialog).
    Joint<bool(const HandleBase& file, const String& name, String& text)> LookUpDialogText;

    static const RenderJoints& Get() { return sJoints; }
    static constexpr const char* kNames[] = {
        "GetPreferences",      "ShowSystemCursor", "GetMouseClientPos",
        "GetAgentAtScreenPos", "ForgetInputRolloverAgent", "LookUpDialogText"};

private:
    friend struct JointWiring;
    template <class>
    friend class ScopedJoints;
    static RenderJoints sJoints;
    static const JointTable kTable;
};
