// ZarnIndexBuffer: the shared device buffer, index access, the index data of a mesh file (raw or
// compressed) and the type description.

#include "render/buffers/ZarnIndexBuffer.h"

#include "render/buffers/BufferDevice.h"
#include "render/buffers/CompressedStream.h"

#include "foundation/ByteOrder.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaType.h"
#include "meta/MetaTypeRegistration.h"

#include "gfx/Device.h"

#include <iterator>
#include <vector>

// Shares the other's device buffer instead of copying its indices, so a later change made through
// either one shows in both.
ZarnIndexBuffer& ZarnIndexBuffer::operator=(const ZarnIndexBuffer& other)
{
    // Without this check, Release would drop the very buffer that is about to be taken over.
    if (this == &other)
        return *this;
    Release();
    mFormat = other.mFormat;
    mNumIndicies = other.mNumIndicies;
    mIndexSize = other.mIndexSize;
    // The copy has no data address of its own, so it cannot count as locked.
    mbLocked = false;
    mpLockedData = nullptr;
    mpD3DIndexBuffer = other.mpD3DIndexBuffer;
    // Each copy holds its own reference, which its Release gives back. That is why the old buffer
    // can be released first even when both already share it: the other still holds one.
    if (mpD3DIndexBuffer)
        mpD3DIndexBuffer->AddRef();
    return *this;
}

// The old buffer is gone even if the new one cannot be made. After a failure the format and count
// stay set without a device buffer, a state WriteIndices tests for. Zero indices succeed without
// asking for a device.
bool ZarnIndexBuffer::Create(int32_t numIndices, int32_t format)
{
    Release();
    mFormat = format;
    mNumIndicies = numIndices;
    mIndexSize = format == kFormatIndex16 ? 2 : 4;
    if (numIndices == 0)
        return true;
    // Multiplied in 64 bits: 1,500,000,000 indices of 4 bytes make 6,000,000,000, which 32 bits
    // cannot hold.
    const int64_t bytes = int64_t(numIndices) * mIndexSize;
    if (numIndices < 0 || bytes > int64_t(gfx::kMaxBufferLength)) {
        ConsoleLine(0, "Render") << "ZarnIndexBuffer::Create: " << numIndices << " indices cannot be made";
        return false;
    }
    gfx::Device* device = BufferDevice::Get("ZarnIndexBuffer::Create");
    if (device == nullptr)
        return false;
    const gfx::Result result = device->CreateIndexBuffer(uint32_t(bytes), gfx::Usage::kWriteOnly,
                                                         gfx::Format(uint32_t(format)), gfx::Pool::kSystemMem,
                                                         &mpD3DIndexBuffer);
    if (result != gfx::Result::kOk) {
        // Cleared so that a later Lock or Release finds no buffer instead of whatever the refused
        // call left behind.
        mpD3DIndexBuffer = nullptr;
        ConsoleLine(0, "Render") << "ZarnIndexBuffer::Create: the device refused " << numIndices
                                 << " indices of format " << format << " (" << gfx::ResultName(result) << ")";
        return false;
    }
    return true;
}

bool ZarnIndexBuffer::Lock()
{
    return BufferDevice::Lock(mpD3DIndexBuffer, mbLocked, mpLockedData, 0, "ZarnIndexBuffer::Lock");
}

bool ZarnIndexBuffer::Unlock()
{
    return BufferDevice::Unlock(mpD3DIndexBuffer, mbLocked, mpLockedData);
}

// Works only while the buffer is locked. An unlocked buffer or an index out of range reads as 0,
// which cannot be told apart from a stored 0. A 32-bit value of 0xFFFFFFFF comes back as -1.
int32_t ZarnIndexBuffer::GetIndex(int32_t i) const
{
    if (mpLockedData == nullptr || i < 0 || i >= mNumIndicies)
        return 0;
    const uint8_t* p = mpLockedData + size_t(i) * size_t(mIndexSize);
    if (mIndexSize == 2)
        return LoadU16LE(p);
    return mIndexSize == 4 ? int32_t(LoadU32LE(p)) : 0;
}

