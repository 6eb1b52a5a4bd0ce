/*
 * Stores, copies, resizes, streams and blends one heap block of vertex bytes. Sizes go through
 * ByteCountOf before anything is allocated, so a bad count is caught as a number and not as a
 * failed copy. The four blending methods share one path: PrepareBlend settles how many vertices
 * take part, and Blend combines them in place, float by float. The reference count is left to the
 * holders; nothing here raises or lowers it.
 */
#include "animation/ZarnVertexSampleDataBase.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// n × size when both are sane and the product fits an int; -1 otherwise.
int64_t ByteCountOf(int32_t n, int32_t size)
{
    // Widening to 64 bits before multiplying keeps the product exact: 200,000,000 vertices of 12
    // bytes make 2,400,000,000, above the int limit, so the answer is -1. Callers rely on -1 being
    // distinct from 0, which is a valid empty block.
    if (n < 0 || size < 0)
        return -1;
    const int64_t bytes = int64_t(n) * int64_t(size);
    return bytes > std::numeric_limits<int32_t>::max() ? -1 : bytes;
}

// Float arithmetic stays single precision: every product and sum is rounded to float.
void Renormalise(float* v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Normals that cancel out leave a vector of almost no length; it is kept as it is, because
    // scaling by its inverse would give huge or infinite values. Otherwise (0, 3, 4) has length 5
    // and becomes (0, 0.6, 0.8).
    if (length >= 1e-20f) {
        const float inverse = 1.0f / length;
        v[0] *= inverse;
        v[1] *= inverse;
        v[2] *= inverse;
    }
}

} // namespace

ZarnVertexSampleDataBase::ZarnVertexSampleDataBase(const ZarnVertexSampleDataBase& other)
    : mNumVerts(other.mNumVerts), mVertSize(other.mVertSize)
{
    const uint32_t bytes = other.GetByteCount();
    if (bytes != 0) {
        mpData = static_cast<uint8_t*>(GetHeap().Alloc(bytes));
        // When the allocation fails the copy becomes an empty block, so it does not claim vertices
        // whose bytes were not copied.
        if (mpData != nullptr)
            std::memcpy(mpData, other.mpData, bytes);
        else
            mNumVerts = 0;
    }
}

ZarnVertexSampleDataBase::~ZarnVertexSampleDataBase() { FreeData(); }

// The count is left alone, so a caller that goes on using the block must set mNumVerts itself.
// Clearing the pointer makes a second call harmless.
void ZarnVertexSampleDataBase::FreeData()
{
    if (mpData != nullptr)
        GetHeap().Free(mpData);
    mpData = nullptr;
}

// Folds an invalid size and missing data into 0. Serialize and Resize call ByteCountOf directly
// because they must tell an invalid size from an empty one.
uint32_t ZarnVertexSampleDataBase::GetByteCount() const
{
    const int64_t bytes = ByteCountOf(mNumVerts, mVertSize);
    return mpData != nullptr && bytes > 0 ? uint32_t(bytes) : 0;
}

bool ZarnVertexSampleDataBase::operator==(const ZarnVertexSampleDataBase& other) const
{
    if (mNumVerts != other.mNumVerts || mVertSize != other.mVertSize)
        return false;
    const uint32_t bytes = GetByteCount();
    // Equal counts and sizes can still differ here when just one block has data; the test keeps
    // memcmp from being given a null pointer.
    if (bytes != other.GetByteCount())
        return false;
    // Compares bits, not float values, so 0.0 and -0.0 count as different.
    return bytes == 0 || std::memcmp(mpData, other.mpData, bytes) == 0;
}

