/*
 * Gives lower layers a few plain functions over the dialog graphs, so that they need not include
 * the graph headers themselves. Two of them look up in opposite directions, from a graph's name to
 * its language database and from a database to its graph's name; the rest pass straight on to the
 * manager, the preferences or the agent modules' file writer.
 */
#include "dialog/graph/DlgGraphServices.h"

#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgManager.h"
#include "dialog/graph/DlgObjectPropsMap.h"
#include "dialog/graph/DlgPreferences.h"
#include "language/graph/LanguageDialogMeta.h"
#include "language/graph/LanguageResProxy.h"
#include "render/textures/ZarnTexture.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/AgentModules.h"

namespace {

void FillChoicePresentation(PropertySet& set)
{
    // Default-constructed values give the file its blank line and blank icon; a key the set does
    // not yield is skipped without an error.
    LanguageResProxy text;
    if (PropertySet::KeyInfo* key = set.GetKeyInfo(Symbol(DlgChild::kDisplayTextKey), true, false))
        key->SetValue(&text, GetMetaClassDescription<LanguageResProxy>());
    Handle<ZarnTexture> icon;
    if (PropertySet::KeyInfo* key = set.GetKeyInfo(Symbol(DlgChild::kIconKey), true, false))
        key->SetValue(&icon, GetMetaClassDescription<Handle<ZarnTexture>>());
}

} // namespace

namespace DlgGraphServices {

LanguageDB* GraphLanguageDB(const String& graphName)
{
    Handle<Dlg> graph;
    graph.SetObjectByName(graphName, GetMetaClassDescription<Dlg>());
    auto* dlg = static_cast<Dlg*>(GetObjectIfPresent(graph));
    // This points at a member inside the graph, so it must not be kept longer than the graph
    // itself.
    return dlg != nullptr ? &dlg->mLangDB : nullptr;
}

String OwnerDlgName(const LanguageDB& database)
{
    const Dlg* dlg = Dlg::FindOwnerOfLanguageDB(database);
    return dlg != nullptr ? dlg->mName : String();
}

bool WriteDlgChoicePresentationProps()
{
    return AgentModules::WriteModuleFile(DlgSystemSettings::kChoicePresentationFile, &FillChoicePresentation);
}

void InitializeDlgManager() { DlgManager::Get()->Initialize(); }

void AttachDialogPrefCallbacks(PropertySet& prefs) { DlgPreferences::AttachCallbacks(prefs); }

void Install()
{
    // The manager joins the frame's periodic list when it is made.
    DlgManager::Get();
}

} // namespace DlgGraphServices
