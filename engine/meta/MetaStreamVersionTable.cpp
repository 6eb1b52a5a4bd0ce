// The version table: one entry per type of the body with the CRC of its layout, read with the
// header, added to while writing, and looked up by description while reading.
#include "meta/MetaStream.h"

#include "foundation/ByteOrder.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Symbol.h"
#include "meta/MetaClassDescription.h"
#include "meta/SerializedVersionInfo.h"

bool MetaStream::ReadVersionEntry(VersionInfoEntry& entry)
{
    if (mLayoutVersion >= 3) {
        uint8_t hash[8];
        if (ReadData(hash, 8) != 8)
            return false;
        entry.mTypeSymbolCrc = LoadU64LE(hash);
    } else {
        String name;
        if (!SerializeString(name))
            return false;
        // Older files name types by text: as written, cleaned, then with renamed types.
        MetaClassDescription* description = MetaClassDescription::FindByHash(Symbol(name));
        String tried = name;
        if (description == nullptr) {
            tried = Meta::CleanTypeName(name.CStr());
            description = MetaClassDescription::FindByHash(Symbol(tried));
        }
        if (description == nullptr) {
            tried = Meta::LegacyTypeNameToCurrent(tried);
            description = MetaClassDescription::FindByHash(Symbol(tried));
        }
        if (description != nullptr) {
            entry.mTypeSymbolCrc = description->mHash.mCrc64;
        } else {
            ConsoleLine(2, nullptr) << "Warning! Didn't find meta class desription for \"" << tried << "\"";
            entry.mTypeSymbolCrc = Symbol(tried).mCrc64;
        }
    }
    uint8_t crc[4];
    if (ReadData(crc, 4) != 4)
        return false;
    entry.mVersionCrc = LoadU32LE(crc);
    return true;
}

MetaStream::VersionInfoEntry& MetaStream::AddVersionInfo(uint64_t typeSymbolCrc, uint32_t versionCrc)
{
    for (int i = 0; i < mVersionInfo.GetSize(); ++i) {
        if (mVersionInfo[i].mTypeSymbolCrc == typeSymbolCrc)
            return mVersionInfo[i];
    }
    VersionInfoEntry entry;
    entry.mTypeSymbolCrc = typeSymbolCrc;
    entry.mVersionCrc = versionCrc;
    if (!mVersionInfo.Push(entry)) {
        // Without memory the entry cannot be kept; the stream cannot be written correctly.
        mbWriteFailed = true;
        static VersionInfoEntry sLost;
        sLost = entry;
        return sLost;
    }
    return mVersionInfo.Back();
}

MetaStream::VersionInfoEntry& MetaStream::AddVersionInfo(const SerializedVersionInfo& info)
{
    return AddVersionInfo(info.mTypeSymbol.mCrc64, info.mVersionCrc);
}

void MetaStream::ClearVersionInfo()
{
    mVersionInfo.Clear();
    for (VersionLookup& slot : mVersionLookups)
        slot = VersionLookup();
}

MetaStream::VersionInfoEntry* MetaStream::FindVersionInfo(const MetaClassDescription* description)
{
    if (description == nullptr)
        return nullptr;
    VersionLookup& slot = mVersionLookups[VersionSlot(description)];
    if (slot.mpDescription == description && slot.mIndex < mVersionInfo.GetSize()) {
        VersionInfoEntry& known = mVersionInfo[slot.mIndex];
        if (known.mTypeSymbolCrc == description->mHash.mCrc64 || known.mTypeSymbolCrc == description->mTypeInfoHash.mCrc64)
            return &known;
    }
    // The two symbols' CRCs compared directly: this runs once per object read.
    const uint64_t name = description->mHash.mCrc64;
    const uint64_t typeInfo = description->mTypeInfoHash.mCrc64;
    for (int i = 0; i < mVersionInfo.GetSize(); ++i) {
        const uint64_t crc = mVersionInfo[i].mTypeSymbolCrc;
        if (crc == name || crc == typeInfo) {
            slot.mpDescription = description;
            slot.mIndex = i;
            slot.mMark = 0;
            return &mVersionInfo[i];
        }
    }
    return nullptr;
}
