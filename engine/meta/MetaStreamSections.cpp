// Stored texts and sections: a text's uint32 length and bytes, a section's uint32 size that
// counts itself, each checked against the data that remains.
#include "meta/MetaStream.h"

#include "foundation/ByteOrder.h"
#include "foundation/Heap.h"
#include "meta/DebugString.h"
#include "meta/FileInterface.h"

#include <cstring>

// The mode picks the direction. A read first tries the buffered bytes and moves nothing until the
// whole text is known to lie there; a text that does not takes the ReadData path below.
bool MetaStream::SerializeString(String& s)
{
    uint8_t lengthBytes[4];
    if (mMode != eMode_Read) {
        StoreU32LE(lengthBytes, s.Length());
        if (WriteData(lengthBytes, 4) != 4)
            return false;
        // An empty text is complete after its four length bytes. No terminator is stored: "abc"
        // takes seven bytes.
        return s.Length() == 0 || WriteData(s.CStr(), int(s.Length())) == int(s.Length());
    }
    // Most stored texts lie whole in the copy of the file: taken from there without a
    // buffer of their own.
    const int buffered = mReadAheadFill - mReadAheadPos;
    if (buffered >= 4) {
        const uint8_t* at = mReadAhead + mReadAheadPos;
        const uint32_t length = LoadU32LE(at);
        if (length == 0) {
            // Most stored texts of a resource are empty.
            mReadAheadPos += 4;
            s.Clear();
            return true;
        }
        // The stored length is compared with what remains instead of being added to, so a huge
        // value cannot wrap. With 10 bytes buffered a length of 6 passes, while 7 falls through
        // with the position unmoved.
        if (length <= uint32_t(buffered - 4)) {
            mReadAheadPos += 4 + int(length);
            const char* chars = reinterpret_cast<const char*>(at + 4);
            // The position has already passed the full stored length, so a text cut at a zero byte
            // still leaves the stream behind all its bytes: a stored length of 5 with a zero at
            // index 2 consumes 9 bytes and yields two characters.
            const void* zero = std::memchr(chars, 0, length);
            s.AssignChars(chars, zero != nullptr ? uint32_t(static_cast<const char*>(zero) - chars) : length);
            return true;
        }
    }
    uint32_t length = 0;
    // The length is read again from its start and checked against the data end before it can size
    // an allocation.
    if (!ReadStringLength(length))
        return false;
    if (length == 0) {
        s = String();
        return true;
    }
    char small[256];
    // The strict comparison leaves room for the terminator: 255 characters fit in small with the
    // zero at index 255, while 256 take a heap block of 257.
    char* buffer = length < sizeof(small) ? small : static_cast<char*>(GetHeap().Alloc(length + 1));
    if (buffer == nullptr)
        return Fail("out of memory for a string");
    const bool ok = ReadData(buffer, int(length)) == int(length);
    if (ok) {
        buffer[length] = 0;
        // The text ends at a stored zero byte.
        s.AssignChars(buffer, uint32_t(std::strlen(buffer)));
    }
    if (buffer != small)
        GetHeap().Free(buffer);
    return ok;
}

// Reads a section that holds a single text in one step, without the section stack. On false
// nothing was consumed and no failure recorded, so a caller can still go through
// BeginBlockGeneral, SerializeString and EndBlockGeneral.
bool MetaStream::ReadSectionString(String& s)
{
    if (mMode != eMode_Read)
        return false;
    const int buffered = mReadAheadFill - mReadAheadPos;
    if (buffered < 8)
        return false;
    const uint8_t* at = mReadAhead + mReadAheadPos;
    const uint32_t size = LoadU32LE(at);
    // For "abc" the length is 3 and the size 11. The length is bounded first, so adding 8 to it
    // cannot wrap.
    const uint32_t length = LoadU32LE(at + 4);
    // The section holds the length and the bytes, nothing more.
    if (length > uint32_t(buffered - 8) || size != length + 8)
        return false;
    mReadAheadPos += 8 + int(length);
    if (length == 0) {
        s.Clear();
        return true;
    }
    const char* chars = reinterpret_cast<const char*>(at + 8);
    const void* zero = std::memchr(chars, 0, length);
    s.AssignChars(chars, zero != nullptr ? uint32_t(static_cast<const char*>(zero) - chars) : length);
    return true;
}

