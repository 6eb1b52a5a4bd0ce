/*
 * Writes the dialog module's defaults file from three keys; the resource key is an empty handle
 * described by type name, so no dialog resource type is needed here.
 */
#include "scene/DialogModule.h"

#include "meta/MetaIntrinsicTypes.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/AgentModules.h"

namespace {

void FillDialogModuleDefaults(PropertySet& set)
{
    AgentModules::WriteEmptyHandleDescribedAbove(set, Symbol("Dialog Resource"), DialogModule::kResourceHandleTypeName);
    set.SetKeyValue(Symbol("Dialog Name"), String("default"));
    set.SetKeyValue(Symbol("Dialog Branch"), String());
}

} // namespace

bool DialogModule::WriteModuleDefaults()
{
    return AgentModules::WriteModuleFile("module_dialog.prop", &FillDialogModuleDefaults);
}
