// The restart loop and the order in which the engine comes up and goes down.
#include "shell/GameEngine.h"

#include "animation/PlaybackController.h"
#include "app/window/EngineRenderPreferences.h"
#include "app/preferences/EngineSettingNames.h"
#include "app/input/GameController.h"
#include "app/window/GameWindow.h"
#include "app/input/InputMapper.h"
#include "app/mail/KZGMail.h"
#include "app/movies/LetGoMovies.h"
#include "app/notes/NoteCategory.h"
#include "app/input/PlatformInputMapper.h"
#include "app/host/RegistrySettings.h"
#include "app/window/RenderDeviceConnection.h"
#include "app/StepProbe.h"
#include "app/window/SystemMessage.h"
#include "chore/ChoreAgentInst.h"
#include "chore/PaletteClassStatus.h"
#include "dialog/graph/DlgGraphServices.h"
#include "dialog/graph/DlgManager.h"
#include "dialog/scripted/DialogResource.h"
#include "dialog/scripted/DialogRuntimeServices.h"
#include "foundation/ConsoleLine.h"
#include "foundation/JointTables.h"
#include "foundation/ThreadScratch.h"
#include "language/scripted/LanguageDatabase.h"
#include "language/graph/LanguageResProxy.h"
#include "meta/FileSysBase.h"
#include "meta/FileSys_Directory.h"
#include "meta/KZArchive.h"
#include "meta/MetaTypeRegistration.h"
#include "navigation/Physics.h"
#include "os/EndingDeadline.h"
#include "os/EnginePath.h"
#include "os/MessageBox.h"
#include "os/ProcessPaths.h"
#include "os/QuitSignals.h"
#include "render/cursor/Cursor.h"
#include "render/device/DeviceTypeDescriptions.h"
#include "render/device/RenderDevice.h"
#include "render/effects/ZarnEffect.h"
#include "render/textures/TextureConvertQueue.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "resources/SaveGame.h"
#include "scene/AgentModules.h"
#include "scene/NodePool.h"
#include "scene/Scene.h"
#include "script/ScriptManager.h"
#include "shell/Application.h"
#include "shell/CommandBuilder.h"
#include "shell/ScriptFrame.h"
#include "sound/SoundSystem.h"
#include "window/InputState.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string_view>

namespace {

constexpr int kVirtualKeySpace = 0x20;
// Every wait of a shut-down (conversions, the device's storage thread, movies let go of) ends
// within this much of its start, so that a quit ends the process within two seconds however many
// of them there are.
constexpr std::chrono::milliseconds kShutdownWaits{1500};
// How much of it the end of a run gives the pictures scripts asked to convert.
constexpr double kConversionSecondsAtShutdown = 0.25;

// The graphics message comes from the device, which names what the machine lacks.
const char* const kFatalMessages[] = {
    nullptr,
    "Could not initialize Audio Hardware.\nMake sure you have current audio drivers and\nclose any other applications "
    "that might be running.\n",
    "Could not load game data!\nA game folder holds a \"Pack\" folder, and the game's data (its boot script "
    "\"_boot.lua\" first)\nin \"Pack/default\" or in \"Pack\" itself; start zarn on that folder or from inside it.\n",
};

void CreateNodePool()
{
    NodePool::Create();
    // Before any movement's state, so that it runs after them all in every frame.
    Physics::Initialize();
}

void InitializeTypes()
{
    Meta::InitializeTypes();
    RenderDevice::RegisterDeviceTypeDescriptions();
}

// Requests left by this run must not open scenes in the next.
void RemoveAllScenes()
{
    Scene::RemoveAll();
    Scene::ClearRequests();
}

void ReleaseTextureHandles()
{
    Cursor::Shutdown();
    GameWindow::SetCursorEnabled(true);
}

void PurgeObjectCache()
{
    if (ObjCacheMgr* cache = ObjCacheMgr::Get()) {
        cache->ClearNonPurgableFlags();
        cache->PurgeAll();
    }
    Scene::ReleaseAllLoaded();
}

void DeleteNotesAndMail()
{
    ClearNoteCategories();
    if (KZGMail* mail = KZGMail::Get()) {
        mail->ClearContacts();
        mail->ClearAuthoredEmails();
    }
}

// Each step says its name to the step probe just before it runs: the name of the function it
// calls, as written in the call, so that a step is always reported under a name the code has.
template <class Step>
decltype(auto) ReportAndRun(const char* name, Step&& step)
{
    StepProbe::Report(name);
    return step();
}
#define REPORT_AND_RUN(function, ...) ReportAndRun(#function, [&] { return function(__VA_ARGS__); })

// A quit asked while the engine starts is looked at between every two steps of the start: the
// start stops there, and the shut-down undoes what was started. Each step on its own (a driver's
// start, an archive's opening) runs to its end.
bool QuitDuringStart() { return Application::TakeQuitSignal(); }
// A step of the start that looks at the quit first.
#define START_STEP(function, ...)                                                                                    \
    if (QuitDuringStart())                                                                                          \
        return false;                                                                                               \
    REPORT_AND_RUN(function, __VA_ARGS__)

}  // namespace

