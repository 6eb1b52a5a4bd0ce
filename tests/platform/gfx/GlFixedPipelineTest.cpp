// Draws through the programs the device makes from its texture stages, and reads the pixels
// back: each operation means on screen what the renderer's recipes expect of it.

#include "GlDeviceFixture.h"

#include <array>
#include <cstring>
#include <functional>
#include <vector>

using namespace gfx;

namespace {

// The order and size of the fields must match Fvf::kPositionColourTex1: 12 bytes of position, 4 of
// colour and 8 of texture coordinates. The assertion below guards the total of 24, which is also
// the stride passed when drawing.
struct Vertex {
    float x, y, z;
    uint32_t colour; // 0xAARRGGBB
    float u, v;
};
static_assert(sizeof(Vertex) == 24);

// Adds to the shared fixture what these tests repeat: textures, stage set-up, a quad over the
// whole buffer and reading a pixel. The vertex format and culling set in SetUp hold until a test
// changes or resets them.
class GlFixedPipeline : public GlDeviceFixture {
public: // the case table's set-ups reach the helpers
    void SetUp() override
    {
        GlDeviceFixture::SetUp();
        // The skip in the base class returns only from its own SetUp, so without this check the
        // lines below would use a device that was never made.
        if (IsSkipped())
            return;
        mDevice->SetRenderState(RenderState::kCullMode, Cull::kNone);
        ASSERT_EQ(mDevice->SetFVF(Fvf::kPositionColourTex1), Result::kOk);
    }
    void TearDown() override
    {
        // Textures are released while the device that made them still exists. After a skip the
        // list is empty.
        for (Texture* texture : mTextures)
            texture->Release();
        GlDeviceFixture::TearDown();
    }

    // A width x 1 texture of A8R8G8B8 texels (0xAARRGGBB each), or of V8U8 pairs.
    Texture* MakeTexture(const std::vector<uint32_t>& texels, Format format = Format::kA8R8G8B8)
    {
        // The caller borrows the texture; the fixture keeps the reference and releases it in
        // TearDown, so tests must not release it themselves.
        Texture* texture = nullptr;
        EXPECT_EQ(mDevice->CreateTexture(uint32_t(texels.size()), 1, 1, 0, format, Pool::kManaged, &texture),
                  Result::kOk);
        LockedRect locked;
        EXPECT_EQ(texture->LockRect(0, locked), Result::kOk);
        // V8U8 texels take two bytes, so only the low half of each value is copied. On a
        // little-endian machine 0x0040 gives the bytes 0x40 for U and 0x00 for V. With a single
        // row, the row pitch does not matter.
        const size_t bytes = format == Format::kV8U8 ? 2 : 4;
        for (size_t i = 0; i < texels.size(); ++i)
            std::memcpy(locked.mpBits + i * bytes, &texels[i], bytes);
        texture->UnlockRect(0);
        mTextures.push_back(texture);
        return texture;
    }

    // Sets the colour operation with its two arguments, then the same for alpha. Tests pass 0 for
    // an argument the operation does not read. The stage keeps these values until they are set
    // again or the device is reset.
    void Stage(uint32_t stage, uint32_t colourOp, uint32_t c1, uint32_t c2, uint32_t alphaOp, uint32_t a1,
               uint32_t a2)
    {
        mDevice->SetTextureStageState(stage, TextureStageState::kColorOp, colourOp);
        mDevice->SetTextureStageState(stage, TextureStageState::kColorArg1, c1);
        mDevice->SetTextureStageState(stage, TextureStageState::kColorArg2, c2);
        mDevice->SetTextureStageState(stage, TextureStageState::kAlphaOp, alphaOp);
        mDevice->SetTextureStageState(stage, TextureStageState::kAlphaArg1, a1);
        mDevice->SetTextureStageState(stage, TextureStageState::kAlphaArg2, a2);
    }

    // The whole back buffer as one quad of one colour, texture coordinates u, v everywhere.
    Result DrawQuad(uint32_t colour, float u = 0.5f, float v = 0.5f)
    {
        // The corners go lower left, upper left, lower right, upper right, so the strip's two
        // triangles fill the square from -1 to 1. With no transforms set, that is the whole back
        // buffer.
        const Vertex quad[4] = {{-1, -1, 0.5f, colour, u, v}, {-1, 1, 0.5f, colour, u, v},
                                {1, -1, 0.5f, colour, u, v}, {1, 1, 0.5f, colour, u, v}};
        return mDevice->DrawPrimitiveUP(PrimitiveType::kTriangleStrip, 2, quad, sizeof(Vertex));
    }

