// Every piece of running work a script can leave behind, cut off by every reset: a restored save, a
// new game, a restart of the engine (ResetSystemHardware) and a quit. Sixty frames after the reset
// nothing of the work has changed the game that came after it: the game logic is what the save (or
// the new game) made it, no sound, subtitle, text or run of a dialog is left, and no callback of
// the old scripts runs, during the reset or after it.
#include "EngineFixture.h"
#include "SteppedFrames.h"

#include "../../tools/zarnres/DemoDlgParts.h"
#include "GameLogicItems.h"
#include "dialog/DialogResourceFixtures.h"
#include "platform/audio/ToneFiles.h"

#include "AnimationFileWriter.h"

#include "animation/AnimatedValueMeta.h"
#include "animation/Animation.h"
#include "animation/KeyframedValue.h"
#include "app/FrameClock.h"
#include "app/host/EngineRestart.h"
#include "app/window/RenderDeviceConnection.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgManager.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "dialog/scripted/DialogManager.h"
#include "dialog/scripted/DialogUI.h"
#include "language/Subtitle.h"
#include "language/scripted/LanguageDatabase.h"
#include "navigation/WalkBoxes.h"
#include "scene/AgentModules.h"
#include "scene/Scene.h"
#include "shell/ScriptFrame.h"
#include "sound/Sound.h"
#include "sound/VoiceClipWriter.h"
#include "sound/VoiceData.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// What the old scripts start; each says "old:" on the console whenever it acts.
struct Work {
    // Goes into the SCOPED_TRACE text, so a failed check tells which piece of work was running.
    const char* mName;
    // Run inside "do ... end" by the test. Locals end with that block, while globals such as loop,
    // fading or OnLogic outlive it and stay with the script state.
    const char* mLua;
};

