#pragma once
// A type's member plan: the members the member-wise serializer moves, in order, with what it would
// otherwise work out for each at every object, and the read steps compiled from them for streams
// that hold this build's layouts. The compiler (MetaMemberPlan.cpp) makes both once per type from
// the description; the serializer follows the members, the planned reader (MetaPlannedRead.cpp)
// the read steps. Internal to the member-wise serializer.

#include "meta/MetaClassDescription.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"

#include <cstdint>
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

    // The object-state checksum's walk: the members it folds, in order, each with the operation it
    // is folded by; described members that the default walk would enter are taken in place (their
    // own members at their offsets). Made in mStateEpoch; none while mStateEpoch is 0.
    struct StateStep {
        int32_t mOffset = 0;
        MetaOperation mpFunction = nullptr;
        MetaClassDescription* mpType = nullptr;
        MetaMemberDescription* mpMember = nullptr;
    };
    std::vector<StateStep> mStateSteps;
    uint32_t mStateEpoch = 0;
};

namespace MetaPlan {

// Described members are taken into a parent's read steps this many levels deep at most.
constexpr int kMaxTakeInDepth = 8;
// Moves whenever any plan is freed or a type's read hooks change: read steps made before took in
// members that may have changed.
extern uint32_t gPlanEpoch;

inline bool IsSkipped(MetaClassDescription* type, const MetaMemberDescription* member)
{
    return type == nullptr || (type->mFlags & MetaFlag_NotSerialized) || (member->mFlags & MemberFlag_NotSerialized);
}

inline bool IsBlocked(const MetaClassDescription* type, const MetaMemberDescription* member)
{
    return (type->mFlags & MetaFlag_NoBlock) == 0 && (member->mFlags & MemberFlag_NoBlock) == 0;
}

// The description's plan, made on first use; null while a member's type does not resolve.
MetaMemberPlan* GetMemberPlan(MetaClassDescription* description);
// Makes the plan's read steps, again when plans were freed since they were made.
void PrepareReadSteps(MetaMemberPlan& plan);
// Whether the stream's records of every type taken in are this build's.
bool TakenInMatch(const MetaMemberPlan& plan, MetaStream& stream);
// Whether the stream was found to suit the type's current read steps (the mark it keeps per type).
inline bool ReadStepsKnown(const MetaMemberPlan* plan, const MetaStream& stream, const MetaClassDescription* type)
{
    return plan != nullptr && plan->mReadId != 0 && plan->mReadEpoch == gPlanEpoch &&
           stream.GetVersionMark(type) == plan->mReadId;
}

// Whether the serializer and the checksum follow the plans (Meta::SetMemberPlansUsed).
bool PlansUsed();
// The type's object-state steps, made again when plans were freed since they were made; null while
// a member's type, at any depth, does not resolve.
const std::vector<MetaMemberPlan::StateStep>* GetStateSteps(MetaClassDescription* description);

// Reads count objects, stride bytes apart, that the stream was found to suit the plan's read steps
// for (a run of array elements walks the steps again without leaving).
int ReadPlanned(void* object, const MetaMemberPlan* plan, MetaStream* stream, int32_t count = 1, int32_t stride = 0);
// Where the planned reader's code for each kind of step begins, by kind.
void* const* ReadStepCode();

} // namespace MetaPlan
