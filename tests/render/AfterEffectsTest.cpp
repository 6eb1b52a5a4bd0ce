// Render-target slots and their pool, and the after effects' definitions, queue, trees and
// drawing, over a recording device with effects that write down what they are asked.

#include "AfterEffectsState.h"
#include "StaticResourceFixture.h"

#include "render/aftereffects/FullScreenEffect.h"
#include "render/aftereffects/RenderTargetSlot.h"
#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectInstance.h"
#include "scene/Scene.h"
#include "joints/ScopedJoints.h"
#include "animation/PlaybackController.h"
#include "scene/SceneJoints.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace RD = RenderDevice;
using gfx::Result;

// An effect of a given pass count that notes the texture, float and pass calls it receives.
class NotingEffect : public ZarnEffect {
public:
    // The log is held by reference, so effects filed by one test write into the same list and keep
    // the order of calls between them. The list has to outlive the effects.
    NotingEffect(const char* name, unsigned passes, std::vector<std::string>& log)
        : ZarnEffect(String(name)), mPasses(passes), mLog(log)
    {
    }
    bool SetFloatParameter(int index, float value) override
    {
        // Texel steps are the floats the tests look at; other indices succeed without a line. The
        // value is written with std::to_string, six decimals, so an expected line must be built
        // from the same float in the same way.
        if (index == kParamDeltaU || index == kParamDeltaV)
            Note(std::string(index == kParamDeltaU ? "deltaU " : "deltaV ") + std::to_string(value));
        return true;
    }
    bool SetVectorParameter(int, const float*) override { return true; }
    bool SetMatrixParameter(int, const Matrix4&) override { return true; }
    bool SetMatrixArrayParameter(int, uint32_t, const Matrix4*) override { return true; }
    bool SetTextureParameter(int index, ZarnTexture* texture) override
    {
        // A null texture, or one with no device texture behind it, is written as id 0, so the line
        // keeps its form and a missing picture shows up as a plain mismatch.
        const uint32_t id = texture && texture->GetD3DTexture() ? texture->GetD3DTexture()->GetId() : 0;
        Note("bind " + std::to_string(index) + " texture " + std::to_string(id));
        return true;
    }
    bool SetSamplerAddress(int, bool, bool) override { return false; }
    // This count and the one BeginTechnique returns are the same number whatever the technique is
    // called, so a caller that plans by one and loops by the other stays in step.
    unsigned GetTechniquePassCount(const String&) override { return mPasses; }
    unsigned BeginTechnique(const String&) override { return mPasses; }
    void EndTechnique() override { Note("end"); }
    void BeginEffectPass(unsigned pass) override { Note("pass " + std::to_string(pass)); }
    void EndEffectPass() override {}
    void CommitEffectChanges() override {}
    bool ValidateTechnique(const String&) override { return true; }
    void CollectParameterMask(ZarnEffectParameterMask& mask) override { mask.ClearAll(); }
    const void* GetPassVertexShader(const String&, unsigned) override { return nullptr; }

    // The "name: " in front is what LogOf matches and strips; changing its form here means
    // changing it there.
    void Note(const std::string& call) { mLog.push_back(std::string(GetName().c_str()) + ": " + call); }

    unsigned mPasses;
    std::vector<std::string>& mLog;
};

// The order matters: registration is expected to make its definitions in this order, and the
// missing-effect test files the first four and expects the fifth to be named.
const char* const kNames[] = {"FX_Simple",         "FX_GaussianBlurX1", "FX_GaussianBlurX2", "FX_GaussianBlurX3",
                              "FX_GaussianBlurX4", "FX_DepthOfField",   "FX_Glow",           "FX_DimSelection"};

// Tests over this fixture file noting effects, queue some by name, build and render trees, and
// then compare the log, the slots and the recorded device calls. Pixels are not looked at here.
class AfterEffects : public StaticResourceFixture {
protected:
    void SetUp() override
    {
        StaticResourceFixture::SetUp();
        // Set before the device is created, since the slots take their sizes from the back buffer:
        // the tests count on 1024 x 768, and so on 341, 170, 85 and 42 for slots 1 to 4.
        mPrefs.Set("Window Size", Vector2(1024, 768));
        CreateStarted();
        // Must come after the creation, which files the engine's own effects, and before a test
        // adds its own under the same names.
        ForgetTheDevicesEffects();
        StartAfterEffectsState();
    }
    void TearDown() override
    {
        // Runs while the device is still up. It empties the effect library first and drops the
        // instances afterwards.
        EndAfterEffectsState(mInstances);
        StaticResourceFixture::TearDown();
    }

