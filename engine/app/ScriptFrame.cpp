#include "app/ScriptFrame.h"

#include "app/GameEngine.h"
#include "app/InputMapper.h"
#include "foundation/ConsoleLine.h"
#include "script/ScriptInterrupt.h"
#include "script/ScriptManager.h"

#include <cstdio>

namespace {

// The preferences as the script manager reads them: the value's text.
bool ReadPreference(const char* key, String& value)
{
    PreferenceSet* prefs = GameEngine::GetPrefs();
    const PrefValue* v = (prefs && key) ? prefs->Find(key) : nullptr;
    if (v == nullptr)
        return false;
    char buffer[64];
    if (auto s = std::get_if<std::string>(v)) {
        value = String(s->c_str());
    } else if (auto b = std::get_if<bool>(v)) {
        value = *b ? "true" : "false";
    } else if (auto i = std::get_if<int32_t>(v)) {
        std::snprintf(buffer, sizeof buffer, "%d", *i);
        value = buffer;
    } else if (auto f = std::get_if<float>(v)) {
        std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(*f));
        value = buffer;
    } else {
        value = String();
    }
    return true;
}

}  // namespace

namespace ScriptFrame {

void QueueScript(const String& fileName) { ScriptManager::QueueScript(fileName, false); }

void Update(float frameTime)
{
    // A queued script is started here rather than inside the script frame so that a boot script
    // that cannot be loaded ends the run instead of leaving an idle engine behind.
    const String name = ScriptManager::GetQueuedScript();
    if (!name.Empty()) {
        // The new state takes the queued script's "loaded" flag; only then is the name taken off.
        const bool created = ScriptManager::CreateState();
        ScriptManager::QueueScript(String(), false);
        if (!created || !ScriptManager::DoLoad(name)) {
            // A boot script stopped by a quit request did not fail; the run ends as asked.
            GameEngine::RequestQuit(ScriptInterrupt::IsRaised() ? 0 : 1);
            return;
        }
    }
    ScriptManager::SetFrameTime(frameTime);
    ScriptManager::Update();
}

bool IsFunctionDefined(const String& name) { return ScriptManager::IsFunctionDefined(name); }

void CallFunction(const String& name) { ScriptManager::CallFunctionByNameDirect(name); }

void Initialize()
{
    LinkEngineScriptFunctions();
    ScriptManager::SetPreferenceReader(ReadPreference);
    ScriptManager::GetShutdownHooks().ResetInputMapperBindings = InputMapper::ClearAllHandlers;
    ScriptManager::Initialize();
}

void Shutdown()
{
    ScriptManager::QueueScript(String(), false);
    ScriptManager::Shutdown();
    ScriptManager::SetPreferenceReader(nullptr);
}

}  // namespace ScriptFrame
