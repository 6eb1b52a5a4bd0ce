#pragma once
// The condition and action trees of rules. A group holds either items or nested groups (a group
// with items ignores its nested groups, and a repair drops them). An item is a property set whose
// own keys name keys of a target with the values to test or set: the game-logic set for an item
// named "Game Logic", else the properties of the agent of the item's name.
//
// Operators: 1 all must hold, 2 any may; any other value evaluates everything and keeps the last
// result. Main thread only.

#include "foundation/DCArray.h"
#include "foundation/Map.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"
#include "resources/PropertySet.h"

#include <cstdint>

class LogicGroup {
public:
    enum Operator : int32_t { eAll = 1, eAny = 2 };
    enum Type : int32_t { eConditions = 1, eActions = 2 };
    static const char* const kGameLogicName;  // "Game Logic"

    class LogicItem : public PropertySet {
    public:
        LogicItem() = default;
        // Keys (not parents), name and negate list; the copy's parents are its own.
        LogicItem(const LogicItem& source);
        LogicItem& operator=(const LogicItem& source);

        // The last key's result; operator 1 stops at the first false, 2 at the first true.
        bool TestConditions(const Handle<PropertySet>& logicProps, int32_t op);
        // True when a target key changed.
        bool PerformActions(const Handle<PropertySet>& logicProps);
        // The item's only parent becomes the handle.
        void SetLogicProps(const Handle<PropertySet>& logicProps);
        // The property set the item's keys apply to; null when it does not resolve.
        PropertySet* GetTarget(const Handle<PropertySet>& logicProps) const;

        String mName;
        Map<Symbol, bool, std::less<Symbol>> mKeyNegateList;
    };

    using ItemMap = Map<String, LogicItem, std::less<String>>;

    LogicGroup();
    LogicGroup(int32_t op, int32_t type);
    // Declared here: a group's copy copies its nested groups, whose copyability must not depend
    // on itself.
    LogicGroup(const LogicGroup& source);
    LogicGroup(LogicGroup&& source) noexcept;
    LogicGroup& operator=(const LogicGroup& source);
    LogicGroup& operator=(LogicGroup&& source) noexcept;
    ~LogicGroup();

    // Operators and type back to 1, no items, no nested groups.
    void Clear();
    bool IsEmpty() const;
    // False without a set; true for an empty top group; else TestGroup.
    bool TestConditions(const Handle<PropertySet>& logicProps);
    // Empty counts as false here: only the top of a tree may be empty and hold.
    bool TestGroup(const Handle<PropertySet>& logicProps);
    bool PerformActions(const Handle<PropertySet>& logicProps);
    void SetLogicProps(const Handle<PropertySet>& logicProps);
    // Keeps the game-logic link out of files.
    void DetachLogicProps();
    // Drops nested groups beside items, at every level; changed tells whether it did.
    void Repair(bool& changed);

    int32_t mOperator = eAll;
    ItemMap mItems;
    DCArray<LogicGroup> mLogicGroups;
    int32_t mGroupOperator = eAll;
    int32_t mType = eConditions;
    String mName = String("0");
};

template <>
struct MetaType<LogicGroup::LogicItem> {
    static const char* TypeInfoName() { return "class LogicGroup::LogicItem"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<LogicGroup> {
    static const char* TypeInfoName() { return "class LogicGroup"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
