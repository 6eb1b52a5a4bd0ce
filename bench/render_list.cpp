// The render list: 5,000 items over 40 effects and 4 layers queued, sorted and flushed in one
// pass, against std::sort of the same keys and a loop making the same device calls. Same run, on
// the recording device (what is measured is the engine's side, not a driver's).
#include "render/device/RenderDevice.h"
#include "BenchRenderJoints.h"
#include "render/device/RenderPreferences.h"
#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectInstance.h"
#include "render/lists/RenderList.h"
#include "render/buffers/ZarnIndexBuffer.h"
#include "render/buffers/ZarnVertexBuffer.h"
#include "resources/HandleObjectInfo.h"
#include "scene/RenderObjectInterface.h"

#include "gfx/RecordingDriver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace RD = RenderDevice;

namespace {

constexpr int kItems = 5000;
// Item numbers 40 apart give the same effect, so the 5,000 items split into 125 for each effect.
constexpr int kEffects = 40;
constexpr int kLayers = 4;

// One pass, no parameters: the flush's protocol is what is measured.
class BenchEffect : public ZarnEffect {
public:
    BenchEffect() : ZarnEffect(String("bench")) {}
    // Setters report success and discard the value, so parameter uploads add nothing to either
    // side's device calls.
    bool SetFloatParameter(int, float) override { return true; }
    bool SetVectorParameter(int, const float*) override { return true; }
    bool SetMatrixParameter(int, const Matrix4&) override { return true; }
    bool SetMatrixArrayParameter(int, uint32_t, const Matrix4*) override { return true; }
    bool SetTextureParameter(int, ZarnTexture*) override { return true; }
    bool SetSamplerAddress(int, bool, bool) override { return true; }
    // A single pass matches the reference loop, which runs BeginPass(0) and no other pass for each
    // group.
    unsigned GetTechniquePassCount(const String&) override { return 1; }
    unsigned BeginTechnique(const String&) override { return 1; }
    void EndTechnique() override {}
    void BeginEffectPass(unsigned) override {}
    void EndEffectPass() override {}
    void CommitEffectChanges() override {}
    bool ValidateTechnique(const String&) override { return true; }
    void CollectParameterMask(ZarnEffectParameterMask&) override {}
    const void* GetPassVertexShader(const String&, unsigned) override { return nullptr; }
};

// Gives an item its layer: the number goes to the base constructor, and the item is only ever
// bound to the object.
class BenchObject : public RenderObjectInterface {
public:
    explicit BenchObject(int32_t layer) : RenderObjectInterface(nullptr, nullptr, layer) {}
};

struct Setup {
    RenderPreferenceValues mPrefs;
    std::vector<std::unique_ptr<BenchEffect>> mEffects;
    // Sized once in the constructor and never resized, because queued items and sort keys hold
    // pointers to its elements.
    std::vector<ZarnEffectInstance> mInstances;
    std::vector<std::unique_ptr<BenchObject>> mObjects;
    D3DMesh mMesh;
    Handle<D3DMesh> mhMesh;
    ZarnVertexBuffer mAlpha[2];
    gfx::RecordingDriver* mpDriver = nullptr;
    bool mbReady = false;

    // The recording device keeps every call; each frame starts with none, untimed.
    void ForgetCalls(benchmark::State& state)
    {
        // Without the clearing, the recorded lists would grow with every iteration. It stays
        // outside the measured time; recording the calls of the frame itself is timed on both
        // sides.
        state.PauseTiming();
        mpDriver->ClearCalls();
        mpDriver->ClearDraws();
        state.ResumeTiming();
    }

