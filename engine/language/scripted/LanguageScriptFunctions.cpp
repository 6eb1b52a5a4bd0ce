// The script functions of the older dialogs' language databases and records: which database the
// game speaks, switching it, creating an empty one, and reading a record by id or by file name.
// Arguments that name nothing give empty results without a message; only creating a database
// reports, under "ScriptError" and "FileSystem".
#include "foundation/ConsoleLine.h"
#include "language/scripted/LanguageDatabase.h"
#include "language/LanguagePrefs.h"
#include "language/LineText.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/FileSysBase.h"
#include "os/OsError.h"
#include "script/ScriptCacheLinks.h"
#include "script/ScriptArguments.h"
#include "script/ScriptHandles.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptRegistration.h"
#include "sound/SoundMeta.h"

#include <cmath>

extern "C" {
#include <lua.h>
}

namespace {

ScriptFunctionGroup sLanguageGroup;

Handle<LanguageDatabase> ArgDatabase(lua_State* L, int index)
{
    if (lua_isnoneornil(L, index))
        return Handle<LanguageDatabase>();
    return ScriptManager::ToHandle<LanguageDatabase>(L, index);
}

// A number truncated toward zero; anything else, or a value past the int range, gives a value
// no record has.
int32_t ArgId(lua_State* L, int index)
{
    return ScriptIntArg(L, index);
}

String ArgText(lua_State* L, int index)
{
    return ScriptManager::IsString(L, index) ? String(ScriptManager::ToString(L, index)) : String();
}

void PushText(lua_State* L, const String& text) { lua_pushlstring(L, text.Data(), text.Length()); }

Ptr<LanguageResource> RecordOf(LanguageDatabase* database, int32_t id)
{
    return database != nullptr ? database->FindResource(id) : Ptr<LanguageResource>();
}

Ptr<LanguageResource> RecordByFile(lua_State* L)
{
    LanguageDatabase* database = LanguageDatabase::GetUsable(ArgDatabase(L, 1));
    const String name = ArgText(L, 2);
    return database != nullptr ? database->FindResourceByFileName(name) : Ptr<LanguageResource>();
}

// LanguageGetCurLanguage(): the game database's name without extension; "" without one.
int LuaLanguageGetCurLanguage(lua_State* L)
{
    lua_settop(L, 0);
    String language;
    const Handle<LanguageDatabase> game = LanguageDatabase::GetGameLangDB();
    if (LanguageDatabase::GetUsable(game) != nullptr) {
        language = game.GetObjectName();
        language.RemoveExtension();
    }
    PushText(L, language);
    return 1;
}

// LanguageGetDatabase(): the game database's script object, or nil.
int LuaLanguageGetDatabase(lua_State* L)
{
    lua_settop(L, 0);
    const Handle<LanguageDatabase> game = LanguageDatabase::GetGameLangDB();
    if (LanguageDatabase::GetUsable(game) != nullptr)
        ScriptObject::GetForObject(game.GetHandleObjectInfo(), ScriptCacheLinks::GetEntryDescription())->Push(L);
    else
        lua_pushnil(L);
    return 1;
}

// LanguageSetDatabase(database): the preference first, then the game's database.
int LuaLanguageSetDatabase(lua_State* L)
{
    const Handle<LanguageDatabase> database = ArgDatabase(L, 1);
    lua_settop(L, 0);
    if (LanguageDatabase::GetUsable(database) == nullptr)
        return 0;
    LanguagePrefs::SetString("Game Language Database", database.GetObjectName());
    LanguageDatabase::SetGameLangDB(database.GetObjectName());
    return 0;
}

// A name with separators stays inside the user-data folder: no root, drive or "..".
bool IsSafeRelativeName(const String& name)
{
    if (name.Empty() || name[0] == '/' || name[0] == '\\' || name.Find(':') != String::npos)
        return false;
    uint32_t start = 0;
    while (start <= name.Length()) {
        uint32_t end = name.FindFirstOf("/\\", start);
        if (end == String::npos)
            end = name.Length();
        if (name.Substr(start, end - start) == String(".."))
            return false;
        start = end + 1;
    }
    return true;
}

// LanguageCreateDatabase(name): an empty database file, in "Language" of the user-data folder for
// a plain name; false when one of that name loads or the file cannot be written.
int LuaLanguageCreateDatabase(lua_State* L)
{
    if (ScriptRefusesCutName(L, 1, "LanguageCreateDatabase"))
        return ScriptReturnBool(L, false);
    String name = ArgText(L, 1);
    lua_settop(L, 0);
    if (name.Empty()) {
        lua_pushboolean(L, false);
        return 1;
    }
    // The extension of the file name, not a dot of a folder before it.
    const uint32_t slash = name.RFind('/');
    const uint32_t backslash = name.RFind('\\');
    const uint32_t dot = name.RFind('.');
    const auto after = [dot](uint32_t separator) { return separator == String::npos || dot > separator; };
    if (dot != String::npos && after(slash) && after(backslash))
        name = name.Substr(0, dot);
    name.Append('.');
    name.Append(GetMetaClassDescription<LanguageDatabase>()->mpExt);
    FileSysBase* fs = FileSysBase::Get();
    // Only one that is loaded or has a file is looked at: loading a name with neither says it
    // cannot be opened, on the normal first call.
    const Handle<LanguageDatabase> existing(name);
    const bool mayExist = existing.IsLoaded() || (fs != nullptr && fs->ExistFile(name));
    if (mayExist && LanguageDatabase::GetUsable(existing) != nullptr) {
        ConsoleLine(0, "ScriptError") << "LanguageDatabase \"" << name << "\" already exists!";
        lua_pushboolean(L, false);
        return 1;
    }
    String path = fs != nullptr ? fs->GetRunTimeDirectoryPath() : String();
    if (path.Empty()) {
        lua_pushboolean(L, false);
        return 1;
    }
    if (!IsSafeRelativeName(name)) {
        ConsoleLine(0, "ScriptError") << "LanguageCreateDatabase: \"" << name
                                      << "\" leaves the user-data folder; nothing was written.";
        lua_pushboolean(L, false);
        return 1;
    }
    if (!name.HasPathSeparator())
        path.Append("Language\\");
    String relative = name;
    relative.ForwardToBackSlashes();
    path.Append(relative);
    os::SetLastOsError(os::OsError::Ok);
    if (fs->CreateDirectoryPath(path.FilePath()) == nullptr) {
        const os::OsError error = os::GetLastOsError();
        ConsoleLine(0, "ScriptError") << "LanguageCreateDatabase: the folder \"" << fs->GetHostForm(path.FilePath())
                                      << "\" cannot be made ("
                                      << os::OsErrorText(error == os::OsError::Ok ? os::OsError::Failed : error)
                                      << "); nothing was written.";
        lua_pushboolean(L, false);
        return 1;
    }
    MetaStream stream;
    if (!stream.Open(path, MetaStream::eMode_Write)) {
        lua_pushboolean(L, false);
        return 1;
    }
    LanguageDatabase empty;
    const bool body = Meta::PerformOperation(&empty, GetMetaClassDescription<LanguageDatabase>(), nullptr,
                                             eMetaOp_Serialize, &stream) != eMetaOp_Fail;
    if (!body) {
        stream.Discard();
        lua_pushboolean(L, false);
        return 1;
    }
    // Only a file that was written whole counts as created.
    const bool written = stream.Close();
    if (written) {
        ConsoleLine(0, "FileSystem") << "Created \"" << fs->GetHostForm(path) << "\".";
        // The look-up above failed; the name must find the new file from now on.
        if (HandleObjectInfo* entry = existing.GetHandleObjectInfo())
            entry->MarkNeedsLoad();
    }
    lua_pushboolean(L, written);
    return 1;
}

// LanguageDatabaseAdd(database, text, animation, voice): the database makes no records here, so
// nothing changes.
int LuaLanguageDatabaseAdd(lua_State* L)
{
    const Handle<LanguageDatabase> database = ArgDatabase(L, 1);
    const String text = ArgText(L, 2);
    String animation = ArgText(L, 3);
    if (!animation.Empty())
        animation.SetExtension("anm");
    const Handle<SoundData> voice = lua_isnoneornil(L, 4) ? Handle<SoundData>() : ScriptManager::ToHandle<SoundData>(L, 4);
    lua_settop(L, 0);
    LanguageDatabase* usable = LanguageDatabase::GetUsable(database);
    if (usable == nullptr)
        return 0;
    if (Ptr<LanguageResource> record = usable->AddResource(-1); record.Get() != nullptr) {
        record->SetText(text);
        record->SetAnimation(animation);
        record->SetVoiceData(voice);
        record->SetShared(false);
    }
    return 0;
}

// LanguageGetResource(database, id): the record's script object, or nil.
int LuaLanguageGetResource(lua_State* L)
{
    const Handle<LanguageDatabase> database = ArgDatabase(L, 1);
    const int32_t id = ArgId(L, 2);
    lua_settop(L, 0);
    Ptr<LanguageResource> record = RecordOf(LanguageDatabase::GetUsable(database), id);
    if (record.Get() == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    // The script object points into the database: it stays loaded until the cache is emptied at
    // shutdown, after the scripts are gone.
    LanguageDatabase* usable = database.GetObject();
    if (!usable->mbHeldByScripts) {
        database.GetHandleObjectInfo()->SetNonPurgable(true);
        usable->mbHeldByScripts = true;
    }
    ScriptObject::GetForObject(record.Get(), GetMetaClassDescription<LanguageResource>())->Push(L);
    return 1;
}

// LanguageGetRecordLipSyncIgnoreText(database, id) → true when the record is marked "Lipsync
// ignore text"; false when there is no such record.
int LuaLanguageGetRecordLipSyncIgnoreText(lua_State* L)
{
    const Handle<LanguageDatabase> database = ArgDatabase(L, 1);
    const int32_t id = ArgId(L, 2);
    lua_settop(L, 0);
    Ptr<LanguageResource> record = RecordOf(LanguageDatabase::GetUsable(database), id);
    lua_pushboolean(L, record.Get() != nullptr && record->HasFlag(LanguageResource::eLipsyncIgnoreText));
    return 1;
}

// LanguageGetTextFromID(database, id [, strip]): an explicit third argument decides the
// stripping of comments and acting commands; without one, "Strip director's comments" does.
int LuaLanguageGetTextFromID(lua_State* L)
{
    const bool strip = lua_gettop(L) >= 3 ? lua_toboolean(L, 3) != 0
                                          : LanguagePrefs::GetBool("Strip director's comments", true);
    const Handle<LanguageDatabase> database = ArgDatabase(L, 1);
    const int32_t id = ArgId(L, 2);
    lua_settop(L, 0);
    Ptr<LanguageResource> record = RecordOf(LanguageDatabase::GetUsable(database), id);
    String text = record.Get() != nullptr ? record->mText : String();
    if (strip)
        StripTextMarkup(text);
    PushText(L, text);
    return 1;
}

// LanguageGetTextFromFile(database, file name): the text as stored.
int LuaLanguageGetTextFromFile(lua_State* L)
{
    Ptr<LanguageResource> record = RecordByFile(L);
    lua_settop(L, 0);
    PushText(L, record.Get() != nullptr ? record->mText : String());
    return 1;
}

// LanguageGetPrefixFromFile(database, file name) → the prefix (speaking actor) of the record that
// uses the file; "" when none does.
int LuaLanguageGetPrefixFromFile(lua_State* L)
{
    Ptr<LanguageResource> record = RecordByFile(L);
    lua_settop(L, 0);
    PushText(L, record.Get() != nullptr ? record->mPrefix : String());
    return 1;
}

// LanguageGetIDFromFile(database, file name): 0 when no record uses the name.
int LuaLanguageGetIDFromFile(lua_State* L)
{
    Ptr<LanguageResource> record = RecordByFile(L);
    lua_settop(L, 0);
    lua_pushnumber(L, record.Get() != nullptr ? record->mId : 0);
    return 1;
}

// LanguageSetAnimationFile(database, id, animation name): the name as given.
int LuaLanguageSetAnimationFile(lua_State* L)
{
    const Handle<LanguageDatabase> database = ArgDatabase(L, 1);
    const int32_t id = ArgId(L, 2);
    const String animation = ArgText(L, 3);
    lua_settop(L, 0);
    if (Ptr<LanguageResource> record = RecordOf(LanguageDatabase::GetUsable(database), id); record.Get() != nullptr)
        record->SetAnimation(animation);
    return 0;
}

ScriptRegistration sGetCurLanguage(sLanguageGroup, LuaLanguageGetCurLanguage, "LanguageGetCurLanguage");
ScriptRegistration sGetDatabase(sLanguageGroup, LuaLanguageGetDatabase, "LanguageGetDatabase");
ScriptRegistration sSetDatabase(sLanguageGroup, LuaLanguageSetDatabase, "LanguageSetDatabase");
ScriptRegistration sCreateDatabase(sLanguageGroup, LuaLanguageCreateDatabase, "LanguageCreateDatabase");
ScriptRegistration sDatabaseAdd(sLanguageGroup, LuaLanguageDatabaseAdd, "LanguageDatabaseAdd");
ScriptRegistration sGetResource(sLanguageGroup, LuaLanguageGetResource, "LanguageGetResource");
ScriptRegistration sGetLipSyncIgnore(sLanguageGroup, LuaLanguageGetRecordLipSyncIgnoreText, "LanguageGetRecordLipSyncIgnoreText");
ScriptRegistration sGetTextFromID(sLanguageGroup, LuaLanguageGetTextFromID, "LanguageGetTextFromID");
ScriptRegistration sGetTextFromFile(sLanguageGroup, LuaLanguageGetTextFromFile, "LanguageGetTextFromFile");
ScriptRegistration sGetPrefixFromFile(sLanguageGroup, LuaLanguageGetPrefixFromFile, "LanguageGetPrefixFromFile");
ScriptRegistration sGetIDFromFile(sLanguageGroup, LuaLanguageGetIDFromFile, "LanguageGetIDFromFile");
ScriptRegistration sSetAnimationFile(sLanguageGroup, LuaLanguageSetAnimationFile, "LanguageSetAnimationFile");

}  // namespace
