#pragma once
// Buffers of GlDevice: the bytes in memory and an OpenGL buffer object that receives each
// unlocked range at once (the whole buffer after a discarding lock). The object belongs to the
// context of the device that made or last bound the buffer; once that device is gone the name is
// forgotten, and the next device to bind the buffer makes a new one from the bytes in memory.

#include "gfx/Buffer.h"

#include <epoxy/gl.h>

#include <memory>

namespace gfx {

class GlBufferObject {
    static inline uint32_t sDeletions = 0;

public:
    GlBufferObject(std::weak_ptr<int> context, bool dynamic) : mContext(std::move(context)), mbDynamic(dynamic) {}
    ~GlBufferObject();
    GlBufferObject(const GlBufferObject&) = delete;
    GlBufferObject& operator=(const GlBufferObject&) = delete;

    // The name in the context that context stands for, holding every byte of buffer. When bytes
    // go up it is left bound to GL_COPY_WRITE_BUFFER, which no draw state depends on.
    GLuint Prepare(const std::shared_ptr<int>& context, const Buffer& buffer);
    // An unlock of buffer: the range goes up while the context lives.
    void Send(const Buffer& buffer, uint32_t offset, uint32_t size, uint32_t flags);
    GLuint GetName() const { return mName; }
    // Counts the buffer names given back; a name reused after that may stand for another buffer.
    static uint32_t GetDeletions() { return sDeletions; }

private:
    GLuint mName = 0;
    std::weak_ptr<int> mContext;
    bool mbDynamic;
    bool mbStale = true; // the name lacks some bytes
};

// A vertex or index buffer of GlDevice.
template <class Base>
class GlBuffer final : public Base {
public:
    // The arguments of Base's constructor follow the context.
    template <class... Arguments>
    explicit GlBuffer(std::weak_ptr<int> context, Arguments... arguments)
        : Base(arguments...), mObject(std::move(context), (this->GetUsage() & Usage::kDynamic) != 0)
    {
    }
    GLuint Prepare(const std::shared_ptr<int>& context) { return mObject.Prepare(context, *this); }
    GLuint GetName() const { return mObject.GetName(); }

protected:
    void OnUnlock(uint32_t offset, uint32_t size, uint32_t flags) override { mObject.Send(*this, offset, size, flags); }

private:
    GlBufferObject mObject;
};

using GlVertexBuffer = GlBuffer<VertexBuffer>;
using GlIndexBuffer = GlBuffer<IndexBuffer>;

} // namespace gfx
