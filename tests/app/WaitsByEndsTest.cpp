// Every wait a script can be in, against every way its object ends: a waiting thread goes on within
// a frame of the frame its object first answers as ended (ControllerIsPlaying, DialogIsRunning),
// however it ended (its end, a stop, a kill, a fade-out, an unload, its scene or agent going, a
// walk stopped or replaced, a dialog stopped or dropped before it started), whether a thread, a
// callback or the waiting thread itself ended it, and whether it ended before, in the frame of, or
// after the start of the wait. An object whose end lets it play on
// (an unload of what it plays) must still end by its own end.
#include "EngineFramesFixture.h"

#include "AnimationFileWriter.h"
#include "dialog/DialogResourceFixtures.h"
#include "platform/audio/ToneFiles.h"

#include "animation/AnimatedValueMeta.h"
#include "animation/Animation.h"
#include "animation/KeyframedValue.h"
#include "animation/PlaybackController.h"
#include "app/FrameClock.h"
#include "app/host/EngineRestart.h"
#include "app/window/RenderDeviceConnection.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "dialog/scripted/DialogManager.h"
#include "language/scripted/LanguageDatabase.h"
#include "navigation/WalkBoxes.h"
#include "shell/ScriptFrame.h"
#include "sound/VoiceClipWriter.h"
#include "sound/VoiceData.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// What waits: obj names the object its wait is on, made in the thread before the wait (make) or
// found from outside it once the thread has started (find).
struct Waiter {
    const char* mName;
    enum Kind { eController, eDialog } mKind;
    const char* mMake;  // empty when the wait makes its own object
    const char* mWait;
    const char* mFind;  // empty when make sets obj
    const char* mResource;  // what Unload names
    bool mbOnActor;  // plays on the actor, in the room
    bool mbEndsOnItsOwn = true;
    bool mbWalk = false;
    // Frames from the making of its object to the wait (in the thread, a Yield each).
    int mSettleFrames = 0;
};

// Where a walk goes: a unit or two along the floor from wherever the actor stands.
#define WALK_TARGET "Vector(AgentGetWorldPos('Actor').x < 0 and 1 or -1, 0, 0)"

const Waiter kWaiters[] = {
    {"ControllerWait on a sound", Waiter::eController, "obj = SoundPlay('tone')", "ControllerWait(obj)", "",
     "tone.wav", false},
    {"SoundPlayAndWait", Waiter::eController, "", "SoundPlayAndWait('tone')", "ControllerFind('tone.dsp')",
     "tone.wav", false},
    {"AudioPlayAndWait with a fade-in", Waiter::eController, "", "AudioPlayAndWait('tone', 1, 0.1)",
     "ControllerFind('tone.aud')", "tone.wav", false},
    {"VoicePlayAndWait", Waiter::eController, "", "VoicePlayAndWait('line')", "ControllerFind('line.vox')",
     "line.vox", false},
    {"ChorePlayAndWait", Waiter::eController, "", "ChorePlayAndWait('act.chore')", "ControllerFind('act.chore')",
     "act.chore", true},
    {"PlayAnimationAndWait", Waiter::eController, "", "PlayAnimationAndWait('Actor', 'wave.anm')",
     "ControllerFind('wave.anm')", "wave.anm", true},
    {"ControllerWait on a chore", Waiter::eController, "obj = ChorePlay('act.chore')", "ControllerWait(obj)", "",
     "act.chore", true},
    {"PathAgentToAndWait", Waiter::eController, "", "PathAgentToAndWait('Actor', " WALK_TARGET ")",
     "ControllerFind('Actor - Path mover controller')", "floor.wbox", true, true, true},
    {"PathAgentWait", Waiter::eController, "obj = PathAgentTo('Actor', " WALK_TARGET ")", "PathAgentWait('Actor')",
     "", "floor.wbox", true, true, true},
    {"ControllerWait on a walk", Waiter::eController, "obj = PathAgentTo('Actor', " WALK_TARGET ")",
     "ControllerWait(obj)", "", "floor.wbox", true, true, true},
    {"DialogWait on a solo item", Waiter::eDialog, "obj = DialogRun('Harbour.dlg', 'Gull')", "DialogWait(obj)", "",
     "Harbour.dlg", false},
    // A dialog waits at its choices: it never ends on its own.
    {"DialogWait on a dialog", Waiter::eDialog, "obj = DialogRun('Harbour.dlg', 'Harbour')", "DialogWait(obj)", "",
     "Harbour.dlg", false, false},
    // No object a script holds: the wait is for whatever run goes.
    {"DialogRunAndWait of a solo item", Waiter::eDialog, "", "DialogRunAndWait('Harbour.dlg', 'Gull')", "",
     "Harbour.dlg", false},
    {"DialogRunAndWait of a dialog", Waiter::eDialog, "", "DialogRunAndWait('Harbour.dlg', 'Harbour')", "",
     "Harbour.dlg", false, false},
    // Continued once the run has started, and in the frame it was asked for.
    {"DialogContinueAndWait", Waiter::eDialog, "obj = DialogRun('Harbour.dlg', 'Harbour')",
     "DialogContinueAndWait(obj, 'Harbour')", "", "Harbour.dlg", false, false, false, 2},
    {"DialogContinueAndWait on a run asked for in its frame", Waiter::eDialog,
     "obj = DialogRun('Harbour.dlg', 'Harbour')", "DialogContinueAndWait(obj, 'Harbour')", "", "Harbour.dlg", false,
     false},
};

