#pragma once
// A rule set ("rules"): named rules, run together in name order. The set owns its rules. Each
// takes the game-logic set current when the set was made or read.

#include "chore/Rule.h"
#include "foundation/Flags.h"
#include "foundation/Map.h"
#include "foundation/String.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"

#include <cstdint>

class PropertySet;

class Rules {
public:
    enum : int32_t { eInactiveFlag = 0x1 };
    using RuleMap = Map<String, Rule*, std::less<String>>;

    Rules();
    Rules(const Rules&) = delete;
    Rules& operator=(const Rules&) = delete;
    ~Rules();

    void SetLogicProps(const Handle<PropertySet>& logicProps);
    // The existing rule (with a console line) when the name is taken.
    Rule* AddRule(const String& name);
    void RemoveRule(const String& name);
    Rule* FindRule(const String& name) const;
    void ExecuteAll();
    // True clears flag 0x1, false sets it; nothing in the set reads it.
    void SetActive(bool active);
    void DeleteAllRules();

    static int MetaOperation_Serialize(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                       void* userData);

    Flags mFlags;
    Handle<PropertySet> mhLogicProps;
    RuleMap mRuleMap;
};

template <>
struct MetaType<Rules> {
    static const char* TypeInfoName() { return "class Rules"; }
    // Made and destroyed by the cache, never copied: a set owns its rules.
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
