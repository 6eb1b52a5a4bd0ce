#pragma once
// The engine's own cursor: whether it is shown, and the two cursor property sets it takes its
// look from. The default set is the game's ("CursorSet"); the current set is the default one or,
// while the cursor rests on an agent, that agent's rollover set. Both are held locked so that a
// set stays loaded while the cursor may switch to it. The look itself (size, offsets, colour and
// texture) is kept by the render device, which draws it.
//
// Main thread only.

#include "foundation/Color.h"
#include "resources/HandleBase.h"

class PropertySet;
class ZarnTexture;

class Cursor {
public:
    // Shown: the cursor is drawn and the roll-over is tracked. Hidden at start.
    // Hiding is taken as the game's choice: from then on no pointer stands in for the cursor.
    static void SetShown(bool shown)
    {
        sbShown = shown;
        sbHiddenOnPurpose = !shown;
    }
    static bool IsShown() { return sbShown; }
    // The system's pointer stands in over the window while this cursor would draw nothing (never
    // shown, or shown without a texture) and the game has not hidden it: a game that sets no
    // cursor still gives the player a pointer.
    static bool LeavesPointerToSystem();

    static void SetSize(float size);
    static void SetOffset(float x, float y);
    static void SetColor(const Color& colour);
    // Moves the lock from the old texture to the new one.
    static void SetTexture(const Handle<ZarnTexture>& texture);
    static Handle<ZarnTexture> GetTexture();

    // The set becomes the default and the current one (RenderDevice::SetCursorProperties applies
    // it).
    static void SetDefaultProps(const Handle<PropertySet>& props);
    // The set becomes the current one; nothing is applied.
    static void SetCurrentProps(const HandleBase& props);
    // The default set becomes the current one again.
    static void MakeDefaultCurrent();
    static const Handle<PropertySet>& GetDefaultProps();
    static const Handle<PropertySet>& GetCurrentProps();

    // Both sets let go (so the cache can purge them).
    static void ReleaseProps();
    // Engine shutdown: the cursor released (RenderDevice::ReleaseCursor) and hidden.
    static void Shutdown();

private:
    static bool sbShown;
    static bool sbHiddenOnPurpose;
};

// "module_cursor.prop": the keys a cursor property set holds, with their defaults. It attaches
// no module; cursor sets name it as their parent.
class CursorModule {
public:
    static bool WriteModuleDefaults();
};
