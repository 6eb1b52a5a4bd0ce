#pragma once
// The byte stream through which every resource, version-record and save file is read and
// written. A file is a four-byte magic (layout version, enciphered or not), a table of the types
// in the body with their layout CRCs, and the body: raw little-endian values, length-prefixed
// strings and size-prefixed sections that nest. Enciphered files cut everything after the magic
// into blocks, some enciphered, some inverted, the last partial one plain.
//
// A read stream works on the file found by the file system and never reads past its end: a
// length or size that points past the data fails the read with a console line and marks the
// stream unusable. A read stream takes its file into a copy and serves small reads from there:
// a plain one a few KB at a time, an enciphered one up to 64 KB of whole blocks at a time,
// deciphered in place; so its file's own position runs ahead of the stream's. Large reads go
// straight into the caller's memory (deciphered there). A write stream collects the body in
// memory; Close writes the whole file, 64 KB at a time, under a temporary name and only then puts
// it in place of the old one.

#include "foundation/ByteOrder.h"
#include "foundation/String.h"
#include "meta/SerializedVersionInfo.h"
#include "meta/Blowfish.h"

#include <cstdint>
#include <cstring>

class DebugString;
class FileInterface;
class MetaClassDescription;
class SymbolHuffmanTable;

// A growable array of plain records on the engine heap; grows by its capacity, at least 4.
template <class T>
class MetaStreamArray {
public:
    MetaStreamArray() = default;
    ~MetaStreamArray();
    MetaStreamArray(const MetaStreamArray&) = delete;
    MetaStreamArray& operator=(const MetaStreamArray&) = delete;

    bool Reserve(int capacity);
    bool Push(const T& value);
    bool HasRoom() const { return mSize < mCapacity; }
    // Only where HasRoom said so.
    void PushInPlace(const T& value) { mpData[mSize++] = value; }
    void Pop() { if (mSize > 0) --mSize; }
    void Truncate(int size) { if (size >= 0 && size < mSize) mSize = size; }
    void Clear() { mSize = 0; }
    int GetSize() const { return mSize; }
    int GetCapacity() const { return mCapacity; }
    T& operator[](int i) { return mpData[i]; }
    const T& operator[](int i) const { return mpData[i]; }
    T& Back() { return mpData[mSize - 1]; }

private:
    T* mpData = nullptr;
    int mSize = 0;
    int mCapacity = 0;
};

class MetaStream {
public:
    enum { eMode_Read = 0, eMode_Write = 1 };
    // mErrorFlags: the stream's content is unusable.
    static constexpr uint32_t kErrorUnusable = 2;
    static constexpr int kMaxVersionEntries = 1000;
    // How much of a plain file a read stream takes at a time (also the copy of an enciphered
    // file whose blocks fit in it).
    static constexpr int kReadAheadSize = 2048;
    // How much of an enciphered file a read stream takes at a time, and how much of the file
    // Close gathers for each write: a multiple of every block size.
    static constexpr int kCipherWindowSize = 64 * 1024;
    // The form the engine writes, and the plain one it writes when asked (SetPlainBody).
    static constexpr uint32_t kWriteMagic = 0x64AFDEAA;
    static constexpr uint32_t kPlainWriteMagic = 0x4D545245;

    struct MissingMemberHandler {
        // True when it took care of the stored member (read or skipped its bytes).
        bool (*mpFunction)(MetaStream* stream, const SerializedVersionInfo::MemberDescription* storedMember,
                           void* argument) = nullptr;
        void* mpArgument = nullptr;
    };

    struct VersionInfoEntry {
        uint64_t mTypeSymbolCrc = 0;
        uint32_t mVersionCrc = 0;
    };

    // Whether a file that starts with these four bytes (little-endian) is a stream of some layout.
    static bool IsStreamMagic(uint32_t magic);
    // The bytes every read stream of the process has deciphered so far (a running count, for
    // measuring what a piece of work deciphers).
    static int64_t GetDecipheredBytes();

    MetaStream();
    ~MetaStream();
    MetaStream(const MetaStream&) = delete;
    MetaStream& operator=(const MetaStream&) = delete;