bool ZarnVertexSampleDataBase::Serialize(MetaStream& stream)
{
    const bool reading = stream.GetMode() == MetaStream::eMode_Read;
    if (reading) {
        // The old bytes go before the members are read, since the incoming count and size would no
        // longer describe them.
        FreeData();
        mNumVerts = 0;
    }
    MetaClassDescription* description = GetMetaClassDescription<ZarnVertexSampleDataBase>();
    // Handles the two described members only; the bytes are not a member and follow separately
    // below. The default operation is called directly, because the specialised one installed for
    // this type leads back to this method.
    if (Meta::MetaOperation_SerializeDefault(this, description, nullptr, &stream) == eMetaOp_Fail) {
        if (reading)
            mNumVerts = 0;
        return false;
    }
    const int64_t bytes = ByteCountOf(mNumVerts, mVertSize);
    if (!reading) {
        if (bytes < 0 || (bytes > 0 && mpData == nullptr))
            return false;
        return bytes == 0 || stream.WriteData(mpData, int(bytes)) == int(bytes);
    }
    // Checked before allocating, so a corrupt count cannot ask for a huge buffer: 1,000 vertices
    // of 12 bytes need 12,000 bytes and are refused when 5,000 are left.
    if (bytes < 0 || bytes > stream.GetRemainingBytes()) {
        ConsoleLine(0, nullptr) << "Vertex sample in \"" << stream.GetFileName() << "\": " << mNumVerts
                                << " vertices of " << mVertSize << " bytes do not fit the data left";
        stream.MarkUnusable("a vertex sample claims more data than is left");
        mNumVerts = 0;
        return false;
    }
    if (bytes == 0)
        return true;
    mpData = static_cast<uint8_t*>(GetHeap().Alloc(uint32_t(bytes)));
    // A short read is treated like a failed allocation: the partly filled buffer is freed and the
    // block ends empty.
    if (mpData == nullptr || stream.ReadData(mpData, int(bytes)) != int(bytes)) {
        FreeData();
        mNumVerts = 0;
        return false;
    }
    return true;
}

bool ZarnVertexSampleDataBase::Resize(int32_t n)
{
    if (n == mNumVerts)
        return true;
    const int64_t bytes = ByteCountOf(n, mVertSize);
    if (bytes < 0) {
        ConsoleLine(0, nullptr) << "Vertex sample: cannot hold " << n << " vertices of " << mVertSize << " bytes";
        return false;
    }
    // The new buffer is complete before the old one is freed, so a failed allocation leaves the
    // block unchanged. Growing from 4 to 6 vertices of 12 bytes zeroes 72 bytes and copies 48 over
    // them, leaving the last two vertices zero. For n = 0 the pointer stays null.
    uint8_t* data = nullptr;
    if (bytes > 0) {
        data = static_cast<uint8_t*>(GetHeap().Alloc(uint32_t(bytes)));
        if (data == nullptr)
            return false;
        std::memset(data, 0, size_t(bytes));
        const int32_t kept = n < mNumVerts ? n : mNumVerts;
        if (kept > 0 && mpData != nullptr)
            std::memcpy(data, mpData, size_t(kept) * size_t(mVertSize));
    }
    FreeData();
    mpData = data;
    mNumVerts = n;
    return true;
}

int32_t ZarnVertexSampleDataBase::PrepareBlend(const ZarnVertexSampleDataBase& other)
{
    if (mVertSize != kVertexSize || other.mVertSize != kVertexSize) {
        ConsoleLine(0, nullptr) << "Vertex sample: vertices of " << (mVertSize != kVertexSize ? mVertSize : other.mVertSize)
                                << " bytes cannot be blended";
        return -1;
    }
    // An empty block blends as if it held zero vertices: against 100 vertices it grows to 100, and
    // a position lerp by 0.25 then gives a quarter of each of other's coordinates. Two filled
    // blocks of 80 and 100 blend just 80, and the rest stay untouched.
    if (mNumVerts == 0 && other.mNumVerts > 0 && !Resize(other.mNumVerts))
        return -1;
    const int32_t n = mNumVerts < other.mNumVerts ? mNumVerts : other.mNumVerts;
    // Missing bytes on either side give 0, not -1: the blend succeeds without touching a vertex,
    // and the loop in Blend never follows a null pointer.
    return mpData != nullptr && other.mpData != nullptr ? n : 0;
}

