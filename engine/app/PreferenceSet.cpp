/*
 * Keeps typed values in a map keyed by the CRC of the key's symbol and asks the parent sets when a
 * local lookup misses. Writes and removals only append the CRC to a queue; ProcessModified drains
 * it later and gives the callbacks the value in effect at that moment. Parents are held as plain
 * pointers, so they must outlive their link to this set.
 */
#include "app/PreferenceSet.h"

#include <algorithm>
#include <string_view>

namespace {

uint64_t Crc(const std::string& key) { return Symbol(std::string_view(key)).GetCRC(); }

}  // namespace

void PreferenceSet::Store(uint64_t crc, const std::string& name, const PrefValue& value)
{
    auto it = mKeys.find(crc);
    if (it == mKeys.end()) {
        mKeys.emplace(crc, Key{name, value});
    } else {
        // The first non-empty name stays: a key stored by symbol alone is named by the first later
        // write that carries a name.
        it->second.value = value;
        if (it->second.name.empty())
            it->second.name = name;
    }
    // Queued once per write, even for an equal value: two writes before a drain run the callbacks
    // twice, both times with the second value.
    mModified.push_back(crc);
}

void PreferenceSet::SetValue(const std::string& key, const PrefValue& value) { Store(Crc(key), key, value); }

void PreferenceSet::SetStoredValue(Symbol key, const PrefValue& value) { Store(key.GetCRC(), std::string(), value); }

void PreferenceSet::RemoveKey(const std::string& key)
{
    const uint64_t crc = Crc(key);
    // After a removal the callbacks receive a parent's value if there is one; otherwise they are
    // not called.
    if (mKeys.erase(crc) != 0)
        mModified.push_back(crc);
}

const PrefValue* PreferenceSet::FindCrc(uint64_t crc, bool searchParents) const
{
    auto it = mKeys.find(crc);
    if (it != mKeys.end())
        return &it->second.value;
    if (searchParents) {
        for (const PreferenceSet* parent : mParents) {
            if (const PrefValue* v = parent->FindCrc(crc, true))
                return v;
        }
    }
    return nullptr;
}

const PrefValue* PreferenceSet::Find(const std::string& key, bool searchParents) const
{
    return FindCrc(Crc(key), searchParents);
}

void PreferenceSet::ImportKeysFrom(const PreferenceSet& other)
{
    for (const auto& [crc, key] : other.mKeys)
        Store(crc, key.name, key.value);
}

void PreferenceSet::AddParent(PreferenceSet* parent)
{
    // A direct parent is not added twice, and a set is never its own parent.
    if (parent == nullptr || parent == this || HasParent(parent, false))
        return;
    // A parent that already reaches this set would make lookups circle for ever.
    if (parent->HasParent(this, true))
        return;
    mParents.push_back(parent);
}

bool PreferenceSet::HasParent(const PreferenceSet* parent, bool recursive) const
{
    for (const PreferenceSet* p : mParents) {
        if (p == parent || (recursive && p->HasParent(parent, true)))
            return true;
    }
    return false;
}

void PreferenceSet::AddKeyCallback(const std::string& key, Callback callback)
{
    mCallbacks[Crc(key)].push_back(std::move(callback));
}

void PreferenceSet::CallAllCallbacks()
{
    for (auto& [crc, callbacks] : mCallbacks) {
        const PrefValue* v = FindCrc(crc, true);
        if (v == nullptr)
            continue;
        // Copied because a callback may overwrite or remove this very key while the others still
        // wait for the value.
        const PrefValue copy = *v;
        for (Callback& callback : callbacks)
            callback(copy);
    }
}

void PreferenceSet::ProcessModified()
{
    // Bounded so that two callbacks that keep changing each other's keys cannot hang a frame.
    for (size_t served = 0; !mModified.empty() && served < 4096; ++served) {
        const uint64_t crc = mModified.front();
        // Taken off before the callbacks run, so a change they make is queued behind the remaining
        // entries. Entries beyond the bound stay queued for the next call.
        mModified.erase(mModified.begin());
        auto it = mCallbacks.find(crc);
        if (it == mCallbacks.end())
            continue;
        const PrefValue* v = FindCrc(crc, true);
        if (v == nullptr)
            continue;
        const PrefValue copy = *v;
        for (Callback& callback : it->second)
            callback(copy);
    }
}
