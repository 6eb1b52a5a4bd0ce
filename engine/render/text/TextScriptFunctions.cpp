// The text script functions: setters write the agent's own text keys (the text object follows
// through its key callbacks, and the value stays in the agent's properties); getters read the
// keys through the parents; the layout queries and page turns ask the agent's text object.
// A missing agent or object gives the neutral answer and no message; a font that cannot be
// loaded is reported.
#include "render/text/RenderObject_Text.h"

#include "animation/ControllerScriptArguments.h"
#include "animation/PlaybackController.h"
#include "foundation/Color.h"
#include "foundation/ConsoleLine.h"
#include "resources/HandleObjectInfo.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/SceneScriptArguments.h"
#include "script/ScriptHandles.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

#include <cmath>

extern "C" {
#include "lua.h"
}

namespace {

ScriptFunctionGroup sTextGroup;

PropertySet* PropsOf(const Ptr<Agent>& agent)
{
    return agent ? agent->GetRuntimeProps() : nullptr;
}

template <class T>
void SetKey(const Ptr<Agent>& agent, const char* key, const T& value)
{
    if (PropertySet* props = PropsOf(agent))
        props->SetKeyValue(Symbol(key), value);
}

float ToFloat(lua_State* L, int index)
{
    return float(lua_tonumber(L, index));
}

int PushNumber(lua_State* L, float value)
{
    lua_pushnumber(L, value);
    return 1;
}

// TextRenderEmptyChars(on) → nothing; whether characters without a glyph are drawn.
int LuaTextRenderEmptyChars(lua_State* L)
{
    const bool on = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    RenderObject_Text::SetRenderEmptyChars(on);
    return 0;
}

// TextGet(text agent) → its "Text String"; nil when it has none.
int LuaTextGet(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    String text;
    PropertySet* props = PropsOf(agent);
    if (props == nullptr || !props->GetKeyValue(Symbol("Text String"), text)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushlstring(L, text.c_str(), text.Length());
    return 1;
}

// TextSet(text agent, text) → nothing; sets "Text String" (a non-string sets "").
int LuaTextSet(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    String text;
    if (lua_type(L, 2) == LUA_TSTRING)
        text = String(lua_tostring(L, 2), uint32_t(lua_strlen(L, 2)));
    lua_settop(L, 0);
    SetKey(agent, "Text String", text);
    return 0;
}

// TextEnableBackground(text agent, on) → nothing; sets "Text Background".
int LuaTextEnableBackground(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const bool on = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    SetKey(agent, "Text Background", on);
    return 0;
}

// TextGetBackgroundColor(text agent) → its "Text Background Color"; nil when it has none.
int LuaTextGetBackgroundColor(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    Color colour;
    PropertySet* props = PropsOf(agent);
    if (props == nullptr || !props->GetKeyValue(Symbol("Text Background Color"), colour)) {
        lua_pushnil(L);
        return 1;
    }
    return ScriptManager::PushColor(L, colour);
}

int SetColourKey(lua_State* L, const char* key)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    Color colour;
    ScriptManager::ToColor(L, 2, colour);
    lua_settop(L, 0);
    SetKey(agent, key, colour);
    return 0;
}

// TextSetBackgroundColor(text agent, colour) → nothing.
int LuaTextSetBackgroundColor(lua_State* L)
{
    return SetColourKey(L, "Text Background Color");
}

// TextSetColor(text agent, colour) → nothing; sets "Text Color" (r, g, b, a, 0 to 1 each) of an
// agent whose class has module_text.prop among its parents.
int LuaTextSetColor(lua_State* L)
{
    return SetColourKey(L, "Text Color");
}

// TextSetFont(text agent, font) → nothing; a font that does not load is a console line and the text
// keeps its font.
int LuaTextSetFont(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const Handle<Font> font = ScriptManager::ToHandle<Font>(L, 2);
    String given;
    if (lua_type(L, 2) == LUA_TSTRING)
        given = lua_tostring(L, 2);
    lua_settop(L, 0);
    // A font whose file did not open just now was named by the load's own line: one line a mistake.
    const HandleObjectInfo* entry = font.GetHandleObjectInfo();
    const auto failed = [entry] { return entry != nullptr && entry->HasFlag(HandleObjectInfo::eLoadFailed); };
    const bool failedBefore = failed();
    if (font.GetObject() != nullptr)
        SetKey(agent, "Text Font", font);
    else if (failedBefore || !failed())
        ConsoleLine(0, nullptr) << "TextSetFont: font \""
                                << (font.GetHandleObjectInfo() != nullptr ? font.GetObjectName() : given)
                                << "\" cannot be loaded; the text keeps its font";
    return 0;
}

int SetFloatKey(lua_State* L, const char* key)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const float value = ToFloat(L, 2);
    lua_settop(L, 0);
    SetKey(agent, key, value);
    return 0;
}

