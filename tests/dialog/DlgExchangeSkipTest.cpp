// Skips of the lines a dialog graph says: every skip call against every kind of line and every
// shape of dialog, in a frame or in the frame a run starts, in chores and nested chores.
#include "DlgExchangeFixtures.h"

namespace {

using namespace dlgtest;
using namespace dlgexchangetest;

// Whichever way a line is skipped, its voice and subtitle go at once (nothing of the voice is
// left to play out) and the next line, text and voice, follows in the same frame, not when the
// skipped line would have ended.
TEST_F(DlgExchangeLineTimingTest, ASkippedLineGivesWayToTheNextInTheSameFrame)
{
    struct Case {
        const char* name;
        void (*skip)(int32_t run);
    };
    const Case cases[] = {
        {"SubtitleAdvanceToEnd",
         [](int32_t) {
             for (Subtitle* s = Subtitle::GetList().GetHead(); s != nullptr; s = Subtitle::List::Next(s))
                 if (s->GetContribution() > 0.0f)
                     s->SetAdvanceToEnd();
         }},
        {"AdvanceActiveSubtitles", [](int32_t) { Subtitle::AdvanceActive(); }},
        {"DialogAdvanceCurrentLine(run)", [](int32_t run) { EXPECT_EQ(DlgNodeInstanceExchange::SkipLines(run), 1); }},
        {"DialogAdvanceCurrentLine()", [](int32_t) { EXPECT_EQ(DlgNodeInstanceExchange::SkipLines(-1), 1); }},
    };
    WriteVoice("bob.wav", 4.0, 440.0);
    WriteVoice("ann.wav", 4.0, 660.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubtitleEvents().clear();
        gSeconds = 0.0f;
        Voice(1, "bob.wav");
        Voice(2, "ann.wav");
        Ptr<DlgNodeInstance> instance = Start();
        ASSERT_EQ(Frames(*instance, 5), 2);  // a second into Bob's four
        EXPECT_EQ(Showing(), "Hello/BOB");
        EXPECT_EQ(ChannelsPlaying(), 1);
        c.skip(instance->miUniqueID);
        ASSERT_EQ(Frame(*instance), 2);
        // Bob's line went in the frame of the skip, and Ann's began in it.
        EXPECT_EQ(SubtitleEvents(), (std::vector<std::string>{"begin BOB 0.25", "create BOB 0.25", "destroy BOB 1.50",
                                                              "create ANN 1.50"}));
        EXPECT_EQ(Showing(), "{bad1} Hi {ok} there {bad2}/ANN");
        EXPECT_EQ(ChannelsPlaying(), 1) << "Ann's voice alone";
        ASSERT_EQ(Frame(*instance), 2);
        EXPECT_EQ(Showing(), "{bad1} Hi {ok} there {bad2}/ANN");
        EXPECT_EQ(ChannelsPlaying(), 1) << "Ann's voice alone";
        EXPECT_EQ(DlgNodeInstanceExchange::SkipLines(instance->miUniqueID + 1), 0) << "another run has no line";
        instance->mbStopRequested = true;
        instance->OnStop();
        PlaybackController::KillAll();
        EXPECT_EQ(DlgNodeInstanceExchange::SkipLines(-1), 0) << "a stopped exchange says nothing";
    }
}

// Two skips in one frame skip two lines, whichever call asks (the subtitle's own skip names one
// line, so it is not among them): the line after the next is said, and nothing of the skipped
// ones is heard.
TEST_F(DlgExchangeLineTimingTest, TwoSkipsInOneFrameSkipTwoLines)
{
    struct Case {
        const char* name;
        void (*skip)(int32_t run);
    };
    const Case cases[] = {
        {"AdvanceActiveSubtitles", [](int32_t) { Subtitle::AdvanceActive(); }},
        {"DialogAdvanceCurrentLine(run)", [](int32_t run) { DlgNodeInstanceExchange::SkipLines(run); }},
        {"DialogAdvanceCurrentLine()", [](int32_t) { DlgNodeInstanceExchange::SkipLines(-1); }},
    };
    WriteVoice("bob.wav", 4.0, 440.0);
    WriteVoice("ann.wav", 4.0, 660.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubtitleEvents().clear();
        gSeconds = 0.0f;
        Voice(1, "bob.wav");
        Voice(2, "ann.wav");
        auto* node = Add<DlgNodeExchange>(mNextNode++);
        for (uint32_t number : {1u, 2u, 1u})
            node->AddLine()->mLangResProxy.SetID(RecordID(number));
        NextFrame();
        Ptr<DlgNodeInstance> instance = Make(node);
        ASSERT_EQ(instance->Update(), 2);
        ASSERT_EQ(Frames(*instance, 4), 2);
        c.skip(instance->miUniqueID);
        c.skip(instance->miUniqueID);
        ASSERT_EQ(Frame(*instance), 2);
        EXPECT_EQ(SubtitleEvents(), (std::vector<std::string>{"begin BOB 0.25", "create BOB 0.25", "destroy BOB 1.25",
                                                              "create BOB 1.25"}));
        EXPECT_EQ(Showing(), "Hello/BOB");
        EXPECT_EQ(ChannelsPlaying(), 1) << "the last line's voice alone";
        instance->OnStop();
        PlaybackController::KillAll();
    }
    const std::string log = mAudio.StopAndReadLog();
    EXPECT_EQ(log.find(" start ann.wav"), std::string::npos) << "Ann is never heard\n" << log;
}

// A skip asked of a run in the frame it was started, before the graphs' pass has updated it, ends
// the first line the run says in that pass; one asked of no run, or after the pass, is dropped.
TEST_F(DlgExchangeLineTimingTest, ASkipInTheFrameOfTheRunsStartEndsItsFirstLine)
{
    WriteVoice("bob.wav", 4.0, 440.0);
    Voice(1, "bob.wav");
    auto* node = Add<DlgNodeExchange>(mNextNode++);
    for (uint32_t number : {1u, 2u})
        node->AddLine()->mLangResProxy.SetID(RecordID(number));
    DlgManager* manager = DlgManager::Get();
    for (bool skipped : {true, false}) {
        SCOPED_TRACE(skipped ? "skipped" : "not skipped");
        SubtitleEvents().clear();
        Ptr<DlgContext> context = NewContext();
        context->mExecutionMode = DlgContext::eModeRun;
        const int run = manager->StartInstance(context.Get(), node->mDlgObjID, false);
        ASSERT_NE(run, -1);
        if (skipped) {
            EXPECT_EQ(DlgNodeInstanceExchange::SkipLines(run), 0) << "no line is said yet";
        }
        manager->PeriodicUpdate();
        Periodic::CallAll();
        EXPECT_EQ(Showing(), skipped ? "{bad1} Hi {ok} there {bad2}/ANN" : "Hello/BOB");
        manager->StopInstance(run, true);
        PlaybackController::KillAll();
    }
    // Kept for the pass only: a skip of a run whose pass is over reaches no later line.
    Ptr<DlgContext> context = NewContext();
    context->mExecutionMode = DlgContext::eModeRun;
    const int run = manager->StartInstance(context.Get(), node->mDlgObjID, false);
    DlgNodeInstanceExchange::SkipLines(-1);
    DlgNodeInstanceExchange::DropKeptSkips();
    manager->PeriodicUpdate();
    Periodic::CallAll();
    EXPECT_EQ(Showing(), "Hello/BOB");
    manager->StopInstance(run, true);
}

// Every kind of voiced line, skipped by the subtitle's calls as a script makes them (between the
// frame's audio pass and its subtitle pass): the voice stops in the frame of the skip, its text
// goes with it, and nothing of the voice plays out or starts again in the frames after. A line of
// its own (the older dialogs' timed text, a voice played alone) and a line of a chore (the voice
// under the chore's line, the chore's clock the one that jumps).
TEST_F(DlgExchangeLineTimingTest, EveryKindOfLineSkippedStopsItsVoiceWithItsText)
{
    struct Skip {
        const char* name;
        void (*skip)(Subtitle& line);
    };
    const Skip skips[] = {
        {"SubtitleAdvanceToEnd", [](Subtitle& line) { line.SetAdvanceToEnd(); }},
        {"AdvanceActiveSubtitles", [](Subtitle&) { Subtitle::AdvanceActive(); }},
    };
    WriteVoice("bob.wav", 4.0, 440.0);
    const std::string record = std::to_string(RecordID(1)) + ".lang";
    for (bool inChore : {false, true}) {
        for (const Skip& skip : skips) {
            SCOPED_TRACE(std::string(inChore ? "a chore's line, " : "a line of its own, ") + skip.name);
            SubtitleEvents().clear();
            gSeconds = 0.0f;
            Ptr<PlaybackController> chore = new PlaybackController();
            chore->SetLength(10.0f);
            Ptr<PlaybackController> line = new PlaybackController();
            line->SetLength(4.0f);
            if (inChore)
                line->SetParent(chore);
            line->mFlags.Set(PlaybackController::eVoice);
            Subtitle* subtitle = Subtitle::CreateForLine(line.Get(), String(record.c_str()), 0, String());
            ASSERT_NE(subtitle, nullptr);
            (inChore ? chore : line)->Play();
            ASSERT_NE(Sound::PlayUnder(Handle<SoundData>(String("bob.wav")), line.Get(), true), nullptr);
            const auto frame = [&](bool skipNow) {
                gSeconds += 0.25f;
                PlaybackController::UpdateAll(0.25f, 0.25f);
                UpdateAudio(0.25f);
                if (skipNow)
                    skip.skip(*subtitle);
                Periodic::CallAll();
            };
            for (int i = 0; i < 4; ++i)
                frame(false);
            ASSERT_EQ(Showing(), "Hello/BOB");
            ASSERT_EQ(ChannelsPlaying(), 1);
            frame(true);
            EXPECT_EQ(ChannelsPlaying(), 0) << "the voice stops in the frame of the skip";
            EXPECT_EQ(SubtitleEvents(), (std::vector<std::string>{"create BOB 0.25", "destroy BOB 1.25"}));
            for (int i = 0; i < 8; ++i) {
                frame(false);
                EXPECT_EQ(ChannelsPlaying(), 0) << "nothing of the voice plays after the skip, frame " << i;
            }
            EXPECT_EQ(SubtitleEvents(), (std::vector<std::string>{"create BOB 0.25", "destroy BOB 1.25"}));
            PlaybackController::KillAll();
        }
    }
}

// Every skip call against every kind of line: a line the dialog says itself, a line of a chore
// (here the chore an exchange plays, so that the dialog's call reaches it too), a line that has
// not begun when the skip is asked (the run starts in the same frame), and two skips in one
// frame. Whichever it is, the skipped line's text and voice end in the update of the skip and
// the next line, text and voice, begins in that same update; the lines skipped over are never
// heard. A subtitle's own skip names a line that shows, so it has no share in the cell of a line
// not begun yet, and its two skips are a mix with the active-line call.
TEST_F(LineSkipTest, EverySkipCallEndsTheLineAndBeginsTheNextInTheSameUpdate)
{
    // The scripts of one skip and of two, run with the globals run (the run's id) and showing
    // (the id of the line the create callback last told of).
    struct Call {
        const char* name;
        const char* once;
        const char* twice;
    };
    const Call calls[] = {
        {"SubtitleAdvanceToEnd", "SubtitleAdvanceToEnd(showing)", "SubtitleAdvanceToEnd(showing) AdvanceActiveSubtitles()"},
        {"AdvanceActiveSubtitles", "AdvanceActiveSubtitles()", "AdvanceActiveSubtitles() AdvanceActiveSubtitles()"},
        {"DialogAdvanceCurrentLine(run)", "DialogAdvanceCurrentLine(run)",
         "DialogAdvanceCurrentLine(run) DialogAdvanceCurrentLine(run)"},
        {"DialogAdvanceCurrentLine()", "DialogAdvanceCurrentLine()", "DialogAdvanceCurrentLine() DialogAdvanceCurrentLine()"},
    };
    enum Kind { eDialogLine, eChoreLine, eNotBegun, eTwoSkips };
    const char* const kKinds[] = {"a dialog's line", "a chore's line", "a line not begun", "two skips"};
    ASSERT_EQ(Run("function OnCreate(id) showing = id table.insert(events, 'create ' .. SubtitleGetPrefix(id)) end\n"
                  "function OnDestroy(id) table.insert(events, 'destroy ' .. SubtitleGetPrefix(id)) end\n"
                  "SubtitleSetCreateCallback('OnCreate') SubtitleSetDestroyCallback('OnDestroy')"),
              "");
    const auto events = [] {
        EXPECT_EQ(Run("said = table.concat(events, ', ') events = {}"), "");
        return scripttest::GlobalText(ScriptManager::GetLuaState(), "said");
    };
    for (const Call& call : calls) {
        for (int kind : {eDialogLine, eChoreLine, eNotBegun, eTwoSkips}) {
            for (bool inChore : {false, true}) {
                if ((kind == eDialogLine && inChore) || (kind == eChoreLine && !inChore))
                    continue;
                const bool notBegun = kind == eNotBegun;
                if (notBegun && std::string(call.name) == "SubtitleAdvanceToEnd")
                    continue;
                SCOPED_TRACE(std::string(call.name) + ", " + kKinds[kind] + (inChore ? " (in a chore)" : ""));
                mFrame = 0;
                const std::string script = kind == eTwoSkips ? call.twice : call.once;
                int32_t run = -1;
                const auto skip = [&] { EXPECT_EQ(Run("run = " + std::to_string(run) + " " + script), ""); };
                ASSERT_EQ(Run("events = {}"), "");
                if (notBegun) {
                    Frame([&] {
                        run = StartRun(inChore);
                        skip();
                    });
                    // A chore an exchange plays shows its first line from the chore's next update.
                    if (inChore)
                        Frame();
                } else {
                    run = StartRun(inChore);
                    for (int i = 0; i < 5; ++i)
                        Frame();
                    ASSERT_EQ(Showing(), "BOB");
                    ASSERT_EQ(Heard(), std::vector<std::string>{"bob.wav"});
                    events();
                    Frame(skip);
                }
                const bool two = kind == eTwoSkips;
                // The skipped line's end comes before the next line's beginning.
                EXPECT_EQ(events(), std::string(notBegun ? "" : "destroy BOB, ") + (two ? "create CAL" : "create ANN"));
                EXPECT_EQ(Showing(), two ? "CAL" : "ANN");
                EXPECT_EQ(Heard(), std::vector<std::string>{two ? "cal.wav" : "ann.wav"});
                Frame();
                EXPECT_EQ(Showing(), two ? "CAL" : "ANN") << "the next line goes on";
                DlgManager::Get()->StopInstance(run, true);
                PlaybackController::KillAll();
                const std::string log = mAudio.StopAndReadLog();
                ASSERT_TRUE(mAudio.Restart());
                const std::string next = two ? "cal.wav" : "ann.wav";
                if (!notBegun) {
                    EXPECT_EQ(UpdateOf(log, "stop", "bob.wav"), UpdateOf(log, "start", next)) << log;
                }
                EXPECT_EQ(UpdateOf(log, "start", "bob.wav") >= 0, !notBegun) << log;
                if (two) {
                    EXPECT_EQ(UpdateOf(log, "start", "ann.wav"), -1) << "Ann is never heard\n" << log;
                }
            }
        }
    }
}

// A chore whose lines have pauses between them, as the older dialogs' chores do: a skip ends the
// line, and the next begins after its pause; a second skip in the frame takes that next line,
// across the pause before it, so that the second line is never heard and the third begins after
// its own pause.
TEST_F(LineSkipTest, ASecondSkipCrossesThePauseBeforeTheNextLine)
{
    for (int skips : {1, 2}) {
        SCOPED_TRACE(skips);
        Handle<Chore> chore = LineChore(("paused" + std::to_string(skips) + ".chore").c_str(), 0.5f);
        Ptr<PlaybackController> controller = new PlaybackController();
        ASSERT_TRUE(chore.GetObject()->CreateInstance(5, nullptr, controller.Get()));
        controller->Play();
        for (int i = 0; i < 4; ++i)
            Frame();
        ASSERT_EQ(Showing(), "BOB");
        Frame([&] {
            for (int i = 0; i < skips; ++i)
                EXPECT_EQ(Run("AdvanceActiveSubtitles()"), "");
        });
        EXPECT_EQ(Showing(), "") << "the pause";
        EXPECT_EQ(Heard(), std::vector<std::string>{});
        Frame();
        Frame();
        EXPECT_EQ(Showing(), skips == 1 ? "ANN" : "CAL");
        EXPECT_EQ(Heard(), std::vector<std::string>{skips == 1 ? "ann.wav" : "cal.wav"});
        controller = nullptr;
        PlaybackController::KillAll();
        const std::string log = mAudio.StopAndReadLog();
        ASSERT_TRUE(mAudio.Restart());
        EXPECT_EQ(UpdateOf(log, "start", "ann.wav") >= 0, skips == 1) << log;
    }
}

// A line skipped in a chore that plays inside another (as a chore's resource, one or two deep)
// ends where the chore above it goes on: the next line, whether of the chore it was in or of one
// above, begins in the update of the skip, text and voice, and every chore of the tree stands at
// the new time in that same update. A skip asked before the line began (the frame of the play)
// reaches it too. Each shape: Bob's line inside, then Ann's and Cal's as listed.
TEST_F(LineSkipTest, ASkipInANestedChoreReachesEveryChoreAboveItInTheSameUpdate)
{
    // A part of a chore: a line (record number) or a chore, over [start, start + length) of its
    // chore's time; a chore part either maps its own time onto that stretch or follows its
    // chore's time as it stands.
    struct Part {
        uint32_t line;  // 0 for a chore
        const char* chore;
        float start;
        float length;
        bool followsTime;
    };
    const auto makeChore = [&](const std::string& name, const std::vector<Part>& parts) {
        auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
        chore->mName = String(name.c_str());
        ChoreAgent* agent = chore->AddAgent();
        agent->mAgentName = String("bob");
        float length = 0.0f;
        for (const Part& part : parts) {
            ChoreResource* resource = chore->AddResource();
            const float end = part.start + part.length;
            if (part.line != 0) {
                resource->mResName = String((std::to_string(RecordID(part.line)) + ".lang").c_str());
                resource->mhObject.SetObjectByName(resource->mResName, GetMetaClassDescription<LanguageRes>());
                resource->mBlocks.AppendElement(ChoreResource::Block{part.start, end});
            } else {
                resource->mResName = String(part.chore);
                resource->mhObject.SetObjectByName(resource->mResName, GetMetaClassDescription<Chore>());
            }
            resource->mResLength = part.length;
            if (!part.followsTime)
                resource->mControlAnimation.AddAnimatedValue(new BlockValue("time", part.start, end));
            resource->mControlAnimation.AddAnimatedValue(new BlockValue("contribution", part.start, end));
            agent->AddResource(chore->GetNumResources() - 1);
            length = std::max(length, end);
        }
        chore->SetLength(length);
        return Handle<Chore>(mCache->AddCachedObject(String(name.c_str()), chore));
    };
    const float L = kLineSeconds;
    struct Shape {
        const char* what;
        // Made innermost first; the last is played.
        std::vector<std::pair<const char*, std::vector<Part>>> chores;
        const char* afterOne;  // who speaks after one skip, and after two
        const char* afterTwo;
        bool pause = false;  // half a second of silence before the next line
    };
    const Shape shapes[] = {
        {"the next line in the chore above",
         {{"in1.chore", {{1, nullptr, 0, L, false}}},
          {"out1.chore", {{0, "in1.chore", 0, L, false}, {2, nullptr, L, L, false}, {3, nullptr, 2 * L, L, false}}}},
         "ANN", "CAL"},
        {"a nested chore that follows its chore's time",
         {{"in2.chore", {{1, nullptr, 0, L, false}}},
          {"out2.chore", {{0, "in2.chore", 0, L, true}, {2, nullptr, L, L, false}, {3, nullptr, 2 * L, L, false}}}},
         "ANN", "CAL"},
        {"two deep",
         {{"in3.chore", {{1, nullptr, 0, L, false}}},
          {"mid3.chore", {{0, "in3.chore", 0, L, false}}},
          {"out3.chore", {{0, "mid3.chore", 0, L, false}, {2, nullptr, L, L, false}, {3, nullptr, 2 * L, L, false}}}},
         "ANN", "CAL"},
        {"the next line in the same nested chore, then one above",
         {{"in4.chore", {{1, nullptr, 0, L, false}, {2, nullptr, L, L, false}}},
          {"out4.chore", {{0, "in4.chore", 0, 2 * L, false}, {3, nullptr, 2 * L, L, false}}}},
         "ANN", "CAL"},
        // A second skip crosses the pause inside the nested chore to its next line.
        {"a pause before the next line in the same nested chore",
         {{"in5.chore", {{1, nullptr, 0, L, false}, {2, nullptr, L + 0.5f, L, false}}},
          {"out5.chore", {{0, "in5.chore", 0, 2 * L + 0.5f, true}, {3, nullptr, 2 * L + 1.0f, L, false}}}},
         "ANN", "CAL", true},
    };
    const char* const voices[] = {"", "bob.wav", "ann.wav", "cal.wav"};
    const auto voiceOf = [&](const std::string& speaker) {
        return std::string(speaker == "BOB" ? voices[1] : speaker == "ANN" ? voices[2] : voices[3]);
    };
    int made = 0;
    for (const Shape& shape : shapes) {
        for (bool notBegun : {false, true}) {
            for (int skips : {1, 2}) {
                SCOPED_TRACE(std::string(shape.what) + (notBegun ? ", asked before the line began" : "") + ", " +
                             std::to_string(skips) + " skip(s)");
                // Each cell its own chores: a chore's cached resources are not shared between cells.
                Handle<Chore> top;
                const std::string prefix = std::to_string(++made) + "-";
                for (const auto& [name, parts] : shape.chores) {
                    std::vector<Part> renamed = parts;
                    std::vector<std::string> names;
                    for (Part& part : renamed)
                        names.push_back(part.chore != nullptr ? prefix + part.chore : "");
                    for (size_t k = 0; k < renamed.size(); ++k)
                        renamed[k].chore = renamed[k].chore != nullptr ? names[k].c_str() : nullptr;
                    top = makeChore(prefix + name, renamed);
                }
                const std::string next = skips == 1 ? shape.afterOne : shape.afterTwo;
                Ptr<PlaybackController> controller = new PlaybackController();
                const auto play = [&] {
                    ASSERT_TRUE(top.GetObject()->CreateInstance(5, nullptr, controller.Get()));
                    controller->Play();
                };
                const auto skip = [&] {
                    for (int i = 0; i < skips; ++i)
                        EXPECT_EQ(Run("AdvanceActiveSubtitles()"), "");
                };
                if (notBegun) {
                    Frame([&] {
                        play();
                        skip();
                    });
                } else {
                    play();
                    for (int i = 0; i < 5; ++i)
                        Frame();
                    ASSERT_EQ(Showing(), "BOB");
                    ASSERT_EQ(Heard(), std::vector<std::string>{"bob.wav"});
                    Frame(skip);
                }
                if (shape.pause) {
                    EXPECT_EQ(Showing(), "") << "the pause";
                    EXPECT_EQ(Heard(), std::vector<std::string>{});
                    // Half a second; the frame after the play only starts the clock.
                    for (int i = notBegun ? 0 : 1; i < 3; ++i)
                        Frame();
                }
                EXPECT_EQ(Showing(), next) << "the next line shows in the update of the skip";
                EXPECT_EQ(Heard(), std::vector<std::string>{voiceOf(next)}) << "and is heard";
                Frame();
                EXPECT_EQ(Showing(), next) << "and goes on";
                controller = nullptr;
                PlaybackController::KillAll();
                const std::string log = mAudio.StopAndReadLog();
                ASSERT_TRUE(mAudio.Restart());
                if (!notBegun && !shape.pause) {
                    EXPECT_EQ(UpdateOf(log, "stop", "bob.wav"), UpdateOf(log, "start", voiceOf(next))) << log;
                }
                if (skips == 2) {
                    EXPECT_EQ(UpdateOf(log, "start", "ann.wav"), -1) << "Ann is never heard\n" << log;
                }
            }
        }
    }
}

// Skips in every shape a dialog graph says its lines in: one-line exchanges one after another (as
// "zarnres dialog" writes a dialog), the same with a logic and a script node between them, the
// same with a goto to a part of their own between Bob's line and the rest, one exchange of three lines, and an exchange whose own chore says them; by each skip call, once or
// twice in a frame, while Bob speaks or in the frame the run starts. n skips skip n lines, and the line after them begins in the update of the skips, text and
// voice; the lines skipped over are never heard. (A chore an exchange plays shows its first line
// from the chore's next update, so a skip before it began is taken there.)
TEST_F(LineSkipTest, SkipsSkipAsManyLinesInEveryShapeAndTheNextBeginsInTheSameUpdate)
{
    enum Shape { eOneLineExchanges, eExchangeOfThree, eExchangeChore, eNodesBetween, eGotoBetween };
    const char* const kShapes[] = {"one-line exchanges", "an exchange of three lines", "an exchange's chore",
                                   "one-line exchanges with a logic and a script node between them",
                                   "one-line exchanges with a goto after the first"};
    const char* const kCalls[] = {"AdvanceActiveSubtitles()", "DialogAdvanceCurrentLine(run)",
                                  "DialogAdvanceCurrentLine()"};
    const char* const kSpeakers[] = {"BOB", "ANN", "CAL"};
    const char* const kVoices[] = {"bob.wav", "ann.wav", "cal.wav"};
    const auto start = [&](int shape) {
        if (shape == eExchangeOfThree || shape == eExchangeChore)
            return StartRun(shape == eExchangeChore);
        std::vector<DlgNode*> nodes;
        DlgNode* first = nullptr;
        for (uint32_t number : {1u, 2u, 3u}) {
            if (shape == eNodesBetween && number == 2u)
                nodes.push_back(Add<DlgNodeLogic>(mNextNode++));
            if (shape == eNodesBetween && number == 3u)
                nodes.push_back(Add<DlgNodeScript>(mNextNode++));
            if (shape == eGotoBetween && number == 2u) {
                // As zarnres writes "goto Next" and the part "[Next]" after it.
                auto* jump = Add<DlgNodeJump>(mNextNode++);
                jump->mJumpTargetClass = DlgNodeJump::eToName;
                jump->mJumpToName = Symbol("Next");
                Chain({nodes.back(), jump});
                nodes.clear();
                auto* part = Add<DlgNodeStart>(mNextNode++);
                part->SetName(Symbol("Next"));
                nodes.push_back(part);
            }
            auto* node = Add<DlgNodeExchange>(mNextNode++);
            node->AddLine()->mLangResProxy.SetID(RecordID(number));
            nodes.push_back(node);
            if (first == nullptr)
                first = node;
        }
        Chain(nodes);
        mpDlg->RebuildNodeIndex();
        Ptr<DlgContext> context = NewContext();
        context->mExecutionMode = DlgContext::eModeRun;
        return DlgManager::Get()->StartInstance(context.Get(), first->mDlgObjID, false);
    };
    for (int shape : {eOneLineExchanges, eExchangeOfThree, eExchangeChore, eNodesBetween, eGotoBetween}) {
        for (const char* call : kCalls) {
            for (int skips : {1, 2}) {
                for (bool begun : {true, false}) {
                    SCOPED_TRACE(std::string(kShapes[shape]) + ", " + call + " x" + std::to_string(skips) +
                                 (begun ? ", Bob speaking" : ", in the frame the run starts"));
                    mFrame = 0;
                    int32_t run = -1;
                    const auto skip = [&] {
                        for (int i = 0; i < skips; ++i)
                            EXPECT_EQ(Run("run = " + std::to_string(run) + " " + call), "");
                    };
                    if (begun) {
                        run = start(shape);
                        for (int i = 0; i < 5; ++i)
                            Frame();
                        ASSERT_EQ(Showing(), "BOB");
                        ASSERT_EQ(Heard(), std::vector<std::string>{"bob.wav"});
                        Frame(skip);
                    } else {
                        Frame([&] {
                            run = start(shape);
                            skip();
                        });
                        if (shape == eExchangeChore)
                            Frame();
                    }
                    EXPECT_EQ(Showing(), kSpeakers[skips]);
                    EXPECT_EQ(Heard(), std::vector<std::string>{kVoices[skips]});
                    Frame();
                    EXPECT_EQ(Showing(), kSpeakers[skips]) << "the next line goes on";
                    DlgManager::Get()->StopInstance(run, true);
                    PlaybackController::KillAll();
                    const std::string log = mAudio.StopAndReadLog();
                    ASSERT_TRUE(mAudio.Restart());
                    if (begun) {
                        EXPECT_EQ(UpdateOf(log, "stop", "bob.wav"), UpdateOf(log, "start", kVoices[skips])) << log;
                    } else {
                        EXPECT_EQ(UpdateOf(log, "start", "bob.wav"), -1) << log;
                    }
                    if (skips == 2) {
                        EXPECT_EQ(UpdateOf(log, "start", "ann.wav"), -1) << "Ann is never heard\n" << log;
                    }
                }
            }
        }
    }
}

} // namespace
