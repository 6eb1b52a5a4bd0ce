#include "script/ScriptSandbox.h"

#include "script/ScriptArguments.h"
#include "script/ScriptFileAccess.h"
#include "script/ScriptManager.h"
#include "script/ScriptWrittenFiles.h"

#include "os/FileOps.h"
#include "os/HeldFolder.h"
#include "os/OsError.h"

#include <cerrno>
#include <clocale>
#include <memory>
#include <fcntl.h>
#include <unistd.h>
#include <climits>
#include <sys/resource.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

extern "C" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

namespace {

const char* const kRemovedOs[] = {"execute", "remove", "rename", "exit", "tmpname"};
const char* const kRemovedIo[] = {"popen"};
// What rewrites the engine's own objects (environments, metatables, the registry, upvalues and
// locals of functions that are not the script's), what hands out the io library's private
// environment, and the console that reads the process's input; tools may keep them.
const char* const kRemovedDebug[] = {"setfenv", "setmetatable", "getregistry", "setupvalue", "setlocal", "getfenv", "debug"};

void RemoveFields(lua_State* L, const char* table, const char* const* names, int count)
{
    lua_getglobal(L, table);
    if (lua_istable(L, -1)) {
        for (int i = 0; i < count; ++i) {
            lua_pushnil(L);
            lua_setfield(L, -2, names[i]);
        }
    }
    lua_pop(L, 1);
}

constexpr const char* kOutsideFolders = "scripts may only open files in the game's folders";
constexpr const char* kOutsideUserFolder = "scripts may only write files in the user-data folder";
constexpr const char* kNotRegular = "not a regular file; scripts open only regular files";
constexpr const char* kSharedFile = "a file with other names (hard links); scripts write no such file";
constexpr const char* kLink = "a link, or passes through one, and scripts' files never follow a link";
constexpr const char* kEngineOwn = "the engine's own file, which scripts may not write";

// The last name of a script's path, either separator.
std::string LastName(const char* path)
{
    const std::string_view whole(path);
    const size_t cut = whole.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? whole : whole.substr(cut + 1));
}

// Replaces the path in argument 1 by the host path to open: null when scripts may open it, else
// why not. A pipe, device or socket would hold the open (or the reads) until another program acts,
// so only a regular file, or a name not taken yet, opens; such a refusal is also a console line.
// The mapped text is pushed only after the C++ string is gone: a raise must not skip a destructor.
const char* MapPathArgument(lua_State* L, const char* function, bool forWrite)
{
    char hostPath[4096];
    size_t length = 0;
    const char* refusal = nullptr;
    {
        std::string mapped;
        bool throughLink = false;
        if (!ScriptFileAccess::MapPath(lua_tostring(L, 1), mapped, forWrite, &throughLink)) {
            if (!throughLink && forWrite && os::IsEngineOwnName(LastName(lua_tostring(L, 1))))
                return kEngineOwn;  // its folder said so in a line
            if (!throughLink)
                return forWrite ? kOutsideUserFolder : kOutsideFolders;
            refusal = kLink;
        } else if (mapped.size() >= sizeof hostPath) {
            return forWrite ? kOutsideUserFolder : kOutsideFolders;
        } else if (!ScriptFileAccess::IsUnrestricted()) {
            const ScriptFileAccess::NameKind kind = ScriptFileAccess::KindAt(mapped);
            if (kind == ScriptFileAccess::NameKind::Link)
                refusal = kLink;
            else if (kind == ScriptFileAccess::NameKind::Other)
                refusal = kNotRegular;
            // Written in place, it would change under its other names too, wherever they lie.
            else if (forWrite && os::HasOtherNames(mapped))
                refusal = kSharedFile;
        }
        if (refusal == nullptr) {
            length = mapped.size();
            std::memcpy(hostPath, mapped.data(), length);
        }
    }
    if (refusal != nullptr) {
        lua_pushfstring(L, ": %s: \"%s\" is %s\n", function, lua_tostring(L, 1), refusal);
        ScriptManager::ReportAt(L, lua_tostring(L, -1));
        lua_pop(L, 1);
        return refusal;
    }
    lua_pushlstring(L, hostPath, length);
    lua_replace(L, 1);
    return nullptr;
}

