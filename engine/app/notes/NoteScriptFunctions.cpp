// The note script function: categories that note entries are filed under.
#include "app/notes/NoteCategory.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include <lua.h>
}

namespace {

// NoteAddCategory(name, colour): a colour that is not a table is reported and taken as opaque
// black; a name that exists already keeps its category (with a warning).
int luaNoteAddCategory(lua_State* L)
{
    if (!ScriptManager::IsString(L, 1)) {
        ScriptManager::ReportAt(L, " NoteAddCategory: the category name is not a string\n");
        lua_settop(L, 0);
        return 0;
    }
    const String name(ScriptManager::ToString(L, 1));
    Color color;
    ScriptManager::ToColor(L, 2, color);
    lua_settop(L, 0);
    AddNoteCategory(name, color);
    return 0;
}

ScriptFunctionGroup sNoteGroup;
ScriptRegistration sNoteAddCategory(sNoteGroup, luaNoteAddCategory, "NoteAddCategory");

} // namespace
