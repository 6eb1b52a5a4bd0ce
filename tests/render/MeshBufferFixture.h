#pragma once
// A recording device and a game folder (TextureFixture's), with files written and read through
// streams by the test's own code.

#include "TextureFixture.h"

#include "meta/MetaOperations.h"
#include "meta/MetaType.h"
#include "render/buffers/ZarnIndexBuffer.h"
#include "render/buffers/ZarnVertexBuffer.h"

#include "gfx/Buffer.h"

#include <cstring>
#include <functional>

class MeshBufferFixture : public TextureFixture {
protected:
    // Writes the file "c:\game\<name>" with write(stream); false when either fails.
    bool WriteFile(const std::string& name, const std::function<bool(MetaStream&)>& write)
    {
        MetaStream stream;
        if (!stream.Open(String(("c:\\game\\" + name).c_str()), MetaStream::eMode_Write))
            return false;
        const bool written = write(stream);
        return stream.Close() && written;
    }
    bool ReadFile(const std::string& name, const std::function<bool(MetaStream&)>& read)
    {
        MetaStream stream;
        if (!stream.Open(String(name.c_str()), MetaStream::eMode_Read))
            return false;
        const bool ok = read(stream);
        stream.Close();
        return ok;
    }

    // The members alone, as any values make them: damaged files are written this way.
    template <class T>
    static bool WriteMembers(MetaStream& stream, T& object)
    {
        return Meta::MetaOperation_SerializeDefault(&object, GetMetaClassDescription<T>(), nullptr, &stream) !=
               eMetaOp_Fail;
    }

    // The bytes a device buffer holds.
    static std::vector<uint8_t> Held(const gfx::Buffer* buffer)
    {
        return buffer ? std::vector<uint8_t>(buffer->GetData(), buffer->GetData() + buffer->GetLength())
                      : std::vector<uint8_t>();
    }

    // Elements of floats: element i, component k is i * 10 + k (+ 0.5 for odd i).
    static void FillFloats(ZarnVertexBuffer& buffer, int components)
    {
        ASSERT_TRUE(buffer.Lock(0));
        for (int32_t i = 0; i < buffer.mNumVerts; ++i) {
            for (int k = 0; k < components; ++k) {
                const float value = float(i * 10 + k) + (i % 2 ? 0.5f : 0.0f);
                std::memcpy(buffer.mpLockedData + size_t(i) * size_t(buffer.mVertSize) + 4 * size_t(k), &value, 4);
            }
        }
        buffer.Unlock();
    }
    static float FloatAt(const gfx::Buffer* buffer, int32_t stride, int32_t i, int k)
    {
        float value = 0;
        std::memcpy(&value, buffer->GetData() + size_t(i) * size_t(stride) + 4 * size_t(k), 4);
        return value;
    }
};
