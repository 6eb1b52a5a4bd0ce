// The engine booted as the game boots it (EngineServices::Install, then start-up) leaves no seam
// empty: every slot of every table the subsystems leave each other is filled, except the few
// listed below with the reason their default is what the game wants. A slot added to a table
// later must be listed in the catalog here (the table's size says when one is missing), and then
// either be filled by the engine's install path or be listed with its reason.
#include "app/EngineFixture.h"

#include "app/EngineSeams.h"
#include "app/GameEngineCommand.h"
#include "app/SceneRenderLoop.h"
#include "dialog/graph/DlgGraphSeams.h"
#include "dialog/graph_runtime/DlgRuntimeSeams.h"
#include "dialog/scripted/DialogSeams.h"
#include "foundation/MetaDescriptionHook.h"
#include "foundation/NotWired.h"
#include "language/LanguageSeams.h"
#include "meta/MetaOperations.h"
#include "render/device/RenderDeviceHost.h"
#include "render/effects/MeshAlphaBuffers.h"
#include "render/shaders/D3DShader.h"
#include "render/text/RenderObject_Text.h"
#include "resources/SaveGameLinks.h"
#include "scene/AgentSeams.h"
#include "scene/RenderObject_MeshSeams.h"
#include "scene/SceneSeams.h"
#include "script/ScriptLinks.h"
#include "script/ScriptManager.h"
#include "sound/SoundSeams.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Seams whose default is the behaviour the game wants, each with the reason. Nothing else may be
// left empty after start-up.
const std::map<std::string, std::string> kIntendedDefaults = {
    {"DlgGraphSeams.mpIsIDInUse", "empty checks the live graphs, which is the engine's own answer"},
    {"DlgGraphSeams.mpCollectNodeParentProps", "empty takes the dialog system settings' maps, the engine's own"},
    {"DlgGraphSeams.mpCollectChildParentProps", "empty takes the dialog system settings' maps, the engine's own"},
    {"DlgGraphSeams.mpCreateNodeInstance", "empty makes the runtime's own node instances"},
    {"DlgGraphSeams.mpCreateConditionInstance", "empty makes the runtime's own condition instances"},
    {"DlgGraphSeams.mpCreateChildInstance",
     "the runtime makes its child instances itself (a choice's with its choices node); nothing asks a child"},
    {"DlgGraphSeams.mpForgetInstanceChoices",
     "the manager drops a retired run's choices itself, just before it would call this"},
    {"DlgGraphSeams.mpEndIdleGroup", "empty ends the run's idle group through the runtime's own groups"},
    {"DlgGraphSeams.mpGetPrefs", "empty reads the engine's own preferences"},
    {"DlgRuntimeSeams.mpFindDownstreamNode", "empty runs the manager's own downstream search"},
    {"RenderObject_MeshSeams.IsForcedAlpha", "empty asks the render object itself"},
    {"RenderObject_MeshSeams.HasConstantAlphaStream", "empty asks the render object itself"},
    {"RenderObject_MeshSeams.SetMeshHandle", "empty lets the render object bind the mesh itself"},
    {"ScriptManager::ShutdownHooks.InvalidateScriptFunctions",
     "the script manager resets every script callback itself, right before it"},
    {"ScriptManager::ShutdownHooks.DestroyScriptObjects",
     "the script manager destroys its script objects and threads itself, right before it"},
    {"ScriptManager::ShutdownHooks.DestroyReleasedScriptObjects",
     "the script manager destroys the released script objects itself, right before it"},
    {"ShutdownSeams.ReleaseEffectDeviceObjects",
     "a restart keeps the device and the effects made on it; the kept device is never made again (that "
     "happens only on the process's third frame), so effects released here would stay gone for the next run"},
    {"ShutdownSeams.FreeAllDescriptions",
     "type descriptions live in static storage for the whole process and are registered once; the restart "
     "loop's next start-up and every static handle go on using them"},
    {"FrameSeams.ResetDrawStats", "the device keeps no per-frame draw counts and nothing reads them"},
    {"Hooks.gMetaDescriptionLookup",
     "every described type sets its own getter when its description is built; a lookup by run-time type "
     "could only find descriptions that do not exist"},
};

struct Slot {
    std::string mName;
    bool mbFilled;
    size_t mSize;
};

struct Table {
    std::string mName;
    size_t mSize;  // 0: loose hooks, not one record
    std::vector<Slot> mSlots;
};

