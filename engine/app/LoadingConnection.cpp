#include "app/LoadingConnection.h"

#include "app/RenderControl.h"
#include "meta/MetaOperations.h"
#include "render/device/RenderDevice.h"
#include "resources/ObjCacheMgr.h"
#include "script/ScriptManager.h"

namespace {

bool IsDeviceCreated() { return RenderDevice::GetDevice() != nullptr; }

// The call runs to its end inside the load that ticked: never as a thread left for later frames.
void RunLoadingCall(const String& call)
{
    const bool threads = ScriptManager::AreScriptThreadsEnabled();
    ScriptManager::SetScriptThreadsEnabled(false);
    ScriptManager::ExecuteCommand(call);
    ScriptManager::SetScriptThreadsEnabled(threads);
}

}  // namespace

namespace LoadingConnection {

void Install()
{
    static const ObjCacheMgr::LoadingHost sHost{&IsDeviceCreated, &RunLoadingCall, GetFrameSkipCounter(), nullptr};
    ObjCacheMgr::SetLoadingHost(&sHost);
    Meta::SetLoadProgressTick(&ObjCacheMgr::LoadProgressTick);
    ScriptManager::GetShutdownHooks().ClearLoadingCall = &ObjCacheMgr::ClearLoadingCall;
}

}  // namespace LoadingConnection
