#pragma once
// One vertex stream of a mesh, or of a stream the renderer fills itself: a device vertex buffer
// of mNumVerts elements of mVertSize bytes, its lock state, and the values a mesh file stores
// with it. Empty (no device buffer), created, or locked; Lock nests (one Unlock ends it).
//
// Failures leave the buffer without a device buffer, or unlocked, with one line on "Render";
// callers treat a missing device buffer as an empty stream. Main thread only.

#include "foundation/Flags.h"

#include <cstdint>

class MetaStream;
class String;
class MetaClassDescription;
struct MetaClassOperations;
struct MetaMemberDescription;

namespace gfx {
class VertexBuffer;
}
namespace CompressedStream {
struct ReferenceAngles;
}
enum class CompressedStreamForm : int32_t;

template <class T>
struct MetaType;

class ZarnVertexBuffer {
public:
    // mFlags: the element data is stored compressed in the mesh file.
    static constexpr int32_t kCompressed = 0x1;

    ZarnVertexBuffer() = default;
    ~ZarnVertexBuffer() { Release(); }
    ZarnVertexBuffer(const ZarnVertexBuffer&) = delete;
    ZarnVertexBuffer& operator=(const ZarnVertexBuffer&) = delete;

    // Releases any device buffer, keeps the values and, for numVerts > 0, makes a device buffer of
    // numVerts * vertSize bytes: write-only and managed, or with dynamic 1 dynamic in the default
    // pool. False, with a line, when the device refused or the sizes cannot be made.
    bool Create(int32_t numVerts, int32_t vertSize, int32_t type, int32_t dynamic);
    // discard 1 lets the old contents go. True while locked.
    bool Lock(int32_t discard);
    // True once unlocked.
    bool Unlock();
    // Copies mVertSize bytes into element index of the locked data; nothing outside the buffer.
    void SetVertex(int32_t index, const void* source);
    // Copies count elements of other into this buffer, locking either where needed, and leaves
    // both unlocked. False (nothing copied) for a count neither buffer holds.
    bool CopyFrom(ZarnVertexBuffer& other, int32_t count);
    // Lets go of the device buffer (unlocking it first); the counts stay, so Create with them
    // makes it again. The device's references left, 0 when there was none.
    int32_t Release();

    bool IsCompressed() const { return (mFlags.mFlags & kCompressed) != 0; }
    // Only a buffer with elements changes.
    void SetCompressed(bool on);

    // The raw element data, read or written by the stream's mode: true when all of it moved.
    bool SerializeData(MetaStream& stream);
    // The members and then the element data as a mesh file holds one stream: raw, or in form when
    // the compressed bit is set. Writing encodes a buffer marked compressed, or, when its values
    // cannot be stored in form, writes it raw with the bit clear in the file. Unit vectors are
    // coded against references (null: none). False, with a line, when reading finds damage.
    bool SerializeStream(MetaStream& stream, CompressedStreamForm form,
                         const CompressedStream::ReferenceAngles* references);
    // The same, with the references asked of source(context) only when compressed data needs
    // them (they cost a pass over the geometry); a null answer means none.
    using ReferenceSource = const CompressedStream::ReferenceAngles* (*)(void* context);
    bool SerializeStream(MetaStream& stream, CompressedStreamForm form, ReferenceSource source, void* context);

    // ---- Position packing into 256 cells (VertexOctree) ----
    // Packs the positions (the first three floats of each element) into a new stream on the engine
    // heap (the caller frees it), of 4 * mNumVerts + 6144 bytes, stored in outSize; then the buffer
    // holds the decoded positions, so what is drawn is what would be stored. Null (outSize 0),
    // with a line, for a buffer without positions.
    void* CompressPositions(int32_t& outSize);
    // Whether the stream may be packed within maxErrorMM millimetres: -1 refuses, 0 accepts
    // without looking, other values measure the packing's displacement.
    bool CanCompress(int32_t maxErrorMM, const String& meshName);
    // Writes each vertex's decoded position into the buffer; false when the stream is too short
    // for mNumVerts vertices or the buffer cannot be written.
    bool UnpackPositions(const void* packed, int64_t size);
    // The bytes the stream takes stored: packed sizes by mType while mFlags bit 0 is set.
    int64_t GetPackedSize() const;

    gfx::VertexBuffer* GetD3DVertexBuffer() const { return mpD3DVertexBuffer; }
    uint8_t* GetLockedData() const { return mpLockedData; }
    // The elements as the device keeps them in memory, for reading without a lock (a lock would
    // send them to the hardware again); null without a device buffer.
    const uint8_t* GetElementsForReading() const;
    int64_t GetByteCount() const { return int64_t(mNumVerts) * int64_t(mVertSize); }

    bool mbLocked = false;
    int32_t mNumVerts = 0;
    int32_t mVertSize = 0;
    uint8_t* mpLockedData = nullptr;
    int32_t mType = 0;
    int32_t mDynamic = 0;
    Flags mFlags;
    gfx::VertexBuffer* mpD3DVertexBuffer = nullptr;

    // The serialize operation: the members; reading then creates the buffer (managed, never
    // dynamic). The compressed bit goes into the file only while SerializeStream writes encoded data.
    static int MetaOperation_Serialize(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                       void* userData);

private:
    bool mbWritingEncoded = false;
};

template <>
struct MetaType<ZarnVertexBuffer> {
    static const char* TypeInfoName() { return "class ZarnVertexBuffer"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& description);
};
