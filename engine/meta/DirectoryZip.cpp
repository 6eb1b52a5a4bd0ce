#include "meta/DirectoryZip.h"

#include "foundation/ConsoleLine.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileZip.h"
#include "meta/ZipFileCallbacks.h"
#include "meta/ZipReaderPool.h"

#include <climits>
#include <cstring>
#include <cstdint>
#include <minizip/unzip.h>
#include <vector>
#include <zlib.h>

namespace {

// The zip as the player's system names it, for lines: the engine's own name of it is lower-cased.
std::string HostNameOf(FileSys_Directory* folder, const String& name)
{
    std::string host;
    if (auto* disk = dynamic_cast<DirectoryWin32*>(folder); disk != nullptr && disk->GetHostPath(name, host))
        return host;
    return std::string(name.CStr());
}

// Zip files in a scanned folder are mounted like archives; each scan puts them at the front of
// the folder's sub-directories, so they are searched before its sub-folders and archives.
const bool sZipKindRegistered = [] {
    FileSys_Directory::RegisterArchiveKind({"*.zip", &DirectoryZip::CreateForScan, false});
    return true;
}();

constexpr uLong kNameBufferSize = 1024;
// An extra field's length is 16 bits.
constexpr size_t kExtraBufferSize = 0xFFFF;
constexpr uint64_t kCentralRecordSize = 46;

// What an entry may declare before anything of it inflates: a size the reader can count, a packed
// size within the zip, and, past a floor, no more than a ratio times what it packs. Real game data
// packs far less tightly; a zip bomb or a made-up size would otherwise be held in memory whole.
constexpr uint64_t kMaxRatio = 100;
constexpr uint64_t kRatioFloor = uint64_t(1) << 20;
// Entries left out, or hiding others, that are named on the console; the rest are counted.
constexpr int kNamedRefusals = 8;

// A size the central record leaves to the zip64 extra field: the record holds this, and the field
// the real size. The stock reader only takes the field's sizes where its long holds 32 bits, so
// they are read here.
constexpr uint64_t kInZip64 = 0xFFFFFFFFu;
constexpr uint16_t kZip64ExtraId = 0x0001;

uint64_t Little(const unsigned char* bytes, int count)
{
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// The sizes the zip64 block of a central extra field gives in place of the record's: the
// inflated size first, then the packed one, each there only when the record says so. A block
// too short for them leaves the record's values. The local header's offset follows when the
// record leaves that to the block too, which the stock reader does not read either: *localHeader
// takes it (else it stays -1, and the reader finds the header itself).
void ReadZip64Sizes(const unsigned char* extra, size_t length, unz_file_info64& info, int64_t* localHeader)
{
    size_t at = 0;
    while (length - at >= 4) {
        const uint64_t id = Little(extra + at, 2);
        const size_t size = size_t(Little(extra + at + 2, 2));
        at += 4;
        if (size > length - at)
            return;
        if (id == kZip64ExtraId) {
            const unsigned char* field = extra + at;
            size_t left = size;
            for (ZPOS64_T* value : {&info.uncompressed_size, &info.compressed_size}) {
                if (*value != kInZip64)
                    continue;
                if (left < 8)
                    return;
                *value = Little(field, 8);
                field += 8;
                left -= 8;
            }
            if (left >= 8 && Little(field, 8) <= uint64_t(INT64_MAX))
                *localHeader = int64_t(Little(field, 8));
            return;
        }
        at += size;
    }
}

// Why the entry is left out, or empty when it is listed.
String Refusal(const unz_file_info64& info, int64_t zipSize)
{
    const uint64_t inflated = info.uncompressed_size;
    const uint64_t packed = info.compressed_size;
    const String inflatedText = String("would inflate to ") + String::ConstructFromUInt64(inflated) + " bytes";
    if (inflated > uint64_t(INT_MAX))
        return inflatedText + ", beyond 2 GB";
    if (packed > uint64_t(zipSize))
        return String("packs ") + String::ConstructFromUInt64(packed) + " bytes, more than the zip holds";
    if (inflated > kRatioFloor && inflated > kMaxRatio * packed) {
        return inflatedText + ", more than " + String::ConstructFromUInt64(kMaxRatio) + " times the " +
               String::ConstructFromUInt64(packed) + " it packs";
    }
    return String();
}

// Whether the file is a zip of no entries: its end record alone (and its comment).
bool IsEmptyZip(FileInterface& file, int64_t size)
{
    unsigned char record[22];
    if (size < int64_t(sizeof record) || size > int64_t(sizeof record) + 0xFFFF ||
        file.Seek(0, FileInterface::kSeekSet) != 0 || file.Read(record, int(sizeof record)) != int(sizeof record))
        return false;
    return std::memcmp(record, "PK\x05\x06", 4) == 0 && Little(record + 8, 2) == 0 && Little(record + 10, 2) == 0 &&
           Little(record + 12, 4) == 0 && Little(record + 16, 4) == 0 &&
           int64_t(sizeof record) + int64_t(Little(record + 20, 2)) == size;
}

// Entries are keyed by bare name, so a name asked with its folders finds the entry by that name,
// as FileExists and every other file function do.
String EntryKey(const String& name)
{
    return name.FileName().ToLowerCopy();
}

} // namespace

DirectoryZip::DirectoryZip()
    : mSearchPosition(mEntries.end())
{
    (void)sZipKindRegistered;
}

DirectoryZip::~DirectoryZip()
{
    UnlinkFromChain();
}

FileSys_Directory* DirectoryZip::CreateForScan(FileSys_Directory& parent, const String& fullPath)
{
    auto* zip = new DirectoryZip();
    zip->SetFlags(uint32_t(parent.GetKind()));
    // A zip that does not list still gives an (empty) directory; the line says why.
    zip->Open(&parent, fullPath);
    return zip;
}

bool DirectoryZip::Open(FileSys_Directory* folder, const String& name)
{
    mpFolder = folder;
    mZipName = name;
    mEntries.clear();
    mFolders.clear();
    mSearchPosition = mEntries.end();
    mpPool = std::make_shared<ZipReaderPool>();
    SetPath(name + "\\");
    mHostName = String(HostNameOf(folder, name).c_str());
    const String folderPart = name.FilePath();

    // The zip's size bounds what its entries may pack.
    int64_t zipSize = -1;
    bool empty = false;
    if (FileInterface* file = ZipOpenFile(folder, name)) {
        zipSize = file->GetSize64();
        empty = IsEmptyZip(*file, zipSize);
        ZipFileClose(file);
    }
    // The stock reader takes an end record at the file's very start for none at all.
    if (empty)
        return true;
    void* reader = zipSize >= 0 ? ZipOpenReader(folder, name) : nullptr;
    if (reader == nullptr) {
        ConsoleLine(0, "FileSystem") << "Zip file \"" << mHostName << "\" cannot be opened or has no readable directory";
        return false;
    }
    unz_global_info64 global{};
    int result = unzGetGlobalInfo64(reader, &global);
    if (result == UNZ_OK)
        result = unzGoToFirstFile(reader);
    uint64_t listed = 0;
    int refused = 0;
    int hiding = 0;
    std::vector<String> lines;  // the named refusals and hidden names
    char entryName[kNameBufferSize + 1];
    std::vector<unsigned char> extra(kExtraBufferSize);
    while (result == UNZ_OK) {
        unz64_file_pos position{};
        unz_file_info64 info{};
        result = unzGetFilePos64(reader, &position);
        if (result == UNZ_OK)
            result = unzGetCurrentFileInfo64(reader, &info, entryName, kNameBufferSize, extra.data(), uLong(extra.size()),
                                             nullptr, 0);
        if (result != UNZ_OK)
            break;
        // The reader ends the name only when it fits.
        entryName[info.size_filename < kNameBufferSize ? info.size_filename : kNameBufferSize] = '\0';
        int64_t localHeader = -1;
        ReadZip64Sizes(extra.data(), info.size_file_extra < extra.size() ? info.size_file_extra : extra.size(), info,
                       &localHeader);
        ++listed;
        const String stored(entryName);
        mFolders.insert((folderPart + stored.FilePath()).ToLowerCopy());
        const String key = stored.FileName().ToLowerCopy();
        const String refusal = Refusal(info, zipSize);
        if (!refusal.Empty()) {
            if (refused++ < kNamedRefusals)
                lines.push_back(String("entry \"") + stored + "\" " + refusal + "; it is left out");
        } else if (!key.Empty()) {
            // A later entry of the same bare name hides an earlier one.
            const auto earlier = mEntries.find(key);
            if (earlier != mEntries.end() && hiding++ < kNamedRefusals)
                lines.push_back(String("entry \"") + stored + "\" hides the earlier entry \"" + earlier->second.mName +
                                "\" of the same name");
            mEntries[key] = zipFileInfo{position.pos_in_zip_directory, position.num_of_file,
                                        uint32_t(info.uncompressed_size), info.compressed_size, localHeader, stored};
        }
        // Records follow each other. The end record counts them in 16 bits, which a writer of
        // more entries wraps, so records past the count are entries too; the first place that
        // holds no record ends the directory.
        const unz64_file_pos next{position.pos_in_zip_directory + kCentralRecordSize + info.size_filename +
                                      info.size_file_extra + info.size_file_comment,
                                  position.num_of_file + 1};
        result = unzGoToFilePos64(reader, &next);
    }
    if (listed < global.number_entry) {
        // What was listed before the break cannot be trusted either: the zip is refused whole.
        ZipCloseReader(reader);
        mEntries.clear();
        mFolders.clear();
        ConsoleLine(0, "FileSystem") << "Zip file \"" << mHostName << "\" is damaged: its directory ends after "
                                     << String::ConstructFromUInt64(listed) << " entries; none is used";
        return false;
    }
    mpPool->Adopt(reader);
    if (listed > global.number_entry) {
        ConsoleLine(0, "FileSystem") << "Zip file \"" << mHostName << "\" counts "
                                     << String::ConstructFromUInt64(global.number_entry) << " entries in its end record "
                                     << "but holds " << String::ConstructFromUInt64(listed) << "; all are listed";
    }
    for (const String& line : lines)
        ConsoleLine(0, "FileSystem") << "Zip file \"" << mHostName << "\": " << line;
    if (refused > kNamedRefusals) {
        ConsoleLine(0, "FileSystem") << "Zip file \"" << mHostName << "\": " << refused - kNamedRefusals
                                     << " more entries are left out";
    }
    if (hiding > kNamedRefusals) {
        ConsoleLine(0, "FileSystem") << "Zip file \"" << mHostName << "\": " << hiding - kNamedRefusals
                                     << " more entries hide earlier ones of their names";
    }
    return true;
}

FileInterface* DirectoryZip::OpenFile(const String& name, int mode)
{
    if (mode != FileInterface::kModeRead || !mpPool)
        return nullptr;
    const auto entry = mEntries.find(EntryKey(name));
    if (entry == mEntries.end())
        return nullptr;
    void* reader = nullptr;
    const int slot = mpPool->Take(mpFolder, mZipName, reader);
    if (slot == ZipReaderPool::kAllBusy) {
        ConsoleLine(0, "FileSystem") << "Zip file \"" << mHostName << "\" has " << int(ZipReaderPool::kSize)
                                     << " entries open already; \"" << name << "\" is not opened";
        return nullptr;
    }
    if (slot == ZipReaderPool::kNoReader) {
        ConsoleLine(0, "FileSystem") << "Zip file \"" << mHostName << "\" cannot be opened again to read \"" << name
                                     << "\"";
        return nullptr;
    }
    const zipFileInfo& found = entry->second;
    unz64_file_pos position{found.mPosInCentralDir, found.mFileIndex};
    unz_file_info64 info{};
    String refusal;
    if (unzGoToFilePos64(reader, &position) != UNZ_OK ||
        unzGetCurrentFileInfo64(reader, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        refusal = "cannot be opened";
    else if ((info.flag & 1) != 0)
        refusal = "is encrypted, which this engine does not read";
    else if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
        refusal = String("is compressed with a method this engine does not read (method ") +
                  String::ConstructFromUInt64(info.compression_method) + ")";
    // A local header the stock reader cannot place (its offset in a zip64 field) is read from here.
    else if (found.mLocalHeader < 0 && unzOpenCurrentFile(reader) != UNZ_OK)
        refusal = "cannot be opened";
    if (!refusal.Empty()) {
        mpPool->Release(slot);
        ConsoleLine(0, "FileSystem") << "Zip entry \"" << found.mName << "\" of \"" << mHostName << "\" " << refusal;
        return nullptr;
    }
    auto* file = new FileZip();
    file->SetName(name);
    file->SetReader(mpPool, slot, reader, int(found.mUncompressedSize), uint32_t(info.crc), mHostName);
    if (found.mLocalHeader >= 0)
        file->SetLocalHeader(found.mLocalHeader, int(info.compression_method), int64_t(found.mPackedSize));
    return file;
}

FileSys_Directory* DirectoryZip::FindDirectory(const String& nameOrPath)
{
    return mFolders.count(nameOrPath.ToLowerCopy()) != 0 ? this : nullptr;
}

String DirectoryZip::FindFirstFile(const String& mask)
{
    mSearchPosition = mEntries.begin();
    return FindNextFile(mask);
}

String DirectoryZip::FindNextFile(const String& mask)
{
    const String lowerMask = mask.ToLowerCopy();
    while (mSearchPosition != mEntries.end()) {
        const String& key = mSearchPosition->first;
        ++mSearchPosition;
        if (WildcardMatch(key.CStr(), lowerMask.CStr()))
            return key;
    }
    return String();
}

void DirectoryZip::GetFileNames(Set<String>& names, const String& mask)
{
    const String lowerMask = mask.ToLowerCopy();
    for (const auto& entry : mEntries) {
        if (WildcardMatch(entry.first.CStr(), lowerMask.CStr()))
            names.insert(entry.first);
    }
}

FileSys_Directory* DirectoryZip::FindDirectoryForFile(const String& name)
{
    if (mEntries.count(EntryKey(name)) != 0)
        return this;
    for (FileSys_Directory* sub : mSubDirectories) {
        if (FileSys_Directory* found = sub->FindDirectoryForFile(name))
            return found;
    }
    return nullptr;
}
