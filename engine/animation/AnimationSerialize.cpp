// The "anm" body: the header members, then one section of values in one of five layouts. Every
// count and size is checked against what is left of the section before anything is allocated, and
// a file that breaks a limit is refused whole: the values built so far go, the blocks are freed,
// the stream is marked unusable and one line names the file.
#include "animation/Animation.h"

#include "animation/AnimatedValueMeta.h"
#include "animation/AnimationLoad.h"
#include "animation/LinearAllocator.h"
#include "animation/StreamWords.h"
#include "foundation/BitBuffer.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "meta/MetaStream.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/ScratchBuffer.h"
#include "meta/SymbolHuffmanTable.h"

#include <cstdint>
#include <cstring>

namespace {

using StreamWords::ReadU16;
using StreamWords::ReadU32;
using StreamWords::WriteU32;

// Each constant is the lowest mVersion whose body has that part, and later versions keep the
// earlier parts: version 2 has symbol types and names, but neither flags nor a key buffer. Version
// 0 has none of them.
constexpr int kFirstLayoutWithKeyBuffer = 4;
constexpr int kFirstLayoutWithFlags = 3;
constexpr int kFirstLayoutWithNames = 2;
constexpr int kFirstLayoutWithSymbolTypes = 1;

// True needs both a result other than eMetaOp_Fail and a stream that has not failed, so callers
// can rely on this one check.
bool SerializeSymbol(MetaStream& stream, Symbol& symbol)
{
    return Meta::PerformOperation(&symbol, GetMetaClassDescription<Symbol>(), nullptr, eMetaOp_Serialize, &stream) !=
               eMetaOp_Fail &&
           !stream.IsFailed();
}

// The fewest bytes a stored Symbol takes in this stream.
uint32_t SymbolBytes(const MetaStream& stream)
{
    // A lower bound, used to turn down counts that the remaining bytes could not hold.
    return stream.CarriesDebugStrings() ? 12u : 8u;
}

// The base part need not lie at the start of the object, so the cast goes through the type
// description. Null means the cast failed; the caller must then dispose of the object through its
// original pointer and type.
AnimationValueInterfaceBase* AsValue(void* object, MetaClassDescription* type)
{
    return static_cast<AnimationValueInterfaceBase*>(
        type->CastToBase(object, GetMetaClassDescription<AnimationValueInterfaceBase>()));
}

} // namespace

// Checks a type named by the file before anything is made from it. ReadTypeTable relies on
// Construct and mClassSize, ReadTypeGroups on New. Null comes back with the reason in fault.
MetaClassDescription* FindAnimationValueType(Symbol identifier, AnimationLoadFault& fault)
{
    MetaClassDescription* type = MetaClassDescription::FindByHash(identifier);
    if (type == nullptr) {
        fault.mpWhat = "a value type is unknown";
        return nullptr;
    }
    MetaClassDescription* base = GetMetaClassDescription<AnimationValueInterfaceBase>();
    if (type == base || !type->IsDerivedFrom(base)) {
        fault.mpWhat = "a value type is not an animated value";
        return nullptr;
    }
    // The size test also rules out zero and negative sizes, which matters because ReadTypeTable
    // converts mClassSize to unsigned and steps through the value block by it.
    const MetaClassOperations* operations = type->mpVTable;
    if (operations == nullptr || operations->New == nullptr || operations->Construct == nullptr ||
        operations->Destroy == nullptr || type->mClassSize < int32_t(sizeof(AnimationValueInterfaceBase))) {
        fault.mpWhat = "a value type cannot be made";
        return nullptr;
    }
    return type;
}

bool Animation::Serialize(MetaStream& stream)
{
    return stream.GetMode() == MetaStream::eMode_Read ? Read(stream) : Write(stream);
}

