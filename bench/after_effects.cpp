// The after effects over OpenGL at 1280x720: a frame whose stand-in scene (eight full-screen
// textured passes) is drawn through glow and depth of field, against the same frame drawn
// straight into the back buffer, in the same run; each tree alone, to show what each costs; the
// four trees that two scenes asking for both queue (over the one stand-in scene); and the
// render-target pool in a steady frame (the "textures" counter: textures the pool made after the
// first frame).
#include "BenchDevice.h"
#include "EffectCompiler.h"
#include "render/aftereffects/FullScreenEffect.h"
#include "render/aftereffects/RenderTargetSlot.h"
#include "render/device/RenderDevice.h"
#include "BenchRenderJoints.h"
#include "render/device/RenderPreferences.h"
#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectBinary.h"
#include "render/effects/ZarnEffectInstance.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace RD = RenderDevice;

namespace {

constexpr int kSceneDraws = 8;
// Effect name and source file. FX_Simple has to stay first, because the scene is drawn with the
// first instance made from this table; the name is otherwise used here only for an error message.
const char* const kEffects[][2] = {
    {"FX_Simple", "FullScreenSimple.fx"},         {"FX_GaussianBlurX1", "FullScreenGaussianBlur.fx"},
    {"FX_GaussianBlurX2", "FullScreenGaussianBlurX2.fx"}, {"FX_GaussianBlurX3", "FullScreenGaussianBlurX3.fx"},
    {"FX_GaussianBlurX4", "FullScreenGaussianBlurX4.fx"}, {"FX_DepthOfField", "FullScreenDepthOfField.fx"},
    {"FX_Glow", "FullScreenGlow.fx"},             {"FX_DimSelection", "FullScreenDimSelection.fx"},
};

struct Setup {
    RenderPreferenceValues mPrefs;
    SDL_Window* mWindow = nullptr;
    std::vector<std::unique_ptr<ZarnEffectInstance>> mInstances;
    // Points into mInstances, which owns the instance.
    ZarnEffectInstance* mpSimple = nullptr;
    ZarnTexture mPicture;
    // Also marks a failed setup: once it holds text, Get returns at once and does not try again.
    std::string mError;
    bool mbReady = false;
};

std::string ReadSource(const char* file)
{
    // A file that cannot be opened gives an empty string, with no error raised here.
    std::ifstream in(std::string(ZARN_SOURCE_DIR) + "/engine/render/effects/fx/ScreenSpaceFX/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Setup& Get()
{
    static Setup setup;
    if (setup.mbReady || !setup.mError.empty())
        return setup;
    if (!OpenBenchDevice(setup.mPrefs, 1280, 720, setup.mWindow, setup.mError))
        return setup;
    RD::InitStaticResources();
    for (const auto& [name, file] : kEffects) {
        ZarnEffectBinary binary;
        std::string error;
        if (!EffectCompiler::CompileBinary(ReadSource(file), file, {}, 0, binary, error)) {
            setup.mError = error;
            return setup;
        }
        auto instance = std::make_unique<ZarnEffectInstance>();
        instance->SetEffect(binary.CreateEffect());
        if (instance->mpEffect == nullptr) {
            setup.mError = std::string("no effect for ") + name;
            return setup;
        }
        setup.mInstances.push_back(std::move(instance));
    }
    setup.mpSimple = setup.mInstances[0].get();
    // Comes after the loop, so the effects from the table exist before the after effects are
    // registered.
    RegisterAfterEffects();
    setup.mPicture.CreateRenderTarget(1280, 720, true);
    setup.mbReady = FullScreenEffect::GetCount() == 8 && setup.mPicture.GetD3DTexture() != nullptr;
    if (!setup.mbReady)
        setup.mError = "the after effects are not registered";
    return setup;
}

// The stand-in scene: full-screen passes reading one picture.
void DrawScene(Setup& setup)
{
    ZarnEffectInstance& simple = *setup.mpSimple;
    for (int i = 0; i < kSceneDraws; ++i) {
        simple.mpEffect->SetRenderTargetTexture(0, &setup.mPicture);
        // Begin gives the number of passes. When it is 0 no pass is drawn and End is left out,
        // while EndFullscreenQuad still runs for the draw.
        const unsigned passes = simple.Begin(nullptr, String());
        for (unsigned pass = 0; pass < passes; ++pass) {
            simple.BeginPass(pass);
            RD::DrawFullscreenQuad();
            simple.EndPass();
        }
        if (passes > 0)
            simple.End();
        RD::EndFullscreenQuad();
    }
}

// Shares the clear, the scene and the present with the frame below, so the difference between the
// two is the cost of the after effects. When BeginScene refuses, the drawing and EndScene are
// skipped but the frame is still presented.
void PlainFrame(Setup& setup)
{
    RD::ClearTargetAndDepth();
    if (RD::BeginScene()) {
        DrawScene(setup);
        RD::EndScene();
    }
    RD::Present();
}

// Bits to be combined: glow with depth of field is 3, and 7 for two scenes. kTwoScenes is not an
// effect; it makes the requests be queued twice.
enum Effects : int { kNone = 0, kGlow = 1, kDepthOfField = 2, kTwoScenes = 4 };

// The frame renderer's order, for one scene (or two) asking for the given effects.
void AfterEffectFrame(Setup& setup, int effects)
{
    RD::ClearTargetAndDepth();
    // Mask 7 queues glow, depth of field, glow, depth of field, which makes four requests. They
    // have to be queued before the trees are built below.
    for (int scene = 0; scene < ((effects & kTwoScenes) ? 2 : 1); ++scene) {
        if (effects & kGlow)
            QueueAfterEffect(String("FX_Glow"));
        if (effects & kDepthOfField)
            QueueAfterEffect(String("FX_DepthOfField"));
    }
    BeginAfterEffectFrame(true, false);
    BuildAfterEffectTrees();
    if (RD::BeginScene()) {
        // Drawn once even when two scenes made requests, so the extra time of that case comes from
        // its trees and not from a second scene.
        DrawScene(setup);
        // The push and pop bring the scene's target back after slot 6 has been begun. No draw goes
        // into the slot here, so it is marked valid by hand.
        RD::PushRenderTarget();
        BeginRenderTargetSlot(6, nullptr, false, false, Color(0, 0, 0, 1));
        RenderTargetSlot::Get(6)->mbValid = 1;
        RD::PopRenderTarget();
        RD::EndScene();
    }
    EndSceneTarget(true, false);
    if (RD::BeginScene()) {
        for (int i = 0; i < GetAfterEffectTreeCount(); ++i) {
            // The second argument is true for the last tree alone: with four trees, for i = 3.
            RenderAfterEffectTree(i, i == GetAfterEffectTreeCount() - 1);
            AfterEffectTreeDone();
        }
        RD::EndScene();
    }
    EndAfterEffectFrame();
    // Empties the queue so that the next frame starts with its own requests only.
    ClearAfterEffectQueue();
    RD::Present();
}

template <int kEffects>
void Frame(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    // The first frames compile the programs; neither side pays that.
    for (int i = 0; i < 5; ++i)
        kEffects != kNone ? AfterEffectFrame(setup, kEffects) : PlainFrame(setup);
    // Waits for the GPU to finish the warm-up frames, so their work does not run into the first
    // timed one.
    glFinish();
    // Taken after the five warm-up frames. The counter is the growth over the whole timed run, not
    // per frame, so a pool that reuses its textures gives 0.
    const size_t made = RenderTargetPool::GetTexturesCreated();
    for (auto _ : state) {
        kEffects != kNone ? AfterEffectFrame(setup, kEffects) : PlainFrame(setup);
        // OpenGL calls may return before the GPU has done the work; without this wait the time
        // would cover little more than issuing them.
        glFinish();
    }
    state.counters["textures"] = double(RenderTargetPool::GetTexturesCreated() - made);
}

void BM_FrameWithoutAfterEffects(benchmark::State& state) { Frame<kNone>(state); }
void BM_FrameWithGlowAndDepthOfField(benchmark::State& state) { Frame<kGlow | kDepthOfField>(state); }
void BM_FrameWithGlow(benchmark::State& state) { Frame<kGlow>(state); }
void BM_FrameWithDepthOfField(benchmark::State& state) { Frame<kDepthOfField>(state); }
void BM_FrameWithTwoScenesOfGlowAndDepthOfField(benchmark::State& state)
{
    Frame<kGlow | kDepthOfField | kTwoScenes>(state);
}

} // namespace

// Wall-clock time is used for these benchmarks because CPU time can miss the time spent waiting
// for the GPU in glFinish.
BENCHMARK(BM_FrameWithoutAfterEffects)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameWithGlowAndDepthOfField)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameWithGlow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameWithDepthOfField)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameWithTwoScenesOfGlowAndDepthOfField)->Unit(benchmark::kMillisecond)->UseRealTime();