    // Mode 0 reads the named file found through the file system, from startOffset when it is
    // positive (a stream inside a larger file); mode 1 prepares a write stream that Close writes.
    bool Open(const String& name, int mode, int startOffset = 0);
    // A write stream for CloseInto alone, named name in its lines: it touches no file system, so
    // any thread may make one.
    bool OpenInMemory(const String& name);
    // Reads a stream from a file already open (an embedded stream, data in memory). The stream
    // owns the file from here on and gives it back with Close.
    bool OpenRead(FileInterface* file, const String& name, int startOffset = 0);
    // True without a file, after a read stream, and when a write stream's file was written
    // completely and put in place of any old one.
    bool Close();
    // Write streams: writes the whole file (magic, version table, body) at out's position
    // instead of to the named file; out stays open and the caller's. False when any byte could
    // not be written. The stream is closed either way.
    bool CloseInto(FileInterface& out);
    // Closes without writing anything: a write stream's body is dropped, the named file is left
    // as it was.
    void Discard();
    // Read streams: takes over from's open file, standing where from stood, for a reader that
    // reads on after from's owner is done with it; from is left closed. False, changing nothing,
    // when this stream is open, from is not an open read stream, or from failed.
    bool TakeOver(MetaStream& from);
    // Read streams: moves to a file position (as GetPosition gives) inside the data; false, with
    // the stream flagged, outside it.
    bool SeekTo(int position);

    // Raw bytes. Both return the bytes moved; a failed transfer returns 0 and flags the stream.
    int WriteData(const void* data, int count);
    int ReadData(void* data, int count)
    {
        // Most reads are a few bytes that the copy of the file holds already.
        if (count > 0 && count <= mReadAheadFill - mReadAheadPos && data != nullptr) {
            std::memcpy(data, mReadAhead + mReadAheadPos, size_t(count));
            mReadAheadPos += count;
            return count;
        }
        return ReadDataUnbuffered(data, count);
    }
    // Write or read, by the stream's mode.
    int Serialize(void* data, int count) { return mMode == eMode_Read ? ReadData(data, count) : WriteData(data, count); }

    // A uint32 length, then the bytes. Reading stops the text at a stored zero byte; a stored
    // length of 0 reads as the empty text.
    bool SerializeString(String& s);
    // The same transfer for a text that is never kept (readers drop what they read).
    bool SerializeDebugString(DebugString& s);
    // Read streams: moves past a stored text (its length and bytes) without keeping it, with the
    // checks of SerializeString.
    bool SkipString();

    // Read streams: a section of exactly count bytes of content, copied into data when the copy
    // of the file holds it all. Otherwise false with nothing read: the caller takes the
    // general way (BeginBlock, the content, EndBlock), which reports what is wrong.
    bool ReadSectionImage(void* data, int count)
    {
        if (mMode != eMode_Read || count < 0 || mReadAheadFill - mReadAheadPos < count + 4)
            return false;
        const uint8_t* at = mReadAhead + mReadAheadPos;
        const uint32_t size = LoadU32LE(at);
        if (size != uint32_t(count) + 4)
            return false;
        std::memcpy(data, at + 4, size_t(count));
        mReadAheadPos += count + 4;
        return true;
    }

    // Read streams: a section holding exactly one stored text, read whole from the copy of the
    // file. Otherwise false with nothing read: the caller takes the general way.
    bool ReadSectionString(String& s);
    // Read streams: true, past it, when the next section holds one empty text and lies in the
    // copy of the file; false with nothing read otherwise.
    bool SkipEmptyTextSection()
    {
        if (mMode != eMode_Read || mReadAheadFill - mReadAheadPos < 8)
            return false;
        const uint8_t* at = mReadAhead + mReadAheadPos;
        if (LoadU32LE(at) != 8 || LoadU32LE(at + 4) != 0)
            return false;
        mReadAheadPos += 8;
        return true;
    }
    // Read streams: true, past it, when the next stored text is empty and lies in the copy of the
    // file; false with nothing read otherwise.
    bool SkipEmptyString()
    {
        if (mMode != eMode_Read || mReadAheadFill - mReadAheadPos < 4)
            return false;
        if (LoadU32LE(mReadAhead + mReadAheadPos) != 0)
            return false;
        mReadAheadPos += 4;
        return true;
    }

    // Read streams: when the copy of the file holds a stored count (a uint32, at most
    // INT32_MAX) and that many records of size bytes after it, the count and where the records
    // begin in the copy; the stream stays where it is until SkipPeeked. Null otherwise.
    const uint8_t* PeekCountedRecords(int32_t& count, int size) const
    {
        const int left = mReadAheadFill - mReadAheadPos;
        if (mMode != eMode_Read || left < 4 || size <= 0)
            return nullptr;
        const uint8_t* at = mReadAhead + mReadAheadPos;
        const uint64_t stored = LoadU32LE(at);
        if (stored * uint64_t(size) > uint64_t(left - 4))
            return nullptr;
        count = int32_t(stored);
        return at + 4;
    }
    // Moves past bytes that a peek found in the copy.
    void SkipPeeked(int bytes) { mReadAheadPos += bytes; }
    // Read streams: takes everything from the position to the end of the data into the copy of
    // the file (deciphered) and gives where it begins there and how many bytes it is; the stream
    // stays where it is and reads on from the copy, so a reader can look over the rest before it
    // parses it without deciphering it twice. Null, with the stream flagged, when the file gives
    // fewer bytes than it holds; null without a flag when there is no memory for the copy.
    const uint8_t* TakeRest(int& count);
    // Read streams of a plain file that holds its bytes in memory (FileInterface::LendBytes): the
    // bytes from the position to the end of the data, where the file holds them, and how many;
    // nothing is copied and the stream stays where it is (Advance moves it past what was read).
    // Null when the file lends nothing or the stream is enciphered: TakeRest copies them instead.
    const uint8_t* LendRest(int& count);