// How an object ends; %s stands for the waiter's resource where an end names it.
struct End {
    const char* mName;
    const char* mLua;  // empty: its own end
    bool mbControllers;
    bool mbDialogs;
    bool mbSoundsOnly = false;
    bool mbActorOnly = false;
    bool mbDialogOnly = false;  // a dialog, not a solo item, waiting to start
    bool mbWalkOnly = false;
};

bool NamesTheObject(const End& end) { return std::string(end.mLua).find("obj") != std::string::npos; }

const End kEnds[] = {
    {"its own end", "", true, true},
    {"ControllerStop", "ControllerStop(obj)", true, false},
    {"ControllerKill", "ControllerKill(obj)", true, false},
    {"ControllerFadeOut of no length", "ControllerFadeOut(obj, 0)", true, false},
    {"a fade-out", "ControllerFadeOut(obj, 0.25)", true, false},
    {"a fade-out of a silent sound", "ControllerSetVolume(obj, 0) ControllerFadeOut(obj, 1)", true, false, true},
    {"ControllerPause then ControllerStop", "ControllerPause(obj) ControllerStop(obj)", true, false},
    {"Unload", "Unload('%s')", true, true},
    {"UnloadAll", "UnloadAll()", true, true},
    {"its scene closing", "SceneRemove('room.scene')", true, false, false, true},
    {"every scene closing", "SceneRemoveAll()", true, true, false, true},
    {"its agent going", "AgentDestroy('Actor')", true, false, false, true},
    {"DialogStop", "DialogStop(obj)", false, true},
    {"DialogStopAll", "DialogStopAll()", false, true},
    {"another dialog run in its place", "DialogRun('Harbour.dlg', 'Harbour')", false, true, false, false, true},
    {"PathAgentStop", "PathAgentStop('Actor')", true, false, false, true, false, true},
    {"another walk in its place", "PathAgentTo('Actor', Vector(0, 0, 1))", true, false, false, true, false, true},
};

enum class Moment { kBefore, kSameFrame, kAfter };
// Outside the threads, from another thread, from a callback (a key's, run by a change of the
// game logic), or from the waiting thread itself, before its wait.
enum class From { kOutside, kThread, kCallback, kSameThread };

