// The compiled effect resource: its stored form, its type description and the effect it makes.

#include "render/effects/ZarnEffectBinary.h"

#include "foundation/ByteOrder.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "render/device/RenderDevice.h"
#include "render/effects/ZarnD3DXEffect.h"
#include "resources/HandleMeta.h"
#include "resources/HandleObjectInfo.h"

#include "gfx/Device.h"

#include <iterator>

// Stores compiled effects as per-platform data blocks and turns the block for this platform into a
// live effect. Serializing handles the described members first, then the block list by hand,
// because mPlatformData is not among the members registered in InitMetaDescription. CreateEffect
// later hands the matching block to the device and wraps the result. This copy constructor takes
// the file data and the blocks but leaves out mpCacheEntry, which ties an object to its own cache
// entry.
ZarnEffectBinary::ZarnEffectBinary(const ZarnEffectBinary& other)
    : mFxFileName(other.mFxFileName),
      mFxFileTimestamp(other.mFxFileTimestamp),
      mFlags(other.mFlags),
      mEffectName(other.mEffectName),
      mPlatformData(other.mPlatformData)
{
}

// Returns the loaded effect of the same name if there is one, so repeated calls yield the same
// object and its data is not compared with this binary's. A new effect joins the global list,
// which owns it; callers must not delete the result. Null means no block for this platform, an
// empty block, no device or a failed creation, each reported on the console.
ZarnEffect* ZarnEffectBinary::CreateEffect()
{
    if (ZarnEffect* loaded = ZarnEffect::FindLoadedEffect(Symbol(mEffectName)))
        return loaded;
    const PlatformBlock* block = nullptr;
    // The first matching block is used, even if it is empty and a later one is not.
    for (const PlatformBlock& candidate : mPlatformData)
        if (candidate.mPlatform == kPlatformThis) {
            block = &candidate;
            break;
        }
    if (block == nullptr) {
        ConsoleLine(0, nullptr) << "Shader " << mEffectName << " does not support this platform.";
        return nullptr;
    }
    if (block->mData.empty()) {
        ConsoleLine(0, nullptr) << "Can't create shader: " << mEffectName << "  MISSING PC COMPILED DATA";
        return nullptr;
    }
    gfx::Device* device = RenderDevice::GetDevice();
    gfx::Effect* effect = nullptr;
    if (device == nullptr ||
        device->CreateEffect(block->mData.data(), uint32_t(block->mData.size()), &effect) != gfx::Result::kOk) {
        ConsoleLine(0, nullptr) << "Can't create shader: " << mEffectName;
        if (device)
            ConsoleLine(0, "Render") << mEffectName << ": " << device->GetLastError();
        return nullptr;
    }
    // The reference obtained from CreateEffect passes to the new object, whose destructor releases
    // it.
    return new ZarnD3DXEffect(effect, mEffectName, mFxFileName);
}

String ZarnEffectBinary::GetFileName(const String& effectName)
{
    String name = effectName;
    name.Append(".");
    // The extension comes from the type description, so names built here follow the registered
    // one: "Glow" becomes "Glow.zarnfxb".
    name.Append(GetMetaClassDescription<ZarnEffectBinary>()->mpExt);
    return name;
}

Handle<ZarnEffectBinary> ZarnEffectBinary::GetHandle(const String& effectName)
{
    return Handle<ZarnEffectBinary>(GetFileName(effectName));
}

namespace {

// Works in both directions. When writing, the bytes carry the value out and loading them back
// changes nothing; when reading, the stream overwrites them. Going through bytes keeps the stored
// form little-endian on any host.
bool SerializeI32(MetaStream& stream, int32_t& value)
{
    uint8_t bytes[4];
    StoreU32LE(bytes, uint32_t(value));
    if (stream.Serialize(bytes, 4) != 4)
        return false;
    value = LoadI32LE(bytes);
    return true;
}

int Failed(const ZarnEffectBinary& binary, const char* what)
{
    ConsoleLine(0, "Render") << "Effect binary " << binary.mEffectName << ": " << what;
    return eMetaOp_Fail;
}

} // namespace

