// Vertex and index buffers of the device layer, on the recording back-end: what may be made,
// locking, the log of the calls, and the references that bindings hold.
#include "gfx/RecordingDriver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace gfx;
using Calls = std::vector<std::string>;

namespace {

// Drives vertex and index buffers through a 64x36 device on a recording driver, and checks both
// the returned results and the text log of calls the driver keeps. GoogleTest builds the fixture
// anew for each test, so buffer numbers in the expected logs start again at 1. SetUp empties the
// log once the device is made, so those lists hold the test's own calls and not the device's
// creation. Buffers are counted by reference: a test releases what it created, while a binding in
// the device holds a reference of its own.
class GfxBuffer : public ::testing::Test {
protected:
    void SetUp() override
    {
        PresentParameters p;
        p.mBackBufferWidth = 64;
        p.mBackBufferHeight = 36;
        p.mBackBufferFormat = Format::kA8R8G8B8;
        ASSERT_EQ(mDriver.CreateDevice(0, DeviceType::kHal, nullptr, p, mDevice), Result::kOk);
        mDriver.ClearCalls();
    }

    // The caller owns the one reference returned. EXPECT is used since ASSERT can't leave a
    // function that returns a value, so a failed creation still comes back here and the caller
    // must look at the pointer.
    VertexBuffer* MakeVertices(uint32_t length)
    {
        VertexBuffer* buffer = nullptr;
        EXPECT_EQ(mDevice->CreateVertexBuffer(length, Usage::kWriteOnly, Pool::kManaged, &buffer), Result::kOk);
        return buffer;
    }

    // Declared before the device, so it is destroyed after it: members go in reverse order, and
    // the driver still exists while the device lets go of its bindings.
    RecordingDriver mDriver;
    std::unique_ptr<Device> mDevice;
};

TEST_F(GfxBuffer, RequestsAreCheckedBeforeAnythingIsMade)
{
    struct Case {
        uint32_t mLength;
        uint32_t mUsage;
        Pool mPool;
        bool mbIndex;
        Format mFormat;
        Result mExpected;
    };
    const uint32_t dynamic = Usage::kDynamic | Usage::kWriteOnly;
    // The length limit is inclusive: kMaxBufferLength passes, one more fails, and so does 0. The
    // default pool passes with dynamic usage and fails without it, while the managed pool is the
    // other way round. An index buffer also needs an index format.
    const Case cases[] = {
        {12, Usage::kWriteOnly, Pool::kManaged, false, Format::kUnknown, Result::kOk},
        {12, dynamic, Pool::kDefault, false, Format::kUnknown, Result::kOk},
        {12, Usage::kWriteOnly | Usage::kSoftwareProcessing, Pool::kSystemMem, true, Format::kIndex32, Result::kOk},
        {kMaxBufferLength, 0, Pool::kManaged, false, Format::kUnknown, Result::kOk},
        {0, Usage::kWriteOnly, Pool::kManaged, false, Format::kUnknown, Result::kInvalidCall},
        {kMaxBufferLength + 1, 0, Pool::kManaged, false, Format::kUnknown, Result::kInvalidCall},
        {12, dynamic, Pool::kManaged, false, Format::kUnknown, Result::kInvalidCall},
        {12, Usage::kWriteOnly, Pool::kDefault, false, Format::kUnknown, Result::kInvalidCall},
        {12, Usage::kWriteOnly, Pool::kScratch, false, Format::kUnknown, Result::kInvalidCall},
        {12, Usage::kRenderTarget, Pool::kManaged, false, Format::kUnknown, Result::kInvalidCall},
        {12, Usage::kWriteOnly, Pool::kSystemMem, true, Format::kA8R8G8B8, Result::kInvalidCall},
        {12, Usage::kWriteOnly, Pool::kSystemMem, true, Format(103), Result::kInvalidCall},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Device::CheckBufferRequest(c.mLength, c.mUsage, c.mPool, c.mbIndex, c.mFormat), c.mExpected)
            << c.mLength << " " << c.mUsage << " " << uint32_t(c.mPool) << " " << uint32_t(c.mFormat);
    }
    // A non-null value that is never dereferenced; the null check below proves that a refused
    // creation clears the pointer.
    VertexBuffer* vertices = reinterpret_cast<VertexBuffer*>(&mDriver);
    EXPECT_EQ(mDevice->CreateVertexBuffer(0, 0, Pool::kManaged, &vertices), Result::kInvalidCall);
    EXPECT_EQ(vertices, nullptr);
    // One entry alone: the static checks above log nothing, but a creation refused by the device
    // is logged with its result.
    EXPECT_EQ(mDriver.GetCalls(), Calls({"CreateVertexBuffer(0, 0x00000000, managed) -> InvalidCall"}));
}

