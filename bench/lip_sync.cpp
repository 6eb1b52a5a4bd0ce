// Lip sync of a crowd: 50 speaking agents, each with its lip-sync module on a table of three
// animated phonemes, each receiving 10 keys per second (rise, hold and fall of 0.1 s each, so
// three keys overlap and a phoneme often plays twice at once) for 60 simulated seconds at 30
// frames per second; one iteration is the whole minute. Against the same envelope arithmetic over
// plain arrays (a fixed pool of key slots per agent, one contribution stored per slot). The pools
// are warmed by one minute before timing; "allocs" counts the process's heap requests per timed
// iteration.
#include "animation/Animation.h"
#include "animation/PlaybackController.h"
#include "animation/SingleValue.h"
#include "chore/LipSync.h"
#include "chore/PhonemeTable.h"
#include "foundation/ConsoleCapture.h"
#include "foundation/GameClock.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/NodePool.h"

#include "HeapRequests.h"
#include "services/EngineWiring.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kAgents = 50;
constexpr int kFramesPerSecond = 30;
constexpr int kSeconds = 60;
constexpr int kFramesPerKey = 3;  // 10 keys a second
constexpr float kFrameTime = 1.0f / float(kFramesPerSecond);
constexpr float kKeyTime = 0.1f;
const char* const kPhonemes[] = {"AA", "MM", "EE"};
// The order keys arrive in: "MM" twice in a row overlaps itself.
const int kSequence[] = {0, 1, 1, 2, 0, 1};
constexpr int kSequenceLength = 6;


struct Crowd {
    ConsoleCapture mQuiet;
    ObjCacheMgr* mCache = nullptr;
    std::vector<Ptr<Agent>> mAgents;
    std::vector<LipSync*> mModules;
    PhonemeKey mKeys[3];

    Crowd()
    {
        Meta::InitializeTypes();
        // What agents and scenes call in the rooms above them.
        JointWiring::Fill();
        mCache = new ObjCacheMgr();
        NodePool::Create();
        GameClock::SetForTest(0, kFrameTime);
        auto* table = new PhonemeTable();
        for (const char* phoneme : kPhonemes) {
            const std::string name = std::string(phoneme) + ".anm";
            auto* animation = new Animation();
            animation->mLength = 1.0f;
            auto* value = new SingleValue<float>();
            value->mName = Symbol("jaw");
            value->mValue = 1.0f;
            animation->AddAnimatedValue(value);
            mCache->AddCachedObject<Animation>(String(name.c_str()), animation);
            table->SetAnimation(Symbol(phoneme), Handle<Animation>(String(name.c_str())));
        }
        mCache->AddCachedObject<PhonemeTable>(String("crowd.ptable"), table);
        for (int i = 0; i < 3; ++i) {
            mKeys[i].mPhoneme = Symbol(kPhonemes[i]);
            mKeys[i].mFadeInTime = kKeyTime;
            mKeys[i].mHoldTime = kKeyTime;
            mKeys[i].mFadeOutTime = kKeyTime;
            mKeys[i].mTargetContribution = 1.0f;
        }
        for (int n = 0; n < kAgents; ++n) {
            const std::string name = "speaker" + std::to_string(n);
            Ptr<Agent> agent = Agent::Create(String(name.c_str()), nullptr);
            auto* props = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
            agent->mhProps = Handle<PropertySet>(mCache->AddCachedObject(String((name + ".prop").c_str()), props));
            auto* module = new LipSync();
            module->SetAgent(agent);
            module->OnPhonemeTableChanged(Handle<PhonemeTable>(String("crowd.ptable")));
            mModules.push_back(module);
            mAgents.push_back(agent);
        }
        Minute();
    }

    // 60 simulated seconds: every third frame each agent gets its next key, then every module's
    // frame. The controllers' clocks belong to the engine's frame, not to lip sync: not run here.
    void Minute()
    {
        for (int frame = 0; frame < kFramesPerSecond * kSeconds; ++frame) {
            if (frame % kFramesPerKey == 0) {
                const PhonemeKey& key = mKeys[kSequence[(frame / kFramesPerKey) % kSequenceLength]];
                for (LipSync* module : mModules)
                    module->OnPhonemeChanged(key);
            }
            for (LipSync* module : mModules)
                module->PeriodicCall();
        }
    }
};

