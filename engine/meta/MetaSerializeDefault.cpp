// The generic member-wise serializer: every member in description order, blocked members each in
// a section. Reading a stream whose layout CRC for the type differs from ours maps the writer's
// members (from its version record) onto ours by name.
#include "foundation/ConsoleLine.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/SerializedVersionInfo.h"

#include <algorithm>
#include <iterator>
#include <vector>

// The members the serializer moves, in order, with what it would otherwise work out for each at
// every object: the member's type, its operation, whether it is a plain memory image and whether
// it lies in a section.
struct MetaMemberPlan {
    struct Step {
        MetaMemberDescription* mpMember = nullptr;
        MetaClassDescription* mpType = nullptr;
        MetaOperation mpFunction = nullptr;
        int32_t mOffset = 0;
        // Above zero: the member is moved as these bytes, no call.
        int32_t mImageSize = 0;
        bool mbBlocked = false;
    };
    std::vector<Step> mSteps;

    // Reading a stream whose records for this type and for every type in mTakenIn are ours: the
    // same walk with the described members this serializer would enter taken in place, sections
    // as steps of their own, and texts, truth values and runs of adjacent numbers moved here.
    struct ReadStep {
        enum Kind : uint8_t {
            kImage, kImageSection, kString, kStringSection, kBool, kCall, kCallSection, kHandleSection, kBegin, kEnd,
            // Around the members of a part taken in with its read hooks (mpHooks, at mOffset); the
            // section ones also open or close the part's section.
            kHookBegin, kHookEnd, kHookBeginSection, kHookEndSection,
            // A part in a section whose members are one run of numbers (at mOffset), with its
            // hooks (the part at mPartOffset).
            kHookImageSection,
            kDone  // the last step
        };
        Kind mKind = kCall;
        int32_t mOffset = 0;
        int32_t mSize = 0;
        int32_t mPartOffset = 0;
        MetaOperation mpFunction = nullptr;
        MetaClassDescription* mpType = nullptr;
        MetaMemberDescription* mpMember = nullptr;
        const MetaMemberReadHooks* mpHooks = nullptr;
        // Where the reader's code for the kind begins.
        void* mpCode = nullptr;
    };
    std::vector<ReadStep> mReadSteps;
    // The same for files that carry no section sizes.
    std::vector<ReadStep> mReadStepsUnsectioned;
    std::vector<MetaClassDescription*> mTakenIn;
    // Which making of the read steps this is (a stream marks the type with it once its records
    // were found to suit them; 0: none made), and the plan epoch they were made in.
    uint32_t mReadId = 0;
    uint32_t mReadEpoch = 0;
};

