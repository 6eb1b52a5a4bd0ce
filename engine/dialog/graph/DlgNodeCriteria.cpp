/*
 * Decides whether a node class passes a filter by counting how many criteria are in use (class
 * ids, class flags) and how many the node meets, then handing both counts to Result. Test does
 * this afresh for each node. Snapshot works Result out in advance for ids 0 to 31, one shared row
 * for other ids and both flag answers, so that a test becomes a table lookup. A snapshot keeps a
 * pointer to its criteria, which must outlive it and stay unchanged while it is used.
 */
#include "dialog/graph/DlgNodeCriteria.h"

#include "dialog/graph/DlgGraphMeta.h"
#include "dialog/graph/DlgNode.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"

DlgNodeCriteria::DlgNodeCriteria()
{
    // The enumeration structs give mVal no initial value, so all four are set here. With no ids or
    // flags in use, this combination passes no node.
    mTestType.mVal = eRequired;
    mFlagsThreshold.mVal = eAny;
    mCriteriaThreshold.mVal = eAny;
    mDefaultResult.mVal = eDefaultToNotPass;
}

void DlgNodeCriteria::ClearClasses()
{
    mClassFlags.mFlags = 0;
    mClassIDs.clear();
}

bool DlgNodeCriteria::Test(DlgNode* node) const
{
    if (node == nullptr)
        return false;
    return Test(node->GetTypeID(), node->GetTypeFlags().mFlags);
}

DlgNodeCriteria::Snapshot::Snapshot(const DlgNodeCriteria& criteria) : mpCriteria(&criteria)
{
    uint32_t idBits = 0;
    for (int id : criteria.mClassIDs) {
        // The range is tested before the shift, since shifting a 32-bit value by 32 or more is
        // undefined. One id outside it, such as 40 in {3, 40}, sends every later test to the
        // criteria.
        if (id >= 0 && uint32_t(id) < kSlots)
            idBits |= uint32_t(1) << id;
        else
            mOutsideIDs = true;
    }
    mClassFlags = criteria.mClassFlags.mFlags;
    const int usesIDs = criteria.mClassIDs.empty() ? 0 : 1;
    const int usesFlags = mClassFlags != 0 ? 1 : 0;
    // An unknown threshold leaves the flags criterion in use but never met.
    if (usesFlags != 0)
        mFlagsMode = criteria.mFlagsThreshold.mVal == eAny ? kFlagsAny
                   : criteria.mFlagsThreshold.mVal == eAll ? kFlagsAll
                                                           : kFlagsNever;
    // The bound includes kSlots: that last row has hasID 0 and answers for negative ids and ids of
    // 32 or more.
    for (uint32_t slot = 0; slot <= kSlots; ++slot) {
        const int hasID = slot < kSlots ? int((idBits >> slot) & 1u) : 0;
        for (int flagsMet = 0; flagsMet < 2; ++flagsMet)
            mPass[slot][flagsMet] = criteria.Result(usesIDs + usesFlags, hasID * usesIDs + flagsMet * usesFlags) ? 1 : 0;
    }
}

template <DlgNodeCriteria::Snapshot::FlagsMode Mode>
int DlgNodeCriteria::Snapshot::CountWith(const int32_t* typeIDs, const int32_t* typeFlags, int count) const
{
    const int32_t classFlags = mClassFlags;
    uint32_t sum = 0;
    for (int i = 0; i < count; ++i) {
        const int32_t common = typeFlags[i] & classFlags;
        // Mode is a template argument, so the choice is settled at compile time and the loop body
        // only has to index mPass and add 0 or 1.
        const uint32_t flagsMet = Mode == kFlagsAny ? common != 0 : Mode == kFlagsAll ? common == classFlags : 0;
        sum += mPass[Slot(typeIDs[i])][flagsMet];
    }
    return int(sum);
}

