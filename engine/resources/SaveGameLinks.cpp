/*
 * Holds the one table of functions through which the save game reaches the scripts, agents and
 * renderer, and catalogs its slots, one entry for each member of the struct in the order the
 * header declares them.
 */
#include "resources/SaveGameLinks.h"

#include "foundation/SeamCatalog.h"

SaveGameLinks& GetSaveGameLinks()
{
    // Built on the first call, so code that fills a link during static initialisation in another
    // file still finds a constructed table.
    static SaveGameLinks sLinks;
    return sLinks;
}

// The seam catalog: every slot of the tables this file holds.
ZARN_SEAM_TABLE(SaveGameLinks, GetSaveGameLinks());
// This slot and StorageAccess have the void(bool) signature SaveGameLinkScope takes: opened with
// false, the scope calls false at once and true when it ends.
ZARN_SEAM_SLOT(SaveGameLinks, EnableExitActions, "SaveLoadScriptTest.TheStartUpFillsEverySaveLink");
ZARN_SEAM_SLOT(SaveGameLinks, StorageAccess, "MailScriptFunctionsTest.NamesReachTheServiceAsNumbers");
ZARN_SEAM_SLOT(SaveGameLinks, SavePrefsFiles, "ResourceLifetimeScriptsTest.RevertOfALockedResourceIsRefusedAndItsObjectStays");
ZARN_SEAM_SLOT(SaveGameLinks, GetCurrentScriptName, "SaveLoadScriptTest.ASaveTakenByTheBootScriptsTopLevelStartsTheBootScriptAgain");
ZARN_SEAM_SLOT(SaveGameLinks, QueueScript, "SaveLoadScriptTest.ARestoredGameComesBackOnTheNextFrameWithLoadedTrue");
// ReadSave checks only that the script's name is not empty and ends in "lua"; its caller has to
// ask here and report ScriptMissing itself.
ZARN_SEAM_SLOT(SaveGameLinks, ScriptExists, "SaveLoadScriptTest.TheStartUpFillsEverySaveLink");
ZARN_SEAM_SLOT(SaveGameLinks, ShutdownScripts, "SaveLoadScriptTest.TheStartUpFillsEverySaveLink");
ZARN_SEAM_SLOT(SaveGameLinks, ClearAllDialogs, "SaveLoadScriptTest.TheStartUpFillsEverySaveLink");
ZARN_SEAM_SLOT(SaveGameLinks, RemoveAllScenes, "SaveLoadScriptTest.TheStartUpFillsEverySaveLink");
ZARN_SEAM_SLOT(SaveGameLinks, KillAllControllers, "SaveLoadScriptTest.TheStartUpFillsEverySaveLink");
ZARN_SEAM_SLOT(SaveGameLinks, PurgeUnreferencedControllers, "SaveLoadScriptTest.TheStartUpFillsEverySaveLink");
// The visitor is a plain function pointer, so a capturing lambda does not fit; what it gathers
// into travels through the context pointer.
ZARN_SEAM_SLOT(SaveGameLinks, ForEachAgent, "SaveLoadScriptTest.AnAgentsPlaceAndWhatItHangsFromComeBackFromASave");
ZARN_SEAM_SLOT(SaveGameLinks, FindAgent, "SaveLoadScriptTest.AnAgentsPlaceAndWhatItHangsFromComeBackFromASave");
ZARN_SEAM_SLOT(SaveGameLinks, FindAttachNode, "SaveLoadScriptTest.AnAgentsPlaceAndWhatItHangsFromComeBackFromASave");
ZARN_SEAM_SLOT(SaveGameLinks, SetAgentLocalTransform, "SaveLoadScriptTest.AnAgentsPlaceAndWhatItHangsFromComeBackFromASave");
ZARN_SEAM_SLOT(SaveGameLinks, AttachAgentTo, "SaveLoadScriptTest.AnAgentsPlaceAndWhatItHangsFromComeBackFromASave");
// The links below take the texture as void*, so nothing in their signatures checks that it is of
// this type.
ZARN_SEAM_SLOT(SaveGameLinks, GetImageType, "SaveLoadScriptTest.TheStartUpFillsEverySaveLink");
ZARN_SEAM_SLOT(SaveGameLinks, ImageHasData, "SaveLoadScriptTest.TheStartUpFillsEverySaveLink");
ZARN_SEAM_SLOT(SaveGameLinks, ClearImage, "SaveLoadScriptTest.TheStartUpFillsEverySaveLink");
ZARN_SEAM_SLOT(SaveGameLinks, CaptureScreen, "SaveLoadScriptTest.TheStartUpFillsEverySaveLink");
