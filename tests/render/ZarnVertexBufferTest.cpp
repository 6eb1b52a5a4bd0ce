// Vertex buffers on the recording device: creation with the pools and usages, nested locks,
// copies, release and re-creation, and binding to the streams.
#include "MeshBufferFixture.h"

#include "render/device/RenderDevice.h"

namespace {

using Calls = std::vector<std::string>;

// Adds nothing to MeshBufferFixture. The fixture's member Calls() hides the alias above inside the
// tests, so they write ::Calls for the list type.
class ZarnVertexBufferTest : public MeshBufferFixture {};

// Zero elements is a valid state, not a failure: Create succeeds without asking the device and
// serializing succeeds with an empty body, yet Lock and Unlock report false.
TEST_F(ZarnVertexBufferTest, AnEmptyBufferHasNoDeviceBuffer)
{
    ZarnVertexBuffer buffer;
    EXPECT_TRUE(buffer.Create(0, 12, 1, 0));
    EXPECT_EQ(buffer.GetD3DVertexBuffer(), nullptr);
    EXPECT_FALSE(buffer.Lock(0));
    EXPECT_FALSE(buffer.Unlock());
    EXPECT_TRUE(WriteFile("empty.bin", [&](MetaStream& s) { return buffer.SerializeData(s); }));
    EXPECT_TRUE(Body("empty.bin").empty());
    EXPECT_TRUE(Calls().empty());
    buffer.SetCompressed(true);
    EXPECT_FALSE(buffer.IsCompressed());
}

TEST_F(ZarnVertexBufferTest, StaticBuffersAreManagedAndDynamicOnesInTheDefaultPool)
{
    ZarnVertexBuffer still, moving;
    ASSERT_TRUE(still.Create(3, 12, 2, 0));
    ASSERT_TRUE(moving.Create(4, 16, 6, 1));
    // The size is count times element size: 3 * 12 = 36 and 4 * 16 = 64. The last argument of
    // Create selects the dynamic usage and the default pool together.
    EXPECT_EQ(Calls(), ::Calls({"CreateVertexBuffer(36, writeonly, managed) = vertex buffer 1",
                                "CreateVertexBuffer(64, writeonly|dynamic, default) = vertex buffer 2"}));
    EXPECT_EQ(moving.mType, 6);
    EXPECT_EQ(moving.mDynamic, 1);
}

TEST_F(ZarnVertexBufferTest, SoftwareVertexProcessingAsksForItInTheUsage)
{
    // The running device is released before a driver with another adapter is installed and
    // started. With vertex shader version 0 the new device processes vertices in software, which
    // the buffer's usage must say.
    RenderDevice::ReleaseDevice();
    gfx::RecordingAdapter adapter = gfx::RecordingAdapter::Typical();
    adapter.mCaps.mVertexShaderVersion = 0;
    UseDriver({adapter});
    CreateStarted();
    ZarnVertexBuffer buffer;
    ASSERT_TRUE(buffer.Create(1, 12, 0, 0));
    EXPECT_EQ(Calls(), ::Calls({"CreateVertexBuffer(12, writeonly|software, managed) = vertex buffer 1"}));
}

TEST_F(ZarnVertexBufferTest, ARefusedCreationIsReportedAndLeavesNoDeviceBuffer)
{
    ZarnVertexBuffer buffer;
    mpDriver->FailNextBufferCreate();
    EXPECT_FALSE(buffer.Create(3, 12, 0, 0));
    EXPECT_TRUE(RenderLine("ZarnVertexBuffer::Create: the device refused a buffer of 36 bytes (OutOfVideoMemory)"));
    EXPECT_EQ(buffer.GetD3DVertexBuffer(), nullptr);
    // The counts outlive the failure. With 3 elements and no device buffer, serializing fails,
    // where an empty buffer would succeed and write nothing.
    EXPECT_EQ(buffer.mNumVerts, 3);
    EXPECT_FALSE(buffer.Lock(0));
    EXPECT_FALSE(WriteFile("refused.bin", [&](MetaStream& s) { return buffer.SerializeData(s); }));
    // Sizes no device can take are refused before the device is asked.
    EXPECT_FALSE(buffer.Create(0x40000000, 16, 0, 0));
    // Elements of no bytes are refused too. The size before this one, 0x40000000 * 16, is 2^34 and
    // would wrap to 0 in 32 bits.
    EXPECT_FALSE(buffer.Create(5, 0, 0, 0));
    EXPECT_EQ(CountCalls("CreateVertexBuffer"), 1u);
}

TEST_F(ZarnVertexBufferTest, LocksNestAndOneUnlockEndsThem)
{
    ZarnVertexBuffer buffer;
    ASSERT_TRUE(buffer.Create(2, 8, 0, 1));
    mpDriver->ClearCalls();
    EXPECT_TRUE(buffer.Lock(1));
    uint8_t* data = buffer.mpLockedData;
    // A second lock keeps the same pointer and makes no device call. Locks are not counted: the
    // first Unlock ends both, and a further one still reports true without reaching the device.
    EXPECT_TRUE(buffer.Lock(0));
    EXPECT_EQ(buffer.mpLockedData, data);
    EXPECT_TRUE(buffer.Unlock());
    EXPECT_FALSE(buffer.mbLocked);
    EXPECT_EQ(buffer.mpLockedData, nullptr);
    EXPECT_TRUE(buffer.Unlock());
    EXPECT_EQ(Calls(), ::Calls({"Lock(vertex buffer 1, 0, 0, discard)", "Unlock(vertex buffer 1)"}));
}

TEST_F(ZarnVertexBufferTest, SetVertexWritesOneElementInsideTheBuffer)
{
    ZarnVertexBuffer buffer;
    ASSERT_TRUE(buffer.Create(3, 4, 0, 0));
    const uint8_t element[4] = {1, 2, 3, 4};
    buffer.SetVertex(1, element); // not locked: nothing
    ASSERT_TRUE(buffer.Lock(0));
    // Valid indices are 0 to 2. Index 2 lands at bytes 8 to 11, while 3 and -1 are dropped, so the
    // first eight bytes stay 0.
    buffer.SetVertex(2, element);
    buffer.SetVertex(3, element);
    buffer.SetVertex(-1, element);
    buffer.Unlock();
    EXPECT_EQ(Held(buffer.GetD3DVertexBuffer()), std::vector<uint8_t>({0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));
}

TEST_F(ZarnVertexBufferTest, CopyFromLeavesBothUnlocked)
{
    ZarnVertexBuffer from, to;
    ASSERT_TRUE(from.Create(3, 12, 0, 0));
    ASSERT_TRUE(to.Create(3, 12, 0, 0));
    FillFloats(from, 3);
    // The target is locked beforehand to show that CopyFrom also ends a lock its caller took.
    ASSERT_TRUE(to.Lock(0));
    EXPECT_TRUE(to.CopyFrom(from, 2));
    EXPECT_FALSE(to.mbLocked);
    EXPECT_FALSE(from.mbLocked);
    std::vector<uint8_t> expected = Held(from.GetD3DVertexBuffer());
    // Two elements of 12 bytes are copied, so bytes 24 to 35 of the target stay 0.
    std::fill(expected.begin() + 24, expected.end(), 0);
    EXPECT_EQ(Held(to.GetD3DVertexBuffer()), expected);

    // More elements than either holds: nothing copied, both still unlocked.
    ZarnVertexBuffer small;
    ASSERT_TRUE(small.Create(1, 12, 0, 0));
    ASSERT_TRUE(small.Lock(0));
    EXPECT_FALSE(small.CopyFrom(from, 2));
    EXPECT_FALSE(small.mbLocked);
    EXPECT_EQ(Held(small.GetD3DVertexBuffer()), std::vector<uint8_t>(12, 0));
    EXPECT_TRUE(RenderLine("do not fit both buffers"));
}

TEST_F(ZarnVertexBufferTest, ReleaseKeepsTheCountsSoCreateMakesItAgain)
{
    ZarnVertexBuffer buffer;
    ASSERT_TRUE(buffer.Create(2, 12, 3, 0));
    // The stream takes its own reference, so the first Release returns the 1 that is left. The
    // second has nothing to let go and returns 0.
    RenderDevice::SetStreamSource(4, &buffer);
    ASSERT_TRUE(buffer.Lock(0));
    // The stream still holds the device buffer; the lock is undone before the buffer goes.
    EXPECT_EQ(buffer.Release(), 1);
    EXPECT_EQ(buffer.Release(), 0);
    EXPECT_FALSE(buffer.mbLocked);
    EXPECT_EQ(buffer.mNumVerts, 2);
    EXPECT_EQ(buffer.mVertSize, 12);
    EXPECT_EQ(buffer.mType, 3);
    ASSERT_TRUE(buffer.Create(buffer.mNumVerts, buffer.mVertSize, buffer.mType, 0));
    EXPECT_EQ(Calls().back(), "CreateVertexBuffer(24, writeonly, managed) = vertex buffer 2");
    EXPECT_EQ(CountCalls("Unlock(vertex buffer 1)"), 1u);

    // Create over a buffer that has one lets the old one go first.
    gfx::VertexBuffer* old = buffer.GetD3DVertexBuffer();
    // The extra reference keeps the old buffer alive past Create. Reaching 0 on the last Release
    // proves that Create dropped the reference the vertex buffer held.
    old->AddRef();
    ASSERT_TRUE(buffer.Create(1, 12, 0, 0));
    EXPECT_EQ(old->Release(), 0u);
}

TEST_F(ZarnVertexBufferTest, StreamsAndIndicesBindTheDeviceBuffers)
{
    ZarnVertexBuffer vertices;
    ZarnIndexBuffer indices;
    ASSERT_TRUE(vertices.Create(2, 20, 0, 0));
    ASSERT_TRUE(indices.Create(3, ZarnIndexBuffer::kFormatIndex16));
    mpDriver->ClearCalls();
    RenderDevice::SetStreamSource(9, &vertices);
    RenderDevice::SetStreamSource(9, nullptr);
    RenderDevice::SetStreamSource(10, &vertices);
    RenderDevice::SetIndices(&indices);
    RenderDevice::SetIndices(nullptr);
    // The stride is the element size, 20, and 0 for a null buffer. Stream 10 is still passed to
    // the device, which refuses it, and the refusal is logged.
    EXPECT_EQ(Calls(), ::Calls({"SetStreamSource(9, vertex buffer 1, 0, 20)", "SetStreamSource(9, null, 0, 0)",
                                "SetStreamSource(10, vertex buffer 1, 0, 20) -> InvalidCall",
                                "SetIndices(index buffer 2)", "SetIndices(null)"}));
    EXPECT_TRUE(RenderLine("SetStreamSource refused (10, 1, 20)"));
}

} // namespace