// TextSetKerning(text agent, kerning) → nothing.
int LuaTextSetKerning(lua_State* L)
{
    return SetFloatKey(L, "Text Kerning");
}

// TextSetMinWidth(text agent, width) → nothing.
int LuaTextSetMinWidth(lua_State* L)
{
    return SetFloatKey(L, "Text Min Width");
}

// TextSetScale(text agent, scale) → nothing; a factor on the text's size ("Text Scale", 1 to begin
// with), and so on its measures on the screen.
int LuaTextSetScale(lua_State* L)
{
    return SetFloatKey(L, "Text Scale");
}

// TextSetWidth(text agent, width) → nothing; the width the text wraps at, in hundreds of font
// pixels (4 wraps at 400); 0 wraps nothing.
int LuaTextSetWidth(lua_State* L)
{
    return SetFloatKey(L, "Text Width");
}

// TextGetMinWidth(text agent) → its "Text Min Width"; nil when it has none.
int LuaTextGetMinWidth(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    float width = 0.0f;
    PropertySet* props = PropsOf(agent);
    if (props == nullptr || !props->GetKeyValue(Symbol("Text Min Width"), width)) {
        lua_pushnil(L);
        return 1;
    }
    return PushNumber(L, width);
}

// The agent's text object, brought up to the agent's keys: a setter's change otherwise reaches
// it only at the frame's next fixed point, and a script that measures the text it has just set
// would measure the old one.
RenderObject_Text* TextObjectOf(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    RenderObject_Text* text = RenderObject_Text::Find(agent.Get());
    static bool sbCatchingUp = false;
    if (text != nullptr && !sbCatchingUp) {
        if (PropertySet* props = PropsOf(agent)) {
            // A key callback that measures again is answered from what is there.
            sbCatchingUp = true;
            props->ProcessModified(false);
            sbCatchingUp = false;
        }
    }
    return RenderObject_Text::Find(agent.Get());
}

