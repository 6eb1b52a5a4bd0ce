#include "foundation/ContainerInterface.h"

#include "foundation/ConsoleReport.h"
#include "foundation/SeamCatalog.h"

constinit ReleaseContainerScriptHolds gReleaseContainerScriptHolds = nullptr;
void SetReleaseContainerScriptHolds(ReleaseContainerScriptHolds hook, FillSite where)
{
    SeamCatalog::FillHook(gReleaseContainerScriptHolds, hook, where);
}

ZARN_SEAM_HOOK("SetReleaseContainerScriptHolds", gReleaseContainerScriptHolds, nullptr, "ScriptLinksWiringTest.AContainerThatGoesLeavesItsScriptValueEmpty");

void ReportContainerIndex(const char* operation, int index, int count)
{
    ConsoleReport(nullptr, "%s: index %d is out of range (%d elements)", operation, index, count);
}
