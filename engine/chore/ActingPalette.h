#pragma once
// A set of gestures (animations or chores) a character may play while it talks, listens or
// always, with the timing ranges an author gave them. A palette owns its resources and parents
// their keys to its own; it belongs to the group of its class named by mGroupMembershipUID.

#include "chore/ActingOverridablePropOwner.h"
#include "chore/ActingResource.h"
#include "foundation/DCArray.h"
#include "foundation/Flags.h"
#include "foundation/Ptr.h"
#include "meta/MetaEnum.h"
#include "resources/UID.h"

class ActingPaletteClass;

class ActingPalette : public ActingOverridablePropOwner, public UID::Owner {
public:
    struct EnumActiveDuring : EnumBase {
        int32_t mVal;
    };
    struct EnumEndRelativeTo : EnumBase {
        int32_t mVal;
    };
    enum : int32_t { eActiveAlways = 1, eActiveTalking = 2, eActiveListening = 3 };
    enum : int32_t { eEndRelBeginning = 1, eEndRelEnd = 2 };
    // mFlags bit: the palette has passed through the current serializer.
    static constexpr int32_t kFlagSerialized = 1;

    explicit ActingPalette(int32_t groupMembershipUID = UID::kInvalidUniqueID);
    // Deep: the copy owns copies of the resources, their keys under its own.
    ActingPalette(const ActingPalette& other);
    ActingPalette& operator=(const ActingPalette& other);
    ~ActingPalette() override;
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetCompleteObject() override { return this; }

    void SetDefaults();

    // A resource bound to the name, its keys under the palette's. Null when out of memory.
    ActingResource* AddResource(const String& name);
    // Every resource of that name (case ignored).
    void RemoveResource(const String& name);
    ActingResource* FindResource(const String& name) const;
    void ClearResources();
    int GetResourceCount() const { return mResourcePtrs.GetSize(); }
    ActingResource* GetResource(int i) const
    {
        return i >= 0 && i < mResourcePtrs.GetSize() ? mResourcePtrs[i].Get() : nullptr;
    }

    // The destination (a palette of destinationClass) takes this palette's keys under parent, a
    // fresh ID from that class, its settings and copies of its resources.
    void CopyTo(ActingPalette& destination, ActingPaletteClass& destinationClass, const Handle<PropertySet>& parent);

    static int MetaOperation_Serialize(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                       void* userData);
    static int MetaOperation_LoadDependentResources(void* object, MetaClassDescription* description,
                                                    MetaMemberDescription* member, void* userData);

    String mName;
    TRange<float> mTimeBetweenActions;
    TRange<float> mFirstActionDelayRange;
    TRange<float> mSpilloutBufPreRange;
    TRange<float> mSpilloutBufPostRange;
    EnumEndRelativeTo mFirstActionEndRel;
    EnumActiveDuring mActiveDuring;
    DCArray<Ptr<ActingResource>> mResourcePtrs;  // owned
    int32_t mGroupMembershipUID;
    Flags mFlags;

private:
    void CopySettingsFrom(const ActingPalette& other);
    void CopyResourcesFrom(const ActingPalette& other);
    bool AppendResource(ActingResource* resource);
};

template <>
struct MetaType<ActingPalette::EnumActiveDuring> : MetaEnumWrapperType<ActingPalette::EnumActiveDuring> {
    static const char* TypeInfoName() { return "struct ActingPalette::EnumActiveDuring"; }
    static constexpr MetaEnumValue kValues[] = {{"always", 1}, {"talking", 2}, {"listening", 3}};
};

template <>
struct MetaType<ActingPalette::EnumEndRelativeTo> : MetaEnumWrapperType<ActingPalette::EnumEndRelativeTo> {
    static const char* TypeInfoName() { return "struct ActingPalette::EnumEndRelativeTo"; }
    static constexpr MetaEnumValue kValues[] = {{"beginning", 1}, {"end", 2}};
};

// Resources are the palette's own and stored by the palette, never through the pointer.
template <>
struct MetaType<Ptr<ActingResource>> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_NotSerialized;
    static const char* TypeInfoName() { return "class Ptr<class ActingResource>"; }
};

template <>
struct MetaType<ActingPalette> {
    static const char* TypeInfoName() { return "class ActingPalette"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
