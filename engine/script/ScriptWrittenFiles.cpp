#include "script/ScriptWrittenFiles.h"

#include "script/ScriptManager.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <unordered_map>

extern "C" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

namespace {

// Each open handle's stream, with the file that takes its name at the close (null: written in place).
std::unordered_map<FILE*, std::unique_ptr<os::AtomicFile>>& Open()
{
    static std::unordered_map<FILE*, std::unique_ptr<os::AtomicFile>> sOpen;
    return sOpen;
}

// The handle's close (file:close, io.close, and the collector's for a handle left open).
int CloseWritten(lua_State* L)
{
    FILE** handle = static_cast<FILE**>(luaL_checkudata(L, 1, LUA_FILEHANDLE));
    FILE* file = *handle;
    *handle = nullptr;
    std::unique_ptr<os::AtomicFile> replacement;
    if (auto it = Open().find(file); it != Open().end()) {
        replacement = std::move(it->second);
        Open().erase(it);
    }
    int code = 0;
    if (fflush(file) != 0)
        code = errno;
    // A replacement is synced as it is put in place; a file written in place is synced here.
    if (code == 0 && !replacement && fsync(fileno(file)) != 0 && errno != EINVAL)
        code = errno;
    if (fclose(file) != 0 && code == 0)
        code = errno;
    os::OsError error = code == 0 ? os::OsError::Ok : os::OsErrorFromErrno(code);
    if (replacement) {
        if (error == os::OsError::Ok)
            error = replacement->Commit();
        else
            replacement->Abandon();  // the old file stays as it was
    }
    if (error == os::OsError::Ok) {
        lua_pushboolean(L, 1);
        return 1;
    }
    const std::string why = std::string(os::OsErrorText(error)) +
                            (replacement ? "; the file is left as it was before it was opened" : "");
    lua_pushnil(L);
    lua_pushstring(L, why.c_str());
    lua_pushinteger(L, code);
    // A handle the collector closes has no one to hand the failure to.
    const std::string line = ": a file a script wrote could not be closed: " + why + "\n";
    ScriptManager::ReportAt(L, line.c_str());
    return 3;
}

} // namespace

void ScriptWrittenFiles::Track(lua_State* L, int index, std::unique_ptr<os::AtomicFile> replacement)
{
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    FILE* file = *static_cast<FILE**>(lua_touserdata(L, index));
    if (file == nullptr)
        return;
    Open()[file] = std::move(replacement);
    // The io library closes a handle through its environment's "__close".
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, CloseWritten);
    lua_setfield(L, -2, "__close");
    lua_setfenv(L, index);
}

size_t ScriptWrittenFiles::OpenCount()
{
    return Open().size();
}