int32_t GameEngine::sFrameLimit = 0;
int32_t GameEngine::sFramesWithTime = 0;
bool GameEngine::sbConsoleDetail = false;

const char* GameEngine::GetFatalStartupMessage(int code)
{
    static std::string sMessage;
    if (code == 0) {
        sMessage = RenderDevice::GetStartupFailureMessage();
        return sMessage.c_str();
    }
    if (code == 2) {
        // Where it looked, right under the first line, so that a wrong folder shows at once.
        const std::string_view text = kFatalMessages[2];
        const size_t firstLine = text.find('\n') + 1;
        sMessage.assign(text.substr(0, firstLine));
        sMessage += "Looked for its \"Pack\" folder in " + (sStartFolderHost.empty() ? std::string(".") : sStartFolderHost) + "\n";
        sMessage += text.substr(firstLine);
        return sMessage.c_str();
    }
    return code == 1 ? kFatalMessages[code] : nullptr;
}

void GameEngine::FatalStartupError(int code)
{
    if (const char* message = GetFatalStartupMessage(code))
        os::ShowMessageBox("Error", message, os::MessageBoxKind::Error);
    os::ShowMessageBox("Error", "Unfortunately, this error cannot be recovered.", os::MessageBoxKind::Error);
    EndProcessNow(1);
}

bool GameEngine::CreateGameWindow()
{
    if (spGameWindow == nullptr)
        return false;
    if (spGameWindow->HasSystemWindow())
        return true;  // a restart keeps the window and its device
    if (!REPORT_AND_RUN(RenderDeviceConnection::StartDriver) || QuitDuringStart())
        return false;
    std::string error;
    if (!spGameWindow->Create(30, 30, 830, 480, "Game Window", &error)) {
        ConsoleLine(0, nullptr) << "Cannot create the game window: " << error;
        return false;
    }
    return !QuitDuringStart() && REPORT_AND_RUN(RenderDeviceConnection::CreateDevice, *spGameWindow);
}

