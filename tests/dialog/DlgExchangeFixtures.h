#pragma once
// The chore and exchange nodes as the frame runs them: a chore node's runs, an exchange that says its
// lines itself (their subtitle events, their timing a quarter second a frame) and skips as the
// engine's frame meets them, heard through the audio capture. Header-only.

#include "CapturedAudio.h"
#include "DlgRunFixtures.h"
#include "SkipCallers.h"
#include "../script/ScriptRun.h"

#include "animation/PlaybackController.h"
#include "animation/AnimationValueInterfaceBase.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreResource.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph_runtime/DlgChoreNodeInstances.h"
#include "foundation/DebugOutput.h"
#include "foundation/Function1.h"
#include "foundation/GameClock.h"
#include "foundation/Periodic.h"
#include "foundation/ThreadScratch.h"
#include "language/graph/LanguageDialogMeta.h"
#include "language/graph/LanguageRes.h"
#include "language/Subtitle.h"
#include "platform/audio/ToneFiles.h"
#include "audio/AudioSystem.h"
#include "audio/CaptureAudioOutput.h"
#include "dialog/graph/DlgManager.h"
#include "sound/Sound.h"
#include "sound/SoundData.h"
#include "sound/SoundMeta.h"
#include "sound/SoundSystem.h"
#include "scene/Agent.h"
#include "script/LUAFunction.h"
#include "script/ScriptManager.h"
#include "resources/PropertySet.h"
#include "services/EngineWiring.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace dlgexchangetest {

using namespace dlgtest;

class DlgChoreNodeInstancesTest : public DlgRunTest {
protected:
    DlgChoreNodeInstancesTest() { DlgNode::SetInstanceMakerForTest(nullptr); }
    ~DlgChoreNodeInstancesTest() override { PlaybackController::KillAll(); }

    // A chore of the cache, one second long: done in the fifth frame of 0.6 s (the first only
    // starts the clock, the fourth reaches the end, the fifth completes).
    Handle<Chore> MakeChore(const char* name, bool backgroundFade)
    {
        auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
        chore->SetLength(1.0f);
        chore->mbChoreBackgroundFade = backgroundFade;
        return Handle<Chore>(mCache->AddCachedObject(String(name), chore));
    }
    Ptr<DlgNodeInstance> Make(DlgNode* node, int mode = DlgContext::eModeRun)
    {
        Ptr<DlgContext> context = NewContext();
        context->mExecutionMode = mode;
        return Ptr<DlgNodeInstance>(node->CreateInstance(context.Get()));
    }
    int CountLines(const std::string& text)
    {
        int count = 0;
        for (const std::string& line : Lines())
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
};

// The subtitle events of a test, each as "<event> <speaker> <game seconds>".
inline std::vector<std::string>& SubtitleEvents()
{
    static std::vector<std::string> sEvents;
    return sEvents;
}

inline float gSeconds = 0.0f;

template <int Kind>
void RecordSubtitleEvent(int32_t id)
{
    static const char* const kNames[] = {"begin", "create", "destroy", "end"};
    String text;
    String speaker;
    if (Subtitle* subtitle = Subtitle::FindByID(id))
        subtitle->GetLineText(text, speaker);
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%.2f", gSeconds);
    SubtitleEvents().push_back(std::string(kNames[Kind]) + " " + speaker.c_str() + " " + seconds);
}

class DlgExchangeLinesTest : public DlgChoreNodeInstancesTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mAudio.Start());
        SubtitleEvents().clear();
        gSeconds = 0.0f;
        Subtitle::ResetAll();
        Subtitle::GetBeginSequenceCallbacks().PushBack(new Function1<int32_t>(&RecordSubtitleEvent<0>));
        Subtitle::GetCreateCallbacks().PushBack(new Function1<int32_t>(&RecordSubtitleEvent<1>));
        Subtitle::GetDestroyCallbacks().PushBack(new Function1<int32_t>(&RecordSubtitleEvent<2>));
        Subtitle::GetEndSequenceCallbacks().PushBack(new Function1<int32_t>(&RecordSubtitleEvent<3>));
        mPrefs = CachedSet("prefs.prop");
        mPrefs.GetHandleObjectInfo()->SetNonPurgable(true);
        mPrefs.GetObject()->SetKeyValue(Symbol("Open Localizations"), Set<String>{String("english")});
    }
    void TearDown() override
    {
        // The sounds and subtitles go with their controllers, before the audio system.
        PlaybackController::KillAll();
        Subtitle::ClearCallbacks();
        Subtitle::ResetAll();
        mPrefs.Reset();
    }

    CapturedAudio mAudio;
    Handle<PropertySet> mPrefs;
};

