#include "scene/DialogModule.h"

#include "meta/MetaIntrinsicTypes.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/AgentModules.h"

class DialogResource;

namespace {

void FillDialogModuleDefaults(PropertySet& set)
{
    AgentModules::WriteDefaultDescribedAbove<Handle<DialogResource>>(set, Symbol("Dialog Resource"));
    set.SetKeyValue(Symbol("Dialog Name"), String("default"));
    set.SetKeyValue(Symbol("Dialog Branch"), String());
}

} // namespace

bool DialogModule::WriteModuleDefaults()
{
    return AgentModules::WriteModuleFile("module_dialog.prop", &FillDialogModuleDefaults);
}
