/*
 * Answers preference reads from a table and tells key callbacks about changes. Set stores a value
 * at once but only queues its key; ProcessModified later drains that queue, while CallAllCallbacks
 * calls every callback whose key has a value without draining it. Window position and
 * rendering-system choice are fields outside both.
 */
#include "render/device/RenderPreferences.h"

bool RenderPreferenceValues::Get(const char* key, RenderPrefValue& value) const
{
    if (!mbLoaded)
        return false;
    auto it = mValues.find(key);
    if (it == mValues.end())
        return false;
    value = it->second;
    return true;
}

void RenderPreferenceValues::Set(const char* key, const RenderPrefValue& value)
{
    if (!mbLoaded)
        return;
    mValues[key] = value;
    // Repeats are kept: setting a key to 1 and then 2 before a drain calls its callback twice,
    // both times with 2.
    mModified.emplace_back(key);
}

void RenderPreferenceValues::SetKeyCallback(const char* key, Callback callback)
{
    mCallbacks[key] = std::move(callback);
}

void RenderPreferenceValues::RemoveKeyCallback(const char* key) { mCallbacks.erase(key); }

void RenderPreferenceValues::CallAllCallbacks()
{
    // A callback may add or remove callbacks, so walk a copy of the keys.
    std::vector<std::string> keys;
    for (const auto& entry : mCallbacks)
        keys.push_back(entry.first);
    for (const std::string& key : keys) {
        auto callback = mCallbacks.find(key);
        auto value = mValues.find(key);
        if (callback != mCallbacks.end() && value != mValues.end()) {
            // The copy keeps the function alive if the callback replaces or removes its own entry
            // while running.
            Callback call = callback->second;
            call(value->second);
        }
    }
}

void RenderPreferenceValues::ProcessModified()
{
    // Changes made by a callback are served by the same drain; a bounded number of passes keeps
    // two callbacks that set each other's keys from spinning forever.
    for (int pass = 0; pass < 10 && !mModified.empty(); ++pass) {
        std::vector<std::string> changed;
        // Emptying the queue first sends a Set made inside a callback to the next pass, not into
        // the list being walked; keys left after ten passes wait for the next call.
        changed.swap(mModified);
        for (const std::string& key : changed) {
            auto callback = mCallbacks.find(key);
            auto value = mValues.find(key);
            if (callback != mCallbacks.end() && value != mValues.end()) {
                Callback call = callback->second;
                RenderPrefValue copy = value->second;
                call(copy);
            }
        }
    }
}

bool RenderPreferenceValues::GetUseNewRenderingSystem(bool& value) const
{
    if (!mbHasRenderingSystem)
        return false;
    value = mbUseNewRenderingSystem;
    return true;
}

bool RenderPreferenceValues::GetWindowPosition(int& left, int& top) const
{
    if (!mbLoaded || !mbHasWindowPosition)
        return false;
    left = mWindowLeft;
    top = mWindowTop;
    return true;
}