    // Returns red, green, blue and alpha, counted from the top left. Each call reads the whole
    // back buffer; (8, 4) is about the middle of the 16 by 8 picture.
    std::array<int, 4> PixelAt(uint32_t x, uint32_t y)
    {
        Image image;
        EXPECT_EQ(mDevice->ReadPicture(Picture::kBackBuffer, image), Result::kOk);
        const uint8_t* p = &image.mPixels[(size_t(y) * image.mWidth + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    // One step of difference is allowed in each channel, since drivers may round products
    // differently.
    static void ExpectNear(const std::array<int, 4>& got, const std::array<int, 4>& want, const char* what)
    {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got[c], want[c], 1) << what << ", channel " << c;
    }

    void Clear() { mDevice->Clear(ClearFlag::kTarget | ClearFlag::kZBuffer, 0xFF000000u, 1.0f, 0); }

    // One reference each, given up in TearDown.
    std::vector<Texture*> mTextures;
};

// Each row sets up one or more stages, draws the quad and compares one pixel with values worked
// out by hand.
TEST_F(GlFixedPipeline, EachStageOperationCombinesItsArgumentsAsTheRecipesExpect)
{
    namespace Op = TextureOp;
    namespace Arg = TextureArg;
    // Texture (R 200, G 100, B 40, A 128); vertex colour (R 128, G 255, B 64, A 255).
    const uint32_t texel = 0x80C86428u, diffuse = 0xFF80FF40u;
    struct Case {
        const char* mpName;
        // Gets the fixture as an argument, so the table can hold plain functions that call Stage.
        std::function<void(GlFixedPipeline&)> mSetup;
        std::array<int, 4> mExpected; // R, G, B, A
    };
    // Channels multiply as fractions of 255: for modulate, red is 200 * 128 / 255 = 100. The blend
    // weighs by the texture's alpha of 128, so red is 200 * 0.502 + 128 * 0.498 = 164. The
    // alpha-modulated add gives 200 + 0.502 * 128 = 264 for red, which is cut to 255, and 40 + 32
    // = 72 for blue. A complement is 255 minus the value, so 200 turns into 55.
    const Case cases[] = {
        {"modulate", [](auto& t) { t.Stage(0, Op::kModulate, Arg::kTexture, Arg::kDiffuse, Op::kSelectArg1, Arg::kTexture, 0); },
         {100, 100, 10, 128}},
        {"modulate 2x saturates", [](auto& t) { t.Stage(0, Op::kModulate2x, Arg::kTexture, Arg::kDiffuse, Op::kModulate, Arg::kTexture, Arg::kDiffuse); },
         {201, 200, 20, 128}},
        {"select argument 2", [](auto& t) { t.Stage(0, Op::kSelectArg2, Arg::kTexture, Arg::kDiffuse, Op::kSelectArg2, Arg::kTexture, Arg::kDiffuse); },
         {128, 255, 64, 255}},
        {"blend by the texture's alpha", [](auto& t) { t.Stage(0, Op::kBlendTextureAlpha, Arg::kTexture, Arg::kDiffuse, Op::kSelectArg1, Arg::kDiffuse, 0); },
         {164, 178, 52, 255}},
        {"alpha-modulated add", [](auto& t) { t.Stage(0, Op::kModulateAlphaAddColor, Arg::kTexture, Arg::kDiffuse, Op::kSelectArg1, Arg::kTexture, 0); },
         {255, 228, 72, 128}},
        {"complement and alpha replicate", [](auto& t) { t.Stage(0, Op::kSelectArg1, Arg::kTexture | Arg::kComplement, 0, Op::kSelectArg1, Arg::kTexture | Arg::kAlphaReplicate | Arg::kComplement, 0); },
         {55, 155, 215, 127}},
        {"a disabled first stage gives the vertex colour", [](auto& t) { t.Stage(0, Op::kDisable, 0, 0, Op::kDisable, 0, 0); },
         {128, 255, 64, 255}},
        {"a disabled stage ends the chain", [](auto& t) {
             t.Stage(0, Op::kSelectArg1, Arg::kTexture, 0, Op::kSelectArg1, Arg::kTexture, 0);
             t.Stage(1, Op::kDisable, 0, 0, Op::kDisable, 0, 0);
             // Would give the vertex colour if it ran; the expected texture colour shows that the
             // chain ended at stage 1.
             t.Stage(2, Op::kSelectArg1, Arg::kDiffuse, 0, Op::kSelectArg1, Arg::kDiffuse, 0);
         },
         {200, 100, 40, 128}},
        {"the next stage reads the current colour", [](auto& t) {
             t.Stage(0, Op::kSelectArg1, Arg::kTexture, 0, Op::kSelectArg1, Arg::kTexture, 0);
             // The current colour is the texel from stage 0, so the colours match those of the
             // modulate 2x row, and alpha 128 is passed on.
             t.Stage(1, Op::kModulate2x, Arg::kCurrent, Arg::kDiffuse, Op::kSelectArg1, Arg::kCurrent, 0);
             t.Stage(2, Op::kDisable, 0, 0, Op::kDisable, 0, 0);
         },
         {201, 200, 20, 128}},
    };
    // Bound once before the loop, so the cases also count on the binding lasting through each
    // Reset.
    mDevice->SetTexture(0, MakeTexture({texel}));
    for (const Case& c : cases) {
        // Puts all stages back to their defaults so that no row inherits from the one before. That
        // also undoes the culling and vertex format from SetUp, which is why both are set again.
        mDevice->Reset(mDevice->GetPresentParameters());
        mDevice->SetRenderState(RenderState::kCullMode, Cull::kNone);
        mDevice->SetFVF(Fvf::kPositionColourTex1);
        c.mSetup(*this);
        Clear();
        ASSERT_EQ(DrawQuad(diffuse), Result::kOk) << c.mpName << ": " << mDevice->GetLastError();
        ExpectNear(PixelAt(8, 4), c.mExpected, c.mpName);
    }
}

TEST_F(GlFixedPipeline, ABumpStageMovesTheNextStagesCoordinatesByItsMatrix)
{
    // Stage 1's texture is black on its left half and white on its right; the quad samples it at
    // u = 0.25, and stage 0's du of +0.5 (scaled by the matrix) moves the sample into the white.
    Texture* bump = MakeTexture({0x0040u}, Format::kV8U8); // U = 64 (about +0.5), V = 0
    // Two texels: u below 0.5 is black, above it white.
    Texture* target = MakeTexture({0xFF000000u, 0xFFFFFFFFu});
    mDevice->SetTexture(0, bump);
    mDevice->SetTexture(1, target);
    for (uint32_t s : {0u, 1u}) {
        // Point sampling gives pure black or white with no blend between the two texels. Clamping
        // matters for the matrix of -1: the coordinate becomes about 0.25 - 0.5 = -0.25 and stays
        // on the black edge, where wrapping would carry it round to 0.75 and into the white.
        mDevice->SetSamplerState(s, SamplerState::kMinFilter, Filter::kPoint);
        mDevice->SetSamplerState(s, SamplerState::kMagFilter, Filter::kPoint);
        mDevice->SetSamplerState(s, SamplerState::kMipFilter, Filter::kNone);
        mDevice->SetSamplerState(s, SamplerState::kAddressU, Address::kClamp);
    }
    Stage(0, TextureOp::kBumpEnvMap, TextureArg::kTexture, TextureArg::kCurrent, TextureOp::kSelectArg1,
          TextureArg::kDiffuse, 0);
    Stage(1, TextureOp::kSelectArg1, TextureArg::kTexture, 0, TextureOp::kSelectArg1, TextureArg::kCurrent, 0);
    // The vertices carry a single set of coordinates, so stage 1 has to read set 0 as well.
    mDevice->SetTextureStageState(1, TextureStageState::kTexCoordIndex, 0);
    struct Case {
        float mMatrix;
        int mExpected;
    } cases[] = {{0.0f, 0}, {1.0f, 255}, {-1.0f, 0}};
    for (const Case& c : cases) {
        // With V at 0 only the first entry moves the sample: 0.25 + 1 * 0.5 = 0.75 lands in the
        // white, and a matrix of 0 leaves it in the black.
        mDevice->SetTextureStageState(0, TextureStageState::kBumpEnvMat00, FloatBits(c.mMatrix));
        mDevice->SetTextureStageState(0, TextureStageState::kBumpEnvMat11, FloatBits(c.mMatrix));
        Clear();
        ASSERT_EQ(DrawQuad(0xFFFFFFFFu, 0.25f, 0.5f), Result::kOk) << mDevice->GetLastError();
        EXPECT_EQ(PixelAt(8, 4)[0], c.mExpected) << "matrix " << c.mMatrix;
    }
}

// Making a program is slow, so values that can be passed as uniforms must not lead to a new one.
// The test counts programs before and after such changes.
TEST_F(GlFixedPipeline, AProgramIsMadeOncePerStateAndNotForMatricesOrTransforms)
{
    auto& gl = static_cast<GlDevice&>(*mDevice);
    mDevice->SetTexture(0, MakeTexture({0xFFFFFFFFu}));
    ASSERT_EQ(DrawQuad(0xFFFFFFFFu), Result::kOk);
    // Taken after a first draw, so the program for the starting state is already counted.
    const uint32_t made = gl.GetProgramsMade();
    mDevice->SetTextureStageState(0, TextureStageState::kBumpEnvMat00, FloatBits(2.0f));
    Matrix world;
    world.m[3][0] = 0.25f;
    mDevice->SetTransform(TransformType::kWorld, world);
    // Turning the alpha test on is also expected to reuse the program.
    mDevice->SetRenderState(RenderState::kAlphaTestEnable, 1);
    ASSERT_EQ(DrawQuad(0xFFFFFFFFu), Result::kOk);
    EXPECT_EQ(gl.GetProgramsMade(), made);
    // Stages past a disabled one do not count either.
    mDevice->SetTextureStageState(3, TextureStageState::kColorOp, TextureOp::kAdd);
    ASSERT_EQ(DrawQuad(0xFFFFFFFFu), Result::kOk);
    EXPECT_EQ(gl.GetProgramsMade(), made);
    // Stage 0 is in use, so a new operation there changes the program, and exactly one more is
    // made.
    mDevice->SetTextureStageState(0, TextureStageState::kColorOp, TextureOp::kAdd);
    ASSERT_EQ(DrawQuad(0xFFFFFFFFu), Result::kOk);
    EXPECT_EQ(gl.GetProgramsMade(), made + 1);
}

TEST_F(GlFixedPipeline, TheAlphaTestRefusesPixelsInTheGeneratedProgram)
{
    Stage(0, TextureOp::kSelectArg1, TextureArg::kDiffuse, 0, TextureOp::kSelectArg1, TextureArg::kDiffuse, 0);
    mDevice->SetRenderState(RenderState::kAlphaTestEnable, 1);
    mDevice->SetRenderState(RenderState::kAlphaFunc, Compare::kGreater);
    mDevice->SetRenderState(RenderState::kAlphaRef, 127);
    Clear();
    // Alpha 0x7F is 127, which is not greater than the reference 127, so the pixel stays black.
    // The next quad has alpha 128 and passes. No clear is needed in between, because the refused
    // quad wrote nothing.
    ASSERT_EQ(DrawQuad(0x7FFFFFFFu), Result::kOk);
    EXPECT_EQ(PixelAt(8, 4)[0], 0);
    ASSERT_EQ(DrawQuad(0x80FFFFFFu), Result::kOk);
    EXPECT_EQ(PixelAt(8, 4)[0], 255);
}

TEST_F(GlFixedPipeline, StreamsDrawIndexedAndNotWithTheWorldViewProjection)
{
    // A unit square in stream 0, placed by the world transform over the right half of the screen.
    const float positions[] = {0, -1, 0.5f, 0, 1, 0.5f, 1, -1, 0.5f, 1, 1, 0.5f};
    // Two triangles that share the edge from corner 1 to corner 2, and the same area as a strip
    // over the four corners.
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    VertexBuffer* vertices = nullptr;
    IndexBuffer* index = nullptr;
    ASSERT_EQ(mDevice->CreateVertexBuffer(sizeof positions, Usage::kWriteOnly, Pool::kManaged, &vertices), Result::kOk);
    ASSERT_EQ(mDevice->CreateIndexBuffer(sizeof indices, Usage::kWriteOnly, Format::kIndex16, Pool::kManaged, &index),
              Result::kOk);
    void* data = nullptr;
    // Offset and size 0 lock the whole buffer, which the copy then fills.
    vertices->Lock(0, 0, &data);
    std::memcpy(data, positions, sizeof positions);
    vertices->Unlock();
    index->Lock(0, 0, &data);
    std::memcpy(data, indices, sizeof indices);
    index->Unlock();
    // Drops the vertex format from SetUp, which expects a colour and texture coordinates that this
    // stream does not have. The stride of 12 is three floats of position.
    mDevice->SetFVF(0);
    mDevice->SetStreamSource(0, vertices, 0, 12);
    mDevice->SetIndices(index);
    // Without a colour stream the vertex colour is opaque white.
    Stage(0, TextureOp::kSelectArg1, TextureArg::kDiffuse, 0, TextureOp::kSelectArg1, TextureArg::kDiffuse, 0);

    Clear();
    // Corners from x = 0 to 1 cover columns 8 to 15 of 16, so column 12 is white and column 3
    // stays black.
    ASSERT_EQ(mDevice->DrawIndexedPrimitive(PrimitiveType::kTriangleList, 0, 0, 4, 0, 2), Result::kOk)
        << mDevice->GetLastError();
    EXPECT_EQ(PixelAt(12, 4)[0], 255);
    EXPECT_EQ(PixelAt(3, 4)[0], 0);

    Matrix world;
    world.m[3][0] = -1.0f; // one unit left: the left half instead
    mDevice->SetTransform(TransformType::kWorld, world);
    Clear();
    // Draws the same four corners without the indices, moved to columns 0 to 7, so the two checks
    // swap their results.
    ASSERT_EQ(mDevice->DrawPrimitive(PrimitiveType::kTriangleStrip, 0, 2), Result::kOk) << mDevice->GetLastError();
    EXPECT_EQ(PixelAt(3, 4)[0], 255);
    EXPECT_EQ(PixelAt(12, 4)[0], 0);

    // Reading past either buffer is refused before anything is drawn.
    EXPECT_EQ(mDevice->DrawPrimitive(PrimitiveType::kTriangleStrip, 1, 2), Result::kInvalidCall);
    // The buffer holds vertices 0 to 3: the strip above would need vertex 4, and here index 3 plus
    // the base vertex 1 leads to 4 too. In the next call six indices from position 1 would end at
    // 6, past the last one at 5.
    EXPECT_EQ(mDevice->DrawIndexedPrimitive(PrimitiveType::kTriangleList, 1, 0, 4, 0, 2), Result::kInvalidCall);
    EXPECT_EQ(mDevice->DrawIndexedPrimitive(PrimitiveType::kTriangleList, 0, 0, 4, 1, 2), Result::kInvalidCall);
    // The device is told to let go of both buffers before the test gives up its own references.
    mDevice->SetStreamSource(0, nullptr, 0, 0);
    mDevice->SetIndices(nullptr);
    vertices->Release();
    index->Release();
}

TEST_F(GlFixedPipeline, LinesFromMemoryTakeTheirVertexColours)
{
    // Position and colour only, 16 bytes, to match Fvf::kPositionColour.
    struct LineVertex {
        float x, y, z;
        uint32_t colour;
    } line[2] = {{-1.0f, 0.125f, 0.5f, 0xFF00FF00u}, {1.0f, 0.125f, 0.5f, 0xFF00FF00u}};
    mDevice->SetFVF(Fvf::kPositionColour);
    Stage(0, TextureOp::kSelectArg1, TextureArg::kDiffuse, 0, TextureOp::kSelectArg1, TextureArg::kDiffuse, 0);
    Clear();
    // One line takes two vertices. Its height works out as (1 - 0.125) / 2 * 8 = 3.5, the middle
    // of row 3, so rounding cannot push it into a neighbouring row.
    ASSERT_EQ(mDevice->DrawPrimitiveUP(PrimitiveType::kLineList, 1, line, sizeof(LineVertex)), Result::kOk);
    // y = 0.125 of the 8-row buffer is row 3 from the top.
    ExpectNear(PixelAt(8, 3), {0, 255, 0, 255}, "on the line");
    // Row 6 still shows the clear, black with full alpha.
    ExpectNear(PixelAt(8, 6), {0, 0, 0, 255}, "off the line");
}

} // namespace