// os.getenv: the player's environment is none of a game's business.
int NoEnvironment(lua_State* L)
{
    luaL_checkstring(L, 1);
    lua_pushnil(L);
    return 1;
}

// os.setlocale: only reports. A change of the process's locale would change how every number is
// read and written, the engine's own files included. So a request for any other locale than the
// one in force fails, as a locale the system does not have would: nil.
int ReportLocale(lua_State* L)
{
    static const int kCategories[] = {LC_ALL, LC_COLLATE, LC_CTYPE, LC_MONETARY, LC_NUMERIC, LC_TIME};
    static const char* const kNames[] = {"all", "collate", "ctype", "monetary", "numeric", "time", nullptr};
    const char* asked = luaL_optstring(L, 1, nullptr);
    const int category = luaL_checkoption(L, 2, "all", kNames);
    const char* current = std::setlocale(kCategories[category], nullptr);
    if (asked != nullptr && (current == nullptr || std::strcmp(asked, current) != 0))
        lua_pushnil(L);
    else
        lua_pushstring(L, current);
    return 1;
}

void ReplaceField(lua_State* L, const char* table, const char* name, lua_CFunction function)
{
    lua_getglobal(L, table);
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, function);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
}

// Every io function that takes a file name, behind one check: the io library's own functions,
// called directly as C functions from the guard's frame, never through the runtime, so that no
// script value (upvalue, hook, registry) ever holds one and no script can pass it a name
// unchecked. The guards carry the io library's private environment, which those functions read
// their default files from. The os functions that take a file name (remove, rename) and io.popen
// are gone altogether (kRemovedOs, kRemovedIo).
enum { kOpen, kLines, kInput, kOutput, kNumGuarded };
enum class Access { eRead, eWrite, eAsModeSays };
struct NamedFileFunction {
    const char* mpField;
    const char* mpName;
    Access mAccess;
};
const NamedFileFunction kNamedFileFunctions[kNumGuarded] = {
    {"open", "io.open", Access::eAsModeSays},
    {"lines", "io.lines", Access::eRead},
    {"input", "io.input", Access::eRead},
    {"output", "io.output", Access::eWrite},
};
lua_CFunction gIoFunctions[kNumGuarded] = {};

// Whether a C library open mode may change the file: anything but reading alone.
bool IsWriteMode(const char* mode)
{
    return mode[0] != 'r' || std::strchr(mode, '+') != nullptr;
}

// The check. Lua's io takes as a name whatever its own conversion makes text of (a number as well
// as a string: io.output(7) writes "7"), so the check converts argument 1 the same way, in place,
// and looks at that text; a value that makes no text (a file handle, nil) names no file and goes
// to the function as it is. A refused name is io.open's nil and message, the others' error.
// The open flags of a C library mode that writes; 0 for a mode it does not know.
int WriteFlagsOf(const char* mode)
{
    const bool both = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'r': return O_RDWR;
    case 'w': return (both ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (both ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return 0;
    }
}

// Half the descriptors the process may hold, the most the scripts' open files may take.
int ScriptDescriptorCap()
{
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur / 2 > rlim_t(INT_MAX))
        return INT_MAX;
    return int(limit.rlim_cur / 2);
}

