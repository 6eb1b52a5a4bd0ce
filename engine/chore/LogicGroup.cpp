/*
 * Evaluates and applies trees of key comparisons against live property sets. A test enters at the
 * top group and walks down to the groups that hold items; each item looks up its target afresh and
 * compares its own keys with the target's. Results travel back up, and Continue decides at every
 * level whether the walk goes on. Actions take the same path but write values and visit
 * everything. No target is kept between calls: the link made by SetLogicProps only gives the
 * game-logic item a parent and plays no part in finding the target.
 */
#include "chore/LogicGroup.h"

#include "meta/MetaContainerTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"
#include "scene/Agent.h"

const char* const LogicGroup::kGameLogicName = "Game Logic";

namespace {

// Both values must be of one type before either is read as that type: a key of another type in
// the target simply differs.
bool SameValue(const PropertySet::KeyInfo& target, const void* value, MetaClassDescription* type)
{
    // A missing value on either side counts as different, not as an error, so a negated key with a
    // missing or differently typed value holds.
    if (target.GetValue() == nullptr || value == nullptr || target.GetValueType() != type || type == nullptr)
        return false;
    MetaEquivalence eq;
    eq.mpOther = value;
    Meta::PerformOperation(target.GetValue(), type, nullptr, eMetaOp_Equivalence, &eq);
    return eq.mbEqual;
}

// The next result of a run of results combined by the operator; false stops the run.
bool Continue(int32_t op, bool result)
{
    // With results false, true, false, operator 1 stops after the first and yields false, operator
    // 2 stops after the second and yields true, and operator 3 runs through all three and yields
    // the last, false.
    if (op == LogicGroup::eAll)
        return result;
    if (op == LogicGroup::eAny)
        return !result;
    return true;
}

void RegisterLogicTypes()
{
    // The item map and the array of groups are requested as types of their own because the members
    // of LogicGroup are described through them.
    GetMetaClassDescription<LogicGroup::LogicItem>();
    GetMetaClassDescription<LogicGroup::ItemMap>();
    GetMetaClassDescription<DCArray<LogicGroup>>();
    GetMetaClassDescription<LogicGroup>();
}

MetaTypeRegistration sLogicTypes(MetaTypeGroup::Further, &RegisterLogicTypes);

} // namespace

// ---- LogicItem ----

LogicGroup::LogicItem::LogicItem(const LogicItem& source) : PropertySet(source)
{
    *this = source;
}

LogicGroup::LogicItem& LogicGroup::LogicItem::operator=(const LogicItem& source)
{
    // Without this test a self-assignment would clear the keys it is about to import.
    if (this == &source)
        return *this;
    ClearKeys(false);
    ImportKeysFrom(const_cast<LogicItem&>(source), false, false, Handle<PropertySet>());
    mName = source.mName;
    mKeyNegateList = source.mKeyNegateList;
    return *this;
}

PropertySet* LogicGroup::LogicItem::GetTarget(const Handle<PropertySet>& logicProps) const
{
    // The name is compared on each call, so renaming an item redirects it at once. An agent that
    // does not exist at the moment gives null, which callers treat as a failed test or an action
    // without effect.
    if (mName == kGameLogicName)
        return logicProps.GetObject();
    Ptr<Agent> agent = Agent::FindAgent(mName.View());
    return agent ? agent->GetRuntimeProps() : nullptr;
}

