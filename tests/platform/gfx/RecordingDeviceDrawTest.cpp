// The checks every draw passes before a back-end reads anything, as the recording device shows
// them, and what it keeps of an accepted draw.

#include "gfx/RecordingDriver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace gfx;

namespace {

// Gives a test a device, a vertex buffer for four 12-byte positions and an index buffer of six
// 16-bit indices. Neither buffer is bound until a test calls Bind, so draws with missing bindings
// can be tried as well. The table's draws take a reference to this class, and a test, being a
// derived class, could not reach protected members through it.
class GfxRecordingDraw : public ::testing::Test {
public: // the case table's set-ups reach the members
    void SetUp() override
    {
        PresentParameters p;
        p.mBackBufferWidth = 32;
        p.mBackBufferHeight = 16;
        ASSERT_EQ(mDriver.CreateDevice(0, DeviceType::kHal, nullptr, p, mDevice), Result::kOk);
        // Four positions in stream 0; six 16-bit indices, the last one 9.
        ASSERT_EQ(mDevice->CreateVertexBuffer(48, 0, Pool::kManaged, &mVertices), Result::kOk);
        ASSERT_EQ(mDevice->CreateIndexBuffer(12, 0, Format::kIndex16, Pool::kManaged, &mIndices), Result::kOk);
        const uint16_t indices[] = {0, 1, 2, 2, 3, 9};
        void* data = nullptr;
        mIndices->Lock(0, 0, &data);
        std::memcpy(data, indices, sizeof indices);
        mIndices->Unlock();
    }
    void TearDown() override
    {
        // The device goes before the test gives up its own references, so whatever is still bound
        // refers to live buffers while the device shuts down. The null checks matter because
        // GoogleTest runs TearDown even when an ASSERT has ended SetUp early.
        mDevice.reset();
        if (mVertices)
            mVertices->Release();
        if (mIndices)
            mIndices->Release();
    }

    // Binds the positions from offset 0 with a stride of 12, so the stream holds 48 / 12 = 4
    // vertices, 0 to 3.
    void Bind()
    {
        mDevice->SetStreamSource(0, mVertices, 0, 12);
        mDevice->SetIndices(mIndices);
    }