// TextGetNumPages(text agent) → its number of pages; nil for an agent without text.
int LuaTextGetNumPages(lua_State* L)
{
    RenderObject_Text* text = TextObjectOf(L);
    lua_settop(L, 0);
    if (text == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    return PushNumber(L, float(text->GetNumPages()));
}

// TextGetCurPage(text agent) → the page shown; nil for an agent without text.
int LuaTextGetCurPage(lua_State* L)
{
    RenderObject_Text* text = TextObjectOf(L);
    lua_settop(L, 0);
    if (text == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    return PushNumber(L, float(text->GetCurPage()));
}

// TextSetCurPage(text agent, page) → nothing.
int LuaTextSetCurPage(lua_State* L)
{
    RenderObject_Text* text = TextObjectOf(L);
    const double page = std::trunc(lua_tonumber(L, 2));
    lua_settop(L, 0);
    // A page number no int holds is no page.
    if (text != nullptr && page >= -2147483648.0 && page <= 2147483647.0)
        text->SetCurPage(int32_t(page));
    return 0;
}

// TextAdvancePage(text agent) → true when it turned to a next page.
int LuaTextAdvancePage(lua_State* L)
{
    RenderObject_Text* text = TextObjectOf(L);
    lua_settop(L, 0);
    bool turned = false;
    if (text != nullptr) {
        text->SetCurPage(text->GetCurrentPage());
        turned = text->AdvancePage();
    }
    lua_pushboolean(L, turned);
    return 1;
}

// TextGetHeight(text agent [, text]) → |lines − 2| times the line height, in font pixels (one
// line's height for one line, 0 for two), of the agent's text or of the given text in its font; 0
// for an agent without text. A text of n lines is n times TextGetLineHeight high.
int LuaTextGetHeight(lua_State* L)
{
    RenderObject_Text* text = TextObjectOf(L);
    String given;
    if (lua_type(L, 2) == LUA_TSTRING)
        given = String(lua_tostring(L, 2), uint32_t(lua_strlen(L, 2)));
    lua_settop(L, 0);
    if (text == nullptr)
        return PushNumber(L, 0.0f);
    return PushNumber(L, std::fabs(given.Length() != 0 ? text->MeasureHeight(given) : text->GetHeight()));
}

// TextGetWidth(text agent [, text]) → the width of the first line of the agent's text (or of the
// given text in its font) in font pixels of the reference screen (800 x 600 laid over the picture's
// height), before "Text Scale"; 0 for an agent without text.
int LuaTextGetWidth(lua_State* L)
{
    RenderObject_Text* text = TextObjectOf(L);
    String given;
    if (lua_type(L, 2) == LUA_TSTRING)
        given = String(lua_tostring(L, 2), uint32_t(lua_strlen(L, 2)));
    lua_settop(L, 0);
    if (text == nullptr)
        return PushNumber(L, 0.0f);
    return PushNumber(L, std::fabs(given.Length() != 0 ? text->MeasureWidth(given) : text->GetWidth()));
}

// TextCreatePlaybackController(text agent) → a new controller that drives the text's display; nil
// for an agent without text.
int LuaTextCreatePlaybackController(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    RenderObject_Text* text = RenderObject_Text::Find(agent.Get());
    lua_settop(L, 0);
    PlaybackController* controller = text != nullptr ? new PlaybackController() : nullptr;
    if (controller == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    controller->SetLength(0.0f);
    String name("ScriptTextPBC_");
    name += agent->mName;
    controller->SetName(Symbol(name));
    text->SetPlaybackController(controller);
    return LuaPushController(L, controller);
}

// TextGetNumLines(text agent) → its number of lines; 0 for an agent without text.
int LuaTextGetNumLines(lua_State* L)
{
    RenderObject_Text* text = TextObjectOf(L);
    lua_settop(L, 0);
    return PushNumber(L, text != nullptr ? float(text->CountLines()) : 0.0f);
}

// TextGetLineHeight(text agent) → the height of one line in font pixels of the reference screen (a
// 600th of the picture's height each), before "Text Scale"; 0 for an agent without text.
int LuaTextGetLineHeight(lua_State* L)
{
    RenderObject_Text* text = TextObjectOf(L);
    lua_settop(L, 0);
    return PushNumber(L, text != nullptr ? text->GetLineHeight() : 0.0f);
}

ScriptRegistration sRenderEmptyCharsFunction(sTextGroup, LuaTextRenderEmptyChars, "TextRenderEmptyChars");
ScriptRegistration sGet(sTextGroup, LuaTextGet, "TextGet");
ScriptRegistration sSet(sTextGroup, LuaTextSet, "TextSet");
ScriptRegistration sEnableBackground(sTextGroup, LuaTextEnableBackground, "TextEnableBackground");
ScriptRegistration sGetBackgroundColor(sTextGroup, LuaTextGetBackgroundColor, "TextGetBackgroundColor");
ScriptRegistration sSetBackgroundColor(sTextGroup, LuaTextSetBackgroundColor, "TextSetBackgroundColor");
ScriptRegistration sSetColor(sTextGroup, LuaTextSetColor, "TextSetColor");
ScriptRegistration sSetFont(sTextGroup, LuaTextSetFont, "TextSetFont");
ScriptRegistration sSetKerning(sTextGroup, LuaTextSetKerning, "TextSetKerning");
ScriptRegistration sGetMinWidth(sTextGroup, LuaTextGetMinWidth, "TextGetMinWidth");
ScriptRegistration sSetMinWidth(sTextGroup, LuaTextSetMinWidth, "TextSetMinWidth");
ScriptRegistration sSetScale(sTextGroup, LuaTextSetScale, "TextSetScale");
ScriptRegistration sSetWidth(sTextGroup, LuaTextSetWidth, "TextSetWidth");
ScriptRegistration sGetNumPages(sTextGroup, LuaTextGetNumPages, "TextGetNumPages");
ScriptRegistration sGetCurPage(sTextGroup, LuaTextGetCurPage, "TextGetCurPage");
ScriptRegistration sSetCurPage(sTextGroup, LuaTextSetCurPage, "TextSetCurPage");
ScriptRegistration sAdvancePage(sTextGroup, LuaTextAdvancePage, "TextAdvancePage");
ScriptRegistration sGetHeight(sTextGroup, LuaTextGetHeight, "TextGetHeight");
ScriptRegistration sGetWidth(sTextGroup, LuaTextGetWidth, "TextGetWidth");
ScriptRegistration sCreatePlaybackController(sTextGroup, LuaTextCreatePlaybackController, "TextCreatePlaybackController");
ScriptRegistration sGetNumLines(sTextGroup, LuaTextGetNumLines, "TextGetNumLines");
ScriptRegistration sGetLineHeight(sTextGroup, LuaTextGetLineHeight, "TextGetLineHeight");

} // namespace