bool LogicGroup::LogicItem::TestConditions(const Handle<PropertySet>& logicProps, int32_t op)
{
    bool result = false;
    PropertySet* target = GetTarget(logicProps);
    if (target == nullptr)
        return result;
    // The key map orders by the keys' 64-bit values.
    for (const auto& [key, own] : mKeyMap) {
        // Keys waiting for removal are passed over as if already gone. An item left with no other
        // keys never enters the comparison and returns the initial false, whatever the operator.
        if (own == nullptr || own->IsRemovalPending())
            continue;
        // A key the target lacks fails the whole item at once, before negation is looked at and
        // under every operator. So "not equal" does not hold for an absent key, though it does for
        // one of another type.
        KeyInfo* theirs = target->GetKeyInfo(key, false, true);
        if (theirs == nullptr)
            return false;
        result = SameValue(*theirs, own->GetValue(), own->GetValueType());
        if (const bool* negated = mKeyNegateList.FindValue(key); negated != nullptr && *negated)
            result = !result;
        if (!Continue(op, result))
            break;
    }
    return result;
}

bool LogicGroup::LogicItem::PerformActions(const Handle<PropertySet>& logicProps)
{
    PropertySet* target = GetTarget(logicProps);
    if (target == nullptr)
        return false;
    bool changed = false;
    for (const auto& [key, own] : mKeyMap) {
        // Unlike a test, an action does not give up on a key it cannot use: a key missing here or
        // in the target is skipped and the rest are still applied. Actions therefore never add a
        // key the target does not already know, directly or by inheritance.
        if (own == nullptr || own->IsRemovalPending() || own->GetValue() == nullptr)
            continue;
        KeyInfo* theirs = target->GetKeyInfo(key, false, true);
        if (theirs == nullptr || theirs->GetValue() == nullptr)
            continue;
        // Equal values are not written, so the result reports real changes only and repeating the
        // same actions returns false.
        if (SameValue(*theirs, own->GetValue(), own->GetValueType()))
            continue;
        // An inherited value gets a key of the target's own; the parent keeps its value.
        if (target->SetKeyValue(key, own->GetValue(), own->GetValueType(), true))
            changed = true;
    }
    return changed;
}

void LogicGroup::LogicItem::SetLogicProps(const Handle<PropertySet>& logicProps)
{
    // Detaching first keeps a repeated call from stacking parents. A handle without object info
    // leaves the item with no parent at all.
    DetachFromParents();
    if (logicProps.GetHandleObjectInfo() != nullptr)
        AddParent(logicProps, false);
}

// ---- LogicGroup ----

LogicGroup::LogicGroup()
{
    Clear();
}

LogicGroup::LogicGroup(int32_t op, int32_t type) : mOperator(op), mGroupOperator(op), mType(type) {}

LogicGroup::LogicGroup(const LogicGroup& source) = default;
LogicGroup::LogicGroup(LogicGroup&& source) noexcept = default;
LogicGroup& LogicGroup::operator=(const LogicGroup& source) = default;
LogicGroup& LogicGroup::operator=(LogicGroup&& source) noexcept = default;
LogicGroup::~LogicGroup() = default;

void LogicGroup::Clear()
{
    // The name is left alone; only operators, type and contents are reset.
    mOperator = eAll;
    mGroupOperator = eAll;
    mType = eConditions;
    mItems.clear();
    mLogicGroups.ClearElements();
}

bool LogicGroup::IsEmpty() const
{
    if (!mItems.empty())
        return false;
    // Nested groups that are themselves empty do not count as content, so a tree of bare groups is
    // still empty and passes TestConditions.
    for (const LogicGroup& group : mLogicGroups) {
        if (!group.IsEmpty())
            return false;
    }
    return true;
}

bool LogicGroup::TestConditions(const Handle<PropertySet>& logicProps)
{
    if (logicProps.GetObject() == nullptr)
        return false;
    if (IsEmpty())
        return true;
    return TestGroup(logicProps);
}

bool LogicGroup::TestGroup(const Handle<PropertySet>& logicProps)
{
    bool result = false;
    // Items are combined with mOperator, nested groups with mGroupOperator. An empty nested group
    // yields false, so a top group with group operator 1 holding one passing group and one empty
    // group fails, while with group operator 2 it holds.
    if (!mItems.empty()) {
        for (auto& [name, item] : mItems) {
            result = item.TestConditions(logicProps, mOperator);
            if (!Continue(mOperator, result))
                break;
        }
        return result;
    }
    for (LogicGroup& group : mLogicGroups) {
        result = group.TestGroup(logicProps);
        if (!Continue(mGroupOperator, result))
            break;
    }
    return result;
}

