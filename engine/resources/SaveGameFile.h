#pragma once
// A save's file: how it is written from what the room that runs saves gathered (the script, the
// agents' records, the picture), the checksum that ends its stream, how a save is read whole and
// checked before anything of it is used, and how what it holds is put in place.
//
// The stream's 255 filler bytes end in the tag "CSUM" and a CRC-32 of every plain byte of the
// stream after its magic and before the tag (the version table as stored, the body, the filler's
// zeros). Saves written before the checksum end in 255 zero bytes; they are still read.

#include "foundation/String.h"
#include "resources/PropertySet.h"
#include "resources/SaveGame.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FileInterface;
class FileSys_Directory;
class MetaClassDescription;
class MetaStream;

namespace SaveGameFile {

constexpr uint32_t kChecksumTag = 0x4D555343;  // "CSUM"
constexpr int kChecksumBytes = 8;              // the tag, then the CRC

// The CRC of the stream's version table as the file stores it (count, then each entry).
uint32_t VersionTableChecksum(const MetaStream& stream);
uint32_t ContinueChecksum(uint32_t crc, const void* data, size_t size);

// Why a save could not be restored.
// CannotOpen: the name holds no file to read (a link not followed, a folder, a pipe) or the open
// failed; StoredSave::mOpenFailure says why.
enum class Fault { None, NotFound, CannotOpen, NotASave, Damaged, NoScript, NotAScript, ScriptMissing };

// Everything a save holds that a restore puts in place.
struct StoredSave {
    SaveGame mGame;
    std::vector<std::unique_ptr<PropertySet>> mRuntimeSets;     // in the order of mRuntimePropNames
    std::vector<std::unique_ptr<PropertySet>> mAdditionalSets;  // in the order of mAdditionalPropNames
    std::string mOpenFailure;  // with Fault::CannotOpen: why ("is a pipe, not a file")
};

// The picture a save carries (the renderer's texture and its type); none while either is null.
struct Picture {
    void* mpObject = nullptr;
    MetaClassDescription* mpType = nullptr;
};

// Writes the save of that name into the user folder: the game as gathered (its script and agent
// records), the run-time sets a save made now holds (their names added to the game), and the
// picture when there is one. False, with the old save untouched and one line naming the save,
// when any part of it could not be written or the game names no script a restore could start.
bool WriteSave(const String& name, SaveGame& game, const Picture& picture);

// Reads the save of that file name through the file system and checks it whole: its stream,
// its checksum (when it has one), every object and set, and that it names a script to run.
// Whether that script still exists is for the caller, who knows the scripts (ScriptMissing).
// hostPath receives the file's path as the host names it (empty when it was not found).
Fault ReadSave(const String& fileName, StoredSave& out, std::string& hostPath);

// Opens a read stream on the picture stored at the end of the save of that file name (with its
// extension). False when the save cannot be opened, carries none (one line when the picture's
// offset leaves the file) or its picture's stream cannot be opened; carriesPicture tells the last
// from the others.
bool OpenPicture(const String& saveFile, MetaStream& stream, bool& carriesPicture);

// Puts what a save read whole holds in place: each run-time set emptied and given the stored
// keys, the additional sets given theirs. The caller resets the running game first.
void PutInPlace(StoredSave& save);

// The reason a fault is given in console lines.
const char* FaultReason(Fault fault);

// A file of a folder as the host names it (forward slashes, the real case); the folder's engine
// path and the name where the folder has no host form.
std::string HostPathOf(FileSys_Directory* folder, const String& fileName);

}  // namespace SaveGameFile
