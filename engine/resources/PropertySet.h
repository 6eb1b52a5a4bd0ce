#pragma once
// A bag of typed values keyed by Symbol, with an ordered list of parent sets. A key the set does
// not hold is looked up in its parents, depth first in list order, loading them on demand through
// their handles. Preferences, module defaults, scene and agent properties are all property sets.
//
// Changes are not announced when they happen: they are recorded in the set, the set goes on one
// process-wide list, and ProcessAllModified (called by the frame loop at fixed points) runs the
// key callbacks with the keys' final values.
//
// Parents never form a cycle: AddParent refuses a set that is already reachable from this one or
// that already reaches this one, and linking a freshly read set drops a parent that would close a
// cycle. Every walk over parents or children also stops at a set already on its own path, so a
// cycle named by files that were never linked cannot make a lookup recurse forever.
//
// Main thread only; nothing here is locked.

#include "foundation/Flags.h"
#include "foundation/FunctionBase.h"
#include "foundation/HeapAllocator.h"
#include "foundation/LinkedList.h"
#include "foundation/List.h"
#include "foundation/Map.h"
#include "foundation/Set.h"
#include "foundation/Symbol.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySetChildren.h"

#include <cstdint>
#include <vector>

class MetaStream;
class PropertyKeyFunction;

class PropertySet : public ListNode<PropertySet, 0> {
public:
    // mPropertyFlags bits.
    enum : uint32_t {
        eRuntimeSet = 0x10,
        eWantedInSaves = 0x100,
        eNeverInSaves = 0x200,
        eCarriesDiscardedSet = 0x400,
        eNotSerializable = 0x800,
        eWaitingForLink = 0x1000,   // run-time: in the post-load queue
        eHoldsEntryLock = 0x2000,   // run-time: holds one lock on its entry while it waits
    };
    // Change marks (run-time, never stored).
    enum : uint32_t {
        eMarkListed = 0x01,
        eMarkKeyQueued = 0x10,
        eMarkKeyAdded = 0x20,
        eMarkKeyRemoved = 0x40,
        eMarkParentRemoved = 0x200,
    };
    // Key modes of RemoveParent: 0 keeps own keys that came from the parent, 1 and 2 remove them.
    enum { eKeepKeys = 0, eRemoveKeys = 1, eRemoveKeysToo = 2 };

    // One key of the set and its typed value. Values up to 32 bytes live inside the record.
    class KeyInfo {
    public:
        enum : uint32_t { eRemovalPending = 0x1, eScriptHoldsContainer = 0x2 };
        static constexpr int kInlineBytes = 32;

        KeyInfo(PropertySet* owner, Symbol key) : mKey(key), mpOwner(owner) {}
        ~KeyInfo();
        KeyInfo(const KeyInfo&) = delete;
        KeyInfo& operator=(const KeyInfo&) = delete;
        static void* operator new(std::size_t size) noexcept;
        static void operator delete(void* block);

        // Stores a copy of *value (a default value when null) of the given type. The first type
        // stored fixes the key's type; a later value must be of a type it accepts (the same type,
        // an int for an enumeration, a script enumeration for a script enumeration, a HandleBase
        // of the same resource type for a handle). A refused value changes nothing: false.
        bool SetValue(const void* value, MetaClassDescription* type);
        bool Accepts(MetaClassDescription* type, const void* value) const;

        void* GetValue() const { return mpValue; }
        MetaClassDescription* GetValueType() const { return mpValueType; }
        bool IsRemovalPending() const { return (mFlags & eRemovalPending) != 0; }

        uint32_t mFlags = 0;
        Symbol mKey;
        MetaClassDescription* mpDeclaredType = nullptr;
        PropertySet* mpOwner = nullptr;

    private:
        void DestroyValue();

        MetaClassDescription* mpValueType = nullptr;
        void* mpValue = nullptr;
        alignas(8) unsigned char mInline[kInlineBytes];
    };

    // The callbacks of one key; made on the key's first callback, kept until the set is cleared.
    struct KeyCallbacks : public ListNode<KeyCallbacks, 0> {
        enum : uint32_t { eQueued = 0x1 };
        Symbol mKey;
        uint32_t mFlags = 0;
        LinkedList<FunctionBase, 0> mCallbacks;
        static void* operator new(std::size_t size) noexcept;
        static void operator delete(void* block);
    };

    using KeyMap = Map<Symbol, KeyInfo*>;
    using ParentList = List<Handle<PropertySet>>;