    // Files an effect of that name in the library with the given pass count.
    void AddEffect(const char* name, unsigned passes = 1)
    {
        auto instance = std::make_unique<ZarnEffectInstance>();
        instance->SetEffect(new NotingEffect(name, passes, mLog));
        // Kept until the tear-down; a test that needs the effect it just added takes the last
        // entry.
        mInstances.push_back(std::move(instance));
    }
    // Every definition's effect with the pass counts given by name (1 for the rest).
    void RegisterAll(const std::map<std::string, unsigned>& passes = {})
    {
        // The names come from kNames and not from the map, so a name in the map that is not in
        // kNames has no effect.
        for (const char* name : kNames) {
            auto it = passes.find(name);
            AddEffect(name, it != passes.end() ? it->second : 1);
        }
        // The effects have to be filed before this call, because registration stops at the first
        // definition whose effect it cannot find.
        ASSERT_TRUE(FullScreenEffect::RegisterAll());
    }
    // Writes a tree as text by recursion, children in brackets in the order they are held: a
    // second blur level over a first gives "FX_GaussianBlurX2(FX_GaussianBlurX1)", and a node
    // without children is its bare name.
    static std::string Describe(const FullScreenEffectNode& node)
    {
        std::string text = node.mpEffect->mName.c_str();
        if (!node.mChildren.empty()) {
            text += "(";
            for (size_t i = 0; i < node.mChildren.size(); ++i)
                text += (i ? ", " : "") + Describe(*node.mChildren[i]);
            text += ")";
        }
        return text;
    }
    std::vector<std::string> Trees() const
    {
        std::vector<std::string> trees;
        for (int i = 0; i < GetAfterEffectTreeCount(); ++i)
            trees.push_back(Describe(*GetAfterEffectTree(i)));
        return trees;
    }
    // Gives 0 for no target and for a target without a device texture. Tests that compare ids
    // first assert that they are not 0, or two missing textures would pass as the same one.
    static uint32_t TextureId(PooledRenderTarget* target)
    {
        return target && target->mTexture.GetD3DTexture() ? target->mTexture.GetD3DTexture()->GetId() : 0;
    }
    std::vector<std::string> LogOf(const std::string& name) const
    {
        std::vector<std::string> lines;
        // Finding the prefix at position 0 means the line starts with it, and the colon keeps a
        // name from matching a longer one that begins alike. For "FX_Glow: pass 0" the cut is at 7
        // + 2 = 9, which leaves "pass 0".
        for (const std::string& line : mLog)
            if (line.rfind(name + ": ", 0) == 0)
                lines.push_back(line.substr(name.size() + 2));
        return lines;
    }
    // Scene pictures in slots 0 and 6 as the frame renderer leaves them before the trees.
    void DrawScenePictures()
    {
        ASSERT_TRUE(BeginAfterEffectFrame(true, false));
        // Beginning slot 6 changes the current target, so the scene's target is pushed first and
        // popped again before EndSceneTarget closes it.
        RD::PushRenderTarget();
        ASSERT_TRUE(BeginRenderTargetSlot(6, nullptr, false, false, Color(0, 0, 0, 1)));
        // Marks the slot as filled although nothing is drawn into it: these tests compare texture
        // ids and calls, so the contents do not matter.
        RenderTargetSlot::Get(6)->mbValid = 1;
        RD::PopRenderTarget();
        EndSceneTarget(true, false);
    }
    uint32_t CurrentTarget() const
    {
        uint32_t handle = 0;
        RD::GetDevice()->GetRenderTarget(0, handle);
        return handle;
    }

    // Declared before the instances and so destroyed after them, as the effects write into it by
    // reference.
    std::vector<std::string> mLog;
    std::vector<std::unique_ptr<ZarnEffectInstance>> mInstances;
};

TEST(RenderTargetSlotSizes, BlurSlotsAreHalvingSquaresOfTheBackBuffer)
{
    // Each size is half the one before, rounded down: 341 gives 170, then 85, then 42; 455 gives
    // 227, then 113. The sizes are computed from the numbers passed in, so no device is needed.
    const struct {
        int mWidth, mHeight;
        uint32_t mSizes[4];
    } cases[] = {
        {1024, 768, {341, 170, 85, 42}},
        {1280, 720, {910, 455, 227, 113}},
        {512, 384, {170, 85, 42, 21}},
    };
    for (const auto& c : cases) {
        for (int slot = 1; slot <= 4; ++slot) {
            uint32_t w = 0, h = 0;
            RenderTargetSlot::GetSlotSize(slot, c.mWidth, c.mHeight, w, h);
            EXPECT_EQ(w, c.mSizes[slot - 1]) << c.mWidth << "x" << c.mHeight << " slot " << slot;
            EXPECT_EQ(h, w);
        }
        // These slots hold whole pictures and keep the back buffer's width and height, without
        // being made square.
        for (int slot : {0, 5, 6, 7, 8}) {
            uint32_t w = 0, h = 0;
            RenderTargetSlot::GetSlotSize(slot, c.mWidth, c.mHeight, w, h);
            EXPECT_EQ(w, uint32_t(c.mWidth));
            EXPECT_EQ(h, uint32_t(c.mHeight));
        }
    }
}

TEST_F(AfterEffects, SlotsTakeTheirSizesFromTheBackBuffer)
{
    EXPECT_EQ(RenderTargetSlot::Get(0)->mWidth, 1024u);
    EXPECT_EQ(RenderTargetSlot::Get(0)->mHeight, 768u);
    EXPECT_EQ(RenderTargetSlot::Get(1)->mWidth, 341u);
    EXPECT_EQ(RenderTargetSlot::Get(4)->mHeight, 42u);
}