class WaitsByEndsTest : public EngineFramesFixture {
protected:
    void SetUp() override
    {
        EngineFramesFixture::SetUp();
        if (IsSkipped())
            return;
        // The frames count here, not the screen's: none waits for the one before to be shown.
        RenderDeviceConnection::SetPacedForTest(false);
        const tone::Bytes wav = tone::Wav(tone::Sine(220.0, 0.5, 0.3, 8000, 1), 1, 8000);
        game.Write("Pack/default/tone.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
        const std::vector<int16_t> pcm = tone::Sine(330.0, 0.5, 0.3, 8000, 1);
        VoiceData voice;
        ASSERT_TRUE(EncodeVoiceClip(pcm.data(), pcm.size(), VoiceClipOptions(), voice));
        ASSERT_TRUE(WriteVoiceClip(GamePath("line.vox"), voice));
        ASSERT_TRUE(dlgresfix::SaveHarbour(GamePath("Harbour.dlg")));
        // Files, not cached objects alone: what an unload or a restore takes is read again.
        // The lines' texts, so that each is shown for a while.
        LanguageDatabase database;
        for (int32_t id = 1; id <= 99; ++id) {
            LanguageResource& record = database.mLanguageResources[id];
            record.SetId(id);
            record.SetPrefix(String("GULL"));
            record.SetText(String("Caw."));
        }
        WriteGameFile("english.langdb", database);
        LanguageDatabase::SetGameLangDB(String("english.langdb"));
        KeyframedValue<float> arm;
        arm.mName = Symbol("Arm");
        arm.mFlags = int32_t(uint32_t(AnimationValueInterfaceBase::eKindSkeletonNode) << 24);
        for (float time : {0.0f, 0.5f}) {
            KeyframedValueSample<float> sample;
            sample.mTime = time;
            sample.mValue = time;
            sample.mTangentMode = eTangentKnot;
            arm.mSamples.AppendElement(sample);
        }
        AnimationFile animation;
        animation.mVersion = 2;
        animation.mName = Symbol("wave.anm");
        animation.mLength = 0.5f;
        animation.mGroups.push_back({GetMetaClassDescription<KeyframedValue<float>>(), Symbol(), 0, {&arm}});
        ASSERT_TRUE(WriteAnimationFile(GamePath("wave.anm"), animation));
        Chore chore;
        chore.mName = String("act.chore");
        chore.mLength = 0.5f;
        ChoreResource* resource = chore.AddResource();
        resource->mResName = String("wave.anm");
        resource->mhObject.SetObjectByName(resource->mResName, GetMetaClassDescription<Animation>());
        resource->mResLength = 0.5f;
        ChoreResource::Block block;
        block.mEndTime = 0.5f;
        resource->mBlocks.AppendElement(block);
        ChoreAgent* actor = chore.AddAgent();
        actor->mAgentName = String("Actor");
        actor->AddResource(0);
        WriteGameFile("act.chore", chore);
        WriteModules();
        // The actor walks, at a unit a second, over a floor 8 x 8 about the origin.
        PropertySet actorClass;
        actorClass.AddParent(AgentModules::GetModuleProps(AgentModules::ePathTo), false);
        WriteGameFile("actor.prop", actorClass);
        WalkBoxes floor;
        floor.mName = String("floor.wbox");
        for (const auto& [x, z] : {std::pair(-4.0f, -4.0f), {4.0f, -4.0f}, {-4.0f, 4.0f}, {4.0f, 4.0f}}) {
            WalkBoxes::Vert vert;
            vert.mPos = Vector3(x, 0.0f, z);
            floor.mVerts.AppendElement(vert);
        }
        floor.mQuads.AppendElement(WalkBoxes::Quad{{{0, 1, 2, 3}}});
        WriteGameFile("floor.wbox", floor);
        WriteScene("room.scene", SceneAgent::ePlain);
    }
    void TearDown() override
    {
        if (GameEngine::Get() != nullptr) {
            DialogManager::Get().ClearAllDialogs();
            LanguageDatabase::ReleaseGameLangDB();
        }
        RenderDeviceConnection::SetPacedForTest(true);
        EngineFramesFixture::TearDown();
    }

    // The room open with the actor in it, as each case starts.
    void SetTheStage()
    {
        if (Run("return SceneIsActive('room.scene')") != "true") {
            Open("room.scene");
            ASSERT_EQ(Run("SceneSetWalkBoxes('room.scene', 'floor.wbox')"), "");
        }
        if (Run("return AgentFind('Actor') ~= nil") != "true") {
            ASSERT_EQ(Run("return AgentCreate('Actor', 'actor.prop', Vector(0, 0, 0)) ~= nil"), "true");
        }
        ASSERT_TRUE(Step());
    }
    static std::string Ended(Waiter::Kind kind)
    {
        return Run(kind == Waiter::eController ? "return not ControllerIsPlaying(obj)"
                                               : "if obj == nil then return not DialogIsRunning() end\n"
                                                 "return not DialogIsRunning(obj)");
    }
    // Frames of 50 ms: the half-second chore ends in ten.
    static bool Step() { return Frame(50); }
    // A chunk run as statements: what it says on failure, nothing otherwise.
    static std::string Do(const std::string& chunk) { return Run("do " + chunk + " end"); }
    static bool Woke(int n) { return Run("return woke[" + std::to_string(n) + "] == true") == "true"; }
};

std::string Format(const char* text, const char* resource)
{
    std::string out(text);
    const std::string::size_type at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, resource);
    return out;
}

