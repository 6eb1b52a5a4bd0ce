// The script functions a game loads its files with by name, on a file system that answers every
// name with the input after its first byte, which picks the call: a resource of one type loaded
// or preloaded through the object cache, a sound played (its data read by the sound data's own
// readers), a script file run (read by the engine's script file reader). A few frames of the
// clocks and the audio follow, then everything is let go. A script error is an answer; a crash or
// a sanitizer report is a fault.
#include "../joints/SceneJointsAlone.h"
#include "../joints/ScriptJointsAlone.h"
#include "FuzzBytesDirectory.h"

#include "animation/PlaybackController.h"
#include "foundation/DebugOutput.h"
#include "foundation/ThreadScratch.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "script/ScriptManager.h"
#include "sound/SoundSystem.h"
#include "chore/ChoreJoints.h"
#include "dialog/DialogRuleLinks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace {

// As a game's scripts make them; the seeds (LanguageAndScriptSeeds.cpp) name the call by its place here.
const char* const kCalls[] = {
    "AudioPlay('fuzz')",       "VoicePlay('fuzz')",      "SoundPlay('fuzz.wav')",  "SoundPlay('fuzz.ogg')",
    "dofile('fuzz.lua')",      "Load('fuzz.prop')",      "Load('fuzz.chore')",     "PreLoad('fuzz.chore')",
    "Load('fuzz.scene')",      "PreLoad('fuzz.scene')",  "Load('fuzz.anm')",       "Load('fuzz.dlog')",
    "Load('fuzz.dlg')",        "Load('fuzz.wbox')",      "Load('fuzz.ptable')",    "Load('fuzz.style')",
    "Load('fuzz.rules')",      "Load('fuzz.landb')",     "Load('fuzz.aam')",       "Load('fuzz.skl')",
};

bool Prepare(ScriptJointsAlone& joints)
{
    DebugOutputSetEcho(false);
    TempBufferGetCurrent();  // sleeps and yields suspend, as in the game
    Meta::InitializeTypes();
    static ObjCacheMgr cache;
    FuzzBytesDirectory::Mount("");
    // Nothing is heard: the mix goes nowhere, as a headless run's does.
    setenv("ZARN_AUDIO_CAPTURE", "/dev/null", 1);
    if (!InitializeAudio())
        std::abort();
    joints->ModifyControllerRefCount = [](PlaybackController* c, int delta) { PtrModifyRefCount(c, delta); };
    joints->AddControllerEndCallback = &PlaybackController::AddEndCallback;
    joints->RemoveControllerEndCallback = &PlaybackController::RemoveEndCallback;
    joints->ControllerAwaitsEnd = &PlaybackController::AwaitsEnd;
    // Enough for any script worth running; the machine's memory is not what is tested.
    ScriptManager::SetMemoryLimit(uint64_t(64) << 20);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The scripts and the scenes they load run here without the rooms above them; a rule made
    // while reading reads the game's logic, which the dialogs keep.
    static ScriptJointsAlone sScriptJoints;
    static SceneJointsAlone sSceneJoints;
    static ScopedJoints<ChoreJoints> sChoreJoints;
    sChoreJoints->GetGameLogic = &DialogRuleLinks::CurrentGameLogic;
    static const bool sReady = Prepare(sScriptJoints);
    (void)sReady;
    if (size < 1 || size > (1u << 20))
        return 0;
    FuzzBytesDirectory::Mount("").mBytes.assign(data + 1, data + size);
    if (ScriptManager::CreateState()) {
        ScriptManager::ExecuteCommand(String(kCalls[data[0] % std::size(kCalls)]));
        for (int frame = 0; frame < 3; ++frame) {
            ScriptManager::SetFrameTime(0.1f);
            ScriptManager::Update();
            PlaybackController::UpdateAll(0.1f, 0.1f);
            UpdateAudio(0.1f);
        }
    }
    ScriptManager::Shutdown();
    PlaybackController::KillAll();
    UpdateAudio(0.0f);
    ObjCacheMgr::Get()->PurgeAll();
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