TEST_F(AfterEffects, ThePoolReusesFreeTargetsOfTheSameSizeOnly)
{
    // The pool's count of textures made is read first and subtracted later, so textures made
    // before this test do not disturb the result.
    const size_t made = RenderTargetPool::GetTexturesCreated();
    PooledRenderTarget* a = RenderTargetPool::Acquire(64, 32);
    PooledRenderTarget* b = RenderTargetPool::Acquire(64, 32);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(TextureId(a), TextureId(b));
    EXPECT_TRUE(a->Release());
    // A second release of the same target is refused, which tells the caller that it was already
    // free.
    EXPECT_FALSE(a->Release());
    EXPECT_EQ(RenderTargetPool::Acquire(64, 32), a);
    // 32 x 64 has the same area as 64 x 32 but is another size, so a new texture is made. With a
    // and b that makes three; the reuse of a made none.
    PooledRenderTarget* other = RenderTargetPool::Acquire(32, 64);
    EXPECT_NE(other, a);
    EXPECT_EQ(RenderTargetPool::GetTexturesCreated() - made, 3u);
    EXPECT_EQ(RenderTargetPool::GetCount(), 3u);
    // Destroys the targets still held as well: none of the three has been released at this point,
    // and the count still drops to 0.
    DestroyRenderTargets();
    EXPECT_EQ(RenderTargetPool::GetCount(), 0u);
}

TEST_F(AfterEffects, ATargetWhoseTextureCannotBeMadeIsNotHandedOut)
{
    // No device, no texture.
    RD::ReleaseDevice();
    EXPECT_EQ(RenderTargetPool::Acquire(16, 16), nullptr);
    EXPECT_TRUE(RenderLine("no render target of 16x16"));
    // The failed target must not stay in the pool, where a later request of the same size could be
    // given it.
    EXPECT_EQ(RenderTargetPool::GetCount(), 0u);
    // The slot that wanted it cannot be begun, and says so.
    EXPECT_FALSE(BeginRenderTargetSlot(2, nullptr, true, false, Color()));
    EXPECT_TRUE(RenderLine("slot 2 has no render target"));
}

TEST_F(AfterEffects, MultiPassSlotsEndOnTheBaseTarget)
{
    // Passes alternate between two targets, so the count decides where to start. Three passes
    // write base, second, base; four write second, base, second, base. Either way the last one
    // lands on the base, which is what later readers take.
    for (unsigned passes : {2u, 3u, 4u, 5u}) {
        ASSERT_TRUE(RenderTargetSlot::EnsureTarget(1));
        RenderTargetSlot::PrepareMultiPass(1, passes);
        // A reference to the live slot, not a copy, so the checks below see what each call
        // changed.
        const RenderTargetSlot& slot = *RenderTargetSlot::Get(1);
        EXPECT_EQ(slot.mpCurrent, (passes & 1) ? slot.mpBase : slot.mpSecond) << passes;
        // There is one swap between two passes and none after the last, so a count of 3 swaps
        // twice.
        for (unsigned pass = 0; pass + 1 < passes; ++pass) {
            PooledRenderTarget* written = RenderTargetSlot::CurrentTexture(1);
            ASSERT_TRUE(RenderTargetSlot::Swap(1));
            // What a pass has just written becomes the previous target, where the next pass reads
            // it.
            EXPECT_EQ(slot.mpPrevious, written);
        }
        EXPECT_EQ(RenderTargetSlot::CurrentTexture(1), slot.mpBase) << passes;
        // Also clears the previous target, which may point at the second one, and leaves the slot
        // ready for the next count in the loop.
        RenderTargetSlot::ReleaseSecond(1);
        EXPECT_EQ(slot.mpSecond, nullptr);
        EXPECT_EQ(slot.mpPrevious, nullptr);
    }
    // Prepared before its base exists, an odd count still writes the base first.
    ReleaseAllSlots();
    RenderTargetSlot::PrepareMultiPass(2, 3);
    ASSERT_TRUE(RenderTargetSlot::EnsureTarget(2));
    EXPECT_EQ(RenderTargetSlot::CurrentTexture(2), RenderTargetSlot::Get(2)->mpBase);
}

TEST_F(AfterEffects, AMultisampledFrameCopiesTheBackBufferIntoTheScenePicture)
{
    mpDriver->ClearCalls();
    ASSERT_TRUE(BeginAfterEffectFrame(true, true));
    // The scenes draw into the back buffer itself.
    EXPECT_EQ(CurrentTarget(), gfx::Device::kBackBufferSurface);
    // Nothing was pushed, since the scenes stay on the back buffer.
    EXPECT_EQ(RD::GetRenderTargetStackDepth(), 0u);
    const RenderTargetSlot& scene = *RenderTargetSlot::Get(0);
    ASSERT_NE(scene.mpBase, nullptr);
    // A second target is needed here although no effect has run: it is the one the copy goes into,
    // as the check on the previous target below shows.
    ASSERT_NE(scene.mpSecond, nullptr);
    CopyBackBufferToSlot(0);
    CopyBackBufferToSlot(6);
    EXPECT_EQ(CountCalls("CopyBackBufferToSurface("), 2u);
    EndSceneTarget(true, true);
    EXPECT_TRUE(scene.mbValid);
    // What the copy filled is what the trees read.
    EXPECT_EQ(scene.mpPrevious, scene.mpSecond);
    EndAfterEffectFrame();
    EXPECT_EQ(RenderTargetSlot::CurrentTexture(0), nullptr);
    EXPECT_EQ(RenderTargetSlot::CurrentTexture(6), nullptr);
}