// The sum is made in 64 bits, so a length near the uint32 limit cannot wrap and pass the test.
bool MetaStream::ReadStringLength(uint32_t& length)
{
    uint8_t lengthBytes[4];
    if (ReadData(lengthBytes, 4) != 4)
        return false;
    length = LoadU32LE(lengthBytes);
    if (int64_t(GetPosition()) + length > mDataEnd)
        return Fail("a string is longer than the rest of the data");
    return true;
}

bool MetaStream::SerializeDebugString(DebugString& s)
{
    return SerializeString(s);
}

bool MetaStream::SkipString()
{
    uint32_t length = 0;
    return mMode == eMode_Read && ReadStringLength(length) && (length == 0 || Advance(int(length)));
}

// ---- Sections ----

bool MetaStream::BeginBlockGeneral()
{
    if (mpFile == nullptr)
        return Fail("a section in a stream that is not open");
    if (mMode == eMode_Read && mReadAheadFill - mReadAheadPos >= 4) {
        // The size lies in the copy of the file.
        const int start = mReadAheadStart + mReadAheadPos;
        const uint32_t length = LoadU32LE(mReadAhead + mReadAheadPos);
        mReadAheadPos += 4;
        if (length < 4 || int64_t(start) + length > mDataEnd) {
            // A rejected size still pushes an entry, so that the matching EndBlockGeneral pops
            // this section and not the enclosing one.
            mSectionStack.Push(start + 4);
            return Fail("a section is longer than the rest of the data");
        }
        // The size counts its own four bytes, so the end is measured from before them: a size of
        // 20 at position 100 ends at 120.
        return mSectionStack.Push(start + int(length));
    }
    const int start = GetPosition();
    uint8_t size[4] = {0, 0, 0, 0};
    if (mMode != eMode_Read) {
        // While writing, the stack holds where the size field lies, not where the section ends.
        // The zero written here only reserves the space until EndBlockGeneral knows the size.
        mSectionStack.Push(start);
        return WriteData(size, 4) == 4;
    }
    if (ReadData(size, 4) != 4) {
        mSectionStack.Push(GetPosition());
        return false;
    }
    const uint32_t length = LoadU32LE(size);
    if (length < 4 || int64_t(start) + length > mDataEnd) {
        // Keep the section pairing: its end is taken as here.
        mSectionStack.Push(GetPosition());
        return Fail("a section is longer than the rest of the data");
    }
    return mSectionStack.Push(int(start + int(length)));
}

bool MetaStream::EndBlockGeneral()
{
    if (mSectionStack.GetSize() == 0)
        return Fail("a section closed that was never opened");
    const int top = mSectionStack.Back();
    mSectionStack.Pop();
    if (mpFile == nullptr)
        return false;
    if (mMode != eMode_Read) {
        // A section begun at 40 and closed at 60 gets 20 written at 40. The second seek returns to
        // 60, or later writes would land on the section's content.
        const int end = mpFile->Tell();
        uint8_t size[4];
        StoreU32LE(size, uint32_t(end - top));
        if (mpFile->Seek(top, FileInterface::kSeekSet) != top || mpFile->Write(size, 4) != 4 ||
            mpFile->Seek(end, FileInterface::kSeekSet) != end)
            return Fail("a section size could not be written");
        return true;
    }
    // An end equal to the fill still counts as buffered: the copy is then exactly used up.
    if (mReadAheadFill > 0 && top >= mReadAheadStart && top - mReadAheadStart <= mReadAheadFill) {
        // The end lies in the copy of the file: no seek, only a check that the reader did
        // not pass it.
        const int position = mReadAheadStart + mReadAheadPos;
        // The position goes to the section's end in either case, so unread trailing content is
        // skipped and an overrun does not shift what follows.
        mReadAheadPos = top - mReadAheadStart;
        return position <= top || Fail("a section was read past its end");
    }
    const int position = GetPosition();
    if (position > top) {
        SeekTo(top);
        return Fail("a section was read past its end");
    }
    return position == top || SeekTo(top);
}

// The entry stays on the stack, so EndBlockGeneral must still be called afterwards.
bool MetaStream::SkipToEndOfBlock()
{
    if (mSectionStack.GetSize() == 0 || mMode != eMode_Read)
        return false;
    return SeekTo(mSectionStack.Back());
}

bool MetaStream::Advance(int count)
{
    if (mpFile == nullptr || count < 0)
        return false;
    if (mMode != eMode_Read) {
        const int target = mpFile->Tell() + count;
        return mpFile->Seek(count, FileInterface::kSeekCur) == target;
    }
    const int64_t target = int64_t(GetPosition()) + count;
    if (target > mDataEnd)
        return Fail("a skip goes past the end of the data");
    return SeekTo(int(target));
}
