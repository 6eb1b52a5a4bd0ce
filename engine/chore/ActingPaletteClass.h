#pragma once
// How one kind of character acts: its palettes of gestures and its palette groups (moods). A
// class owns both, numbers them through its own generator (so IDs are unique within the class),
// parents its palettes' keys to its own, and always holds at least one group, its default.
// Classes live inside style files; the style guide that owns them gives them their own IDs.

#include "chore/ActingOverridablePropOwner.h"
#include "chore/ActingPalette.h"
#include "chore/ActingPaletteGroup.h"
#include "foundation/DCArray.h"
#include "foundation/Flags.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "resources/UID.h"

class MetaStream;
class StyleGuide;

class ActingPaletteClass : public UID::Generator, public UID::Owner, public ActingOverridablePropOwner {
public:
    // mFlags bit: the class has passed through the current serializer.
    static constexpr int32_t kFlagSerialized = 1;

    ActingPaletteClass();
    // Deep: the copy owns copies of the palettes and groups (IDs kept), keys under its own set.
    ActingPaletteClass(const ActingPaletteClass& other);
    ActingPaletteClass& operator=(const ActingPaletteClass& other);
    ~ActingPaletteClass() override;
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetCompleteObject() override { return this; }

    // ---- Runtime: the idles agents play (chore/PaletteClassStatus.h) ----
    class PaletteClassStatus;
    class PaletteClassMonitor;

    // A new status playing the group's idle (-1: the default group) for the agent; false, and
    // nothing changed, when the agent's newest status already plays that class and group. No
    // class fades the newest status out.
    static bool PlayPaletteClass(const String& agentName, const Handle<StyleGuide>* styleGuide,
                                 ActingPaletteClass* paletteClass, int32_t groupID, int32_t dialogID);
    // A new status playing the idle; an idle without a name fades the newest status out.
    static bool PlayIdle(const String& agentName, AnimOrChore idle, int32_t dialogID);
    // The agent's newest status, whatever its state; false and null without one.
    static bool GetCurrentStatus(const String& agentName, PaletteClassStatus*& out);
    // The statuses started under the dialog end at once, and their agents' style keys reset.
    static void StopDialogStatuses(int32_t dialogID);
    // Deletes every status (engine shutdown); the agents' entries stay, empty.
    static void ClearAllStatuses();
    // Seconds of the cross-fade from the replaced group to the new one (either may be null).
    static float GetTransitionTime(const ActingPaletteGroup* replaced, const ActingPaletteGroup* added);

    // ---- Palettes ----
    // A palette of the default group with the next ID, its keys under the class's. Null when out
    // of memory.
    ActingPalette* NewPalette();
    void RemovePalette(int32_t uniqueID);
    ActingPalette* FindPaletteByUID(int32_t uniqueID) const;
    void RemoveAllPalettes();
    int GetPaletteCount() const { return mPalettePtrs.GetSize(); }
    ActingPalette* GetPalette(int i) const { return i >= 0 && i < mPalettePtrs.GetSize() ? mPalettePtrs[i].Get() : nullptr; }

    // ---- Groups ----
    ActingPaletteGroup* AddGroup(const String& name);
    // An empty name becomes "New Group N", N the lowest number no group's name has (case ignored).
    ActingPaletteGroup* NewGroup(const String& name);
    ActingPaletteGroup* AddDefaultGroup();
    // Refused for the default group; the group's palettes move to the default group, or are
    // deleted with deletePalettes.
    void RemoveGroup(int32_t uniqueID, bool deletePalettes);
    ActingPaletteGroup* GetDefaultGroup() const;
    ActingPaletteGroup* FindGroupByUID(int32_t uniqueID) const;
    ActingPaletteGroup* FindGroupByName(const String& name) const;
    // Deletes every group, the default too; for readers and copies that put others in place.
    void RemoveAllGroups();
    int GetGroupCount() const { return mPaletteGroupPtrs.GetSize(); }
    ActingPaletteGroup* GetGroup(int i) const
    {
        return i >= 0 && i < mPaletteGroupPtrs.GetSize() ? mPaletteGroupPtrs[i].Get() : nullptr;
    }

    // Makes the destination a deep copy whose keys live under parent and whose own ID comes from
    // generator. The destination's next ID ends two per palette above this class's.
    void CopyTo(ActingPaletteClass& destination, UID::Generator& generator, const Handle<PropertySet>& parent);

    static int MetaOperation_Serialize(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                       void* userData);
    static int MetaOperation_LoadDependentResources(void* object, MetaClassDescription* description,
                                                    MetaMemberDescription* member, void* userData);

    String mName = String("please enter class name");
    DCArray<Ptr<ActingPalette>> mPalettePtrs;          // owned
    DCArray<Ptr<ActingPaletteGroup>> mPaletteGroupPtrs;  // owned
    DCArray<String> mAlternateNames;
    int32_t mDefaultPaletteGroupID = UID::kInvalidUniqueID;
    Flags mFlags;

private:
    void CopyContentsFrom(const ActingPaletteClass& other);
    bool AppendPalette(ActingPalette* palette);
    bool AppendGroup(ActingPaletteGroup* group);
    // The repairs every pass through the serializer ends with; true when one changed something.
    bool Repair();
    bool ReadPalettes(MetaStream& stream);
    bool ReadGroups(MetaStream& stream);
    bool WriteContents(MetaStream& stream);
};

// Palettes and groups are the class's own and stored by the class, never through the pointer.
template <>
struct MetaType<Ptr<ActingPalette>> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_NotSerialized;
    static const char* TypeInfoName() { return "class Ptr<class ActingPalette>"; }
};

template <>
struct MetaType<Ptr<ActingPaletteGroup>> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_NotSerialized;
    static const char* TypeInfoName() { return "class Ptr<class ActingPaletteGroup>"; }
};

template <>
struct MetaType<ActingPaletteClass> {
    static const char* TypeInfoName() { return "class ActingPaletteClass"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
