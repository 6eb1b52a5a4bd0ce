/*
 * Reads and rewrites sound files that are a serialized header with raw bytes behind it.
 * SerializeMembers carries the header in both directions and leaves a failed read in the stream's
 * error state. Write takes the data by pointer, so a caller that changes a header must hold the
 * old data in memory first; ReadTail can supply it. The headerLength that Write hands back is the
 * offset a later ReadTail of the same file needs.
 */
#include "sound/SoundFileHeader.h"

#include "foundation/ConsoleLine.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/FileInterface.h"
#include "meta/FileSysBase.h"
#include "meta/FileSys_Directory.h"

namespace SoundFileHeader {

bool SerializeMembers(void* object, MetaClassDescription* type, MetaMemberDescription* member, MetaStream& stream,
                      const char* kind)
{
    const bool reading = stream.GetMode() == MetaStream::eMode_Read;
    if (!reading) {
        stream.SetPlainBody();
    } else if (stream.IsEncrypted()) {
        const String fault = String(kind) + " must not be an enciphered stream";
        stream.MarkUnusable(fault.CStr());
        return false;
    }
    if (Meta::MetaOperation_SerializeDefault(object, type, member, &stream) != eMetaOp_Fail)
        return true;
    // Said already; a header read only in part must not load.
    if (reading)
        stream.SetErrorFlags(MetaStream::kErrorUnusable);
    return false;
}

bool ReadTail(const String& fileName, int32_t offset, std::vector<uint8_t>& out)
{
    out.clear();
    FileSysBase* fs = FileSysBase::Get();
    FileInterface* file = fs ? fs->OpenByMode(fileName, "rb") : nullptr;
    if (file == nullptr) {
        ConsoleLine(0, nullptr) << "Cannot open \"" << fileName << "\" to read its data";
        return false;
    }
    const int size = file->GetSize();
    // An offset equal to the size is valid: in a file of 1000 bytes, offset 200 reads 800 bytes
    // and offset 1000 gives an empty result and true. The range is tested before the resize,
    // because a negative difference would become a huge size_t.
    bool ok = offset >= 0 && offset <= size && file->Seek(offset, FileInterface::kSeekSet) == offset;
    if (ok) {
        out.resize(size_t(size - offset));
        ok = out.empty() || file->Read(out.data(), int(out.size())) == int(out.size());
    }
    fs->CloseFile(file);
    if (!ok) {
        out.clear();
        ConsoleLine(0, nullptr) << "Cannot read the data of \"" << fileName << "\" after its header";
    }
    return ok;
}

bool Write(const String& fileName, HeaderWriter writeHeader, void* object, const uint8_t* data, int32_t size,
           int32_t& headerLength)
{
    FileSysBase* fs = FileSysBase::Get();
    FileSys_Directory* directory = fs ? fs->FindDirectoryForFile(fileName) : nullptr;
    if (directory == nullptr || size < 0) {
        ConsoleLine(0, nullptr) << "Cannot find \"" << fileName << "\" to rewrite its header";
        return false;
    }
    const String bareName = fileName.FileName();
    // The old setting is read before it is overwritten, and every path from here on reaches the
    // restore below, a failed open included.
    const int access = fs->GetFileAccess(fileName);
    fs->SetFileAccess(fileName, 1);

    MetaStream stream;
    bool ok = stream.Open(directory->GetPath() + bareName, MetaStream::eMode_Write);
    int32_t offset = 0;
    if (ok) {
        stream.SetPlainBody();
        ok = writeHeader(object, stream) && !stream.IsFailed();
        // Taken between the header and the data, and passed to the caller only on success; after a
        // failure headerLength keeps its former value.
        offset = stream.GetDataOffset();
        if (ok && size > 0)
            ok = stream.WriteData(data, size) == size;
        if (ok)
            ok = stream.Close();
        else
            stream.Discard();
    }
    fs->SetFileAccess(fileName, access);
    if (!ok) {
        ConsoleLine(0, nullptr) << "Cannot rewrite the header of \"" << fileName << "\"; the old file stays";
        return false;
    }
    headerLength = offset;
    return true;
}

} // namespace SoundFileHeader
