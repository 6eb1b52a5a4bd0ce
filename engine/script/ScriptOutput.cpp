// Script errors and output on the console, and where in the scripts a report comes from.

#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

#include "foundation/ConsoleLine.h"
#include "foundation/DeferredRemovals.h"
#include "script/ScriptObject.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include "lua.h"
}

namespace {

// The built-in chunk's frames carry its first characters as their source name; they are engine
// plumbing, not the scripts' own code.
constexpr const char* kBuiltinChunkMark = "kzCreateCoroutine";
constexpr const char* kNoScriptLocation = "Zarn Call Thread\n";

// Script text as the console shows it: a zero byte would end the line there, so it shows as "\0".
void AppendPrintable(String& out, const char* text, size_t length)
{
    const char* end = text + length;
    for (const char* zero; (zero = static_cast<const char*>(std::memchr(text, '\0', size_t(end - text)))) != nullptr;
         text = zero + 1) {
        out.AppendChars(text, uint32_t(zero - text));
        out.Append("\\0");
    }
    out.AppendChars(text, uint32_t(end - text));
}

// Text tostring gives for the value at index; empty when it gives none or fails.
void AppendToString(lua_State* L, int index, String& out)
{
    ScriptManager::PushGlobalRaw(L, "tostring");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) {
            size_t length = 0;
            lua_pushvalue(L, index);
            const char* text = lua_tolstring(L, -1, &length);
            AppendPrintable(out, text, length);
            lua_pop(L, 1);
        }
        return;
    }
    lua_pushvalue(L, index);
    // A __tostring failing inside an engine function must not leave its removal walk open.
    DeferredRemovals::Mend mend;
    if (lua_pcall(L, 1, 1, 0) == 0 && lua_type(L, -1) == LUA_TSTRING) {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        AppendPrintable(out, text, length);
    }
    lua_pop(L, 1);
}

// A table that stands for an engine object (it carries the script-object field); record gets the
// live record it holds, null otherwise.
bool IsScriptTable(lua_State* L, int index, ScriptObject*& record)
{
    record = nullptr;
    if (lua_type(L, index) != LUA_TTABLE || ScriptManager::GetNameRef(ScriptManager::kNameScriptObject) == ScriptManager::kNoRef)
        return false;
    ScriptManager::PushName(L, ScriptManager::kNameScriptObject);
    lua_rawget(L, index);
    const bool isObject = !lua_isnil(L, -1);
    record = ScriptObject::FromUserdata(L, -1);
    lua_pop(L, 1);
    return isObject;
}

} // namespace

int ScriptManager::AlertHandler(lua_State* L)
{
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        if (lua_type(L, i) != LUA_TSTRING)
            continue;
        size_t length = 0;
        const char* text = lua_tolstring(L, i, &length);
        if (length == 0)
            continue;
        String line;
        AppendPrintable(line, text, length);
        line.Append('\n');
        ConsoleWriteLine(0, "ScriptError", line.c_str());
    }
    return 0;
}

int ScriptManager::PrintHandler(lua_State* L)
{
    const int n = lua_gettop(L);
    String line;
    for (int i = 1; i <= n; ++i) {
        // Engine objects print nothing of themselves; a Symbol keeps no text, so it prints as
        // symbol: "".
        ScriptObject* record = nullptr;
        if (IsScriptTable(L, i, record)) {
            if (record != nullptr && record->mState == ScriptObject::eSymbol)
                line.Append("symbol: \"\"");
            continue;
        }
        AppendToString(L, i, line);
    }
    line.Append('\n');
    ConsoleWriteLine(0, "ScriptOutput", line.c_str());
    return 0;
}

String ScriptManager::GetCallSite(lua_State* L)
{
    if (L == nullptr)
        return String(kNoScriptLocation);
    lua_Debug ar;
    for (int level = 1; lua_getstack(L, level, &ar) != 0; ++level) {
        lua_getinfo(L, "Sl", &ar);
        // Engine functions between (pcall, an iterator) and tail calls have no line to name.
        if (ar.currentline < 0)
            continue;
        char text[LUA_IDSIZE + 32];
        std::snprintf(text, sizeof text, "%s:%d", ar.short_src, ar.currentline);
        if (std::strstr(text, kBuiltinChunkMark) == nullptr)
            return String(text);
    }
    return String(kNoScriptLocation);
}

String ScriptManager::GetCurrentCallSite()
{
    return sCurrentThread != nullptr ? GetCallSite(sCurrentThread) : String();
}

String ScriptManager::GetTraceback(lua_State* L)
{
    String trace;
    if (L == nullptr)
        return trace;
    lua_Debug ar;
    for (int level = 0; lua_getstack(L, level, &ar) != 0; ++level) {
        lua_getinfo(L, "Snl", &ar);
        char line[LUA_IDSIZE + 128];
        std::snprintf(line, sizeof line, "\t%d  %s() %s:%d\n", level, ar.name != nullptr ? ar.name : "?",
                      ar.short_src, ar.currentline);
        trace.Append(line);
    }
    return trace;
}

// Reports with a location are switched off: the text is composed and dropped.
String ScriptManager::ReportWithLocation(lua_State* L, const String& text)
{
    String report = GetCallSite(L);
    report.Append('\n');
    report.Append(text);
    return report;
}

void ScriptManager::ReportError(const char* what, lua_State* L, int messageIndex)
{
    String line(what);
    line.Append(": ");
    line.Append(lua_type(L, messageIndex) == LUA_TSTRING ? lua_tostring(L, messageIndex) : "(no message)");
    ConsoleWriteLine(0, "ScriptError", line.c_str());
}

void ScriptManager::ReportAt(lua_State* L, const char* text)
{
    String line = GetCallSite(L);
    line.Append(text);
    ConsoleWriteLine(0, "ScriptError", line.c_str());
}

void ScriptManager::ReportArgumentAt(lua_State* L, const char* text)
{
    // The engine function the argument was given to, unless the text names it already.
    const char* function = ScriptRegistration::RunningName(L);
    const char* rest = text;
    while (*rest == ':' || *rest == ' ')
        ++rest;
    const size_t length = function != nullptr ? std::strlen(function) : 0;
    const bool named = length > 0 && std::strncmp(rest, function, length) == 0 &&
                       (rest[length] == ':' || rest[length] == ' ');
    if (length == 0 || named) {
        ReportAt(L, text);
        return;
    }
    String line = GetCallSite(L);
    line.Append(": ");
    line.Append(function);
    line.Append(": ");
    line.Append(rest);
    ConsoleWriteLine(0, "ScriptError", line.c_str());
}
