/*
 * Serializes an animation description into a meta stream in the order its layout version sets: the
 * header, then one block with the value count, the types and values, the flags and the names.
 * WriteAnimationFile opens the file and hands the stream to WriteAnimationBody, which calls the
 * small writers above it. Within the block a failure travels as a false through a chain of &&
 * conditions, so no further member is stored after it, and WriteAnimationFile then discards the
 * stream.
 */
#include "AnimationFileWriter.h"

#include "animation/Animation.h"
#include "animation/LinearAllocator.h"
#include "animation/StreamWords.h"
#include "foundation/BitBuffer.h"
#include "foundation/ConsoleLine.h"
#include "foundation/String.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/SymbolHuffmanTable.h"

namespace {

using StreamWords::WriteU16;
using StreamWords::WriteU32;

bool WriteSymbol(MetaStream& stream, Symbol symbol)
{
    return Meta::PerformOperation(&symbol, GetMetaClassDescription<Symbol>(), nullptr, eMetaOp_Serialize, &stream) !=
           eMetaOp_Fail;
}

bool WriteIdentifier(MetaStream& stream, const AnimationFile& file, const AnimationFileGroup& group)
{
    if (file.mVersion >= 1)
        return WriteSymbol(stream, group.mTypeIdentifier.IsEmpty() ? group.mpType->mHash : group.mTypeIdentifier);
    // Layout 0 names the type in text; an identifier given as a Symbol has no text to store.
    String name = group.mpType->GetTypeName();
    return stream.SerializeString(name);
}

bool WriteValues(MetaStream& stream, const AnimationFileGroup& group, int word)
{
    LinearAllocator context;
    context.mpStream = &stream;
    for (AnimationValueInterfaceBase* value : group.mValues) {
        if (value == nullptr || !value->Serialize(context, word))
            return false;
    }
    return true;
}

// The block's size is stored ahead of its bits, so a first pass adds up the code lengths and
// checks the names, and a second writes the codes. Lengths of 3, 5 and 9 bits make 17, which is
// (17 + 7) / 8 = 3 bytes.
bool WriteCodedNames(MetaStream& stream, const std::vector<AnimationValueInterfaceBase*>& values,
                     const SymbolHuffmanTable& table)
{
    uint64_t bitCount = 0;
    for (AnimationValueInterfaceBase* value : values) {
        const SymbolHuffmanTable::Node* leaf = table.FindKey(value->mName.mCrc64);
        if (leaf == nullptr || leaf->mDepth > 64) {
            ConsoleLine(0, nullptr) << "AnimationFileWriter: a value name is not in the name table.";
            return false;
        }
        bitCount += uint64_t(leaf->mDepth);
    }
    const uint64_t byteCount = (bitCount + 7) / 8;
    // A size of 0 is also ruled out because a zero word here announces names stored as Symbols.
    if (byteCount == 0 || byteCount > 0xFFFF) {
        ConsoleLine(0, nullptr) << "AnimationFileWriter: the coded names do not fit a names block.";
        return false;
    }
    BitBuffer bits;
    if (!bits.Allocate(uint32_t(byteCount)))
        return false;
    for (AnimationValueInterfaceBase* value : values) {
        const SymbolHuffmanTable::Node* leaf = table.FindKey(value->mName.mCrc64);
        int depth = leaf->mDepth;
        uint64_t code = leaf->mCode;
        // WriteBits gets at most 32 bits a call, low bits first: a code of 40 bits goes out as its
        // lowest 32 and then the other 8.
        while (depth > 0) {
            const int piece = depth < 32 ? depth : 32;
            bits.WriteBits(uint32_t(code), uint32_t(piece));
            code = piece < 64 ? code >> piece : 0;
            depth -= piece;
        }
    }
    return WriteU16(stream, uint16_t(byteCount)) && stream.WriteData(bits.GetData(), int(byteCount)) == int(byteCount);
}

} // namespace

bool WriteAnimationBody(MetaStream& stream, const AnimationFile& file)
{
    Animation header;
    header.mVersion = file.mVersion;
    header.mFlags = Flags(file.mFlags);
    header.mName = file.mName;
    header.mLength = file.mLength;
    if (Meta::MetaOperation_SerializeDefault(&header, GetMetaClassDescription<Animation>(), nullptr, &stream) ==
        eMetaOp_Fail)
        return false;

    std::vector<AnimationValueInterfaceBase*> values;
    for (const AnimationFileGroup& group : file.mGroups) {
        if (group.mpType == nullptr)
            return false;
        // Group order is kept, because the flags and names stored later belong to their values by
        // position alone.
        values.insert(values.end(), group.mValues.begin(), group.mValues.end());
    }
    bool written = stream.BeginBlock();
    // The sum is made in 64 bits and then cut to 32, so 3 values with a delta of 2 are stored as
    // 5, and none with -1 as 0xFFFFFFFF.
    written = written && WriteU32(stream, uint32_t(int64_t(values.size()) + file.mValueCountDelta));
    if (file.mVersion >= 4) {
        written = written && WriteU32(stream, file.mKeyBufferSize) && WriteU32(stream, uint32_t(file.mGroups.size()));
        for (const AnimationFileGroup& group : file.mGroups) {
            written = written && WriteIdentifier(stream, file, group) &&
                      WriteU16(stream, uint16_t(group.mValues.size())) && WriteU16(stream, group.mValueTypeWord);
        }
        for (const AnimationFileGroup& group : file.mGroups)
            written = written && WriteValues(stream, group, group.mValueTypeWord);
    } else {
        written = written && WriteU32(stream, uint32_t(file.mGroups.size()));
        for (const AnimationFileGroup& group : file.mGroups) {
            written = written && WriteIdentifier(stream, file, group) &&
                      WriteU32(stream, uint32_t(group.mValues.size())) && WriteValues(stream, group, 0);
        }
    }
    if (file.mVersion >= 3) {
        // A null value has already made written false in WriteValues, so the && keeps its flags,
        // and its name below, from being read.
        for (AnimationValueInterfaceBase* value : values)
            written = written && WriteU32(stream, uint32_t(value->mFlags));
    }
    if (file.mVersion >= 2) {
        if (file.mpNameTable != nullptr && !values.empty()) {
            written = written && WriteCodedNames(stream, values, *file.mpNameTable);
        } else {
            written = written && WriteU16(stream, 0);
            for (AnimationValueInterfaceBase* value : values)
                written = written && WriteSymbol(stream, value->mName);
        }
    }
    // EndBlock comes first so that the block is closed even after a failed write; with the
    // operands swapped it would be skipped.
    return stream.EndBlock() && written;
}

bool WriteAnimationFile(const String& name, const AnimationFile& file)
{
    MetaStream stream;
    if (!stream.Open(name, MetaStream::eMode_Write))
        return false;
    if (!WriteAnimationBody(stream, file)) {
        stream.Discard();
        return false;
    }
    return stream.Close();
}
