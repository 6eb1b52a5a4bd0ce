// The subtitle script functions: the four event callbacks, a line's text, comments, prefix,
// speaker agent, contribution, length and dialog instance, skipping lines, and binding the agent
// whose text object shows a line. A subtitle is named by the id its events carry; an id no live
// subtitle has, or an argument of the wrong kind, gives the empty result without a message.
#include "foundation/FunctionBase.h"
#include "language/ActorAgentMapper.h"
#include "language/LanguagePrefs.h"
#include "render/text/RenderObject_Text.h"
#include "language/LineText.h"
#include "language/Subtitle.h"
#include "scene/Agent.h"
#include "scene/SceneScriptArguments.h"
#include "script/LUAFunction.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

#include <cmath>
#include <cstdint>

extern "C" {
#include <lua.h>
}

namespace {

ScriptFunctionGroup sSubtitleGroup;

// A number truncated toward zero (3.9 names 3); anything else, or a value past the int range,
// names no subtitle (ids start at 1).
Subtitle* ArgSubtitle(lua_State* L, int index)
{
    if (!lua_isnumber(L, index))
        return nullptr;
    const double value = std::trunc(double(lua_tonumber(L, index)));
    if (!(value >= 1.0 && value <= double(Subtitle::kMaxID)))
        return nullptr;
    return Subtitle::FindByID(int32_t(value));
}

void PushText(lua_State* L, const String& text) { lua_pushlstring(L, text.Data(), text.Length()); }

// Replaces the list's content with one callback calling the named global; nil, an absent or a
// non-text argument gives one that does nothing.
int SetCallback(lua_State* L, Subtitle::CallbackList& list)
{
    const String name = lua_type(L, 1) == LUA_TSTRING ? String(lua_tostring(L, 1)) : String();
    lua_settop(L, 0);
    FunctionBase::ClearList(list);
    if (LUAFunction* callback = LUAFunction::ConstructFromName(name))
        list.PushBack(callback);
    return 0;
}

// SubtitleSetCreateCallback(function name) → nothing; the function (the only one) is called when
// a subtitle is made. A non-string gives the empty name.
int LuaSubtitleSetCreateCallback(lua_State* L) { return SetCallback(L, Subtitle::GetCreateCallbacks()); }
// SubtitleSetDestroyCallback(function name) → nothing; the only function called when a subtitle
// goes.
int LuaSubtitleSetDestroyCallback(lua_State* L) { return SetCallback(L, Subtitle::GetDestroyCallbacks()); }
// SubtitleSetBeginSequenceCallback(function name) → nothing; the only function called when a
// sequence of lines begins.
int LuaSubtitleSetBeginSequenceCallback(lua_State* L) { return SetCallback(L, Subtitle::GetBeginSequenceCallbacks()); }
// SubtitleSetEndSequenceCallback(function name) → nothing; the only function called when a
// sequence of lines ends.
int LuaSubtitleSetEndSequenceCallback(lua_State* L) { return SetCallback(L, Subtitle::GetEndSequenceCallbacks()); }

// SubtitleGetText(id): without markup unless "Strip director's comments" is false.
int LuaSubtitleGetText(lua_State* L)
{
    Subtitle* subtitle = ArgSubtitle(L, 1);
    lua_settop(L, 0);
    String text;
    String prefix;
    if (subtitle != nullptr && subtitle->GetLineText(text, prefix) &&
        LanguagePrefs::GetBool("Strip director's comments", true))
        StripTextMarkup(text);
    PushText(L, text);
    return 1;
}

// SubtitleGetTextComments(id): the bracketed comments' inner texts joined by ", ".
int LuaSubtitleGetTextComments(lua_State* L)
{
    Subtitle* subtitle = ArgSubtitle(L, 1);
    lua_settop(L, 0);
    String text;
    String prefix;
    String joined;
    if (subtitle != nullptr && subtitle->GetLineText(text, prefix)) {
        DCArray<String> comments;
        ExtractDelimitedStrings(text, comments, kCommentOpen, kCommentClose);
        for (int i = 0; i < comments.GetSize(); ++i) {
            if (i > 0)
                joined.Append(", ");
            joined.Append(comments[i]);
        }
    }
    PushText(L, joined);
    return 1;
}

// SubtitleGetPrefix(id) → the line's prefix, the speaking actor's name; "" for an unknown subtitle.
int LuaSubtitleGetPrefix(lua_State* L)
{
    Subtitle* subtitle = ArgSubtitle(L, 1);
    lua_settop(L, 0);
    String text;
    String prefix;
    if (subtitle != nullptr)
        subtitle->GetLineText(text, prefix);
    PushText(L, prefix);
    return 1;
}

// SubtitleGetAgentName(id): the speaker's agent through the actor map, even for an empty prefix.
int LuaSubtitleGetAgentName(lua_State* L)
{
    Subtitle* subtitle = ArgSubtitle(L, 1);
    lua_settop(L, 0);
    String text;
    String prefix;
    String agent;
    if (subtitle != nullptr && subtitle->GetLineText(text, prefix))
        agent = ActorAgentMapper::GameActorToAgent(prefix);
    PushText(L, agent);
    return 1;
}

// SubtitleGetContribution(id) → the effective contribution of the subtitle's controller; 0 for an
// unknown subtitle.
int LuaSubtitleGetContribution(lua_State* L)
{
    Subtitle* subtitle = ArgSubtitle(L, 1);
    lua_settop(L, 0);
    lua_pushnumber(L, subtitle != nullptr ? subtitle->GetContribution() : 0.0f);
    return 1;
}

// SubtitleGetLength(id) → the line's length in seconds; 0 for an unknown subtitle.
int LuaSubtitleGetLength(lua_State* L)
{
    Subtitle* subtitle = ArgSubtitle(L, 1);
    lua_settop(L, 0);
    lua_pushnumber(L, subtitle != nullptr ? subtitle->GetLength() : 0.0f);
    return 1;
}

// SubtitleGetDlgInstanceID(id): nil for a line of no older dialog.
int LuaSubtitleGetDlgInstanceID(lua_State* L)
{
    Subtitle* subtitle = ArgSubtitle(L, 1);
    lua_settop(L, 0);
    if (subtitle != nullptr && subtitle->mDlgInstanceID != -1)
        lua_pushnumber(L, lua_Number(subtitle->mDlgInstanceID));
    else
        lua_pushnil(L);
    return 1;
}

// SubtitleAdvanceToEnd(id): the line jumps to its end, its voice stops, and the dialog that says it
// goes on to its next line within the frame.
int LuaSubtitleAdvanceToEnd(lua_State* L)
{
    Subtitle* subtitle = ArgSubtitle(L, 1);
    lua_settop(L, 0);
    if (subtitle != nullptr)
        subtitle->SetAdvanceToEnd();
    return 0;
}

// AdvanceActiveSubtitles(): the active line that ends soonest jumps to its end, as
// SubtitleAdvanceToEnd does; called again in the frame, the line after it too. With no line
// active, the first line that begins in the same frame is skipped.
int LuaAdvanceActiveSubtitles(lua_State* L)
{
    lua_settop(L, 0);
    Subtitle::AdvanceActive();
    return 0;
}

// SubtitleBindDisplayAgent(id, agent) → nothing; the agent's text shows the line.
int LuaSubtitleBindDisplayAgent(lua_State* L)
{
    Subtitle* subtitle = ArgSubtitle(L, 1);
    Ptr<Agent> agent = subtitle != nullptr ? LuaGetAgent(L, 2) : Ptr<Agent>();
    lua_settop(L, 0);
    if (subtitle != nullptr && agent)
        subtitle->BindDisplayAgent(agent.Get());
    return 0;
}

// SubtitleUnbindDisplayAgent(id, agent): the agent's text object lets go of its controller; the
// subtitle keeps its binding, so a later stop resets that text object again.
int LuaSubtitleUnbindDisplayAgent(lua_State* L)
{
    Subtitle* subtitle = ArgSubtitle(L, 1);
    Ptr<Agent> agent = subtitle != nullptr ? LuaGetAgent(L, 2) : Ptr<Agent>();
    lua_settop(L, 0);
    if (subtitle != nullptr && agent)
        RenderObject_Text::SetAgentTextController(*agent, nullptr);
    return 0;
}

ScriptRegistration sSetCreate(sSubtitleGroup, LuaSubtitleSetCreateCallback, "SubtitleSetCreateCallback");
ScriptRegistration sSetDestroy(sSubtitleGroup, LuaSubtitleSetDestroyCallback, "SubtitleSetDestroyCallback");
ScriptRegistration sSetBegin(sSubtitleGroup, LuaSubtitleSetBeginSequenceCallback, "SubtitleSetBeginSequenceCallback");
ScriptRegistration sSetEnd(sSubtitleGroup, LuaSubtitleSetEndSequenceCallback, "SubtitleSetEndSequenceCallback");
ScriptRegistration sGetText(sSubtitleGroup, LuaSubtitleGetText, "SubtitleGetText");
ScriptRegistration sGetComments(sSubtitleGroup, LuaSubtitleGetTextComments, "SubtitleGetTextComments");
ScriptRegistration sGetPrefix(sSubtitleGroup, LuaSubtitleGetPrefix, "SubtitleGetPrefix");
ScriptRegistration sGetAgentName(sSubtitleGroup, LuaSubtitleGetAgentName, "SubtitleGetAgentName");
ScriptRegistration sGetContribution(sSubtitleGroup, LuaSubtitleGetContribution, "SubtitleGetContribution");
ScriptRegistration sGetLength(sSubtitleGroup, LuaSubtitleGetLength, "SubtitleGetLength");
ScriptRegistration sGetDlgInstance(sSubtitleGroup, LuaSubtitleGetDlgInstanceID, "SubtitleGetDlgInstanceID");
ScriptRegistration sAdvanceToEnd(sSubtitleGroup, LuaSubtitleAdvanceToEnd, "SubtitleAdvanceToEnd");
ScriptRegistration sAdvanceActive(sSubtitleGroup, LuaAdvanceActiveSubtitles, "AdvanceActiveSubtitles");
ScriptRegistration sBind(sSubtitleGroup, LuaSubtitleBindDisplayAgent, "SubtitleBindDisplayAgent");
ScriptRegistration sUnbind(sSubtitleGroup, LuaSubtitleUnbindDisplayAgent, "SubtitleUnbindDisplayAgent");

}  // namespace