bool Applies(const Waiter& waiter, const End& end)
{
    if (waiter.mKind == Waiter::eController ? !end.mbControllers : !end.mbDialogs)
        return false;
    if (end.mbSoundsOnly && waiter.mbOnActor)
        return false;
    if (end.mbActorOnly && !waiter.mbOnActor && waiter.mKind == Waiter::eController)
        return false;
    const bool holdsObject = *waiter.mMake != '\0' || *waiter.mFind != '\0';
    if (end.mbWalkOnly && !waiter.mbWalk)
        return false;
    if (end.mbDialogOnly && (!holdsObject || std::string(waiter.mMake).find("'Harbour'") == std::string::npos))
        return false;
    if (NamesTheObject(end) && !holdsObject)
        return false;
    // Its own end, for an object that has none, is no end.
    return *end.mLua != '\0' || waiter.mbEndsOnItsOwn;
}

// When the end comes against the wait, and from where: each end is tried after the wait began and
// in the frame it began, from outside the threads, from another thread and from a callback, and
// before it began, from another thread and from the waiting one, where the wait takes an object
// made before it.
struct Timing {
    Moment mMoment;
    From mFrom;
};
constexpr Timing kTimings[] = {
    {Moment::kAfter, From::kOutside},
    {Moment::kAfter, From::kThread},
    {Moment::kSameFrame, From::kOutside},
    {Moment::kSameFrame, From::kThread},
    {Moment::kAfter, From::kCallback},
    {Moment::kBefore, From::kThread},
    {Moment::kBefore, From::kSameThread},
};