bool LogicGroup::PerformActions(const Handle<PropertySet>& logicProps)
{
    bool changed = false;
    if (!mItems.empty()) {
        // The call stands left of the || so that it runs even when an earlier item has already
        // changed something; swapped, the first change would suppress all later actions.
        for (auto& [name, item] : mItems)
            changed = item.PerformActions(logicProps) || changed;
        return changed;
    }
    for (LogicGroup& group : mLogicGroups)
        changed = group.PerformActions(logicProps) || changed;
    return changed;
}

void LogicGroup::SetLogicProps(const Handle<PropertySet>& logicProps)
{
    // The search ends at the first game-logic item on a branch, and sibling branches are still
    // searched. DetachLogicProps follows the same path, so it reaches the items that were linked
    // here.
    if (LogicItem* item = mItems.FindValue(String(kGameLogicName))) {
        item->SetLogicProps(logicProps);
        return;
    }
    for (LogicGroup& group : mLogicGroups)
        group.SetLogicProps(logicProps);
}

void LogicGroup::DetachLogicProps()
{
    if (LogicItem* item = mItems.FindValue(String(kGameLogicName))) {
        item->DetachFromParents();
        return;
    }
    for (LogicGroup& group : mLogicGroups)
        group.DetachLogicProps();
}

void LogicGroup::Repair(bool& changed)
{
    // Children are repaired before their parent is judged. The flag is only ever raised, so the
    // caller must start it at false and can carry one flag through several trees.
    for (LogicGroup& group : mLogicGroups)
        group.Repair(changed);
    if (!mItems.empty() && mLogicGroups.GetSize() > 0) {
        mLogicGroups.ClearElements();
        changed = true;
    }
}

void MetaType<LogicGroup::LogicItem>::InitMetaDescription(MetaClassDescription& d)
{
    using I = LogicGroup::LogicItem;
    static MetaMemberDescription sMembers[3];
    // The base class is entered as a member at its offset within the item, so the property set's
    // part is described along with the name and the negate list.
    Meta::InitMember(sMembers[0], "Baseclass_PropertySet", Meta::BaseOffsetIn<I, PropertySet>(),
                     MemberFlag_BaseClass, &GetMetaClassDescription<PropertySet>);
    Meta::InitMember(sMembers[1], "mName", Meta::OffsetIn(&I::mName), 0, &GetMetaClassDescription<String>);
    Meta::InitMember(sMembers[2], "mKeyNegateList", Meta::OffsetIn(&I::mKeyNegateList), 0,
                     &GetMetaClassDescription<Map<Symbol, bool, std::less<Symbol>>>);
    Meta::LinkMembers(d, sMembers);
}

void MetaType<LogicGroup>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[6];
    Meta::InitMember(sMembers[0], "mOperator", Meta::OffsetIn(&LogicGroup::mOperator), 0, &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[1], "mItems", Meta::OffsetIn(&LogicGroup::mItems), 0,
                     &GetMetaClassDescription<LogicGroup::ItemMap>);
    Meta::InitMember(sMembers[2], "mLogicGroups", Meta::OffsetIn(&LogicGroup::mLogicGroups), 0,
                     &GetMetaClassDescription<DCArray<LogicGroup>>);
    Meta::InitMember(sMembers[3], "mGroupOperator", Meta::OffsetIn(&LogicGroup::mGroupOperator), 0,
                     &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[4], "mType", Meta::OffsetIn(&LogicGroup::mType), 0, &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[5], "mName", Meta::OffsetIn(&LogicGroup::mName), 0, &GetMetaClassDescription<String>);
    Meta::LinkMembers(d, sMembers);
}
