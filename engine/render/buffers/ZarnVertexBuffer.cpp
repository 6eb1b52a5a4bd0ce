// ZarnVertexBuffer: the device buffer's life and locks, the raw and compressed element data, and
// the type description.

#include "render/buffers/ZarnVertexBuffer.h"

#include "render/buffers/BufferDevice.h"
#include "render/buffers/CompressedStream.h"

#include "foundation/ConsoleLine.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaType.h"
#include "meta/MetaTypeRegistration.h"

#include "gfx/Device.h"

#include <cstring>
#include <iterator>
#include <vector>

// Moves a vertex stream between a mesh file and a device buffer. On reading, SerializeStream runs
// MetaOperation_Serialize, which loads the counts, checks them and calls Create, and then fills
// the buffer through SerializeData or the compressed decoder. On writing it encodes first, because
// the compressed bit stored with the members must tell what follows them; mbWritingEncoded carries
// that outcome to the operation. Lock and Unlock share mbLocked and mpLockedData, and element
// copies go through that address. Create stores the requested values before it can fail, so a
// refused buffer still knows how many file bytes to step over.
bool ZarnVertexBuffer::Create(int32_t numVerts, int32_t vertSize, int32_t type, int32_t dynamic)
{
    Release();
    mType = type;
    mNumVerts = numVerts;
    mVertSize = vertSize;
    mDynamic = dynamic;
    // Zero elements is a valid empty stream and succeeds without a device buffer; a negative count
    // fails.
    if (numVerts <= 0)
        return numVerts == 0;
    // The product is taken in 64 bits: 65536 elements of 65536 bytes would wrap to 0 in 32 bits
    // and pass the limit below.
    const int64_t bytes = GetByteCount();
    if (vertSize <= 0 || bytes > int64_t(gfx::kMaxBufferLength)) {
        ConsoleLine(0, "Render") << "ZarnVertexBuffer::Create: " << numVerts << " elements of " << vertSize
                                 << " bytes cannot be made";
        return false;
    }
    gfx::Device* device = BufferDevice::Get("ZarnVertexBuffer::Create");
    if (device == nullptr)
        return false;
    // Exactly 1 asks for a dynamic buffer; any other value gives a managed one.
    const bool isDynamic = dynamic == 1;
    const uint32_t usage =
        BufferDevice::UsageFor(gfx::Usage::kWriteOnly | (isDynamic ? uint32_t(gfx::Usage::kDynamic) : 0u));
    const gfx::Result result = device->CreateVertexBuffer(uint32_t(bytes), usage,
                                                          isDynamic ? gfx::Pool::kDefault : gfx::Pool::kManaged,
                                                          &mpD3DVertexBuffer);
    if (result != gfx::Result::kOk) {
        // Release and SerializeData take a non-null pointer as a live buffer, so a refusal must
        // leave it null.
        mpD3DVertexBuffer = nullptr;
        ConsoleLine(0, "Render") << "ZarnVertexBuffer::Create: the device refused a buffer of " << bytes
                                 << " bytes (" << gfx::ResultName(result) << ")";
        return false;
    }
    return true;
}

bool ZarnVertexBuffer::Lock(int32_t discard)
{
    // Without the discard flag the old contents stay, which the callers here that read or partly
    // overwrite the data depend on.
    const uint32_t flags = discard == 1 ? uint32_t(gfx::LockFlag::kDiscard) : 0u;
    return BufferDevice::Lock(mpD3DVertexBuffer, mbLocked, mpLockedData, flags, "ZarnVertexBuffer::Lock");
}

bool ZarnVertexBuffer::Unlock()
{
    return BufferDevice::Unlock(mpD3DVertexBuffer, mbLocked, mpLockedData);
}

const uint8_t* ZarnVertexBuffer::GetElementsForReading() const
{
    return mpD3DVertexBuffer != nullptr ? mpD3DVertexBuffer->GetData() : nullptr;
}

void ZarnVertexBuffer::SetVertex(int32_t index, const void* source)
{
    // Outside a lock there is no address to write to, so the call does nothing. The source must
    // hold at least mVertSize bytes.
    if (mpLockedData == nullptr || index < 0 || index >= mNumVerts || source == nullptr)
        return;
    // Both factors are widened before multiplying, so the offset cannot overflow 32 bits; element
    // 3 of 32 bytes starts at byte 96.
    std::memcpy(mpLockedData + size_t(index) * size_t(mVertSize), source, size_t(mVertSize));
}

