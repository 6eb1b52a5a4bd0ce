#pragma once
// The triangle indices of a mesh: a device index buffer of mNumIndicies indices of 16 bits
// (mFormat 101) or 32 bits (any other format; 102 is the other one a device takes), its lock
// state and the values a mesh file stores with it. Copies share one counted device buffer.
// In a file the indices follow the members, raw or in the compressed index form.
//
// Failures leave the buffer without a device buffer, or unlocked, with one line on "Render".
// Main thread only.

#include "foundation/Flags.h"

#include <cstdint>

class MetaStream;
class MetaClassDescription;
struct MetaMemberDescription;

namespace gfx {
class IndexBuffer;
}

template <class T>
struct MetaType;

class ZarnIndexBuffer {
public:
    // mFlags: the indices are stored compressed in the mesh file.
    static constexpr int32_t kCompressed = 0x1;
    static constexpr int32_t kFormatIndex16 = 101;
    static constexpr int32_t kFormatIndex32 = 102;

    ZarnIndexBuffer() = default;
    // Shares other's device buffer (see operator=).
    ZarnIndexBuffer(const ZarnIndexBuffer& other) { *this = other; }
    // Releases this buffer's device buffer, then takes other's format and counts and shares its
    // device buffer. The copy starts unlocked; mFlags is not copied.
    ZarnIndexBuffer& operator=(const ZarnIndexBuffer& other);
    ~ZarnIndexBuffer() { Release(); }

    // Releases any device buffer, keeps the values and, for numIndices > 0, makes a write-only
    // device buffer in system memory. False, with a line, when the device refused or the sizes
    // cannot be made.
    bool Create(int32_t numIndices, int32_t format);
    // True while locked; a nested Lock is ended by one Unlock.
    bool Lock();
    bool Unlock();
    // Index i of the locked data (16-bit ones zero-extended); 0 outside the buffer or unlocked.
    int32_t GetIndex(int32_t i) const;
    // Stores value as 16 or 32 bits at i of the locked data; nothing outside the buffer.
    void SetIndex(int32_t i, int32_t value);
    // Lets go of the device buffer (unlocking it first); format and counts become 0.
    void Release();

    bool IsCompressed() const { return (mFlags.mFlags & kCompressed) != 0; }
    // Only a buffer with indices changes.
    void SetCompressed(bool on);

    // The members and the indices, by the stream's mode. Reading ignores a stored locked flag,
    // creates the buffer and fills it (a device that refuses leaves it empty and the indices are
    // stepped over); damaged counts or data fail it with a line. Writing a buffer marked
    // compressed encodes it, or, when its indices cannot be encoded, writes them raw with the bit
    // clear in the file.
    bool Serialize(MetaStream& stream);

    gfx::IndexBuffer* GetD3DIndexBuffer() const { return mpD3DIndexBuffer; }
    uint8_t* GetLockedData() const { return mpLockedData; }

    bool mbLocked = false;
    int32_t mFormat = kFormatIndex16;
    int32_t mNumIndicies = 0;
    int32_t mIndexSize = 0;
    uint8_t* mpLockedData = nullptr;
    Flags mFlags;
    gfx::IndexBuffer* mpD3DIndexBuffer = nullptr;

    static int MetaOperation_Serialize(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                       void* userData);

private:
    bool ReadIndices(MetaStream& stream);
    bool WriteIndices(MetaStream& stream);
};

template <>
struct MetaType<ZarnIndexBuffer> {
    static const char* TypeInfoName() { return "class ZarnIndexBuffer"; }
    static void InitMetaDescription(MetaClassDescription& description);
};
