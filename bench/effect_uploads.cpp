// Effect parameter uploads: 10,000 draws a frame with one effect, the draws alternating two
// materials every second draw (so half of them change the material binder), uploading only the
// binders whose checksum changed, against uploading every parameter on every draw. Same run, on
// the recording device (what is measured is the engine's side of the upload, not the driver's).
#include "EffectCompiler.h"
#include "render/device/RenderDevice.h"
#include "BenchRenderJoints.h"
#include "render/device/RenderPreferences.h"
#include "render/effects/ZarnD3DXEffect.h"
#include "render/effects/ZarnEffectParameterSet.h"
#include "render/mesh/ShaderParams.h"

#include "gfx/Effect.h"
#include "gfx/RecordingDriver.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// The setup compiles a small effect from text built in memory and binds two parameter sets, one
// for each material. Frame then runs the same draw loop in two forms chosen at compile time: one
// goes through SetParameters and commits only when it returns true, the other uploads three
// binders and commits on every draw. The effect and the sets are shared by both benchmarks, so
// what the effect holds carries over from frame to frame.
constexpr int kDraws = 10000;

// Two instances differ only in bump height, so switching materials changes a single input value.
class BenchMaterial : public ShaderParams {
public:
    explicit BenchMaterial(float bump) : mBump(bump) {}
    float GetEccentricity() const override { return 0.5f; }
    float GetBumpHeight() const override { return mBump; }
    float GetReflectivity() const override { return 0.3f; }
    float GetGlowIntensity() const override { return 0.2f; }
    float mBump;
};

struct Setup {
    RenderPreferenceValues mPrefs;
    ZarnD3DXEffect* mpEffect = nullptr;
    BenchMaterial mFirst{1.0f}, mSecond{2.0f};
    ZarnEffectParameterSet mSets[2];
    bool mbReady = false;
};

Setup& Get()
{
    static Setup setup;
    if (setup.mbReady)
        return setup;
    UseBenchPreferences(setup.mPrefs);
    RenderDevice::SetDriver(std::make_unique<gfx::RecordingDriver>());
    if (!RenderDevice::CreateDevice(nullptr))
        return setup;
    std::string source = "effect Uploads\n";
    for (const char* name : {"sMaterialSpecularExp", "sMaterialSpecularIntensity", "sMaterialReflectivity",
                             "sMaterialBumpDepth", "sGlowIntensity", "sDebugSpecularLightIntensity",
                             "sDebugDiffuseLightIntensity"})
        source += std::string("parameter float ") + name + "\n";
    // The pass has empty programs, since only the parameters matter here.
    source += "parameter vector sMaterialSpecularColor\ntechnique DefaultTechnique\npass p0\n"
              "vertex\nvoid main() {}\nend\nfragment\nvoid main() {}\nend\n";
    ZarnEffectBinary binary;
    std::string error;
    if (!EffectCompiler::CompileBinary(source, "Uploads.fx", {}, 0, binary, error))
        return setup;
    // The cast is unchecked: it relies on CreateEffect making a ZarnD3DXEffect for this binary.
    setup.mpEffect = static_cast<ZarnD3DXEffect*>(binary.CreateEffect());
    if (setup.mpEffect == nullptr)
        return setup;
    const BenchMaterial* materials[2] = {&setup.mFirst, &setup.mSecond};
    for (int i = 0; i < 2; ++i) {
        ZarnEffectRenderContext context;
        context.mpMaterial = materials[i];
        // Binding happens once, outside the timing. Frame peeks these same three kinds and uses
        // the result without a null check, so the two lists must stay alike.
        for (int kind : {kBinderMaterial, kBinderAfterEffect, kBinderDebug})
            setup.mSets[i].Bind(kind, context, setup.mpEffect->GetParameterMask());
    }
    setup.mbReady = true;
    return setup;
}

template <bool kFiltered>
void Frame(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError("no effect");
        return;
    }
    ZarnD3DXEffect& effect = *setup.mpEffect;
    gfx::Effect& device = *effect.GetD3DXEffect();
    uint64_t commits = 0;
    for (auto _ : state) {
        // The counter is running, so each frame takes a difference; the value reported at the end
        // is the last frame's.
        const uint64_t before = device.GetValuesCommitted();
        effect.Begin(String());
        effect.BeginPass(0);
        for (int draw = 0; draw < kDraws; ++draw) {
            // Draws 0 and 1 use set 0, draws 2 and 3 set 1, draws 4 and 5 set 0 again. Draw 9999
            // uses set 1, so the next frame's first draw is a switch too, which gives 5,000
            // switches a frame.
            ZarnEffectParameterSet& set = setup.mSets[(draw >> 1) & 1];
            if (kFiltered) {
                if (effect.SetParameters(set))
                    effect.CommitChanges();
            } else {
                // Uploads straight from the binders without going through SetParameters.
                for (int kind : {kBinderMaterial, kBinderAfterEffect, kBinderDebug})
                    set.PeekBinder(kind)->Upload(effect, effect.GetParameterMask());
                effect.CommitChanges();
            }
        }
        effect.EndPass();
        effect.End();
        commits = device.GetValuesCommitted() - before;
    }
    state.counters["commits"] = double(commits);
}

void BM_UploadEveryParameter(benchmark::State& state) { Frame<false>(state); }
void BM_UploadChangedBinders(benchmark::State& state) { Frame<true>(state); }

} // namespace

BENCHMARK(BM_UploadEveryParameter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UploadChangedBinders)->Unit(benchmark::kMicrosecond);