// A new file handle of the io library over fd (which it then owns), or nil and why. Made inside a
// guard, the handle carries the io library's environment, which closes it.
int PushHandle(lua_State* L, int fd, os::OsError error, const char* mode, int shown)
{
    FILE** handle = static_cast<FILE**>(lua_newuserdata(L, sizeof(FILE*)));
    *handle = nullptr;
    luaL_getmetatable(L, LUA_FILEHANDLE);
    lua_setmetatable(L, -2);
    // A new descriptor takes the lowest number free, so one at the cap means the scripts' files
    // (with the engine's) fill the lower half: the rest stay for the engine's saves and rewrites.
    const int cap = ScriptDescriptorCap();
    if (error == os::OsError::Ok && fd >= cap) {
        close(fd);
        error = os::Fail(os::OsError::TooManyOpen);
        lua_pushfstring(L, ": \"%s\" is not opened: the scripts hold as many files open as they may (%d, half "
                           "of what the system allows; the rest are kept for the engine's own files); close some first\n",
                        lua_tostring(L, shown), cap);
        ScriptManager::ReportAt(L, lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    if (error == os::OsError::Ok) {
        *handle = IsWriteMode(mode) ? ScriptWrittenFiles::OpenWriteStream(fd, mode) : fdopen(fd, mode);
        if (*handle == nullptr) {
            close(fd);
            error = os::OsError::Failed;
        }
    }
    if (error != os::OsError::Ok) {
        lua_pushnil(L);
        // A read refused for lying below no folder of the game is said as the rule; a link as a link.
        const bool read = mode[0] == 'r' && mode[1] != '+' && (mode[1] == '\0' || mode[2] != '+');
        if (error == os::OsError::ThroughLink || error == os::OsError::IsALink)
            lua_pushfstring(L, "%s: %s", lua_tostring(L, shown), kLink);
        else
            lua_pushfstring(L, "%s: %s", lua_tostring(L, shown),
                            read && error == os::OsError::NotHeld ? kOutsideFolders : os::OsErrorText(error));
        return 2;
    }
    return 1;
}

// A write opens through the engine's own opener, from the user-data folder held open and never
// through a link, so a name swapped for a link after the check still writes nothing outside; the
// C library's stream then takes the descriptor. Leaves a file handle (or nil and why) on the stack.
int OpenForWriting(lua_State* L, const char* mode, int shown)
{
    const int flags = WriteFlagsOf(mode);
    if (flags == 0 || std::strlen(mode) > 3) {
        lua_pushnil(L);
        lua_pushfstring(L, "%s: invalid mode '%s'", lua_tostring(L, shown), mode);
        return 2;
    }
    int fd = -1;
    os::OsError error;
    std::unique_ptr<os::AtomicFile> replacement;
    {
        const std::string host(lua_tostring(L, 1));
        if (flags & O_TRUNC) {
            // Rewritten as a new file beside the old one, which stays whole until the close.
            replacement = std::make_unique<os::AtomicFile>();
            error = replacement->Begin(host);
            if (error == os::OsError::Ok) {
                // The stream gets a descriptor of its own; the replacement's syncs and renames.
                fd = fcntl(replacement->GetFile().GetDescriptor(), F_DUPFD_CLOEXEC, 0);
                if (fd < 0)
                    error = os::FailFromErrno(errno);
            }
        } else {
            error = os::OpenFileForWriting(host, flags, fd);
        }
    }
    const int results = PushHandle(L, fd, error, mode, shown);
    if (results == 1)
        ScriptWrittenFiles::Track(L, -1, std::move(replacement));
    return results;
}

// A read opens the same way, from the game's folder or the user-data folder held open, one name at
// a time, never through a link and never waiting on a pipe: the stream reads that descriptor, and
// the name is never opened again.
int OpenForReading(lua_State* L, const char* mode, int shown)
{
    if (mode[0] != 'r' || std::strlen(mode) > 2 || (mode[1] != '\0' && mode[1] != 'b')) {
        lua_pushnil(L);
        lua_pushfstring(L, "%s: invalid mode '%s'", lua_tostring(L, shown), mode);
        return 2;
    }
    int fd = -1;
    os::OsError error;
    {
        const std::string host(lua_tostring(L, 1));
        error = os::IsBelowHeldFolder(host) ? os::OpenFileForReading(host, fd) : os::Fail(os::OsError::NotHeld);
    }
    return PushHandle(L, fd, error, "r", shown);
}

// io.lines(name)'s iterator over a handle opened here: a line, or nil once the file has ended, and
// then the file is closed, as the library's own does.
int ReadLineThenClose(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_getfield(L, 1, "read");
    lua_pushvalue(L, 1);
    lua_pushliteral(L, "*l");
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1))
        return 1;
    lua_getfield(L, 1, "close");
    lua_pushvalue(L, 1);
    lua_call(L, 1, 0);
    return 1;
}

