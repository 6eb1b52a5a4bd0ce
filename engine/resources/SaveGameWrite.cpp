// Writing a save: the game as the room that runs saves gathered it, the run-time sets a save
// holds, the picture, and the file put in place only once all of it is written.
#include "resources/SaveGameFile.h"

#include "foundation/ByteOrder.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/FileInterface.h"
#include "meta/FileSysBase.h"
#include "meta/FileSys_Directory.h"
#include "meta/FileWin32.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "os/EnginePath.h"
#include "os/HeldFolder.h"
#include "os/OsError.h"

#include <algorithm>
#include <string>

namespace {

// A write stream closed any other way than into the save drops its body: its destructor would
// otherwise write it over the named file.
struct DiscardUnwritten {
    MetaStream& mStream;
    ~DiscardUnwritten() { mStream.Discard(); }
};

// The set of the name with an empty parent list (its parents are put back unchanged).
bool WriteSet(MetaStream& stream, const String& name)
{
    Handle<PropertySet> handle(name);
    PropertySet* set = handle.GetObject();
    if (set == nullptr) {
        ConsoleLine(0, "FileSystem") << "The property set \"" << name << "\" could not be had for the save game.";
        return false;
    }
    PropertySet::ParentList parents;
    parents.swap(set->mParentList);
    const int result =
        PropertySet::MetaOperation_Serialize(set, GetMetaClassDescription<PropertySet>(), nullptr, &stream);
    set->mParentList.swap(parents);
    return result == eMetaOp_Succeed && !stream.IsFailed();
}

// The filler, ending in the checksum of every plain byte of the stream before it. The body lies
// in memory until the stream is closed, so it is summed from there.
bool WriteFiller(MetaStream& stream)
{
    FileInterface* body = stream.GetFileInterface();
    if (body == nullptr || stream.IsFailed())
        return false;
    const int size = body->GetSize();
    uint32_t crc = SaveGameFile::VersionTableChecksum(stream);
    if (body->Seek(0, FileInterface::kSeekSet) != 0)
        return false;
    uint8_t chunk[16384];
    for (int done = 0; done < size;) {
        const int want = std::min<int>(int(sizeof(chunk)), size - done);
        if (body->Read(chunk, want) != want)
            return false;
        crc = SaveGameFile::ContinueChecksum(crc, chunk, size_t(want));
        done += want;
    }
    if (body->Seek(size, FileInterface::kSeekSet) != size)
        return false;
    uint8_t filler[SaveGame::kFillerBytes] = {};
    constexpr int kSummed = SaveGame::kFillerBytes - SaveGameFile::kChecksumBytes;
    crc = SaveGameFile::ContinueChecksum(crc, filler, kSummed);
    StoreU32LE(filler + kSummed, SaveGameFile::kChecksumTag);
    StoreU32LE(filler + kSummed + 4, crc);
    return stream.WriteData(filler, SaveGame::kFillerBytes) == SaveGame::kFillerBytes && !stream.IsFailed();
}

bool WriteBody(MetaStream& stream, SaveGame& game)
{
    if (Meta::PerformOperation(&game, GetMetaClassDescription<SaveGame>(), nullptr, eMetaOp_Serialize, &stream) ==
        eMetaOp_Fail)
        return false;
    for (const String& name : game.mRuntimePropNames) {
        if (!WriteSet(stream, name))
            return false;
    }
    for (const String& name : game.mAdditionalPropNames) {
        if (!WriteSet(stream, name))
            return false;
    }
    return WriteFiller(stream);
}

// Appends the picture's own stream, then its offset and the magic.
bool AppendImage(FileInterface& out, const String& target, void* texture, MetaClassDescription* type)
{
    const int offset = out.Tell();
    if (offset <= 0)
        return false;
    MetaStream image;
    DiscardUnwritten discard{image};
    if (!image.Open(target, MetaStream::eMode_Write))
        return false;
    if (Meta::PerformOperation(texture, type, nullptr, eMetaOp_Serialize, &image) == eMetaOp_Fail || image.IsFailed())
        return false;
    if (!image.CloseInto(out))
        return false;
    uint8_t trailer[8];
    StoreU32LE(trailer, uint32_t(offset));
    StoreU32LE(trailer + 4, SaveGame::kImageMagic);
    return out.Write(trailer, 8) == 8;
}

} // namespace

