/*
 * Words a rejected container index as one console line without a channel.
 */
#include "foundation/ContainerInterface.h"

#include "foundation/ConsoleReport.h"

void ReportContainerIndex(const char* operation, int index, int count)
{
    ConsoleReport(nullptr, "%s: index %d is out of range (%d elements)", operation, index, count);
}
