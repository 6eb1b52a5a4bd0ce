#include "meta/DirectoryZip.h"

#include "foundation/ConsoleLine.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileZip.h"
#include "meta/ZipCentralDirectory.h"
#include "meta/ZipEntryName.h"
#include "meta/ZipMethod.h"
#include "meta/ZipFileCallbacks.h"
#include "meta/ZipReaderPool.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <string>
#include <unordered_set>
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

// What an entry may declare before anything of it inflates: a size the reader can count, a packed
// size within the zip, and, past a floor, no more than a ratio times what it packs. Real game data
// packs far less tightly; a zip bomb or a made-up size would otherwise be held in memory whole.
constexpr uint64_t kMaxRatio = 100;
constexpr uint64_t kRatioFloor = uint64_t(1) << 20;
// Entries left out, or hiding others, that are named on the console; the rest are counted.
constexpr int kNamedRefusals = 8;

// A mount of this many entries, or one this slow, is said: the player sees the start-up wait.
constexpr uint64_t kLargeZipEntries = 100000;
constexpr double kSlowMountSeconds = 1.0;

constexpr uint64_t kAllOnes32 = 0xFFFFFFFFu;

uint64_t Little(const unsigned char* bytes, int count)
{
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// Why the entry is left out, or empty when it is listed.
String Refusal(const ZipCentralRecord& record, int64_t zipSize)
{
    const uint64_t inflated = record.inflatedSize;
    const uint64_t packed = record.packedSize;
    const String inflatedText = String("would inflate to ") + String::ConstructFromUInt64(inflated) + " bytes";
    // Its bytes are the path it points to: served as a file they would be read as its contents.
    if (record.link)
        return String("is a symbolic link");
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

// Why the stock reader does not open an entry: its local header compared with its record, as the
// reader compares them.
String WhyNotOpened(void* reader, int64_t headerAt, const unz_file_info64& info)
{
    unsigned char header[30];
    char said[160];
    if (ZipReadAt(reader, headerAt, header, int(sizeof header)) != int(sizeof header) ||
        std::memcmp(header, "PK\x03\x04", 4) != 0) {
        return String("cannot be opened: the zip's directory places its local header at byte ") +
               String::ConstructFromUInt64(uint64_t(headerAt)) + ", where there is none";
    }
    // Sizes and checksum that follow the data are not in the header to compare.
    const bool followed = (Little(header + 6, 2) & 8) != 0;
    const uint64_t method = Little(header + 8, 2);
    const uint64_t crc = Little(header + 14, 4);
    const uint64_t packed = Little(header + 18, 4);
    const uint64_t inflated = Little(header + 22, 4);
    const uint64_t nameLength = Little(header + 26, 2);
    if (method != info.compression_method) {
        std::snprintf(said, sizeof said, "its local header gives method %llu, the zip's directory %llu",
                      static_cast<unsigned long long>(method), static_cast<unsigned long long>(info.compression_method));
    } else if (!followed && crc != info.crc) {
        std::snprintf(said, sizeof said, "its checksum is 0x%08llX in its local header but 0x%08llX in the zip's directory",
                      static_cast<unsigned long long>(crc), static_cast<unsigned long long>(info.crc));
    } else if (!followed && ((packed != kAllOnes32 && packed != info.compressed_size) ||
                             (inflated != kAllOnes32 && inflated != info.uncompressed_size))) {
        std::snprintf(said, sizeof said,
                      "its local header gives %llu bytes packed and %llu inflated, the zip's directory %llu and %llu",
                      static_cast<unsigned long long>(packed), static_cast<unsigned long long>(inflated),
                      static_cast<unsigned long long>(info.compressed_size),
                      static_cast<unsigned long long>(info.uncompressed_size));
    } else if (nameLength != info.size_filename) {
        std::snprintf(said, sizeof said, "its name is %llu bytes long in its local header but %llu in the zip's directory",
                      static_cast<unsigned long long>(nameLength), static_cast<unsigned long long>(info.size_filename));
    } else {
        return String("cannot be opened");
    }
    return String("cannot be opened: ") + said;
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

    const auto started = std::chrono::steady_clock::now();
    // The zip's size bounds what its entries may pack.
    int64_t zipSize = -1;
    FileInterface* file = ZipOpenFile(folder, name);
    if (file != nullptr) {
        zipSize = file->GetSize64();
        // The stock reader takes an end record at the file's very start for none at all.
        if (IsEmptyZip(*file, zipSize)) {
            ZipFileClose(file);
            return true;
        }
    }
    void* reader = zipSize >= 0 ? ZipOpenReader(folder, name) : nullptr;
    if (reader == nullptr) {
        if (file != nullptr)
            ZipFileClose(file);
        ConsoleLine(0, "FileSystem") << "Zip file \"" << mHostName << "\" cannot be opened or has no readable directory";
        return false;
    }
    unz_global_info64 global{};
    unz64_file_pos first{};
    int result = unzGetGlobalInfo64(reader, &global);
    if (result == UNZ_OK)
        result = unzGoToFirstFile(reader);
    if (result == UNZ_OK)
        result = unzGetFilePos64(reader, &first);
    uint64_t listed = 0;
    int refused = 0;
    int hiding = 0;
    // The named refusals and hidden names, by the record that gave them.
    std::vector<std::pair<uint64_t, String>> lines;
    // The folders met so far as stored, so that each is lowered and kept once.
    struct ViewHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    std::unordered_set<std::string, ViewHash, std::equal_to<>> seenFolders;
    // Entries are gathered, then ordered by name and kept in that order, which costs a large zip
    // far less than finding each one's place in the directory as it comes.
    std::vector<std::pair<String, zipFileInfo>> gathered;
    // The records are read here and found again by the reader at the same places: a directory the
    // two would find apart is not listed.
    ZipCentralDirectory directory;
    if (result == UNZ_OK && directory.Locate(*file) && directory.GetFirstRecord() == first.pos_in_zip_directory) {
        listed = directory.ReadRecords(*file, [&](const ZipCentralRecord& record) {
            // Names are kept to their first NUL and to kNameBufferSize bytes, as the reader gives them.
            const std::string utf8 = ZipEntryNameAsUtf8(record.name.substr(0, kNameBufferSize), record.flags, record.extra);
            std::string_view stored = std::string_view(utf8).substr(0, kNameBufferSize);
            if (const void* end = std::memchr(stored.data(), 0, stored.size()))
                stored = stored.substr(0, size_t(static_cast<const char*>(end) - stored.data()));
            size_t split = stored.rfind('\\');
            if (split == std::string_view::npos)
                split = stored.rfind('/');
            const std::string_view folderName = split == std::string_view::npos ? std::string_view() : stored.substr(0, split + 1);
            if (seenFolders.find(folderName) == seenFolders.end()) {
                mFolders.insert((folderPart + String(folderName)).ToLowerCopy());
                seenFolders.emplace(folderName);
            }
            String storedName(stored);
            const String refusal = Refusal(record, zipSize);
            if (!refusal.Empty()) {
                if (refused++ < kNamedRefusals)
                    lines.emplace_back(record.index, String("entry \"") + storedName + "\" " + refusal + "; it is left out");
                return;
            }
            String key(split == std::string_view::npos ? stored : stored.substr(split + 1));
            if (key.Empty())
                return;
            key.ToLower();
            gathered.emplace_back(std::move(key), zipFileInfo{record.position, record.index, uint32_t(record.inflatedSize),
                                                              record.packedSize,
                                                              record.inZip64 ? int64_t(record.localHeader) : -1,
                                                              int64_t(record.localHeader), std::move(storedName)});
        });
    }
    ZipFileClose(file);
    // A later entry of the same bare name hides an earlier one: of each run of one name, in the
    // order of their records, the last is kept.
    // Places in gathered, ordered by name (records of one name in their order): an entry is
    // large to move, a place is not.
    std::vector<size_t> order(gathered.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&gathered](size_t a, size_t b) {
        const int compared = gathered[a].first.View().compare(gathered[b].first.View());
        return compared < 0 || (compared == 0 && a < b);
    });
    const auto sameName = [&](size_t n) { return gathered[order[n + 1]].first == gathered[order[n]].first; };
    std::vector<std::pair<uint64_t, size_t>> hidden;  // the hiding entry's record, the hidden one's place in order
    for (size_t n = 0; n + 1 < order.size(); ++n) {
        if (sameName(n))
            hidden.emplace_back(gathered[order[n + 1]].second.mFileIndex, n);
    }
    std::sort(hidden.begin(), hidden.end());
    hiding = int(std::min<size_t>(hidden.size(), INT_MAX));
    for (size_t h = 0; h < hidden.size() && h < size_t(kNamedRefusals); ++h) {
        const size_t n = hidden[h].second;
        lines.emplace_back(hidden[h].first, String("entry \"") + gathered[order[n + 1]].second.mName +
                                                "\" hides the earlier entry \"" + gathered[order[n]].second.mName +
                                                "\" of the same name");
    }
    for (size_t n = 0; n < order.size(); ++n) {
        if (n + 1 == order.size() || !sameName(n)) {
            auto& entry = gathered[order[n]];
            mEntries.emplace_hint(mEntries.end(), std::move(entry.first), std::move(entry.second));
        }
    }
    gathered = {};
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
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
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (listed >= kLargeZipEntries || seconds >= kSlowMountSeconds) {
        char took[32];
        std::snprintf(took, sizeof took, "%.2f", seconds);
        ConsoleLine(0, "FileSystem") << "Zip file \"" << mHostName << "\" holds " << String::ConstructFromUInt64(listed)
                                     << " entries; listing them took " << took << " s";
    }
    if (listed > global.number_entry) {
        ConsoleLine(0, "FileSystem") << "Zip file \"" << mHostName << "\" counts "
                                     << String::ConstructFromUInt64(global.number_entry) << " entries in its end record "
                                     << "but holds " << String::ConstructFromUInt64(listed) << "; all are listed";
    }
    for (const auto& line : lines)
        ConsoleLine(0, "FileSystem") << "Zip file \"" << mHostName << "\": " << line.second;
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
        refusal = ZipMethodRefusal(info.compression_method);
    // An entry the stock reader cannot place or open (a zip64 field holds its offset or sizes) is
    // read from its local header here.
    else if (found.mLocalHeader < 0 && unzOpenCurrentFile(reader) != UNZ_OK)
        refusal = WhyNotOpened(reader, found.mHeaderOffset, info);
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