    // A plain reader's hold on a read stream's copy of its file: runs of small reads and
    // sections that lie in the copy, with the position kept by the reader instead of in the
    // stream. Put gives the position back before anything else uses the stream; Take takes it
    // again afterwards. Each read gives false, with nothing read, where the general way must go.
    class Window {
    public:
        explicit Window(MetaStream& stream) : mStream(stream) { Take(); }
        void Take()
        {
            mpAt = mStream.mReadAhead + mStream.mReadAheadPos;
            mpEnd = mStream.mReadAhead + mStream.mReadAheadFill;
        }
        void Put() const { mStream.mReadAheadPos = int(mpAt - mStream.mReadAhead); }
        int Left() const { return int(mpEnd - mpAt); }
        bool Read(void* data, int count)
        {
            if (count > Left())
                return false;
            std::memcpy(data, mpAt, size_t(count));
            mpAt += count;
            return true;
        }
        // A bool stored as '1' or anything else.
        bool ReadBool(bool& value)
        {
            if (mpAt == mpEnd)
                return false;
            value = *mpAt++ == '1';
            return true;
        }
        // As MetaStream's of the same names.
        bool ReadSectionImage(void* data, int count)
        {
            if (count > Left() - 4 || LoadU32LE(mpAt) != uint32_t(count) + 4)
                return false;
            std::memcpy(data, mpAt + 4, size_t(count));
            mpAt += count + 4;
            return true;
        }
        bool SkipEmptyTextSection()
        {
            // A size of 8 and a length of 0.
            if (Left() < 8 || LoadU64LE(mpAt) != 8)
                return false;
            mpAt += 8;
            return true;
        }
        bool BeginBlock()
        {
            if (Left() < 4 || !mStream.mSectionStack.HasRoom())
                return false;
            const uint32_t length = LoadU32LE(mpAt);
            const int start = mStream.mReadAheadStart + int(mpAt - mStream.mReadAhead);
            if (length < 4 || int64_t(start) + length > mStream.mDataEnd)
                return false;
            mpAt += 4;
            mStream.mSectionStack.PushInPlace(start + int(length));
            return true;
        }
        bool EndBlock()
        {
            const int open = mStream.mSectionStack.GetSize();
            const int fill = int(mpEnd - mStream.mReadAhead);
            if (open == 0 || fill == 0)
                return false;
            const int end = mStream.mSectionStack[open - 1] - mStream.mReadAheadStart;
            if (end < int(mpAt - mStream.mReadAhead) || end > fill)
                return false;
            mStream.mSectionStack.Pop();
            mpAt = mStream.mReadAhead + end;
            return true;
        }

    private:
        MetaStream& mStream;
        const uint8_t* mpAt = nullptr;
        const uint8_t* mpEnd = nullptr;
    };

    // Sections: a uint32 size that counts its own four bytes, then the content. Most sections of
    // a plain read lie in the copy of its file: those open and close here, the rest (and every
    // fault) take the general way.
    bool BeginBlock()
    {
        if (mMode == eMode_Read && mReadAheadFill - mReadAheadPos >= 4 && mSectionStack.HasRoom()) {
            const uint32_t length = LoadU32LE(mReadAhead + mReadAheadPos);
            const int start = mReadAheadStart + mReadAheadPos;
            if (length >= 4 && int64_t(start) + length <= mDataEnd) {
                mReadAheadPos += 4;
                mSectionStack.PushInPlace(start + int(length));
                return true;
            }
        }
        return BeginBlockGeneral();
    }
    bool EndBlock()
    {
        const int open = mSectionStack.GetSize();
        if (mMode == eMode_Read && open > 0 && mReadAheadFill > 0) {
            // Inside the copy and not passed by the reader.
            const int end = mSectionStack[open - 1] - mReadAheadStart;
            if (end >= mReadAheadPos && end <= mReadAheadFill) {
                mSectionStack.Pop();
                mReadAheadPos = end;
                return true;
            }
        }
        return EndBlockGeneral();
    }
    // How many sections are open; CloseSectionsTo forgets those opened after the count was taken
    // without moving (a reader that stops at a fault leaves the stream's pairing as it found it).
    int GetSectionDepth() const { return mSectionStack.GetSize(); }
    void CloseSectionsTo(int depth) { mSectionStack.Truncate(depth); }
    // Moves to the end of the innermost open section (it stays open).
    bool SkipToEndOfBlock();
    // Moves count bytes forward without reading them.
    bool Advance(int count);

