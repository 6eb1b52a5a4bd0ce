#pragma once
// What a save's file holds beyond its objects: the checksum that ends its stream, and how a save
// is read whole and checked before anything of it is used.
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

class FileSys_Directory;
class MetaStream;

namespace SaveGameFile {

constexpr uint32_t kChecksumTag = 0x4D555343;  // "CSUM"
constexpr int kChecksumBytes = 8;              // the tag, then the CRC

// The CRC of the stream's version table as the file stores it (count, then each entry).
uint32_t VersionTableChecksum(const MetaStream& stream);
uint32_t ContinueChecksum(uint32_t crc, const void* data, size_t size);

// Why a save could not be restored.
enum class Fault { None, NotFound, NotASave, Damaged, NoScript, NotAScript, ScriptMissing };

// Everything a save holds that a restore puts in place.
struct StoredSave {
    SaveGame mGame;
    std::vector<std::unique_ptr<PropertySet>> mRuntimeSets;     // in the order of mRuntimePropNames
    std::vector<std::unique_ptr<PropertySet>> mAdditionalSets;  // in the order of mAdditionalPropNames
};

// Reads the save of that file name through the file system and checks it whole: its stream,
// its checksum (when it has one), every object and set, and that it names a script to run.
// hostPath receives the file's path as the host names it (empty when it was not found).
Fault ReadSave(const String& fileName, StoredSave& out, std::string& hostPath);

// The reason a fault is given in console lines.
const char* FaultReason(Fault fault);

// A file of a folder as the host names it (forward slashes, the real case); the folder's engine
// path and the name where the folder has no host form.
std::string HostPathOf(FileSys_Directory* folder, const String& fileName);

}  // namespace SaveGameFile
