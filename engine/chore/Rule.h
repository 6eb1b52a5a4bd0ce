#pragma once
// A rule of the game's data-driven logic: when its conditions hold on the game logic (and on
// agents' properties) it performs its actions, else its else group. A run-once rule read from a
// file turns itself inactive after its first effective execution, in a runtime property set that
// save games carry, so it stays inactive across saves, loads and reloads of its file.
//
// A rule tests and sets the game-logic set that was current when it was made or read; the dialog
// graphs own that set and install where it comes from. Main thread only.

#include "chore/LogicGroup.h"
#include "foundation/Flags.h"
#include "foundation/String.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"

#include <cstdint>

class MetaStream;
class PropertySet;

class Rule {
public:
    enum : int32_t { eDefaultFlags = 0x3, eRunOnce = 0x20 };
    static const char* const kInactiveKey;  // "Inactive"

    // The current game-logic set (ChoreJoints.GetGameLogic).
    static Handle<PropertySet> GetCurrentGameLogicProps();

    Rule();
    // Every stored member is copied (name, flags, the three groups, the category) with the logic
    // set; the runtime set and the script references stay the copy's own.
    Rule(const Rule& source);
    Rule& operator=(const Rule& source);
    // Script values of a rule belong to the collector once pushed and may outlive it: they are
    // told the rule is gone.
    ~Rule();

    void SetLogicProps(const Handle<PropertySet>& logicProps);
    bool IsActive();
    void SetInactive();
    bool TestConditions();
    void PerformActions();
    void PerformElse();
    void Execute();
    bool IsEmpty() const;
    // Conditions and actions; the else group stays.
    void Clear();

    // The runtime set's name for a rule read from the named file.
    static String RuntimePropsName(const String& fileName, const String& ruleName);

    static int MetaOperation_Serialize(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                       void* userData);

    Handle<PropertySet> mhLogicProps;
    String mName;
    String mAgentCategory;
    Flags mFlags = Flags(eDefaultFlags);
    int32_t mScriptRefs = 0;
    Handle<PropertySet> mhRuntimeProps;
    LogicGroup mConditions = LogicGroup(LogicGroup::eAll, LogicGroup::eConditions);
    LogicGroup mActions = LogicGroup(LogicGroup::eAll, LogicGroup::eActions);
    LogicGroup mElse = LogicGroup(LogicGroup::eAll, LogicGroup::eActions);

private:
    void Perform(LogicGroup& group);
};

template <>
struct MetaType<Rule> {
    static const char* TypeInfoName() { return "class Rule"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
