// The raw pointer descriptions join the start-up pass so that they are known by name.
#include "script/ScriptRawPointerTypes.h"

#include "meta/MetaTypeRegistration.h"

namespace {

void RegisterScriptRawPointerTypes()
{
    GetMetaClassDescription<ScriptObject*>();
}

MetaTypeRegistration sScriptRawPointerTypes(MetaTypeGroup::Further, &RegisterScriptRawPointerTypes);

} // namespace