// A placeholder that does nothing counts as empty.
template <class R, class... A>
bool IsFilled(const std::function<R(A...)>& f)
{
    return f && f.template target<NotWired<R>>() == nullptr;
}
template <class T>
bool IsFilled(T* pointer)
{
    return pointer != nullptr;
}

#define SLOT(member) Slot{#member, IsFilled(t.member), sizeof(t.member)}

// Every table of seams, each slot by name.
std::vector<Table> EngineSeamTables()
{
    std::vector<Table> tables;
    {
        auto& t = StartupSeams::Get();
        tables.push_back({"StartupSeams", sizeof t, {
            SLOT(CreateNodePool), SLOT(InitializeTypes), SLOT(InitDirectInput),
            SLOT(CreateDefaultPlatformInputMapper), SLOT(InitGlobalArchives), SLOT(LoadAgentModuleDefaults),
            SLOT(AttachDialogPrefCallbacks), SLOT(InitRuntimeDialogLogic), SLOT(RegisterStartupCommands),
            SLOT(LoadRuntimeGameLogicProps), SLOT(LoadDialogElementDefaults), SLOT(StartRenderDriver),
            SLOT(CreateRenderDevice), SLOT(InitializeAudio), SLOT(ScriptManagerInitialize),
            SLOT(DlgManagerInitialize), SLOT(SetGameLangDB)}});
    }
    {
        auto& t = ShutdownSeams::Get();
        tables.push_back({"ShutdownSeams", sizeof t, {
            SLOT(RemoveAllScenes), SLOT(ReleaseGameLangDB), SLOT(DeactivateAllInputMappers),
            SLOT(KillAllPlaybackControllers), SLOT(ReleaseTextureHandles), SLOT(DeleteStartupCommands),
            SLOT(ClearAllDialogs), SLOT(ScriptManagerShutdown), SLOT(ReleaseActingPaletteRuntime),
            SLOT(ShutdownDialogs), SLOT(ReleaseRuntimeGameLogicProps), SLOT(PurgeUnreferencedControllers),
            SLOT(ReleaseAgentModuleDefaults), SLOT(ClearSaveGameState), SLOT(PurgeObjectCache),
            SLOT(ReleaseEffectDeviceObjects), SLOT(ReleaseRenderDevice), SLOT(ShutdownAudio), SLOT(DestroyNodePool),
            SLOT(DeleteNotesAndMail), SLOT(ReleaseGlobalArchives), SLOT(FreeAllDescriptions)}});
    }
    {
        auto& t = FrameSeams::Get();
        tables.push_back({"FrameSeams", sizeof t, {
            SLOT(SetWindowed), SLOT(ShowSplashScreens), SLOT(DispatchPendingSystemMessages), SLOT(ManageMemory),
            SLOT(FreeReleasedEntries), SLOT(UpdatePlaybackControllers), SLOT(UpdateAudio), SLOT(ProcessAllModified),
            SLOT(UpdateInputMappers), SLOT(UpdateScenes), SLOT(SetupPendingAgents), SLOT(ProcessPendingRestore),
            SLOT(UpdateDialogManager), SLOT(UpdateChoreInstances), SLOT(UpdateAnimationManagers),
            SLOT(UpdateNavCams), SLOT(UpdateMovers), SLOT(UpdateTriggers), SLOT(UpdateMoviePlayers),
            SLOT(UpdateWalkAnimators), SLOT(ResetDrawStats), SLOT(PrepareVisibleScenes)}});
    }
    {
        auto& t = ScriptSeams::Get();
        tables.push_back({"ScriptSeams", sizeof t, {
            SLOT(QueueScript), SLOT(Update), SLOT(IsFunctionDefined), SLOT(CallFunction), SLOT(LuaGetAgent)}});
    }
    {
        auto& t = RenderSeams::Get();
        tables.push_back({"RenderSeams", sizeof t, {
            SLOT(ClearFrame), SLOT(UpdateLoadText), SLOT(GetShaderQuality), SLOT(GetShaderTier),
            SLOT(UsesNewRenderingSystem), SLOT(RenderSceneList), SLOT(RenderSceneListWithAfterEffects),
            SLOT(BeginScene), SLOT(EndScene), SLOT(ClearDepth), SLOT(ClearTarget), SLOT(ClearLetterbox),
            SLOT(GetMultisampleLevel), SLOT(Present)}});
    }
    {
        auto& t = WindowSeams::Get();
        tables.push_back({"WindowSeams", sizeof t, {
            SLOT(PickAgentAtScreenPos), SLOT(IsAgentAtScreenPos), SLOT(GetAgentWeakPointer), SLOT(UpdateCursor),
            SLOT(ResetAllCameraProjections), SLOT(PauseAllSounds), SLOT(SetAudioMuted), SLOT(MarkTopControllers),
            SLOT(ToggleWindowed), SLOT(SetWindowSize)}});
    }
    {
        auto& t = WalkAnimatorSeams::Get();
        tables.push_back({"WalkAnimatorSeams", sizeof t, {
            SLOT(UseCurrentPriorities), SLOT(SetPrevPos), SLOT(GetIdleController), SLOT(GetForwardAnimVelocity),
            SLOT(SwitchModel)}});
    }
    {
        auto& t = CommandSeams::Get();
        tables.push_back({"CommandSeams", sizeof t, {
            SLOT(RunWithCommand)}});
    }
    {
        auto& t = AfterEffectsSeams::Get();
        tables.push_back({"AfterEffectsSeams", sizeof t, {
            SLOT(QueueSceneEffects), SLOT(HasQueuedEffects), SLOT(IsEnabled), SLOT(BeginFrame), SLOT(BuildPasses),
            SLOT(GetPassCount), SLOT(CopyBackBufferTo), SLOT(PushTarget), SLOT(PopTarget), SLOT(BeginTarget),
            SLOT(MarkTargetUsed), SLOT(MarkSceneFocus), SLOT(EndSceneDrawing), SLOT(RunPass), SLOT(FlipTargets),
            SLOT(ReleaseFrameTargets), SLOT(EndFrame)}});
    }
    {
        auto& t = RenderDeviceHost::Get();
        tables.push_back({"RenderDeviceHost", sizeof t, {
            SLOT(mpPreferences), SLOT(GetFrameNumber), SLOT(GetProcessorCount), SLOT(GetGameWindowClientSize),
            SLOT(PlaceGameWindow), SLOT(SizeGameWindowClient), SLOT(GetWindowStyles), SLOT(SetWindowStyle),
            SLOT(SetWindowExStyle), SLOT(SetForegroundWindow), SLOT(ResetAllProjections),
            SLOT(SelectSpecialDirectory), SLOT(TakeScreenShot), SLOT(ShowSystemCursor), SLOT(GetMouseClientPos),
            SLOT(GetAgentAtScreenPos), SLOT(Sleep), SLOT(ReleaseFontCache), SLOT(ReleaseVertexPrograms),
            SLOT(ReleasePixelPrograms), SLOT(ReleaseEffects), SLOT(DestroyAfterEffects), SLOT(CreateVertexPrograms),
            SLOT(CreatePixelPrograms), SLOT(InitializeEffects), SLOT(RegisterAfterEffects),
            SLOT(IsEffectSystemRunning), SLOT(SetEffectShaderQuality), SLOT(GetEffectShaderQuality),
            SLOT(InitStaticResources), SLOT(ReleaseStaticResources), SLOT(DestroyVertexPrograms),
            SLOT(DestroyPixelPrograms)}});
    }
    {
        auto& t = SceneSeams::Get();
        tables.push_back({"SceneSeams", sizeof t, {
            SLOT(LockReferencedScenes), SLOT(CreateReferencedAgents), SLOT(UnlockReferencedScenes),
            SLOT(UnlinkAllSourceProps), SLOT(LinkSourceProps), SLOT(ResetSubtitles),
            SLOT(PurgeUnreferencedControllers), SLOT(MarkSceneControllers), SLOT(RequestFrameSkip),
            SLOT(ResetDialogs), SLOT(ClearAllTriggers), SLOT(RemoveAllPhysicsStates)}});
    }
    {
        auto& t = AgentSeams::Get();
        tables.push_back({"AgentSeams", sizeof t, {
            SLOT(FindBoneNode), SLOT(OnAgentDestroyed), SLOT(SetWalkAnimatorHidden),
            SLOT(SetSceneHiddenBySceneAgent), SLOT(RenameAgentInfo), SLOT(ApplyAgentInfo)}});
    }
    {
        auto& t = AgentModuleSeams::Get();
        tables.push_back({"AgentModuleSeams", sizeof t, {
            SLOT(SceneInstData), SLOT(LightInstance), SLOT(Camera), SLOT(Selectable), SLOT(SkeletonInstance),
            SLOT(RenderObject_Mesh), SLOT(PathTo), SLOT(NavCam), SLOT(RenderObject_Text), SLOT(Rollover),
            SLOT(Trigger), SLOT(FootSteps), SLOT(WalkAnimator), SLOT(Style), SLOT(LipSync), SLOT(MoviePlayer),
            SLOT(AfterEffect), SLOT(WriteSceneDefaults), SLOT(WriteLightDefaults), SLOT(WriteCameraDefaults),
            SLOT(WriteSelectableDefaults), SLOT(WriteRenderableDefaults), SLOT(WriteTextDefaults),
            SLOT(WriteRolloverDefaults), SLOT(WriteTriggerDefaults), SLOT(WriteDialogChoiceDefaults),
            SLOT(WriteDlgChoicePresentationDefaults), SLOT(WriteWalkAnimatorDefaults), SLOT(WritePathToDefaults),
            SLOT(WriteNavCamDefaults), SLOT(WriteFootStepsDefaults), SLOT(WriteCursorDefaults),
            SLOT(WriteStyleDefaults), SLOT(WriteLipSyncDefaults), SLOT(WriteMoviePlayerDefaults),
            SLOT(WriteAfterEffectDefaults)}});
    }
    {
        auto& t = RenderObject_MeshSeams::Get();
        tables.push_back({"RenderObject_MeshSeams", sizeof t, {
            SLOT(IsForcedAlpha), SLOT(HasConstantAlphaStream), SLOT(SetMeshHandle), SLOT(MovieHasFrame),
            SLOT(BindMovieFrame), SLOT(UnbindMovieFrame)}});
    }
    {
        auto& t = MeshAlphaBuffers::Get();
        tables.push_back({"MeshAlphaBuffers", sizeof t, {
            SLOT(HasCurrentAlphaBuffer), SLOT(CreateAlphaBuffers), SLOT(GetAverageAlpha),
            SLOT(AdjustAlphaAroundPoint)}});
    }
    {
        auto& t = SoundSeams::Get();
        tables.push_back({"SoundSeams", sizeof t, {
            SLOT(UpdateAllSounds), SLOT(FreeSoundMemory), SLOT(GetSceneAudioSettings), SLOT(GetSoundMemoryInUse),
            SLOT(GetGlobalTimeScale), SLOT(GetPerformController), SLOT(FindPerformAnimatedValue),
            SLOT(PlaySoundInChore)}});
    }
    {
        auto& t = LanguageSeams::Get();
        tables.push_back({"LanguageSeams", sizeof t, {
            SLOT(ParseActingCommandChannel), SLOT(SetLocalizationOpen), SLOT(ApplyOpenLocalizations),
            SLOT(ParseActingLineLength), SLOT(GetPerformChoreFlags), SLOT(GetPerformChoreName),
            SLOT(GetCurrentDialogInstanceID), SLOT(DisplaySubtitle), SLOT(SetAgentTextController),
            SLOT(GetDialogInstanceFlagByte), SLOT(ShowTimedText), SLOT(GetCurrentProjectID),
            SLOT(GetGraphLanguageDB), SLOT(GetOwnerDlgName)}});
    }
    {
        auto& t = GetScriptLinks();
        tables.push_back({"ScriptLinks", sizeof t, {
            SLOT(FindOrAddCachedObject), SLOT(GetEntryType), SLOT(GetEntryObject), SLOT(GetEntryDescription),
            SLOT(GetKeyInfo), SLOT(MarkKeyHeld), SLOT(MarkChangedByScript), SLOT(SetKeyValue), SLOT(SetKeyFromText),
            SLOT(SetKeyHandle), SLOT(GetHandleResourceType), SLOT(GetPropertySetDescription),
            SLOT(GetAgentDescription), SLOT(PushAgentProperties), SLOT(GetAgentName),
            SLOT(ModifyControllerRefCount), SLOT(AddEndCallback), SLOT(RemoveEndCallback),
            SLOT(GetControllerDescription), SLOT(AddDialogCallback), SLOT(RemoveDialogCallback)}});
    }
    {
        auto& t = ScriptManager::GetShutdownHooks();
        tables.push_back({"ScriptManager::ShutdownHooks", sizeof t, {
            SLOT(ClearLoadingCall), SLOT(ResetSubtitles), SLOT(ClearDialogUICallbacks),
            SLOT(ResetInputMapperBindings), SLOT(InvalidateScriptFunctions), SLOT(ClearSubtitleCallbacks),
            SLOT(ClearRolloverCallbacks), SLOT(DestroyScriptObjects), SLOT(PurgeUnreferencedControllers),
            SLOT(DestroyReleasedScriptObjects)}});
    }
    {
        auto& t = GetSaveGameLinks();
        tables.push_back({"SaveGameLinks", sizeof t, {
            SLOT(EnableExitActions), SLOT(StorageAccess), SLOT(SavePrefsFiles), SLOT(GetCurrentScriptName),
            SLOT(QueueScript), SLOT(ScriptExists), SLOT(ShutdownScripts), SLOT(ResetDialogUI), SLOT(ClearAllDialogs),
            SLOT(RemoveAllScenes), SLOT(KillAllControllers), SLOT(PurgeUnreferencedControllers), SLOT(ForEachAgent),
            SLOT(FindAgent), SLOT(FindAttachNode), SLOT(SetAgentLocalTransform), SLOT(AttachAgentTo),
            SLOT(GetImageType), SLOT(ImageHasData), SLOT(ClearImage), SLOT(CaptureScreen)}});
    }
    {
        auto& t = GetDlgGraphSeams();
        tables.push_back({"DlgGraphSeams", sizeof t, {
            SLOT(mpGetRuleDescription), SLOT(mpIsRuleEmpty), SLOT(mpAssignRule), SLOT(mpPrepareVisibilityRule),
            SLOT(mpIsIDInUse), SLOT(mpCollectNodeParentProps), SLOT(mpCollectChildParentProps),
            SLOT(mpGetLineProxyText), SLOT(mpCreateNodeInstance), SLOT(mpCreateChildInstance),
            SLOT(mpCreateConditionInstance), SLOT(mpForgetInstanceChoices), SLOT(mpEndIdleGroup), SLOT(mpGetPrefs),
            SLOT(mpParseActingCommand)}});
    }
    {
        auto& t = GetDlgRuntimeSeams();
        tables.push_back({"DlgRuntimeSeams", sizeof t, {
            SLOT(mpTestRuleConditions), SLOT(mpPerformRuleActions), SLOT(mpFindDownstreamNode)}});
    }
    {
        auto& t = DialogElementSeams::Get();
        tables.push_back({"DialogElementSeams", sizeof t, {
            SLOT(GetRuleDescription), SLOT(IsRuleEmpty), SLOT(AssignRule), SLOT(PrepareElementRule),
            SLOT(TestRuleConditions), SLOT(PerformRuleActions), SLOT(SetRuleName), SLOT(ParseActingCommand),
            SLOT(IsItemPlayable)}});
    }

    tables.push_back({"Hooks", 0, {
        {"Meta::gLoadProgressTickFn", IsFilled(Meta::gLoadProgressTickFn), 0},
        {"gMetaDescriptionLookup", IsFilled(gMetaDescriptionLookup), 0},
        {"D3DShader::spAlphaBufferSource", IsFilled(D3DShader::spAlphaBufferSource), 0},
        {"RenderObject_Text::GetDialogTextLookup", IsFilled(RenderObject_Text::GetDialogTextLookup()), 0}}});
    return tables;
}