int ZarnEffectBinary::MetaOperation_Serialize(void* object, MetaClassDescription* description,
                                              MetaMemberDescription* member, void* userData)
{
    auto* stream = static_cast<MetaStream*>(userData);
    if (object == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    if (description == nullptr)
        description = GetMetaClassDescription<ZarnEffectBinary>();
    auto& binary = *static_cast<ZarnEffectBinary*>(object);
    // The members come first in the stream, which also means mEffectName is already read when
    // Failed reports a damaged block list.
    if (Meta::MetaOperation_SerializeDefault(object, description, member, stream) == eMetaOp_Fail ||
        stream->IsFailed())
        return eMetaOp_Fail;

    if (stream->GetMode() == MetaStream::eMode_Write) {
        // The layout is a count, then platform, size and data for each block. Two blocks of 10 and
        // 0 bytes take 4 + (8 + 10) + (8 + 0) = 30 bytes.
        int32_t count = int32_t(binary.mPlatformData.size());
        bool written = SerializeI32(*stream, count);
        for (PlatformBlock& block : binary.mPlatformData) {
            int32_t size = int32_t(block.mData.size());
            // Once a step fails, the short-circuit keeps later blocks from being written.
            written = written && SerializeI32(*stream, block.mPlatform) && SerializeI32(*stream, size) &&
                      (size == 0 || stream->WriteData(block.mData.data(), size) == size);
        }
        return written && !stream->IsFailed() ? eMetaOp_Succeed : eMetaOp_Fail;
    }

    // Reading into an object that already holds blocks replaces them instead of appending.
    binary.mPlatformData.clear();
    int32_t count = 0;
    if (!SerializeI32(*stream, count))
        return Failed(binary, "the block count is missing");
    // Each block takes at least its two words, so a count the data cannot hold is damage.
    if (count < 0 || count > stream->GetRemainingBytes() / 8)
        return Failed(binary, "the block count does not fit the data");
    for (int32_t i = 0; i < count; ++i) {
        int32_t platform = 0, size = 0;
        if (!SerializeI32(*stream, platform) || !SerializeI32(*stream, size))
            return Failed(binary, "a block header is cut short");
        // Checked before the resize below, so a damaged size cannot ask for more memory than the
        // stream has bytes left.
        if (size < 0 || size > stream->GetRemainingBytes())
            return Failed(binary, "a block size runs outside the data");
        // Blocks of other known platforms are kept, so writing the binary again preserves them. An
        // unknown one is dropped, but its data must be stepped over for the next header to be read
        // from the right place.
        if (platform < kPlatformThis || platform > kPlatformOther) {
            ConsoleLine(0, "Render") << "WARNING - unknown/unsupported fx binary format: " << platform;
            if (size > 0 && !stream->Advance(size))
                return Failed(binary, "a block could not be skipped");
            continue;
        }
        PlatformBlock block;
        block.mPlatform = platform;
        block.mData.resize(size_t(size));
        // An empty block is still added; CreateEffect is where it is reported as missing data.
        if (size > 0 && stream->ReadData(block.mData.data(), size) != size)
            return Failed(binary, "a block is cut short");
        binary.mPlatformData.push_back(std::move(block));
    }
    return stream->IsFailed() ? eMetaOp_Fail : eMetaOp_Succeed;
}

int ZarnEffectBinary::MetaOperation_SetHandleObjectInfo(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                        void* userData)
{
    // Only the pointer is stored, and no ownership is taken here.
    static_cast<ZarnEffectBinary*>(object)->mpCacheEntry = static_cast<HandleObjectInfo*>(userData);
    return eMetaOp_Succeed;
}

void MetaType<ZarnEffectBinary>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "zarnfxb";
    struct Entry {
        const char* mpName;
        size_t mOffset;
        MetaClassDescriptionGetter mpGetter;
    };
    using Meta::OffsetIn;
    const Entry entries[] = {
        {"mFxFileName", OffsetIn(&ZarnEffectBinary::mFxFileName), &GetMetaClassDescription<String>},
        {"mFxFileTimestamp", OffsetIn(&ZarnEffectBinary::mFxFileTimestamp), &GetMetaClassDescription<uint64_t>},
        {"mFlags", OffsetIn(&ZarnEffectBinary::mFlags), &GetMetaClassDescription<DCArray<String>>},
        {"mEffectName", OffsetIn(&ZarnEffectBinary::mEffectName), &GetMetaClassDescription<String>},
    };
    // Static because the description is given pointers to these elements, which must outlive this
    // call. The entries table is only read while filling them and can stay on the stack.
    static MetaMemberDescription sMembers[std::size(entries)];
    for (size_t i = 0; i < std::size(entries); ++i) {
        Meta::InitMember(sMembers[i], entries[i].mpName, entries[i].mOffset, 0, entries[i].mpGetter);
        d.AddMember(&sMembers[i]);
    }
    // The custom serializer has to be installed here, since the default one covers just the
    // members above and would leave out the blocks.
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &ZarnEffectBinary::MetaOperation_Serialize, nullptr},
        {17, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_SetHandleObjectInfo, &ZarnEffectBinary::MetaOperation_SetHandleObjectInfo, nullptr},
    };
    for (MetaOperationDescription& operation : sOperations)
        d.InstallSpecializedMetaOperation(&operation);
}

namespace {

void RegisterEffectBinaryTypes()
{
    // Asking for a description is what brings it into being, so the results can be ignored.
    GetMetaClassDescription<ZarnEffectBinary>();
    GetMetaClassDescription<Handle<ZarnEffectBinary>>();
}

// A namespace-scope object, so its constructor passes the function on during static
// initialization, without any explicit call.
MetaTypeRegistration sEffectBinaryTypes(MetaTypeGroup::Resources, &RegisterEffectBinaryTypes);

} // namespace