bool ZarnVertexBuffer::CopyFrom(ZarnVertexBuffer& other, int32_t count)
{
    // The count is in elements of this buffer's size, and the same number of bytes is taken from
    // the other one: 10 elements of 12 bytes move 120 bytes, with no conversion between layouts.
    const int64_t bytes = int64_t(count) * int64_t(mVertSize);
    const bool fits = count >= 0 && bytes <= GetByteCount() && bytes <= other.GetByteCount();
    if (!fits)
        ConsoleLine(0, "Render") << "ZarnVertexBuffer::CopyFrom: " << count << " elements of " << mVertSize
                                 << " bytes do not fit both buffers; nothing copied";
    // A count of 0 still locks both buffers and succeeds if they lock, though nothing moves.
    const bool locked = fits && Lock(0) && other.Lock(0);
    if (locked && bytes > 0)
        std::memmove(mpLockedData, other.mpLockedData, size_t(bytes));
    // Both are unlocked on every path, so a lock the caller held before the call is ended too.
    Unlock();
    other.Unlock();
    return locked;
}

int32_t ZarnVertexBuffer::Release()
{
    if (mpD3DVertexBuffer == nullptr)
        return 0;
    // A locked buffer's data address would outlive it otherwise.
    if (mbLocked)
        mpD3DVertexBuffer->Unlock();
    mbLocked = false;
    mpLockedData = nullptr;
    // The pointer is dropped whatever count comes back, since this object has given up its own
    // reference even if others remain.
    const uint32_t left = mpD3DVertexBuffer->Release();
    mpD3DVertexBuffer = nullptr;
    return int32_t(left);
}

void ZarnVertexBuffer::SetCompressed(bool on)
{
    // An empty stream has no data to encode, so its bit stays as it was.
    if (mNumVerts <= 0)
        return;
    if (on)
        mFlags.Set(kCompressed);
    else
        mFlags.Clear(kCompressed);
}

bool ZarnVertexBuffer::SerializeData(MetaStream& stream)
{
    const int64_t bytes = GetByteCount();
    const bool reading = stream.GetMode() == MetaStream::eMode_Read;
    if (bytes < 1 || mpD3DVertexBuffer == nullptr) {
        // The bytes are stepped over all the same, so the streams after this one still read.
        if (reading && bytes > 0 && bytes <= stream.GetRemainingBytes())
            stream.Advance(int(bytes));
        // Only a stream of zero bytes counts as fully moved; a missing device buffer gives false
        // even when its bytes were stepped over.
        return bytes == 0;
    }
    if (!Lock(0))
        return false;
    const int moved = stream.Serialize(mpLockedData, int(bytes));
    Unlock();
    return moved == int(bytes);
}

bool ZarnVertexBuffer::SerializeStream(MetaStream& stream, CompressedStreamForm form,
                                       const CompressedStream::ReferenceAngles* references)
{
    // The references travel through the untyped context pointer. The const removed for the trip is
    // put back here, so nothing writes through it.
    const ReferenceSource given = [](void* context) {
        return static_cast<const CompressedStream::ReferenceAngles*>(context);
    };
    return SerializeStream(stream, form, given, const_cast<CompressedStream::ReferenceAngles*>(references));
}

bool ZarnVertexBuffer::SerializeStream(MetaStream& stream, CompressedStreamForm form, ReferenceSource source,
                                       void* context)
{
    // Asking is put off until the call that needs the answer, so raw streams never pay for it. The
    // source then runs while this buffer is locked.
    const auto references = [&]() { return source != nullptr ? source(context) : nullptr; };
    MetaClassDescription* description = GetMetaClassDescription<ZarnVertexBuffer>();
    if (stream.GetMode() == MetaStream::eMode_Read) {
        // The members must come first: they give the element count and size, create the buffer and
        // set the bit that picks the raw or compressed path below.
        if (MetaOperation_Serialize(this, description, nullptr, &stream) == eMetaOp_Fail)
            return false;
        if (!IsCompressed())
            return SerializeData(stream);
        const bool locked = Lock(0);
        // If the lock failed, the decoder still runs with a null address and the stored counts,
        // because the length of compressed data does not follow from GetByteCount as it does for
        // raw data.
        const CompressedStream::Target target{locked ? mpLockedData : nullptr, mNumVerts, mVertSize};
        const bool decoded = CompressedStream::Read(form, stream, target, references());
        Unlock();
        return decoded;
    }

    std::vector<uint8_t> encoded;
    if (IsCompressed()) {
        // Without a form there is nothing to encode with, so the buffer is not locked and the
        // references are not asked for.
        const bool locked = form != CompressedStreamForm::kNone && Lock(0);
        const CompressedStream::ElementView elements{mpLockedData, mNumVerts, mVertSize};
        const bool ok = locked && CompressedStream::Encode(form, elements, references(), encoded);
        Unlock();
        if (!ok) {
            // A failed encoding may leave partial output, and an empty vector is what selects the
            // raw path from here on.
            encoded.clear();
            ConsoleLine(2, "Render") << "\"" << stream.GetFileName() << "\": a stream of " << mNumVerts
                                     << " elements cannot be stored as compressed "
                                     << CompressedStream::FormName(form) << "; it is stored raw";
        }
    }
    // Set just around the member write, so a serialize operation started from elsewhere finds it
    // false and stores the bit clear.
    mbWritingEncoded = !encoded.empty();
    const bool members = MetaOperation_Serialize(this, description, nullptr, &stream) != eMetaOp_Fail;
    mbWritingEncoded = false;
    if (!members)
        return false;
    if (encoded.empty())
        return SerializeData(stream);
    return stream.WriteData(encoded.data(), int(encoded.size())) == int(encoded.size());
}

