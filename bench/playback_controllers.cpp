// One frame of PlaybackController::UpdateAll over 10000 playing, looping controllers bound to a
// scene: a quarter fading (half linear, half eased, over a fade too long to end), a quarter in
// trees (500 roots with 4 driven, time-synced children each), the rest plain. The reference is a
// plain std::vector loop over records doing the same float work: scene scale, step, fade, wrap
// and the push of a root's time to its children. Heap requests per frame are counted.
#include "HeapRequests.h"

#include "animation/CatmullRomCurve.h"
#include "animation/PlaybackController.h"
#include "foundation/ConsoleCapture.h"
#include "scene/Scene.h"
#include "services/EngineWiring.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kControllers = 10000;
constexpr int kFading = kControllers / 4;
constexpr int kRoots = 500;
constexpr int kChildrenPerRoot = 4;
constexpr float kFrame = 1.0f / 60.0f;

struct Controllers {
    ConsoleCapture mQuiet;
    Scene mScene;
    std::vector<Ptr<PlaybackController>> mAll;

    Controllers()
    {
        mScene.mTimeScale = 1.0f;
        // The scene, when it goes, calls up through the engine's wiring.
        JointWiring::Fill();
        for (int i = 0; i < kControllers; ++i) {
            Ptr<PlaybackController> c = new PlaybackController();
            c->SetLength(3.0f + float(i % 7));
            c->mFlags.Set(PlaybackController::eLooping);
            mAll.push_back(c);
        }
        int next = kFading;
        for (int r = 0; r < kRoots; ++r) {
            PlaybackController* root = mAll[size_t(next++)].Get();
            for (int k = 0; k < kChildrenPerRoot; ++k) {
                PlaybackController* child = mAll[size_t(next++)].Get();
                child->mFlags.Set(PlaybackController::eDriven);
                child->SetParent(root);
                child->SyncTimeToParent();
            }
        }
        for (int i = 0; i < kControllers; ++i) {
            PlaybackController& c = *mAll[size_t(i)];
            if (c.GetParent())
                continue;
            c.SetScene(&mScene);
            if (i < kFading)
                c.FadeIn(1e6f, i % 2 == 0 ? PlaybackController::eFadeLinear : PlaybackController::eFadeEased);
            else
                c.Play();
        }
        PlaybackController::UpdateAll(kFrame, kFrame);  // clears started
    }
};

Controllers& TheControllers()
{
    static Controllers sControllers;
    return sControllers;
}

// What a controller holds that the frame reads or writes, as plain records.
struct Record {
    float mTime = 0.0f;
    float mLength = 0.0f;
    float mTimeScale = 1.0f;
    float mContribution = 1.0f;
    float mFadeStart = 0.0f, mFadeDuration = 0.0f, mFadeFrom = 0.0f, mFadeTo = 0.0f;
    int mFadeMode = -1;  // -1: no fade
    int mLoops = 0;
    int mFirstChild = -1;
    int mChildCount = 0;
    bool mbDriven = false;
};

struct Plain {
    std::vector<Record> mRecords;
    const Scene* mpScene;

    explicit Plain(const Scene& scene) : mpScene(&scene)
    {
        mRecords.resize(kControllers);
        for (int i = 0; i < kControllers; ++i) {
            mRecords[size_t(i)].mLength = 3.0f + float(i % 7);
            if (i < kFading) {
                Record& r = mRecords[size_t(i)];
                r.mFadeMode = i % 2;
                r.mFadeDuration = 1e6f;
                r.mFadeTo = 1.0f;
                r.mContribution = 0.0f;
            }
        }
        int next = kFading;
        for (int r = 0; r < kRoots; ++r) {
            Record& root = mRecords[size_t(next)];
            root.mFirstChild = next + 1;
            root.mChildCount = kChildrenPerRoot;
            for (int k = 1; k <= kChildrenPerRoot; ++k)
                mRecords[size_t(next + k)].mbDriven = true;
            next += kChildrenPerRoot + 1;
        }
    }

    void Update(float d)
    {
        static const CatmullRomCurve<float> sEase(0.0f, 0.0f, 1.0f, 1.0f);
        for (Record& r : mRecords) {
            if (r.mbDriven)
                continue;
            float t = d * r.mTimeScale * mpScene->mTimeScale + r.mTime;
            if (r.mFadeMode >= 0) {
                float v = r.mFadeMode == 1 ? r.mFadeFrom + sEase.Evaluate((t - r.mFadeStart) / r.mFadeDuration) * (r.mFadeTo - r.mFadeFrom)
                                           : r.mContribution + d * (r.mFadeTo - r.mFadeFrom) / r.mFadeDuration;
                r.mContribution = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
            }
            float offset = 0.0f;
            while (t > r.mLength) {
                offset -= r.mLength;
                t += offset;
                ++r.mLoops;
            }
            r.mFadeStart += offset;
            if (t != r.mTime) {
                r.mTime = t;
                for (int k = 0; k < r.mChildCount; ++k)
                    mRecords[size_t(r.mFirstChild + k)].mTime = t;
            }
        }
    }
};

void BM_UpdateAll(benchmark::State& state)
{
    TheControllers();
    const uint64_t before = gHeapRequests.load();
    for (auto _ : state)
        PlaybackController::UpdateAll(kFrame, kFrame);
    state.counters["allocs"] = double(gHeapRequests.load() - before) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kControllers);
}
BENCHMARK(BM_UpdateAll);

void BM_PlainVectorLoop(benchmark::State& state)
{
    static Plain sPlain(TheControllers().mScene);
    const uint64_t before = gHeapRequests.load();
    for (auto _ : state) {
        sPlain.Update(kFrame);
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = double(gHeapRequests.load() - before) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kControllers);
}
BENCHMARK(BM_PlainVectorLoop);

} // namespace
