// The dictionary script functions: load the engine's word list from a file in the game-data
// folder, and ask whether a word, or which longest word inside a text, is listed.
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"
#include "script/Dictionary.h"
#include "script/ResourceManifest.h"
#include "script/ScriptArguments.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

#include "os/PathIndex.h"

#include <cmath>
#include <cstdint>
#include <string>

extern "C" {
#include "lua.h"
}

namespace {

ScriptFunctionGroup sDictionaryGroup;

// The host path of a word list below the game-data folder; false when there is none to open. A
// name that would leave the folder is refused with a line.
bool FindWordList(lua_State* L, const String& name, std::string& host)
{
    if (name.Empty())
        return false;
    String what = ScriptManager::GetCallSite(L);
    what.Append(": DictionaryLoad");
    if (!ResourceManifest::CheckFileName(name, what.c_str()))
        return false;
    FileSysBase* fs = FileSysBase::Get();
    if (fs == nullptr)
        return false;
    fs->SelectSpecialDirectory(FileSysBase::kSpecialGameData);
    const auto* folder = dynamic_cast<const DirectoryWin32*>(fs->GetSpecialDirectory(FileSysBase::kSpecialGameData));
    return folder != nullptr &&
           os::GetPathIndex().ResolveIn(folder->GetHostFolder(), name.View(), os::Lookup::Existing, host) == os::OsError::Ok;
}

// DictionaryLoad(word list file name) → nothing; loads the word list, or empties the dictionary
// when the name is empty, invalid or not found. A damaged list keeps the words before the
// damage, with a line that names the file and why.
int luaDictionaryLoad(lua_State* L)
{
    if (ScriptRefusesCutName(L, 1, "DictionaryLoad")) {
        Dictionary::Get().Reset();
        return ScriptReturnNothing(L);
    }
    const String name = ScriptTextArg(L, 1);
    std::string host;
    const bool found = FindWordList(L, name, host);
    Dictionary& dictionary = Dictionary::Get();
    String damage;
    if (!found)
        dictionary.Reset();
    else if (dictionary.LoadFile(host, damage) && !damage.Empty())
        ScriptManager::ReportAt(L, (String(": DictionaryLoad: \"") + name + "\" is damaged: " + damage).c_str());
    lua_settop(L, 0);
    return 0;
}

// DictionaryMatch(word) → true when the dictionary holds the word exactly (lower case never
// matches).
int luaDictionaryMatch(lua_State* L)
{
    const String word = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, Dictionary::Get().Match(word.View()));
    return 1;
}

// Argument 2 truncated toward zero; what no int holds is taken at the nearest end.
int MinimumArg(lua_State* L)
{
    const double value = std::trunc(double(lua_tonumber(L, 2)));
    if (!(value > -2147483648.0))
        return INT32_MIN;
    return value < 2147483647.0 ? int(value) : INT32_MAX;
}

// DictionaryMatchSubString(text, minimum length) → the longest dictionary word inside the
// upper-cased text (the leftmost of equal ones), at least the minimum long; nil when none is.
int luaDictionaryMatchSubString(lua_State* L)
{
    const String text = ScriptTextArg(L, 1);
    const int minimum = MinimumArg(L);
    lua_settop(L, 0);
    String found;
    if (Dictionary::Get().MatchSubString(text.View(), minimum, found))
        lua_pushlstring(L, found.c_str(), found.Length());
    else
        lua_pushnil(L);
    return 1;
}

ScriptRegistration sDictionaryLoad(sDictionaryGroup, luaDictionaryLoad, "DictionaryLoad");
ScriptRegistration sDictionaryMatch(sDictionaryGroup, luaDictionaryMatch, "DictionaryMatch");
ScriptRegistration sDictionaryMatchSubString(sDictionaryGroup, luaDictionaryMatchSubString, "DictionaryMatchSubString");

} // namespace
