#pragma once
// Concrete dialog classes for tests, harnesses and benchmarks: a child class, its set, a node
// class with two sets and type flags chosen per node, a node class with none, and the items tests
// tell rules apart by. Header-only, so that harnesses can use it too.

#include "chore/Rule.h"
#include "dialog/graph/DlgChild.h"
#include "dialog/graph/DlgChildSet.h"
#include "dialog/graph/DlgGraphMeta.h"
#include "dialog/graph/DlgNode.h"
#include "dialog/graph/DlgNodeClassInfo.h"
#include "foundation/String.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"

#include <string>

namespace dlgtest {

class TestChild : public DlgChild {
public:
    MetaClassDescription* GetMetaDescription() override;
    int GetTypeID() override { return 100; }
    DlgChildClassInfo* GetClassInfo() override { return nullptr; }
    void InheritFrom(DlgChild* first, DlgChild* second) override { InheritOwnersFrom(first, second); }
    String GetDumpLabel() override { return String("Choice:"); }
};

class TestChildSet : public DlgChildSetOf<TestChild> {
public:
    MetaClassDescription* GetMetaDescription() override;
};

// A node whose class flags are given when it is made (the type flags of the real classes).
class TestNode : public DlgNode {
public:
    explicit TestNode(int32_t typeFlags = 0x62, int typeID = 2) : mTypeFlags(typeFlags), mTypeID(typeID)
    {
        RegisterSets();
    }
    TestNode(const TestNode& source)
        : DlgNode(source), mFirst(source.mFirst), mSecond(source.mSecond), mTypeFlags(source.mTypeFlags),
          mTypeID(source.mTypeID)
    {
        RegisterSets();
    }

    MetaClassDescription* GetMetaDescription() override;
    Flags& GetTypeFlags() override { return mTypeFlags; }
    int GetTypeID() override { return mTypeID; }
    DlgNodeClassInfo* GetClassInfo() override { return nullptr; }
    void InheritFrom(DlgNode* first, DlgNode* second) override { InheritOwnersFrom(first, second); }
    int GetChildSets(DCArray<Ptr<DlgChildSet>>& sets) override
    {
        sets.AppendElement(&mFirst);
        sets.AppendElement(&mSecond);
        return 2;
    }
    DlgChildSet* GetChildSet() override { return &mFirst; }

    TestChildSet mFirst;
    TestChildSet mSecond;
    Flags mTypeFlags;
    int mTypeID;

private:
    void RegisterSets()
    {
        AddChildSet(Symbol("first"), &mFirst);
        AddChildSet(Symbol("second"), &mSecond);
    }
};

// A node class without sets, for the registry.
template <int TypeID, int32_t TypeFlags>
class PlainNode : public DlgNode {
public:
    Flags& GetTypeFlags() override
    {
        static Flags sFlags;
        if (sFlags.mFlags == 0)
            sFlags = Flags(TypeFlags);
        return sFlags;
    }
    int GetTypeID() override { return TypeID; }
    DlgNodeClassInfo* GetClassInfo() override { return nullptr; }
    void InheritFrom(DlgNode* first, DlgNode* second) override { InheritOwnersFrom(first, second); }
};

// Stands for the language code's line proxy: only its description's name matters here.
struct LineProxy {
    int32_t mID = 0;
};

// Tests tell rules apart by their items: the keys "item 1" to "item <count>" of the rule's
// game-logic condition item. A rule with items is not empty; 0 removes the item.
inline void SetRuleItems(::Rule& rule, int count)
{
    const String name(LogicGroup::kGameLogicName);
    rule.mConditions.mItems.erase(name);
    if (count <= 0)
        return;
    LogicGroup::LogicItem& item = rule.mConditions.mItems[name];
    item.mName = name;
    for (int i = 1; i <= count; ++i)
        item.SetKeyValue(Symbol(("item " + std::to_string(i)).c_str()), true);
}

inline int RuleItems(const ::Rule& rule)
{
    auto it = rule.mConditions.mItems.find(String(LogicGroup::kGameLogicName));
    return it != rule.mConditions.mItems.end() ? it->second.GetOwnKeyCount() : 0;
}

} // namespace dlgtest

template <>
struct MetaType<dlgtest::TestChild> {
    static const char* TypeInfoName() { return "class TestChild"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        d.mFlags |= DlgMeta::kDescriptionFlag8;
        static MetaMemberDescription sBase;
        DlgMeta::InitBase<dlgtest::TestChild, DlgChild>(sBase, "Baseclass_DlgChild", 0);
        d.AddMember(&sBase);
    }
};

template <>
struct MetaType<dlgtest::TestChildSet> {
    static const char* TypeInfoName() { return "class TestChildSet"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription sBase;
        DlgMeta::InitBase<dlgtest::TestChildSet, DlgChildSet>(sBase, "Baseclass_DlgChildSet", 0);
        d.AddMember(&sBase);
    }
};

template <>
struct MetaType<dlgtest::TestNode> {
    static const char* TypeInfoName() { return "class TestNode"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        using N = dlgtest::TestNode;
        d.mFlags |= DlgMeta::kDescriptionFlag8;
        static MetaMemberDescription sMembers[3];
        DlgMeta::InitBase<N, DlgNode>(sMembers[0], "Baseclass_DlgNode", 0);
        Meta::InitMember(sMembers[1], "mFirst", Meta::OffsetInStorage(&N::mFirst), 0,
                         &GetMetaClassDescription<dlgtest::TestChildSet>);
        Meta::InitMember(sMembers[2], "mSecond", Meta::OffsetInStorage(&N::mSecond), 0,
                         &GetMetaClassDescription<dlgtest::TestChildSet>);
        Meta::LinkMembers(d, sMembers);
    }
};

template <>
struct MetaType<dlgtest::LineProxy> {
    static const char* TypeInfoName() { return "class LanguageResProxy"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription sID;
        Meta::InitMember(sID, "mID", Meta::OffsetIn(&dlgtest::LineProxy::mID), 0, &GetMetaClassDescription<int>);
        d.AddMember(&sID);
    }
};

namespace dlgtest {

inline MetaClassDescription* TestChild::GetMetaDescription()
{
    return GetMetaClassDescription<TestChild>();
}
inline MetaClassDescription* TestChildSet::GetMetaDescription()
{
    return GetMetaClassDescription<TestChildSet>();
}
inline MetaClassDescription* TestNode::GetMetaDescription()
{
    return GetMetaClassDescription<TestNode>();
}
// Makes the descriptions a stream may name.
inline void RegisterTestTypes()
{
    GetMetaClassDescription<TestChild>();
    GetMetaClassDescription<TestChildSet>();
    GetMetaClassDescription<TestNode>();
    GetMetaClassDescription<::Rule>();
}

} // namespace dlgtest
