// The planned reader: a type's read steps followed for objects whose stream holds this build's
// layouts. What lies in the stream's copy of its file is read here; the rest, and every call, goes
// through the stream, which says what is wrong.
#include "meta/MetaMemberPlan.h"

#include <iterator>

namespace {

using namespace MetaPlan;

// Where the reader's code for each kind of step begins.
void* const* gReadStepCode = nullptr;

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

} // namespace

namespace MetaPlan {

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

void* const* ReadStepCode()
{
    if (gReadStepCode == nullptr)
        ReadPlanned(nullptr, nullptr, nullptr, 0, 0);
    return gReadStepCode;
}

} // namespace MetaPlan
