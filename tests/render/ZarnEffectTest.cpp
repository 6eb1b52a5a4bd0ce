// Effects: the parameter table, handles and samplers resolved at creation, the technique choice,
// the pass protocol and the upload filter over the parameter sets.
#include "EffectFixture.h"

#include "render/effects/ZarnEffectInstance.h"
#include "render/effects/ZarnEffectParameterSet.h"
#include "render/effects/ZarnEffectSmallBinders.h"
#include "render/mesh/ShaderParams.h"

#include <algorithm>

namespace {

// A material whose values the tests set.
class TestMaterial : public ShaderParams {
public:
    float GetEccentricity() const override { return mEccentricity; }
    float GetBumpHeight() const override { return mBumpHeight; }
    float GetReflectivity() const override { return mReflectivity; }
    float GetGlowIntensity() const override { return mGlow; }
    // Plain members, so a test can change one between binds. A binder reads them through the
    // getters when it is bound, so a change has no effect on a set until the next Bind.
    float mEccentricity = 0.5f, mBumpHeight = 1.0f, mReflectivity = 0.25f, mGlow = 0.0f;
};

// Every effect operation written down, for the logic ZarnEffect adds over its implementation.
class FakeEffect : public ZarnEffect {
public:
    // Two passes by default, so that a successful begin is easy to tell from a refused one, which
    // gives 0.
    explicit FakeEffect(const char* name, unsigned passes = 2) : ZarnEffect(String(name)), mPasses(passes) {}
    // The note holds the parameter's index but not its value; the tests count uploads and tell
    // them apart by index.
    bool SetFloatParameter(int index, float) override { return Note("float " + std::to_string(index)); }
    bool SetVectorParameter(int index, const float*) override { return Note("vector " + std::to_string(index)); }
    // Matrix uploads succeed without a note, so they would not appear in the counts the tests
    // compare.
    bool SetMatrixParameter(int, const Matrix4&) override { return true; }
    bool SetMatrixArrayParameter(int, uint32_t, const Matrix4*) override { return true; }
    bool SetTextureParameter(int index, ZarnTexture*) override { return Note("texture " + std::to_string(index)); }
    bool SetSamplerAddress(int, bool, bool) override { return false; }
    // Leaves no note, so asking for the pass count does not disturb the recorded begins.
    unsigned GetTechniquePassCount(const String& technique) override { return Known(technique) ? mPasses : 0; }
    // The note is made before the name is checked, so a begin that fails is recorded too.
    unsigned BeginTechnique(const String& technique) override
    {
        Note(std::string("begin ") + technique.c_str());
        return Known(technique) ? mPasses : 0;
    }
    void EndTechnique() override {}
    void BeginEffectPass(unsigned) override {}
    void EndEffectPass() override {}
    void CommitEffectChanges() override {}
    bool ValidateTechnique(const String&) override { return true; }
    // There is no real effect to search for parameters, so the answer is the mask Declare stored.
    void CollectParameterMask(ZarnEffectParameterMask& mask) override { mask = mParameterMask; }
    const void* GetPassVertexShader(const String&, unsigned) override { return nullptr; }

    // Stands in for the declarations of an effect source. The mask is stored first because
    // NoteParameterMask works from it, and it has to be done before SetParameters, which uploads
    // only the kinds the effect uses.
    void Declare(const ZarnEffectParameterMask& mask)
    {
        mParameterMask = mask;
        NoteParameterMask();
    }
    // Returns true, so a setter can record its call and report success in one expression.
    bool Note(std::string call)
    {
        mCalls.push_back(std::move(call));
        return true;
    }
    // A search from position 0 that must hit at 0 is a prefix test: "DefaultTechnique_1_0" is
    // known, "Missing" is not.
    bool Known(const String& technique) const
    {
        const std::string name = technique.c_str();
        return name.rfind("DefaultTechnique", 0) == 0;
    }
    // Plants a received checksum without an upload, so a test can see whether Begin clears it.
    void SetChecksum(int kind, uint32_t value) { mChecksums[kind] = value; }