    Setup() : mInstances(kEffects) {}
};

Setup& Get()
{
    // Kept to the end of the process: its mesh handle's entry lives in a pool that static
    // destruction takes down before a static Setup would release the handle.
    static Setup& setup = *new Setup;
    // Both benchmarks share this one setup, and Google Benchmark may enter a function several
    // times while choosing its iteration count; a finished setup is returned as it is.
    if (setup.mbReady)
        return setup;
    UseBenchPreferences(setup.mPrefs);
    auto driver = std::make_unique<gfx::RecordingDriver>();
    // The plain pointer is taken before the move, since ownership passes to RenderDevice while
    // ForgetCalls still needs the driver.
    setup.mpDriver = driver.get();
    RD::SetDriver(std::move(driver));
    if (!RD::CreateDevice(nullptr))
        return setup;
    for (int i = 0; i < kEffects; ++i) {
        setup.mEffects.push_back(std::make_unique<BenchEffect>());
        // Each effect has its own heap allocation, so this pointer stays good when mEffects grows.
        setup.mInstances[size_t(i)].mpEffect = setup.mEffects.back().get();
    }
    for (int layer = 0; layer < kLayers; ++layer)
        setup.mObjects.push_back(std::make_unique<BenchObject>(layer));
    auto* positions = new ZarnVertexBuffer;
    auto* indices = new ZarnIndexBuffer;
    if (!positions->Create(4, 12, 1, 0) || !indices->Create(6, ZarnIndexBuffer::kFormatIndex16))
        return setup;
    setup.mMesh.SetVertexBuffer(0, positions);
    setup.mMesh.SetIndexBuffer(indices);
    setup.mMesh.mTriangleSets.Resize(1);
    D3DMesh::TriangleSet& set = setup.mMesh.mTriangleSets[0];
    // Two triangles use the six indices created above, and 3 is the highest index into four
    // vertices. Both benchmarks draw this one set.
    set.mNumPrimitives = 2;
    set.mMaxVertIndex = 3;
    // The handle's entry points at the mesh member inside Setup rather than at an object of its
    // own, so Setup must outlive the handle's use.
    setup.mhMesh = Handle<D3DMesh>(
        HandleObjectInfo::Create(String("bench.d3dmesh"), GetMetaClassDescription<D3DMesh>(), &setup.mMesh));
    for (ZarnVertexBuffer& alpha : setup.mAlpha)
        alpha.Create(4, 4, 6, 0);
    // The pool is set up before mbReady is raised, so no benchmark asks for an item without it.
    RenderItemPool::Init(RenderItemPool::kDefaultItemCount);
    setup.mbReady = true;
    return setup;
}

// Item i: its effect, layer, blend mode and alpha stream, spread so the sort has work to do.
int EffectOf(int i) { return (i * 7) % kEffects; }
// Items 0 to 3 get layers 0, 3, 2, 1. Layer, blend mode and alpha stream all repeat within 40
// items, as the effect does, so items sharing an effect share the rest too: sorting leaves 40
// uniform runs of 125.
int LayerOf(int i) { return (i * 3) % kLayers; }
uint8_t BlendOf(int i) { return uint8_t(i % 2); }
int AlphaOf(int i) { return (i / 5) % 2; }

void BM_SortAndFlushRenderList(benchmark::State& state)
{
    Setup& s = Get();
    if (!s.mbReady) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        s.ForgetCalls(state);
        for (int i = 0; i < kItems; ++i) {
            RenderList::Item* item = RenderList::NewItem();
            item->mObject.Bind(s.mObjects[size_t(LayerOf(i))].get());
            item->mpEffect = &s.mInstances[size_t(EffectOf(i))];
            item->mhMesh = s.mhMesh;
            item->mpTriangleSet = &s.mMesh.mTriangleSets[0];
            item->mpStream5 = &s.mAlpha[AlphaOf(i)];
            item->mBlendMode = BlendOf(i);
            item->mZFunc = 3;
            item->mFlags = RenderList::kFlagZEnable | RenderList::kFlagZWrite;
        }
        // Queueing above and the sort and submission here are timed together, as the reference
        // times its key building, sort and calls.
        RenderList::Flush(0);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

// The same keys sorted by std::sort, and the device calls the flush makes, issued directly.
struct Key {
    int32_t mLayer;
    const ZarnEffectInstance* mpEffect;
    uint32_t mState;
    ZarnVertexBuffer* mpStream5;
};

void BM_SortKeysAndIssueTheSameCalls(benchmark::State& state)
{
    Setup& s = Get();
    if (!s.mbReady) {
        state.SkipWithError("no device");
        return;
    }
    std::vector<Key> keys;
    keys.reserve(kItems);
    const D3DMesh::TriangleSet& set = s.mMesh.mTriangleSets[0];
    for (auto _ : state) {
        s.ForgetCalls(state);
        // A locked handle per item, as the queue holds one.
        std::vector<HandleLock<D3DMesh>> locks(kItems);
        keys.clear();
        for (int i = 0; i < kItems; ++i) {
            locks[size_t(i)] = s.mhMesh;
            // The state word packs the depth function in the low byte and the blend mode in bits 8
            // to 15. Blend mode 1 gives 0x30103 and mode 0 gives 0x30003; the upper part is the
            // same for every item.
            keys.push_back({LayerOf(i), &s.mInstances[size_t(EffectOf(i))], uint32_t(3 | BlendOf(i) << 8 | 3 << 16),
                            &s.mAlpha[AlphaOf(i)]});
        }
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            if (a.mLayer != b.mLayer)
                return a.mLayer < b.mLayer;
            // std::less guarantees a total order over pointers, which the sort needs. The order of
            // effects follows their addresses, so it only groups them.
            if (a.mpEffect != b.mpEffect)
                return std::less<const ZarnEffectInstance*>()(a.mpEffect, b.mpEffect);
            return a.mState < b.mState;
        });
        RD::SetBlendMode(RD::kBlendNormal);
        const ZarnEffectInstance* effect = nullptr;
        uint32_t stateWord = ~0u;
        ZarnVertexBuffer* stream5 = nullptr;
        for (const Key& key : keys) {
            // Passes are reopened only when the effect or state word changes, which is 40 times a
            // frame with these items. A layer change alone needs no device call, so it isn't
            // tested.
            if (key.mpEffect != effect || key.mState != stateWord) {
                // The previous pass is closed before the new states are set; the first key has
                // none to close.
                if (effect != nullptr) {
                    effect->EndPass();
                    effect->End();
                    RD::SetRenderState(gfx::RenderState::kColorWriteEnable, gfx::ColorWrite::kAll);
                }
                RD::SetRenderState(gfx::RenderState::kZEnable, 1);
                RD::SetRenderState(gfx::RenderState::kZWriteEnable, 1);
                RD::SetZFunc(3);
                RD::SetRenderState(gfx::RenderState::kCullMode, uint32_t(gfx::Cull::kCW));
                RD::SetBlendMode(int(key.mState >> 8 & 0xFF));
                key.mpEffect->Begin(nullptr, String());
                key.mpEffect->BeginPass(0);
                effect = key.mpEffect;
                stateWord = key.mState;
                // Forgetting the stream makes the first item of every group bind its alpha buffer
                // again, even if the last group used the same one.
                stream5 = nullptr;
            }
            // Indices and streams 0 and 2 are set for every item although the mesh never changes;
            // only stream 5 skips repeated binds.
            RD::SetIndices(s.mMesh.GetIndexBuffer());
            RD::SetStreamSource(0, s.mMesh.GetVertexBuffer(0));
            RD::SetStreamSource(2, nullptr);
            if (key.mpStream5 != stream5) {
                RD::SetStreamSource(5, key.mpStream5);
                stream5 = key.mpStream5;
            }
            RD::DrawIndexedPrimitive(gfx::PrimitiveType::kTriangleList, 0, 4, unsigned(set.mStartIndex),
                                     unsigned(set.mNumPrimitives));
        }
        // A group is otherwise closed by the one after it, so the last needs closing here.
        if (effect != nullptr) {
            effect->EndPass();
            effect->End();
        }
        RD::SetZFunc(3);
        RD::SetPixelShader(nullptr, 0);
        RD::SetVertexShader(nullptr);
        // Streams 0 to 9 are unbound, so the next iteration starts with no buffer left from this
        // one.
        for (unsigned stream = 0; stream <= 9; ++stream)
            RD::SetStreamSource(stream, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

} // namespace

BENCHMARK(BM_SortKeysAndIssueTheSameCalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortAndFlushRenderList)->Unit(benchmark::kMicrosecond);
