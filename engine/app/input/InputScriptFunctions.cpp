// The input script functions: the keyboard and mouse buttons asked directly, input codes named
// for menus, and input maps built, bound to handlers, switched on and off and fed events.
//
// A map argument is the name of an "imap" resource (loaded through the cache on first use) or a
// map's script table; without a map a function does nothing. Mappings are addressed by their
// 0-based index. Every function clears its arguments before it pushes its result.
#include "scene/SceneScriptArguments.h"
#include "app/window/GameWindow.h"
#include "app/input/InputCodeName.h"
#include "app/input/InputMapper.h"
#include "app/input/InputMapperMeta.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "script/ScriptHandles.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

#include <cmath>
#include <cstdio>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// Input codes a script may queue: keys, buttons, the mouse and the sticks.
constexpr int32_t kFirstQueuedCode = 1;
constexpr int32_t kLastQueuedCode = InputMapper::kRightStickMove;

// A number truncated toward zero through 64 bits, of which the low 32 are kept; anything that is
// no number reads 0.
int32_t ArgInt(lua_State* L, int index)
{
    const double value = lua_tonumber(L, index);
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return 0;
    return int32_t(uint32_t(uint64_t(int64_t(value))));
}

// A text argument (numbers read as their text); anything else is empty.
String ArgText(lua_State* L, int index)
{
    if (lua_isstring(L, index) == 0)
        return String();
    lua_pushvalue(L, index);
    String text(lua_tostring(L, -1));
    lua_pop(L, 1);
    return text;
}

// A function name argument: only a text names one; anything else is empty.
String ArgFunctionName(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TSTRING ? ArgText(L, index) : String();
}

// The map of argument 1, held by the handle while the function works on it; null when there is
// none (the converter reports a value of the wrong kind).
struct MapperArg {
    explicit MapperArg(lua_State* L)
        : mHandle(ScriptManager::ToHandle<InputMapper>(L, 1)), mpMapper(mHandle.GetObject())
    {
    }
    InputMapper* Get() const { return mpMapper; }

    Handle<InputMapper> mHandle;
    InputMapper* mpMapper;
};

// Whether index names one of the map's mappings; when not, says so at the script's call site.
bool CheckIndex(lua_State* L, const InputMapper& mapper, int32_t index)
{
    if (index >= 0 && index < mapper.GetEventCount())
        return true;
    char text[64];
    std::snprintf(text, sizeof text, ": Index %d is out of range!\n", int(index));
    ScriptManager::ReportAt(L, text);
    return false;
}

// The map's name as scripts know it: its resource name.
const String& MapperName(const InputMapper& mapper)
{
    const HandleObjectInfo* entry = mapper.GetHandleObjectInfo();
    return entry != nullptr && !entry->GetName().Empty() ? entry->GetName() : mapper.mName;
}

// Deactivating drops the handler set; the references the handlers were held by go with it.
void Deactivate(InputMapper& mapper)
{
    const Set<int> handlers = mapper.GetHandlers();
    mapper.Activate(false);
    for (int ref : handlers)
        ScriptManager::ReleaseRef(ref);
}

// The main state with a copy of the value at index of L pushed on it (references live in its
// registry); null, with nothing pushed, when there is no state.
lua_State* PushOnMainState(lua_State* L, int index)
{
    lua_State* main = ScriptManager::GetLuaState();
    if (main == nullptr)
        return nullptr;
    lua_pushvalue(L, index);
    if (L != main)
        lua_xmove(L, main, 1);
    return main;
}

// A reference in the registry to the value at index; 0 when none could be made.
int RefValue(lua_State* L, int index)
{
    lua_State* main = PushOnMainState(L, index);
    if (main == nullptr)
        return 0;
    const int ref = luaL_ref(main, LUA_REGISTRYINDEX);
    return ref > 0 ? ref : 0;
}

// The first of the map's handler references (in order) whose value is raw-equal to the value at
// index; 0 when none is.
int FindHandlerRef(lua_State* L, const InputMapper& mapper, int index)
{
    lua_State* main = PushOnMainState(L, index);
    if (main == nullptr)
        return 0;
    int found = 0;
    for (int ref : mapper.GetHandlers()) {
        lua_rawgeti(main, LUA_REGISTRYINDEX, ref);
        const bool equal = lua_rawequal(main, -1, -2) != 0;
        lua_pop(main, 1);
        if (equal) {
            found = ref;
            break;
        }
    }
    lua_pop(main, 1);
    return found;
}

int PushBool(lua_State* L, bool value)
{
    lua_pushboolean(L, value);
    return 1;
}

// InputPCIsVKeyPressed(virtual key): down now, or pressed since the last time it was asked.
int luaInputPCIsVKeyPressed(lua_State* L)
{
    const int32_t key = ArgInt(L, 1);
    lua_settop(L, 0);
    return PushBool(L, platform::keyboard::IsVKeyPressed(key));
}

// InputPCMouseButtonsAreSwapped() → true when the system swaps the mouse buttons.
int luaInputPCMouseButtonsAreSwapped(lua_State* L)
{
    lua_settop(L, 0);
    return PushBool(L, platform::mouse::AreButtonsSwapped());
}