bool Animation::Read(MetaStream& stream)
{
    // Values read earlier would lose their blocks to this load.
    Clear();
    // Holds the first failure. Each later step runs only while this is null, so all failures meet
    // in the one clean-up below and the first reason is the one printed.
    const char* fault = nullptr;
    MetaClassDescription* description = ::GetMetaClassDescription<Animation>();
    // The header comes first because it supplies mVersion, which decides how ReadValues takes the
    // rest apart.
    if (Meta::MetaOperation_SerializeDefault(this, description, nullptr, &stream) == eMetaOp_Fail || stream.IsFailed())
        fault = "its header cannot be read";
    const bool sectioned = stream.CarriesSectionSizes();
    uint32_t valueCount = 0;
    if (fault == nullptr && sectioned && !stream.BeginBlock())
        fault = "its values section cannot be read";
    if (fault == nullptr && !ReadU32(stream, valueCount))
        fault = "it ends before its value count";
    if (fault == nullptr) {
        ::GetMetaClassDescription<AnimationValueInterfaceBase>();
        // What this engine writes: the count 0 and nothing after it.
        const bool writtenEmpty = valueCount == 0 && stream.GetRemainingBlockBytes() == 0;
        // The reasons set in this file are string literals, so the pointer copied out of this
        // local stays valid after it goes out of scope.
        AnimationLoadFault values;
        // A count of 0 with bytes still left in the section is not the short form: its type count,
        // and its names size from version 2 on, are still read and checked.
        if (!writtenEmpty && !ReadValues(stream, valueCount, values))
            fault = values.mpWhat != nullptr ? values.mpWhat : "its values cannot be read";
    }
    if (fault == nullptr && sectioned && !stream.EndBlock())
        fault = "its values section is damaged";
    if (fault != nullptr) {
        Clear();
        stream.SetErrorFlags(MetaStream::kErrorUnusable);
        ConsoleLine(0, nullptr) << "Animation \"" << stream.GetFileName() << "\" cannot be loaded: " << fault << ".";
        return false;
    }
    NameAfterStream(stream);
    return true;
}

// Gives an unnamed animation the last part of the stream's path, extension included:
// "Animations\walk.anm" gives "walk.anm". A name that is already set stays.
void Animation::NameAfterStream(const MetaStream& stream)
{
    if (!mName.IsEmpty())
        return;
    const String& path = stream.GetFileName();
    const char* text = path.CStr();
    const char* part = text;
    if (const char* backslash = strrchr(text, '\\'))
        part = backslash + 1;
    else if (const char* slash = strrchr(text, '/'))
        part = slash + 1;
    mName = Symbol(part);
}

// Picks the reader by mVersion, then reads flags and names, which follow the values in that order.
// A failure may leave values and blocks behind; Read's Clear disposes of them.
bool Animation::ReadValues(MetaStream& stream, uint32_t valueCount, AnimationLoadFault& fault)
{
    // Every value stores at least one byte, so a count beyond the section cannot be right.
    if (valueCount > uint32_t(stream.GetRemainingBlockBytes())) {
        fault.mpWhat = "its value count is larger than the file";
        return false;
    }
    // Makes room for the whole count at once, and both value readers below refuse to append more
    // than that. The sum is formed in 64 bits, so a large count cannot wrap past the limit.
    if (valueCount > 0 && (int64_t(mValues.mCapacity) + valueCount > INT32_MAX ||
                           !mValues.SetCapacity(mValues.mCapacity + int(valueCount)))) {
        fault.mpWhat = "there is no memory for its values";
        return false;
    }
    bool read = false;
    if (mVersion >= kFirstLayoutWithKeyBuffer && AnimationBulkRead::IsEnabled()) {
        bool taken = false;
        // Once taken is set, the bulk result is final and the flags and names below are not read
        // here. If it declines, the stream must still stand at the key buffer size, which is read
        // next.
        read = ReadBulk(stream, valueCount, fault, taken);
        if (taken)
            return read;
    }
    if (mVersion >= kFirstLayoutWithKeyBuffer) {
        uint32_t keyBufferSize = 0;
        uint32_t typeCount = 0;
        if (!ReadU32(stream, keyBufferSize) || !ReadU32(stream, typeCount)) {
            fault.mpWhat = "it ends inside its type table";
            return false;
        }
        read = ReadTypeTable(stream, valueCount, keyBufferSize, typeCount, fault);
    } else {
        uint32_t typeCount = 0;
        if (!ReadU32(stream, typeCount)) {
            fault.mpWhat = "it ends before its type count";
            return false;
        }
        read = ReadTypeGroups(stream, valueCount, typeCount, fault);
    }
    // Flags and names are stored per value without an index. Both value readers succeed only with
    // exactly valueCount values, and Read starts from a cleared list, so indexing from 0 to
    // valueCount - 1 is in range.
    return read && ReadFlags(stream, valueCount, fault) && ReadNames(stream, valueCount, fault);
}