TEST_F(WaitsByEndsTest, EveryWaitEndsWithinAFrameOfItsObjectsEnd)
{
    ASSERT_EQ(Run("woke = {}"), "");
    int n = 0;
    std::set<std::string> goesOn;
    for (const Waiter& waiter : kWaiters) {
        for (const End& end : kEnds) {
            if (!Applies(waiter, end))
                continue;
            const bool ownEnd = *end.mLua == '\0';
            for (const Timing& timing : kTimings) {
                // Only a wait on an object made before it can begin after the object ended.
                if (timing.mMoment == Moment::kBefore && *waiter.mMake == '\0')
                    continue;
                if (ownEnd && (timing.mMoment != Moment::kAfter || timing.mFrom != From::kOutside))
                    continue;
                // A wait for the agent's walk begun once another walk took the first one's place
                // waits for the new walk.
                if (timing.mMoment == Moment::kBefore && std::string_view(end.mName) == "another walk in its place" &&
                    std::string_view(waiter.mWait).starts_with("PathAgentWait"))
                    continue;
                ++n;
                SCOPED_TRACE(std::string(waiter.mName) + ", ended by " + end.mName +
                             (timing.mMoment == Moment::kBefore      ? ", before the wait"
                              : timing.mMoment == Moment::kSameFrame ? ", in the frame of the wait"
                                                                     : ", after the wait began") +
                             (timing.mFrom == From::kThread       ? ", from another thread"
                              : timing.mFrom == From::kCallback   ? ", from a key callback"
                              : timing.mFrom == From::kSameThread ? ", from the waiting thread"
                                                                  : ", from outside the threads"));
                SetTheStage();
                const std::string tag = "woke[" + std::to_string(n) + "] = true";
                const std::string ending = Format(end.mLua, waiter.mResource);
                const std::string key = "'Ends " + std::to_string(n) + "'";
                const std::string endChunk =
                    timing.mFrom == From::kThread ? "ThreadStart(function() " + ending + " end)"
                    : timing.mFrom == From::kCallback
                        ? "PropertyCreate(GameLogicGet(), " + key + ", 'bool', false) "
                          "PropertyAddKeyCallback(GameLogicGet(), " + key + ", function() " + ending +
                              " end) PropertySet(GameLogicGet(), " + key + ", true)"
                        : ending;
                const std::string settle =
                    " for i = 1, " + std::to_string(waiter.mSettleFrames) + " do Yield() end ";
                if (timing.mFrom == From::kSameThread) {
                    ASSERT_EQ(Do(std::string("ThreadStart(function() ") + waiter.mMake + settle + ending + " " +
                                 waiter.mWait + " " + tag + " end)"),
                              "");
                    for (int frame = 0; frame < waiter.mSettleFrames; ++frame)
                        ASSERT_TRUE(Step());
                } else if (timing.mMoment == Moment::kBefore) {
                    ASSERT_EQ(Do(waiter.mMake), "");
                    for (int frame = 0; frame < waiter.mSettleFrames; ++frame)
                        ASSERT_TRUE(Step());
                    ASSERT_EQ(Do(endChunk), "");
                    ASSERT_EQ(Do(std::string("ThreadStart(function() ") + waiter.mWait + " " + tag + " end)"), "");
                } else {
                    ASSERT_EQ(Do(std::string("obj = nil ThreadStart(function() ") + waiter.mMake + settle +
                                 waiter.mWait + " " + tag + " end)"),
                              "");
                    for (int frame = 0; frame < waiter.mSettleFrames; ++frame)
                        ASSERT_TRUE(Step());
                    if (*waiter.mFind != '\0') {
                        ASSERT_EQ(Do(std::string("obj = ") + waiter.mFind), "");
                    }
                    if (waiter.mKind == Waiter::eController) {
                        ASSERT_NE(Run("return obj"), "nil") << "the wait has its object";
                    }
                    if (timing.mMoment == Moment::kAfter) {
                        ASSERT_TRUE(Step());
                        ASSERT_EQ(Ended(waiter.mKind), "false") << "it plays until it ends";
                        ASSERT_FALSE(Woke(n)) << "the thread waits";
                    }
                    if (!ownEnd) {
                        ASSERT_EQ(Do(endChunk), "");
                    }
                }
                // Frames until the object answers as ended: an object that ends on its own does so
                // by its own end at the latest (a sound's as its device plays it: no count of
                // frames bounds that), one that does not is looked at for two seconds. The thread
                // waits while the object goes on, and goes on at most a frame after its end.
                const int most = waiter.mbEndsOnItsOwn ? 5000 : 40;
                int frames = 0;
                while (Ended(waiter.mKind) != "true" && frames < most) {
                    // (A stopped run is listed as running until the dialogs' step of its frame.)
                    if (frames > 0) {
                        ASSERT_FALSE(Woke(n)) << "the thread went on while its object goes on";
                    }
                    ASSERT_TRUE(Step());
                    ++frames;
                }
                if (Ended(waiter.mKind) != "true") {
                    // What this end leaves going (an unload of what is in use) is no end.
                    EXPECT_FALSE(waiter.mbEndsOnItsOwn) << "it ends, by its own end at the latest";
                    EXPECT_FALSE(Woke(n)) << "the thread went on while its object goes on";
                    goesOn.insert(std::string(waiter.mName) + " / " + end.mName);
                } else {
                    if (!Woke(n)) {
                        ASSERT_TRUE(Step());
                    }
                    EXPECT_TRUE(Woke(n)) << "the thread goes on within a frame of the end (" << frames
                                         << " frames after the ending call)";
                }
                // What is left goes before the next case.
                Run("if obj ~= nil and type(obj) ~= 'number' then ControllerKill(obj) end DialogStopAll() obj = nil");
                ASSERT_TRUE(Step());
            }
        }
    }
    EXPECT_GT(n, 700) << "the table ran its cases";
    // A dialog in use keeps its resource through an unload: waiting at its choices, it goes on.
    EXPECT_EQ(goesOn, (std::set<std::string>{"DialogWait on a dialog / Unload", "DialogWait on a dialog / UnloadAll",
                                             "DialogContinueAndWait / Unload", "DialogContinueAndWait / UnloadAll",
                                             "DialogContinueAndWait on a run asked for in its frame / Unload",
                                             "DialogContinueAndWait on a run asked for in its frame / UnloadAll",
                                             "DialogRunAndWait of a dialog / Unload",
                                             "DialogRunAndWait of a dialog / UnloadAll"}));
}

