#include "gfx/GlBuffer.h"

namespace gfx {

GlBufferObject::~GlBufferObject()
{
    // Without its context the name went with it.
    if (mName != 0 && !mContext.expired()) {
        glDeleteBuffers(1, &mName);
        ++sDeletions;
    }
}

GLuint GlBufferObject::Prepare(const std::shared_ptr<int>& context, const Buffer& buffer)
{
    // Called for every stream of every draw: the usual case (a name of this context holding every
    // byte) compares owners, which takes no reference to the context, and makes no OpenGL call. The
    // weak reference keeps the context's control block, so a later context cannot share its owner.
    const bool sameContext = !mContext.owner_before(context) && !context.owner_before(mContext);
    if (mName != 0 && sameContext && !mbStale)
        return mName;
    if (mName != 0 && !sameContext) {
        if (!mContext.expired()) {
            glDeleteBuffers(1, &mName);
            ++sDeletions;
        }
        mName = 0;
    }
    if (mName == 0) {
        glGenBuffers(1, &mName);
        mContext = context;
        mbStale = true;
    }
    // A new store each time: the driver need not wait for draws still reading the old one.
    glBindBuffer(GL_COPY_WRITE_BUFFER, mName);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(buffer.GetLength()), buffer.GetData(),
                 mbDynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    mbStale = false;
    return mName;
}

void GlBufferObject::Send(const Buffer& buffer, uint32_t offset, uint32_t size, uint32_t flags)
{
    if (flags & LockFlag::kReadOnly)
        return;
    // The common case first, without taking a reference to the context.
    if (mName != 0 && !mbStale && !(flags & LockFlag::kDiscard) && !mContext.expired()) {
        glBindBuffer(GL_COPY_WRITE_BUFFER, mName);
        glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(offset), GLsizeiptr(size), buffer.GetData() + offset);
        return;
    }
    mbStale = true;
    if (const std::shared_ptr<int> context = mContext.lock())
        Prepare(context, buffer);
}

} // namespace gfx