// InputGetInputCodeName(input code) → the code's name.
int luaInputGetInputCodeName(lua_State* L)
{
    const uint32_t code = uint32_t(ArgInt(L, 1));
    lua_settop(L, 0);
    const String name = GetInputCodeName(code);
    lua_pushlstring(L, name.Data(), name.Length());
    return 1;
}

// InputMapperIsActive(input map) → true when the map is active.
int luaInputMapperIsActive(lua_State* L)
{
    const MapperArg mapper(L);
    lua_settop(L, 0);
    return PushBool(L, mapper.Get() != nullptr && mapper.Get()->IsActive());
}

// InputMapperActivate(map, [on]): on (default true) false deactivates.
int luaInputMapperActivate(lua_State* L)
{
    const MapperArg mapper(L);
    const bool on = lua_gettop(L) < 2 || lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (InputMapper* m = mapper.Get()) {
        if (on)
            m->Activate(true);
        else
            Deactivate(*m);
    }
    return 0;
}

// InputMapperDeactivate(input map) → nothing; deactivates the map.
int luaInputMapperDeactivate(lua_State* L)
{
    const MapperArg mapper(L);
    lua_settop(L, 0);
    if (InputMapper* m = mapper.Get())
        Deactivate(*m);
    return 0;
}

// InputMapperDeactivateAll() → nothing; deactivates every map and lets go of their handlers.
int luaInputMapperDeactivateAll(lua_State* L)
{
    lua_settop(L, 0);
    std::vector<int> handlers;
    for (const LinkedList<InputMapper, 0>* list : {&InputMapper::GetActiveList(), &InputMapper::GetPendingList()}) {
        for (const InputMapper* mapper = list->GetHead(); mapper != nullptr; mapper = mapper->next)
            handlers.insert(handlers.end(), mapper->GetHandlers().begin(), mapper->GetHandlers().end());
    }
    InputMapper::DeactivateAll();
    for (int ref : handlers)
        ScriptManager::ReleaseRef(ref);
    return 0;
}

// InputMapperGetActiveMapperNames(): the active maps' names in the order they were activated.
int luaInputMapperGetActiveMapperNames(lua_State* L)
{
    lua_settop(L, 0);
    lua_newtable(L);
    int key = 1;
    // Maps activated since the last input step wait in the pending list, behind the others.
    for (const LinkedList<InputMapper, 0>* list : {&InputMapper::GetActiveList(), &InputMapper::GetPendingList()}) {
        for (const InputMapper* mapper = list->GetHead(); mapper != nullptr; mapper = mapper->next) {
            const String& name = MapperName(*mapper);
            lua_pushlstring(L, name.Data(), name.Length());
            lua_rawseti(L, -2, key++);
        }
    }
    return 1;
}

// InputMapperAddHandler(map, handler): the mappings call the handler's methods of their names;
// the first handler activates the map.
int luaInputMapperAddHandler(lua_State* L)
{
    const MapperArg mapper(L);
    InputMapper* m = mapper.Get();
    const int ref = m != nullptr && !lua_isnoneornil(L, 2) ? RefValue(L, 2) : 0;
    lua_settop(L, 0);
    if (ref != 0)
        m->AddHandler(ref);
    return 0;
}

// InputMapperRemoveHandler(map, handler): the last handler gone deactivates the map.
int luaInputMapperRemoveHandler(lua_State* L)
{
    const MapperArg mapper(L);
    InputMapper* m = mapper.Get();
    const int ref = m != nullptr && lua_gettop(L) >= 2 ? FindHandlerRef(L, *m, 2) : 0;
    lua_settop(L, 0);
    if (ref != 0) {
        m->RemoveHandler(ref);
        ScriptManager::ReleaseRef(ref);
    }
    return 0;
}

// InputMapperClear(input map) → nothing; removes every mapping of the map.
int luaInputMapperClear(lua_State* L)
{
    const MapperArg mapper(L);
    lua_settop(L, 0);
    if (InputMapper* m = mapper.Get())
        m->ClearEvents();
    return 0;
}

// InputMapperAddEvent(map, code, [event], [function name], [controller override]); any other
// count of arguments adds the empty mapping (code 0, event 0).
int luaInputMapperAddEvent(lua_State* L)
{
    const MapperArg mapper(L);
    const int count = lua_gettop(L);
    int32_t code = 0;
    int32_t event = 0;
    String name;
    int32_t controllerOverride = -1;
    if (count >= 2 && count <= 5) {
        code = ArgInt(L, 2);
        if (count >= 3)
            event = ArgInt(L, 3);
        if (count >= 4)
            name = ArgFunctionName(L, 4);
        if (count == 5)
            controllerOverride = ArgInt(L, 5);
    }
    lua_settop(L, 0);
    if (InputMapper* m = mapper.Get())
        m->AddEvent(code, event, name, controllerOverride);
    return 0;
}