    unsigned mPasses;
    std::vector<std::string> mCalls;
};

using EffectTest = EffectFixture;

TEST(EffectParameterTable, NamesAndBinderMasksFollowTheTable)
{
    EXPECT_STREQ(ZarnEffectParameters::GetName(0), "sLight0Color");
    EXPECT_STREQ(ZarnEffectParameters::GetName(44), "sRendeTargetMap");
    EXPECT_STREQ(ZarnEffectParameters::GetName(65), "sSkinningMatrices");
    EXPECT_STREQ(ZarnEffectParameters::GetName(67), "sDebugDiffuseLightIntensity");
    // The table ends at 67, and the first index past it gives null, not a neighbour's name.
    EXPECT_EQ(ZarnEffectParameters::GetName(68), nullptr);

    // The lists do not overlap, so a parameter has at most one binder. Indices 44 to 53 and 64 are
    // in none of them; the render target textures among these are set by SetRenderTargetTexture.
    const struct {
        int mKind;
        std::vector<int> mIndices;
    } cases[] = {
        {kBinderMatrices, {23, 24, 25, 26, 27, 28, 29, 32, 33}},
        {kBinderSkinning, {65}},
        {kBinderMaterial, {54, 55, 56, 57, 58}},
        {kBinderTextures, {30, 31, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43}},
        {kBinderLights, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
        {kBinderAfterEffect, {59, 60, 61, 62, 63}},
        {kBinderDebug, {66, 67}},
    };
    for (const auto& c : cases) {
        std::vector<int> held;
        // The walk goes well past the last parameter, 67, so a stray bit beyond the table would be
        // found as well. Indices are gathered in rising order, so the expected lists must be
        // sorted.
        for (int i = 0; i < 96; ++i)
            if (ZarnEffectParameters::GetBinderMask(c.mKind).Test(i))
                held.push_back(i);
        EXPECT_EQ(held, c.mIndices) << "kind " << c.mKind;
    }
}

TEST_F(EffectTest, CreationResolvesHandlesSamplersAndInputMasks)
{
    ZarnD3DXEffect* effect = MakeEffect(MinimalSource());
    ASSERT_NE(effect, nullptr);
    // A handle of 0 means the source does not declare the parameter, as with the world matrix
    // below.
    EXPECT_NE(effect->GetHandle(kParamDiffuseMap), 0u);
    EXPECT_NE(effect->GetHandle(kParamMaterialBumpDepth), 0u);
    EXPECT_EQ(effect->GetHandle(kParamWorldMatrix), 0u);
    // Register 0 is a real sampler, so 0 cannot also mean none. That is why a parameter without a
    // sampler answers kNoSampler.
    EXPECT_EQ(effect->GetSamplerRegister(kParamDiffuseMap), 0u);
    EXPECT_EQ(effect->GetSamplerRegister(kParamDiffuseMap + 1), ZarnD3DXEffect::kNoSampler);
    EXPECT_EQ(effect->GetInputMask(0).mBits, 0x3u); // positions and texture coordinates 0
    EXPECT_TRUE(effect->GetParameterMask().Test(kParamDiffuseMap));
    EXPECT_TRUE(effect->GetParameterMask().Test(kParamMaterialBumpDepth));
    // One declared parameter is enough for a kind to count as used: the bump depth brings in the
    // material binder, the diffuse map the textures binder.
    EXPECT_TRUE(effect->UsesParameterBinder(kBinderMaterial));
    EXPECT_TRUE(effect->UsesParameterBinder(kBinderTextures));
    EXPECT_FALSE(effect->UsesParameterBinder(kBinderLights));
    EXPECT_FALSE(effect->UsesParameterBinder(kBinderDebug));
    // Nothing was compiled to make it; the parameter it does not declare is skipped quietly.
    EXPECT_FALSE(effect->SetFloatParameter(kParamGlowIntensity, 1.0f));
    EXPECT_TRUE(effect->SetFloatParameter(kParamMaterialBumpDepth, 3.0f));
    // Read back from the device effect, which shows that the value went through the resolved
    // handle and not only that the setter returned true.
    const std::vector<float>* value = effect->GetD3DXEffect()->GetValue(effect->GetHandle(kParamMaterialBumpDepth));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ((*value)[0], 3.0f);
}

TEST_F(EffectTest, SamplerAddressNeedsTheParametersSampler)
{
    ZarnD3DXEffect* effect = MakeEffect(MinimalSource());
    ASSERT_NE(effect, nullptr);
    gfx::Device* device = RenderDevice::GetDevice();
    // The first flag is for U and the second for V, and true means wrap. They are given different
    // values so that swapped axes would fail.
    ASSERT_TRUE(effect->SetSamplerAddress(kParamDiffuseMap, false, true));
    uint32_t u = 0, v = 0;
    device->GetSamplerState(0, gfx::SamplerState::kAddressU, u);
    device->GetSamplerState(0, gfx::SamplerState::kAddressV, v);
    EXPECT_EQ(u, uint32_t(gfx::Address::kClamp));
    EXPECT_EQ(v, uint32_t(gfx::Address::kWrap));
    // Cleared here so that the empty list below speaks for the refused call alone.
    mpDriver->ClearCalls();
    // The neighbouring parameter has no sampler register. The call must stop before the device,
    // since there is no register whose state it could change.
    EXPECT_FALSE(effect->SetSamplerAddress(kParamDiffuseMap + 1, true, true));
    EXPECT_TRUE(mpDriver->GetCalls().empty());
}

TEST_F(EffectTest, TechniqueChoiceAndChecksumsAtBegin)
{
    // The override set with SetTechnique wins over the name passed to Begin, and with both empty
    // the default is taken. An unknown name is still tried as it stands and is not replaced by the
    // default.
    const struct {
        const char* mpOverride;
        const char* mpName;
        const char* mpBegun;
        unsigned mPasses;
    } cases[] = {
        {"", "", "DefaultTechnique", 2},
        {"", "DefaultTechnique_1_0", "DefaultTechnique_1_0", 2},
        {"DefaultTechnique_2_0_SLOW", "DefaultTechnique_1_0", "DefaultTechnique_2_0_SLOW", 2},
        {"", "Missing", "Missing", 0},
    };
    for (const auto& c : cases) {
        FakeEffect effect("choice");
        effect.SetTechnique(String(c.mpOverride));
        // Any value other than 0 will do, since 0 is what Begin leaves behind when it clears the
        // checksums.
        effect.SetChecksum(kBinderMaterial, 99);
        EXPECT_EQ(effect.Begin(String(c.mpName)), c.mPasses) << c.mpName;
        // Exactly one attempt: a failed begin is not repeated with another technique.
        EXPECT_EQ(effect.mCalls, std::vector<std::string>{std::string("begin ") + c.mpBegun});
        // Only a begin with passes forgets what was received.
        EXPECT_EQ(effect.GetReceivedChecksum(kBinderMaterial), c.mPasses ? 0u : 99u) << c.mpName;
        // The pass count must agree with Begin for the same name, or a caller looping over passes
        // would run too many or too few.
        EXPECT_EQ(effect.GetPassCount(String(c.mpName)), c.mPasses);
    }
}

TEST_F(EffectTest, UploadsOnlyBindersWhoseChecksumChanged)
{
    FakeEffect effect("uploads");
    // Five material and two debug parameters, so the number of calls, 7, 5 or 0, tells which kinds
    // were uploaded.
    effect.Declare(ZarnEffectParameters::GetBinderMask(kBinderMaterial) |
                   ZarnEffectParameters::GetBinderMask(kBinderDebug));
    TestMaterial material;
    ZarnEffectRenderContext context;
    context.mpMaterial = &material;
    ZarnEffectParameterSet set;
    ASSERT_TRUE(set.Bind(kBinderMaterial, context, effect.GetParameterMask()));
    ASSERT_TRUE(set.Bind(kBinderDebug, context, effect.GetParameterMask()));
    // Begin resets the received checksums to 0. A binder whose own checksum was 0 would then look
    // as if it had already been uploaded, so the first draw depends on this being another value.
    ASSERT_NE(set.GetChecksum(kBinderMaterial), 0u);

    ASSERT_EQ(effect.Begin(String()), 2u);
    // Drops the note of the begin, so that only uploads are counted.
    effect.mCalls.clear();
    EXPECT_TRUE(effect.SetParameters(set));
    const size_t first = effect.mCalls.size();
    EXPECT_EQ(first, 7u); // five material values, two debug values
    // Nothing was bound in between, so both checksums match what was received. False tells the
    // caller that no value was sent.
    EXPECT_FALSE(effect.SetParameters(set));
    EXPECT_EQ(effect.mCalls.size(), first);

    material.mBumpHeight = 2.0f;
    // The binder holds the values of its last bind, so the new bump height reaches the checksum
    // only through this call.
    set.Bind(kBinderMaterial, context, effect.GetParameterMask());
    effect.mCalls.clear();
    EXPECT_TRUE(effect.SetParameters(set));
    // The filter works on whole kinds: one changed value sends the five material values again,
    // while the debug kind stays quiet.
    EXPECT_EQ(effect.mCalls.size(), 5u);
    EXPECT_EQ(std::count(effect.mCalls.begin(), effect.mCalls.end(), "float 66"), 0);

    // A later begin makes the first draw upload every used kind again.
    effect.Begin(String());
    // The set has not changed since the last upload, so the seven calls that follow come from the
    // cleared checksums alone.
    effect.mCalls.clear();
    EXPECT_TRUE(effect.SetParameters(set));
    EXPECT_EQ(effect.mCalls.size(), 7u);
}

TEST_F(EffectTest, AMissingBinderIsSkippedWithALine)
{
    FakeEffect effect("missing");
    // The effect asks for lights and debug values, but the set below gets only the debug binder.
    effect.Declare(ZarnEffectParameters::GetBinderMask(kBinderLights) |
                   ZarnEffectParameters::GetBinderMask(kBinderDebug));
    ZarnEffectParameterSet set;
    set.Bind(kBinderDebug, ZarnEffectRenderContext(), effect.GetParameterMask());
    effect.Begin(String());
    effect.mCalls.clear();
    // The missing kind does not stop the others, and the result is still true because the debug
    // values were sent.
    EXPECT_TRUE(effect.SetParameters(set));
    EXPECT_EQ(effect.mCalls, (std::vector<std::string>{"float 66", "float 67"}));
    // The line is the only sign of the omission, and it gives the kind as a number; 4 is the
    // lights binder.
    EXPECT_TRUE(mConsole.Contains("Effect missing: no parameter binder of kind 4 to upload"));
}

TEST_F(EffectTest, RenderTargetTexturesMapToTheirParameters)
{
    // The parameter is not always the target plus 44: target 5 gives 49, but 6 gives 51 and 10
    // gives 50. Targets 7, -1 and 11 have no parameter and must make no call.
    const std::pair<int, const char*> cases[] = {{0, "texture 44"}, {1, "texture 45"}, {4, "texture 48"},
                                                 {5, "texture 49"}, {6, "texture 51"}, {10, "texture 50"},
                                                 {7, nullptr},      {-1, nullptr},     {11, nullptr}};
    for (const auto& [target, call] : cases) {
        FakeEffect effect("targets");
        // A null texture is still passed on, so a null can be used to clear a target's parameter.
        effect.SetRenderTargetTexture(target, nullptr);
        EXPECT_EQ(effect.mCalls.size(), call ? 1u : 0u) << target;
        // The size check above does not stop the test when it fails, so the list is tested again
        // before its first element is read.
        if (call && !effect.mCalls.empty()) {
            EXPECT_EQ(effect.mCalls[0], call);
        }
    }
}

TEST_F(EffectTest, DrawProtocolBindsTheFirstInputLayoutAndCommitsChanges)
{
    ZarnD3DXEffect* effect = MakeEffect(MinimalSource());
    ASSERT_NE(effect, nullptr);
    ZarnEffectInstance instance;
    // The instance only points at the effect, which has to outlive the draw.
    instance.mpEffect = effect;
    TestMaterial material;
    ZarnEffectRenderContext context;
    context.mpMaterial = &material;
    ZarnEffectParameterSet set;
    set.Bind(kBinderMaterial, context, effect->GetParameterMask());

    // Placed before Begin so that the recorded calls cover both the begin and the pass.
    mpDriver->ClearCalls();
    // The set is handed to Begin, so its values count as received from here on. That is why the
    // same set has nothing to upload later in the pass.
    ASSERT_EQ(instance.Begin(&set, String()), 1u);
    instance.BeginPass(0);
    const std::vector<std::string>& calls = mpDriver->GetCalls();
    // Only the start of the call is compared, because what follows is the identity of the
    // declaration, which the test does not know.
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const std::string& call) {
        return call.rfind("SetVertexDeclaration(declaration", 0) == 0;
    }));
    gfx::Effect* device = effect->GetD3DXEffect();
    EXPECT_EQ(device->GetActivePass(), 0);
    // Taken inside the pass, so the values sent at its start are not counted in the differences
    // below.
    const uint64_t committed = device->GetValuesCommitted();
    EXPECT_FALSE(instance.SetParameters(set));
    // A commit with nothing changed must pass no values on.
    instance.CommitChanges();
    EXPECT_EQ(device->GetValuesCommitted(), committed);
    material.mBumpHeight = 0.5f;
    set.Bind(kBinderMaterial, context, effect->GetParameterMask());
    EXPECT_TRUE(instance.SetParameters(set));
    instance.CommitChanges();
    // Five material values are in the binder, but the effect declares only the bump depth of them,
    // so a single value is committed.
    EXPECT_EQ(device->GetValuesCommitted(), committed + 1);
    // The calls must nest: the pass is closed before the technique is ended.
    instance.EndPass();
    instance.End();
    EXPECT_FALSE(device->IsBegun());

    // An instance without an effect answers with zero passes and uses no binder, so a draw loop
    // over its passes simply does not run.
    ZarnEffectInstance empty;
    EXPECT_EQ(empty.Begin(&set, String()), 0u);
    EXPECT_FALSE(empty.UsesParameterBinder(kBinderMaterial));
}

