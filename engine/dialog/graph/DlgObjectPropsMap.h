#pragma once
// The engine-wide map from dialog objects to the property sets their user (kind 1) and
// production (kind 2) property sets inherit: "dialog_system_settings.dss" holds one map per kind,
// each an ordered list of groups; a group names a category of nodes or children and a set.

#include "foundation/DCArray.h"
#include "foundation/Ptr.h"
#include "foundation/Set.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"
#include "resources/UID.h"

#include <cstdint>

class DlgChild;
class DlgNode;
class PropertySet;

class DlgObjectPropsMap : public UID::Generator {
public:
    class GroupDefinition : public UID::Owner {
    public:
        // Categories: every node and child, every node, every child. Any other value is the type
        // id of one node class (1 to 14) or child class (100 to 105).
        static constexpr int32_t kAll = 1000;
        static constexpr int32_t kAllNodes = 1001;
        static constexpr int32_t kAllChildren = 1002;
        static constexpr int32_t kCurrentVersion = 2;

        GroupDefinition() = default;
        MetaClassDescription* GetMetaClassDescription() const override;

        bool AppliesToNode(DlgNode& node) const;
        bool AppliesToChild(DlgChild& child) const;

        // Operation 20: member-wise; a version-1 group read moves its category up by 999.
        static int MetaOperation_Serialize(void* object, MetaClassDescription* description,
                                           MetaMemberDescription* member, void* userData);

        int32_t mGroupCat = kAll;
        int32_t mVer = kCurrentVersion;
        Handle<PropertySet> mhProps;
    };

    DlgObjectPropsMap() = default;
    // An independent copy: the generator and a copy of every group.
    DlgObjectPropsMap(const DlgObjectPropsMap& source);
    DlgObjectPropsMap& operator=(const DlgObjectPropsMap& source);
    ~DlgObjectPropsMap() override;
    MetaClassDescription* GetMetaClassDescription() const override;

    // A new group with the generator's next id, appended; null when out of memory.
    GroupDefinition* AddGroup();
    GroupDefinition* FindGroup(int32_t id);
    void RemoveGroup(int32_t id);
    // Deletes every group and restarts the ids at 1.
    void Clear();
    // Becomes a copy of the source's groups through AddGroup, each keeping its id.
    void CopyFrom(const DlgObjectPropsMap& source);
    int GetGroupCount() const { return mGroups.GetSize(); }
    GroupDefinition* GetGroup(int i) { return i >= 0 && i < mGroups.GetSize() ? mGroups[i].Get() : nullptr; }

    // Insert the sets of the groups that apply; true when at least one did.
    bool GetNodeGroupProps(DlgNode& node, Set<Handle<PropertySet>>& props);
    bool GetChildGroupProps(DlgChild& child, Set<Handle<PropertySet>>& props);

    // Operation 20: a raw group count, then each group through its description. Reading
    // replaces the groups; a group stored without an id takes the next one of this map.
    static int MetaOperation_Serialize(void* object, MetaClassDescription* description,
                                       MetaMemberDescription* member, void* userData);

    DCArray<Ptr<GroupDefinition>> mGroups;
};

// The resource "dialog_system_settings.dss".
class DlgSystemSettings {
public:
    static constexpr const char* kFileName = "dialog_system_settings.dss";
    static constexpr const char* kChoicePresentationFile = "module_dlg_choice_presentation.prop";

    // Both maps empty, then one group for every child naming the choice-presentation set when
    // that set loads. A stored file's groups replace it (reading a map clears it).
    DlgSystemSettings();
    DlgSystemSettings(const DlgSystemSettings& source) = default;
    DlgSystemSettings& operator=(const DlgSystemSettings& source) = default;

    // The map of kind 1 (user) or 2 (production); null for any other kind.
    DlgObjectPropsMap* GetPropsMap(int kind);

    DlgObjectPropsMap mPropsMapUser;
    DlgObjectPropsMap mPropsMapProduction;
};

// The settings resource through the object cache; empty without a cache.
Handle<DlgSystemSettings> GetDlgSystemSettings();
// While a graph reads, each of its nodes and children asks for the settings' groups: within this
// scope they share one handle, made when it began, instead of looking the name up each time.
class DlgSystemSettingsReadScope {
public:
    DlgSystemSettingsReadScope();
    ~DlgSystemSettingsReadScope();
    DlgSystemSettingsReadScope(const DlgSystemSettingsReadScope&) = delete;
    DlgSystemSettingsReadScope& operator=(const DlgSystemSettingsReadScope&) = delete;

private:
    friend Handle<DlgSystemSettings> GetDlgSystemSettings();
    Handle<DlgSystemSettings> mSettings;
    DlgSystemSettingsReadScope* mpOuter = nullptr;
};
// The loaded settings, or null when the file is missing or damaged (then quietly: no line).
DlgSystemSettings* GetLoadedDlgSystemSettings();
// Empties both maps of the settings when they load.
void ResetDlgSystemSettings();
// The parents of a node's or child's set of a kind: the sets of the applying groups of that kind.
void CollectNodeGroupParents(DlgNode& node, int kind, Set<Handle<PropertySet>>& parents);
void CollectChildGroupParents(DlgChild& child, int kind, Set<Handle<PropertySet>>& parents);
// The object of a handle when its resource loads; null, without the cache's failure line, when
// its file cannot be found (the entry is then marked failed, as a failed load would be).
void* GetObjectIfPresent(const HandleBase& handle);

template <>
struct MetaType<DlgObjectPropsMap::GroupDefinition> {
    static const char* TypeInfoName() { return "class DlgObjectPropsMap::GroupDefinition"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<DlgObjectPropsMap> {
    static const char* TypeInfoName() { return "class DlgObjectPropsMap"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<DlgSystemSettings> {
    static const char* TypeInfoName() { return "class DlgSystemSettings"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
