#pragma once
// A block of vertex data that vertex-animation keys share: a count of vertices, the bytes per
// vertex and the bytes themselves. Samples hold it by a plain counted reference and copy it
// before they change it. The arithmetic treats a vertex as three floats, so only blocks of
// 12-byte vertices blend; others are kept and stored faithfully. Main thread only.

#include "meta/MetaType.h"

#include <cstddef>
#include <cstdint>

class MetaStream;

class ZarnVertexSampleDataBase {
public:
    // Bytes per vertex of every block the engine makes: x, y, z.
    static constexpr int32_t kVertexSize = 12;

    ZarnVertexSampleDataBase() = default;
    // A new block with count 0 and its own copy of the bytes.
    ZarnVertexSampleDataBase(const ZarnVertexSampleDataBase& other);
    ZarnVertexSampleDataBase& operator=(const ZarnVertexSampleDataBase&) = delete;
    virtual ~ZarnVertexSampleDataBase();

    // Same vertex count and size and the same bytes.
    bool operator==(const ZarnVertexSampleDataBase& other) const;

    // Blocks live on the engine heap.
    static void* operator new(size_t size) { return GetHeap().Alloc(uint32_t(size)); }
    static void operator delete(void* block) { GetHeap().Free(block); }

    // "mNumVerts" and "mVertSize" member-wise, then the bytes. Reading replaces what the block
    // held; a count or size that is negative, overflows or asks for more bytes than are left
    // fails with a console line and leaves the block empty, having allocated nothing.
    bool Serialize(MetaStream& stream);
    // n vertices: the first min(n, old count) kept, the rest zero-filled. False (one console
    // line) for a negative n or a size that cannot be held.
    bool Resize(int32_t n);

    // Each moves or adds over the first min(count, other's count) vertices; an empty block first
    // takes the other's count (zero-filled). Blocks whose vertices are not three floats are not
    // blended (one console line, false). The normal forms keep touched vertices at unit length.
    bool LerpPositions(const ZarnVertexSampleDataBase& other, float t);
    bool LerpNormals(const ZarnVertexSampleDataBase& other, float t);
    bool AddWeightedPositions(const ZarnVertexSampleDataBase& other, float w);
    bool AddWeightedNormals(const ZarnVertexSampleDataBase& other, float w);

    float* GetFloats() { return reinterpret_cast<float*>(mpData); }
    const float* GetFloats() const { return reinterpret_cast<const float*>(mpData); }
    // Bytes of vertex data (0 without data).
    uint32_t GetByteCount() const;
    // The bytes of vertex i; null for an index outside the block, or a block without data.
    uint8_t* GetSampleAddress(int32_t i) const
    {
        if (mpData == nullptr || i < 0 || i >= mNumVerts || mVertSize <= 0)
            return nullptr;
        return mpData + size_t(i) * size_t(mVertSize);
    }

    static int MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData);

    int32_t mRefCount = 0;
    int32_t mNumVerts = 0;
    int32_t mVertSize = kVertexSize;
    uint8_t* mpData = nullptr;

private:
    // Common leading vertices with other, after an empty block took other's count; -1 when the
    // two cannot be blended.
    int32_t PrepareBlend(const ZarnVertexSampleDataBase& other);
    // combine(p, q) for each float of the common vertices, renormalising each vertex for normals.
    template <class Combine>
    bool Blend(const ZarnVertexSampleDataBase& other, bool normals, Combine combine);
    void FreeData();
};

template <>
struct MetaType<ZarnVertexSampleDataBase> {
    static const char* TypeInfoName() { return "class ZarnVertexSampleDataBase"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
