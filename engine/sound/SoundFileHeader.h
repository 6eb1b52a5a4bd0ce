#pragma once
// Voice clips and audio files are a serialized header followed by raw data, which lies in the
// file where the stream says the header ends: their streams are never enciphered. Rewriting a
// header keeps the data: the new file (header, then the data) is written under a temporary name
// and put in place of the old one only once it is whole, so a failed write loses nothing.

#include "foundation/String.h"

#include <cstdint>
#include <vector>

class MetaClassDescription;
class MetaStream;
struct MetaMemberDescription;

namespace SoundFileHeader {

// The header's members through the member-wise serializer. A write stream is made plain; an
// enciphered read stream is refused with a line naming kind; a header read only in part leaves
// the stream unusable, so that it does not load.
bool SerializeMembers(void* object, MetaClassDescription* type, MetaMemberDescription* member, MetaStream& stream,
                      const char* kind);

// The bytes of a file (found through the file system) from offset to its end; false with a
// console line when they cannot all be read.
bool ReadTail(const String& fileName, int32_t offset, std::vector<uint8_t>& out);

// Writes fileName anew: writeHeader writes the header into a plain stream, then data follows.
// The file is made writable for the write and its access setting restored after. headerLength
// receives where the data now begins. False with a console line when the old file stays.
using HeaderWriter = bool (*)(void* object, MetaStream& stream);
bool Write(const String& fileName, HeaderWriter writeHeader, void* object, const uint8_t* data, int32_t size,
           int32_t& headerLength);

} // namespace SoundFileHeader