// Ignored when the buffer is unlocked or i is out of range. A 16-bit buffer keeps only the low 16
// bits, so 65537 is stored as 1.
void ZarnIndexBuffer::SetIndex(int32_t i, int32_t value)
{
    if (mpLockedData == nullptr || i < 0 || i >= mNumIndicies)
        return;
    uint8_t* p = mpLockedData + size_t(i) * size_t(mIndexSize);
    if (mIndexSize == 2)
        StoreU16LE(p, uint16_t(value));
    else if (mIndexSize == 4)
        StoreU32LE(p, uint32_t(value));
}

// Can be called repeatedly, since the pointer is cleared after its reference is given back. The
// flags are not reset here.
void ZarnIndexBuffer::Release()
{
    if (mpD3DIndexBuffer) {
        // Copies share the device buffer: only this one's lock is undone.
        if (mbLocked)
            mpD3DIndexBuffer->Unlock();
        mpD3DIndexBuffer->Release();
        mpD3DIndexBuffer = nullptr;
    }
    mbLocked = false;
    mpLockedData = nullptr;
    mFormat = 0;
    mNumIndicies = 0;
    mIndexSize = 0;
}

// Changes only the flag; the encoding itself happens in WriteIndices. An empty buffer keeps its
// flag as it is.
void ZarnIndexBuffer::SetCompressed(bool on)
{
    if (mNumIndicies <= 0)
        return;
    if (on)
        mFlags.Set(kCompressed);
    else
        mFlags.Clear(kCompressed);
}

// Every mode other than reading is treated as writing.
bool ZarnIndexBuffer::Serialize(MetaStream& stream)
{
    return stream.GetMode() == MetaStream::eMode_Read ? ReadIndices(stream) : WriteIndices(stream);
}

bool ZarnIndexBuffer::ReadIndices(MetaStream& stream)
{
    Release();
    MetaClassDescription* description = GetMetaClassDescription<ZarnIndexBuffer>();
    // Calls the default operation directly: the one installed for this type leads back to
    // Serialize and would recurse without end.
    if (Meta::MetaOperation_SerializeDefault(this, description, nullptr, &stream) == eMetaOp_Fail ||
        stream.IsFailed()) {
        ConsoleLine(0, "Render") << "\"" << stream.GetFileName() << "\": an index buffer's members cannot be read";
        return false;
    }
    // Written while locked, perhaps; the buffer made here is not.
    mbLocked = false;
    // A released buffer is written with format 0 and no indices; that still reads back.
    if (mNumIndicies != 0 && mFormat != kFormatIndex16 && mFormat != kFormatIndex32) {
        ConsoleLine(0, "Render") << "\"" << stream.GetFileName() << "\": the index format " << mFormat
                                 << " is neither 16-bit (101) nor 32-bit (102)";
        return false;
    }
    const bool compressed = IsCompressed();
    // Derived again from the format because Release set mIndexSize to 0 and that member is not
    // stored. Create sets it later.
    const int32_t indexSize = mFormat == kFormatIndex16 ? 2 : 4;
    // The count comes from the stream, so it is checked before a buffer is allocated from it.
    if (!BufferDevice::CheckStoredSize(stream, "index buffer", mNumIndicies, indexSize, !compressed))
        return false;
    // A device that refuses leaves the buffer empty; its indices are still stepped over.
    Create(mNumIndicies, mFormat);
    const bool locked = Lock();
    bool ok = true;
    if (compressed) {
        const CompressedStream::Target target{locked ? mpLockedData : nullptr, mNumIndicies, mIndexSize};
        ok = CompressedStream::Read(CompressedStreamForm::kIndices, stream, target, nullptr);
    } else {
        const int bytes = mNumIndicies * indexSize;
        // Without a lock the raw bytes are skipped, so the stream still ends up behind them: 100
        // 16-bit indices advance it by 200 bytes. That case counts as success even though no
        // indices were kept.
        ok = bytes == 0 || (locked ? stream.ReadData(mpLockedData, bytes) == bytes : stream.Advance(bytes));
    }
    Unlock();
    return ok && !stream.IsFailed();
}

