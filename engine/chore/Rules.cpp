/*
 * Owns a map from name to rule: rules are allocated on adding or reading and deleted on removal,
 * clearing or destruction. In stored form the set's ordinary members come first, then a block
 * holding the sorted names and one rule per name in the same order, so the names tell the reader
 * how many rules follow and which key each one gets. The logic handle is kept in the set and
 * passed to its rules when they are added or the handle is replaced. Serialization in either
 * direction leaves the set flagged inactive.
 */
#include "chore/Rules.h"

#include "chore/RulePointerType.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Set.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"

namespace {

using NameSet = Set<String, std::less<String>>;

// Marks the stream only if it has not failed yet, so an earlier failure is not marked over. The
// result is the failure code either way, which lets a caller return this call directly.
int RulesFailRead(MetaStream& stream, const char* what)
{
    if (!stream.IsFailed())
        stream.MarkUnusable(what);
    return eMetaOp_Fail;
}

// Accepts the name and drops it: a rule set has no member to keep it in.
int SetObjectName(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

bool SerializeRule(Rule& rule, MetaStream& stream)
{
    return Meta::PerformOperation(&rule, GetMetaClassDescription<Rule>(), nullptr, eMetaOp_Serialize, &stream) !=
               eMetaOp_Fail &&
           !stream.IsFailed();
}

bool WriteRules(Rules& rules, MetaStream& stream)
{
    // Null entries are left out of the names, so the lookup below can be dereferenced without a
    // check. A map with "a" set and "b" null stores the one name "a" and one rule.
    NameSet names;
    for (const auto& [name, rule] : rules.mRuleMap) {
        if (rule != nullptr)
            names.insert(name);
    }
    bool ok = Meta::PerformOperation(&names, GetMetaClassDescription<NameSet>(), nullptr, eMetaOp_Serialize,
                                     &stream) != eMetaOp_Fail;
    // The call stands before "&& ok" so that a failed rule does not stop the later ones from being
    // written.
    for (const String& name : names)
        ok = SerializeRule(**rules.mRuleMap.FindValue(name), stream) && ok;
    return ok;
}

// Every rule or none: a set whose reading fails keeps nothing it read.
bool ReadRules(Rules& rules, MetaStream& stream)
{
    NameSet names;
    if (Meta::PerformOperation(&names, GetMetaClassDescription<NameSet>(), nullptr, eMetaOp_Serialize, &stream) ==
            eMetaOp_Fail ||
        stream.IsFailed())
        return false;
    for (const String& name : names) {
        auto* rule = new Rule();
        if (rule == nullptr)
            return false;
        // The rule enters the map before its contents are read, so after a failure the caller's
        // DeleteAllRules frees it too. The map must be empty on entry, since this assignment would
        // lose a rule already held under the name.
        rules.mRuleMap[name] = rule;
        if (!SerializeRule(*rule, stream))
            return false;
    }
    return true;
}

void RegisterRulesTypes()
{
    GetMetaClassDescription<NameSet>();
    GetMetaClassDescription<Rules>();
    GetMetaClassDescription<Handle<Rules>>();
    GetMetaClassDescription<HandleLock<Rules>>();
}

void RegisterRulesArrays()
{
    GetMetaClassDescription<DCArray<Handle<Rules>>>();
}

// These static objects hand over the two functions under separate groups: the array of handles is
// registered apart from the handle type it is built on.
MetaTypeRegistration sRulesTypes(MetaTypeGroup::Resources, &RegisterRulesTypes);
MetaTypeRegistration sRulesArrays(MetaTypeGroup::Arrays, &RegisterRulesArrays);

} // namespace

Rules::Rules()
{
    // The map is still empty here, so this only stores the handle for rules added later.
    SetLogicProps(Rule::GetCurrentGameLogicProps());
    mFlags.Set(eInactiveFlag);
}

Rules::~Rules()
{
    DeleteAllRules();
}

void Rules::DeleteAllRules()
{
    for (auto& [name, rule] : mRuleMap)
        delete rule;
    mRuleMap.clear();
}

void Rules::SetLogicProps(const Handle<PropertySet>& logicProps)
{
    mhLogicProps = logicProps;
    for (auto& [name, rule] : mRuleMap) {
        if (rule != nullptr)
            rule->SetLogicProps(logicProps);
    }
}

Rule* Rules::AddRule(const String& name)
{
    // A name whose entry is null counts as free, and the new rule takes over that entry.
    if (Rule** existing = mRuleMap.FindValue(name); existing != nullptr && *existing != nullptr) {
        ConsoleLine(0, nullptr) << "Rules::AddRule" << ": A rule name \"" << name << "\" already exists.";
        return *existing;
    }
    auto* rule = new Rule();
    if (rule == nullptr)
        return nullptr;
    rule->mName = name;
    rule->SetLogicProps(mhLogicProps);
    mRuleMap[name] = rule;
    return rule;
}

void Rules::RemoveRule(const String& name)
{
    auto found = mRuleMap.find(name);
    if (found == mRuleMap.end()) {
        ConsoleLine(0, nullptr) << "Rules::RemoveRule" << ": Rule named \"" << name << "\" does not exist.";
        return;
    }
    delete found->second;
    mRuleMap.erase(found);
}

Rule* Rules::FindRule(const String& name) const
{
    // Null means either no such name or an entry without a rule.
    auto found = mRuleMap.find(name);
    return found != mRuleMap.end() ? found->second : nullptr;
}

void Rules::ExecuteAll()
{
    for (auto& [name, rule] : mRuleMap) {
        if (rule != nullptr)
            rule->Execute();
    }
}

void Rules::SetActive(bool active)
{
    if (active)
        mFlags.Clear(eInactiveFlag);
    else
        mFlags.Set(eInactiveFlag);
}

int Rules::MetaOperation_Serialize(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                   void* userData)
{
    auto* rules = static_cast<Rules*>(object);
    auto* stream = static_cast<MetaStream*>(userData);
    if (rules == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    // Old rules go before anything is read, so names missing from the stream do not survive and
    // ReadRules starts on an empty map.
    const bool reading = stream->GetMode() == MetaStream::eMode_Read;
    if (reading)
        rules->DeleteAllRules();
    // The default pass handles the flags and the logic handle; the map is marked as not serialized
    // and follows in its own block.
    bool ok = Meta::MetaOperation_SerializeDefault(object, description, member, userData) != eMetaOp_Fail;
    if (ok && !(reading && stream->IsFailed())) {
        ok = stream->BeginBlock();
        if (ok)
            ok = reading ? ReadRules(*rules, *stream) : WriteRules(*rules, *stream);
        // EndBlock runs even when the contents failed, and its own failure also fails the whole
        // operation.
        ok = stream->EndBlock() && ok;
    }
    // Set after the members have passed through, so the stored flags cannot make a loaded set
    // active.
    rules->mFlags.Set(eInactiveFlag);
    if (!reading)
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    if (!ok || stream->IsFailed()) {
        rules->DeleteAllRules();
        return RulesFailRead(*stream, "a rule set cannot be read");
    }
    return eMetaOp_Succeed;
}

const MetaClassOperations* MetaType<Rules>::GetObjectOperations()
{
    static constexpr MetaClassOperations sOperations{&MetaDetail::NewObject<Rules>, &MetaDetail::DeleteObject<Rules>,
                                                     &MetaDetail::ConstructObject<Rules>, nullptr,
                                                     &MetaDetail::DestroyObject<Rules>, nullptr};
    return &sOperations;
}

void MetaType<Rules>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "rules";
    // Static, because the description keeps links to these entries after the function returns.
    static MetaMemberDescription sMembers[3];
    Meta::InitMember(sMembers[0], "mFlags", Meta::OffsetInStorage(&Rules::mFlags), 0, &GetMetaClassDescription<Flags>);
    Meta::InitMember(sMembers[1], "mhLogicProps", Meta::OffsetInStorage(&Rules::mhLogicProps), 0,
                     &GetMetaClassDescription<Handle<PropertySet>>);
    Meta::InitMember(sMembers[2], "mRuleMap", Meta::OffsetInStorage(&Rules::mRuleMap), MemberFlag_NotSerialized,
                     &GetMetaClassDescription<Rules::RuleMap>);
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &Rules::MetaOperation_Serialize, nullptr},
        {eMetaOp_SetObjectName, &SetObjectName, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}
