#pragma once
// The leaf of the acting tree: one animation or chore that a palette offers, with overridable
// keys of its own under the palette's. It is named by its animation or chore.

#include "animation/AnimOrChore.h"
#include "chore/ActingOverridablePropOwner.h"

class ActingResource : public ActingOverridablePropOwner {
public:
    ActingResource() = default;
    // Keys inherited from parent (the palette that makes the resource passes its own set).
    explicit ActingResource(const Handle<PropertySet>& parent) : ActingOverridablePropOwner(parent) {}
    ActingResource(const ActingResource& other) = default;
    ActingResource& operator=(const ActingResource& other) = default;
    ~ActingResource() override = default;
    MetaClassDescription* GetMetaClassDescription() const override;

    // The destination's keys become this resource's own, under parent (see CopyOverridableProps),
    // and it refers to what this resource refers to, locked when this one is.
    void CopyTo(ActingResource& destination, const Handle<PropertySet>& parent);
    // Binds by the name's extension: "chore" and "anm" exactly, anything else binds nothing.
    void SetResourceName(const String& name) { mResource.SetFromName(name); }
    // The animation's name, else the chore's, else empty.
    String GetName() const { return mResource.GetName(); }

    AnimOrChore mResource;
};

template <>
struct MetaType<ActingResource> {
    static const char* TypeInfoName() { return "class ActingResource"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