template <int Which>
int GuardedByName(lua_State* L)
{
    const NamedFileFunction& function = kNamedFileFunctions[Which];
    if (lua_tolstring(L, 1, nullptr) != nullptr && ScriptRefusesCutName(L, 1, function.mpName)) {
        // Cut at its zero byte the name would open another file.
        constexpr const char* kCut = "the name holds a zero byte, which no file name can";
        if (function.mAccess != Access::eAsModeSays)
            return luaL_error(L, "%s: %s", lua_tostring(L, 1), kCut);
        lua_pushnil(L);
        lua_pushfstring(L, "%s: %s", lua_tostring(L, 1), kCut);
        return 2;
    }
    if (lua_tolstring(L, 1, nullptr) != nullptr) {
        const bool forWrite = function.mAccess == Access::eAsModeSays ? IsWriteMode(luaL_optstring(L, 2, "r"))
                                                                      : function.mAccess == Access::eWrite;
        // The name as the script gave it, for the lines that name it, past the mode's place.
        const int top = lua_gettop(L);
        lua_settop(L, top < 2 ? 2 : top);
        lua_pushvalue(L, 1);
        const int shown = lua_gettop(L);
        if (const char* refusal = MapPathArgument(L, function.mpName, forWrite)) {
            if (function.mAccess != Access::eAsModeSays)
                return luaL_error(L, "%s: %s", lua_tostring(L, shown), refusal);
            lua_pushnil(L);
            lua_pushfstring(L, "%s: %s", lua_tostring(L, shown), refusal);
            return 2;
        }
        if (!ScriptFileAccess::IsUnrestricted()) {
            const char* mode = forWrite ? (Which == kOpen ? luaL_optstring(L, 2, "r") : "w") : "r";
            if constexpr (Which == kOpen) {
                return forWrite ? OpenForWriting(L, mode, shown) : OpenForReading(L, luaL_optstring(L, 2, "r"), shown);
            } else {
                if ((forWrite ? OpenForWriting(L, mode, shown) : OpenForReading(L, mode, shown)) != 1)
                    return luaL_error(L, "%s", lua_tostring(L, -1));
                lua_replace(L, 1);
                lua_settop(L, 1);
                if constexpr (Which == kLines) {
                    lua_pushcclosure(L, ReadLineThenClose, 1);
                    return 1;
                }
            }
        }
        lua_settop(L, top);
    }
    return gIoFunctions[Which](L);
}

template <int Which>
void Guard(lua_State* L)
{
    const char* field = kNamedFileFunctions[Which].mpField;
    lua_getglobal(L, "io");
    lua_getfield(L, -1, field);
    lua_CFunction original = lua_tocfunction(L, -1);
    if (original != nullptr && (gIoFunctions[Which] == nullptr || gIoFunctions[Which] == original)) {
        gIoFunctions[Which] = original;
        lua_pushcfunction(L, GuardedByName<Which>);
        lua_getfenv(L, -2);
        lua_setfenv(L, -2);
        lua_setfield(L, -3, field);
    } else {
        // Not the library this build was made with: scripts go without the function.
        lua_pushnil(L);
        lua_setfield(L, -3, field);
    }
    lua_pop(L, 2);
}

// io.tmpfile: the file would sit in the system's temporary folder, outside the game's folders and
// unbounded by the script memory limit.
int NoTemporaryFile(lua_State* L)
{
    lua_pushnil(L);
    lua_pushliteral(L, "scripts may not create temporary files");
    return 2;
}