// Clears leave alpha 0, which the depth of field reads as out of focus: with it queued the scene
// picture (or, multisampled, the back buffer the scenes draw into) starts cleared to the background
// with alpha 1, once; without it the frame starts as before.
TEST_F(AfterEffects, WithDepthOfFieldQueuedTheScenePictureStartsInFocus)
{
    RegisterAll();
    // The background's own alpha is 0, so the two clears can be told apart. A red of 0.5 becomes
    // 127, or 0x7f, which gives 0xff7f0000 when the alpha is forced to 1 and 0x007f0000 when it is
    // not.
    RD::OnBackgroundColorChanged(Color(0.5f, 0.0f, 0.0f, 0.0f));
    const struct {
        bool mbDepthOfField, mbMultisampled;
        // How many clears of either kind are expected. In the last case, multisampled and without
        // depth of field, the start of the frame makes neither.
        size_t mOpaque, mPlain;
    } cases[] = {{true, false, 1, 0}, {true, true, 1, 0}, {false, false, 0, 1}, {false, true, 0, 0}};
    for (const auto& c : cases) {
        QueueAfterEffect(String("FX_Glow"));
        if (c.mbDepthOfField)
            QueueAfterEffect(String("FX_DepthOfField"));
        mpDriver->ClearCalls();
        ASSERT_TRUE(BeginAfterEffectFrame(true, c.mbMultisampled));
        EXPECT_EQ(CountCalls("Clear(Target, 0xff7f0000"), c.mOpaque) << c.mbDepthOfField << c.mbMultisampled;
        EXPECT_EQ(CountCalls("Clear(Target, 0x007f0000"), c.mPlain) << c.mbDepthOfField << c.mbMultisampled;
        if (!c.mbMultisampled)
            EndSceneTarget(true, false);
        EndAfterEffectFrame();
        // No trees are built here, so the queue is still full; without this the depth of field
        // would stay queued in the cases that must not have it.
        ClearAfterEffectQueue();
    }
    // The background colour outlives the loop, so opaque black is left behind in place of the
    // transparent red.
    RD::OnBackgroundColorChanged(Color(0.0f, 0.0f, 0.0f, 1.0f));
}

TEST_F(AfterEffects, ADepthStencilHolderHoldsOneDeviceSurface)
{
    const size_t before = RD::GetDevice()->GetSurfaceCount();
    DepthStencilSurface* holder = DepthStencilSurface::Create(64, 32);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(RD::GetDevice()->GetSurfaceCount(), before + 1);
    // The second argument asks for the depth clear that is counted on the next line.
    EXPECT_TRUE(RD::SetDepthStencil(&holder->mSurface, true));
    EXPECT_EQ(CountCalls("Clear(ZBuffer"), 1u);
    EXPECT_FALSE(RD::SetDepthStencil(nullptr, false));
    // The device goes back to its own depth surface before the holder's is released, so it is not
    // left bound to a surface that is gone.
    RD::GetDevice()->SetDepthStencilSurface(gfx::Device::kAutoDepthStencilSurface);
    holder->Release();
    EXPECT_EQ(RD::GetDevice()->GetSurfaceCount(), before);
    // A width of 0 yields no holder at all instead of one with no surface in it.
    EXPECT_EQ(DepthStencilSurface::Create(0, 32), nullptr);
}

TEST_F(AfterEffects, SwapWithoutASecondTargetChangesNothing)
{
    ASSERT_TRUE(RenderTargetSlot::EnsureTarget(3));
    // A copy, so the pointers from before the swap can be compared with those after it.
    const RenderTargetSlot before = *RenderTargetSlot::Get(3);
    EXPECT_FALSE(RenderTargetSlot::Swap(3));
    EXPECT_EQ(RenderTargetSlot::Get(3)->mpCurrent, before.mpCurrent);
    EXPECT_EQ(RenderTargetSlot::Get(3)->mpPrevious, before.mpPrevious);
    EXPECT_EQ(RenderTargetSlot::CurrentTexture(3), before.mpBase);
}

