#pragma once
// Up to three property sets of a dialog object, made on demand: kind 1 user properties, kind 2
// production properties (both take parents from the object-property maps), kind 4 a third set
// without group parents. A kind doubles as its bit in mFlags; any other number names no set.
// Copies are deep: a copy owns sets of its own with copies of the keys.

#include "foundation/Flags.h"
#include "foundation/Set.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"

#include <functional>

class LanguageResProxy;
class PropertySet;

class DlgObjectProps {
public:
    enum Kind : int { eUserProps = 1, eProductionProps = 2, eProps4 = 4 };
    static constexpr int kKinds[3] = {eUserProps, eProductionProps, eProps4};

    DlgObjectProps() = default;
    DlgObjectProps(const DlgObjectProps& source);
    DlgObjectProps& operator=(const DlgObjectProps& source);
    ~DlgObjectProps();

    bool HasProps(int kind) const;
    // Creates the set when it is absent. A kind other than 1, 2 or 4 has no set: null.
    PropertySet* GetProps(int kind);
    void DeleteAllProps();
    // Keys of the source's sets are created or overwritten here; keys only here stay.
    void MergeFrom(DlgObjectProps& source, bool clearFirst);
    // Every line proxy among the keys of the sets, their parents' keys included.
    void CollectLanguageResources(Set<LanguageResProxy*, std::less<LanguageResProxy*>>& proxies);

    // Operation 20: mFlags, then one set for each bit written, kind 1 first. A set without keys
    // of its own is left out of the written flags and stays in memory.
    static int MetaOperation_Serialize(void* object, MetaClassDescription* description,
                                       MetaMemberDescription* member, void* userData);

    PropertySet*& Slot(int kind);

    PropertySet* mpUserProps = nullptr;
    PropertySet* mpProductionProps = nullptr;
    PropertySet* mpProps4 = nullptr;
    Flags mFlags;
};

// The owner part of nodes and children. Which groups give a kind's set its parents depends on
// the object, so the owner asks the object (CollectParentProps).
class DlgObjectPropsOwner {
public:
    virtual ~DlgObjectPropsOwner() = default;
    virtual void CollectParentProps(int kind, Set<Handle<PropertySet>>& parents) = 0;

    void CopyPropsFrom(DlgObjectPropsOwner& source) { mDlgObjectProps.MergeFrom(source.mDlgObjectProps, true); }
    void InheritPropsFrom(DlgObjectPropsOwner& source) { mDlgObjectProps.MergeFrom(source.mDlgObjectProps, false); }
    // The kind's set ends with exactly the parents that CollectParentProps gives now, and is made
    // when a group applies to an object that has no set of the kind.
    void AttachParentProps(int kind);
    void PrepareProps();

    static int MetaOperation_Serialize(void* object, MetaClassDescription* description,
                                       MetaMemberDescription* member, void* userData);

    DlgObjectProps mDlgObjectProps;
};

template <>
struct MetaType<DlgObjectProps> {
    static const char* TypeInfoName() { return "class DlgObjectProps"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<DlgObjectPropsOwner> {
    static const char* TypeInfoName() { return "class DlgObjectPropsOwner"; }
    static const MetaClassOperations* GetObjectOperations() { return nullptr; }
    static void InitMetaDescription(MetaClassDescription& d);
};
