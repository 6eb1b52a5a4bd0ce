#include "dialog/graph/DlgGraphServices.h"

#include "app/EngineSeams.h"
#include "chore/IdleManager.h"
#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgGraphSeams.h"
#include "dialog/graph/DlgManager.h"
#include "dialog/graph/DlgPreferences.h"
#include "dialog/graph/DlgObjectPropsMap.h"
#include "language/LanguageDialogMeta.h"
#include "language/LanguageResProxy.h"
#include "language/LanguageSeams.h"
#include "render/textures/ZarnTexture.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/AgentModules.h"
#include "scene/AgentSeams.h"

namespace {

void FillChoicePresentation(PropertySet& set)
{
    LanguageResProxy text;
    if (PropertySet::KeyInfo* key = set.GetKeyInfo(Symbol(DlgChild::kDisplayTextKey), true, false))
        key->SetValue(&text, GetMetaClassDescription<LanguageResProxy>());
    Handle<ZarnTexture> icon;
    if (PropertySet::KeyInfo* key = set.GetKeyInfo(Symbol(DlgChild::kIconKey), true, false))
        key->SetValue(&icon, GetMetaClassDescription<Handle<ZarnTexture>>());
}

LanguageDB* GraphLanguageDB(const String& graphName)
{
    Handle<Dlg> graph;
    graph.SetObjectByName(graphName, GetMetaClassDescription<Dlg>());
    auto* dlg = static_cast<Dlg*>(GetObjectIfPresent(graph));
    return dlg != nullptr ? &dlg->mLangDB : nullptr;
}

String OwnerDlgName(const LanguageDB& database)
{
    const Dlg* dlg = Dlg::FindOwnerOfLanguageDB(database);
    return dlg != nullptr ? dlg->mName : String();
}

// The record's text as the open localizations give it; empty when no database holds the record.
bool LineProxyText(const void* proxy, uint32_t& id, String& text)
{
    const auto& line = *static_cast<const LanguageResProxy*>(proxy);
    id = line.GetID();
    text = line.GetText();
    return true;
}

} // namespace

namespace DlgGraphServices {

bool WriteDlgChoicePresentationProps()
{
    return AgentModules::WriteModuleFile(DlgSystemSettings::kChoicePresentationFile, &FillChoicePresentation);
}

void Install()
{
    GetDlgGraphSeams().mpGetLineProxyText = &LineProxyText;
    LanguageSeams& language = LanguageSeams::Get();
    language.GetGraphLanguageDB = &GraphLanguageDB;
    language.GetOwnerDlgName = &OwnerDlgName;
    AgentModuleSeams::Get().WriteDlgChoicePresentationDefaults = &WriteDlgChoicePresentationProps;
    StartupSeams& startup = StartupSeams::Get();
    startup.AttachDialogPrefCallbacks = [](PropertySet& prefs) { DlgPreferences::AttachCallbacks(prefs); };
    startup.LoadRuntimeGameLogicProps = &LoadRuntimeGameLogicProps;
    startup.DlgManagerInitialize = [] { DlgManager::Get()->Initialize(); };
    ShutdownSeams& shutdown = ShutdownSeams::Get();
    // The older dialogs shut down first, through whatever the seam held before.
    Seam<void()> before = shutdown.ShutdownDialogs;
    shutdown.ShutdownDialogs = [before] {
        if (before)
            before();
        DlgManager::Get()->Shutdown();
        // The runs are retired; their idle groups go with them.
        IdleManager::Get().RemoveAllGroups();
    };
    shutdown.ReleaseRuntimeGameLogicProps = &ReleaseGameLogicProps;
    // The manager joins the frame's periodic list when it is made.
    DlgManager::Get();
}

} // namespace DlgGraphServices
