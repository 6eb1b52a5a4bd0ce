// The cursor's shown flag and property sets, and the cursor module's file.
#include "render/cursor/Cursor.h"

#include "foundation/Symbol.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "render/device/RenderDevice.h"
#include "render/textures/ZarnTexture.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/AgentModules.h"
#include "render/cursor/Rollover.h"

// Keeps the cursor's visibility and its two property sets, and passes its look on to RenderDevice,
// which holds the size, offset, colour and texture. Two flags are needed because a cursor not yet
// shown and one hidden by choice are treated differently. The sets live in one shared object
// reached through Sets, and assigning them here applies nothing to the device.
bool Cursor::sbShown = false;
bool Cursor::sbHiddenOnPurpose = false;

bool Cursor::LeavesPointerToSystem()
{
    // Hiding by choice wins over everything else. At start both flags are false, so the system's
    // pointer is left in place.
    if (sbHiddenOnPurpose)
        return false;
    return !sbShown || RenderDevice::GetCursorTexture().IsEmpty();
}

namespace {

struct CursorSets {
    HandleLock<PropertySet> mhDefault;
    HandleLock<PropertySet> mhCurrent;
};

// Never destroyed: a lock let go after the object cache at exit would reach a freed entry.
CursorSets& Sets()
{
    // Created on first use, so it does not depend on the order in which static objects are
    // initialized.
    static CursorSets* sSets = new CursorSets();
    return *sSets;
}

void FillCursorDefaults(PropertySet& set)
{
    set.SetKeyValue(Symbol("Cursor Size"), 32.0f);
    set.SetKeyValue(Symbol("Cursor Offset X"), 0.0f);
    set.SetKeyValue(Symbol("Cursor Offset Y"), 0.0f);
    set.SetKeyValue(Symbol("Cursor Color"), Color(1.0f, 1.0f, 1.0f, 1.0f));
    // An empty handle: with these defaults alone the cursor has no texture to draw.
    set.SetKeyValue(Symbol("Cursor Texture"), Handle<ZarnTexture>());
}

} // namespace

void Cursor::SetSize(float size)
{
    RenderDevice::SetCursorSize(size);
}

void Cursor::SetOffset(float x, float y)
{
    RenderDevice::SetCursorOffset(x, y);
}

void Cursor::SetColor(const Color& colour)
{
    RenderDevice::SetCursorColor(colour);
}

void Cursor::SetTexture(const Handle<ZarnTexture>& texture)
{
    RenderDevice::SetCursorTexture(texture);
}

Handle<ZarnTexture> Cursor::GetTexture()
{
    return RenderDevice::GetCursorTexture();
}

const Handle<PropertySet>& Cursor::GetDefaultProps()
{
    return Sets().mhDefault;
}

const Handle<PropertySet>& Cursor::GetCurrentProps()
{
    return Sets().mhCurrent;
}

void Cursor::SetDefaultProps(const Handle<PropertySet>& props)
{
    Sets().mhDefault = props;
    // The current set follows at once, so a rollover set in use is replaced too.
    Sets().mhCurrent = props;
}

void Cursor::SetCurrentProps(const HandleBase& props)
{
    Sets().mhCurrent = props;
}

void Cursor::MakeDefaultCurrent()
{
    CursorSets& sets = Sets();
    // The cast makes this the same assignment from a plain handle that SetCurrentProps makes.
    sets.mhCurrent = static_cast<const HandleBase&>(sets.mhDefault);
}

void Cursor::ReleaseProps()
{
    // Only the locks go; the object holding them stays, so sets can be assigned again later.
    Sets().mhCurrent.Reset();
    Sets().mhDefault.Reset();
}

void Cursor::Shutdown()
{
    RenderDevice::ReleaseCursor();
    sbShown = false;
    // SetShown(false) would mark the cursor as hidden by choice; clearing both flags returns to
    // the starting state instead.
    sbHiddenOnPurpose = false;
}

bool CursorModule::WriteModuleDefaults()
{
    return AgentModules::WriteModuleFile("module_cursor.prop", &FillCursorDefaults);
}