// A call (map, index, [value]) that edits one mapping: edit runs with the mapping's index and
// argument 3 when the map exists and the index names a mapping (else reported, nothing changed).
template <class Value, class Edit>
int EditMapping(lua_State* L, Value (*readValue)(lua_State*, int), Edit edit)
{
    const MapperArg mapper(L);
    InputMapper* m = mapper.Get();
    const int32_t index = ArgInt(L, 2);
    const bool valid = m != nullptr && CheckIndex(L, *m, index);
    const Value value = readValue(L, 3);
    lua_settop(L, 0);
    if (valid)
        edit(*m, index, value);
    return 0;
}

// InputMapperDeleteEvent(input map, index) → nothing; removes that mapping. A bad index is a
// console line.
int luaInputMapperDeleteEvent(lua_State* L)
{
    return EditMapping(L, ArgInt, [](InputMapper& m, int index, int32_t) { m.DeleteEvent(index); });
}

// InputMapperSetInput(input map, index, input code) → nothing; a bad index is a console line.
int luaInputMapperSetInput(lua_State* L)
{
    return EditMapping(L, ArgInt, [](InputMapper& m, int index, int32_t code) { m.SetInput(index, code); });
}

// InputMapperSetEvent(input map, index, event) → nothing; a bad index is a console line.
int luaInputMapperSetEvent(lua_State* L)
{
    return EditMapping(L, ArgInt, [](InputMapper& m, int index, int32_t event) { m.SetEvent(index, event); });
}

// InputMapperSetCallback(map, index, name): a name written as a call ("OnFire()") loses its
// parentheses.
int luaInputMapperSetCallback(lua_State* L)
{
    return EditMapping(L, ArgFunctionName,
                       [](InputMapper& m, int index, const String& name) { m.SetCallback(index, name); });
}

// InputMapperSetControllerOverride(map, index, controller): -1 (or less) for none.
int luaInputMapperSetControllerOverride(lua_State* L)
{
    return EditMapping(L, ArgInt, [](InputMapper& m, int index, int32_t controller) {
        m.SetControllerOverride(index, controller < -1 ? -1 : controller);
    });
}

// InputMapperQueueEvent(code, type, [agent]): queued as the play mode queues a click, at the
// cursor and with no controller.
int luaInputMapperQueueEvent(lua_State* L)
{
    const int32_t code = ArgInt(L, 1);
    const int32_t type = ArgInt(L, 2);
    if (code < kFirstQueuedCode || code > kLastQueuedCode) {
        lua_settop(L, 0);
        return 0;
    }
    const Ptr<Agent> agent = lua_gettop(L) >= 3 ? LuaGetAgent(L, 3) : Ptr<Agent>();
    lua_settop(L, 0);
    float x = 0.0f, y = 0.0f;
    if (GameWindow* window = GameWindow::GetCurrent())
        window->GetMouseNormalizedPos(x, y);
    InputMapper::QueueEvent(code, type, x, y, agent.Get(), -1, nullptr);
    return 0;
}

ScriptFunctionGroup sInputGroup;
ScriptRegistration sIsVKeyPressed(sInputGroup, luaInputPCIsVKeyPressed, "InputPCIsVKeyPressed");
ScriptRegistration sButtonsAreSwapped(sInputGroup, luaInputPCMouseButtonsAreSwapped, "InputPCMouseButtonsAreSwapped");
ScriptRegistration sGetInputCodeName(sInputGroup, luaInputGetInputCodeName, "InputGetInputCodeName");
ScriptRegistration sIsActive(sInputGroup, luaInputMapperIsActive, "InputMapperIsActive");
ScriptRegistration sActivate(sInputGroup, luaInputMapperActivate, "InputMapperActivate");
ScriptRegistration sDeactivate(sInputGroup, luaInputMapperDeactivate, "InputMapperDeactivate");
ScriptRegistration sDeactivateAll(sInputGroup, luaInputMapperDeactivateAll, "InputMapperDeactivateAll");
ScriptRegistration sGetActiveMapperNames(sInputGroup, luaInputMapperGetActiveMapperNames, "InputMapperGetActiveMapperNames");
ScriptRegistration sAddHandler(sInputGroup, luaInputMapperAddHandler, "InputMapperAddHandler");
ScriptRegistration sRemoveHandler(sInputGroup, luaInputMapperRemoveHandler, "InputMapperRemoveHandler");
ScriptRegistration sClear(sInputGroup, luaInputMapperClear, "InputMapperClear");
ScriptRegistration sAddEvent(sInputGroup, luaInputMapperAddEvent, "InputMapperAddEvent");
ScriptRegistration sDeleteEvent(sInputGroup, luaInputMapperDeleteEvent, "InputMapperDeleteEvent");
ScriptRegistration sSetInput(sInputGroup, luaInputMapperSetInput, "InputMapperSetInput");
ScriptRegistration sSetEvent(sInputGroup, luaInputMapperSetEvent, "InputMapperSetEvent");
ScriptRegistration sSetCallback(sInputGroup, luaInputMapperSetCallback, "InputMapperSetCallback");
ScriptRegistration sSetControllerOverride(sInputGroup, luaInputMapperSetControllerOverride,
                                          "InputMapperSetControllerOverride");
ScriptRegistration sQueueEvent(sInputGroup, luaInputMapperQueueEvent, "InputMapperQueueEvent");

} // namespace