TEST_F(AfterEffects, BeginningASlotDrawsIntoItsTextureAndHandsTheEffectATexel)
{
    AddEffect("FX_GaussianBlurX2");
    ZarnEffectInstance* effect = mInstances.back().get();
    mpDriver->ClearCalls();
    ASSERT_TRUE(BeginRenderTargetSlot(2, effect, true, false, Color(0, 0, 0, 1)));
    EXPECT_NE(CurrentTarget(), gfx::Device::kBackBufferSurface);
    EXPECT_EQ(RD::GetDevice()->GetViewport().mWidth, 170u);
    uint32_t depth = 0;
    // Slot targets are drawn without a depth buffer; the device reports that none is bound.
    EXPECT_EQ(RD::GetDevice()->GetDepthStencilSurface(depth), Result::kNotAvailable);
    // The clear has an alpha of 0 although the colour passed in has an alpha of 1.
    EXPECT_EQ(CountCalls("Clear(Target, 0x00000000"), 1u);
    // The steps are one texel of the slot being drawn into, 1/170 both ways as slot 2 is square.
    // Slot 0, below, gives 1/1024 across and 1/768 down.
    EXPECT_EQ(LogOf("FX_GaussianBlurX2"),
              (std::vector<std::string>{"deltaU " + std::to_string(1.0f / 170), "deltaV " + std::to_string(1.0f / 170)}));

    mLog.clear();
    ASSERT_TRUE(BeginRenderTargetSlot(0, effect, false, true, Color()));
    EXPECT_EQ(LogOf("FX_GaussianBlurX2"), (std::vector<std::string>{"deltaU " + std::to_string(1.0f / 1024),
                                                                     "deltaV " + std::to_string(1.0f / 768)}));
    mLog.clear();
    // Slot 6 hands the effect no texel size, even with an effect given.
    ASSERT_TRUE(BeginRenderTargetSlot(6, effect, false, true, Color()));
    EXPECT_TRUE(mLog.empty());
}

TEST_F(AfterEffects, RegistrationMakesTheEightDefinitionsInOrder)
{
    RegisterAll();
    // The slots a definition reads, in order, and the slot it writes. The order counts: the depth
    // of field reads 0, 2, 1, which is why its tree lists the second blur level before the first.
    const struct {
        std::vector<int> mInputs;
        int mOutput;
    } expected[] = {{{0}, 0},    {{0, 10}, 1},   {{1, 10}, 2}, {{2, 10}, 3},
                    {{3, 10}, 4}, {{0, 2, 1}, 0}, {{0, 4}, 0},  {{6, 0}, 0}};
    // Asserted before the walk, as the loop below indexes two tables of eight entries by its
    // position in the list.
    ASSERT_EQ(FullScreenEffect::GetCount(), 8);
    int i = 0;
    for (FullScreenEffect* effect = FullScreenEffect::GetFirst(); effect; effect = effect->mpNext, ++i) {
        EXPECT_STREQ(effect->mName.c_str(), kNames[i]);
        EXPECT_EQ(effect->mInputs, expected[i].mInputs) << kNames[i];
        EXPECT_EQ(effect->mOutputs, std::vector<int>{expected[i].mOutput}) << kNames[i];
    }
    EXPECT_TRUE(TestAfterEffectFlag(kAfterEffectDepthOfField));
    EXPECT_TRUE(TestAfterEffectFlag(kAfterEffectGlow));
    EXPECT_FALSE(TestAfterEffectFlag(kAfterEffectDimSelection));
    EXPECT_EQ(SetAfterEffectFlag(kAfterEffectGlow, false), kAfterEffectGlow);
    EXPECT_FALSE(TestAfterEffectFlag(kAfterEffectGlow));
}

TEST_F(AfterEffects, RegistrationStopsAtTheFirstMissingEffect)
{
    for (int i = 0; i < 4; ++i)
        AddEffect(kNames[i]);
    // A registration that succeeds turns this flag on, so it is turned off first; finding it still
    // off shows that the failed one did not touch it.
    SetAfterEffectFlag(kAfterEffectGlow, false);
    EXPECT_FALSE(FullScreenEffect::RegisterAll());
    EXPECT_EQ(FullScreenEffect::GetCount(), 4);
    EXPECT_TRUE(RenderLine("FX_GaussianBlurX4 is not registered"));
    // The flags are not set by a failed registration.
    EXPECT_FALSE(TestAfterEffectFlag(kAfterEffectGlow));
}

TEST_F(AfterEffects, AScenesQueueFollowsTheDimAmountAndTheFlags)
{
    RegisterAll();
    // Declared before the scene, so it is destroyed after it and the hook set on the next line is
    // there for the scene's whole life.
    ScopedJoints<SceneJoints> joints;
    joints->PurgeUnreferencedControllers = &PlaybackController::PurgeUnreferenced;
    Scene scene;
    // A dim amount above 0 queues the dimming in place of the glow, whatever the glow flag says.
    // With no dimming and no glow the queue stays empty, and building from it still succeeds.
    const struct {
        float mDim;
        bool mGlow;
        std::vector<std::string> mTrees;
    } cases[] = {
        {0.0f, true, {"FX_Glow(FX_GaussianBlurX4(FX_GaussianBlurX3(FX_GaussianBlurX2(FX_GaussianBlurX1))))"}},
        {0.5f, true, {"FX_DimSelection"}},
        {0.0f, false, {}},
        {0.25f, false, {"FX_DimSelection"}},
    };
    for (const auto& c : cases) {
        SetSelectDimAmount(c.mDim);
        SetAfterEffectFlag(kAfterEffectGlow, c.mGlow);
        QueueSceneAfterEffects(scene);
        EXPECT_EQ(TestAfterEffectFlag(kAfterEffectDimSelection), c.mDim > 0.0f);
        ASSERT_TRUE(BuildAfterEffectTrees());
        // A scene without a camera never asks for depth of field.
        EXPECT_EQ(Trees(), c.mTrees) << c.mDim << " " << c.mGlow;
        ClearAfterEffectQueue();
    }
    // Two scenes ask twice, and two trees are built.
    QueueSceneAfterEffects(scene);
    // The last case left the dim amount at 0.25, so both calls queue the dimming.
    QueueSceneAfterEffects(scene);
    ASSERT_TRUE(BuildAfterEffectTrees());
    EXPECT_EQ(GetAfterEffectTreeCount(), 2);
}

