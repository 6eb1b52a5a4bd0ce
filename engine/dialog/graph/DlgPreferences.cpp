#include "dialog/graph/DlgPreferences.h"

#include "dialog/graph/DlgNodeChoices.h"
#include "foundation/Function1.h"
#include "resources/PropertySet.h"

#include <typeinfo>

namespace {

bool sbDebuggingMode = false;

void OnDebuggingMode(bool on)
{
    sbDebuggingMode = on;
}

// The presentation callback reads the key again from the set it sits on rather than trusting the
// value it is handed: preference values hold no handles.
class ChoicePresentationCallback : public FunctionBase {
public:
    explicit ChoicePresentationCallback(PropertySet* prefs) : mpPrefs(prefs) {}
    void* GetTarget() const override { return mpPrefs; }
    bool Call(void* /*arg*/, MetaClassDescription* /*argDesc*/) override
    {
        if (mpPrefs == nullptr)
            return false;
        ApplyChoicePresentationPreference(*mpPrefs);
        return true;
    }
    bool IsSameBinding(const FunctionBase& other) const override
    {
        return typeid(other) == typeid(*this) && other.GetTarget() == mpPrefs;
    }

private:
    PropertySet* mpPrefs;
};

} // namespace

namespace DlgPreferences {

namespace {

// The set owns the callback once it is added; a callback it refused is freed here.
bool Attach(PropertySet& prefs, const char* key, FunctionBase* callback)
{
    if (callback == nullptr)
        return false;
    if (prefs.AddKeyCallback(Symbol(key), callback))
        return true;
    delete callback;
    return false;
}

} // namespace

bool AttachCallbacks(PropertySet& prefs)
{
    const bool debug = Attach(prefs, kDebuggingModeKey, new Function1<bool>(&OnDebuggingMode));
    const bool presentation = Attach(prefs, kChoicePresentationPrefKey, new ChoicePresentationCallback(&prefs));
    return debug && presentation;
}

bool IsDebuggingMode()
{
    return sbDebuggingMode;
}

void SetDebuggingMode(bool on)
{
    sbDebuggingMode = on;
}

} // namespace DlgPreferences
