#include "scene/DialogModule.h"

#include "dialog/DialogResource.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/AgentModules.h"

namespace {

void FillDialogModuleDefaults(PropertySet& set)
{
    set.SetKeyValue(Symbol("Dialog Resource"), Handle<DialogResource>());
    set.SetKeyValue(Symbol("Dialog Name"), String("default"));
    set.SetKeyValue(Symbol("Dialog Branch"), String());
}

void RegisterDialogResourceTypes()
{
    GetMetaClassDescription<DialogResource>();
    GetMetaClassDescription<Handle<DialogResource>>();
}

MetaTypeRegistration sDialogResourceTypes(MetaTypeGroup::Resources, &RegisterDialogResourceTypes);

} // namespace

bool DialogModule::WriteModuleDefaults()
{
    return AgentModules::WriteModuleFile("module_dialog.prop", &FillDialogModuleDefaults);
}