bool GameEngine::Initialize(const char* commandText)
{
    InitMainThreadScratch();
    InitFrameClock();
    sbSpaceHeldAtStart = platform::InputState::Get().IsDown(kVirtualKeySpace);
    SetGameName("");
    SetFriendlyName("");
    sUserArchivePadSize = 0x100000;
    KZArchive::SetUserArchivePadSize(sUserArchivePadSize);
    TempBufferLock();
    TempBufferUnlock();
    if (spEngine != nullptr)
        return true;
    // A new engine's run starts without the failure an earlier one ended with.
    sRunExitCode = 0;

    if (spGameWindow == nullptr)
        spGameWindow = new GameWindow();

    GameEngine& engine = *new GameEngine();
    spEngine = &engine;
    engine.mpObjectCache = std::make_unique<ObjCacheMgr>();
    engine.mpFileSys = new FileSysBase();
    engine.mpLetGoMovies = std::make_unique<LetGoMovies>();
    LetGoMovies::SetCurrent(engine.mpLetGoMovies.get());
    engine.mbGameDataEntered = false;
    engine.mbChoreAgentGroupFilter = true;
    ChoreAgentInst::SetGroupFilterIncludesNonSkeleton(true);
    engine.mpCommandText = commandText;
    ZarnEffect::SetHasCommandLine(HasCommandText());

    SetFatalErrorReportEnabled(true);
    SetConsole(&engine.mConsole);
    // --verbose is the author's detail; the engine's own bookkeeping (levels above it) stays out.
    engine.mConsole.SetDebugThreshold(sbConsoleDetail ? kConsoleDetail : kConsoleDetail - 1);
    // Before anything enciphered is read: archives, scripts, streams.
    ApplyCipherKeySetting();
    START_STEP(CreateNodePool);

    // The start folder is the working folder of the first start; restarts keep it.
    if (!sbStartFolderTaken) {
        std::string host;
        if (os::GetCurrentFolder(host) != os::OsError::Ok)
            host.assign(1, '.');
        SetStartFolderHost(host);
    }
    std::string enginePath = os::ToEngineSeparators(sStartFolderHost);
    if (enginePath.empty() || enginePath.back() != '\\')
        enginePath += '\\';
    sStartFolder = String(enginePath.c_str());

    START_STEP(InitializeTypes);

    auto prefs = std::make_unique<PreferenceSet>("prefs.prop");
    // Its keys reach the preference file through "game_prefs.prop"; the set itself is never stored.
    prefs->GetPropertySet().mPropertyFlags.Set(PropertySet::eNotSerializable);
    engine.mpPrefs = prefs.get();
    engine.mPreferenceSets.push_back(std::move(prefs));
    EngineRenderPreferences::Get().Attach(engine.mpPrefs);
    // Saving the set through its handle (the script function "Save") writes the preference files.
    HandleObjectInfo::SetPrefsEntry(engine.mpPrefs->GetHandle().GetHandleObjectInfo());
    RenderDeviceConnection::StartUp();

    engine.MountToolDirectory();
    START_STEP(InitDirectInput);
    START_STEP(PlatformInputMapper::CreateDefault);
    if (QuitDuringStart())
        return false;
    // Before anything reads or writes the player's files: a folder another copy writes in ends
    // the start here, and the shutdown that follows writes nothing.
    if (!engine.MountUserDirectory())
        return false;
    if (QuitDuringStart())
        return false;
    if (!engine.SetupDataFoldersAndPrefs() && !QuitDuringStart())
        FatalStartupError(2);
    if (QuitDuringStart())
        return false;

    const char* const launches = EngineSettingNames::kUsageLaunchCount.CStr();
    engine.mpPrefs->SetValue(launches, engine.mpPrefs->Get<int32_t>(launches, 0) + 1);
    engine.RegisterPrefCallbacks();
    DlgGraphServices::AttachDialogPrefCallbacks(engine.mpPrefs->GetPropertySet());
    engine.mpPrefs->CallAllCallbacks();

    START_STEP(AgentModules::InitModuleProps);
    START_STEP(DialogRuntimeServices::InitRuntimeDialogLogic);
    START_STEP(RegisterStartupCommands);
    START_STEP(LoadRuntimeGameLogicProps);
    START_STEP(DialogResource::LoadDialogElementDefaults);

    if (QuitDuringStart())
        return false;
    if (!CreateGameWindow()) {
        if (QuitDuringStart())
            return false;
        FatalStartupError(0);
    }
    if (QuitDuringStart())
        return false;
    if (!REPORT_AND_RUN(InitializeAudio))
        FatalStartupError(1);
    if (QuitDuringStart())
        return false;
    if (IsRestarting())
        engine.mpPrefs->CallAllCallbacks();
    InitSystemMessages();
    START_STEP(ScriptFrame::Initialize);
    START_STEP(DlgGraphServices::InitializeDlgManager);
    LanguageResProxy::StartUp();

    SetResetCode(GetResetCode() & ~0x70u);
    CancelRestart();
    // A joint the wiring left empty would end the game later, where it is first called.
    return JointTables::CheckStartUp() && !QuitDuringStart();
}

