// The cursor settings the cursor script functions set, the cursor sets they come from, the
// roll-over that switches sets over agents, and the cursor square drawn once a frame.

#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceGlobals.h"
#include "render/RenderJoints.h"
#include "render/textures/ZarnTexture.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Symbol.h"
#include "foundation/Vector3.h"
#include "foundation/WeakPtr.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "render/cursor/Cursor.h"
#include "scene/Node.h"
#include "render/cursor/Rollover.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

#include <algorithm>
#include <cmath>

namespace RenderDevice {

using Detail::G;

namespace {

bool IsUsable(float value, const char* operation)
{
    if (std::isfinite(value))
        return true;
    ConsoleLine(0, "Render") << operation << ": " << double(value) << " is not a number, the cursor is kept";
    return false;
}

Rollover* RolloverOf(Agent* agent)
{
    if (agent == nullptr || !agent->mpNode)
        return nullptr;
    return agent->mpNode->GetObject<Rollover>(Symbol(), false);
}

} // namespace

void SetCursorOffset(float x, float y)
{
    if (IsUsable(x, "SetCursorOffset") && IsUsable(y, "SetCursorOffset"))
        G().mCursorOffset = Vector2(x, y);
}

void SetCursorSize(float size)
{
    if (IsUsable(size, "SetCursorSize"))
        G().mCursorSize = size;
}

void SetCursorColor(const Color& colour) { G().mCursorColor = colour; }

void SetCursorTexture(const Handle<ZarnTexture>& texture)
{
    Handle<ZarnTexture>& current = G().mhCursorTexture;
    // Unlocked before the new one is locked, so setting the same texture again leaves its count.
    if (HandleObjectInfo* old = current.GetHandleObjectInfo())
        old->ModifyLockCount(-1);
    current = texture;
    if (HandleObjectInfo* entry = current.GetHandleObjectInfo())
        entry->ModifyLockCount(1);
}

Handle<ZarnTexture> GetCursorTexture() { return G().mhCursorTexture; }
Vector2 GetCursorOffset() { return G().mCursorOffset; }
float GetCursorSize() { return G().mCursorSize; }
const Color& GetCursorColor() { return G().mCursorColor; }

void ApplyCursorProperties()
{
    PropertySet* props = Cursor::GetCurrentProps().GetObject();
    if (props == nullptr)
        return;
    float size = 0.0f;
    if (props->GetKeyValue(Symbol("Cursor Size"), size))
        SetCursorSize(size);
    // Each offset alone may be missing; the other keeps its value.
    float x = 0.0f, y = 0.0f;
    const bool hasX = props->GetKeyValue(Symbol("Cursor Offset X"), x);
    const bool hasY = props->GetKeyValue(Symbol("Cursor Offset Y"), y);
    if (hasX || hasY) {
        const Vector2 offset = GetCursorOffset();
        SetCursorOffset(hasX ? x : offset.x, hasY ? y : offset.y);
    }
    Color colour;
    if (props->GetKeyValue(Symbol("Cursor Color"), colour))
        SetCursorColor(colour);
    // A set without a texture means a cursor without one: nothing is drawn.
    Handle<ZarnTexture> texture;
    if (!props->GetKeyValue(Symbol("Cursor Texture"), texture))
        texture = Handle<ZarnTexture>();
    SetCursorTexture(texture);
}

void SetCursorProperties(const Handle<PropertySet>& props)
{
    Cursor::SetDefaultProps(props);
    ApplyCursorProperties();
}

void CursorRollOn(Agent* agent)
{
    Rollover* rollover = RolloverOf(agent);
    if (rollover == nullptr)
        return;
    Rollover::SetRolledOnAgent(agent);
    if (!Rollover::GetRolledOnCallback().Empty()) {
        // A copy: the function may set another name while it runs.
        const String function = Rollover::GetRolledOnCallback();
        ScriptManager::CallFunctionWithObjects(function, ScriptObject::GetForAgent(agent), nullptr);
        return;
    }
    Cursor::SetCurrentProps(rollover->mhCursorProps);
    if (Cursor::GetCurrentProps().GetObject() != nullptr)
        ApplyCursorProperties();
    else
        Cursor::MakeDefaultCurrent();
}

void CursorRollOff()
{
    Agent* agent = Rollover::GetRolledOnAgent();
    if (agent == nullptr)
        return;
    // Forgotten before the function runs, so nothing it sets off rolls this agent off twice.
    Rollover::SetRolledOnAgent(nullptr);
    if (!Rollover::GetRolledOffCallback().Empty()) {
        const String function = Rollover::GetRolledOffCallback();
        ScriptManager::CallFunctionWithObjects(function, ScriptObject::GetForAgent(agent), nullptr);
        return;
    }
    Cursor::MakeDefaultCurrent();
    ApplyCursorProperties();
}

void TrackCursorRollOver(Agent* underCursor)
{
    if (underCursor == nullptr) {
        CursorRollOff();
        return;
    }
    if (underCursor == Rollover::GetRolledOnAgent())
        return;
    // The rolled-off function may remove the agent now under the cursor.
    WeakPtr<Agent> next(underCursor);
    CursorRollOff();
    if (Agent* agent = next.Get())
        CursorRollOn(agent);
}

bool GetCursorBillboard(int x, int y, Vector2& screenSize, Vector3& position)
{
    int width = 0, height = 0;
    if (!GetWindowClientSize(width, height))
        return false;
    if (GetForce16by9()) {
        Rect rect;
        GetRenderRect(rect);
        x -= rect.left;
        y -= rect.top;
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
    }
    x = std::clamp(x, 0, std::max(width, 0));
    y = std::clamp(y, 0, std::max(height, 0));
    const Detail::Globals& g = G();
    screenSize = Vector2(float(width), float(height));
    // The billboard's y grows upward: the square hangs below and right of the mouse point.
    position = Vector3(float(x) + g.mCursorOffset.x, float(height - y) - g.mCursorSize + g.mCursorOffset.y, 0.0f);
    return true;
}

void UpdateCursor()
{
    if (!Cursor::IsShown())
        return;
    const RenderJoints& joints = RenderJoints::Get();
    int x = 0, y = 0;
    if (!joints.GetMouseClientPos(x, y))
        return;
    TrackCursorRollOver(joints.GetAgentAtScreenPos(x, y));

    // A texture the cache let go is loaded again here; one that cannot load draws nothing.
    ZarnTexture* texture = G().mhCursorTexture.GetObject();
    if (texture == nullptr)
        return;
    Vector2 screenSize;
    Vector3 position;
    if (!GetCursorBillboard(x, y, screenSize, position))
        return;
    SetTexture(0, texture);
    const float size = G().mCursorSize;
    DrawBillboard(screenSize, position, Vector3(size, size, 1.0f), G().mCursorColor, false);
}

void ReleaseCursor()
{
    Cursor::ReleaseProps();
    SetCursorTexture(Handle<ZarnTexture>());
    Rollover::SetRolledOnAgent(nullptr);
}

} // namespace RenderDevice