// A thing started in the frame a wait on it begins is waited for: the waiting thread sleeps while
// it goes on and goes on within a frame of its end, whether the waiting thread, the code outside
// the threads or another thread started it in that frame.
TEST_F(WaitsByEndsTest, AWaitOnAThingStartedInItsFrameWaitsForIt)
{
    enum class Starter { kWaitingThread, kOutside, kOtherThread };
    ASSERT_EQ(Run("woke = {}"), "");
    int n = 0;
    for (const Waiter& waiter : kWaiters) {
        // (The wait that begins some frames after its thing started is no case here.)
        if (waiter.mSettleFrames > 0)
            continue;
        for (Starter starter : {Starter::kWaitingThread, Starter::kOutside, Starter::kOtherThread}) {
            if (*waiter.mMake == '\0' && starter != Starter::kWaitingThread)
                continue;
            ++n;
            SCOPED_TRACE(std::string(waiter.mName) + (starter == Starter::kWaitingThread ? ", started by the waiting thread"
                                                      : starter == Starter::kOutside   ? ", started outside the threads"
                                                                                       : ", started by another thread"));
            SetTheStage();
            const std::string wait = std::string(waiter.mWait) + " woke[" + std::to_string(n) + "] = true";
            const std::string chunk =
                starter == Starter::kWaitingThread
                    ? "ThreadStart(function() " + std::string(waiter.mMake) + " " + wait + " end)"
                : starter == Starter::kOutside
                    ? std::string(waiter.mMake) + " ThreadStart(function() " + wait + " end)"
                    : "ThreadStart(function() " + std::string(waiter.mMake) + " end) ThreadStart(function() " + wait +
                          " end)";
            ASSERT_EQ(Do("obj = nil " + chunk), "");
            EXPECT_FALSE(Woke(n)) << "the thread waits from the frame its thing started";
            ASSERT_TRUE(Step());
            if (*waiter.mFind != '\0') {
                ASSERT_EQ(Do(std::string("obj = ") + waiter.mFind), "");
            }
            ASSERT_EQ(Ended(waiter.mKind), "false") << "it goes on";
            EXPECT_FALSE(Woke(n)) << "the thread waits while it goes on";
            // One that never ends on its own is stopped.
            if (!waiter.mbEndsOnItsOwn) {
                ASSERT_TRUE(Step());
                EXPECT_FALSE(Woke(n)) << "the thread waits while it goes on";
                ASSERT_EQ(Do("DialogStopAll()"), "");
            }
            int frames = 0;
            while (Ended(waiter.mKind) != "true" && frames < 5000) {
                if (frames > 0) {
                    ASSERT_FALSE(Woke(n)) << "the thread went on while its thing goes on";
                }
                ASSERT_TRUE(Step());
                ++frames;
            }
            ASSERT_EQ(Ended(waiter.mKind), "true") << "it ends";
            if (!Woke(n)) {
                ASSERT_TRUE(Step());
            }
            EXPECT_TRUE(Woke(n)) << "the thread goes on within a frame of the end";
            Run("if obj ~= nil and type(obj) ~= 'number' then ControllerKill(obj) end DialogStopAll() obj = nil");
            ASSERT_TRUE(Step());
        }
    }
    EXPECT_GT(n, 25) << "the table ran its cases";
}

