#pragma once
// Static registration of script-callable engine functions. A source file that offers functions
// to scripts declares one group and then one record per function:
//
//     static ScriptFunctionGroup sScriptRegistration.hGroup;
//     static int luaThreadStart(lua_State* L) { ... }
//     static ScriptRegistration sThreadStart(sScriptRegistration.hGroup, luaThreadStart, "ThreadStart");
//
// Both link themselves into process-wide lists while statics are constructed, before the program
// runs; every new script state makes each record a global. Names are unique across all groups.
//
// Nothing refers to a group file, so the engine libraries are linked whole (cmake/Zarn.cmake):
// every record of every engine library is in every program that links the library.

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

struct ScriptRegistration;

struct ScriptFunctionGroup {
    ScriptFunctionGroup();
    ScriptFunctionGroup(const ScriptFunctionGroup&) = delete;
    ScriptFunctionGroup& operator=(const ScriptFunctionGroup&) = delete;

    // The first group of the process-wide list; null before any group is constructed.
    static ScriptFunctionGroup* GetList();

    ScriptRegistration* head = nullptr;
    ScriptFunctionGroup* next = nullptr;
};

struct ScriptRegistration {
    // An engine function holds engine objects while it works, and script code may run inside it
    // (a value's metamethod it reads, a callback it makes, a finaliser the collector runs while it
    // allocates): each call counts as a walk (foundation/DeferredRemovals.h). A removal request
    // is the one kind that does not: it asks whether anything else walks.
    enum Kind { kEngineFunction, kRemovalRequest };

    ScriptRegistration(ScriptFunctionGroup& group, lua_CFunction function, const char* name,
                       Kind kind = kEngineFunction);
    ScriptRegistration(const ScriptRegistration&) = delete;
    ScriptRegistration& operator=(const ScriptRegistration&) = delete;

    // Makes the function the global of its name in the state.
    void Register(lua_State* L) const;
    // The name of the engine function that L is running now, or null (a script function, or none).
    static const char* RunningName(lua_State* L);

    const char* mName;
    lua_CFunction mFunction;
    ScriptRegistration* mpNext;
    Kind mKind;
};