// Work that got past a reset shows in one of three ways: it sets "Done" in the game logic, prints
// a line with "old:", or leaves something alive that the checks count or look up. An entry that
// neither prints nor sets the key, such as the looping sound, relies on the last way, so a new
// entry needs at least one of the three.
const Work kWork[] = {
    // The dialog graph says its line, then sets "Done".
    {"a dialog graph saying a line before a set", "DlgRun('talk.dlog')"},
    {"a scripted dialog in its first branch", "DialogRun('Harbour.dlg', 'Harbour')"},
    {"a scripted solo item saying its line", "DialogRun('Harbour.dlg', 'Gull')"},
    {"a thread asleep, then setting a key",
     "ThreadStart(function() Sleep(0.3) PropertySet(GameLogicGet(), 'Done', true) print('old: a thread') end)"},
    {"a thread waiting for a sound, then setting a key",
     "ThreadStart(function() SoundPlayAndWait('tone') PropertySet(GameLogicGet(), 'Done', true) "
     "print('old: a waiter') end)"},
    {"a thread yielding each frame",
     "ThreadStart(function() while true do Yield() Count = (Count or 0) + 1 if Count > 10 then "
     "PropertySet(GameLogicGet(), 'Done', true) print('old: a loop') end end end)"},
    {"a looping sound", "loop = SoundPlay('tone') ControllerSetLooping(loop, true)"},
    {"a sound fading out", "fading = SoundPlay('tone') ControllerSetLooping(fading, true) ControllerFadeOut(fading, 5)"},
    {"a voice line", "voice = VoicePlay('line') ControllerSetLooping(voice, true)"},
    {"a key callback on the game logic",
     "PropertyAddKeyCallback(GameLogicGet(), 'Done', function() print('old: a key callback') end)"},
    {"the game logic's changed callback",
     "function OnLogic() print('old: the changed callback') end GameLogicSetChangedCallback('OnLogic')"},
    {"a subtitle's create callback", "function OnSubtitle() print('old: a subtitle callback') end "
                                     "SubtitleSetCreateCallback('OnSubtitle') DialogRun('Harbour.dlg', 'Gull')"},
    {"a controller's end that would wake a thread",
     "clock = SoundPlay('tone') ThreadStart(function() ControllerWait(clock) print('old: woken') end)"},
    {"a key callback on the preferences",
     "PropertyAddKeyCallback('prefs.prop', 'Resets Test Key', function() print('old: a preferences callback') end)"},
    {"a game-logic change made just before",
     "PropertyAddKeyCallback(GameLogicGet(), 'Other', function() print('old: a late key callback') end) "
     "PropertySet(GameLogicGet(), 'Other', true)"},
    // The walker stands at the origin in every game; a walk of the old one must not move it.
    {"a walk, then setting a key",
     "ThreadStart(function() PathAgentToAndWait('Walker', Vector(0.5, 0, 0)) PropertySet(GameLogicGet(), 'Done', "
     "true) print('old: a walk') end)"},
    {"a walk left going", "PathAgentTo('Walker', Vector(-3, 0, 0))"},
    {"a chore waited for, then setting a key",
     "ThreadStart(function() ChorePlayAndWait('act.chore') PropertySet(GameLogicGet(), 'Done', true) "
     "print('old: a chore') end)"},
    {"a looping chore", "ControllerSetLooping(ChorePlay('act.chore'), true)"},
    {"an agent's destroy callback",
     "AgentAddOnDestroyCallback('Walker', function() PropertySet(GameLogicGet(), 'Done', true) "
     "print('old: a destroy callback') end)"},
    {"an agent set-up callback", "EngineAddOnAgentSetupCallback(function() print('old: a set-up callback') end)"},
    {"the dialogs' begin callback",
     "function OnBegin() print('old: a begin callback') end DialogUISetDlgBeginCallback('OnBegin')"},
    {"the dialogs' end callback", "function OnEnd() print('old: an end callback') end DialogUISetDlgEndCallback('OnEnd')"},
    {"an item's end callback",
     "function OnItemEnd() print('old: an item end callback') end DialogUISetItemEndCallback('OnItemEnd')"},
    {"the subtitles' destroy callback",
     "function OnSubtitleGone() print('old: a destroy callback') end SubtitleSetDestroyCallback('OnSubtitleGone')"},
    {"the subtitles' sequence callbacks",
     "function OnSequence() print('old: a sequence callback') end SubtitleSetBeginSequenceCallback('OnSequence') "
     "SubtitleSetEndSequenceCallback('OnSequence')"},
    {"a multi-key callback on the game logic",
     "function OnKeys() print('old: a multi-key callback') end PropertyAddMultiKeyCallback(GameLogicGet(), nil, "
     "'OnKeys')"},
};

// After the first three a game follows within the same case and is checked for sixty frames. After
// kQuit none does: only the lines printed by the shut-down are judged, and the next case starts
// the engine again.
enum class Reset { kRestore, kNewGame, kRestart, kQuit };