// Works in place, with p and q stepping one vertex at a time. Renormalising waits until all three
// components are combined, because the length depends on each of them.
template <class Combine>
bool ZarnVertexSampleDataBase::Blend(const ZarnVertexSampleDataBase& other, bool normals, Combine combine)
{
    const int32_t n = PrepareBlend(other);
    if (n < 0)
        return false;
    float* p = GetFloats();
    const float* q = other.GetFloats();
    for (int32_t i = 0; i < n; ++i, p += 3, q += 3) {
        p[0] = combine(p[0], q[0]);
        p[1] = combine(p[1], q[1]);
        p[2] = combine(p[2], q[2]);
        if (normals)
            Renormalise(p);
    }
    return true;
}

// t is not clamped: 0 keeps p, 1 reaches q, and values outside that range extrapolate. From 2
// toward 6 by 0.25 gives 3.
bool ZarnVertexSampleDataBase::LerpPositions(const ZarnVertexSampleDataBase& other, float t)
{
    return Blend(other, false, [t](float p, float q) { return p + (q - p) * t; });
}

bool ZarnVertexSampleDataBase::LerpNormals(const ZarnVertexSampleDataBase& other, float t)
{
    return Blend(other, true, [t](float p, float q) { return p + (q - p) * t; });
}

bool ZarnVertexSampleDataBase::AddWeightedPositions(const ZarnVertexSampleDataBase& other, float w)
{
    return Blend(other, false, [w](float p, float q) { return p + q * w; });
}

// Each call renormalises its result, so adding several normals one after another depends on their
// order, unlike adding positions before rounding.
bool ZarnVertexSampleDataBase::AddWeightedNormals(const ZarnVertexSampleDataBase& other, float w)
{
    return Blend(other, true, [w](float p, float q) { return p + q * w; });
}

int ZarnVertexSampleDataBase::MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                      void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    return static_cast<ZarnVertexSampleDataBase*>(object)->Serialize(*static_cast<MetaStream*>(userData))
               ? eMetaOp_Succeed
               : eMetaOp_Fail;
}

namespace {

// Ends in the class's own operator delete, which returns the memory to the engine heap.
void DeleteBlock(void* object)
{
    delete static_cast<ZarnVertexSampleDataBase*>(object);
}
// Runs the destructor alone, which frees the vertex bytes; the storage of the object itself
// remains the caller's.
void DestroyBlock(void* object)
{
    static_cast<ZarnVertexSampleDataBase*>(object)->~ZarnVertexSampleDataBase();
}

} // namespace

const MetaClassOperations* MetaType<ZarnVertexSampleDataBase>::GetObjectOperations()
{
    // The base is abstract to the type system: nothing is made through it.
    static constexpr MetaClassOperations sOperations{
        nullptr, &DeleteBlock, [](void*) {}, [](void*, const void*) {}, &DestroyBlock, nullptr};
    return &sOperations;
}

void MetaType<ZarnVertexSampleDataBase>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sNumVerts, sVertSize;
    Meta::InitMember(sNumVerts, "mNumVerts", Meta::OffsetIn(&ZarnVertexSampleDataBase::mNumVerts), 0,
                     &GetMetaClassDescription<int32_t>);
    Meta::InitMember(sVertSize, "mVertSize", Meta::OffsetIn(&ZarnVertexSampleDataBase::mVertSize), 0,
                     &GetMetaClassDescription<int32_t>);
    d.AddMember(&sNumVerts);
    d.AddMember(&sVertSize);
    static MetaOperationDescription sSerialize = {eMetaOp_Serialize, &ZarnVertexSampleDataBase::MetaOperation_Serialize,
                                                  nullptr};
    d.InstallSpecializedMetaOperation(&sSerialize);
}