// Encodes before writing anything, because the stored flag precedes the data and must already say
// whether encoding worked. If it did not, the same indices are written raw.
bool ZarnIndexBuffer::WriteIndices(MetaStream& stream)
{
    const int64_t bytes = int64_t(mNumIndicies) * int64_t(mIndexSize);
    // A Create that failed leaves a count without a buffer; writing that count would promise
    // indices that cannot follow.
    if (bytes > 0 && mpD3DIndexBuffer == nullptr) {
        ConsoleLine(0, "Render") << "\"" << stream.GetFileName() << "\": " << mNumIndicies
                                 << " indices without a device buffer cannot be written";
        return false;
    }
    std::vector<uint8_t> encoded;
    if (IsCompressed()) {
        // Remembered so that encoding undoes only a lock it took itself.
        const bool wasLocked = mbLocked;
        const CompressedStream::ElementView source{Lock() ? mpLockedData : nullptr, mNumIndicies, mIndexSize};
        if (!CompressedStream::Encode(CompressedStreamForm::kIndices, source, nullptr, encoded))
            ConsoleLine(2, "Render") << "\"" << stream.GetFileName() << "\": " << mNumIndicies
                                     << " indices cannot be stored compressed; they are stored raw";
        if (!wasLocked)
            Unlock();
    }
    // Only encoded data may follow members that say so.
    const Flags kept = mFlags;
    if (encoded.empty())
        mFlags.Clear(kCompressed);
    const bool members =
        Meta::MetaOperation_SerializeDefault(this, GetMetaClassDescription<ZarnIndexBuffer>(), nullptr, &stream) !=
        eMetaOp_Fail;
    // Restored before the result is tested, so a failed write also leaves the buffer's own setting
    // as it was.
    mFlags = kept;
    if (!members || stream.IsFailed())
        return false;
    // The encoded bytes follow the members, the order ReadIndices expects; a short write counts as
    // failure.
    if (!encoded.empty())
        return stream.WriteData(encoded.data(), int(encoded.size())) == int(encoded.size());
    // An empty buffer is stored as its members alone, so there is nothing to lock.
    if (bytes == 0)
        return true;
    const bool ok = Lock() && stream.WriteData(mpLockedData, int(bytes)) == int(bytes);
    Unlock();
    return ok;
}

// ---- Type description ----

int ZarnIndexBuffer::MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*,
                                             void* userData)
{
    auto* buffer = static_cast<ZarnIndexBuffer*>(object);
    auto* stream = static_cast<MetaStream*>(userData);
    // Both arrive as bare pointers, so a null object or stream is reported as a failure before
    // either is used.
    if (buffer == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    return buffer->Serialize(*stream) ? eMetaOp_Succeed : eMetaOp_Fail;
}

void MetaType<ZarnIndexBuffer>::InitMetaDescription(MetaClassDescription& d)
{
    using Meta::OffsetIn;
    // Static because the description is handed the addresses of these entries, which must outlive
    // this call. The index size is left out, since ReadIndices derives it from the format.
    static MetaMemberDescription sMembers[4];
    Meta::InitMember(sMembers[0], "mbLocked", OffsetIn(&ZarnIndexBuffer::mbLocked), 0, &GetMetaClassDescription<bool>);
    Meta::InitMember(sMembers[1], "mFormat", OffsetIn(&ZarnIndexBuffer::mFormat), 0, &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[2], "mNumIndicies", OffsetIn(&ZarnIndexBuffer::mNumIndicies), 0,
                     &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[3], "mFlags", OffsetIn(&ZarnIndexBuffer::mFlags), 0, &GetMetaClassDescription<Flags>);
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
    // Sends serialization of this type through Serialize, so that the index data travels with the
    // members; the default operation alone would handle only the members.
    static MetaOperationDescription sSerialize{eMetaOp_Serialize, &ZarnIndexBuffer::MetaOperation_Serialize, nullptr};
    d.InstallSpecializedMetaOperation(&sSerialize);
}

namespace {

void RegisterIndexBufferType()
{
    GetMetaClassDescription<ZarnIndexBuffer>();
}

// Constructed during static initialization, which hands over the function above without any other
// code having to name it.
MetaTypeRegistration sIndexBufferType(MetaTypeGroup::Further, &RegisterIndexBufferType);

} // namespace