// One engine serves many cases in a row: StartGame is called only when no engine exists or as part
// of a restart, so each case has to leave "Done" false and no dialog running for the one after it.
class RunningWorkByResetsTest : public EngineFixture {
protected:
    void SetUp() override
    {
        // Installed before the base set-up, which may skip the test. TearDown runs for a skipped
        // test too, and its Remove then still has an Install to match.
        SteppedFrames::Install();
        EngineFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked for here
        // before anything more is prepared.
        if (IsSkipped())
            return;
        // A setting that outlives the fixture, so TearDown turns it back on for the tests that
        // follow.
        RenderDeviceConnection::SetPacedForTest(false);
        // The restored (or new) game makes its keys when it is not restored, and defines a function
        // of the old one's callback name that the old registration must not reach.
        game.Write("Pack/default/_boot.lua",
                   "print('a game begins')\n"
                   "LocalizationSetEnabled('english', true)\n"
                   "if not loaded then\n"
                   "  PropertyCreate(GameLogicGet(), 'Done', 'bool', false)\n"
                   "  PropertyCreate(GameLogicGet(), 'Other', 'bool', false)\n"
                   "end\n"
                   "function OnLogic() print('new: the changed callback of the old scripts') end\n"
                   "function OnSubtitle() print('new: the subtitle callback of the old scripts') end\n"
                   "for _, name in ipairs({'OnBegin', 'OnEnd', 'OnItemEnd', 'OnSubtitleGone', 'OnSequence', "
                   "'OnKeys'}) do\n"
                   "  _G[name] = function() print('new: ' .. name .. ' of the old scripts') end\n"
                   "end\n"
                   // The room, with the walker at the origin, a frame later.
                   "SceneOpen('room.scene', '')\n"
                   "ThreadStart(function() while not SceneIsActive('room.scene') do Yield() end SceneSetWalkBoxes('room.scene', 'floor.wbox') "
                   "AgentCreate('Walker', 'walker.prop', Vector(0, 0, 0)) end)\n");
        const tone::Bytes wav = tone::Wav(tone::Sine(220.0, 0.5, 0.5, 8000, 1), 1, 8000);
        // The size is passed along because WAV data holds zero bytes, which would end a plain C
        // string early.
        game.Write("Pack/default/tone.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    }
    void TearDown() override
    {
        RenderDeviceConnection::SetPacedForTest(true);
        // An ASSERT can leave the test body in the middle of a case, with looping sounds or chores
        // still playing. They are ended here, before the stepped frames and the engine fixture go.
        PlaybackController::KillAll();
        SteppedFrames::Remove();
        EngineFixture::TearDown();
    }

    // The same step for every frame, so a count of frames means the same stretch of game time in
    // each case. The test also passes 0, to cut the work off in the frame it began.
    static void Frames(int count) { SteppedFrames::Run(count, 50); }

    // The engine started and its boot script run, as Main does.
    void StartGame()
    {
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        FrameClock::InitFrameClock();
        // The room has to be on disk before the boot script is queued, since that script opens
        // room.scene and then creates the walker from walker.prop. Later starts find the files of
        // the first one.
        if (!mbDataWritten)
            WriteRoom();
        ScriptFrame::QueueScript("_boot.lua");
        // Enough frames for the boot script to run, the scene to become active and the script's
        // waiting thread to create the walker, which the two checks below rely on.
        Frames(3);
        ASSERT_EQ(Run("return PropertyGet(GameLogicGet(), 'Done')"), "false");
        ASSERT_EQ(Run("return AgentFind('Walker') ~= nil"), "true") << "the boot script made the walker";
        // Dialogs, lines and the voice clip are needed only by the work, not by the boot script,
        // so they can be written after the first start and are skipped on every later one.
        if (mbDataWritten)
            return;
        mbDataWritten = true;
        WriteTalk();
        ASSERT_TRUE(dlgresfix::SaveHarbour(GamePath("Harbour.dlg")));
        // The game's lines: each is shown for a while.
        LanguageDatabase database;
        // Every id from 1 to 99 gets the same text, so a dialog line with an id in that range has
        // something to show, whichever it is.
        for (int32_t id = 1; id <= 99; ++id) {
            LanguageResource& record = database.mLanguageResources[id];
            record.SetId(id);
            record.SetPrefix(String("GULL"));
            record.SetText(String("Caw, caw, caw, said the gull, and then it said caw again."));
        }
        WriteGameFile("english.langdb", database);
        LanguageDatabase::SetGameLangDB(String("english.langdb"));
        // The clip for the "voice line" entry, which plays it as VoicePlay('line').
        std::vector<int16_t> pcm = tone::Sine(330.0, 0.5, 0.5, 8000, 1);
        VoiceData voice;
        ASSERT_TRUE(EncodeVoiceClip(pcm.data(), pcm.size(), VoiceClipOptions(), voice));
        ASSERT_TRUE(WriteVoiceClip(GamePath("line.vox"), voice));
    }

    // "room.scene" with its floor, 8 x 8 about the origin; "walker.prop", a class that walks; and
    // "act.chore", which waves the walker's arm for half a second.
    void WriteRoom()
    {
        ASSERT_TRUE(AgentModules::WriteAllModuleDefaults());
        ASSERT_TRUE(AgentModules::WriteModuleFile("module_skeleton.prop", nullptr));
        // Comes after the module files are written and before the first GetModuleProps call below,
        // which hands out the sets used as parents.
        AgentModules::InitModuleProps();
        Scene scene;
        scene.SetName(String("room.scene"));
        scene.AddAgentInfo(String("room.scene"), AgentModules::GetModuleProps(AgentModules::eScene), Vector3(),
                           Quaternion(), false);
        WriteGameFile("room.scene", scene);
        PropertySet walker;
        // The path-walking module as parent is what lets PathAgentTo and PathAgentToAndWait move
        // an agent made from this class.
        walker.AddParent(AgentModules::GetModuleProps(AgentModules::ePathTo), false);
        WriteGameFile("walker.prop", walker);
        WalkBoxes floor;
        floor.mName = String("floor.wbox");
        // Corners row by row: 0 is (-4, -4), 1 is (4, -4), 2 is (-4, 4) and 3 is (4, 4), the
        // numbers the quad below refers to. The walks in the work list go to x = 0.5 and x = -3,
        // both on this floor; a new target must stay within it.
        for (const auto& [x, z] : {std::pair(-4.0f, -4.0f), {4.0f, -4.0f}, {-4.0f, 4.0f}, {4.0f, 4.0f}}) {
            WalkBoxes::Vert vert;
            vert.mPos = Vector3(x, 0.0f, z);
            floor.mVerts.AppendElement(vert);
        }
        floor.mQuads.AppendElement(WalkBoxes::Quad{{{0, 1, 2, 3}}});
        WriteGameFile("floor.wbox", floor);
        KeyframedValue<float> arm;
        arm.mName = Symbol("Arm");
        // The kind of value sits in the top eight bits of the flags. The shift is done unsigned so
        // that a kind with its high bit set cannot overflow a signed int.
        arm.mFlags = int32_t(uint32_t(AnimationValueInterfaceBase::eKindSkeletonNode) << 24);
        // Two keys, value 0 at time 0 and value 0.5 at time 0.5, so the arm really changes over
        // the length of the animation.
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
        // The group keeps only the address of arm, so arm has to live until WriteAnimationFile
        // returns.
        animation.mGroups.push_back({GetMetaClassDescription<KeyframedValue<float>>(), Symbol(), 0, {&arm}});
        ASSERT_TRUE(WriteAnimationFile(GamePath("wave.anm"), animation));
        Chore chore;
        chore.mName = String("act.chore");
        // The chore, its resource, the block's end and the animation all use 0.5, so the wave
        // lasts to the end of the chore. Change them together.
        chore.mLength = 0.5f;
        ChoreResource* resource = chore.AddResource();
        resource->mResName = String("wave.anm");
        resource->mhObject.SetObjectByName(resource->mResName, GetMetaClassDescription<Animation>());
        resource->mResLength = 0.5f;
        ChoreResource::Block block;
        block.mEndTime = 0.5f;
        resource->mBlocks.AppendElement(block);
        ChoreAgent* agent = chore.AddAgent();
        agent->mAgentName = String("Walker");
        // 0 is the index of the resource added to the chore above, the only one it has.
        agent->AddResource(0);
        WriteGameFile("act.chore", chore);
    }

    // "talk.dlog": a line, long enough to be cut off, then "set Done".
    static void WriteTalk()
    {
        // The same number goes into FillLines and into the line's resource id below. If the two
        // differed, the exchange would not point at the text stored here.
        constexpr uint32_t kDatabase = 9;
        Dlg dlg;
        dlg.mDlgObjID = DlgObjID(Symbol("talk graph"));
        dlg.mName = String("talk.dlog");
        constexpr demodlg::Line kLines[] = {
            {5, "KEEPER", "This is a rather long line of text that the keeper says slowly, word by word.",
             "C'est une ligne assez longue.", nullptr},
        };
        demodlg::FillLines(dlg.mLangDB, kDatabase, kLines);
        DlgFolder* folder = dlg.AddFolder(Symbol("Default"), DlgObjID(Symbol("talk folder")));
        ASSERT_NE(folder, nullptr);
        DlgChild* head = folder->CreateChild(DlgObjID(Symbol("talk chain")), false);
        ASSERT_NE(head, nullptr);
        auto* start = new DlgNodeStart();
        auto* line = new DlgNodeExchange();
        line->AddLine()->mLangResProxy.SetID(MakeLanguageResID(0, kDatabase, 5));
        auto* set = new DlgNodeLogic();
        // The action sets "Done" to true. It stands behind the line in the chain, so the key
        // changes only if the graph goes on after the line, which is what a reset must prevent.
        AddGameLogicItem(set->mRule.mActions, "Done", true);
        auto* exit = new DlgNodeExit();
        DlgNode* nodes[] = {start, line, set, exit};
        const char* names[] = {"talk start", "talk line", "talk set", "talk exit"};
        for (size_t i = 0; i < 4; ++i)
            nodes[i]->mDlgObjID = DlgObjID(Symbol(names[i]));
        demodlg::Hang(*head, *start);
        // Links each node to the one before it: start to line, line to set, set to exit. The start
        // node itself hangs from the head of the folder's chain.
        for (size_t i = 1; i < 4; ++i)
            demodlg::Link(*nodes[i - 1], *nodes[i]);
        ASSERT_TRUE(demodlg::AppendAll(dlg, nodes));
        dlg.IndexFolderChildren(folder);
        WriteGameFile("talk.dlog", dlg);
    }

    // Whether the game files exist. They stay on disk when the engine shuts down, so this belongs
    // to the fixture and not to a single run of the engine.
    bool mbDataWritten = false;
};

const char* Named(Reset reset)
{
    switch (reset) {
    case Reset::kRestore:
        return "a restored save";
    case Reset::kNewGame:
        return "a new game";
    case Reset::kRestart:
        return "a restart of the engine";
    case Reset::kQuit:
        return "a quit";
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers that check
    // enum switches can warn when a new reset lacks its name.
    return "";
}

// Goes through every pair of moment and work: 4 resets at 2 moments each, times 27 entries, makes
// 216 cases. Each one saves, starts the work, resets, lets the next game run and then provokes the
// old callbacks.
TEST_F(RunningWorkByResetsTest, NothingOfTheWorkBeforeAResetChangesTheGameAfterIt)
{
    // The reset comes a few frames into the work, or in the frame the work began.
    struct Moment {
        Reset mReset;
        int mFrames;
    };
    std::vector<Moment> moments;
    for (Reset reset : {Reset::kRestore, Reset::kNewGame, Reset::kRestart, Reset::kQuit})
        for (int frames : {3, 0})
            moments.push_back({reset, frames});
    // Counts up over all cases, so the preference is given a new value each time. Setting the
    // value it already had might count as no change and call nobody.
    int change = 0;
    for (const auto& [reset, under] : moments) {
        for (const Work& work : kWork) {
            SCOPED_TRACE(std::string(work.mName) + ", cut off by " + Named(reset) +
                         (under == 0 ? " in the frame it began" : " while under way"));
            // True for the first case and after each quit, which leaves no engine behind.
            if (GameEngine::Get() == nullptr)
                StartGame();
            // Saved before the work starts, with "Done" still false, so a restore has a state to
            // return to that the work never touched. The name is reused, and each case saves over
            // the one before.
            ASSERT_EQ(Run("return SaveGame('before')"), "before.save");
            ASSERT_EQ(Run(std::string("do ") + work.mLua + " end"), "");
            Frames(under);
            // The cut has to come before the work is finished, or the case would prove nothing.
            // The yielding thread, for one, sets the key only when Count reaches 11, well beyond
            // the three frames run here.
            ASSERT_EQ(Run("return PropertyGet(GameLogicGet(), 'Done')"), "false") << "the work is under way";
            // What the work printed until now is its own affair; the console is judged from the
            // reset on.
            console.Clear();
            switch (reset) {
            case Reset::kRestore:
                // Only asks for the restore, which is carried out during the frames run below.
                ASSERT_EQ(Run("LoadGame('before')"), "");
                break;
            case Reset::kNewGame:
                ASSERT_EQ(Run("NewGame('_boot.lua')"), "");
                break;
            case Reset::kRestart:
                ASSERT_EQ(Run("ResetSystemHardware()"), "");
                // The test steps frames itself instead of running GameEngine::Main, so it does the
                // loop's part by hand: shut down with a restart requested, withdraw the request,
                // start again. Withdrawing it keeps the request from reaching a later shut-down,
                // such as that of a quit case.
                EngineRestart::RequestRestart();
                GameEngine::Shutdown();
                EngineRestart::CancelRestart();
                StartGame();
                break;
            case Reset::kQuit:
                ASSERT_EQ(Run("EngineQuit()"), "");
                // Gives the old game the frame in which the quit is taken.
                Frames(1);
                // The frame of the quit is the old game's own; what the shut-down runs is not.
                console.Clear();
                GameEngine::Shutdown();
                break;
            }
            if (reset != Reset::kQuit) {
                // Far longer than the work needs if it were still alive: the yielding thread would
                // set "Done" after 11 frames.
                Frames(60);
                EXPECT_EQ(Run("return PropertyGet(GameLogicGet(), 'Done')"), "false") << "the game logic";
                // The boot script puts the walker at the origin, so other numbers here mean that a
                // walk of the old game moved the new walker. Run joins the two results with a
                // comma.
                EXPECT_EQ(Run("local p = AgentGetWorldPos('Walker') return p.x, p.z"), "0,0") << "the walker";
                EXPECT_EQ(Run("return ControllerFind('act.chore') == nil"), "true") << "a chore of the old game";
                EXPECT_EQ(Sound::GetList().GetCount(), 0) << "a sound of the old game";
                // This count and the ones below catch work that stays silent, such as looping or
                // fading sounds.
                EXPECT_EQ(Subtitle::GetList().GetCount(), 0) << "a subtitle of the old game";
                EXPECT_EQ(DialogUI::Get().GetNumTimedTexts(), 0) << "a text of the old game";
                EXPECT_EQ(Run("return DialogIsRunning()"), "false") << "a scripted dialog of the old game";
                EXPECT_EQ(DlgManager::Get()->GetInstanceCount(), 0) << "a dialog graph's run of the old game";
                // A change now reaches no callback the old scripts set.
                ASSERT_EQ(Run("PropertySet(GameLogicGet(), 'Done', true) PropertySet(GameLogicGet(), 'Other', true) "
                              "PropertySet('prefs.prop', 'Resets Test Key', " + std::to_string(++change) + ")"),
                          "");
                Frames(2);
                // A fresh dialog gives the old begin, end, item and subtitle callbacks their
                // occasion, should a registration have survived.
                ASSERT_EQ(Run("return DialogRun('Harbour.dlg', 'Gull') ~= nil"), "true");
                Frames(2);
                // Ends that dialog and puts "Done" back to false, which the next case's save and
                // its check before the reset both depend on.
                ASSERT_EQ(Run("DialogStopAll() PropertySet(GameLogicGet(), 'Done', false)"), "");
                // Lets callbacks that are run with the frame print before the console is read.
                Frames(1);
            }
            // The old game runs on until the reset is taken (a restore at the next frame's restore
            // step): its callbacks may answer what it did until then, none after.
            bool after = reset == Reset::kQuit;
            // The boot script's first line, "a game begins", divides the old game from the new. In
            // a quit case no such line comes, so every line since the last Clear counts.
            for (const auto& line : console.Lines()) {
                after = after || line.text.find("a game begins") == 0;
                if (!after)
                    continue;
                // Looks for the mark anywhere in the line, so it is also found inside a longer
                // message.
                EXPECT_EQ(line.text.find("old:"), std::string::npos) << line.text;
                // The boot script defines new functions under the old callback names. A
                // registration kept by name would call one of these and print "new:" in place of
                // "old:".
                EXPECT_EQ(line.text.find("new:"), std::string::npos) << line.text;
            }
            // Without the dividing line the loop would have skipped everything and the case would
            // pass unchecked.
            EXPECT_TRUE(after) << "the next game began";
        }
    }
}

}  // namespace