TEST_F(GfxBuffer, LockGivesTheBytesAndTheLogShowsLocksAndUnlocks)
{
    VertexBuffer* buffer = MakeVertices(16);
    ASSERT_TRUE(buffer);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, LockFlag::kDiscard), Result::kOk);
    std::memset(data, 0x5A, 16);
    void* again = &data;
    EXPECT_EQ(buffer->Lock(0, 0, &again), Result::kInvalidCall);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(buffer->Unlock(), Result::kOk);
    EXPECT_EQ(buffer->Unlock(), Result::kInvalidCall);
    ASSERT_EQ(buffer->Lock(4, 8, &data, LockFlag::kReadOnly), Result::kOk);
    EXPECT_EQ(data, buffer->GetData() + 4);
    buffer->Unlock();
    // 12 + 8 = 20 runs past the 16 bytes; the next lock starts past the end, at 17, and fails
    // although its size is 0.
    EXPECT_EQ(buffer->Lock(12, 8, &data), Result::kInvalidCall);
    EXPECT_EQ(buffer->Lock(17, 0, &data), Result::kInvalidCall);
    EXPECT_EQ(buffer->GetData()[15], 0x5A);
    // The refused locks and the second unlock leave no entry, unlike a refused creation.
    EXPECT_EQ(mDriver.GetCalls(),
              Calls({"CreateVertexBuffer(16, writeonly, managed) = vertex buffer 1",
                     "Lock(vertex buffer 1, 0, 0, discard)", "Unlock(vertex buffer 1)",
                     "Lock(vertex buffer 1, 4, 8, readonly)", "Unlock(vertex buffer 1)"}));
    EXPECT_EQ(buffer->Release(), 0u);
}

TEST_F(GfxBuffer, ARefusedCreationCanBeAskedFor)
{
    mDriver.FailNextBufferCreate();
    IndexBuffer* indices = nullptr;
    EXPECT_EQ(mDevice->CreateIndexBuffer(6, Usage::kWriteOnly, Format::kIndex16, Pool::kSystemMem, &indices),
              Result::kOutOfVideoMemory);
    EXPECT_EQ(indices, nullptr);
    ASSERT_EQ(mDevice->CreateIndexBuffer(6, Usage::kWriteOnly, Format::kIndex16, Pool::kSystemMem, &indices),
              Result::kOk);
    EXPECT_EQ(indices->GetFormat(), Format::kIndex16);
    // The refused creation used up no number, so the buffer made next is still 1.
    EXPECT_EQ(mDriver.GetCalls(),
              Calls({"CreateIndexBuffer(6, writeonly, Index16, systemmem) -> OutOfVideoMemory",
                     "CreateIndexBuffer(6, writeonly, Index16, systemmem) = index buffer 1"}));
    indices->Release();
}

TEST_F(GfxBuffer, BindingsHoldAReferenceUntilUnboundOrTheDeviceGoes)
{
    VertexBuffer* vertices = MakeVertices(24);
    IndexBuffer* indices = nullptr;
    ASSERT_EQ(mDevice->CreateIndexBuffer(12, Usage::kWriteOnly, Format::kIndex32, Pool::kSystemMem, &indices),
              Result::kOk);
    mDriver.ClearCalls();
    ASSERT_EQ(mDevice->SetStreamSource(9, vertices, 0, 12), Result::kOk);
    EXPECT_EQ(mDevice->SetStreamSource(10, vertices, 0, 12), Result::kInvalidCall);
    EXPECT_EQ(mDevice->SetStreamSource(0, vertices, 25, 12), Result::kInvalidCall);
    ASSERT_EQ(mDevice->SetIndices(indices), Result::kOk);
    VertexBuffer* bound = nullptr;
    uint32_t offset = 1, stride = 0;
    // The pointer handed out is borrowed: the release further down returns 1, the binding's
    // reference, so this call added none.
    ASSERT_EQ(mDevice->GetStreamSource(9, bound, offset, stride), Result::kOk);
    EXPECT_EQ(bound, vertices);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(stride, 12u);
    EXPECT_EQ(mDevice->GetIndices(), indices);
    // Both kinds of buffer share one count, hence index buffer 2.
    EXPECT_EQ(mDriver.GetCalls(),
              Calls({"SetStreamSource(9, vertex buffer 1, 0, 12)", "SetStreamSource(10, vertex buffer 1, 0, 12) -> InvalidCall",
                     "SetStreamSource(0, vertex buffer 1, 25, 12) -> InvalidCall", "SetIndices(index buffer 2)"}));

    // The engine lets go of its own reference; the bindings keep the buffers alive.
    EXPECT_EQ(vertices->Release(), 1u);
    EXPECT_EQ(indices->Release(), 1u);
    EXPECT_EQ(mDevice->GetStreamSource(9, bound, offset, stride), Result::kOk);
    EXPECT_EQ(bound->GetLength(), 24u);
    // Drops the last reference to the index buffer, so indices must not be used from here on.
    EXPECT_EQ(mDevice->SetIndices(nullptr), Result::kOk);
    EXPECT_EQ(mDevice->GetIndices(), nullptr);
    // The stream's buffer goes with the device (ASan would see it leak or be freed twice).
    mDevice.reset();
}

} // namespace
