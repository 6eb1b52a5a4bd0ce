#pragma once
// The base of every element a scripted-dialog resource holds: dialogs, branches, items,
// exchanges, lines and texts. Elements form a tree but hold only the keys of their children; the
// resource owns them all, one map per kind. The base carries the kind, the ids, an optional
// condition rule, an optional background chore, optional per-actor style guides and the
// operations the resource and the runtime call without knowing an element's kind.
//
// Main thread only.

#include "chore/Chore.h"
#include "chore/StyleGuideRef.h"
#include "dialog/scripted/DialogElementPool.h"
#include "foundation/DArray.h"
#include "foundation/DCArray.h"
#include "foundation/Flags.h"
#include "foundation/Map.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/HandleBase.h"

#include <cstdint>

class DialogResource;
class MetaClassDescription;
struct MetaMemberReadHooks;
class PropertySet;
class Rule;

// Record ids to how often they are used.
using LangResIDCounts = Map<int32_t, int32_t>;
using ActorStyleMap = Map<String, StyleGuideRef>;

class DialogBase {
public:
    enum ElemType : int32_t {
        eLine = 0,
        eExchange = 1,
        eItem = 2,
        eBranch = 3,
        eDialog = 4,
        eText = 5,
    };
    // mFlags bits.
    static constexpr int32_t kHasRule = 0x1;
    // The flag value every element rule carries.
    static constexpr int32_t kElementRuleFlag = 0x4;

    DialogBase() = default;
    explicit DialogBase(DialogResource* resource) : mpResource(resource) {}
    virtual ~DialogBase();
    // Elements are copied through CopyBaseFrom and their kind's CopyFrom only.
    DialogBase(const DialogBase&) = delete;
    DialogBase& operator=(const DialogBase&) = delete;

    virtual Handle<PropertySet> GetDefaultProps() = 0;
    virtual void ClearChildren() {}
    virtual void CollectLangResIDs(DArray<int32_t>& ids, bool bSkipSelf, bool bRecurse);
    virtual void CountLangResIDs(LangResIDCounts& counts, bool bSkipSelf, bool bRecurse);
    virtual String GetDisplayName(bool bRefresh);
    virtual void RefreshActorStyles(bool bRefreshResource);
    virtual void ApplyActorStyleOverrides(const ActorStyleMap& inherited);
    virtual bool IsAvailable() { return false; }
    virtual bool HasValidUIDs() { return mUID != 0; }
    bool Move(bool bUp);
    virtual bool MoveChild(int32_t id, bool bUp);
    virtual int32_t GetID() = 0;
    virtual void PropagateParentUIDs() {}
    virtual MetaClassDescription* GetMetaDescription() = 0;
    virtual void* GetMetaObject() { return this; }

    // The rule, made on first request; null when rules cannot be made.
    Rule* GetRule();
    bool HasRule() const { return (mFlags.mFlags & kHasRule) != 0 && mpRule != nullptr; }
    void UpdateRuleName();
    // Drops the rule and its flag.
    void ClearRule() { DeleteRule(); }
    void CopyBaseFrom(const DialogBase& other);
    DialogBase* GetParent() const;
    // GetResourceHandle stays with the rest of this interface, though nothing in the engine calls it.
    Handle<DialogResource> GetResourceHandle() const;
    Handle<Chore> GetBackgroundChore(bool bInherit) const;
    // Lives in the loaded resource only; instances started from now on play it.
    void SetBackgroundChore(const Handle<Chore>& chore) { mhBackgroundChore = chore; }
    bool IsDependentVisBranchVisible();
    // The effective style guide of each actor: own references first, then the inherited ones.
    void UpdateActorStyleOverrides(const ActorStyleMap& inherited, ActorStyleMap& out);
    // The map a kind with children hands to each child.
    void MakeEffectiveStyleMap(const ActorStyleMap& inherited, ActorStyleMap& out);

    // Text of a record of the game's language database; who names the caller in the message.
    // SetLangResText and GetLangResText stay with the rest of this interface, though nothing in the engine calls
    // them.
    static int32_t SetLangResText(int32_t id, const String& text, const String& who);
    static String GetLangResText(int32_t id, const String& who);

    // Operation 20 of the base part: members, then the rule and the style guides.
    static int MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData);
    // The same as hooks around the members, for read steps that take the base part in place.
    static const MetaMemberReadHooks* GetMemberReadHooks();

    int32_t mDialogElemType = 0;
    Rule* mpRule = nullptr;  // owned
    String mDependentVisBranch;
    DCArray<StyleGuideRef>* mpStyleGuides = nullptr;  // owned
    bool mbHasStyleGuides = false;
    ULong32 mUID;
    ULong32 mParentUID;
    DialogResource* mpResource = nullptr;  // not owned
    String mDescriptiveName;
    Flags mFlags;
    ULong32 mTaskID;
    Handle<Chore> mhBackgroundChore;

protected:
    void DeleteRule();
    // Guards the visibility test against branches that depend on each other.
    static int sVisibilityDepth;
};

// Helpers for the key lists every element with children keeps.
namespace DialogKeys {
// Removes the entry at index; false (nothing changes) outside the list.
bool RemoveAt(DArray<int32_t>& list, int32_t index);
// Removes the first entry equal to key; false when absent.
bool Remove(DArray<int32_t>& list, int32_t key);
int32_t IndexOf(const DArray<int32_t>& list, int32_t key);
// Swaps the entry at index with its neighbour (bUp: the one below); false when there is none.
bool SwapWithNeighbour(DArray<int32_t>& list, int32_t index, bool bUp);
// The first name, prefix followed by 1, 2, ..., that taken does not answer true for.
template <class Taken>
String FirstFreeNumbered(const char* prefix, Taken taken)
{
    for (int32_t n = 1;; ++n) {
        String name = String(prefix) + String::ConstructFromInt(n);
        if (!taken(name))
            return name;
    }
}
// The name itself when free, else the name followed directly by 1, 2, ...
template <class Taken>
String FirstFreeDuplicate(const String& name, Taken taken)
{
    if (!taken(name))
        return name;
    for (int32_t n = 1;; ++n) {
        String candidate = name + String::ConstructFromInt(n);
        if (!taken(candidate))
            return candidate;
    }
}
}  // namespace DialogKeys
