#pragma once
// The tests a dialog waits on or gates a choice with: a rule, a time, the player's input. A
// condition set owns its conditions, all of which must hold; it is stored as a raw count and one
// class-tagged record per condition.

#include "dialog/graph/DlgObjIDOwner.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "foundation/DCArray.h"
#include "foundation/Ptr.h"
#include "foundation/WeakPointerID.h"

#include <cstddef>
#include <cstdint>

class DlgConditionInstance;

class DlgCondition : public WeakPointerID, public DlgObjIDOwner {
public:
    DlgCondition() = default;
    ~DlgCondition() override = default;

    // Conditions live on the engine heap, as their descriptions' New makes them.
    static void* operator new(std::size_t size) noexcept;
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* block);

    // A new condition of the same class and settings, with the null id; null when out of memory.
    virtual DlgCondition* Clone() const = 0;
    // The runtime instance of the class the condition's class names.
    DlgConditionInstance* CreateInstance();

    void* GetCompleteObject() override { return dynamic_cast<void*>(this); }

protected:
    // Copies keep the settings, never the id.
    DlgCondition(const DlgCondition&) : WeakPointerID(), DlgObjIDOwner() {}
};

class DlgConditionRule : public DlgCondition {
public:
    MetaClassDescription* GetMetaDescription() override;
    DlgCondition* Clone() const override;

    Rule mRule;
};

class DlgConditionTime : public DlgCondition {
public:
    enum { eTimed = 1, eIndefinitely = 2 };
    MetaClassDescription* GetMetaDescription() override;
    DlgCondition* Clone() const override;

    float mSeconds = 1.0f;
    int32_t mDurationClass = eTimed;
};

class DlgConditionInput : public DlgCondition {
public:
    MetaClassDescription* GetMetaDescription() override;
    DlgCondition* Clone() const override;
};

class DlgConditionSet {
public:
    DlgConditionSet() = default;
    // Copies are deep: each set owns and destroys its own conditions.
    DlgConditionSet(const DlgConditionSet& source);
    DlgConditionSet& operator=(const DlgConditionSet& source);
    virtual ~DlgConditionSet();

    virtual MetaClassDescription* GetMetaDescription();
    virtual void* GetCompleteObject() { return dynamic_cast<void*>(this); }

    void Clear();
    // Replaces the conditions by clones of the source's, in order, with null ids.
    void CopyFrom(const DlgConditionSet* source);
    DlgConditionInput* AddInputCondition(bool generateID);
    // Takes ownership; false (the condition freed) when it cannot be appended.
    bool AddCondition(DlgCondition* condition);

    int GetNumConditions() const { return mConditions.GetSize(); }
    DlgCondition* GetCondition(int index) const
    {
        return index >= 0 && index < mConditions.GetSize() ? mConditions[index].Get() : nullptr;
    }

    static int MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData);
    static int MetaOperation_RenewIDs(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                      void* userData);

    DCArray<Ptr<DlgCondition>> mConditions;
};

// Every described type of this file (start-up registration runs it too).
void RegisterConditionTypes();

template <>
struct MetaType<DlgCondition> {
    static const char* TypeInfoName() { return "class DlgCondition"; }
    static const MetaClassOperations* GetObjectOperations() { return nullptr; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<DlgConditionRule> {
    static const char* TypeInfoName() { return "class DlgConditionRule"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<DlgConditionTime> {
    static const char* TypeInfoName() { return "class DlgConditionTime"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<DlgConditionInput> {
    static const char* TypeInfoName() { return "class DlgConditionInput"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<DlgConditionSet> {
    static const char* TypeInfoName() { return "class DlgConditionSet"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
