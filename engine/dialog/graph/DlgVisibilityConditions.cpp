/*
 * Holds the conditions under which a dialog object is visible: an optional rule, a dies-off switch
 * and a set of node types kept as bits. The rule is owned through a pointer and made on demand,
 * and the kHasRule bit records that it exists, so both are changed together. Copying, inheriting
 * and reading all go through DeleteRule and GetRule to keep them in step. In a stream the rule
 * follows the described members, and the stored bit tells the reader whether to expect one.
 */
#include "dialog/graph/DlgVisibilityConditions.h"

#include "dialog/graph/DlgGraphMeta.h"
#include "chore/Rule.h"
#include "dialog/graph/DlgManager.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"

namespace {

// Indexed by type id minus one, and all zero until Fill runs.
int32_t sNodeTypeBits[DlgNodeTypeBits::kLastTypeID] = {};

bool IsTypeID(int typeID)
{
    return typeID >= DlgNodeTypeBits::kFirstTypeID && typeID <= DlgNodeTypeBits::kLastTypeID;
}

MetaClassDescription* RuleType()
{
    return GetMetaClassDescription<Rule>();
}

bool IsRuleEmpty(const Rule& rule)
{
    return rule.IsEmpty();
}

// A visibility rule tests the game logic and carries its own flag bits: 0x2 off, 0x4 on.
void PrepareVisibilityRule(Rule& rule)
{
    // Every rule made by GetRule passes through here before anyone sees it.
    rule.SetLogicProps(GetGameLogicProps());
    rule.mFlags.Clear(0x2);
    rule.mFlags.Set(0x4);
}

void RegisterVisibilityTypes()
{
    GetMetaClassDescription<DlgDownstreamVisibilityConditions>();
    GetMetaClassDescription<DlgVisibilityConditions>();
    GetMetaClassDescription<DlgVisibilityConditionsOwner>();
}

MetaTypeRegistration sVisibilityTypes(MetaTypeGroup::Dialog, &RegisterVisibilityTypes);

} // namespace

namespace DlgNodeTypeBits {

void Fill()
{
    // Type id 3, for example, goes to index 2 and gets the bit 1 << 2, which is 4.
    for (int id = kFirstTypeID; id <= kLastTypeID; ++id)
        sNodeTypeBits[id - 1] = int32_t(1u << (id - 1));
}

void Clear()
{
    for (int32_t& bit : sNodeTypeBits)
        bit = 0;
}

int32_t Get(int typeID)
{
    // Gives 0 for an id out of range, and for every id before Fill or after Clear, so HasNodeType
    // then answers false.
    return IsTypeID(typeID) ? sNodeTypeBits[typeID - 1] : 0;
}

} // namespace DlgNodeTypeBits

bool DlgDownstreamVisibilityConditions::HasNodeType(int typeID) const
{
    const int32_t bit = DlgNodeTypeBits::Get(typeID);
    return bit != 0 && (mNodeTypeFlags.mFlags & bit) != 0;
}

void DlgDownstreamVisibilityConditions::SetNodeType(int typeID, bool on)
{
    // An unknown type id yields 0, which names no bit, so the call leaves the set of types as it
    // was.
    const int32_t bit = DlgNodeTypeBits::Get(typeID);
    if (on)
        mNodeTypeFlags.Set(bit);
    else
        mNodeTypeFlags.Clear(bit);
}

DlgVisibilityConditions::DlgVisibilityConditions(const DlgVisibilityConditions& source) : WeakPointerID(source)
{
    *this = source;
}

DlgVisibilityConditions& DlgVisibilityConditions::operator=(const DlgVisibilityConditions& source)
{
    // Needed because DeleteRule below would otherwise destroy the very rule that is to be copied.
    if (this == &source)
        return *this;
    DeleteRule();
    // The copy gets a rule of its own, so the two objects never delete the same one. CopyRuleFrom
    // sets kHasRule, but the next line overwrites all flags with the source's, hence the
    // correction after it.
    const bool ruleCopied = source.mFlags.Test(kHasRule) && source.mpRule != nullptr && CopyRuleFrom(*source.mpRule);
    mFlags = source.mFlags;
    // The bit means "the rule exists"; a rule that could not be copied is not claimed.
    if (!ruleCopied)
        mFlags.Clear(kHasRule);
    mbDiesOff = source.mbDiesOff;
    mDownstreamVisCond = source.mDownstreamVisCond;
    return *this;
}

DlgVisibilityConditions::~DlgVisibilityConditions()
{
    DeleteRule();
}

bool DlgVisibilityConditions::HasRule(bool requireNonEmpty) const
{
    if (!mFlags.Test(kHasRule))
        return false;
    // An empty rule counts as present by default and as absent when requireNonEmpty is set.
    if (requireNonEmpty)
        return mpRule != nullptr && !IsRuleEmpty(*mpRule);
    return true;
}

// Not a plain getter: a missing rule is created, and kHasRule is set even if the caller only
// wanted to look. Ask HasRule first to avoid that. The object keeps ownership of the result, which
// becomes invalid with DeleteRule, and null means that no rule could be made.
Rule* DlgVisibilityConditions::GetRule()
{
    if (mpRule == nullptr) {
        MetaClassDescription* type = RuleType();
        mpRule = type != nullptr ? static_cast<Rule*>(type->New()) : nullptr;
        if (mpRule == nullptr) {
            mFlags.Clear(kHasRule);
            return nullptr;
        }
        PrepareVisibilityRule(*mpRule);
    }
    mFlags.Set(kHasRule);
    return mpRule;
}

void DlgVisibilityConditions::DeleteRule()
{
    if (mpRule != nullptr) {
        // The rule came from the type's New, so it goes back through the same type's Delete.
        if (MetaClassDescription* type = RuleType())
            type->Delete(mpRule);
        mpRule = nullptr;
    }
    mFlags.Clear(kHasRule);
}

