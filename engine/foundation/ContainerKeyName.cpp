#include "foundation/ContainerKeyName.h"

#include "foundation/SeamCatalog.h"

constinit ContainerKeyToText gContainerKeyToText = nullptr;
ZARN_SEAM_HOOK("gContainerKeyToText", gContainerKeyToText, nullptr, "ScriptLinksWiringTest.AKeyedContainerNamesItsEntriesByTheirKeys");
