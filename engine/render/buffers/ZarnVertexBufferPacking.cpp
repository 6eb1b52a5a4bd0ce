// Packing a position stream into 256 octree cells, and the stored sizes of packed streams.
#include "render/buffers/VertexOctree.h"
#include "render/buffers/ZarnVertexBuffer.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "foundation/String.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The positions of the buffer, read under a lock; false, with a line, when it has none.
bool ReadPositions(ZarnVertexBuffer& buffer, std::vector<Vector3>& positions)
{
    // A position is three floats of 4 bytes at the start of an element, so anything under 12 bytes
    // cannot hold one.
    if (buffer.mNumVerts <= 0 || buffer.mVertSize < 12) {
        ConsoleLine(0, "Render") << "ZarnVertexBuffer: " << buffer.mNumVerts << " elements of " << buffer.mVertSize
                                 << " bytes hold no positions to pack";
        return false;
    }
    if (!buffer.Lock(0))
        return false;
    positions.resize(size_t(buffer.mNumVerts));
    for (int32_t i = 0; i < buffer.mNumVerts; ++i)
        std::memcpy(&positions[size_t(i)], buffer.GetLockedData() + size_t(i) * size_t(buffer.mVertSize), 12);
    // This ends a lock the caller held as well, because locks do not count.
    buffer.Unlock();
    return true;
}

// The reduction's completion line; the displacement in whole millimetres.
int32_t ReportDisplacement(float metres)
{
    ConsoleLine(3, "Render") << "Complete: Maxmimum vertex displacement = " << double(metres * 1000.0f) << "mm";
    // The fraction is cut off, not rounded: 0.0029 metres is logged as about 2.9mm but returned as
    // 2, so it passes a limit of 2 in CanCompress.
    return int32_t(metres * 1000.0f);
}

}  // namespace

void* ZarnVertexBuffer::CompressPositions(int32_t& outSize)
{
    // Cleared first, so every early return reports no bytes together with its null.
    outSize = 0;
    std::vector<Vector3> positions;
    if (!ReadPositions(*this, positions))
        return nullptr;
    const VertexOctree::Result packed = VertexOctree::Pack(positions.data(), int32_t(positions.size()));
    ReportDisplacement(packed.mDisplacement);
    // The stored form takes 4 bytes a vertex plus 6144: 1000 vertices make 10144 bytes, against
    // 12000 for bare 12-byte positions.
    const std::vector<uint8_t> bytes = VertexOctree::Serialize(packed);
    void* block = GetHeap().Alloc(uint32_t(bytes.size()));
    if (block == nullptr) {
        ConsoleLine(0, "Render") << "ZarnVertexBuffer::CompressPositions: no memory for " << int64_t(bytes.size())
                                 << " bytes";
        return nullptr;
    }
    std::memcpy(block, bytes.data(), bytes.size());
    outSize = int32_t(bytes.size());
    // Decoding the finished block, rather than reusing the packing result, gives the buffer
    // exactly the positions a reader of the block will get.
    UnpackPositions(block, outSize);
    return block;
}

bool ZarnVertexBuffer::CanCompress(int32_t maxErrorMM, const String& meshName)
{
    if (maxErrorMM == -1) {
        ConsoleLine(0, "Render") << "Can't compress vertex buffer for mesh:" << meshName.c_str()
                                 << " forced as UNCOMPRESSED";
        return false;
    }
    if (maxErrorMM == 0)
        return true;
    std::vector<Vector3> positions;
    // The count is tested first so that an empty stream is refused without the line ReadPositions
    // would log.
    if (mNumVerts <= 0 || !ReadPositions(*this, positions))
        return false;
    // This is a trial on a copy of the positions: the buffer keeps its values and the result is
    // dropped, so CompressPositions packs again.
    const VertexOctree::Result packed = VertexOctree::Pack(positions.data(), int32_t(positions.size()));
    const int32_t displacement = ReportDisplacement(packed.mDisplacement);
    if (maxErrorMM >= displacement)
        return true;
    ConsoleLine(0, "Render") << "Can't compress vertex buffer for mesh: " << meshName.c_str()
                             << ": maxmimum vertex displacement > than max error " << maxErrorMM << "mm";
    return false;
}

bool ZarnVertexBuffer::UnpackPositions(const void* packed, int64_t size)
{
    std::vector<Vector3> positions;
    // Unpacking goes into a separate vector before any lock, so data that is too short leaves the
    // buffer untouched.
    if (mVertSize < 12 ||
        !VertexOctree::Unpack(static_cast<const uint8_t*>(packed), size, mNumVerts, positions)) {
        ConsoleLine(0, "Render") << "ZarnVertexBuffer::UnpackPositions: " << size << " bytes do not hold "
                                 << mNumVerts << " packed positions";
        return false;
    }
    // A lock the caller already holds is used and left in place; only one taken here is ended.
    const bool wasLocked = mbLocked;
    if (!wasLocked && !Lock(0))
        return false;
    // Only the first 12 bytes of each element are replaced. Whatever follows the position stays,
    // which is why the lock must not discard.
    for (int32_t i = 0; i < mNumVerts; ++i)
        std::memcpy(mpLockedData + size_t(i) * size_t(mVertSize), &positions[size_t(i)], 12);
    if (!wasLocked)
        Unlock();
    return true;
}

int64_t ZarnVertexBuffer::GetPackedSize() const
{
    const int64_t verts = mNumVerts;
    const int64_t raw = verts * int64_t(mVertSize);
    if ((mFlags.mFlags & kCompressed) == 0)
        return raw;
    switch (mType) {
    case 1:
        // The fixed header makes packing larger for small streams: with 12-byte elements, 500
        // vertices would need 8144 bytes packed, so the raw 6000 is returned, while 1000 give
        // 10144 instead of 12000.
        return std::min(4 * verts + VertexOctree::kHeaderBytes, raw);
    case 2:
    case 4:
        // Two bytes an element whatever mVertSize is, so 100 elements give 200.
        return 2 * verts;
    case 3:
        return 4 * verts;
    default:
        return raw;
    }
}