    VersionInfoEntry& AddVersionInfo(const SerializedVersionInfo& info);
    VersionInfoEntry& AddVersionInfo(uint64_t typeSymbolCrc, uint32_t versionCrc);
    VersionInfoEntry* FindVersionInfo(const MetaClassDescription* description);
    // A mark the member-wise serializer keeps per type with this stream's answer for the type
    // (which of its plans the stream's records suit); forgotten whenever that answer is.
    uint32_t GetVersionMark(const MetaClassDescription* description) const
    {
        const VersionLookup& slot = mVersionLookups[VersionSlot(description)];
        return slot.mpDescription == description ? slot.mMark : 0;
    }
    // Only after FindVersionInfo found the type.
    void SetVersionMark(const MetaClassDescription* description, uint32_t mark)
    {
        VersionLookup& slot = mVersionLookups[VersionSlot(description)];
        if (slot.mpDescription == description)
            slot.mMark = mark;
    }
    int GetVersionInfoCount() const { return mVersionInfo.GetSize(); }
    const VersionInfoEntry& GetVersionInfo(int i) const { return mVersionInfo[i]; }

    // Keys this stream's cipher state.
    void SetupCipher();
    // Write streams: the file keeps its body as written instead of enciphering it, so raw data
    // written after an object lies in the file where GetDataOffset said.
    void SetPlainBody() { mbPlainBody = true; }

    // The stream's position in its file.
    int GetPosition();
    // The file offset of the next byte: where the data after an object just read or written
    // begins. For a write stream it counts the magic and the version table the file will start
    // with (as they stand now). Only a plain body keeps that data where the offset says.
    int GetDataOffset();
    // Read streams: the bytes between the position and the end of the data (what a stored count
    // can at most describe). Write streams have no limit.
    int GetRemainingBytes()
    {
        if (mMode == eMode_Read && mReadAheadFill > 0) {
            const int remaining = mDataEnd - (mReadAheadStart + mReadAheadPos);
            return remaining > 0 ? remaining : 0;
        }
        return GetRemainingBytesGeneral();
    }
    // Read streams: the bytes between the position and the end of the innermost open section (of
    // the data when none is open).
    int GetRemainingBlockBytes();
    // The name-code table of the archive the stream's file lies in; null elsewhere.
    const SymbolHuffmanTable* GetArchiveTable();
    // Marks the content unusable with a console line naming the file and the fault (a stored
    // value that cannot be right, found by a reader outside the stream). Only a stream's first
    // fault is said: what follows from it would say the same damage again.
    void MarkUnusable(const char* what) { Fail(what); }
    // Whether the stream's damage was said (by the stream, or by its file).
    bool IsFailureSaid() const { return mbFailureSaid; }
    int GetMode() const { return mMode; }
    int GetLayoutVersion() const { return mLayoutVersion; }
    bool IsEncrypted() const { return mbEncrypted; }
    bool IsFailed() const { return (mErrorFlags & kErrorUnusable) != 0; }
    uint32_t GetErrorFlags() const { return mErrorFlags; }
    void SetErrorFlags(uint32_t flags) { mErrorFlags |= flags; }
    bool IsOpen() const { return mpFile != nullptr; }
    // The open file (a read stream's file, a write stream's body in memory); null when closed.
    FileInterface* GetFileInterface() const { return mpFile; }
    // What the file says of its stored objects: whether they carry section sizes and debug
    // strings (archives may have them stripped). Only readers ask.
    bool CarriesSectionSizes() const { return mpFile == nullptr || mbCarriesSectionSizes; }
    bool CarriesDebugStrings() const { return mpFile == nullptr || mbCarriesDebugStrings; }
    const String& GetFileName() const { return mFileName; }
    const String& GetFullPath() const { return mFullPath; }

