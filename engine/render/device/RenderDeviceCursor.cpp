// The cursor settings the cursor script functions set and the cursor drawing reads.

#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceGlobals.h"

#include "foundation/ConsoleLine.h"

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

void ReleaseTextureHandles() { SetCursorTexture(Handle<ZarnTexture>()); }

} // namespace RenderDevice