bool SaveGameFile::WriteSave(const String& name, SaveGame& game, const Picture& picture)
{
    FileSysBase* fs = FileSysBase::Get();
    FileSys_Directory* user = fs != nullptr ? fs->GetSpecialDirectory(FileSysBase::kSpecialUser) : nullptr;
    const String fileName = SaveGame::SaveFileOf(name);
    if (user == nullptr || fileName.Empty())
        return false;
    const String target = user->GetPath() + fileName;

    // A restore starts the recorded script again; a save without one (or naming a file that is no
    // script) would end in a game with nothing running.
    if (game.mLuaDoFile.Empty() || !game.mLuaDoFile.Extension().EqualsNoCase("lua")) {
        ConsoleLine(0, "FileSystem") << "Cannot save the game \"" << HostPathOf(user, fileName)
                                     << "\": no script is running that a restore could start again.";
        return false;
    }
    // A name the host cannot keep, and a folder that takes no writes, are said once, naming the save.
    if (os::CheckContainedName(fileName.View()) != os::OsError::Ok) {
        std::string shown(fileName.c_str());
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                c = '?';
        // A letter and a colon at the start name a drive to the engine's file lookups, wherever else the colon goes.
        ConsoleLine(0, "FileSystem") << "Cannot save the game as \"" << shown << "\": "
                                     << (os::HasDriveLetter(fileName.View())
                                             ? "a save's name cannot start with a letter and a colon, which reads as a drive."
                                             : "a save's name cannot hold a line break or another control character.");
        return false;
    }
    if (fileName.Length() > SaveGame::kMaxFileNameBytes) {
        ConsoleLine(0, "FileSystem") << "Cannot save the game as \"" << fileName << "\": its name is too long, "
                                     << fileName.Length() << " bytes where a save's file name may have "
                                     << SaveGame::kMaxFileNameBytes << " (\".save\" included).";
        return false;
    }
    if (user->RefusesWrite(fileName))
        return false;
    const bool replacing = !user->FindFirstFile(fileName).Empty();
    user->EndFind();
    SaveGame::CollectRuntimePropNames(game.mRuntimePropNames);

    os::SetLastOsError(os::OsError::Ok);
    MetaStream stream;
    DiscardUnwritten discard{stream};
    if (!stream.Open(target, MetaStream::eMode_Write))
        return false;
    bool written = WriteBody(stream, game);

    // The new save is written whole beside the old one and only then put in its place.
    const std::string tempName = os::TemporaryNameFor(std::string(fileName.View()));
    const String temporary(tempName.c_str(), uint32_t(tempName.size()));
    FileInterface* out = nullptr;
    if (written) {
        // The line below names the save, not the temporary file.
        FileWin32::QuietOpens quiet;
        out = user->OpenFile(temporary, FileInterface::kModeWriteNew);
    }
    if (out != nullptr) {
        written = stream.CloseInto(*out);
        if (written && picture.mpObject != nullptr && picture.mpType != nullptr)
            written = AppendImage(*out, target, picture.mpObject, picture.mpType);
        // Put in place while still open: synced and checked through the file written, never by its name.
        written = written && user->PutWrittenFile(out, temporary, fileName);
        user->CloseAndDeleteFile(out);  // closed already by the put, or failed before it
        if (!written)
            user->DeleteFile(temporary);
    } else {
        written = false;
    }
    if (!written) {
        const os::OsError error = os::GetLastOsError();
        ConsoleLine(0, "FileSystem") << "Cannot write the save game \"" << HostPathOf(user, fileName)
                                     << "\" (" << os::OsErrorText(error == os::OsError::Ok ? os::OsError::Failed : error)
                                     << ")"
                                     << (error == os::OsError::Exchanged ? "; the name may now hold another program's file."
                                         : replacing                      ? "; the previous save stays."
                                                                          : ".");
        return false;
    }

    ConsoleLine(0, "FileSystem") << "Created \"" << HostPathOf(user, fileName) << "\".";
    return true;
}
