// The compiler of member plans: a type's members in order with their types, operations, images
// and sections worked out once; and its read steps, where described members are taken in place,
// sections are steps of their own, and texts, truth values and runs of adjacent numbers are moved
// by the reader itself.
#include "meta/MetaMemberPlan.h"

#include "meta/BesideFrame.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaStream.h"
#include "meta/SerializedVersionInfo.h"

#include <algorithm>

namespace MetaPlan {

uint32_t gPlanEpoch = 1;

} // namespace MetaPlan

namespace {

using namespace MetaPlan;

uint32_t gLastReadId = 0;

MetaMemberPlan* MakeMemberPlan(MetaClassDescription* description)
{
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

} // namespace

namespace MetaPlan {

MetaMemberPlan* GetMemberPlan(MetaClassDescription* description)
{
    if (description->mpMemberPlan != nullptr)
        return description->mpMemberPlan;
    return BesideFrame::Refuse("a type's member plan") ? nullptr : MakeMemberPlan(description);
}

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
    void* const* code = ReadStepCode();
    for (auto* steps : {&plan.mReadSteps, &plan.mReadStepsUnsectioned}) {
        for (MetaMemberPlan::ReadStep& step : *steps)
            step.mpCode = code[step.mKind];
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

} // namespace MetaPlan

namespace Meta {

void DeleteMemberPlan(MetaClassDescription& description)
{
    delete description.mpMemberPlan;
    description.mpMemberPlan = nullptr;
    ++MetaPlan::gPlanEpoch;
}

uint32_t GetMemberPlanEpoch()
{
    return MetaPlan::gPlanEpoch;
}

void SetMemberReadHooks(MetaClassDescription& description, const MetaMemberReadHooks* hooks)
{
    description.mpMemberReadHooks = hooks;
    // Read steps that took the type in (or left it out) were made with the hooks before.
    ++MetaPlan::gPlanEpoch;
}

} // namespace Meta