// An end followed by a new play in the same frame (ControllerIsPlaying never answers false between
// them) ends a wait as well: the waiting thread goes on within a frame while its object plays again,
// a looping one for ever.
TEST_F(WaitsByEndsTest, AnEndFollowedByAPlayInTheSameFrameEndsAWait)
{
    const struct {
        const char* mName;
        const char* mMake;
    } objects[] = {
        {"a sound", "obj = SoundPlay('tone')"},
        {"a looping sound", "obj = SoundPlay('tone') ControllerSetLooping(obj, true)"},
        {"a chore", "obj = ChorePlay('act.chore')"},
    };
    const struct {
        const char* mName;
        const char* mLua;
    } ends[] = {
        {"ControllerStop", "ControllerStop(obj) ControllerPlay(obj)"},
        {"ControllerFadeOut of no length", "ControllerFadeOut(obj, 0) ControllerPlay(obj)"},
        {"ControllerKill", "ControllerKill(obj) ControllerPlay(obj)"},
        {"ControllerStop and a new time", "ControllerStop(obj) ControllerSetTime(obj, 0) ControllerPlay(obj)"},
    };
    ASSERT_EQ(Run("woke = {}"), "");
    int n = 0;
    for (const auto& object : objects) {
        for (const auto& end : ends) {
            for (bool fromThread : {false, true}) {
                ++n;
                SCOPED_TRACE(std::string(object.mName) + ", " + end.mName + " then ControllerPlay" +
                             (fromThread ? ", from another thread" : ", from outside the threads"));
                SetTheStage();
                ASSERT_EQ(Do(std::string("obj = nil ") + object.mMake + " ThreadStart(function() ControllerWait(obj) woke[" +
                             std::to_string(n) + "] = true end)"),
                          "");
                ASSERT_TRUE(Step());
                ASSERT_EQ(Ended(Waiter::eController), "false");
                ASSERT_FALSE(Woke(n)) << "the thread waits";
                if (fromThread) {
                    ASSERT_EQ(Do(std::string("ThreadStart(function() ") + end.mLua + " playsAgain = ControllerIsPlaying(obj) end)"), "");
                } else {
                    ASSERT_EQ(Do(std::string(end.mLua) + " playsAgain = ControllerIsPlaying(obj)"), "");
                }
                if (!Woke(n)) {
                    ASSERT_TRUE(Step());
                }
                EXPECT_EQ(Run("return playsAgain"), "true") << "it plays again from the frame of its end";
                EXPECT_TRUE(Woke(n)) << "the thread goes on within a frame of the end";
                Run("ControllerKill(obj) obj = nil playsAgain = nil");
                ASSERT_TRUE(Step());
            }
        }
    }
}

// A controller paused at its end by the end pause still answers as playing, but it has ended for
// whoever waits: the wait that was going returns at its end, and one begun on it afterwards, by the
// same thread or another, returns at once. Played again, it is waited for again.
TEST_F(WaitsByEndsTest, AWaitOnAControllerPausedAtItsEndReturnsAtOnce)
{
    const struct {
        const char* mName;
        const char* mMake;
    } objects[] = {
        {"a sound", "obj = SoundPlay('tone')"},
        {"a chore", "obj = ChorePlay('act.chore')"},
    };
    for (const auto& object : objects) {
        SCOPED_TRACE(object.mName);
        SetTheStage();
        ASSERT_EQ(Do(std::string("obj = nil first = nil second = nil other = nil ") + object.mMake +
                     " ControllerSetEndPause(obj, true) ThreadStart(function() ControllerWait(obj) first = true "
                     "ControllerWait(obj) second = true end)"),
                  "");
        int frames = 0;
        while (Run("return first == true") != "true" && frames < 5000) {
            ASSERT_TRUE(Step());
            ++frames;
        }
        ASSERT_EQ(Run("return first == true"), "true") << "the wait returns at its end";
        EXPECT_EQ(Run("return ControllerIsPlaying(obj) and ControllerIsPaused(obj)"), "true") << "paused at its end";
        EXPECT_EQ(Run("return second == true"), "true") << "a wait begun at its end returns at once";
        ASSERT_EQ(Do("ThreadStart(function() ControllerWait(obj) other = true end)"), "");
        if (Run("return other == true") != "true") {
            ASSERT_TRUE(Step());
        }
        EXPECT_EQ(Run("return other == true"), "true") << "so does one begun later by another thread";
        // Played again, it has not ended until it comes to its end once more.
        ASSERT_EQ(Do("other = nil ControllerSetTime(obj, 0) ControllerPlay(obj) "
                     "ThreadStart(function() ControllerWait(obj) other = true end)"),
                  "");
        ASSERT_TRUE(Step());
        EXPECT_EQ(Run("return other == true"), "false") << "a wait on it waits again once it plays";
        Run("ControllerKill(obj) obj = nil");
        ASSERT_TRUE(Step());
    }
}