TEST_F(EffectTest, EffectListFindsByNameAndDeletesAll)
{
    // Made with new because DeleteAll deletes what is in the list. The constructor enters the
    // effect in the list, and names may repeat.
    FakeEffect* first = new FakeEffect("first");
    FakeEffect* second = new FakeEffect("second");
    FakeEffect* again = new FakeEffect("first");
    EXPECT_EQ(ZarnEffect::GetCount(), 3);
    // Of two effects with one name, the one made first is found.
    EXPECT_EQ(ZarnEffect::FindLoadedEffect(Symbol("first")), first);
    EXPECT_EQ(ZarnEffect::FindLoadedEffect(Symbol("second")), second);
    EXPECT_EQ(ZarnEffect::FindLoadedEffect(Symbol("third")), nullptr);
    // Deleting takes the effect out of the list, which uncovers the later one with the same name.
    delete first;
    EXPECT_EQ(ZarnEffect::FindLoadedEffect(Symbol("first")), again);
    // Frees the two that are left, so none of the three pointers may be used after this.
    ZarnEffect::DeleteAll();
    EXPECT_EQ(ZarnEffect::GetCount(), 0);
    EXPECT_EQ(ZarnEffect::GetFirst(), nullptr);
}

TEST_F(EffectTest, DebugBinderFollowsTheRenderPreferences)
{
    // Lightmaps alone turn both light terms off; base texture alone turns off only the specular.
    // With both set the base texture decides, so the diffuse stays at 1.
    const struct {
        bool mbBaseTexture;
        bool mbLightmaps;
        float mSpecular;
        float mDiffuse;
    } cases[] = {
        {false, false, 1.0f, 1.0f},
        {true, false, 0.0f, 1.0f},
        {false, true, 0.0f, 0.0f},
        {true, true, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        // Both preferences are set in each round, so no row inherits a value from the one before.
        RenderDevice::OnBaseTextureOnlyChanged(c.mbBaseTexture);
        RenderDevice::OnLightmapsOnlyChanged(c.mbLightmaps);
        ZarnEffectDebugInterface binder;
        binder.Bind(ZarnEffectRenderContext(), ZarnEffectParameters::AllParametersMask());
        EXPECT_EQ(binder.mSpecularIntensity, c.mSpecular);
        EXPECT_EQ(binder.mDiffuseIntensity, c.mDiffuse);
    }
    // The preferences belong to RenderDevice and outlive the test, so they are put back. The
    // checks above are of the kind that continues on failure, so this point is reached even then.
    RenderDevice::OnBaseTextureOnlyChanged(false);
    RenderDevice::OnLightmapsOnlyChanged(false);
}

TEST_F(EffectTest, MaterialAndAfterEffectBindersGatherWhatTheMaskAsks)
{
    TestMaterial material;
    material.mGlow = 0.75f;
    ZarnEffectRenderContext context;
    context.mpMaterial = &material;
    ZarnEffectMaterialInterface binder;
    binder.Bind(context, ZarnEffectParameters::AllParametersMask());
    // Not every value is a plain copy: an eccentricity of 0.5 becomes an exponent of 4, and a bump
    // height of 1 becomes a depth of 2.6, while the reflectivity passes through as 0.25.
    EXPECT_EQ(binder.mSpecularExponent, 4.0f);
    EXPECT_EQ(binder.mSpecularIntensity, 0.25f);
    EXPECT_EQ(binder.mBumpDepth, 2.6f);
    EXPECT_EQ(binder.mReflectivity, 0.25f);

    // Only the bump depth asked: the rest stays 0, and equal values give equal checksums.
    ZarnEffectParameterMask bump;
    // A mask with one bit stands for an effect that declares a single material parameter.
    bump.Set(kParamMaterialBumpDepth);
    ZarnEffectMaterialInterface other, same;
    other.Bind(context, bump);
    same.Bind(context, bump);
    EXPECT_EQ(other.mSpecularExponent, 0.0f);
    EXPECT_EQ(other.mBumpDepth, 2.6f);
    // The checksum depends on the values held, not on which binder holds them, so two binders with
    // the same content count as the same upload.
    EXPECT_EQ(other.GetChecksum(), same.GetChecksum());
    // The same material seen through another mask gives other values and so another checksum.
    EXPECT_NE(other.GetChecksum(), binder.GetChecksum());

    ZarnEffectAfterEffectInterface afterEffect;
    ZarnEffectParameterMask glow;
    glow.Set(kParamGlowIntensity);
    afterEffect.Bind(context, glow);
    EXPECT_EQ(afterEffect.mGlowIntensity, 0.75f);
    // The mask asks for the glow alone, so the camera is left null.
    EXPECT_EQ(afterEffect.mpCamera, nullptr);
}

TEST_F(EffectTest, ParameterSetsShareAndReleaseTheirBinders)
{
    ZarnEffectRenderContext context;
    // On the heap, so that it can be deleted halfway while another set still uses its binder.
    auto* object = new ZarnEffectParameterSet();
    // The binder is made at the first request and held by the set. The raw pointer here takes no
    // reference, which is why the count is 1 and not 2.
    ZarnEffectParameterInterface* debug = object->GetBinder(kBinderDebug);
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(debug->GetRefCount(), 1);
    EXPECT_EQ(object->GetBinder(kBinderDebug), debug);
    object->BindAll(kBinderDebug, context);
    {
        ZarnEffectParameterSet triangles;
        // Shares the binder and does not copy its values: both sets point at one object, so a
        // later bind through either would be seen by both.
        triangles.CopyBinder(kBinderDebug, *object);
        EXPECT_EQ(triangles.PeekBinder(kBinderDebug), debug);
        EXPECT_EQ(triangles.GetChecksum(kBinderDebug), debug->GetChecksum());
        EXPECT_EQ(debug->GetRefCount(), 2);
        // The first set gives up its reference, and the binder lives on through the second. It
        // goes when the block ends, and the raw pointer must not be used after that.
        delete object;
        EXPECT_EQ(debug->GetRefCount(), 1);
    }
    // Every kind has its binder; kinds out of range have none.
    ZarnEffectParameterSet set;
    // Kinds run from 0 to one below kBinderKindCount, so -1 and the count itself are the nearest
    // values outside.
    for (int kind = 0; kind < kBinderKindCount; ++kind)
        EXPECT_NE(set.GetBinder(kind), nullptr) << kind;
    EXPECT_EQ(set.GetBinder(-1), nullptr);
    // A kind outside the range is refused with false and leaves no binder behind.
    EXPECT_FALSE(set.Bind(kBinderKindCount, context, ZarnEffectParameters::AllParametersMask()));
    EXPECT_EQ(set.GetBinder(kBinderKindCount), nullptr);
}

TEST_F(EffectTest, StateManagerAnswersItsInterfaces)
{
    ZarnEffectStateManager* manager = ZarnEffectStateManager::Get();
    EXPECT_EQ(manager, ZarnEffectStateManager::Get());
    EXPECT_EQ(manager->GetRefCount(), 1u);
    void* object = nullptr;
    EXPECT_EQ(manager->QueryInterface(ZarnEffectStateManager::kStateManagerInterface, &object),
              ZarnEffectStateManager::kOk);
    EXPECT_EQ(object, manager);
    // The successful query is paired with one release, and the count reads 1 as before.
    EXPECT_EQ(manager->Release(), 1u);
    const ZarnEffectStateManager::InterfaceId other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(manager->QueryInterface(other, &object), ZarnEffectStateManager::kNoInterface);
    // The pointer still held the manager from the first query, so a null here was written by the
    // failed call. A caller that ignores the result is not left with an old pointer.
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(manager->SetLight(), ZarnEffectStateManager::kNotImplemented);
    EXPECT_EQ(manager->SetRenderState(gfx::RenderState::kZEnable, 0), ZarnEffectStateManager::kOk);
    // Starts at the opposite of the expected value, so a read that changed nothing would fail. The
    // 0 shows that the manager passed the state on to the device.
    uint32_t zEnable = 1;
    RenderDevice::GetDevice()->GetRenderState(gfx::RenderState::kZEnable, zEnable);
    EXPECT_EQ(zEnable, 0u);
}

} // namespace