    void AddMissingMemberHandler(const MissingMemberHandler& handler) { mMissingMemberHandlers.Push(handler); }
    // The handler added last, or null.
    const MissingMemberHandler* GetMissingMemberHandler() const;

private:
    // A stored little-endian uint32 (the compiler makes it one load).
    bool ReadHeader(int startOffset);
    bool ReadVersionEntry(VersionInfoEntry& entry);
    int ReadDataUnbuffered(void* data, int count);
    bool BeginBlockGeneral();
    bool EndBlockGeneral();
    int GetRemainingBytesGeneral();
    int ReadPlain(uint8_t* out, int count);
    int ReadEnciphered(uint8_t* out, int count);
    bool ReadStringLength(uint32_t& length);
    void DropReadAhead() { mReadAheadPos = mReadAheadFill = 0; }
    // Enciphered reads: an empty copy that stands at position.
    void ParkAt(int position)
    {
        mReadAheadStart = position;
        mReadAheadPos = mReadAheadFill = 0;
    }
    int BlockStreamStart() const { return mStreamStart + 4; }
    void TakeCipherWindow();
    void ReleaseCipherWindow();
    // Fills the copy with the blocks from the one that holds position on, deciphered, and puts
    // the copy's position there. False when the file gave nothing there.
    bool FillCipherWindow(int position);
    // Blocks firstIndex, firstIndex + 1, ... of the block stream, count whole ones, in place.
    void TransformBlocks(uint8_t* blocks, int firstIndex, int count, bool encipher) const;
    void StartWrite();
    bool FinishWrite();
    bool TakeBodyForWrite(FileInterface*& body);
    bool WriteWholeFile(FileInterface& body, FileInterface& out);
    bool Fail(const char* what);
    // Whether the file found damage in itself (a zip entry that fails its checksum), which it said
    // or whoever took it will: what the stream then finds missing adds no line of its own.
    bool FileFoundDamage() const;
    void ReleaseFile();

    MetaStreamArray<MissingMemberHandler> mMissingMemberHandlers;
    FileInterface* mpFile = nullptr;
    String mFullPath;
    String mFileName;
    int mMode = eMode_Read;
    MetaStreamArray<int32_t> mSectionStack;
    MetaStreamArray<VersionInfoEntry> mVersionInfo;
    // FindVersionInfo's answers by description address. The table only grows while the stream
    // is open, so a first match stays the first; each slot is checked against its entry before
    // use, and all are emptied with the table (ClearVersionInfo).
    struct VersionLookup {
        const MetaClassDescription* mpDescription = nullptr;
        int mIndex = 0;
        uint32_t mMark = 0;
    };
    static constexpr int kVersionLookupSlots = 32;
    static int VersionSlot(const MetaClassDescription* description)
    {
        // Descriptions lie at addresses of any spacing: every bit of the address is mixed into
        // the top bits, which pick the slot.
        const uint64_t mixed = uint64_t(reinterpret_cast<uintptr_t>(description)) * 0x9E3779B97F4A7C15ull;
        static_assert(kVersionLookupSlots == 32);
        return int(mixed >> 59);
    }
    VersionLookup mVersionLookups[kVersionLookupSlots] = {};
    void ClearVersionInfo();
    String mWriteDirectory;
    uint32_t mErrorFlags = 0;
    bool mbFailureSaid = false;
    bool mbEncrypted = false;
    bool mbWriteFailed = false;
    bool mbPlainBody = false;
    // What the file said at opening (archives keep their options for their lifetime).
    bool mbCarriesSectionSizes = true;
    bool mbCarriesDebugStrings = true;
    Blowfish mCipher;
    int mBlockSize = 64;
    int mCipherInterval = 64;
    int mInvertInterval = 100;
    // Reads: mReadAhead[0] is the file's byte at mReadAheadStart (deciphered, for an enciphered
    // file, whose copy always starts on a block); mReadAheadFill bytes are valid, the next read
    // starts at mReadAheadPos. Empty, a plain file stands at the stream's position; an enciphered
    // one's position is mReadAheadStart + mReadAheadPos all the same.
    uint8_t* mReadAhead = mReadAheadInline;
    int mReadAheadCapacity = kReadAheadSize;
    // A copy larger than the inline one, on the engine heap: an enciphered file's window, or the
    // rest of any file taken whole (TakeRest).
    uint8_t* mpCipherWindow = nullptr;
    // Room for the magic before a copy's worth of blocks: the first read takes both.
    uint8_t mReadAheadInline[kReadAheadSize + 4] = {};
    int mReadAheadStart = 0;
    int mReadAheadPos = 0;
    int mReadAheadFill = 0;
    int mLayoutVersion = 0;
    int mStreamStart = 0;   // file position of the magic
    int mDataEnd = 0;       // end of the file's data, for reads
};