TEST_F(AfterEffects, TreesFollowTheSlotsEachDefinitionReads)
{
    RegisterAll();
    // The last name has no definition: it is dropped without a tree and without making the build
    // fail.
    const char* const roots[] = {"FX_DepthOfField", "FX_DimSelection", "FX_GaussianBlurX3", "FX_Simple", "FX_None"};
    for (const char* root : roots)
        QueueAfterEffect(String(root));
    ASSERT_TRUE(BuildAfterEffectTrees());
    // A slot that a definition reads brings in the effect that writes it as a child. The depth of
    // field reads slot 2, written by the second level, which reads slot 1, written by the first;
    // then it reads slot 1 itself, so the first level appears twice. Slots 0 and 6 hold the
    // frame's pictures and end the chain.
    EXPECT_EQ(Trees(), (std::vector<std::string>{
                           "FX_DepthOfField(FX_GaussianBlurX2(FX_GaussianBlurX1), FX_GaussianBlurX1)",
                           "FX_DimSelection",
                           "FX_GaussianBlurX3(FX_GaussianBlurX2(FX_GaussianBlurX1))",
                           "FX_Simple",
                       }));
    EXPECT_FALSE(HasQueuedAfterEffects());

    // A definition reading a slot nobody writes stops the building; the trees before it stay.
    AddEffect("FX_Broken");
    FullScreenEffect* broken = FullScreenEffect::Create(String("FX_Broken"));
    ASSERT_NE(broken, nullptr);
    // None of the eight definitions writes slot 5.
    broken->mInputs = {5};
    broken->mOutputs = {0};
    for (const char* root : {"FX_Glow", "FX_Broken", "FX_Simple"})
        QueueAfterEffect(String(root));
    EXPECT_FALSE(BuildAfterEffectTrees());
    // The glow's tree was built and the broken effect was taken off the queue when it failed, so
    // one tree stands and FX_Simple is the one still waiting.
    EXPECT_EQ(GetAfterEffectTreeCount(), 1);
    EXPECT_EQ(GetQueuedAfterEffectCount(), 1u);
    EXPECT_TRUE(RenderLine("nothing writes slot 5"));
}

TEST_F(AfterEffects, MoreThanTenQueuedEffectsAreCutToTenWithOneLine)
{
    RegisterAll();
    for (int i = 0; i < 13; ++i)
        QueueAfterEffect(String("FX_DimSelection"));
    ASSERT_TRUE(BuildAfterEffectTrees());
    EXPECT_EQ(GetAfterEffectTreeCount(), kMaxAfterEffectTrees);
    EXPECT_FALSE(HasQueuedAfterEffects());
    size_t lines = 0;
    // Counts matching lines instead of looking for one, since a line for each effect cut would
    // also contain a match.
    for (const ConsoleCapture::Line& line : mConsole.Lines())
        lines += line.text.find("13 effects queued") != std::string::npos;
    EXPECT_EQ(lines, 1u);
}

TEST_F(AfterEffects, TheGlowTreeReadsTheGlowPictureAndDrawsItsRootIntoTheBackBuffer)
{
    RegisterAll();
    // Queued before the frame begins, because the start of a frame looks at the queue to decide
    // how to clear the scene picture.
    QueueAfterEffect(String("FX_Glow"));
    DrawScenePictures();
    ASSERT_TRUE(BuildAfterEffectTrees());
    // Both ids are taken before rendering, which may change the targets a slot points at.
    const uint32_t scene = TextureId(RenderTargetSlot::Get(0)->mpPrevious);
    const uint32_t glow = TextureId(RenderTargetSlot::CurrentTexture(6));
    ASSERT_NE(scene, 0u);
    ASSERT_NE(glow, 0u);
    mLog.clear();
    ASSERT_TRUE(RenderAfterEffectTree(0, true));

    // The first blur level reads the glow picture under the scene picture's name.
    const std::vector<std::string> x1 = LogOf("FX_GaussianBlurX1");
    ASSERT_FALSE(x1.empty());
    EXPECT_EQ(x1[0], "bind 44 texture " + std::to_string(glow));
    // Each level reads the one below it, and the root reads the scene and the last level.
    const std::vector<std::string> x2 = LogOf("FX_GaussianBlurX2");
    ASSERT_FALSE(x2.empty());
    // Parameter numbers rise with the slot: 44 for slot 0, 45 for slot 1, and 48 for slot 4, which
    // the root reads below.
    EXPECT_EQ(x2[0].rfind("bind 45 texture ", 0), 0u);
    const std::vector<std::string> root = LogOf("FX_Glow");
    ASSERT_GE(root.size(), 3u);
    EXPECT_EQ(root[0], "bind 44 texture " + std::to_string(scene));
    EXPECT_EQ(root[1].rfind("bind 48 texture ", 0), 0u);
    // The pass follows the two binds directly: no texel size is handed over for a root drawn into
    // the back buffer.
    EXPECT_EQ(root[2], "pass 0");
    // Drawn straight into the back buffer: nothing left pushed.
    EXPECT_EQ(CurrentTarget(), gfx::Device::kBackBufferSurface);
    EXPECT_EQ(RD::GetRenderTargetStackDepth(), 0u);
    EXPECT_EQ(RD::GetDepthStencilStackDepth(), 0u);

    AfterEffectTreeDone();
    // No later tree needs the blur levels, so they are given back as soon as this one is done. The
    // glow picture in slot 6 stays valid until the frame ends.
    EXPECT_EQ(RenderTargetSlot::Get(1)->mpBase, nullptr);
    EXPECT_FALSE(RenderTargetSlot::Get(4)->mbValid);
    EXPECT_TRUE(RenderTargetSlot::Get(6)->mbValid);
    EndAfterEffectFrame();
    ClearAfterEffectQueue();
    for (int slot = 0; slot < RenderTargetSlot::kSlotCount; ++slot)
        EXPECT_EQ(RenderTargetSlot::CurrentTexture(slot), nullptr) << slot;
}