// A line of the generated chore as the frame runs it: the clock, the subtitles, the audio frame,
// then the exchange, a quarter second a frame.
class DlgExchangeLineTimingTest : public DlgExchangeLinesTest {
protected:
    void SetUp() override
    {
        DlgExchangeLinesTest::SetUp();
        FillLines(mpDlg->mLangDB);
    }
    void WriteVoice(const char* name, double seconds, double hertz)
    {
        const tone::Bytes wav = tone::Wav(tone::Sine(hertz, 0.5, seconds, 22050, 1), 1, 22050);
        mAudio.mFolder.Write(name, std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    }
    void Voice(uint32_t number, const char* name)
    {
        LanguageRes* record = mpDlg->mLangDB.GetRecord(RecordID(number));
        ASSERT_NE(record, nullptr);
        record->SetVoiceData(Handle<SoundData>(String(name)));
    }
    // An exchange of Bob's line, then Ann's, started (in a frame of its own: each case is a run
    // of its own, never in the frame where the case before it ended its lines).
    Ptr<DlgNodeInstance> Start()
    {
        NextFrame();
        auto* node = Add<DlgNodeExchange>(mNextNode++);
        for (uint32_t number : {1u, 2u})
            node->AddLine()->mLangResProxy.SetID(RecordID(number));
        Ptr<DlgNodeInstance> instance = Make(node);
        EXPECT_EQ(instance->Update(), 2);
        return instance;
    }
    void NextFrame() { GameClock::SetForTest(++mFrameNumber, 0.25f, gSeconds); }
    int Frame(DlgNodeInstance& instance)
    {
        gSeconds += 0.25f;
        NextFrame();
        PlaybackController::UpdateAll(0.25f, 0.25f);
        Periodic::CallAll();
        UpdateAudio(0.25f);
        return instance.Update();
    }
    int Frames(DlgNodeInstance& instance, int count)
    {
        int result = 2;
        for (int i = 0; i < count && result == 2; ++i)
            result = Frame(instance);
        return result;
    }
    // The text and speaker of the line showing now, "text/speaker"; "" when none shows.
    static std::string Showing()
    {
        for (const Subtitle* s = Subtitle::GetList().GetHead(); s != nullptr; s = Subtitle::List::Next(s)) {
            if (s->GetContribution() <= 0.0f)
                continue;
            String text;
            String speaker;
            const_cast<Subtitle*>(s)->GetLineText(text, speaker);
            return std::string(text.c_str()) + "/" + speaker.c_str();
        }
        return "";
    }

    uint64_t mNextNode = 5;
    int32_t mFrameNumber = 1000;
};

// The channels the mixer is playing now: the voices heard, and any left to play out.
inline int ChannelsPlaying()
{
    int32_t playing = 0;
    EXPECT_EQ(GetAudioSystem()->GetChannelsPlaying(&playing), audio::Result::kOk);
    return playing;
}

// The debugger output of a test, line by line.
class DebugLines : public DebugOutputListener {
public:
    void OnDebugOutput(const char* text) override { mLines.emplace_back(text); }
    std::vector<std::string> mLines;
};

// A chore's control value over one block: "time" goes from 0 to 1 along the block, and
// "contribution" is 1 inside it, 0 outside, as a chore's lines are laid end to end.
class BlockValue : public AnimationValueInterfaceBase {
public:
    BlockValue(const char* name, float start, float end) : mStart(start), mEnd(end) { mName = Symbol(name); }
    MetaClassDescription* GetValueClassDescription() const override { return ::GetMetaClassDescription<float>(); }
    void* GetValue() override { return &mValue; }
    ComputedValue ComputeValue(float time, float) override
    {
        if (mName == Symbol("time"))
            mValue = std::clamp((time - mStart) / (mEnd - mStart), 0.0f, 1.0f);
        else
            mValue = time >= mStart && time < mEnd ? 1.0f : 0.0f;
        return {&mValue, 1.0f};
    }
    float GetCurrentContribution(float) const override { return 1.0f; }

    float mStart;
    float mEnd;
    float mValue = 0.0f;
};

// Skips as the engine's frame meets them: the clocks, the audio frame, the scripts (where the
// skip is asked, through the script functions), the chores, then the per-frame objects (the
// subtitles and the dialog graphs' pass), a quarter second a frame.
class LineSkipTest : public DlgExchangeLinesTest {
protected:
    static constexpr float kLineSeconds = 4.0f;