void GameEngine::Shutdown()
{
    // Each stage done is progress: a quit signal's forced end lets a shutdown that moves finish,
    // however slowly a loaded machine runs it.
    const auto stageDone = [] { os::NoteQuitProgress(); };
    const os::Ending ending(kShutdownWaits);
    GameEngine* engine = Get();
    if (!IsRestarting() && engine && engine->mpPrefs) {
        PreferenceSet& prefs = *engine->mpPrefs;
        using namespace EngineSettingNames;
        prefs.SetValue(kUsageShutdownCount.CStr(), prefs.Get<int32_t>(kUsageShutdownCount.CStr(), 0) + 1);
        prefs.SetValue(kUsageSessionExecutionTime.CStr(), GetTotalTime());
        prefs.SetValue(kUsageTotalExecutionTime.CStr(),
                       prefs.Get<float>(kUsageTotalExecutionTime.CStr(), 0.0f) + GetTotalTime());
    }
    ScriptFrame::StopScriptsActing();
    // Conversions a script asked for are written while the user-data folder is still held; what
    // is not done in a moment is dropped, never written after. The one under way stops while the
    // rest of the shut-down runs; a restart keeps the thread for the next run's conversions.
    TextureConvertQueue::FinishAll(kConversionSecondsAtShutdown);
    TextureConvertQueue::Drop(IsRestarting() ? "the game restarted" : "the game quit");
    stageDone();
    REPORT_AND_RUN(RemoveAllScenes);
    stageDone();
    LanguageResProxy::ShutDown();
    REPORT_AND_RUN(LanguageDatabase::ReleaseGameLangDB);
    REPORT_AND_RUN(InputMapper::DeactivateAll);
    REPORT_AND_RUN(PlaybackController::KillAll);
    REPORT_AND_RUN(ReleaseTextureHandles);
    REPORT_AND_RUN(DeleteStartupCommands);
    PropertySet::ProcessAllModified();
    REPORT_AND_RUN(DialogRuntimeServices::ClearAllDialogs);
    PropertySet::ProcessAllModified();
    stageDone();
    REPORT_AND_RUN(Physics::Shutdown);
    REPORT_AND_RUN(ScriptFrame::Shutdown);
    stageDone();
    REPORT_AND_RUN(ActingPaletteClass::ClearAllStatuses);
    if (engine)
        REPORT_AND_RUN(DialogRuntimeServices::ShutdownDialogs);
    REPORT_AND_RUN(ReleaseGameLogicProps);
    REPORT_AND_RUN(PlaybackController::PurgeUnreferenced);
    REPORT_AND_RUN(AgentModules::ReleaseModuleProps);
    REPORT_AND_RUN(SaveGame::Shutdown);
    REPORT_AND_RUN(PlaybackController::PurgeUnreferenced);
    REPORT_AND_RUN(PurgeObjectCache);
    stageDone();
    // A restart keeps the device and the effects made on it: the kept device is never made again
    // (that happens only on the process's third frame).
    if (!IsRestarting())
        REPORT_AND_RUN(RenderDeviceConnection::ReleaseDevice);
    stageDone();
    if (engine && engine->mpPrefs) {
        engine->mpPrefs->SetValue(EngineSettingNames::kTimedTextSecondsPerLetter.CStr(), 0.075f);
        engine->mpPrefs->SetValue(EngineSettingNames::kTimedTextMinSeconds.CStr(), 1.0f);
        engine->SavePrefsFiles();
        REPORT_AND_RUN(PurgeObjectCache);
    }
    stageDone();
    REPORT_AND_RUN(ShutdownAudio);
    stageDone();
    if (!IsRestarting())
        TextureConvertQueue::Shutdown("the game quit");
    REPORT_AND_RUN(NodePool::Destroy);
    REPORT_AND_RUN(DeleteNotesAndMail);
    Application::Shutdown();
    // The archives hold movie files too.
    if (engine)
        engine->CloseLetGoMovies();
    REPORT_AND_RUN(ReleaseGlobalArchives);
    if (!IsRestarting() && spGameWindow) {
        delete spGameWindow;
        spGameWindow = nullptr;
    }
    if (engine) {
        if (EngineRenderPreferences::Get().GetAttached() == engine->mpPrefs)
            EngineRenderPreferences::Get().Attach(nullptr);
        engine->ReleaseEngineObjects();
        if (GetConsole() == &engine->mConsole)
            SetConsole(nullptr);
        delete engine;
        spEngine = nullptr;
        ChoreAgentInst::SetGroupFilterIncludesNonSkeleton(false);
    }
}

int GameEngine::Main(const char* commandLine)
{
    int exitCode = 0;
    do {
        exitCode = 0;
        sRunExitCode = 0;
        if (!Initialize(commandLine)) {
            Shutdown();
            // A quit asked during the start ends the run as it would have ended once started.
            if (os::GetQuitSignal() != 0)
                return 0;
            return IsUserDataFolderInUse() ? kExitAlreadyRunning : 1;
        }
        ScriptFrame::QueueScript("_boot.lua");
        // The command line reaches only the start-up; the run itself executes no command.
        exitCode = RunWithCommand(nullptr);
        Shutdown();
    } while (IsRestarting());
    return exitCode;
}