// Works in two passes. The first reads and checks the whole table, which gives the size of the
// value block; the second constructs the values back to back in that block and lets each read its
// own data.
bool Animation::ReadTypeTable(MetaStream& stream, uint32_t valueCount, uint32_t keyBufferSize, uint32_t typeCount,
                              AnimationLoadFault& fault)
{
    // A type's entry is its symbol, a 16-bit count and a 16-bit word, so at least 12 bytes, or 16
    // with debug strings: 100 types need 1200 bytes left. The product is taken in 64 bits so it
    // cannot wrap.
    const uint64_t entryBytes = SymbolBytes(stream) + 4;
    if (uint64_t(typeCount) * entryBytes > uint64_t(stream.GetRemainingBlockBytes())) {
        fault.mpWhat = "its type count is larger than the file";
        return false;
    }
    ScratchBuffer scratch(uint32_t(typeCount * sizeof(ValueCountScratch)));
    auto* table = static_cast<ValueCountScratch*>(scratch.Get());
    if (typeCount > 0 && table == nullptr) {
        fault.mpWhat = "there is no memory for its type table";
        return false;
    }
    // Kept in 64 bits so that the limit below sees the true size: 65535 values of 70000 bytes make
    // 4587450000, which in 32 bits would wrap to 292482704 and pass.
    uint64_t total = 0;
    uint64_t counted = 0;
    for (uint32_t t = 0; t < typeCount; ++t) {
        Symbol identifier;
        uint16_t count = 0;
        uint16_t word = 0;
        if (!SerializeSymbol(stream, identifier) || !ReadU16(stream, count) || !ReadU16(stream, word)) {
            fault.mpWhat = "it ends inside its type table";
            return false;
        }
        MetaClassDescription* type = FindAnimationValueType(identifier, fault);
        if (type == nullptr)
            return false;
        table[t] = {type, count, word};
        total += uint64_t(count) * uint32_t(type->mClassSize);
        counted += count;
    }
    // The match must be exact: the list was given room for valueCount, and flags and names are
    // read for that many values.
    if (counted != valueCount) {
        fault.mpWhat = "its value count is not the sum of its type counts";
        return false;
    }
    // Each piece of key data is backed by at least as many stored bytes as it rounds up to a quarter of.
    if (total > uint64_t(INT32_MAX) || uint64_t(keyBufferSize) > 4 * uint64_t(stream.GetRemainingBlockBytes())) {
        fault.mpWhat = "its value or key blocks are larger than the file allows";
        return false;
    }
    // The limit just checked makes the narrowing of the byte total in AllocateBlocks exact.
    if (!AllocateBlocks(total, keyBufferSize, fault))
        return false;
    // Shared by all values of this load: it carries the stream they read from and the key buffer,
    // with its size, that their key data goes into. With a size of 0 the base is null and the
    // capacity 0.
    LinearAllocator allocator;
    allocator.mpStream = &stream;
    allocator.mpBase = mpKeyBuffer;
    allocator.mCapacity = int32_t(keyBufferSize);
    // Advances by each type's mClassSize in table order, the same sizes that were summed for the
    // block. Three values of 64 bytes start at offsets 0, 64 and 128.
    uint8_t* cursor = mpValueBlock;
    for (uint32_t t = 0; t < typeCount; ++t) {
        MetaClassDescription* type = table[t].mpType;
        for (uint32_t i = 0; i < table[t].mCount; ++i) {
            void* object = cursor;
            if (!type->Construct(object)) {
                fault.mpWhat = "a value cannot be made";
                return false;
            }
            cursor += type->mClassSize;
            AnimationValueInterfaceBase* value = AsValue(object, type);
            if (value == nullptr) {
                // Destroy, not Delete: the memory is part of the value block, which is freed as a
                // whole. The object is not in mValues yet, so Clear would not reach it.
                type->Destroy(object);
                fault.mpWhat = "a value type is not an animated value";
                return false;
            }
            // Appended first, so that a failed read destroys it with the rest.
            mValues.AppendElement(value);
            if (!value->Serialize(allocator, int(table[t].mValueTypeWord)) || stream.IsFailed()) {
                fault.mpWhat = "a value cannot be read";
                return false;
            }
        }
    }
    return true;
}

