/*
 * Hands the language code callbacks that look the engine up each time they run, so they can be
 * installed before an engine exists.
 */
#include "app/LanguageConnection.h"

#include "app/GameEngine.h"
#include "language/LanguageSeams.h"
#include "language/Subtitle.h"

namespace LanguageConnection {

void Install()
{
    LanguageSeams& seams = LanguageSeams::Get();
    seams.SetLocalizationOpen = [](const String& name, bool open) {
        if (GameEngine* engine = GameEngine::Get())
            engine->SetLocalizationEnabled(name, open);
    };
    seams.GetCurrentProjectID = [] { return uint32_t(GameEngine::GetProjectID()); };
    seams.ApplyOpenLocalizations = [](const Set<String>& names) {
        GameEngine* engine = GameEngine::Get();
        if (engine == nullptr)
            return;
        // The engine takes an ordered set of std::string, so each name is converted; an empty
        // input still reaches it, as an empty set.
        PrefStringSet open;
        for (const String& name : names)
            open.insert(std::string(name.CStr()));
        engine->EnableOpenLocalizations(open);
    };
    Subtitle::InstallHooks();
}

}  // namespace LanguageConnection