#undef SLOT

std::string FullName(const Table& table, const Slot& slot) { return table.mName + "." + slot.mName; }

class SeamWiringTest : public EngineFixture {};

TEST_F(SeamWiringTest, EverySlotOfEveryTableIsListed)
{
    for (const Table& table : EngineSeamTables()) {
        if (table.mSize == 0)
            continue;
        size_t listed = 0;
        for (const Slot& slot : table.mSlots)
            listed += slot.mSize;
        EXPECT_EQ(listed, table.mSize) << table.mName << " has a slot the seam catalog does not list";
    }
}

TEST_F(SeamWiringTest, StartUpLeavesNoSeamEmpty)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    std::vector<std::string> empty;
    for (const Table& table : EngineSeamTables()) {
        for (const Slot& slot : table.mSlots) {
            const std::string name = FullName(table, slot);
            if (!slot.mbFilled && kIntendedDefaults.count(name) == 0)
                empty.push_back(name);
        }
    }
    EXPECT_TRUE(empty.empty()) << "left empty by the engine's install path: " << ::testing::PrintToString(empty);
}

// A listed seam that the engine fills after all no longer belongs on its list.
TEST_F(SeamWiringTest, ListedSeamsAreTheEmptyOnes)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    std::set<std::string> known;
    for (const Table& table : EngineSeamTables()) {
        for (const Slot& slot : table.mSlots) {
            const std::string name = FullName(table, slot);
            known.insert(name);
            EXPECT_FALSE(slot.mbFilled && kIntendedDefaults.count(name) != 0) << name << " is filled; take it off the list";
        }
    }
    for (const auto& [name, reason] : kIntendedDefaults)
        EXPECT_EQ(known.count(name), 1u) << name << " is no seam";
}

}  // namespace
