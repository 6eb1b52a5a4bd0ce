// The generic member-wise serializer: every member in description order, blocked members each in
// a section. Reading a stream whose layout CRC for the type differs from ours maps the writer's
// members (from its version record) onto ours by name. Each type's members are followed through
// its member plan, and reads of streams that hold this build's layouts through its read steps
// (MetaMemberPlan.h).
#include "foundation/ConsoleLine.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaMemberPlan.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/SerializedVersionInfo.h"

namespace {

using namespace MetaPlan;

// Described types nest only a few levels deep; an old layout read from a file could name the
// type itself as the old type of one of its members, and reading that must not recurse forever.
constexpr int kMaxDepth = 64;
thread_local int tDepth = 0;
bool gMemberPlansUsed = true;

struct DepthGuard {
    DepthGuard() { ++tDepth; }
    ~DepthGuard() { --tDepth; }
};

int SerializeMember(void* object, MetaClassDescription* type, MetaMemberDescription* member, MetaStream& stream)
{
    void* address = static_cast<char*>(object) + member->mOffset;
    // The table holds every installed function of the ids below its size.
    static_assert(eMetaOp_Serialize < MetaClassDescription::kOperationTableSize);
    MetaOperation function = type->mOperationTable[eMetaOp_Serialize];
    if (function == &Meta::MetaOperation_SerializeMemoryImage) {
        // Numbers, the most common members, moved here rather than through a call.
        const int size = type->mClassSize;
        return stream.Serialize(address, size) == size ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    if (function == nullptr)
        function = &Meta::MetaOperation_SerializeDefault;
    return function(address, type, member, &stream);
}

// The line every report of this serializer starts with: ("stream name") .
ConsoleLine& StreamPrefix(ConsoleLine& line, const MetaStream& stream)
{
    return line << "(\"" << stream.GetFileName() << "\") ";
}

int SerializeWorkedOut(void* object, MetaClassDescription* description, MetaStream& stream);

int NestedTooDeeply(MetaClassDescription* description, MetaStream& stream)
{
    stream.SetErrorFlags(MetaStream::kErrorUnusable);
    ConsoleLine line(0, nullptr);
    StreamPrefix(line, stream) << "\"" << description->GetTypeName() << "\" is nested too deeply to serialize.";
    return eMetaOp_Fail;
}

// Reads a stored member whose type changed: through a temporary of the old type, then converted.
int ReadChangedMember(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                      MetaClassDescription* oldType, MetaStream& stream)
{
    void* temporary = oldType->New();
    if (temporary == nullptr)
        return eMetaOp_NothingDone;
    int result = Meta::PerformOperation(temporary, oldType, nullptr, eMetaOp_Serialize, &stream);
    MetaConvertFromInfo from{temporary, oldType};
    if (Meta::PerformOperation(static_cast<char*>(object) + member->mOffset, type, nullptr, eMetaOp_ConvertFrom,
                               &from) == eMetaOp_Fail)
        result = eMetaOp_Fail;
    oldType->Delete(temporary);
    return result;
}

// Moves past a stored member that has no place in the current layout. False when its end cannot
// be found.
bool SkipStoredMember(const SerializedVersionInfo::MemberDescription& entry, bool useBlocks, MetaStream& stream)
{
    if (entry.mbBlocked && !useBlocks) {
        // Without section sizes the data does not say where a blocked member ends.
        stream.SetErrorFlags(MetaStream::kErrorUnusable);
        ConsoleLine line(0, nullptr);
        StreamPrefix(line, stream) << "The member " << entry.mName
                                   << " cannot be skipped: the file carries no section sizes.";
        return false;
    }
    if (entry.mbBlocked)
        stream.BeginBlock();
    if (const MetaStream::MissingMemberHandler* handler = stream.GetMissingMemberHandler()) {
        if (handler->mpFunction != nullptr && handler->mpFunction(&stream, &entry, handler->mpArgument)) {
            if (entry.mbBlocked)
                stream.EndBlock();
            return true;
        }
    }
    if (!entry.mbBlocked)
        return stream.Advance(entry.mSize);
    stream.SkipToEndOfBlock();
    return stream.EndBlock();
}

int ReadRemapped(void* object, MetaClassDescription* description, const SerializedVersionInfo& old, bool useBlocks,
                 MetaStream& stream)
{
    static const Symbol kSymbolType("Symbol");
    int result = eMetaOp_Succeed;
    // Stops once the stream is unusable: an old layout whose members name its own type would
    // otherwise try every member at every level below, work that grows with the member count to
    // the power of the depth limit.
    for (int i = 0; i < old.mMembers.GetSize() && !stream.IsFailed(); ++i) {
        const SerializedVersionInfo::MemberDescription& entry = old.mMembers[i];
        MetaMemberDescription* member = description->FindMember(entry.mName);
        MetaClassDescription* type = member ? member->GetMemberClassDescription() : nullptr;
        MetaClassDescription* oldType = nullptr;
        bool skip = member == nullptr || IsSkipped(type, member);
        const bool sameType = !skip && type->MatchesHash(entry.mTypeSymbol);
        if (!skip && !sameType) {
            ConsoleLine line(2, nullptr);
            StreamPrefix(line, stream) << "The type of " << entry.mName << " has changed.";
            oldType = entry.mTypeSymbol.mCrc64 != 0 ? MetaClassDescription::FindByHash(entry.mTypeSymbol) : nullptr;
            skip = oldType == nullptr || oldType->mpVTable == nullptr || oldType->mpVTable->New == nullptr;
        }
        if (skip) {
            if (!SkipStoredMember(entry, useBlocks, stream))
                result = eMetaOp_Fail;
            continue;
        }
        const bool block = entry.mbBlocked && useBlocks;
        const int start = stream.GetPosition();
        if (block)
            stream.BeginBlock();
        const int r = sameType ? SerializeMember(object, type, member, stream)
                               : ReadChangedMember(object, type, member, oldType, stream);
        if (r == eMetaOp_Fail)
            result = eMetaOp_Fail;
        if (block) {
            stream.EndBlock();
        } else if ((!sameType || !type->MatchesHash(kSymbolType)) && stream.GetPosition() - start != entry.mSize) {
            stream.SetErrorFlags(MetaStream::kErrorUnusable);
        }
    }
    return result;
}

} // namespace

namespace Meta {

int SerializeObjectsMemberWise(void* first, int32_t count, MetaClassDescription* type, MetaStream& stream)
{
    if (type == nullptr || count <= 0 || type->mClassSize <= 0)
        return count == 0 ? eMetaOp_Succeed : eMetaOp_Fail;
    char* const objects = static_cast<char*>(first);
    const int32_t size = type->mClassSize;
    // The first object finds the type's records in the stream (and marks it when they suit the
    // read steps); the others follow in one walk of the steps when so.
    int result = MetaOperation_SerializeDefault(objects, type, nullptr, &stream);
    int32_t done = 1;
    if (count > 1 && stream.GetMode() == MetaStream::eMode_Read && !stream.IsFailed()) {
        const MetaMemberPlan* known = type->mpMemberPlan;
        if (ReadStepsKnown(known, stream, type) && tDepth < kMaxDepth) {
            LoadProgressTick();
            DepthGuard depth;
            if (ReadPlanned(objects + size, known, &stream, count - 1, size) == eMetaOp_Fail)
                result = eMetaOp_Fail;
            done = count;
        }
    }
    // A stream that has become unusable cannot give the rest.
    for (; done < count && !stream.IsFailed(); ++done) {
        if (MetaOperation_SerializeDefault(objects + int64_t(done) * size, type, nullptr, &stream) == eMetaOp_Fail)
            result = eMetaOp_Fail;
    }
    return stream.IsFailed() ? eMetaOp_Fail : result;
}

void SetMemberPlansUsed(bool used)
{
    gMemberPlansUsed = used;
}

int MetaOperation_SerializeDefault(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                   void* userData)
{
    LoadProgressTick();
    auto* stream = static_cast<MetaStream*>(userData);
    if (description == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    if ((description->mFlags & MetaFlag_NotSerialized) || (member != nullptr && (member->mFlags & MemberFlag_NotSerialized)))
        return eMetaOp_NothingDone;
    if (stream->GetMode() == MetaStream::eMode_Read) {
        // A type this stream was found to suit the read steps for: no look-ups.
        const MetaMemberPlan* known = description->mpMemberPlan;
        if (ReadStepsKnown(known, *stream, description) && tDepth < kMaxDepth) {
            if (stream->IsFailed())
                return eMetaOp_Fail;
            DepthGuard depth;
            return ReadPlanned(object, known, stream);
        }
    }
    return SerializeWorkedOut(object, description, *stream);
}

} // namespace Meta

namespace {

// Everything but a read of a type whose read steps the stream was found to suit: the version
// record looked up, compared, remapped or followed, plans made and checked.
int SerializeWorkedOut(void* object, MetaClassDescription* description, MetaStream& streamRef)
{
    MetaStream* stream = &streamRef;
    SerializedVersionInfo* compiled = description->mpCompiledVersionInfo != nullptr
                                          ? description->mpCompiledVersionInfo
                                          : SerializedVersionInfo::GetCompiled(description);
    if (compiled == nullptr)
        return eMetaOp_Fail;
    DepthGuard depth;
    if (tDepth > kMaxDepth)
        return NestedTooDeeply(description, *stream);

    const bool reading = stream->GetMode() == MetaStream::eMode_Read;
    // Nothing more can be placed from a stream that has become unusable.
    if (reading && stream->IsFailed())
        return eMetaOp_Fail;
    const MetaStream::VersionInfoEntry* entry = nullptr;
    if (!reading) {
        stream->AddVersionInfo(*compiled);
    } else {
        entry = stream->FindVersionInfo(description);
        if (entry == nullptr) {
            stream->SetErrorFlags(MetaStream::kErrorUnusable);
            ConsoleLine line(0, nullptr);
            StreamPrefix(line, *stream) << "Version information \"" << description->GetTypeName() << "\" not found.";
            return eMetaOp_Fail;
        }
    }
    const bool useBlocks = !reading || stream->CarriesSectionSizes();

    if (reading && entry->mVersionCrc != compiled->mVersionCrc) {
        const SerializedVersionInfo* old =
            SerializedVersionInfo::RetrieveVersionInfo(Symbol::FromCrc64(entry->mTypeSymbolCrc), entry->mVersionCrc);
        if (old == nullptr) {
            // Reported by the lookup; nothing of the object can be placed.
            stream->SetErrorFlags(MetaStream::kErrorUnusable);
            return eMetaOp_Fail;
        }
        return ReadRemapped(object, description, *old, useBlocks, *stream);
    }

    int result = eMetaOp_Succeed;
    MetaMemberPlan* plan = gMemberPlansUsed ? GetMemberPlan(description) : nullptr;
    if (plan != nullptr && reading) {
        PrepareReadSteps(*plan);
        if (TakenInMatch(*plan, *stream)) {
            // Looked up again: the types taken in may have taken its look-up slot.
            if (stream->FindVersionInfo(description) != nullptr)
                stream->SetVersionMark(description, plan->mReadId);
            return ReadPlanned(object, plan, stream);
        }
    }
    if (plan == nullptr) {
        for (MetaMemberDescription* m = description->mpFirstMember; m; m = m->mpNextMember) {
            MetaClassDescription* type = m->GetMemberClassDescription();
            if (IsSkipped(type, m))
                continue;
            const bool block = useBlocks && IsBlocked(type, m);
            if (block)
                stream->BeginBlock();
            if (SerializeMember(object, type, m, *stream) == eMetaOp_Fail)
                result = eMetaOp_Fail;
            if (block)
                stream->EndBlock();
        }
        return reading && stream->IsFailed() ? eMetaOp_Fail : result;
    }
    for (const MetaMemberPlan::Step& step : plan->mSteps) {
        void* address = static_cast<char*>(object) + step.mOffset;
        const bool block = useBlocks && step.mbBlocked;
        if (step.mImageSize > 0) {
            // Numbers, the most common members; a number alone in its section is one copy.
            if (block && reading && stream->ReadSectionImage(address, step.mImageSize))
                continue;
            if (block)
                stream->BeginBlock();
            if (stream->Serialize(address, step.mImageSize) != step.mImageSize)
                result = eMetaOp_Fail;
            if (block)
                stream->EndBlock();
            continue;
        }
        if (block)
            stream->BeginBlock();
        if (step.mpFunction(address, step.mpType, step.mpMember, stream) == eMetaOp_Fail)
            result = eMetaOp_Fail;
        if (block)
            stream->EndBlock();
    }
    return reading && stream->IsFailed() ? eMetaOp_Fail : result;
}

} // namespace

bool MetaPlan::PlansUsed()
{
    return gMemberPlansUsed;
}