// Here each type is followed directly by its values, so no total size is known beforehand. Each
// value is therefore made on its own with New, and no value block is allocated.
bool Animation::ReadTypeGroups(MetaStream& stream, uint32_t valueCount, uint32_t typeCount, AnimationLoadFault& fault)
{
    const bool symbols = mVersion >= kFirstLayoutWithSymbolTypes;
    // The least a group can take: 4 bytes of type string plus 4 of count in version 0, otherwise a
    // symbol plus the count, 12 or 16 bytes.
    const uint64_t groupBytes = (symbols ? SymbolBytes(stream) : 4u) + 4;
    if (uint64_t(typeCount) * groupBytes > uint64_t(stream.GetRemainingBlockBytes())) {
        fault.mpWhat = "its type count is larger than the file";
        return false;
    }
    // The older layouts take no key data: their values read everything from the stream.
    LinearAllocator allocator;
    allocator.mpStream = &stream;
    uint32_t counted = 0;
    for (uint32_t t = 0; t < typeCount; ++t) {
        Symbol identifier;
        if (symbols) {
            if (!SerializeSymbol(stream, identifier)) {
                fault.mpWhat = "it ends inside a type group";
                return false;
            }
        } else {
            String name;
            if (!stream.SerializeString(name) || stream.IsFailed()) {
                fault.mpWhat = "it ends inside a type group";
                return false;
            }
            // Version 0 stores the type's name as text; making a Symbol of it lets both forms
            // share the same lookup.
            identifier = Symbol(name);
        }
        uint32_t count = 0;
        if (!ReadU32(stream, count)) {
            fault.mpWhat = "it ends inside a type group";
            return false;
        }
        MetaClassDescription* type = FindAnimationValueType(identifier, fault);
        if (type == nullptr)
            return false;
        // counted never exceeds valueCount, so the subtraction cannot wrap. With 10 values
        // announced and 7 read, a group of 4 is refused before any of it is made.
        if (count > valueCount - counted) {
            fault.mpWhat = "its value count is not the sum of its type counts";
            return false;
        }
        counted += count;
        for (uint32_t i = 0; i < count; ++i) {
            void* object = type->New();
            if (object == nullptr) {
                fault.mpWhat = "there is no memory for its values";
                return false;
            }
            AnimationValueInterfaceBase* value = AsValue(object, type);
            if (value == nullptr) {
                // Delete matches the New above, since this object has memory of its own, unlike
                // those in ReadTypeTable.
                type->Delete(object);
                fault.mpWhat = "a value type is not an animated value";
                return false;
            }
            mValues.AppendElement(value);
            // These layouts store no word per type, so 0 is passed in its place.
            if (!value->Serialize(allocator, 0) || stream.IsFailed()) {
                fault.mpWhat = "a value cannot be read";
                return false;
            }
        }
    }
    // The check inside the loop catches groups that hold too many values; this one catches too
    // few.
    if (counted != valueCount) {
        fault.mpWhat = "its value count is not the sum of its type counts";
        return false;
    }
    return true;
}

// Replaces each value's flags with the stored ones. Before version 3 nothing is read, and the
// values keep the flags they have.
bool Animation::ReadFlags(MetaStream& stream, uint32_t valueCount, AnimationLoadFault& fault)
{
    if (mVersion >= kFirstLayoutWithFlags) {
        for (uint32_t i = 0; i < valueCount; ++i) {
            uint32_t flags = 0;
            if (!ReadU32(stream, flags)) {
                fault.mpWhat = "it ends inside its value flags";
                return false;
            }
            mValues[int(i)]->mFlags = int32_t(flags);
        }
    }
    return true;
}