    RecordingDriver mDriver;
    std::unique_ptr<Device> mDevice;
    VertexBuffer* mVertices = nullptr;
    IndexBuffer* mIndices = nullptr;
};

TEST_F(GfxRecordingDraw, DrawsThatWouldReadPastTheirDataAreRefusedAndNotRecorded)
{
    const float memory[3 * 4] = {};
    // Traced against vertices 0 to 3 and indices 0, 1, 2, 2, 3, 9: a strip of two from vertex 1
    // needs vertices 1 to 4. Two triangles from index 1 need entries 1 to 6, and the last entry is
    // 5. One triangle from entry 3 reads 2, 3, 9. Base 2 turns 0, 1, 2 into 2, 3, 4, and base -1
    // turns 0 into -1. Two vertices for each of 0xFFFFFFFF lines do not fit in 32 bits.
    struct Case {
        const char* mpName;
        std::function<Result(GfxRecordingDraw&)> mDraw;
    } cases[] = {
        {"no stream bound", [](auto& t) { return t.mDevice->DrawPrimitive(PrimitiveType::kTriangleList, 0, 1); }},
        {"no primitives", [](auto& t) { t.Bind(); return t.mDevice->DrawPrimitive(PrimitiveType::kTriangleList, 0, 0); }},
        {"an unknown type", [](auto& t) { t.Bind(); return t.mDevice->DrawPrimitive(PrimitiveType(9), 0, 1); }},
        {"past the stream", [](auto& t) { t.Bind(); return t.mDevice->DrawPrimitive(PrimitiveType::kTriangleStrip, 1, 2); }},
        {"a count that overflows", [](auto& t) { t.Bind(); return t.mDevice->DrawPrimitive(PrimitiveType::kLineList, 0, 0xFFFFFFFFu); }},
        {"no indices", [](auto& t) {
             t.mDevice->SetStreamSource(0, t.mVertices, 0, 12);
             return t.mDevice->DrawIndexedPrimitive(PrimitiveType::kTriangleList, 0, 0, 4, 0, 1);
         }},
        {"past the indices", [](auto& t) { t.Bind(); return t.mDevice->DrawIndexedPrimitive(PrimitiveType::kTriangleList, 0, 0, 4, 1, 2); }},
        {"an index past the stream", [](auto& t) { t.Bind(); return t.mDevice->DrawIndexedPrimitive(PrimitiveType::kTriangleList, 0, 0, 4, 3, 1); }},
        {"a base vertex past the stream", [](auto& t) { t.Bind(); return t.mDevice->DrawIndexedPrimitive(PrimitiveType::kTriangleList, 2, 0, 4, 0, 1); }},
        {"a negative base vertex", [](auto& t) { t.Bind(); return t.mDevice->DrawIndexedPrimitive(PrimitiveType::kTriangleList, -1, 0, 4, 0, 1); }},
        {"memory without a vertex format", [&](auto& t) { return t.mDevice->DrawPrimitiveUP(PrimitiveType::kPointList, 1, memory, 12); }},
        {"memory narrower than its format", [&](auto& t) {
             // A position and a colour take 16 bytes, four more than the stride of 12 passed
             // below.
             t.mDevice->SetFVF(Fvf::kPositionColour);
             return t.mDevice->DrawPrimitiveUP(PrimitiveType::kPointList, 1, memory, 12);
         }},
        {"no memory", [](auto& t) {
             t.mDevice->SetFVF(Fvf::kPositionColour);
             return t.mDevice->DrawPrimitiveUP(PrimitiveType::kPointList, 1, nullptr, 16);
         }},
        {"a stream narrower than the format", [](auto& t) {
             // A stride of 12 is accepted while no format is set; the format set next needs 16
             // bytes a vertex.
             t.Bind();
             t.mDevice->SetFVF(Fvf::kPositionColour);
             return t.mDevice->DrawPrimitive(PrimitiveType::kPointList, 0, 1);
         }},
    };
    for (const Case& c : cases) {
        // Cases leave their bindings and format behind. Without this the "no indices" case would
        // find the indices of an earlier one and be a valid draw.
        mDevice->SetStreamSource(0, nullptr, 0, 0);
        mDevice->SetIndices(nullptr);
        mDevice->SetFVF(0);
        EXPECT_EQ(c.mDraw(*this), Result::kInvalidCall) << c.mpName;
        EXPECT_FALSE(mDevice->GetLastError().empty()) << c.mpName;
    }
    EXPECT_TRUE(mDriver.GetDraws().empty());
    EXPECT_EQ(mDevice->SetFVF(0x1000), Result::kInvalidCall);
}

TEST_F(GfxRecordingDraw, AnAcceptedDrawIsKeptWithTheStateItSaw)
{
    Bind();
    mDevice->SetTextureStageState(1, TextureStageState::kColorOp, TextureOp::kAdd);
    ASSERT_EQ(mDevice->DrawIndexedPrimitive(PrimitiveType::kTriangleList, 0, 0, 4, 0, 1), Result::kOk);
    // Changed after the draw on purpose: the record must still show kAdd, so it has to hold the
    // state as it was at the draw.
    mDevice->SetTextureStageState(1, TextureStageState::kColorOp, TextureOp::kDisable);
    ASSERT_EQ(mDriver.GetDraws().size(), 1u);
    // Read before the next draw only, as that draw adds to the list this reference points into.
    const DrawRecord& draw = mDriver.GetDraws()[0];
    EXPECT_EQ(draw.mCall, "DrawIndexedPrimitive(triangle list, 0, 0, 4, 0, 1)");
    // One triangle reads three indices; the 4 in the call is the range of vertices they may name.
    EXPECT_EQ(draw.mVertexCount, 3u);
    EXPECT_EQ(draw.mStreams[0], mVertices->GetId());
    EXPECT_EQ(draw.mState.Stage(1, TextureStageState::kColorOp), TextureOp::kAdd);

    // The first bytes tell the two vertices apart: byte 16 of the kept data starts the second one
    // and must be 2. One line keeps 2 * 16 = 32 bytes. Stream 0 still has its stride of 12, which
    // does not hinder a draw from memory.
    const uint8_t vertices[2][16] = {{1}, {2}};
    mDevice->SetFVF(Fvf::kPositionColour);
    ASSERT_EQ(mDevice->DrawPrimitiveUP(PrimitiveType::kLineList, 1, vertices, 16), Result::kOk);
    ASSERT_EQ(mDriver.GetDraws().size(), 2u);
    EXPECT_EQ(mDriver.GetDraws()[1].mVertices.size(), 32u);
    EXPECT_EQ(mDriver.GetDraws()[1].mVertices[16], 2);
    EXPECT_EQ(mDriver.GetDraws()[1].mFvf, Fvf::kPositionColour);
}

TEST_F(GfxRecordingDraw, OnlyTheSurfacesTheDeviceGaveOutCanBeSetBack)
{
    uint32_t target = 0, depth = 0;
    ASSERT_EQ(mDevice->GetRenderTarget(0, target), Result::kOk);
    ASSERT_EQ(mDevice->GetDepthStencilSurface(depth), Result::kOk);
    EXPECT_EQ(mDevice->SetRenderTarget(0, target), Result::kOk);
    EXPECT_EQ(mDevice->SetDepthStencilSurface(depth), Result::kOk);
    // 77 stands for a surface the device has not given out. Slot 1 is refused even with a valid
    // target.
    EXPECT_EQ(mDevice->SetRenderTarget(0, 77), Result::kInvalidCall);
    EXPECT_EQ(mDevice->SetRenderTarget(1, target), Result::kInvalidCall);
    EXPECT_EQ(mDevice->SetDepthStencilSurface(77), Result::kInvalidCall);
    // The surface of a texture is no depth-stencil surface, and a depth-stencil surface no target.
    Texture* texture = nullptr;
    ASSERT_EQ(mDevice->CreateTexture(8, 8, 1, Usage::kRenderTarget, Format::kA8R8G8B8, Pool::kDefault, &texture),
              Result::kOk);
    uint32_t surface = 0, ownDepth = 0;
    ASSERT_EQ(mDevice->GetTextureSurface(texture, surface), Result::kOk);
    ASSERT_EQ(mDevice->CreateDepthStencilSurface(8, 8, Format::kD24S8, ownDepth), Result::kOk);
    EXPECT_EQ(mDevice->SetDepthStencilSurface(surface), Result::kInvalidCall);
    EXPECT_EQ(mDevice->SetRenderTarget(0, ownDepth), Result::kInvalidCall);
    mDevice->ReleaseSurface(surface);
    mDevice->ReleaseSurface(ownDepth);
    texture->Release();
    // Starts null and must stay so, which leaves nothing to release after a refusal.
    PixelShader* shader = nullptr;
    EXPECT_EQ(mDevice->CreatePixelShader("ps_1_1\ntex t0\nmov r0, t0\n", &shader), Result::kInvalidCall);
    EXPECT_EQ(shader, nullptr);
}

} // namespace
