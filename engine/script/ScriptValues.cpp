// Converters between script values and the engine's maths values, symbols and script objects.

#include "script/ScriptManager.h"

#include "foundation/Color.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Polar.h"
#include "foundation/Quaternion.h"
#include "foundation/TRange.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"
#include "script/ScriptJoints.h"
#include "script/ScriptObject.h"
#include "script/ScriptTextForms.h"

#include <cstdlib>
#include <cstring>

extern "C" {
#include "lua.h"
}

namespace {

// Written by PushSymbolText and matched by ToSymbolFromText; both must keep using the same text,
// or pushed symbols no longer read back.
constexpr const char* kSymbolTextPrefix = "dlg_id: ";

// The table index must be absolute, because the name pushed first would shift a relative one. A
// field that is missing or not convertible to a number reads as 0, without a report. The lookup
// honours metamethods.
float NumberField(lua_State* L, int table, ScriptManager::CachedName name)
{
    ScriptManager::PushName(L, name);
    lua_gettable(L, table);
    const float value = float(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return value;
}

// Expects the table on top of the stack; once name and value are pushed it sits at -3. The stack
// ends as it began.
void SetNumberField(lua_State* L, ScriptManager::CachedName name, float value)
{
    ScriptManager::PushName(L, name);
    lua_pushnumber(L, lua_Number(value));
    lua_settable(L, -3);
}

// Turns a relative index into one that stays valid while values are pushed: with five values on
// the stack, -1 becomes 5. Pseudo-indices such as the registry's pass through unchanged.
int Absolute(lua_State* L, int index)
{
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

void ReportNotTable(lua_State* L, const char* what, bool orString)
{
    String text(" ");
    text.Append(what);
    text.Append(orString ? " parameter is not a string or lua table!\n" : " parameter is not a lua table!\n");
    ScriptManager::ReportArgumentAt(L, text.c_str());
}

} // namespace

bool ScriptManager::IsScriptObject(lua_State* L, int index)
{
    return GetTableScriptObject(L, index) != nullptr;
}

// The quiet lookup: a value that is no table gives null and nothing is reported. The raw get keeps
// a table's metamethods from running or answering for the key.
ScriptObject* ScriptManager::GetTableScriptObject(lua_State* L, int index)
{
    index = Absolute(L, index);
    if (!lua_istable(L, index))
        return nullptr;
    PushScriptObjectKey(L);
    lua_rawget(L, index);
    ScriptObject* record = ScriptObject::FromUserdata(L, -1);
    lua_pop(L, 1);
    return record;
}

void ScriptManager::PushScriptObjectKey(lua_State* L)
{
    PushName(L, kNameScriptObject);
}

// Nil or an absent argument gives null without a report. With quiet set, a table that lacks the
// key is accepted silently too, but a value that is no table, a key holding something other than
// userdata, or an unknown userdata is still reported.
ScriptObject* ScriptManager::ToScriptObject(lua_State* L, int index, bool quiet)
{
    index = Absolute(L, index);
    if (lua_isnoneornil(L, index))
        return nullptr;
    const char* tail = nullptr;
    ScriptObject* record = nullptr;
    if (!lua_istable(L, index)) {
        tail = " is not a valid Zarn object! (no table)\n";
    } else {
        PushScriptObjectKey(L);
        lua_rawget(L, index);
        if (lua_isuserdata(L, -1)) {
            record = ScriptObject::FromUserdata(L, -1);
            if (record == nullptr)
                tail = " is not a valid Zarn object! (unknown script object)\n";
        } else if (lua_isnil(L, -1))
            tail = quiet ? nullptr : " is not a valid Zarn object! (no script object)\n";
        else
            tail = " is not a valid Zarn object! (script object not userdata)\n";
        lua_pop(L, 1);
    }
    if (tail != nullptr) {
        String text(": Parameter at index ");
        // The index is the absolute one by now: a caller's -1 on a stack of three is reported as
        // 3.
        text.Append(String::ConstructFromInt(index));
        text.Append(tail);
        ReportArgumentAt(L, text.c_str());
    }
    return record;
}

Ptr<Scene> ScriptManager::ToScene(lua_State* L, int index)
{
    return ScriptJoints::Get().ToScene(L, Absolute(L, index));
}

void ScriptManager::ToVector3(lua_State* L, int index, Vector3& out)
{
    index = Absolute(L, index);
    // True for numbers as well, so a plain 2 goes through the text form and becomes (2, 2, 2).
    if (lua_isstring(L, index)) {
        // lua_tostring turns a number into a string in its own stack slot; working on a copy
        // leaves the caller's argument a number.
        lua_pushvalue(L, index);
        ScriptTextForms::ReadVector3(lua_tostring(L, -1), out);
        lua_pop(L, 1);
    } else if (lua_istable(L, index)) {
        out.x = NumberField(L, index, kNameX);
        out.y = NumberField(L, index, kNameY);
        out.z = NumberField(L, index, kNameZ);
    } else {
        // After the report out keeps the values it came with, so the caller's defaults stand. The
        // other table converters here do the same.
        ReportNotTable(L, "Vector3", true);
    }
}

// Accepts the same forms as ToVector3, with w as the last component. Nothing is normalised: a
// plain 1 gives (1, 1, 1, 1).
void ScriptManager::ToQuaternion(lua_State* L, int index, Quaternion& out)
{
    index = Absolute(L, index);
    if (lua_isstring(L, index)) {
        lua_pushvalue(L, index);
        ScriptTextForms::ReadQuaternion(lua_tostring(L, -1), out);
        lua_pop(L, 1);
    } else if (lua_istable(L, index)) {
        out.x = NumberField(L, index, kNameX);
        out.y = NumberField(L, index, kNameY);
        out.z = NumberField(L, index, kNameZ);
        out.w = NumberField(L, index, kNameW);
    } else {
        ReportNotTable(L, "Quaternion", true);
    }
}

// Takes tables only; unlike ToVector3, a string or a number is reported.
void ScriptManager::ToVector2(lua_State* L, int index, Vector2& out)
{
    index = Absolute(L, index);
    if (!lua_istable(L, index)) {
        ReportNotTable(L, "Vector2", false);
        return;
    }
    out.x = NumberField(L, index, kNameX);
    out.y = NumberField(L, index, kNameY);
}

void ScriptManager::ToColor(lua_State* L, int index, Color& out)
{
    index = Absolute(L, index);
    if (!lua_istable(L, index)) {
        ReportNotTable(L, "Color", false);
        return;
    }
    out.r = NumberField(L, index, kNameR);
    out.g = NumberField(L, index, kNameG);
    out.b = NumberField(L, index, kNameB);
    out.a = NumberField(L, index, kNameA);
}

// The script's yaw and pitch fields are mTheta and mPhi here; PushPolar must keep the same pairing
// for values to survive a round trip.
void ScriptManager::ToPolar(lua_State* L, int index, Polar& out)
{
    index = Absolute(L, index);
    if (!lua_istable(L, index)) {
        ReportNotTable(L, "Polar", false);
        return;
    }
    out.mR = NumberField(L, index, kNameR);
    out.mTheta = NumberField(L, index, kNameYaw);
    out.mPhi = NumberField(L, index, kNamePitch);
}

void ScriptManager::ToRange(lua_State* L, int index, TRange<float>& out)
{
    index = Absolute(L, index);
    if (!lua_istable(L, index)) {
        ReportNotTable(L, "Range", false);
        return;
    }
    out.min = NumberField(L, index, kNameMin);
    out.max = NumberField(L, index, kNameMax);
}

// Gives the script's mode plus one, so that 0 is free to mean failure: mode 2 returns 3. Only
// exactly 0 to 3 count; 4, 1.5 or the string "2" are reported and return 0.
int ScriptManager::ToKeyMode(lua_State* L, int index)
{
    index = Absolute(L, index);
    if (lua_type(L, index) == LUA_TNUMBER) {
        const lua_Number mode = lua_tonumber(L, index);
        for (int i = 0; i < 4; ++i)
            if (mode == lua_Number(i))
                return i + 1;
    }
    ReportArgumentAt(L, " Key mode parameter is not a number!\n");
    return 0;
}

// Takes a string or a script object that holds a symbol, and gives an empty Symbol for anything
// else without a report. The strict type test keeps numbers from being taken as names. The text
// PushSymbolText makes is not decoded here; ToSymbolFromText does that.
Symbol ScriptManager::ToSymbol(lua_State* L, int index)
{
    index = Absolute(L, index);
    if (lua_type(L, index) == LUA_TSTRING)
        return Symbol(lua_tostring(L, index));
    ScriptObject* record = GetTableScriptObject(L, index);
    if (record != nullptr && record->mState == ScriptObject::eSymbol)
        return record->mSymbol;
    return Symbol();
}

// Leaves out untouched when the value is neither a string nor a number.
void ScriptManager::ToSymbolFromText(lua_State* L, int index, Symbol& out)
{
    index = Absolute(L, index);
    if (!lua_isstring(L, index))
        return;
    lua_pushvalue(L, index);
    const char* text = lua_tostring(L, -1);
    const size_t prefix = std::strlen(kSymbolTextPrefix);
    // After the prefix the symbol's decimal CRC is parsed, not hashed: "dlg_id: 255" gives the
    // symbol whose CRC is 255. Any other text is made into a symbol as a name.
    if (std::strncmp(text, kSymbolTextPrefix, prefix) == 0)
        out = Symbol::FromCrc64(std::strtoull(text + prefix, nullptr, 10));
    else
        out = Symbol(text);
    // Popped only now, because the text belongs to the copy on the stack and may be collected once
    // that is gone.
    lua_pop(L, 1);
}

bool ScriptManager::IsString(lua_State* L, int index)
{
    return lua_isstring(L, index) != 0;
}

// Converts a number in place, so the stack slot holds a string afterwards. The pointer is good
// only while that value stays reachable; a value that is neither string nor number gives null.
const char* ScriptManager::ToString(lua_State* L, int index)
{
    return lua_tostring(L, index);
}

// An argument that was not passed has type none and is not nil here, whereas ToScriptObject treats
// both alike.
bool ScriptManager::IsNil(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TNIL;
}

// Leaves a new table on the stack and returns its absolute index, as the other Push functions for
// maths values do. The size hint of three fields saves the table from growing while it is filled.
int ScriptManager::PushVector3(lua_State* L, const Vector3& value)
{
    lua_createtable(L, 0, 3);
    SetNumberField(L, kNameX, value.x);
    SetNumberField(L, kNameY, value.y);
    SetNumberField(L, kNameZ, value.z);
    return lua_gettop(L);
}

int ScriptManager::PushVector2(lua_State* L, const Vector2& value)
{
    lua_createtable(L, 0, 2);
    SetNumberField(L, kNameX, value.x);
    SetNumberField(L, kNameY, value.y);
    return lua_gettop(L);
}

int ScriptManager::PushQuaternion(lua_State* L, const Quaternion& value)
{
    lua_createtable(L, 0, 4);
    SetNumberField(L, kNameX, value.x);
    SetNumberField(L, kNameY, value.y);
    SetNumberField(L, kNameZ, value.z);
    SetNumberField(L, kNameW, value.w);
    return lua_gettop(L);
}

int ScriptManager::PushColor(lua_State* L, const Color& value)
{
    lua_createtable(L, 0, 4);
    SetNumberField(L, kNameR, value.r);
    SetNumberField(L, kNameG, value.g);
    SetNumberField(L, kNameB, value.b);
    SetNumberField(L, kNameA, value.a);
    return lua_gettop(L);
}

int ScriptManager::PushPolar(lua_State* L, const Polar& value)
{
    lua_createtable(L, 0, 3);
    SetNumberField(L, kNameR, value.mR);
    SetNumberField(L, kNameYaw, value.mTheta);
    SetNumberField(L, kNamePitch, value.mPhi);
    return lua_gettop(L);
}

int ScriptManager::PushRange(lua_State* L, const TRange<float>& value)
{
    lua_createtable(L, 0, 2);
    SetNumberField(L, kNameMin, value.min);
    SetNumberField(L, kNameMax, value.max);
    return lua_gettop(L);
}

// Makes a new record on each call, so one symbol pushed twice gives two records; SymbolEquals
// compares the symbols they hold. Without a script state nil is pushed instead, and the index
// returned is still that of the pushed value.
int ScriptManager::PushSymbol(lua_State* L, Symbol value)
{
    if (sState == nullptr) {
        lua_pushnil(L);
        return lua_gettop(L);
    }
    ScriptObject* record = ScriptObject::New();
    record->SetSymbol(value);
    record->Push(L, true);
    record->Release(L, true);
    return lua_gettop(L);
}

int ScriptManager::PushSymbolText(lua_State* L, Symbol value)
{
    String text(kSymbolTextPrefix);
    text.Append(String::ConstructFromUInt64(value.GetCRC()));
    lua_pushstring(L, text.c_str());
    return lua_gettop(L);
}

int ScriptManager::SymbolEquals(lua_State* L)
{
    // Both arguments are read before the stack is cleared, since clearing drops them. A string and
    // a symbol object can be compared with each other, because ToSymbol accepts either.
    const bool equal = ToSymbol(L, 1) == ToSymbol(L, 2);
    lua_settop(L, 0);
    lua_pushboolean(L, equal);
    return 1;
}