// The leading 16-bit size selects the form: 0 means one plain symbol per value, anything else is
// the byte length of a block of coded names.
bool Animation::ReadNames(MetaStream& stream, uint32_t valueCount, AnimationLoadFault& fault)
{
    if (mVersion < kFirstLayoutWithNames)
        return true;
    uint16_t namesSize = 0;
    if (!ReadU16(stream, namesSize)) {
        fault.mpWhat = "it ends before its value names";
        return false;
    }
    if (namesSize == 0) {
        for (uint32_t i = 0; i < valueCount; ++i) {
            if (!SerializeSymbol(stream, mValues[int(i)]->mName)) {
                fault.mpWhat = "it ends inside its value names";
                return false;
            }
        }
        return true;
    }
    // The codes can be decoded only with the table of the archive the file lies in, so coded names
    // cannot be read from a stream without one.
    const SymbolHuffmanTable* table = stream.GetArchiveTable();
    if (table == nullptr) {
        fault.mpWhat = "its value names are coded but it lies in no archive with a name table";
        return false;
    }
    if (int(namesSize) > stream.GetRemainingBlockBytes()) {
        fault.mpWhat = "it ends inside its value names";
        return false;
    }
    ScratchBuffer scratch(namesSize);
    if (scratch.Get() == nullptr || stream.ReadData(scratch.Get(), namesSize) != namesSize) {
        fault.mpWhat = "its value names cannot be read";
        return false;
    }
    BitBuffer bits;
    bits.SetBuffer(scratch.Get(), namesSize);
    // The codes carry no index: they are taken from the buffer one after another, in value order.
    // Each gives the 64-bit hash of a name, not its text.
    for (uint32_t i = 0; i < valueCount; ++i) {
        uint64_t key = 0;
        if (!table->DecodeKey(bits, key)) {
            fault.mpWhat = "its coded names are fewer than its values";
            return false;
        }
        mValues[int(i)]->mName = Symbol::FromCrc64(key);
    }
    bits.Clear();
    return true;
}

bool Animation::Write(MetaStream& stream)
{
    // Values are made by tools, never written by the engine: a file without them would lose them.
    if (mValues.GetSize() > 0) {
        ConsoleLine(0, nullptr) << "Animation \"" << stream.GetFileName() << "\" cannot be written: it holds "
                                << mValues.GetSize() << " values, and only empty animations are written.";
        return false;
    }
    // Set before the header is written, because the header carries it and the section below must
    // match that layout when read back.
    mVersion = kFirstLayoutWithKeyBuffer;
    MetaClassDescription* description = ::GetMetaClassDescription<Animation>();
    bool written = Meta::MetaOperation_SerializeDefault(this, description, nullptr, &stream) != eMetaOp_Fail;
    // The call stands before "&& written" so that it runs even after a failure; this keeps
    // BeginBlock and EndBlock paired.
    written = stream.BeginBlock() && written;
    written = WriteU32(stream, 0) && written;
    written = stream.EndBlock() && written;
    // Comes after the header has gone out, so a name taken from the path here is set on the object
    // but is not in the file.
    NameAfterStream(stream);
    return written;
}

// A size of 0 is no failure and leaves its pointer as it was. If only one of the two allocations
// succeeds, that block stays in its member for Clear to free. valueBytes must not exceed
// INT32_MAX.
bool Animation::AllocateBlocks(uint64_t valueBytes, uint32_t keyBytes, AnimationLoadFault& fault)
{
    if (valueBytes > 0) {
        mpValueBlock = static_cast<uint8_t*>(GetHeap().Alloc(uint32_t(valueBytes)));
        mValueBlockSize = mpValueBlock != nullptr ? int32_t(valueBytes) : 0;
    }
    if (keyBytes > 0)
        mpKeyBuffer = static_cast<uint8_t*>(GetHeap().Alloc(keyBytes));
    if ((valueBytes > 0 && mpValueBlock == nullptr) || (keyBytes > 0 && mpKeyBuffer == nullptr)) {
        fault.mpWhat = "there is no memory for its values";
        return false;
    }
    return true;
}
