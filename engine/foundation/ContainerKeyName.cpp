/*
 * Keeps the key-to-text hook, which starts null and is filled through SeamCatalog.
 */
#include "foundation/ContainerKeyName.h"

#include "foundation/SeamCatalog.h"

// Constant initialisation precedes all dynamic initialisers, so a hook set during start-up is not
// reset to null.
constinit ContainerKeyToText gContainerKeyToText = nullptr;
void SetContainerKeyToText(ContainerKeyToText hook, FillSite where)
{
    SeamCatalog::FillHook(gContainerKeyToText, hook, where);
}

ZARN_SEAM_HOOK("SetContainerKeyToText", gContainerKeyToText, nullptr, "ScriptLinksWiringTest.AKeyedContainerNamesItsEntriesByTheirKeys");