// A read of the console waits for input that never comes while the game runs. The io library's
// handle of the standard input is made a closed file (the stream itself stays open: only the
// script's handle lets go), so io.read, io.lines and the handle's own reads fail at once.
void CloseConsoleInput(lua_State* L)
{
    lua_getglobal(L, "io");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "stdin");
        if (lua_isuserdata(L, -1) && lua_getmetatable(L, -1)) {
            luaL_getmetatable(L, LUA_FILEHANDLE);
            if (lua_rawequal(L, -1, -2))
                *static_cast<FILE**>(lua_touserdata(L, -3)) = nullptr;
            lua_pop(L, 2);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

// loadfile and dofile read through the engine's loader, so scripts come only from the file system.
int EngineLoadFile(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    if (ScriptManager::LoadFile(L, name) == 0)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int EngineDoFile(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_settop(L, 1);
    if (ScriptManager::LoadFile(L, name) != 0)
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

// require's search for a module: "<name>.lua" through the engine's loader.
int EngineModuleLoader(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_pushfstring(L, "%s.lua", name);
    const char* fileName = lua_tostring(L, -1);
    if (ScriptManager::LoadFile(L, fileName) == 0)
        return 1;
    // A name that holds something no script can be read from says what, as dofile does; only a
    // missing one is "no script".
    const char* why = lua_tostring(L, -1);
    const char* missing = std::strerror(ENOENT);
    const size_t whyLength = why != nullptr ? std::strlen(why) : 0;
    if (why != nullptr && (whyLength < std::strlen(missing) ||
                           std::strcmp(why + whyLength - std::strlen(missing), missing) != 0)) {
        lua_pushfstring(L, "\n\t%s", why);
        return 1;
    }
    lua_pushfstring(L, "\n\tno script '%s'", fileName);
    return 1;
}

void RestrictModules(lua_State* L)
{
    lua_getglobal(L, "package");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushnil(L);
    lua_setfield(L, -2, "loadlib");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "path");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "cpath");
    // Keep the preloaded modules; every other search goes through the engine's loader.
    lua_getfield(L, -1, "loaders");
    if (lua_istable(L, -1)) {
        lua_rawgeti(L, -1, 1);
        lua_newtable(L);
        lua_insert(L, -2);
        lua_rawseti(L, -2, 1);
        lua_pushcfunction(L, EngineModuleLoader);
        lua_rawseti(L, -2, 2);
        lua_setfield(L, -3, "loaders");
    }
    lua_pop(L, 2);
}

} // namespace

void ScriptSandbox::Apply(lua_State* L)
{
    RemoveFields(L, "os", kRemovedOs, int(sizeof kRemovedOs / sizeof kRemovedOs[0]));
    RemoveFields(L, "io", kRemovedIo, int(sizeof kRemovedIo / sizeof kRemovedIo[0]));
    if (!ScriptFileAccess::IsUnrestricted())
        RemoveFields(L, "debug", kRemovedDebug, int(sizeof kRemovedDebug / sizeof kRemovedDebug[0]));
    if (!ScriptFileAccess::IsUnrestricted()) {
        ReplaceField(L, "io", "tmpfile", NoTemporaryFile);
        CloseConsoleInput(L);
    }
    ReplaceField(L, "os", "getenv", NoEnvironment);
    ReplaceField(L, "os", "setlocale", ReportLocale);
    lua_pushnil(L);
    lua_setglobal(L, "loadlib");
    RestrictModules(L);

    Guard<kOpen>(L);
    Guard<kLines>(L);
    Guard<kInput>(L);
    Guard<kOutput>(L);

    lua_pushcfunction(L, EngineLoadFile);
    lua_setglobal(L, "loadfile");
    lua_pushcfunction(L, EngineDoFile);
    lua_setglobal(L, "dofile");
}
