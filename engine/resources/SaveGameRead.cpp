// Reading a save whole and checking it before a restore touches the running game: the file is
// taken into memory once, its stream's checksum is compared, and its objects and sets are read
// into a StoredSave of their own.
#include "resources/SaveGameFile.h"

#include "foundation/ByteOrder.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileInterface.h"
#include "meta/FileMemory.h"
#include "meta/FileSysBase.h"
#include "meta/FileWin32.h"
#include "os/OsError.h"
#include "resources/PropertySet.h"
#include "resources/PropertySetPostLoadQueue.h"

#include <zlib.h>

#include <algorithm>

namespace SaveGameFile {
namespace {

// Far beyond any save; a larger file is not taken into memory.
constexpr int kMaxSaveBytes = 256 * 1024 * 1024;

using StoredSets = std::vector<std::unique_ptr<PropertySet>>;

// A read stream over a copy of the bytes; the stream owns the copy.
bool OpenOnBytes(MetaStream& stream, const uint8_t* bytes, int size, const String& name)
{
    auto* file = new FileMemory();
    if (file->Write(bytes, size) != size || file->Seek(0, FileInterface::kSeekSet) != 0) {
        FileSysBase::CloseAnyFile(file);
        return false;
    }
    return stream.OpenRead(file, name);
}

// The size of the save's stream: the whole file, or up to the picture its trailer points at.
int StreamSize(const std::vector<uint8_t>& bytes)
{
    const int size = int(bytes.size());
    if (size < 8 || LoadU32LE(bytes.data() + size - 4) != SaveGame::kImageMagic)
        return size;
    const uint32_t offset = LoadU32LE(bytes.data() + size - 8);
    return offset > 0 && offset <= uint32_t(size - 8) ? int(offset) : size;
}

// Compares the checksum at the end of the stream with its bytes, looked over in the stream's copy
// of them, so that the objects are then parsed from the same deciphered bytes. checked tells
// whether the stream carries one at all (an older save does not).
bool ChecksumHolds(MetaStream& stream, bool& checked)
{
    checked = false;
    const int remaining = stream.GetRemainingBytes();
    if (remaining < kChecksumBytes)
        return true;
    int count = 0;
    const uint8_t* plain = stream.TakeRest(count);
    if (plain == nullptr || count != remaining)
        return false;
    const uint8_t* tail = plain + remaining - kChecksumBytes;
    if (LoadU32LE(tail) != kChecksumTag)
        return true;
    checked = true;
    const uint32_t crc = ContinueChecksum(VersionTableChecksum(stream), plain, size_t(remaining - kChecksumBytes));
    return crc == LoadU32LE(tail + 4);
}

// A stored set, kept apart: it is linked to its parents only once it has taken its place.
bool ReadStoredSets(MetaStream& stream, const Set<String>& names, StoredSets& out)
{
    for (const String& name : names) {
        if (name.Empty())
            return false;
        out.push_back(std::make_unique<PropertySet>());
        PropertySet& set = *out.back();
        const int result =
            PropertySet::MetaOperation_Serialize(&set, GetMetaClassDescription<PropertySet>(), nullptr, &stream);
        if (set.mPropertyFlags.Test(PropertySet::eWaitingForLink))
            PropertySetPostLoadQueue::Forget(&set);
        if (result == eMetaOp_Fail || stream.IsFailed())
            return false;
    }
    return true;
}

// The objects and sets, then exactly the filler: a stream that reads to any other end is not the
// save it claims to be. An unchecked (older) save must end in its zero filler as well.
bool ReadObjects(MetaStream& stream, StoredSave& save, bool checked)
{
    if (Meta::PerformOperation(&save.mGame, GetMetaClassDescription<SaveGame>(), nullptr, eMetaOp_Serialize, &stream) ==
            eMetaOp_Fail ||
        stream.IsFailed())
        return false;
    PropertySet::BeginPostLoadBatch();
    const bool read = ReadStoredSets(stream, save.mGame.mRuntimePropNames, save.mRuntimeSets) &&
                      ReadStoredSets(stream, save.mGame.mAdditionalPropNames, save.mAdditionalSets);
    PropertySet::EndPostLoadBatch();
    if (!read || stream.GetRemainingBytes() != SaveGame::kFillerBytes)
        return false;
    if (checked)
        return true;
    uint8_t filler[SaveGame::kFillerBytes];
    return stream.ReadData(filler, SaveGame::kFillerBytes) == SaveGame::kFillerBytes &&
           std::all_of(filler, filler + SaveGame::kFillerBytes, [](uint8_t b) { return b == 0; });
}

// Where the picture's stream starts, from the save's last 8 bytes; 0 when it has none.
int ImageOffset(FileInterface& file, const String& saveFile)
{
    const int size = file.GetSize();
    uint8_t trailer[8];
    if (size < 8 || file.Seek(size - 8, FileInterface::kSeekSet) != size - 8 || file.Read(trailer, 8) != 8 ||
        LoadU32LE(trailer + 4) != SaveGame::kImageMagic)
        return 0;
    const uint32_t offset = LoadU32LE(trailer);
    if (offset == 0 || offset > uint32_t(size - 8)) {
        ConsoleLine(0, "FileSystem") << "The picture of save game \""
                                     << HostPathOf(file.GetDirectory(), saveFile) << "\" lies outside the file.";
        return 0;
    }
    return int(offset);
}

} // namespace

uint32_t ContinueChecksum(uint32_t crc, const void* data, size_t size)
{
    const auto* bytes = static_cast<const Bytef*>(data);
    while (size > 0) {
        const uInt take = uInt(std::min<size_t>(size, 1u << 30));
        crc = uint32_t(crc32(crc, bytes, take));
        bytes += take;
        size -= take;
    }
    return crc;
}

uint32_t VersionTableChecksum(const MetaStream& stream)
{
    uint8_t count[4];
    StoreU32LE(count, uint32_t(stream.GetVersionInfoCount()));
    uint32_t crc = ContinueChecksum(uint32_t(crc32(0, nullptr, 0)), count, 4);
    for (int i = 0; i < stream.GetVersionInfoCount(); ++i) {
        uint8_t entry[12];
        StoreU64LE(entry, stream.GetVersionInfo(i).mTypeSymbolCrc);
        StoreU32LE(entry + 8, stream.GetVersionInfo(i).mVersionCrc);
        crc = ContinueChecksum(crc, entry, 12);
    }
    return crc;
}

std::string HostPathOf(FileSys_Directory* folder, const String& fileName)
{
    if (auto* disk = dynamic_cast<DirectoryWin32*>(folder)) {
        std::string host;
        if (disk->GetHostPath(fileName, host))
            return host;
        if (!disk->GetHostFolder().empty())
            return disk->GetHostFolder() + "/" + fileName.CStr();
    }
    return folder != nullptr ? std::string((folder->GetPath() + fileName).CStr()) : std::string(fileName.CStr());
}

const char* FaultReason(Fault fault)
{
    switch (fault) {
    case Fault::None:
        return "no fault.";
    case Fault::NotFound:
        return "the file was not found.";
    case Fault::CannotOpen:
        return "it cannot be opened.";
    case Fault::NotASave:
        return "the file is not a save game.";
    case Fault::Damaged:
        return "the file is damaged.";
    case Fault::NoScript:
        return "it names no script to start the game with.";
    case Fault::NotAScript:
        return "the file it starts the game with is no script.";
    case Fault::ScriptMissing:
        return "the script it starts the game with cannot be found.";
    }
    return "the file is damaged.";
}

Fault ReadSave(const String& fileName, StoredSave& out, std::string& hostPath)
{
    hostPath.clear();
    FileSysBase* fs = FileSysBase::Get();
    // The restore's own line says why; the open says nothing of its own.
    os::SetLastOsError(os::OsError::Ok);
    FileInterface* file = nullptr;
    if (fs != nullptr) {
        FileWin32::QuietOpens quiet;
        file = fs->LocateFile(fileName.FileName(), FileInterface::kModeRead, 1);
    }
    if (file == nullptr) {
        const os::OsError error = os::GetLastOsError();
        if (error == os::OsError::Ok || error == os::OsError::NotFound)
            return Fault::NotFound;
        out.mOpenFailure = os::OsErrorText(error);
        return Fault::CannotOpen;
    }
    hostPath = HostPathOf(file->GetDirectory(), fileName.FileName());
    const int size = file->GetSize();
    std::vector<uint8_t> bytes;
    if (size > 0 && size <= kMaxSaveBytes) {
        bytes.resize(size_t(size));
        if (file->Seek(0, FileInterface::kSeekSet) != 0 || file->Read(bytes.data(), size) != size)
            bytes.clear();
    }
    fs->CloseFile(file);
    if (size > kMaxSaveBytes)
        return Fault::NotASave;
    if (bytes.size() < 4)
        return Fault::Damaged;
    if (!MetaStream::IsStreamMagic(LoadU32LE(bytes.data())))
        return Fault::NotASave;

    bool checked = false;
    MetaStream stream;
    if (!OpenOnBytes(stream, bytes.data(), StreamSize(bytes), fileName) || !ChecksumHolds(stream, checked) ||
        !ReadObjects(stream, out, checked))
        return Fault::Damaged;
    if (out.mGame.mLuaDoFile.Empty())
        return Fault::NoScript;
    // Only a script can start the game again: any other file of the game (a dialog, a save) would
    // fail to run and leave the reset game with nothing running.
    if (!out.mGame.mLuaDoFile.Extension().EqualsNoCase("lua"))
        return Fault::NotAScript;
    return Fault::None;
}

bool OpenPicture(const String& saveFile, MetaStream& stream, bool& carriesPicture)
{
    carriesPicture = false;
    FileSysBase* fs = FileSysBase::Get();
    FileInterface* file = fs != nullptr ? fs->OpenFile(saveFile, FileInterface::kModeRead) : nullptr;
    if (file == nullptr)
        return false;
    const int offset = ImageOffset(*file, saveFile);
    if (offset == 0 || file->Seek(0, FileInterface::kSeekSet) != 0) {
        fs->CloseFile(file);
        return false;
    }
    carriesPicture = true;
    return stream.OpenRead(file, saveFile, offset);
}

}  // namespace SaveGameFile