// ---- Type description ----

int ZarnVertexBuffer::MetaOperation_Serialize(void* object, MetaClassDescription* description,
                                              MetaMemberDescription*, void* userData)
{
    auto* buffer = static_cast<ZarnVertexBuffer*>(object);
    auto* stream = static_cast<MetaStream*>(userData);
    if (buffer == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    if (stream->GetMode() != MetaStream::eMode_Read) {
        // Only encoded data may follow members that say so; anything else is written raw.
        const Flags kept = buffer->mFlags;
        if (!buffer->mbWritingEncoded)
            buffer->mFlags.Clear(kCompressed);
        const int result = Meta::MetaOperation_SerializeDefault(object, description, nullptr, userData);
        buffer->mFlags = kept;
        return result == eMetaOp_Fail || stream->IsFailed() ? eMetaOp_Fail : eMetaOp_Succeed;
    }
    if (Meta::MetaOperation_SerializeDefault(object, description, nullptr, userData) == eMetaOp_Fail ||
        stream->IsFailed()) {
        ConsoleLine(0, "Render") << "\"" << stream->GetFileName() << "\": a vertex buffer's members cannot be read";
        return eMetaOp_Fail;
    }
    // The counts come from the file, so they are checked before Create allocates by them. The last
    // argument says whether the data is raw, since only then is count times size the number of
    // bytes that follow.
    if (!BufferDevice::CheckStoredSize(*stream, "vertex buffer", buffer->mNumVerts, buffer->mVertSize,
                                       !buffer->IsCompressed()))
        return eMetaOp_Fail;
    // A buffer from a file is managed, whatever it was when written; one the device refused
    // reads as an empty stream.
    buffer->Create(buffer->mNumVerts, buffer->mVertSize, buffer->mType, 0);
    return eMetaOp_Succeed;
}

namespace {

void ConstructEmpty(void* memory)
{
    new (memory) ZarnVertexBuffer();
}

// A copy through the description starts empty: device buffers are not shared between streams.
void CopyConstructEmpty(void* memory, const void*)
{
    new (memory) ZarnVertexBuffer();
}

} // namespace

const MetaClassOperations* MetaType<ZarnVertexBuffer>::GetObjectOperations()
{
    // The type cannot be copied, so the construct and copy entries are the two functions above;
    // the rest are the generic ones.
    static constexpr MetaClassOperations sOperations{&MetaDetail::NewObject<ZarnVertexBuffer>,
                                                     &MetaDetail::DeleteObject<ZarnVertexBuffer>,
                                                     &ConstructEmpty,
                                                     &CopyConstructEmpty,
                                                     &MetaDetail::DestroyObject<ZarnVertexBuffer>,
                                                     nullptr};
    return &sOperations;
}

void MetaType<ZarnVertexBuffer>::InitMetaDescription(MetaClassDescription& d)
{
    using Meta::OffsetIn;
    // Static, because the description keeps the addresses of these entries. The lock state,
    // mDynamic and the device pointer are not described, so the default serialization leaves them
    // out.
    static MetaMemberDescription sMembers[4];
    Meta::InitMember(sMembers[0], "mNumVerts", OffsetIn(&ZarnVertexBuffer::mNumVerts), 0, &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[1], "mVertSize", OffsetIn(&ZarnVertexBuffer::mVertSize), 0, &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[2], "mType", OffsetIn(&ZarnVertexBuffer::mType), 0, &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[3], "mFlags", OffsetIn(&ZarnVertexBuffer::mFlags), 0, &GetMetaClassDescription<Flags>);
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
    // Replaces the default serialize operation for this type; the replacement calls that default
    // itself for the members.
    static MetaOperationDescription sSerialize{eMetaOp_Serialize, &ZarnVertexBuffer::MetaOperation_Serialize, nullptr};
    d.InstallSpecializedMetaOperation(&sSerialize);
}

namespace {

void RegisterVertexBufferType()
{
    GetMetaClassDescription<ZarnVertexBuffer>();
}

// Constructed during static initialization, which hands over the function that builds the
// description.
MetaTypeRegistration sVertexBufferType(MetaTypeGroup::Further, &RegisterVertexBufferType);

} // namespace
