/*
 * Holds the one set of links between the script layer and the subsystems that serve it, and lists
 * its slots in the seam catalog. Subsystems assign their entries through GetScriptLinks, and the
 * script layer reads them through the same reference, so an assignment is seen by every later
 * caller. The catalog entries below follow the order of the struct's members.
 */
#include "script/ScriptLinks.h"

#include "foundation/SeamCatalog.h"

ScriptLinks& GetScriptLinks()
{
    // Built on the first call, so start-up code in another source file can fill its entries
    // whatever the order of static initialisation.
    static ScriptLinks sLinks;
    return sLinks;
}

// The seam catalog: every slot of the tables this file holds.
ZARN_SEAM_TABLE(ScriptLinks, GetScriptLinks());
// Each entry pairs a slot with a test written as suite and name. The test is plain text, so
// renaming one means changing it here by hand; a slot added to the struct needs a line of its own.
ZARN_SEAM_SLOT(ScriptLinks, FindOrAddCachedObject, "FinaliserUnloadScriptsTest.UnloadsFromFinalisersWaitForTheFramesSafePoint");
ZARN_SEAM_SLOT(ScriptLinks, GetEntryType, "SaveLoadScriptTest.ScriptsKeepTheirStateInTheKeysOfARunTimeSet");
ZARN_SEAM_SLOT(ScriptLinks, GetEntryObject, "ScriptReferencesTest.ScriptsCannotOverwriteWhatTheEngineKeeps");
ZARN_SEAM_SLOT(ScriptLinks, GetEntryDescription, "ResourceLifetimeScriptsTest.RevertSaysWhetherTheReloadSucceeded");
ZARN_SEAM_SLOT(ScriptLinks, GetKeyInfo, "SaveLoadScriptTest.ScriptsKeepTheirStateInTheKeysOfARunTimeSet");
ZARN_SEAM_SLOT(ScriptLinks, MarkKeyHeld, "ScriptLinksWiringTest.AContainerAScriptHoldsStaysInItsSetThroughASave");
ZARN_SEAM_SLOT(ScriptLinks, MarkChangedByScript, "ScriptLinksWiringTest.ASetAScriptChangedIsStoredAsOneThatSavesWant");
ZARN_SEAM_SLOT(ScriptLinks, SetKeyValue, "SaveLoadScriptTest.ScriptsKeepTheirStateInTheKeysOfARunTimeSet");
ZARN_SEAM_SLOT(ScriptLinks, SetKeyFromText, "SaveLoadScriptTest.ScriptsKeepTheirStateInTheKeysOfARunTimeSet");
// This slot and the next share a test, as storing a handle involves both the key's handle type and
// the resource type it refers to.
ZARN_SEAM_SLOT(ScriptLinks, SetKeyHandle, "EngineHooksTest.AScriptStoresALoadedSetInAHandleKey");
ZARN_SEAM_SLOT(ScriptLinks, GetHandleResourceType, "EngineHooksTest.AScriptStoresALoadedSetInAHandleKey");
ZARN_SEAM_SLOT(ScriptLinks, GetPropertySetDescription, "SaveLoadScriptTest.ScriptsKeepTheirStateInTheKeysOfARunTimeSet");
ZARN_SEAM_SLOT(ScriptLinks, GetAgentDescription, "AgentScreenScriptFunctions.ScreenPositionsComeThroughTheActiveCamera");
ZARN_SEAM_SLOT(ScriptLinks, PushAgentProperties, "ScriptLinksWiringTest.AnAgentsTableCarriesItsProperties");
ZARN_SEAM_SLOT(ScriptLinks, GetAgentName, "ScriptLinksWiringTest.AnEventQueuedForAnAgentReachesTheAgentsFunction");
ZARN_SEAM_SLOT(ScriptLinks, ModifyControllerRefCount, "ScriptLinksWiringTest.AThreadWaitingForAControllerWakesWhenTheControllerEnds");
ZARN_SEAM_SLOT(ScriptLinks, AddEndCallback, "ScriptLinksWiringTest.AThreadWaitingForAControllerWakesWhenTheControllerEnds");
ZARN_SEAM_SLOT(ScriptLinks, RemoveEndCallback, "ScriptLinksWiringTest.AThreadWokenFromAWaitIsNotWokenAgainByThatController");
ZARN_SEAM_SLOT(ScriptLinks, AddDialogCallback, "DialogWiringTest.AStoredItemsRulePlaysTheItemOnTheGameLogicAndActsOnIt");
ZARN_SEAM_SLOT(ScriptLinks, RemoveDialogCallback, "DialogWiringTest.AThreadWokenFromAWaitForARunIsNotWokenAgainByItsEnd");
