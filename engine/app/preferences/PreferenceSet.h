#pragma once
// The preferences as the engine's code reads and writes them: a property set seen through plain
// values. Keys are found by their symbol (so by name without regard to case), parents searched
// depth first in the order they were added, and key callbacks run when the property sets' queue
// of changes is drained at the frame's fixed points. A named set lives in the object cache under
// its name ("prefs.prop" over "game_prefs.prop" over the shipped "prefs_*"), held by this object
// and never purged while it lives; an unnamed one (a file being read) is owned outright.

#include "foundation/Color.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "resources/HandleBase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

class MetaClassDescription;
class PropertySet;

struct PrefVector2 {
    float x = 0.0f, y = 0.0f;
    bool operator==(const PrefVector2&) const = default;
};
struct PrefRect {
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const PrefRect&) const = default;
};
using PrefStringSet = std::set<std::string>;
using PrefValue = std::variant<bool, int32_t, float, std::string, PrefVector2, PrefRect, PrefStringSet, Color>;

// A stored value of a type preferences hold, as a preference value; false for any other type.
bool PrefValueFromStored(const void* value, MetaClassDescription* type, PrefValue& out);
// Stores a preference value into a key of a property set; false when the key refuses its type.
bool StorePrefValue(PropertySet& set, Symbol key, const PrefValue& value);

class PreferenceSet {
public:
    using Callback = std::function<void(const PrefValue&)>;

    explicit PreferenceSet(std::string name = std::string());
    ~PreferenceSet();
    // A stored set found by its file name and loaded through the object cache; null (with the
    // cache's console line) when it cannot be had.
    static std::unique_ptr<PreferenceSet> Load(const std::string& name);
    PreferenceSet(const PreferenceSet&) = delete;
    PreferenceSet& operator=(const PreferenceSet&) = delete;

    const std::string& GetName() const { return mName; }
    PropertySet& GetPropertySet() const { return *mpSet; }
    // The set's cache entry (empty for an unnamed set).
    const HandleBase& GetHandle() const { return mHandle; }

    // Sets a local key and queues its change for the callbacks.
    void SetValue(const std::string& key, const PrefValue& value);
    // The same for a key known only by its symbol (read from a stored set).
    void SetStoredValue(Symbol key, const PrefValue& value);
    void RemoveKey(const std::string& key);
    // The local key or, when asked, the first parent's (depth first); null when absent or of a
    // type preferences never hold. The value stays until the next Find of the same key.
    const PrefValue* Find(const std::string& key, bool searchParents = true) const;
    bool ExistKey(const std::string& key, bool searchParents = true) const;
    // The typed value, or the fallback when the key is missing or holds another type.
    template <class T>
    T Get(const std::string& key, T fallback) const
    {
        const PrefValue* v = Find(key);
        if (v == nullptr || !std::holds_alternative<T>(*v))
            return fallback;
        return std::get<T>(*v);
    }

    // Local keys by symbol, with the name as first written (empty for a key that came from a
    // stored set and was never named since).
    struct Key {
        std::string name;
        PrefValue value;
    };
    std::map<uint64_t, Key> GetLocalKeys() const;
    // Copies every local key of the other set into this one.
    void ImportKeysFrom(const PreferenceSet& other);

    // Only between named sets (those in the object cache); a parent that already reaches this
    // set is refused.
    void AddParent(PreferenceSet* parent);
    bool HasParent(const PreferenceSet* parent, bool recursive) const;

    void AddKeyCallback(const std::string& key, Callback callback);
    void CallAllCallbacks();
    // Runs the callbacks of every property set's changed keys (this set's among them).
    void ProcessModified();

private:
    struct Loaded {};
    PreferenceSet(std::string name, Loaded);
    void Store(Symbol key, const std::string& name, const PrefValue& value);

    std::string mName;
    HandleLock<PropertySet> mHandle;  // locked: a purge of the cache never takes the set away
    PropertySet* mpSet = nullptr;
    PropertySet* mpOwned = nullptr;
    std::map<uint64_t, std::string> mNames;  // names of local keys as first written
    mutable std::map<uint64_t, PrefValue> mFound;
};