TEST_F(AfterEffects, UnderDepthOfFieldTheFirstBlurLevelReadsTheScene)
{
    RegisterAll();
    QueueAfterEffect(String("FX_DepthOfField"));
    DrawScenePictures();
    ASSERT_TRUE(BuildAfterEffectTrees());
    const uint32_t scene = TextureId(RenderTargetSlot::Get(0)->mpPrevious);
    mLog.clear();
    ASSERT_TRUE(RenderAfterEffectTree(0, true));
    const std::vector<std::string> x1 = LogOf("FX_GaussianBlurX1");
    ASSERT_FALSE(x1.empty());
    EXPECT_EQ(x1[0], "bind 44 texture " + std::to_string(scene));
    // The second child, a blur level already drawn for the first, is not drawn again.
    size_t passes = 0;
    for (const std::string& line : x1)
        passes += line == "pass 0";
    EXPECT_EQ(passes, 1u);
}

// Two scenes' worth of trees: the blur levels of the glow picture are drawn once for both glow
// trees, while the depth of field between them blurs the scene picture as it finds it.
TEST_F(AfterEffects, TheGlowTreesOfAFrameBlurTheGlowPictureOnce)
{
    RegisterAll();
    for (const char* name : {"FX_Glow", "FX_DepthOfField", "FX_Glow"})
        QueueAfterEffect(String(name));
    DrawScenePictures();
    ASSERT_TRUE(BuildAfterEffectTrees());
    mLog.clear();
    uint32_t sceneOfDepthOfField = 0;
    for (int i = 0; i < 3; ++i) {
        // Read between the trees, since the first glow tree has drawn its result into slot 0 by
        // then and the scene picture is no longer the one the frame began with.
        if (i == 1)
            sceneOfDepthOfField = TextureId(RenderTargetSlot::Get(0)->mpPrevious);
        ASSERT_TRUE(RenderAfterEffectTree(i, i == 2));
        AfterEffectTreeDone();
    }
    auto lines = [&](const char* name, const std::string& start) {
        std::vector<std::string> found;
        for (const std::string& line : LogOf(name))
            if (line.rfind(start, 0) == 0)
                found.push_back(line);
        return found;
    };
    // The first glow draws all four levels and the depth of field redraws the first two from the
    // scene, which makes 2, 2, 1, 1. The second glow draws none of them, only its own root.
    EXPECT_EQ(lines("FX_GaussianBlurX1", "pass").size(), 2u);
    EXPECT_EQ(lines("FX_GaussianBlurX2", "pass").size(), 2u);
    EXPECT_EQ(lines("FX_GaussianBlurX3", "pass").size(), 1u);
    EXPECT_EQ(lines("FX_GaussianBlurX4", "pass").size(), 1u);
    EXPECT_EQ(lines("FX_Glow", "pass").size(), 2u);
    const std::vector<std::string> x1 = lines("FX_GaussianBlurX1", "bind 44 ");
    ASSERT_EQ(x1.size(), 2u);
    EXPECT_EQ(x1[1], "bind 44 texture " + std::to_string(sceneOfDepthOfField));
    const std::vector<std::string> glowLevel = lines("FX_Glow", "bind 48 ");
    ASSERT_EQ(glowLevel.size(), 2u);
    // Both roots bind the same fourth level, so it has to survive the depth of field and the end
    // of two trees.
    EXPECT_EQ(glowLevel[0], glowLevel[1]);
    EndAfterEffectFrame();
    ClearAfterEffectQueue();
    for (int slot = 0; slot < RenderTargetSlot::kSlotCount; ++slot)
        EXPECT_EQ(RenderTargetSlot::CurrentTexture(slot), nullptr) << slot;
}