    PropertySet();
    // A copy is an empty set: contents are copied with ImportKeysFrom.
    PropertySet(const PropertySet&);
    PropertySet& operator=(const PropertySet&) = delete;
    ~PropertySet();

    // ---- Keys ----
    bool ExistKey(Symbol key, bool searchParents) const;
    bool ExistKeyInParents(Symbol key) const;
    KeyInfo* GetKeyInfo(Symbol key, bool create, bool searchParents);
    void* GetKeyValuePtr(Symbol key, bool searchParents);
    MetaClassDescription* GetKeyType(Symbol key);

    // Copies the value out when it has exactly type T. An own key of another type counts as
    // absent; parents are searched only with search mode 1.
    template <class T>
    bool GetKeyValue(Symbol key, T& out, int searchMode = 1)
    {
        const void* value = FindTypedValue(key, GetMetaClassDescription<T>(), searchMode);
        if (value == nullptr)
            return false;
        out = *static_cast<const T*>(value);
        return true;
    }
    // Stores a value; without overwrite a key the set or a parent already has is left alone.
    // False only when the key holds a value of a type that refuses T.
    template <class T>
    bool SetKeyValue(Symbol key, const T& value, bool overwrite = true)
    {
        return SetKeyValue(key, &value, GetMetaClassDescription<T>(), overwrite);
    }
    bool SetKeyValue(Symbol key, const void* value, MetaClassDescription* type, bool overwrite);

    void AddKey(Symbol key, MetaClassDescription* type);
    bool RemoveKey(Symbol key);
    bool CancelRemoveKey(Symbol key);
    void CopyKeyFromParent(Symbol key);
    void ClearKeys(bool clearCallbacks);
    void GetKeys(Set<Symbol>& keys, bool recursive) const;
    void RemoveKeysEqualToParents();
    bool HasAllKeysOf(PropertySet& other);
    Handle<PropertySet> GetKeyPropertySet(Symbol key);
    Handle<PropertySet> GetValuePropertySet(Symbol key);
    int GetOwnKeyCount() const { return int(mKeyMap.size()); }

    // ---- Parents and children ----
    void AddParent(const Handle<PropertySet>& parent, bool announceKeys);
    void RemoveParent(const Handle<PropertySet>& parent, int keyMode);
    bool HasParent(const Handle<PropertySet>& parent, bool recursive) const;
    void GetParents(Set<Handle<PropertySet>>& parents, bool recursive) const;
    void DetachFromParents();
    void LinkToParents();
    void RemoveFromChildren();
    void ClearAll();
    void AddChild(PropertySet* child, const Handle<PropertySet>& self);
    void RemoveChild(PropertySet* child);
    bool HasChild(const PropertySet* child) const;
    int GetChildCount() const { return mChildren.GetCount(); }
    void ImportKeysFrom(PropertySet& source, bool includeInherited, bool importParents,
                        Handle<PropertySet> restrictTo);
    const ParentList& GetParentList() const { return mParentList; }
    // True when this set is target or reaches it through its parents.
    bool Reaches(const PropertySet* target) const;

    // ---- Own cache entry ----
    Handle<PropertySet> GetHandleToSelf();
    void SetHandleObjectInfo(HandleObjectInfo* entry);
    HandleObjectInfo* GetOwnEntry() const { return mpOwnEntry; }

    // ---- Changes and key callbacks ----
    void MarkModified(uint32_t marks);
    void QueueKeyChange(PropertySet* source, Symbol key);
    void ProcessModified(bool propagate);
    // Drains the process-wide list of modified sets; the frame loop calls it between its steps.
    static void ProcessAllModified();
    static int GetModifiedCount() { return sModified.GetCount(); }
    void CallAllCallbacks();
    void CallCallbacksOfOwner(void* owner);
    // The set owns the callback from here on; a callback added twice is called twice.
    bool AddKeyCallback(Symbol key, FunctionBase* callback);
    // Deletes the first callback of the key bound like the given one (which stays the caller's).
    void RemoveKeyCallback(Symbol key, const FunctionBase& callback);
    void ClearKeyCallbacks(Symbol key);
    void RemoveAllCallbacks(void* owner);
    bool HasKeyCallback(Symbol key) const;
    // Callbacks the key holds now (0 without a record).
    int GetKeyCallbackCount(Symbol key) const;
    void FreeCallbackRecords();
    void AddKeyChangeListener(FunctionBase* listener);
    void RemoveKeyChangeListener(const FunctionBase& listener);
    void AddModificationListener(FunctionBase* listener);
    // Whether a key change reaching this set can do anything here or below: it has children, key
    // callbacks or listeners to tell.
    bool WantsChanges() const
    {
        return mKeyCallbacks.head != nullptr || !mModificationListeners.IsEmpty() ||
               !mKeyChangeListeners.IsEmpty() || !mChildren.IsEmpty();
    }
    static PropertyKeyFunction* CreateKeyFunction(PropertySet* set, Symbol key);
    uint32_t GetChangeMarks() const { return mChangeMarks; }

