#pragma once
// The acting vocabulary of one character ("style" files): an ordered list of palette classes,
// one of them the default, under a set of overridable acting keys that every class inherits.
// The guide owns its classes and numbers them through its own generator, so references can name
// a class by ID across renames and reorders.

#include "chore/ActingOverridablePropOwner.h"
#include "chore/ActingPaletteClass.h"
#include "foundation/DCArray.h"
#include "foundation/Flags.h"
#include "foundation/Ptr.h"
#include "foundation/Set.h"
#include "foundation/String.h"
#include "resources/UID.h"

class MetaStream;

class StyleGuide : public UID::Generator, public ActingOverridablePropOwner {
public:
    // mFlags bit: the classes follow the members as a counted list (the current layout).
    static constexpr int32_t kFlagCountedClasses = 1;
    static const char* const kUserPaletteClassName;

    StyleGuide();
    StyleGuide(const StyleGuide&) = delete;
    StyleGuide& operator=(const StyleGuide&) = delete;
    ~StyleGuide() override;
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetCompleteObject() override { return this; }

    // A new class with the next ID under the guide's keys; made the default only when asked and
    // it is the only class. Null when out of memory.
    ActingPaletteClass* AddPaletteClass(bool makeDefaultIfFirst);
    ActingPaletteClass* FindPaletteClassByUID(int32_t uniqueID) const;
    // Names first in every class, then alternate names; case ignored.
    ActingPaletteClass* FindPaletteClassByName(const String& name) const;
    ActingPaletteClass* GetDefaultPaletteClass() const;
    bool SetDefaultPaletteClass(int32_t uniqueID);
    void RemovePaletteClass(int32_t uniqueID);
    ActingPaletteClass* GetUserPaletteClass();
    void CopyTo(StyleGuide& target);

    int GetPaletteClassCount() const { return mPaletteClassPtrs.GetSize(); }
    ActingPaletteClass* GetPaletteClass(int i) const
    {
        return i >= 0 && i < mPaletteClassPtrs.GetSize() ? mPaletteClassPtrs[i].Get() : nullptr;
    }

    static int MetaOperation_Serialize(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                       void* userData);
    static int MetaOperation_LoadDependentResources(void* object, MetaClassDescription* description,
                                                    MetaMemberDescription* member, void* userData);
    // userData: a Set<String> the names of every idle, transition and acting resource go into.
    static int MetaOperation_CollectResourceNames(void* object, MetaClassDescription* description,
                                                  MetaMemberDescription* member, void* userData);

    DCArray<Ptr<ActingPaletteClass>> mPaletteClassPtrs;  // owned
    int32_t mDefPaletteClassID = UID::kInvalidUniqueID;
    bool mbGeneratesLookAts = true;
    Flags mFlags;
    // Older files: the default by position and the classes by value, both gone once upgraded.
    int32_t mDefPaletteClassIndex = -1;
    DCArray<ActingPaletteClass> mPaletteClasses;

private:
    void DeleteAllPaletteClasses();
    bool ReadClasses(MetaStream& stream);
    bool WriteClasses(MetaStream& stream);
    void UpgradeLegacyClasses();
    // The repairs every pass through the serializer ends with; true when the guide was updated.
    bool Repair(const String& streamName);
};

template <>
struct MetaType<Ptr<ActingPaletteClass>> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_NotSerialized;
    static const char* TypeInfoName() { return "class Ptr<class ActingPaletteClass>"; }
};

template <>
struct MetaType<StyleGuide> {
    static const char* TypeInfoName() { return "class StyleGuide"; }
    // Guides are made and destroyed by the cache but never copied by value (CopyTo is the copy).
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