    void SetUp() override
    {
        DlgExchangeLinesTest::SetUp();
        FillLines(mpDlg->mLangDB);
        LanguageRes& cal = mpDlg->mLangDB.mLanguageResources[ULong32(RecordID(3))];
        cal.SetID(RecordID(3));
        cal.SetPrefix(String("CAL"), LanguageInfo("english"));
        cal.SetText(String("Bye"), LanguageInfo("english"));
        const char* const voices[] = {"bob.wav", "ann.wav", "cal.wav"};
        for (uint32_t number : {1u, 2u, 3u}) {
            const tone::Bytes wav = tone::Wav(tone::Sine(220.0 * (number + 1), 0.5, kLineSeconds, 22050, 1), 1, 22050);
            mAudio.mFolder.Write(voices[number - 1],
                                 std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
            mpDlg->mLangDB.GetRecord(RecordID(number))->SetVoiceData(Handle<SoundData>(String(voices[number - 1])));
        }
        // The chore plays on a world agent, whose animation reaches the rooms above it.
        JointWiring::Fill();
        mBob = Agent::Create(String("bob"), nullptr);
        TempBufferGetCurrent();
        ASSERT_TRUE(ScriptManager::CreateState());
    }
    void TearDown() override
    {
        ScriptManager::Shutdown();
        DlgExchangeLinesTest::TearDown();
        mBob = nullptr;
    }

    // A chore of Bob, Ann and Cal's lines, each as long as its voice, end to end or with a pause
    // between each two.
    Handle<Chore> LineChore(const char* name, float pause = 0.0f)
    {
        auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
        chore->mName = String(name);
        ChoreAgent* agent = chore->AddAgent();
        agent->mAgentName = String("bob");
        float start = 0.0f;
        for (uint32_t number : {1u, 2u, 3u}) {
            ChoreResource* resource = chore->AddResource();
            resource->mResName = String((std::to_string(RecordID(number)) + ".lang").c_str());
            resource->mhObject.SetObjectByName(resource->mResName, GetMetaClassDescription<LanguageRes>());
            resource->mResLength = kLineSeconds;
            resource->mControlAnimation.AddAnimatedValue(new BlockValue("time", start, start + kLineSeconds));
            resource->mControlAnimation.AddAnimatedValue(new BlockValue("contribution", start, start + kLineSeconds));
            resource->mBlocks.AppendElement(ChoreResource::Block{start, start + kLineSeconds});
            agent->AddResource(chore->GetNumResources() - 1);
            start += kLineSeconds + pause;
        }
        chore->SetLength(start);
        return Handle<Chore>(mCache->AddCachedObject(String(name), chore));
    }
    // A run of an exchange of the three lines: said by the exchange itself, or by a chore of its own.
    int32_t StartRun(bool inChore)
    {
        auto* node = Add<DlgNodeExchange>(mNextNode++);
        if (inChore) {
            node->mhChore = LineChore(("lines" + std::to_string(mNextNode) + ".chore").c_str());
        } else {
            for (uint32_t number : {1u, 2u, 3u})
                node->AddLine()->mLangResProxy.SetID(RecordID(number));
        }
        Ptr<DlgContext> context = NewContext();
        context->mExecutionMode = DlgContext::eModeRun;
        return DlgManager::Get()->StartInstance(context.Get(), node->mDlgObjID, false);
    }
    void Frame(const std::function<void()>& scripts = {})
    {
        ++mFrame;
        gSeconds += 0.25f;
        GameClock::SetForTest(mFrame, 0.25f, gSeconds);
        PlaybackController::UpdateAll(0.25f, 0.25f);
        UpdateAudio(0.25f);
        if (scripts)
            scripts();
        ChoreInst::UpdateAll();
        Periodic::CallAll();
        // The keys' callbacks, after the dialogs' pass.
        PropertySet::ProcessAllModified();
    }
    // The speaker of the line showing, "" when none shows or more than one does.
    static std::string Showing()
    {
        std::string speaker;
        int showing = 0;
        for (Subtitle* s = Subtitle::GetList().GetHead(); s != nullptr; s = Subtitle::List::Next(s)) {
            if (!(s->mLastContribution > 0.0f))
                continue;
            String text;
            String prefix;
            s->GetLineText(text, prefix);
            speaker = prefix.c_str();
            ++showing;
        }
        return showing == 1 ? speaker : "";
    }
    // The voices the mixer plays now.
    static std::vector<std::string> Heard()
    {
        std::vector<std::string> heard;
        for (const Sound* s = Sound::GetList().GetHead(); s != nullptr; s = Sound::List::Next(s)) {
            bool playing = false;
            if (!s->mChannel.IsNull() && s->mChannel.IsPlaying(&playing) == audio::Result::kOk && playing)
                heard.push_back(s->mhData.GetObjectName().c_str());
        }
        return heard;
    }
    // The capture's update number of the first event of that kind for the sound; -1 when none.
    static int UpdateOf(const std::string& log, const std::string& kind, const std::string& sound)
    {
        std::istringstream lines(log);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            int update = -1;
            std::string k, name;
            words >> update >> k >> name;
            if (k == kind && name == sound)
                return update;
        }
        return -1;
    }

    static std::string Run(const std::string& chunk)
    {
        return scripttest::RunChunk(ScriptManager::GetLuaState(), chunk);
    }

    Ptr<Agent> mBob;
    int32_t mFrame = 0;
    uint64_t mNextNode = 5;
};

} // namespace dlgexchangetest
