#pragma once
// Whether a node or child is shown: an optional rule, a switch that hides the object once it has
// been passed, and node types that must be reachable downstream. Copies are deep: a copy owns a
// rule of its own and has its own weak-reference identity.

#include "foundation/Flags.h"
#include "foundation/WeakPointerID.h"
#include "meta/MetaType.h"

#include <cstdint>

class Rule;

// The bit that stands for each node type id 1 to 14 in the downstream word. The table holds
// zeros until the dialog system fills it at start-up, so until then no type can be set.
namespace DlgNodeTypeBits {
constexpr int kFirstTypeID = 1;
constexpr int kLastTypeID = 14;
void Fill();
void Clear();
// 0 for an id outside 1 to 14.
int32_t Get(int typeID);
} // namespace DlgNodeTypeBits

class DlgDownstreamVisibilityConditions {
public:
    // Ids outside 1 to 14 answer false and change nothing.
    bool HasNodeType(int typeID) const;
    void SetNodeType(int typeID, bool on);
    void Merge(const DlgDownstreamVisibilityConditions& source) { mNodeTypeFlags.Set(source.mNodeTypeFlags.mFlags); }

    Flags mNodeTypeFlags;
};

class DlgVisibilityConditions : public WeakPointerID {
public:
    static constexpr int32_t kHasRule = 0x1;

    DlgVisibilityConditions() = default;
    DlgVisibilityConditions(const DlgVisibilityConditions& source);
    DlgVisibilityConditions& operator=(const DlgVisibilityConditions& source);
    ~DlgVisibilityConditions() override;

    // With requireNonEmpty, an existing but empty rule counts as none.
    bool HasRule(bool requireNonEmpty) const;
    // Makes the rule when absent (pointed at the game logic, flag bits set); null when the engine
    // has no rules to make one from.
    Rule* GetRule();
    void DeleteRule();
    // A non-empty source rule replaces ours; a dying source makes us die; downstream bits ORed.
    void InheritFrom(const DlgVisibilityConditions& source);

    // Operation 20: mbDiesOff, mFlags, mDownstreamVisCond, then the rule when bit 0x1 is written.
    // An empty rule is not written.
    static int MetaOperation_Serialize(void* object, MetaClassDescription* description,
                                       MetaMemberDescription* member, void* userData);

    Rule* mpRule = nullptr;
    Flags mFlags;
    DlgDownstreamVisibilityConditions mDownstreamVisCond;
    bool mbDiesOff = false;

private:
    // True when this rule became a copy of the source's.
    bool CopyRuleFrom(const Rule& source);
};

class DlgVisibilityConditionsOwner {
public:
    void CopyVisibilityFrom(const DlgVisibilityConditionsOwner& source) { mVisCond = source.mVisCond; }
    void InheritVisibilityFrom(const DlgVisibilityConditionsOwner& source) { mVisCond.InheritFrom(source.mVisCond); }

    DlgVisibilityConditions mVisCond;
};

template <>
struct MetaType<DlgDownstreamVisibilityConditions> {
    static const char* TypeInfoName() { return "class DlgDownstreamVisibilityConditions"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<DlgVisibilityConditions> {
    static const char* TypeInfoName() { return "class DlgVisibilityConditions"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<DlgVisibilityConditionsOwner> {
    static const char* TypeInfoName() { return "class DlgVisibilityConditionsOwner"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
