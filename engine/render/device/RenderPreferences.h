#pragma once
// How the device reaches the preferences ("prefs.prop" and "rendering_system.prop") until
// property sets exist: one small interface the engine's start-up plugs its preference set into,
// and a plain table of values that tests and a bare start-up use. Reads search the parents; a
// read of an absent key, or of a key holding another type, answers false and leaves the output
// alone, as a property-set read does.

#include "foundation/Color.h"
#include "foundation/Vector2.h"

#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

using RenderPrefValue = std::variant<bool, int, Vector2, Color>;

class RenderPreferences {
public:
    using Callback = std::function<void(const RenderPrefValue&)>;

    virtual ~RenderPreferences() = default;

    // False while the preference set cannot be had: nothing is then read or written.
    virtual bool IsLoaded() const = 0;
    virtual bool Get(const char* key, RenderPrefValue& value) const = 0;
    // Stores a value; the key's callbacks run later, when the set drains its changes.
    virtual void Set(const char* key, const RenderPrefValue& value) = 0;
    // One callback per key for the device; adding replaces, removing a missing one does nothing.
    virtual void SetKeyCallback(const char* key, Callback callback) = 0;
    virtual void RemoveKeyCallback(const char* key) = 0;
    // Calls every key callback (the device's and any other owner's) with its key's value.
    virtual void CallAllCallbacks() = 0;
    // "Use New Rendering System" of "rendering_system.prop"; false when the set or key is missing.
    virtual bool GetUseNewRenderingSystem(bool& value) const = 0;
    // A stored value of a kind the device never reads (a text where a size belongs), as the
    // console shows it; false when the key holds none.
    virtual bool DescribeOtherValue(const char* /*key*/, std::string& /*text*/) const { return false; }
    // The top-left corner of "Game Window Position", a rectangle on the screen where the player
    // left the window; false when the key is missing or holds anything else.
    virtual bool GetWindowPosition(int& /*left*/, int& /*top*/) const { return false; }

    // Typed reads: false, output unchanged, when absent or of another type.
    bool GetBool(const char* key, bool& out) const { return GetTyped(key, out); }
    bool GetInt(const char* key, int& out) const { return GetTyped(key, out); }
    bool GetVector2(const char* key, Vector2& out) const { return GetTyped(key, out); }
    bool GetColor(const char* key, Color& out) const { return GetTyped(key, out); }

private:
    template <class T>
    bool GetTyped(const char* key, T& out) const
    {
        RenderPrefValue value;
        if (!Get(key, value) || !std::holds_alternative<T>(value))
            return false;
        out = std::get<T>(value);
        return true;
    }
};

// Preferences held as a table. Key changes queue their callbacks until ProcessModified, as the
// engine's property sets do at the fixed points of a frame.
class RenderPreferenceValues : public RenderPreferences {
public:
    bool IsLoaded() const override { return mbLoaded; }
    bool Get(const char* key, RenderPrefValue& value) const override;
    void Set(const char* key, const RenderPrefValue& value) override;
    void SetKeyCallback(const char* key, Callback callback) override;
    void RemoveKeyCallback(const char* key) override;
    void CallAllCallbacks() override;
    bool GetUseNewRenderingSystem(bool& value) const override;
    bool GetWindowPosition(int& left, int& top) const override;

    void RemoveKey(const char* key) { mValues.erase(key); }
    void SetUseNewRenderingSystem(bool value)
    {
        mbHasRenderingSystem = true;
        mbUseNewRenderingSystem = value;
    }
    void SetWindowPosition(int left, int top)
    {
        mbHasWindowPosition = true;
        mWindowLeft = left;
        mWindowTop = top;
    }
    // Runs the callbacks of keys changed since the last call, in order of change.
    void ProcessModified();
    bool HasCallback(const char* key) const { return mCallbacks.count(key) != 0; }

private:
    std::map<std::string, RenderPrefValue> mValues;
    std::map<std::string, Callback> mCallbacks;
    std::vector<std::string> mModified;
    bool mbLoaded = true;
    bool mbHasRenderingSystem = false;
    bool mbUseNewRenderingSystem = true;
    bool mbHasWindowPosition = false;
    int mWindowLeft = 0;
    int mWindowTop = 0;
};
