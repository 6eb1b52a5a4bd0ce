/*
 * Reports whether a render device exists and runs a script command with script threads switched
 * off.
 */
#include "app/LoadingConnection.h"

#include "foundation/String.h"
#include "render/device/RenderDevice.h"
#include "script/ScriptManager.h"

namespace LoadingConnection {

bool IsDeviceCreated() { return RenderDevice::GetDevice() != nullptr; }

void RunLoadingCall(const String& call)
{
    // Remembered so that threads already disabled by the caller stay disabled afterwards.
    const bool threads = ScriptManager::AreScriptThreadsEnabled();
    ScriptManager::SetScriptThreadsEnabled(false);
    ScriptManager::ExecuteCommand(call);
    ScriptManager::SetScriptThreadsEnabled(threads);
}

}  // namespace LoadingConnection
