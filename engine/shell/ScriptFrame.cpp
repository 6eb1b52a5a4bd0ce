#include "shell/ScriptFrame.h"

#include "animation/PlaybackController.h"
#include "app/GameEngineState.h"
#include "app/input/InputMapper.h"
#include "app/host/RegistrySettings.h"
#include "dialog/scripted/DialogRuntimeServices.h"
#include "foundation/ConsoleLine.h"
#include "language/Subtitle.h"
#include "render/cursor/Rollover.h"
#include "resources/ObjCacheMgr.h"
#include "script/LUAFunction.h"
#include "script/ScriptInterrupt.h"
#include "script/ScriptManager.h"

namespace {

// "Script Memory Limit" under the install key: the megabytes the scripts may hold in all.
uint64_t ReadScriptMemoryLimit()
{
    String text;
    if (!ReadRegistryString(GetInstallKey(), os::RegistryHive::LocalMachine, "Script Memory Limit", text))
        return ScriptManager::kDefaultMemoryLimit;
    constexpr uint64_t kMaxMegabytes = uint64_t(1) << 24;  // 16 TB: past any machine
    uint64_t megabytes = 0;
    bool valid = !text.Empty();
    for (char c : text.View()) {
        valid = valid && c >= '0' && c <= '9' && megabytes <= kMaxMegabytes;
        megabytes = megabytes * 10 + uint64_t(c - '0');
    }
    if (!valid || megabytes == 0 || megabytes > kMaxMegabytes) {
        ConsoleLine(0, nullptr) << "Warning, the setting \"Script Memory Limit\" is not a number of megabytes (\"" << text
                                << "\"); the scripts may hold " << (ScriptManager::kDefaultMemoryLimit >> 20) << " MB";
        return ScriptManager::kDefaultMemoryLimit;
    }
    return megabytes << 20;
}

// Set while the script the engine queued for the run (the boot script) has not started yet.
bool gbBootQueued = false;

}  // namespace

namespace ScriptFrame {

void QueueScript(const String& fileName)
{
    gbBootQueued = true;
    ScriptManager::QueueScript(fileName, false);
}

void Update(float frameTime)
{
    // A queued script is started here rather than inside the script frame so that a boot script
    // that cannot be loaded ends the run instead of leaving an idle engine behind. A script the
    // game queued later (a new game, a restored save) that fails is only reported: the run goes
    // on in the state made for it.
    const String queued = ScriptManager::GetQueuedScript();
    if (!queued.Empty()) {
        const bool boot = gbBootQueued;
        gbBootQueued = false;
        String name;
        bool succeeded = ScriptManager::TakeQueuedScript(name);
        if (succeeded) {
            // The new scripts start without what the old ones left above them.
            ShutdownScripts();
            succeeded = ScriptManager::StartInNewState(name);
        }
        if (!succeeded) {
            if (boot) {
                // A boot script stopped by a quit request did not fail; the run ends as asked.
                GameEngineState::RequestQuit(ScriptInterrupt::IsRaised() ? 0 : 1);
                return;
            }
            ConsoleLine(0, "ScriptError") << "The queued script \"" << queued << "\" failed to load; it is skipped.";
        }
    }
    ScriptManager::SetFrameTime(frameTime);
    ScriptManager::Update();
}

bool IsFunctionDefined(const String& name) { return ScriptManager::IsFunctionDefined(name); }

void CallFunction(const String& name) { ScriptManager::CallFunctionByNameDirect(name); }

void Initialize()
{
    ScriptManager::SetMemoryLimit(ReadScriptMemoryLimit());
    ScriptManager::Initialize();
}

void TakeDownWhatScriptsLeft()
{
    // No loading call runs a script while the scripts go.
    ObjCacheMgr::ClearLoadingCall();
    Subtitle::StopAll();
    DialogRuntimeServices::ClearDialogUICallbacks();
    // Games that never map input have no such function; calling it would only report an error.
    static const String kDeactivateAll("InputMapperDeactivateAll");
    if (ScriptManager::IsInitialized() && ScriptManager::IsFunctionDefined(kDeactivateAll))
        ScriptManager::ExecuteCommand(String("InputMapperDeactivateAll()"));
    InputMapper::ClearAllHandlers();
    LUAFunction::ResetAll();
    Subtitle::ClearCallbacks();
    Rollover::ClearCallbacks();
    ScriptManager::DestroyAllScriptObjects();
    PlaybackController::PurgeUnreferenced();
}

void StopScriptsActing()
{
    ScriptManager::StopScriptsActing();
}

void ShutdownScripts()
{
    TakeDownWhatScriptsLeft();
    ScriptManager::Shutdown();
    PlaybackController::PurgeUnreferenced();
}

void Shutdown()
{
    gbBootQueued = false;
    ScriptManager::QueueScript(String(), false);
    ShutdownScripts();
}

}  // namespace ScriptFrame