// The ends that end the scripts themselves: a restored save, a new game, a script loaded in place
// of the running ones, a restart of the engine and a quit. A thread waits where it stands and
// ends there: nothing after its wait runs, in the frames that follow or during the shut-down. The
// waits on no object (Sleep, Yield, ThreadSleep) are among them.
TEST_F(WaitsByEndsTest, AWaitEndsWhereItStandsWhenTheScriptsEnd)
{
    game.Write("Pack/default/_boot.lua", "print('a game begins')\n");
    game.Write("Pack/default/other.lua", "print('a game begins')\n");
    // As after the boot script ran: a save names the script that a restore starts again.
    ScriptManager::SetCurrentScriptName(String("_boot.lua"));
    struct Wait {
        const char* mName;
        const char* mBody;
    };
    const Wait waits[] = {
        {"ControllerWait", "local c = SoundPlay('tone') ControllerSetLooping(c, true) ControllerWait(c)"},
        {"SoundPlayAndWait", "SoundPlayAndWait('tone')"},
        {"VoicePlayAndWait", "VoicePlayAndWait('line')"},
        {"ChorePlayAndWait", "ChorePlayAndWait('act.chore')"},
        {"PlayAnimationAndWait", "PlayAnimationAndWait('Actor', 'wave.anm')"},
        {"DialogWait", "DialogWait(DialogRun('Harbour.dlg', 'Harbour'))"},
        {"DialogRunAndWait", "DialogRunAndWait('Harbour.dlg', 'Gull')"},
        {"Sleep", "Sleep(0.2)"},
        {"Yield", "Yield()"},
        {"ThreadSleep", "ThreadSleep(GetCurrentThread()) Yield()"},
    };
    const char* resets[] = {"LoadGame('before')", "NewGame('_boot.lua')", "LoadScript('other.lua')",
                            "ResetSystemHardware()", "EngineQuit()"};
    for (const char* reset : resets) {
        for (const Wait& wait : waits) {
            SCOPED_TRACE(std::string(wait.mName) + ", " + reset);
            if (GameEngine::Get() == nullptr) {
                ASSERT_TRUE(GameEngine::Initialize(nullptr));
                GameEngine::GetGameWindow()->Show(true);
                FrameClock::InitFrameClock();
                LanguageDatabase::SetGameLangDB(String("english.langdb"));
                ScriptFrame::QueueScript("_boot.lua");
                ASSERT_TRUE(Step());
            }
            SetTheStage();
            ASSERT_EQ(Run("return SaveGame('before')"), "before.save");
            ASSERT_EQ(Do(std::string("ThreadStart(function() ") + wait.mBody + " print('went on after " +
                         wait.mName + "') end)"),
                      "");
            console.Clear();
            ASSERT_EQ(Do(reset), "");
            const std::string name(reset);
            if (name.find("ResetSystemHardware") == 0) {
                // Taken at the call; the game's loop runs no further frame, and a frame run all the
                // same wakes none of the old threads.
                ASSERT_TRUE(EngineRestart::IsRestarting());
                ASSERT_TRUE(Step());
                console.Clear();
                GameEngine::Shutdown();
                EngineRestart::CancelRestart();
            } else if (name.find("EngineQuit") == 0) {
                // The quit is taken at the end of the frame that asked for it.
                GameEngine::Shutdown();
            } else {
                for (int frame = 0; frame < 30; ++frame)
                    ASSERT_TRUE(Step());
                EXPECT_TRUE(console.Contains("a game begins")) << "the next scripts began";
            }
            EXPECT_FALSE(console.Contains("went on after")) << "the thread ran on past its wait";
        }
    }
}

}  // namespace
