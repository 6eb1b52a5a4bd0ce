/*
 * Bridges the render device and the attached preference set by converting values between the two
 * variant types. Reads and writes go straight to the set and fail or do nothing while none is
 * attached. Callbacks take a longer path: they are stored here by lower-case key, and a forwarder
 * on the set looks them up when the key's callback runs. Attaching another set therefore only has
 * to hang new forwarders, not register the callbacks again.
 */
#include "app/window/EngineRenderPreferences.h"

#include "os/EnginePath.h"
#include "meta/FileSysBase.h"
#include "resources/ObjCacheMgr.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/PropertySet.h"

#include <cstdio>

EngineRenderPreferences& EngineRenderPreferences::Get()
{
    static EngineRenderPreferences sPreferences;
    return sPreferences;
}

void EngineRenderPreferences::Attach(PreferenceSet* set)
{
    // Going on with the same set would clear mHooked and hang a second forwarder for each key, so
    // callbacks would run twice.
    if (set == mpSet)
        return;
    mpSet = set;
    mHooked.clear();
    if (mpSet == nullptr)
        return;
    for (const auto& entry : mCallbacks)
        Hook(entry.first);
}

// The set cannot drop one callback, so one forwarder per key and set stays for the set's life
// and finds the device's current callback, if any, when it runs.
void EngineRenderPreferences::Hook(const std::string& lowerKey)
{
    // The null test comes first so that a key is not marked as hooked while no set holds its
    // forwarder; Attach hooks it later.
    if (mpSet == nullptr || !mHooked.insert(lowerKey).second)
        return;
    mpSet->AddKeyCallback(lowerKey, [this, lowerKey](const PrefValue& value) {
        auto it = mCallbacks.find(lowerKey);
        RenderPrefValue converted;
        if (it == mCallbacks.end() || !ToRender(value, converted))
            return;
        Callback call = it->second;  // the callback may replace itself
        call(converted);
    });
}

bool EngineRenderPreferences::ToRender(const PrefValue& in, RenderPrefValue& out)
{
    // On false, out is left as it was, which lets callers keep a default in it.
    if (auto b = std::get_if<bool>(&in))
        out = *b;
    else if (auto i = std::get_if<int32_t>(&in))
        out = int(*i);
    else if (auto v = std::get_if<PrefVector2>(&in))
        out = Vector2(v->x, v->y);
    else if (auto c = std::get_if<Color>(&in))
        out = *c;
    else
        return false;
    return true;
}

PrefValue EngineRenderPreferences::FromRender(const RenderPrefValue& in)
{
    if (auto b = std::get_if<bool>(&in))
        return *b;
    if (auto i = std::get_if<int>(&in))
        return int32_t(*i);
    if (auto v = std::get_if<Vector2>(&in))
        return PrefVector2{v->x, v->y};
    // Color is the one kind left here; std::get would throw for any other, so a new alternative
    // needs its own branch above.
    return std::get<Color>(in);
}

bool EngineRenderPreferences::Get(const char* key, RenderPrefValue& value) const
{
    const PrefValue* stored = mpSet && key ? mpSet->Find(key) : nullptr;
    return stored != nullptr && ToRender(*stored, value);
}

bool EngineRenderPreferences::GetWindowPosition(int& left, int& top) const
{
    const PrefValue* stored = mpSet ? mpSet->Find("Game Window Position") : nullptr;
    // ToRender has no case for a PrefRect, so the general Get would return false for this key.
    const PrefRect* rect = stored ? std::get_if<PrefRect>(stored) : nullptr;
    if (rect == nullptr)
        return false;
    left = rect->left;
    top = rect->top;
    return true;
}

void EngineRenderPreferences::Set(const char* key, const RenderPrefValue& value)
{
    if (mpSet && key)
        mpSet->SetValue(key, FromRender(value));
}

void EngineRenderPreferences::SetKeyCallback(const char* key, Callback callback)
{
    if (key == nullptr)
        return;
    const std::string lower = os::LowerAscii(key);
    mCallbacks[lower] = std::move(callback);
    // When the key is already hooked this adds nothing: the forwarder in place finds the callback
    // just stored.
    Hook(lower);
}

void EngineRenderPreferences::RemoveKeyCallback(const char* key)
{
    if (key)
        mCallbacks.erase(os::LowerAscii(key));
}

void EngineRenderPreferences::CallAllCallbacks()
{
    if (mpSet)
        mpSet->CallAllCallbacks();
}

bool EngineRenderPreferences::DescribeOtherValue(const char* key, std::string& text) const
{
    const PrefValue* stored = mpSet && key ? mpSet->Find(key) : nullptr;
    RenderPrefValue readable;
    // The conversion serves only as a test: a value that Get can deliver is not described here.
    if (stored == nullptr || ToRender(*stored, readable))
        return false;
    if (auto s = std::get_if<std::string>(stored))
        text = "the text \"" + *s + "\"";
    else if (auto f = std::get_if<float>(stored)) {
        char number[32];
        // %g keeps six significant digits, so 1234567 reads as 1.23457e+06 and fits the buffer
        // easily.
        std::snprintf(number, sizeof number, "%g", double(*f));
        text = std::string("the number ") + number;
    }
    else
        text = "a value of another kind";
    return true;
}

// A real property set, loaded through the object cache by its name and held only while it is read.
bool EngineRenderPreferences::GetUseNewRenderingSystem(bool& value) const
{
    // Most games ship none; asking only for one that is there keeps every creation quiet.
    const String name("rendering_system.prop");
    FileSysBase* fs = FileSysBase::Get();
    if (ObjCacheMgr::Get() == nullptr || fs == nullptr || !fs->ExistFile(name))
        return false;
    const Handle<PropertySet> handle(name);
    PropertySet* set = handle.GetObject();
    const Symbol key("Use New Rendering System");
    bool stored = true;
    if (set == nullptr || !set->ExistKey(key, true) || !set->GetKeyValue<bool>(key, stored))
        return false;
    // Written only after every check has passed, so the caller's value survives a false return.
    value = stored;
    return true;
}