TEST_F(AfterEffects, ARootOfSeveralPassesPushesAndDrawsItsLastPassIntoTheBackBuffer)
{
    RegisterAll({{"FX_DimSelection", 3}});
    QueueAfterEffect(String("FX_DimSelection"));
    DrawScenePictures();
    ASSERT_TRUE(BuildAfterEffectTrees());
    std::vector<uint32_t> targets;
    mLog.clear();
    mpDriver->ClearCalls();
    ASSERT_TRUE(RenderAfterEffectTree(0, true));
    EXPECT_EQ(LogOf("FX_DimSelection").back(), "end");
    // Passes 0 and 1 go to slot 0's targets, pass 2 to the back buffer after the pop.
    std::vector<std::string> targetCalls;
    // In the recorded text the first number is the target index and the second the surface, where
    // 1 is the back buffer.
    for (const std::string& call : Calls())
        if (call.rfind("SetRenderTarget(", 0) == 0)
            targetCalls.push_back(call);
    ASSERT_EQ(targetCalls.size(), 3u);
    EXPECT_NE(targetCalls[0], "SetRenderTarget(0, 1)");
    EXPECT_NE(targetCalls[1], "SetRenderTarget(0, 1)");
    EXPECT_NE(targetCalls[0], targetCalls[1]);
    EXPECT_EQ(targetCalls[2], "SetRenderTarget(0, 1)");
    EXPECT_EQ(RD::GetRenderTargetStackDepth(), 0u);
    EXPECT_EQ(RD::GetDepthStencilStackDepth(), 0u);
    EXPECT_EQ(RenderTargetSlot::Get(0)->mpSecond, nullptr);
}

TEST_F(AfterEffects, ANodeThatCannotBindItsInputStopsTheTreeWithTheStacksBalanced)
{
    // Two passes for the first blur level, so that the failure meets an effect that would need a
    // second target.
    RegisterAll({{"FX_GaussianBlurX1", 2}});
    QueueAfterEffect(String("FX_Glow"));
    // No glow picture this frame: slot 6 was never drawn.
    ASSERT_TRUE(BeginAfterEffectFrame(true, false));
    EndSceneTarget(true, false);
    ASSERT_TRUE(BuildAfterEffectTrees());
    // The tree stopped early but the call still returns true; the console line and the root's
    // empty log are what show it. An index past the last tree, below, returns false.
    EXPECT_TRUE(RenderAfterEffectTree(0, true));
    EXPECT_TRUE(RenderLine("FX_GaussianBlurX1 reads slot 0"));
    EXPECT_TRUE(LogOf("FX_Glow").empty());
    EXPECT_EQ(RD::GetRenderTargetStackDepth(), 0u);
    EXPECT_EQ(RD::GetDepthStencilStackDepth(), 0u);
    EXPECT_FALSE(RenderAfterEffectTree(1, true));

    // A node whose output target cannot be had after its push pops what it pushed.
    ClearAfterEffectQueue();
    QueueAfterEffect(String("FX_DimSelection"));
    DrawScenePictures();
    ASSERT_TRUE(BuildAfterEffectTrees());
    RenderTargetSlot::Get(0)->mWidth = 0; // no texture of no size can be made
    // Takes away the texture slot 0 already has, so that a new one must be made at the width of 0.
    // The two slots are then marked as filled again by hand.
    ReleaseAllSlots();
    RenderTargetSlot::Get(0)->mbValid = 1;
    RenderTargetSlot::Get(6)->mbValid = 1;
    // Not the last tree, so the root needs slot 0 as its output and cannot go straight to the back
    // buffer. What is checked is the state left behind, not the result.
    RenderAfterEffectTree(0, false);
    EXPECT_EQ(RD::GetRenderTargetStackDepth(), 0u);
    EXPECT_EQ(RD::GetDepthStencilStackDepth(), 0u);
    EXPECT_EQ(CurrentTarget(), gfx::Device::kBackBufferSurface);
}

TEST_F(AfterEffects, APreviousTargetIsBoundUnderThePreviousPassIndex)
{
    AddEffect("FX_GaussianBlurX2");
    ZarnEffectInstance* effect = mInstances.back().get();
    // The slot has no target yet, so there is nothing to bind and the call says so.
    EXPECT_FALSE(BindRenderTargetSlot(2, effect));
    ASSERT_TRUE(RenderTargetSlot::EnsureTarget(2));
    RenderTargetSlot::Get(2)->mbValid = 1;
    mLog.clear();
    ASSERT_TRUE(BindRenderTargetSlot(2, effect));
    EXPECT_EQ(LogOf("FX_GaussianBlurX2"),
              std::vector<std::string>{"bind 46 texture " + std::to_string(TextureId(RenderTargetSlot::Get(2)->mpBase))});
    // Two passes begin on the second target, so after one swap that one is the previous and the
    // base is current. The bind then hands over the previous target under 50 and no longer uses
    // 46.
    RenderTargetSlot::PrepareMultiPass(2, 2);
    RenderTargetSlot::Swap(2);
    mLog.clear();
    ASSERT_TRUE(BindRenderTargetSlot(2, effect));
    EXPECT_EQ(LogOf("FX_GaussianBlurX2"),
              std::vector<std::string>{"bind 50 texture " +
                                       std::to_string(TextureId(RenderTargetSlot::Get(2)->mpPrevious))});
}

} // namespace
