// The property script functions: keys of property sets made and changed by scripts.
#include "foundation/ConsoleLine.h"
#include "meta/MetaClassDescription.h"
#include "resources/PropertySet.h"
#include "script/ScriptHandles.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

namespace {

// PropertyCreate(set, key, type name, [value]): a new own key of that type with a default value
// (an existing one is replaced), then the value when one is given.
int luaPropertyCreate(lua_State* L)
{
    const int count = lua_gettop(L);
    const String typeName(lua_type(L, 3) == LUA_TSTRING ? lua_tostring(L, 3) : "");
    MetaClassDescription* type = MetaClassDescription::FindByHash(Symbol(typeName));
    if (type == nullptr) {
        ConsoleLine(0, "ScriptError") << "Type name \"" << typeName << "\" is invalid.";
        lua_settop(L, 0);
        return 0;
    }
    Handle<PropertySet> handle = ScriptManager::ToHandle<PropertySet>(L, 1);
    const Symbol key = ScriptManager::ToSymbol(L, 2);
    if (PropertySet* set = handle.GetObject()) {
        set->AddKey(key, type);
        if (count >= 4)
            ScriptManager::SetPropertyValue(L, set, key, 4);
    }
    lua_settop(L, 0);
    return 0;
}

ScriptFunctionGroup sGroup;
ScriptRegistration sPropertyCreate(sGroup, luaPropertyCreate, "PropertyCreate");

} // namespace
