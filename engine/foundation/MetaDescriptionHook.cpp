/*
 * Gives the reason why sGetter, filled separately per type, is no seam.
 */
#include "foundation/MetaDescriptionHook.h"

#include "foundation/SeamCatalog.h"

ZARN_NOT_A_SEAM(sGetter, "one getter per described type, which that type's description sets for itself as it is "
                         "built; no room fills it for another");