namespace {

// Described types nest only a few levels deep; an old layout read from a file could name the
// type itself as the old type of one of its members, and reading that must not recurse forever.
constexpr int kMaxDepth = 64;
// Described members are taken into a parent's read steps this many levels deep at most.
constexpr int kMaxTakeInDepth = 8;
thread_local int tDepth = 0;
bool gMemberPlansUsed = true;
// Moves whenever any plan is freed: read steps made before took in members that may have changed.
uint32_t gPlanEpoch = 1;
uint32_t gLastReadId = 0;

struct DepthGuard {
    DepthGuard() { ++tDepth; }
    ~DepthGuard() { --tDepth; }
};

bool IsSkipped(MetaClassDescription* type, const MetaMemberDescription* member)
{
    return type == nullptr || (type->mFlags & MetaFlag_NotSerialized) || (member->mFlags & MemberFlag_NotSerialized);
}

bool IsBlocked(const MetaClassDescription* type, const MetaMemberDescription* member)
{
    return (type->mFlags & MetaFlag_NoBlock) == 0 && (member->mFlags & MemberFlag_NoBlock) == 0;
}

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

MetaMemberPlan* GetMemberPlan(MetaClassDescription* description)
{
    if (description->mpMemberPlan != nullptr)
        return description->mpMemberPlan;
    auto* plan = new MetaMemberPlan();
    for (MetaMemberDescription* m = description->mpFirstMember; m; m = m->mpNextMember) {
        MetaClassDescription* type = m->GetMemberClassDescription();
        if (type == nullptr) {
            // A type that did not resolve is asked for again at the next object: no plan yet.
            delete plan;
            return nullptr;
        }
        if (IsSkipped(type, m))
            continue;
        MetaMemberPlan::Step step;
        step.mpMember = m;
        step.mpType = type;
        step.mpFunction = type->mOperationTable[eMetaOp_Serialize];
        if (step.mpFunction == &Meta::MetaOperation_SerializeMemoryImage)
            step.mImageSize = type->mClassSize;
        if (step.mpFunction == nullptr)
            step.mpFunction = &Meta::MetaOperation_SerializeDefault;
        step.mOffset = m->mOffset;
        step.mbBlocked = IsBlocked(type, m);
        plan->mSteps.push_back(step);
    }
    description->mpMemberPlan = plan;
    return plan;
}

// The hooks a member's type is taken in with, when its own operation is the one they stand for.
const MetaMemberReadHooks* ReadHooksOf(const MetaMemberPlan::Step& step)
{
    const MetaMemberReadHooks* hooks = step.mpType->mpMemberReadHooks;
    return hooks != nullptr && hooks->mpSerialize == step.mpFunction ? hooks : nullptr;
}

bool IsTakenIn(const MetaMemberPlan::Step& step)
{
    MetaClassDescription* type = step.mpType;
    return (step.mpFunction == &Meta::MetaOperation_SerializeDefault || ReadHooksOf(step) != nullptr) &&
           type->mpFirstMember != nullptr && SerializedVersionInfo::GetCompiled(type) != nullptr;
}

void AppendReadSteps(MetaMemberPlan& top, std::vector<MetaMemberPlan::ReadStep>& steps, bool sections,
                     const MetaMemberPlan& plan, int32_t base, int depth)
{
    using ReadStep = MetaMemberPlan::ReadStep;
    static const MetaOperation kStringFunction = Meta::IntrinsicSerializeOperation(MetaIntrinsicKind::String);
    static const MetaOperation kBoolFunction = Meta::IntrinsicSerializeOperation(MetaIntrinsicKind::Bool);
    for (const MetaMemberPlan::Step& step : plan.mSteps) {
        const int32_t offset = base + step.mOffset;
        const bool blocked = sections && step.mbBlocked;
        if (blocked)
            steps.push_back({ReadStep::kBegin});
        ReadStep read{ReadStep::kCall, offset, 0, 0, step.mpFunction, step.mpType, step.mpMember};
        const MetaMemberPlan* inner = nullptr;
        if (step.mImageSize > 0) {
            read.mKind = ReadStep::kImage;
            read.mSize = step.mImageSize;
        } else if (step.mpFunction == kStringFunction && step.mpType->mClassSize == int32_t(sizeof(String))) {
            read.mKind = ReadStep::kString;
        } else if (step.mpFunction == kBoolFunction && step.mpType->mClassSize == int32_t(sizeof(bool))) {
            read.mKind = ReadStep::kBool;
        } else if (depth < kMaxTakeInDepth && IsTakenIn(step)) {
            inner = GetMemberPlan(step.mpType);
        }
        if (inner != nullptr) {
            if (std::find(top.mTakenIn.begin(), top.mTakenIn.end(), step.mpType) == top.mTakenIn.end())
                top.mTakenIn.push_back(step.mpType);
            const MetaMemberReadHooks* hooks = ReadHooksOf(step);
            if (hooks == nullptr) {
                AppendReadSteps(top, steps, sections, *inner, offset, depth + 1);
            } else {
                // The part's hooks open and close its section.
                if (blocked)
                    steps.pop_back();
                const size_t first = steps.size();
                ReadStep open{blocked ? ReadStep::kHookBeginSection : ReadStep::kHookBegin, offset};
                open.mpHooks = hooks;
                steps.push_back(open);
                AppendReadSteps(top, steps, sections, *inner, offset, depth + 1);
                ReadStep close = open;
                close.mKind = blocked ? ReadStep::kHookEndSection : ReadStep::kHookEnd;
                steps.push_back(close);
                if (blocked && steps.size() == first + 3 && steps[first + 1].mKind == ReadStep::kImage) {
                    ReadStep whole = steps[first + 1];
                    whole.mKind = ReadStep::kHookImageSection;
                    whole.mPartOffset = offset;
                    whole.mpHooks = hooks;
                    steps.resize(first);
                    steps.push_back(whole);
                }
                if (blocked)
                    continue;
            }
        } else {
            ReadStep* last = steps.empty() ? nullptr : &steps.back();
            // Adjacent numbers, adjacent in the object too, move as one run.
            if (read.mKind == ReadStep::kImage && last != nullptr && last->mKind == ReadStep::kImage &&
                last->mOffset + last->mSize == read.mOffset)
                last->mSize += read.mSize;
            else
                steps.push_back(read);
        }
        if (!blocked)
            continue;
        const size_t n = steps.size();
        // A section of one run of numbers, one text or one call is one step; the first two are read
        // whole where they can be.
        if (n >= 2 && steps[n - 2].mKind == ReadStep::kBegin &&
            (steps[n - 1].mKind == ReadStep::kImage || steps[n - 1].mKind == ReadStep::kString ||
             steps[n - 1].mKind == ReadStep::kCall)) {
            ReadStep content = steps[n - 1];
            content.mKind = content.mKind == ReadStep::kImage         ? ReadStep::kImageSection
                            : content.mKind == ReadStep::kString      ? ReadStep::kStringSection
                            : (content.mpType->mFlags & MetaFlag_Handle) ? ReadStep::kHandleSection
                                                                        : ReadStep::kCallSection;
            steps.pop_back();
            steps.back() = content;
        } else {
            steps.push_back({ReadStep::kEnd});
        }
    }
}

int ReadPlanned(void* object, const MetaMemberPlan* plan, MetaStream* stream, int32_t count = 1, int32_t stride = 0);

// Where the reader's code for each kind of step begins.
void* const* gReadStepCode = nullptr;

// Makes the plan's read steps again when plans were freed since they were made.
void PrepareReadSteps(MetaMemberPlan& plan)
{
    if (plan.mReadId != 0 && plan.mReadEpoch == gPlanEpoch)
        return;
    plan.mReadSteps.clear();
    plan.mReadStepsUnsectioned.clear();
    plan.mTakenIn.clear();
    plan.mReadEpoch = gPlanEpoch;
    AppendReadSteps(plan, plan.mReadSteps, true, plan, 0, 0);
    plan.mReadSteps.push_back({MetaMemberPlan::ReadStep::kDone});
    // The types taken in are the same either way.
    AppendReadSteps(plan, plan.mReadStepsUnsectioned, false, plan, 0, 0);
    plan.mReadStepsUnsectioned.push_back({MetaMemberPlan::ReadStep::kDone});
    if (gReadStepCode == nullptr)
        ReadPlanned(nullptr, nullptr, nullptr);
    for (auto* steps : {&plan.mReadSteps, &plan.mReadStepsUnsectioned}) {
        for (MetaMemberPlan::ReadStep& step : *steps)
            step.mpCode = gReadStepCode[step.mKind];
    }
    // The types taken in may have made plans of their own (which moves nothing already made).
    plan.mReadEpoch = gPlanEpoch;
    // Read-step marks stay below the marks of image answers.
    if (++gLastReadId >= Meta::kVersionMarkImage)
        gLastReadId = 1;
    plan.mReadId = gLastReadId;
}

// Whether the stream's records of every type taken in are this build's.
bool TakenInMatch(const MetaMemberPlan& plan, MetaStream& stream)
{
    for (MetaClassDescription* type : plan.mTakenIn) {
        const MetaStream::VersionInfoEntry* entry = stream.FindVersionInfo(type);
        const SerializedVersionInfo* compiled = SerializedVersionInfo::GetCompiled(type);
        if (entry == nullptr || compiled == nullptr || entry->mVersionCrc != compiled->mVersionCrc)
            return false;
    }
    return true;
}

// Numbers of the common sizes are copied without a call.
[[gnu::always_inline]] inline bool ReadImage(MetaStream& stream, char* at, int32_t size)
{
    if (size == 4)
        return stream.ReadData(at, 4) == 4;
    if (size == 8)
        return stream.ReadData(at, 8) == 8;
    return stream.ReadData(at, size) == size;
}

[[gnu::always_inline]] inline bool ReadImage(MetaStream::Window& window, char* at, int32_t size)
{
    if (size == 4)
        return window.Read(at, 4);
    if (size == 8)
        return window.Read(at, 8);
    return window.Read(at, size);
}

[[gnu::always_inline]] inline bool ReadSectionImage(MetaStream::Window& window, char* at, int32_t size)
{
    return size == 4 ? window.ReadSectionImage(at, 4) : window.ReadSectionImage(at, size);
}

// A section opened or closed in the window where it lies there, else by the stream (which says
// what is wrong). True when the window did it: then nothing can have failed.
[[gnu::always_inline]] inline bool OpenSection(MetaStream::Window& window, MetaStream& stream)
{
    if (window.BeginBlock())
        return true;
    window.Put();
    stream.BeginBlock();
    window.Take();
    return false;
}

[[gnu::always_inline]] inline bool CloseSection(MetaStream::Window& window, MetaStream& stream)
{
    if (window.EndBlock())
        return true;
    window.Put();
    stream.EndBlock();
    window.Take();
    return false;
}

// The hooks of a part read in place; the stream has the position while they run.
[[gnu::always_inline]] inline void BeforePart(const MetaMemberReadHooks* hooks, char* part, MetaStream& stream,
                                              MetaStream::Window& window)
{
    if (auto before = hooks->mpBefore) {
        window.Put();
        before(part, stream);
        window.Take();
    }
}

// The part's result from its members' result.
[[gnu::always_inline]] inline int AfterPart(const MetaMemberReadHooks* hooks, char* part, MetaStream& stream,
                                            MetaStream::Window& window, int membersResult)
{
    auto after = hooks->mpAfter;
    if (after == nullptr)
        return membersResult;
    window.Put();
    const int result = after(part, stream, membersResult);
    window.Take();
    return result;
}

// The result of the steps around a part once its after-hook has run (outerTop: what they had).
[[gnu::always_inline]] inline int EndPart(const MetaMemberReadHooks* hooks, char* part, MetaStream& stream,
                                          MetaStream::Window& window, int membersResult, int*& outerTop)
{
    const int after = AfterPart(hooks, part, stream, window, membersResult);
    const int outer = *--outerTop;
    return after == eMetaOp_Fail ? eMetaOp_Fail : outer;
}

// Each step keeps its own jump to the next (GCC would merge them into one shared jump, which
// would have to guess every kind that follows every other).
#if defined(__GNUC__) && !defined(__clang__)
#define ZARN_OWN_JUMPS __attribute__((optimize("no-crossjumping", "no-tree-tail-merge")))
#else
#define ZARN_OWN_JUMPS
#endif

// Reads count objects, stride bytes apart, that the stream was found to suit the plan's read steps
// for (a run of array elements walks the steps again without leaving). Called without an object,
// gives out where each kind's code begins (gReadStepCode).
[[gnu::noinline]] ZARN_OWN_JUMPS int ReadPlanned(void* object, const MetaMemberPlan* planPointer,
                                                 MetaStream* streamPointer, int32_t count, int32_t stride)
{
    using ReadStep = MetaMemberPlan::ReadStep;
    // Each step jumps to the next one's code from its own end, so that the order of the kinds
    // in a type's steps is learnt step by step rather than at one shared branch.
    static void* const kKinds[] = {&&image,          &&imageSection,    &&string,          &&stringSection,
                                   &&boolean,        &&call,            &&callSection,     &&handleSection,
                                   &&begin,          &&end,             &&hookBegin,       &&hookEnd,
                                   &&hookBeginSection, &&hookEndSection, &&hookImageSection, &&done};
    static_assert(std::size(kKinds) == ReadStep::kDone + 1);
    if (object == nullptr) [[unlikely]] {
        gReadStepCode = kKinds;
        return eMetaOp_NothingDone;
    }
    const MetaMemberPlan& plan = *planPointer;
    MetaStream& stream = *streamPointer;
    const int depth = stream.GetSectionDepth();
    char* base = static_cast<char*>(object);
    int result = eMetaOp_Succeed;
    const ReadStep* const first =
        stream.CarriesSectionSizes() ? plan.mReadSteps.data() : plan.mReadStepsUnsectioned.data();
    const ReadStep* step = first;
    char* at = nullptr;
    // The result of the steps around each open hooked part (they nest as deep as types are taken in).
    int outer[kMaxTakeInDepth];
    int* outerTop = outer;
    // What lies in the stream's copy of its file is read here; everything else (and every call)
    // goes through the stream, which has the position for it (Put) and gives it back (Take).
    MetaStream::Window window(stream);
#define ZARN_NEXT_STEP()                                                                                              \
    do {                                                                                                              \
        ++step;                                                                                                       \
        at = base + step->mOffset;                                                                                    \
        goto* step->mpCode;                                                                                           \
    } while (false)
#define ZARN_CHECKED_NEXT_STEP()                                                                                      \
    do {                                                                                                              \
        if (stream.IsFailed())                                                                                        \
            goto failed;                                                                                              \
        ZARN_NEXT_STEP();                                                                                             \
    } while (false)
    at = base + step->mOffset;
    goto* step->mpCode;
image:
    if (ReadImage(window, at, step->mSize))
        ZARN_NEXT_STEP();
    window.Put();
    if (!ReadImage(stream, at, step->mSize))
        result = eMetaOp_Fail;
    window.Take();
    ZARN_CHECKED_NEXT_STEP();
imageSection:
    if (ReadSectionImage(window, at, step->mSize))
        ZARN_NEXT_STEP();
    window.Put();
    stream.BeginBlock();
    if (!ReadImage(stream, at, step->mSize))
        result = eMetaOp_Fail;
    stream.EndBlock();
    window.Take();
    ZARN_CHECKED_NEXT_STEP();
string:
    window.Put();
    if (!stream.SerializeString(*reinterpret_cast<String*>(at)))
        result = eMetaOp_Fail;
    window.Take();
    ZARN_CHECKED_NEXT_STEP();
stringSection:
    // Most stored texts are empty, as are the members they are read into.
    if (reinterpret_cast<String*>(at)->Empty() && window.SkipEmptyTextSection())
        ZARN_NEXT_STEP();
    window.Put();
    if (!stream.ReadSectionString(*reinterpret_cast<String*>(at))) {
        stream.BeginBlock();
        if (!stream.SerializeString(*reinterpret_cast<String*>(at)))
            result = eMetaOp_Fail;
        stream.EndBlock();
    }
    window.Take();
    ZARN_CHECKED_NEXT_STEP();
boolean: {
    if (window.ReadBool(*reinterpret_cast<bool*>(at)))
        ZARN_NEXT_STEP();
    window.Put();
    // A failed read keeps the value.
    char c = '0';
    if (stream.ReadData(&c, 1) == 1)
        *reinterpret_cast<bool*>(at) = c == '1';
    else
        result = eMetaOp_Fail;
    window.Take();
    ZARN_CHECKED_NEXT_STEP();
}
call:
    window.Put();
    if (step->mpFunction(at, step->mpType, step->mpMember, &stream) == eMetaOp_Fail)
        result = eMetaOp_Fail;
    window.Take();
    ZARN_CHECKED_NEXT_STEP();
handleSection:
    // A handle stored empty names nothing: reading it leaves the handle as it is.
    if (window.SkipEmptyTextSection())
        ZARN_NEXT_STEP();
callSection:
    OpenSection(window, stream);
    window.Put();
    if (step->mpFunction(at, step->mpType, step->mpMember, &stream) == eMetaOp_Fail)
        result = eMetaOp_Fail;
    window.Take();
    CloseSection(window, stream);
    ZARN_CHECKED_NEXT_STEP();
begin:
    if (OpenSection(window, stream))
        ZARN_NEXT_STEP();
    ZARN_CHECKED_NEXT_STEP();
end:
    if (CloseSection(window, stream))
        ZARN_NEXT_STEP();
    ZARN_CHECKED_NEXT_STEP();
hookBeginSection:
    if (!OpenSection(window, stream) && stream.IsFailed())
        goto failed;
hookBegin:
    // The part's members give their own result to its after-hook, as its operation's call would.
    *outerTop++ = result;
    result = eMetaOp_Succeed;
    BeforePart(step->mpHooks, at, stream, window);
    ZARN_CHECKED_NEXT_STEP();
hookEnd:
    result = EndPart(step->mpHooks, at, stream, window, result, outerTop);
    ZARN_CHECKED_NEXT_STEP();
hookEndSection:
    result = EndPart(step->mpHooks, at, stream, window, result, outerTop);
    if (stream.IsFailed())
        goto failed;
    if (CloseSection(window, stream))
        ZARN_NEXT_STEP();
    ZARN_CHECKED_NEXT_STEP();
hookImageSection: {
    // The five steps it stands for, each with its check.
    char* const part = base + step->mPartOffset;
    if (!OpenSection(window, stream) && stream.IsFailed())
        goto failed;
    if (step->mpHooks->mpBefore != nullptr) {
        BeforePart(step->mpHooks, part, stream, window);
        if (stream.IsFailed())
            goto failed;
    }
    int members = eMetaOp_Succeed;
    if (!ReadImage(window, at, step->mSize)) {
        window.Put();
        if (!ReadImage(stream, at, step->mSize))
            members = eMetaOp_Fail;
        window.Take();
        if (stream.IsFailed())
            goto failed;
    }
    if (AfterPart(step->mpHooks, part, stream, window, members) == eMetaOp_Fail)
        result = eMetaOp_Fail;
    if (stream.IsFailed())
        goto failed;
    if (CloseSection(window, stream))
        ZARN_NEXT_STEP();
    ZARN_CHECKED_NEXT_STEP();
}
failed:
    // Nothing more can be placed; the sections opened here are forgotten unread. (The stream has
    // the position: every check follows a Take.)
    stream.CloseSectionsTo(depth);
    return eMetaOp_Fail;
done:
    if (--count > 0) {
        // The next object, as the serializer's entry would begin it.
        Meta::LoadProgressTick();
        base += stride;
        step = first;
        at = base + step->mOffset;
        goto* step->mpCode;
    }
    window.Put();
    return result;
#undef ZARN_CHECKED_NEXT_STEP
#undef ZARN_NEXT_STEP
}
#undef ZARN_OWN_JUMPS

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

void DeleteMemberPlan(MetaClassDescription& description)
{
    delete description.mpMemberPlan;
    description.mpMemberPlan = nullptr;
    ++gPlanEpoch;
}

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
        if (known != nullptr && known->mReadId != 0 && known->mReadEpoch == gPlanEpoch &&
            stream.GetVersionMark(type) == known->mReadId && tDepth < kMaxDepth) {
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

uint32_t GetMemberPlanEpoch()
{
    return gPlanEpoch;
}

void SetMemberReadHooks(MetaClassDescription& description, const MetaMemberReadHooks* hooks)
{
    description.mpMemberReadHooks = hooks;
    // Read steps that took the type in (or left it out) were made with the hooks before.
    ++gPlanEpoch;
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
        if (known != nullptr && known->mReadId != 0 && known->mReadEpoch == gPlanEpoch &&
            stream->GetVersionMark(description) == known->mReadId && tDepth < kMaxDepth) {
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
