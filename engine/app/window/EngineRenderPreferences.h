#pragma once
// The render device's view of the engine's preference set ("prefs.prop" with its parents). It
// lives for the whole process, while the set is made again by every pass of the restart loop:
// the device's key callbacks are kept here and hang themselves on each set attached, so a device
// kept across a restart still hears its keys.

#include "app/preferences/PreferenceSet.h"
#include "render/device/RenderPreferences.h"

#include <map>
#include <set>
#include <string>

class EngineRenderPreferences : public RenderPreferences {
public:
    static EngineRenderPreferences& Get();
    // The same, as the renderer reads its preferences.
    static RenderPreferences* GetPreferences() { return &Get(); }

    // Null detaches: nothing is then read or written, as when the set cannot be had.
    void Attach(PreferenceSet* set);
    PreferenceSet* GetAttached() const { return mpSet; }

    bool IsLoaded() const override { return mpSet != nullptr; }
    bool Get(const char* key, RenderPrefValue& value) const override;
    void Set(const char* key, const RenderPrefValue& value) override;
    void SetKeyCallback(const char* key, Callback callback) override;
    void RemoveKeyCallback(const char* key) override;
    void CallAllCallbacks() override;
    // "Use New Rendering System" of the property set "rendering_system.prop" in the game data.
    bool GetUseNewRenderingSystem(bool& value) const override;
    bool DescribeOtherValue(const char* key, std::string& text) const override;
    bool GetWindowPosition(int& left, int& top) const override;

    // The device-side form of a stored value; false for a type the device never reads.
    static bool ToRender(const PrefValue& in, RenderPrefValue& out);
    static PrefValue FromRender(const RenderPrefValue& in);

private:
    void Hook(const std::string& lowerKey);

    PreferenceSet* mpSet = nullptr;
    std::map<std::string, Callback> mCallbacks;   // by lower-case key
    std::set<std::string> mHooked;                // keys of the attached set that reach mCallbacks
};
