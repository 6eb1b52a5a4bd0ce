#include "app/ScriptFrame.h"

#include "app/GameEngine.h"
#include "app/RegistrySettings.h"
#include "foundation/ConsoleLine.h"
#include "script/ScriptInterrupt.h"
#include "script/ScriptManager.h"

#include <cstdio>

namespace ScriptFrame {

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

}  // namespace ScriptFrame

namespace {

// "Script Memory Limit" under the install key: the megabytes the scripts may hold in all.
uint64_t ReadScriptMemoryLimit()
{
    String text;
    if (!ReadRegistryString(GetInstallKey(), os::RegistryHive::LocalMachine, "Script Memory Limit", text))
        return ScriptManager::kDefaultMemoryLimit;
    constexpr uint64_t kMaxMegabytes = uint64_t(1) << 24;  // 16 TB: past any machine
    uint64_t megabytes = 0;
    bool valid = !text.Empty();
    for (char c : text.View()) {
        valid = valid && c >= '0' && c <= '9' && megabytes <= kMaxMegabytes;
        megabytes = megabytes * 10 + uint64_t(c - '0');
    }
    if (!valid || megabytes == 0 || megabytes > kMaxMegabytes) {
        ConsoleLine(0, nullptr) << "Warning, the setting \"Script Memory Limit\" is not a number of megabytes (\"" << text
                                << "\"); the scripts may hold " << (ScriptManager::kDefaultMemoryLimit >> 20) << " MB";
        return ScriptManager::kDefaultMemoryLimit;
    }
    return megabytes << 20;
}

// Set while the script the engine queued for the run (the boot script) has not started yet.
bool gbBootQueued = false;

}  // namespace

namespace ScriptFrame {

void QueueScript(const String& fileName)
{
    gbBootQueued = true;
    ScriptManager::QueueScript(fileName, false);
}

void Update(float frameTime)
{
    // A queued script is started here rather than inside the script frame so that a boot script
    // that cannot be loaded ends the run instead of leaving an idle engine behind. A script the
    // game queued later (a new game, a restored save) that fails is only reported: the run goes
    // on in the state made for it.
    const String name = ScriptManager::GetQueuedScript();
    if (!name.Empty()) {
        const bool boot = gbBootQueued;
        gbBootQueued = false;
        bool succeeded = false;
        ScriptManager::StartQueuedScript(&succeeded);
        if (!succeeded) {
            if (boot) {
                // A boot script stopped by a quit request did not fail; the run ends as asked.
                GameEngine::RequestQuit(ScriptInterrupt::IsRaised() ? 0 : 1);
                return;
            }
            ConsoleLine(0, "ScriptError") << "The queued script \"" << name << "\" failed to load; it is skipped.";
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
    ScriptManager::SetMemoryLimit(ReadScriptMemoryLimit());
    ScriptManager::Initialize();
}

void Shutdown()
{
    gbBootQueued = false;
    ScriptManager::QueueScript(String(), false);
    ScriptManager::Shutdown();
}

}  // namespace ScriptFrame