bool DlgVisibilityConditions::CopyRuleFrom(const Rule& source)
{
    Rule* rule = GetRule();
    if (rule == nullptr)
        return false;
    // The rule is always a new one here (both callers delete theirs first): the type's copy is the
    // whole assignment.
    MetaClassDescription* type = RuleType();
    // The rule is destroyed and rebuilt in the same memory, so mpRule stays valid. If the copy
    // fails, a default rule is constructed there, so that a later DeleteRule still finds a live
    // object.
    type->Destroy(rule);
    if (!type->CopyConstruct(rule, &source)) {
        type->Construct(rule);
    }
    return true;
}

void DlgVisibilityConditions::InheritFrom(const DlgVisibilityConditions& source)
{
    if (this == &source)
        return;
    // An empty or missing source rule leaves this object's own rule in place; a filled one
    // replaces it completely.
    if (source.mFlags.Test(kHasRule) && source.mpRule != nullptr && !IsRuleEmpty(*source.mpRule)) {
        DeleteRule();
        CopyRuleFrom(*source.mpRule);
    }
    // Inheriting can only switch this on: a source with false does not reset it.
    if (source.mbDiesOff)
        mbDiesOff = true;
    mDownstreamVisCond.Merge(source.mDownstreamVisCond);
}

int DlgVisibilityConditions::MetaOperation_Serialize(void* object, MetaClassDescription* description,
                                                     MetaMemberDescription* member, void* userData)
{
    auto& vis = *static_cast<DlgVisibilityConditions*>(object);
    auto& stream = *static_cast<MetaStream*>(userData);
    if (stream.GetMode() == MetaStream::eMode_Write) {
        // An empty rule is hidden while writing, so the stored flags say that none follows.
        // Pointer and flags are put back afterwards, also when writing fails, so saving does not
        // change the object.
        Rule* const savedRule = vis.mpRule;
        const Flags savedFlags = vis.mFlags;
        if (vis.mpRule != nullptr && IsRuleEmpty(*vis.mpRule)) {
            vis.mpRule = nullptr;
            vis.mFlags.Clear(kHasRule);
        }
        bool ok = Meta::MetaOperation_SerializeDefault(object, description, member, userData) != eMetaOp_Fail;
        // mpRule is not among the described members, so the default serialization does not write
        // it and it has to follow separately.
        if (ok && vis.mFlags.Test(kHasRule) && vis.mpRule != nullptr)
            ok = Meta::PerformOperation(vis.mpRule, RuleType(), nullptr, eMetaOp_Serialize, &stream) != eMetaOp_Fail;
        vis.mpRule = savedRule;
        vis.mFlags = savedFlags;
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    // Must come before the default read, which overwrites mFlags; the old rule would otherwise be
    // taken for the one in the stream.
    vis.DeleteRule();
    if (Meta::MetaOperation_SerializeDefault(object, description, member, userData) == eMetaOp_Fail) {
        // A partly finished read may have set the bit although no rule exists yet.
        vis.mFlags.Clear(kHasRule);
        return eMetaOp_Fail;
    }
    if (!vis.mFlags.Test(kHasRule))
        return eMetaOp_Succeed;
    // mpRule is null at this point, so this makes a fresh, prepared rule for the stream to fill.
    Rule* rule = vis.GetRule();
    if (rule == nullptr) {
        ConsoleLine(0, nullptr) << "(\"" << stream.GetFileName()
                                << "\") Visibility conditions hold a rule, but this engine cannot read rules";
        return eMetaOp_Fail;
    }
    if (Meta::PerformOperation(rule, RuleType(), nullptr, eMetaOp_Serialize, &stream) == eMetaOp_Fail)
        return eMetaOp_Fail;
    return eMetaOp_Succeed;
}

void MetaType<DlgDownstreamVisibilityConditions>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sFlags;
    Meta::InitMember(sFlags, "mNodeTypeFlags", Meta::OffsetIn(&DlgDownstreamVisibilityConditions::mNodeTypeFlags),
                     0, &GetMetaClassDescription<Flags>);
    d.AddMember(&sFlags);
}

void MetaType<DlgVisibilityConditions>::InitMetaDescription(MetaClassDescription& d)
{
    using V = DlgVisibilityConditions;
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    static MetaMemberDescription sMembers[3];
    Meta::InitMember(sMembers[0], "mbDiesOff", Meta::OffsetIn(&V::mbDiesOff), 0, &GetMetaClassDescription<bool>);
    // The flags have to be described, since reading decides by the stored kHasRule bit whether a
    // rule follows.
    Meta::InitMember(sMembers[1], "mFlags", Meta::OffsetIn(&V::mFlags), DlgMeta::kMemberFlag20,
                     &GetMetaClassDescription<Flags>);
    Meta::InitMember(sMembers[2], "mDownstreamVisCond", Meta::OffsetIn(&V::mDownstreamVisCond), 0,
                     &GetMetaClassDescription<DlgDownstreamVisibilityConditions>);
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &V::MetaOperation_Serialize, nullptr},
        {DlgMeta::kOperation4, &Meta::MetaOperation_Return1, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

void MetaType<DlgVisibilityConditionsOwner>::InitMetaDescription(MetaClassDescription& d)
{
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    static MetaMemberDescription sVisCond;
    // The owner stores nothing but its conditions, whose own serialize operation takes care of the
    // rule.
    Meta::InitMember(sVisCond, "mVisCond", Meta::OffsetIn(&DlgVisibilityConditionsOwner::mVisCond), 0,
                     &GetMetaClassDescription<DlgVisibilityConditions>);
    d.AddMember(&sVisCond);
}