    // ---- Stored form ----
    static int MetaOperation_Serialize(void* object, MetaClassDescription* description,
                                       MetaMemberDescription* member, void* userData);
    static int MetaOperation_Load(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                  void* userData);
    static int MetaOperation_Attach(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                    void* userData);
    static void BeginPostLoadBatch();
    static void EndPostLoadBatch();

    int32_t mPropVersion = 0;
    Flags mPropertyFlags;
    ParentList mParentList;
    KeyMap mKeyMap;

private:
    friend class PropertySetPostLoadQueue;

    // The sets on the current walk's path, innermost first; a walk never enters one twice.
    struct WalkPath {
        const PropertySet* mpSet;
        const WalkPath* mpUp;
        bool Holds(const PropertySet* set) const
        {
            for (const WalkPath* p = this; p != nullptr; p = p->mpUp)
                if (p->mpSet == set)
                    return true;
            return false;
        }
    };

    static PropertySet* Resolve(const Handle<PropertySet>& handle);
    KeyInfo* FindKeyWalk(Symbol key, const WalkPath* path) const;
    KeyInfo* FindKeyInParents(Symbol key, const WalkPath* path) const;
    const void* FindTypedValue(Symbol key, MetaClassDescription* type, int searchMode) const;
    const void* TypedLookupWalk(Symbol key, MetaClassDescription* type, const WalkPath* path) const;
    void GetKeysWalk(Set<Symbol>& keys, const WalkPath* path) const;
    bool HasParentWalk(const Handle<PropertySet>& parent, const PropertySet* object, bool recursive,
                       const WalkPath* path) const;
    void GetParentsWalk(Set<Handle<PropertySet>>& parents, bool recursive, const WalkPath* path) const;
    bool ReachesWalk(const PropertySet* target, const WalkPath* path) const;
    PropertySet* ValueSetWalk(Symbol key, const WalkPath* path) const;
    PropertySet* KeySetWalk(Symbol key, const WalkPath* path) const;
    void QueueKeyChangeWalk(PropertySet* source, Symbol key, const WalkPath* path);
    // Tells the loaded parents' lists that key changes must visit this set from now on.
    void NoteWantsChanges();
    void ProcessModifiedWalk(bool propagate, const WalkPath* path);
    KeyCallbacks* FindCallbacks(Symbol key) const;
    int RunCallbackPasses(bool everyRecord, void* owner);
    static bool HasCallbackOf(const KeyCallbacks& record, void* owner);
    void EraseRemovedKeys();
    void FreeKeys();
    void DeleteAllCallbacks();
    void ReleaseChildLock();
    int SerializeBody(MetaStream& stream, int depth);

    static LinkedList<PropertySet, 0> sModified;

    LinkedList<FunctionBase, 0> mKeySetListeners;
    LinkedList<FunctionBase, 0> mModificationListeners;
    uint32_t mChangeMarks = 0;
    LinkedList<KeyCallbacks, 0> mKeyCallbacks;
    std::vector<Symbol, HeapAllocator<Symbol>> mPendingKeys;
    LinkedList<FunctionBase, 0> mKeyChangeListeners;
    PropertySetChildren mChildren;
    HandleObjectInfo* mpOwnEntry = nullptr;
    bool mbOwnEntryCounted = false;  // the set holds a reference on an entry outside the cache
};

template <>
struct MetaType<PropertySet> {
    static const char* TypeInfoName() { return "class PropertySet"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

// The value type of the key map: a raw pointer, described by its name and size only.
template <>
struct MetaType<PropertySet::KeyInfo*> {
    static const char* TypeInfoName() { return "class PropertySet::KeyInfo *"; }
    static const MetaClassOperations* GetObjectOperations() { return nullptr; }
};
