#include "app/PreferenceSet.h"

#include "os/EnginePath.h"

#include <algorithm>

void PreferenceSet::SetValue(const std::string& key, const PrefValue& value)
{
    const std::string lower = os::LowerAscii(key);
    auto it = mKeys.find(lower);
    if (it == mKeys.end())
        mKeys.emplace(lower, Key{key, value});
    else
        it->second.value = value;
    mModified.push_back(lower);
}

void PreferenceSet::RemoveKey(const std::string& key)
{
    const std::string lower = os::LowerAscii(key);
    if (mKeys.erase(lower) != 0)
        mModified.push_back(lower);
}

const PrefValue* PreferenceSet::Find(const std::string& key, bool searchParents) const
{
    const std::string lower = os::LowerAscii(key);
    auto it = mKeys.find(lower);
    if (it != mKeys.end())
        return &it->second.value;
    if (searchParents) {
        for (const PreferenceSet* parent : mParents) {
            if (const PrefValue* v = parent->Find(lower, true))
                return v;
        }
    }
    return nullptr;
}

void PreferenceSet::ImportKeysFrom(const PreferenceSet& other)
{
    for (const auto& [lower, key] : other.mKeys)
        SetValue(key.name, key.value);
}

void PreferenceSet::AddParent(PreferenceSet* parent)
{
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
    mCallbacks[os::LowerAscii(key)].push_back(std::move(callback));
}

void PreferenceSet::CallAllCallbacks()
{
    for (auto& [lower, callbacks] : mCallbacks) {
        const PrefValue* v = Find(lower);
        if (v == nullptr)
            continue;
        const PrefValue copy = *v;
        for (Callback& callback : callbacks)
            callback(copy);
    }
}

void PreferenceSet::ProcessModified()
{
    // Bounded so that two callbacks that keep changing each other's keys cannot hang a frame.
    for (size_t served = 0; !mModified.empty() && served < 4096; ++served) {
        const std::string lower = mModified.front();
        mModified.erase(mModified.begin());
        auto it = mCallbacks.find(lower);
        if (it == mCallbacks.end())
            continue;
        const PrefValue* v = Find(lower);
        if (v == nullptr)
            continue;
        const PrefValue copy = *v;
        for (Callback& callback : it->second)
            callback(copy);
    }
}
