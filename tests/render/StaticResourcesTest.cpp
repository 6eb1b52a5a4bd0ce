// The textures, streams and helpers the renderer makes itself.

#include "StaticResourceFixture.h"

#include "foundation/Quaternion.h"
#include "render/buffers/ZarnVertexBuffer.h"

#include <cmath>
#include <cstring>

using namespace gfx;
namespace RD = RenderDevice;

namespace {

// Checks what the renderer builds for itself against a recording device: named textures, toon
// ramps, specular spots, quad and weight streams, the target stacks and the screen-space helpers.
// Except for the half-turn check, each test calls CreateStarted first, since the getters read what
// device creation built. Results are then judged in two ways: by reading texels, buffer bytes and
// states back, or by comparing the logged calls and draws. A further CreateDevice(nullptr) stands
// for a reset, after which the resources must be there again.
class StaticResources : public StaticResourceFixture {};

// A null texture becomes "(none)", so a missing resource fails the name comparison with a readable
// message instead of being dereferenced.
std::string Name(const ZarnTexture* texture) { return texture ? std::string(texture->mName.c_str()) : "(none)"; }

TEST_F(StaticResources, EveryCreationMakesTheNamedTexturesAgainWithAMidGreyDefault)
{
    CreateStarted();
    for (int creation = 0; creation < 2; ++creation) {
        SCOPED_TRACE(creation == 0 ? "first creation" : "reset");
        EXPECT_EQ(Name(RD::GetWhiteTexture()), "Static White Texture");
        // Name and colour are checked separately: the texels of this texture are mid grey, as read
        // further down.
        EXPECT_EQ(Name(RD::GetDefaultTexture()), "Static Black Texture");
        EXPECT_EQ(Name(RD::GetDiffuseEnvMap()), "Static Diffuse Env Map");
        EXPECT_EQ(Name(RD::GetDiffuseBumpLightmapEnvMap()), "Static Diffuse Bump Lightmap Env Map");
        ASSERT_NE(RD::GetTrigLookupTexture(), nullptr);
        EXPECT_EQ(RD::GetTrigLookupTexture()->GetD3DTexture()->GetWidth(), 256u);
        for (unsigned level = 2; level <= 7; ++level)
            EXPECT_EQ(Name(RD::GetToonTexture(level)), "ToonTexture_" + std::to_string(level));
        // The solid colours scale by 254: mid grey is 127 in each colour channel.
        EXPECT_EQ(Texel(*RD::GetDefaultTexture(), 1, 2), (std::vector<uint8_t>{127, 127, 127, 255}));
        // Full white is 1 x 254, so it reads 254 and not 255. Alpha does not follow that scale.
        EXPECT_EQ(Texel(*RD::GetWhiteTexture(), 3, 3), (std::vector<uint8_t>{254, 254, 254, 255}));
        // At the end of the first pass this is the reset whose results the second pass checks. At
        // the end of the second pass it only has to succeed.
        ASSERT_TRUE(RD::CreateDevice(nullptr));
    }
}

// Levels 2 to 7 map to themselves and anything outside that range, such as 0, 1, 8 or 1000, shares
// the ramp of level 4. Comparing pointers shows that the texture is shared, not a copy with equal
// texels.
TEST_F(StaticResources, AToonLevelWithoutARampOfItsOwnGetsTheFourShadeRamp)
{
    CreateStarted();
    const struct {
        unsigned mLevel;
        unsigned mRamp;
    } cases[] = {{0, 4}, {1, 4}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 4}, {1000, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(RD::GetToonTexture(c.mLevel), RD::GetToonTexture(c.mRamp)) << "level " << c.mLevel;
}

// Eccentricity is held to 0.01 to 1 before the lookup, so 0.005 and -3 both give the texture of
// 0.01, and 1.5 gives that of 1. Values within the range that differ, such as 0.5 and 1, get
// textures of their own.
TEST_F(StaticResources, SpecularTexturesAreClampedKeyedAndShapedByEccentricity)
{
    CreateStarted();
    EXPECT_EQ(RD::GetSpecularTexture(0.005f), RD::GetSpecularTexture(0.01f));
    EXPECT_EQ(RD::GetSpecularTexture(-3.0f), RD::GetSpecularTexture(0.01f));
    // Ordered comparisons with NaN are false, so a plain less-than or greater-than clamp can let
    // it through. It has to land on the lower bound.
    EXPECT_EQ(RD::GetSpecularTexture(std::nanf("")), RD::GetSpecularTexture(0.01f));
    EXPECT_EQ(RD::GetSpecularTexture(1.5f), RD::GetSpecularTexture(1.0f));
    EXPECT_NE(RD::GetSpecularTexture(0.5f), RD::GetSpecularTexture(1.0f));
    for (float e : {0.01f, 0.3f, 1.0f}) {
        SCOPED_TRACE(e);
        ZarnTexture* texture = RD::GetSpecularTexture(e);
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(texture->GetD3DTexture(), nullptr);
        EXPECT_GT(texture->GetD3DTexture()->GetLevelCount(), 1u);
        // Texel (32, 32) is the centre of the spot and is fully lit at every eccentricity tried.
        EXPECT_EQ(Texel(*texture, 32, 32), (std::vector<uint8_t>{255, 255, 255, 255}));
        EXPECT_EQ(Texel(*texture, 63, 32)[0], 0);  // distance 31
        EXPECT_EQ(Texel(*texture, 32, 1)[0], 0);   // distance 31
        // The corner lies 32 texels out on both axes, about 45 from the centre. Only the colour
        // falls to black there; alpha stays 255.
        EXPECT_EQ(Texel(*texture, 0, 0), (std::vector<uint8_t>{0, 0, 0, 255}));
    }
    // Broad at 1, sharp at 0.01: ten texels out the broad spot is still lit.
    EXPECT_GT(Texel(*RD::GetSpecularTexture(1.0f), 42, 32)[0], Texel(*RD::GetSpecularTexture(0.01f), 42, 32)[0]);
}

TEST_F(StaticResources, TheQuadStreamsHoldTheUnitQuadAndTheWeightStreamGrowsOnDemand)
{
    CreateStarted();
    ZarnVertexBuffer* positions = RD::GetQuadPositionStream();
    ASSERT_NE(positions->GetD3DVertexBuffer(), nullptr);
    // Four corners of three floats, z being 1, in order around the square: (0,0), (0,1), (1,1),
    // (1,0). A triangle fan needs that order.
    const float quad[] = {0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1};
    EXPECT_EQ(std::memcmp(positions->GetD3DVertexBuffer()->GetData(), quad, sizeof quad), 0);
    // One pair per corner in the same order, with v running against y: corner (0,0) takes (0,1)
    // and corner (0,1) takes (0,0). Reordering one stream means reordering the other.
    const float coords[] = {0, 1, 0, 0, 1, 0, 1, 1};
    EXPECT_EQ(std::memcmp(RD::GetQuadTexCoordStream()->GetD3DVertexBuffer()->GetData(), coords, sizeof coords), 0);

    ZarnVertexBuffer* weights = RD::GetUnitWeightStream();
    ASSERT_NE(weights, nullptr);
    // 0xFFFF is 65535 vertices, so the 70000 asked for next cannot fit and forces a longer stream.
    EXPECT_EQ(weights->mNumVerts, 0xFFFF);
    // A mesh of more vertices than the usual stream gets a stream as long as it.
    weights = RD::GetUnitWeightStream(70000);
    ASSERT_NE(weights, nullptr);
    ASSERT_GE(weights->mNumVerts, 70000);
    const auto* values = reinterpret_cast<const float*>(weights->GetD3DVertexBuffer()->GetData());
    EXPECT_EQ(values[0], 1.0f);
    // The last vertex asked for must hold 1 as well, which shows that the fill covers the grown
    // part.
    EXPECT_EQ(values[69999], 1.0f);
    // A reset keeps the grown length.
    ASSERT_TRUE(RD::CreateDevice(nullptr));
    // Asking for 0 makes no demand on the length, so what comes back is the length remembered
    // across the reset.
    EXPECT_GE(RD::GetUnitWeightStream(0)->mNumVerts, 70000);
}

TEST_F(StaticResources, ReleaseLetsEveryResourceGo)
{
    CreateStarted();
    RD::GetSpecularTexture(0.5f);
    RD::ReleaseStaticResources();
    EXPECT_EQ(RD::GetWhiteTexture(), nullptr);
    EXPECT_EQ(RD::GetDefaultTexture(), nullptr);
    EXPECT_EQ(RD::GetDiffuseEnvMap(), nullptr);
    EXPECT_EQ(RD::GetTrigLookupTexture(), nullptr);
    for (unsigned level = 2; level <= 7; ++level)
        EXPECT_EQ(RD::GetToonTexture(level), nullptr);
    // Unlike the textures, the stream object outlives the release and only its device buffer goes.
    // Code that uses it has to test the inner buffer, not the stream pointer.
    EXPECT_EQ(RD::GetQuadPositionStream()->GetD3DVertexBuffer(), nullptr);
}

// A half turn about y is (0, sin 90°, 0, cos 90°). In float, half of pi is slightly too large, so
// the cosine comes out near -4.37e-8 instead of zero, and that residue is part of the expected
// value.
TEST_F(StaticResources, TheHalfTurnIsAboutYWithAFloatCosine)
{
    const Quaternion& q = RD::GetHalfTurnQuaternion();
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 1.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_NE(q.w, 0.0f);
    EXPECT_NEAR(q.w, -4.37e-8f, 1e-9f);
}

TEST_F(StaticResources, TheStacksGiveBackWhatWasPushedAndAnEmptyPopDoesNothing)
{
    CreateStarted();
    RD::PopRenderTarget();
    RD::PopDepthStencil();
    EXPECT_TRUE(Calls().empty());
    RD::PushRenderTarget();
    RD::PushDepthStencil();
    EXPECT_EQ(RD::GetRenderTargetStackDepth(), 1u);
    RD::PopRenderTarget();
    RD::PopDepthStencil();
    EXPECT_EQ(RD::GetRenderTargetStackDepth(), 0u);
    EXPECT_EQ(RD::GetDepthStencilStackDepth(), 0u);
    // The list is compared whole: the two pops log one call each, and the pushes add none.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetRenderTarget(0, 1)", "SetDepthStencilSurface(2)"}));
}

// A texture target pushed and then replaced by another is set back at the pop: the stack keeps
// its surface, which the change of target would otherwise have freed.
TEST_F(StaticResources, APushedTextureTargetComesBackAfterAnotherTookItsPlace)
{
    CreateStarted();
    ZarnTexture first, second;
    first.CreateRenderTarget(8, 8, true);
    second.CreateRenderTarget(8, 8, true);
    ASSERT_EQ(RD::SetRenderTargetTexture(&first, false, false, Color(), 0), 0);
    uint32_t pushed = 0, now = 0;
    // The surface id is taken before the push, so that it can be compared with the target bound
    // after the pop.
    RD::GetDevice()->GetRenderTarget(0, pushed);
    RD::PushRenderTarget();
    ASSERT_EQ(RD::SetRenderTargetTexture(&second, false, false, Color(), 0), 0);
    RD::PopRenderTarget();
    RD::GetDevice()->GetRenderTarget(0, now);
    EXPECT_EQ(now, pushed);
    // The restored target still holds the surface of the first texture. Binding the back buffer
    // lets it go, which the count of zero below relies on.
    ASSERT_EQ(RD::GetDevice()->SetRenderTarget(0, gfx::Device::kBackBufferSurface), Result::kOk);
    // Nothing is held once the target is the back buffer again.
    EXPECT_EQ(RD::GetDevice()->GetSurfaceCount(), 0u);
    first.Release();
    second.Release();
}

TEST_F(StaticResources, ScreenSpaceHelpersSetTheirStatesAndDrawOnlyWhenAsked)
{
    CreateStarted();
    // Without a game window there is no full-screen pass.
    EXPECT_EQ(RD::DrawFullscreenQuad(), Result::kOk);
    EXPECT_TRUE(mpDriver->GetDraws().empty());

    // With the last argument true the helper sets its states and leaves the drawing to the caller;
    // with false, further down, it also draws.
    RD::DrawBillboard(Vector2(640, 480), Vector3(1, 2, 3), Vector3(4, 5, 6), Color(1, 1, 1, 1), true);
    EXPECT_TRUE(mpDriver->GetDraws().empty());
    uint32_t value = 0;
    RD::GetRenderState(RenderState::kZEnable, value);
    EXPECT_EQ(value, 0u);
    RD::GetSamplerState(0, SamplerState::kAddressU, value);
    EXPECT_EQ(value, Address::kClamp);
    EXPECT_EQ(StageState(0, TextureStageState::kColorOp), TextureOp::kModulate); // the "Default" recipe

    RD::DrawBillboard(Vector2(640, 480), Vector3(1, 2, 3), Vector3(4, 5, 6), Color(1, 1, 1, 1), false);
    ASSERT_EQ(mpDriver->GetDraws().size(), 1u);
    // Two triangles as a fan from vertex 0 use exactly the four corners held in the quad streams.
    EXPECT_EQ(LastDraw().mCall, "DrawPrimitive(triangle fan, 0, 2)");
    EXPECT_EQ(LastDraw().mStreams[0], RD::GetQuadPositionStream()->GetD3DVertexBuffer()->GetId());
    EXPECT_EQ(LastDraw().mStreams[1], RD::GetQuadTexCoordStream()->GetD3DVertexBuffer()->GetId());

    RD::SetCullMode(Cull::kCW);
    RD::SaveCullMode();
    // Ending the pass must leave depth compare at less-or-equal and depth writes on, ready for
    // ordinary drawing.
    RD::EndFullscreenQuad();
    RD::GetRenderState(RenderState::kZFunc, value);
    EXPECT_EQ(value, Compare::kLessEqual);
    RD::GetRenderState(RenderState::kZWriteEnable, value);
    EXPECT_EQ(value, 1u);
}

} // namespace
