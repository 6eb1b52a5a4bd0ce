#pragma once
// The acting data of a style file is a tree: style guide, palette classes, palettes, resources.
// Every level carries a property set of overridable acting keys whose parent is the set of the
// level above, so a key missing at a resource is read from its palette, its class or the guide.
// This base owns that set (one per owner, never shared, living exactly as long as the owner),
// creates and sets its keys, links it under the level above, copies it and stores it as a
// property set. Nothing here interprets the values.

#include "foundation/Map.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/TRange.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"

#include <functional>

class AnimOrChore;
class PropertySet;

// Resource-group names with a value each; stored with the acting keys, read by nothing here.
struct ResourceGroups {
    Map<String, float, std::less<String>> mGroups;
};

class ActingOverridablePropOwner {
public:
    // The overridable keys.
    static const Symbol kPriorityKey;           // int
    static const Symbol kFadeTimeKey;           // float
    static const Symbol kPreDelayKey;           // float
    static const Symbol kPostDelayKey;          // float
    static const Symbol kScaleRangeKey;         // TRange<float>
    static const Symbol kContributionRangeKey;  // TRange<float>
    static const Symbol kResourceGroupsKey;     // ResourceGroups

    ActingOverridablePropOwner();
    explicit ActingOverridablePropOwner(const Handle<PropertySet>& parent);
    // A set of its own holding the other's own keys and values, under the other's parents.
    ActingOverridablePropOwner(const ActingOverridablePropOwner& other);
    // Keys and parents are replaced by the other's; the set stays this owner's.
    ActingOverridablePropOwner& operator=(const ActingOverridablePropOwner& other);
    virtual ~ActingOverridablePropOwner() = 0;
    virtual MetaClassDescription* GetMetaClassDescription() const;
    // The whole object this owner is part of.
    virtual void* GetCompleteObject() { return dynamic_cast<void*>(this); }

    // Adds every overridable key with its type and a default value.
    void CreateOverridableKeys();
    // Local keys, made when missing (parents are not consulted). False when the key holds a
    // value of another type.
    bool SetPriority(int value);
    bool SetFadeTime(float value);
    bool SetPreDelay(float value);
    bool SetPostDelay(float value);
    // The nearest level's value; a local key is made only when no level has one. Null when the
    // key found holds another type (stored data can say anything).
    TRange<float>* GetScaleRange();
    TRange<float>* GetContributionRange();

    // Adds a parent unless it already is one (directly or further up) or yields no set.
    void AddOverridableParent(const Handle<PropertySet>& parent);
    // Makes the destination's set hold this set's own keys; parent then becomes its only parent
    // when it yields a set, else the destination keeps the parents it had.
    void CopyOverridableProps(ActingOverridablePropOwner& destination, const Handle<PropertySet>& parent);
    // Leaves every parent and takes parent as the only one (the level above changed).
    void ReparentOverridableProps(const Handle<PropertySet>& parent);

    PropertySet& GetOverridableProps() const { return *mOverridableProps; }
    // A handle to the owned set, for the level below to use as its parent.
    Handle<PropertySet> GetOverridablePropsHandle() const;

    // Type operation 20: the owned set in the property-set layout.
    static int MetaOperation_Serialize(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                       void* userData);

private:
    PropertySet* mOverridableProps;
};

// Runs the object's dependent-resource load (type operation 13) and reports a failure with the
// object's name; returns the operation's result (2 when the type has nothing to load).
int LoadObjectDependentResources(void* object, MetaClassDescription* type);
int LoadObjectDependentResources(ActingOverridablePropOwner& owner);
int LoadObjectDependentResources(AnimOrChore& resource);

template <>
struct MetaType<ResourceGroups> {
    static const char* TypeInfoName() { return "class ResourceGroups"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<ActingOverridablePropOwner> {
    static const char* TypeInfoName() { return "class ActingOverridablePropOwner"; }
    static const MetaClassOperations* GetObjectOperations() { return nullptr; }
    static void InitMetaDescription(MetaClassDescription& d);
};
