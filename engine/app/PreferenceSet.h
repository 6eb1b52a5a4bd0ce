#pragma once
// The preferences' stand-in for the property set: typed keys found by their symbol (so by name
// without regard to case), parents searched depth first in the order they were added, and key
// callbacks that run when the set's queued changes are drained. The engine's preference stack
// ("prefs.prop" over "game_prefs.prop" over the shipped "prefs_*") is made of these; their files
// are stored property sets (PreferenceFile).

#include "foundation/Color.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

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

class PreferenceSet {
public:
    using Callback = std::function<void(const PrefValue&)>;

    explicit PreferenceSet(std::string name = std::string()) : mName(std::move(name)) {}
    PreferenceSet(const PreferenceSet&) = delete;
    PreferenceSet& operator=(const PreferenceSet&) = delete;

    const std::string& GetName() const { return mName; }

    // Sets a local key and queues its change for the callbacks.
    void SetValue(const std::string& key, const PrefValue& value);
    // The same for a key known only by its symbol (read from a stored set).
    void SetStoredValue(Symbol key, const PrefValue& value);
    void RemoveKey(const std::string& key);
    // The local key or, when asked, the first parent's (depth first); null when absent.
    const PrefValue* Find(const std::string& key, bool searchParents = true) const;
    bool ExistKey(const std::string& key, bool searchParents = true) const { return Find(key, searchParents) != nullptr; }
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
    const std::map<uint64_t, Key>& GetLocalKeys() const { return mKeys; }
    void ClearKeys() { mKeys.clear(); }
    // Copies every local key of the other set into this one.
    void ImportKeysFrom(const PreferenceSet& other);

    void AddParent(PreferenceSet* parent);
    bool HasParent(const PreferenceSet* parent, bool recursive) const;
    void DetachFromParents() { mParents.clear(); }
    const std::vector<PreferenceSet*>& GetParents() const { return mParents; }

    void AddKeyCallback(const std::string& key, Callback callback);
    void CallAllCallbacks();
    // Runs the callbacks of the keys changed since the last drain, in the order of change; a
    // callback that changes keys again is served by the same drain.
    void ProcessModified();
    bool HasModified() const { return !mModified.empty(); }

private:
    void Store(uint64_t crc, const std::string& name, const PrefValue& value);
    const PrefValue* FindCrc(uint64_t crc, bool searchParents) const;

    std::string mName;
    std::map<uint64_t, Key> mKeys;
    std::vector<PreferenceSet*> mParents;
    std::map<uint64_t, std::vector<Callback>> mCallbacks;
    std::vector<uint64_t> mModified;
};