Crowd& TheCrowd()
{
    static Crowd* sCrowd = new Crowd();  // left alive: agents hold nodes of a pool that outlives the run
    return *sCrowd;
}

void BM_LipSyncMinute(benchmark::State& state)
{
    Crowd& crowd = TheCrowd();
    uint64_t allocs = 0;
    for (auto _ : state) {
        const uint64_t before = gHeapRequests.load();
        crowd.Minute();
        allocs += gHeapRequests.load() - before;
    }
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
    state.counters["keys"] = double(kAgents * kSeconds * kFramesPerSecond / kFramesPerKey);
}
BENCHMARK(BM_LipSyncMinute)->Unit(benchmark::kMillisecond);

// The same keys and curves with nothing but arrays: per agent a fixed pool of slots, per frame each
// playing slot's envelope computed and stored, ended slots returned.
struct PlainSlot {
    float mElapsed, mFadeIn, mHold, mFadeOut, mTarget, mContribution;
    int mPriority;
    bool mbPlaying;
};
constexpr int kSlots = 8;
struct PlainSpeaker {
    PlainSlot mSlots[kSlots];
    int mNextPriority = 11100;
};

float PlainSegment(float p0, float p1, float p2, float p3, float s)
{
    s = !(s > 0.0f) ? 0.0f : (s < 1.0f ? s : 1.0f);
    const float a = -0.5f * p0 + 1.5f * p1 - 1.5f * p2 + 0.5f * p3;
    const float b = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
    const float c = -0.5f * p0 + 0.5f * p2;
    return ((a * s + b) * s + c) * s + p1;
}

void BM_PlainArrays(benchmark::State& state)
{
    std::vector<PlainSpeaker> speakers(kAgents);
    for (PlainSpeaker& speaker : speakers)
        for (PlainSlot& slot : speaker.mSlots)
            slot = PlainSlot{0, 0, 0, 0, 0, 0, 11000, false};
    uint64_t allocs = 0;
    for (auto _ : state) {
        const uint64_t before = gHeapRequests.load();
        for (int frame = 0; frame < kFramesPerSecond * kSeconds; ++frame) {
            const bool keyFrame = frame % kFramesPerKey == 0;
            for (PlainSpeaker& speaker : speakers) {
                if (keyFrame) {
                    for (PlainSlot& slot : speaker.mSlots) {
                        if (!slot.mbPlaying) {
                            slot = PlainSlot{0, kKeyTime, kKeyTime, kKeyTime, 1.0f, 0, speaker.mNextPriority, true};
                            speaker.mNextPriority += 100;
                            break;
                        }
                    }
                }
                bool any = false;
                for (PlainSlot& slot : speaker.mSlots) {
                    if (!slot.mbPlaying)
                        continue;
                    const float total = slot.mFadeIn + slot.mHold + slot.mFadeOut;
                    const float t = slot.mElapsed;
                    const float T = slot.mTarget;
                    if (t < slot.mFadeIn)
                        slot.mContribution = PlainSegment(0, 0, T, T, t / slot.mFadeIn);
                    else if (t < slot.mFadeIn + slot.mHold)
                        slot.mContribution = PlainSegment(0, T, T, 0, (t - slot.mFadeIn) / slot.mHold);
                    else
                        slot.mContribution = PlainSegment(T, T, 0, 0, (t - slot.mFadeIn - slot.mHold) / slot.mFadeOut);
                    slot.mElapsed += kFrameTime;
                    if (!(slot.mElapsed < total)) {
                        slot.mbPlaying = false;
                        slot.mContribution = 0.0f;
                        slot.mPriority = 11000;
                    } else {
                        any = true;
                    }
                }
                if (!any)
                    speaker.mNextPriority = 11100;
            }
        }
        allocs += gHeapRequests.load() - before;
        benchmark::DoNotOptimize(speakers.data());
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlainArrays)->Unit(benchmark::kMillisecond);

} // namespace
