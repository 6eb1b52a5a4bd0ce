// Buffers on the OpenGL device: what the buffer objects hold after unlocks, discards and a
// device that goes while its buffers stay.
#include "GlDeviceFixture.h"

#include "gfx/GlBuffer.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace gfx;

namespace {

// Fills buffers through Lock and Unlock on an OpenGL device, then reads the buffer objects back
// and compares them byte for byte with the copy each buffer keeps in memory. Fill writes the
// pattern, Held fetches OpenGL's bytes and InMemory the buffer's own. The tests cover partial and
// discarding locks, index buffers in system memory, and a buffer that stays while its device is
// replaced. Held needs a current context and an existing buffer object, so the tests first check
// that the name isn't 0.
class GfxGlBuffer : public GlDeviceFixture {
protected:
    static void Fill(Buffer& buffer, uint32_t offset, uint32_t size, uint8_t seed, uint32_t flags = 0)
    {
        void* data = nullptr;
        ASSERT_EQ(buffer.Lock(offset, size, &data, flags), Result::kOk);
        auto* bytes = static_cast<uint8_t*>(data);
        // Size 0 means up to the end of the buffer. The bytes step by 7 from the seed and wrap at
        // 256, so different seeds leave different contents and a missed upload shows.
        for (uint32_t i = 0; i < (size ? size : buffer.GetLength() - offset); ++i)
            bytes[i] = uint8_t(seed + i * 7);
        ASSERT_EQ(buffer.Unlock(), Result::kOk);
    }

    // What OpenGL holds in a buffer object.
    static std::vector<uint8_t> Held(GLuint name, uint32_t length)
    {
        std::vector<uint8_t> out(length);
        // The copy target is used so that reading back leaves the vertex and index bindings alone.
        glBindBuffer(GL_COPY_READ_BUFFER, name);
        glGetBufferSubData(GL_COPY_READ_BUFFER, 0, GLsizeiptr(length), out.data());
        return out;
    }
    static std::vector<uint8_t> InMemory(const Buffer& buffer)
    {
        return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
    }
};

TEST_F(GfxGlBuffer, UnlockedRangesGoUpAtOnce)
{
    const struct {
        uint32_t mUsage;
        Pool mPool;
    } kinds[] = {{Usage::kWriteOnly, Pool::kManaged}, {Usage::kWriteOnly | Usage::kDynamic, Pool::kDefault}};
    for (const auto& kind : kinds) {
        VertexBuffer* buffer = nullptr;
        ASSERT_EQ(mDevice->CreateVertexBuffer(48, kind.mUsage, kind.mPool, &buffer), Result::kOk);
        auto* gl = static_cast<GlVertexBuffer*>(buffer);
        Fill(*buffer, 0, 0, 3);
        ASSERT_NE(gl->GetName(), 0u);
        EXPECT_EQ(Held(gl->GetName(), 48), InMemory(*buffer));
        // Writes bytes 20 to 27 only; the whole buffer is compared, so an upload to the wrong
        // offset shows as well.
        Fill(*buffer, 20, 8, 100);
        EXPECT_EQ(Held(gl->GetName(), 48), InMemory(*buffer));
        Fill(*buffer, 0, 0, 9, LockFlag::kDiscard);
        EXPECT_EQ(Held(gl->GetName(), 48), InMemory(*buffer));
        buffer->Release();
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GfxGlBuffer, SystemMemoryIndicesGoUpOnUnlockAndBindWithoutDraws)
{
    IndexBuffer* indices = nullptr;
    ASSERT_EQ(mDevice->CreateIndexBuffer(12, Usage::kWriteOnly, Format::kIndex16, Pool::kSystemMem, &indices),
              Result::kOk);
    Fill(*indices, 0, 0, 1);
    ASSERT_EQ(mDevice->SetIndices(indices), Result::kOk);
    const GLuint name = static_cast<GlIndexBuffer*>(indices)->GetName();
    ASSERT_NE(name, 0u);
    EXPECT_EQ(Held(name, 12), InMemory(*indices));
    EXPECT_EQ(indices->Release(), 1u);
    ASSERT_EQ(mDevice->SetIndices(nullptr), Result::kOk);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GfxGlBuffer, ABufferOutlivesItsDeviceAndTheNextDeviceGetsItsBytes)
{
    VertexBuffer* buffer = nullptr;
    ASSERT_EQ(mDevice->CreateVertexBuffer(32, Usage::kWriteOnly, Pool::kManaged, &buffer), Result::kOk);
    Fill(*buffer, 0, 0, 5);
    mDevice.reset();
    // Filled while no device exists: kept in memory until a device binds it.
    Fill(*buffer, 8, 8, 200);
    CreateDevice();
    // Binding brings the bytes written without a device up to the new one, so the name is read
    // only after this call.
    ASSERT_EQ(mDevice->SetStreamSource(3, buffer, 0, 16), Result::kOk);
    const GLuint name = static_cast<GlVertexBuffer*>(buffer)->GetName();
    ASSERT_NE(name, 0u);
    EXPECT_EQ(Held(name, 32), InMemory(*buffer));
    buffer->Release();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