int DlgNodeCriteria::Snapshot::CountPassing(const int32_t* typeIDs, const int32_t* typeFlags, int count) const
{
    if (typeIDs == nullptr || typeFlags == nullptr || count <= 0)
        return 0;
    if (mOutsideIDs) {
        int passed = 0;
        for (int i = 0; i < count; ++i)
            passed += mpCriteria->Test(typeIDs[i], typeFlags[i]) ? 1 : 0;
        return passed;
    }
    switch (mFlagsMode) {
    case kFlagsAny: return CountWith<kFlagsAny>(typeIDs, typeFlags, count);
    case kFlagsAll: return CountWith<kFlagsAll>(typeIDs, typeFlags, count);
    default: return CountWith<kFlagsNever>(typeIDs, typeFlags, count);
    }
}

bool DlgNodeCriteria::Test(int typeID, int32_t typeFlags) const
{
    int used = 0;
    int met = 0;
    if (!mClassIDs.empty()) {
        ++used;
        if (HasClassID(typeID))
            ++met;
    }
    if (mClassFlags.mFlags != 0) {
        ++used;
        // With class flags 6 and node flags 2, common is 2: enough for eAny, but not for eAll,
        // which needs the whole 6.
        const int32_t common = mClassFlags.mFlags & typeFlags;
        // An unknown threshold leaves the flags criterion in use but never met.
        if ((mFlagsThreshold.mVal == eAny && common != 0) ||
            (mFlagsThreshold.mVal == eAll && common == mClassFlags.mFlags))
            ++met;
    }
    return Result(used, met);
}

bool DlgNodeCriteria::Result(int used, int met) const
{
    const int32_t threshold = mCriteriaThreshold.mVal;
    const bool any = threshold == eAny;
    const bool all = threshold == eAll;
    const bool required = mTestType.mVal == eRequired;
    const bool forbidden = mTestType.mVal == eForbidden;
    const bool toPass = mDefaultResult.mVal == eDefaultToPass;
    const bool toNotPass = mDefaultResult.mVal == eDefaultToNotPass;
    // A test type or default result outside its enumeration fails every node, whatever was met.
    if (!(required || forbidden) || !(toPass || toNotPass))
        return false;

    // The default result matters only when no criterion is in use or the threshold is unknown;
    // otherwise both branches of a test type agree. For example, used 2 and met 1 under eRequired
    // passes with eAny and fails with eAll; under eForbidden it is the other way round.
    if (required && toPass)
        return any ? !(used > 0 && met == 0) : all ? !(used > 0 && met < used) : true;
    if (required && toNotPass)
        return any ? met > 0 : all ? (used > 0 && met == used) : false;
    if (forbidden && toPass)
        return any ? !(met > 0) : all ? !(used > 0 && met == used) : true;
    return any ? (used > 0 && met == 0) : all ? (used > 0 && met < used) : false;
}

void MetaType<DlgNodeCriteria>::InitMetaDescription(MetaClassDescription& d)
{
    using C = DlgNodeCriteria;
    static MetaMemberDescription sMembers[6];
    Meta::InitMember(sMembers[0], "mTestType", Meta::OffsetInStorage(&C::mTestType), 0,
                     &GetMetaClassDescription<C::EnumTestT>);
    Meta::InitMember(sMembers[1], "mFlagsThreshold", Meta::OffsetInStorage(&C::mFlagsThreshold), 0,
                     &GetMetaClassDescription<C::EnumThresholdT>);
    Meta::InitMember(sMembers[2], "mCriteriaThreshold", Meta::OffsetInStorage(&C::mCriteriaThreshold), 0,
                     &GetMetaClassDescription<C::EnumThresholdT>);
    Meta::InitMember(sMembers[3], "mDefaultResult", Meta::OffsetInStorage(&C::mDefaultResult), 0,
                     &GetMetaClassDescription<C::EnumDefaultResultT>);
    Meta::InitMember(sMembers[4], "mClassFlags", Meta::OffsetInStorage(&C::mClassFlags), 0,
                     &GetMetaClassDescription<Flags>);
    Meta::InitMember(sMembers[5], "mClassIDs", Meta::OffsetInStorage(&C::mClassIDs), 0,
                     &GetMetaClassDescription<Set<int, std::less<int>>>);
    Meta::LinkMembers(d, sMembers);
}
