// Script enumerations reach scripts as their value's text and accept each other's values: the
// scripting runtime marks ScriptEnum's description so when every type is registered at start-up.
#include "meta/MetaTypeRegistration.h"
#include "meta/ScriptEnum.h"

namespace {

void RegisterScriptEnumOperations() { ScriptEnum::InstallOperations(nullptr, nullptr); }

MetaTypeRegistration sScriptEnumOperations(MetaTypeGroup::Further, &RegisterScriptEnumOperations);

}  // namespace
