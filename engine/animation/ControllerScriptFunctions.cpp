// The "Controller..." script functions: scripts find, play, pause, stop, kill and fade the
// controllers that chores, sounds and animations hand them, read and set their clocks, and wait
// for them to end. Each reads its arguments, clears the stack, acts only when the first argument
// gave a controller, and answers nil, false or 0 otherwise; none raises a script error.
#include "animation/ControllerScriptArguments.h"
#include "animation/PlaybackController.h"

#include "animation/CatmullRomCurve.h"
#include "scene/Scene.h"
#include "script/ScriptArguments.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

namespace {

ScriptFunctionGroup sControllerGroup;

float NumberArg(lua_State* L, int index)
{
    return float(lua_tonumber(L, index));
}

bool BoolArg(lua_State* L, int index)
{
    return lua_toboolean(L, index) != 0;
}

// Argument 1, converted once.
PlaybackController* TakeController(lua_State* L)
{
    return LuaToController(L, 1);
}

void SetBit(PlaybackController* c, int32_t bit, bool on)
{
    if (on)
        c->mFlags.Set(bit);
    else
        c->mFlags.Clear(bit);
}

// The functions that take a controller and one flag: (controller, on) → nothing; the flag is set
// when on is true and cleared otherwise. Nothing happens without a controller.
template <int32_t Bit>
int LuaSetFlag(lua_State* L)
{
    PlaybackController* c = TakeController(L);
    const bool on = BoolArg(L, 2);
    lua_settop(L, 0);
    if (c != nullptr)
        SetBit(c, Bit, on);
    return 0;
}

// The functions that take a controller and nothing else: (controller) → nothing. Nothing happens
// without a controller.
template <void (PlaybackController::*Action)()>
int LuaAct(lua_State* L)
{
    PlaybackController* c = TakeController(L);
    lua_settop(L, 0);
    if (c != nullptr)
        (c->*Action)();
    return 0;
}

bool IsPlaying(const PlaybackController* c)
{
    return c->AnswersPlaying();
}

// ControllerWait(controller) → nothing; sleeps the running thread until the controller ends, however
// it ends (its own end, a stop, a kill, a fade-out, what plays it going): the thread goes on within
// a frame, also when it was played again in the same frame. At once when it is not playing or is
// paused at its end by the end pause.
int LuaControllerWait(lua_State* L)
{
    PlaybackController* c = TakeController(L);
    lua_settop(L, 0);
    if (c == nullptr || !IsPlaying(c))
        return 0;
    return ScriptManager::YieldUntilControllerEnds(L, c, "ControllerWait");
}

// The functions that take a controller and one number.
template <class Action>
int WithNumber(lua_State* L, Action action)
{
    PlaybackController* c = TakeController(L);
    const float number = NumberArg(L, 2);
    lua_settop(L, 0);
    if (c != nullptr)
        action(*c, number);
    return 0;
}

// ControllerFadeIn(controller, seconds) → nothing; fades the contribution in linearly.
int LuaControllerFadeIn(lua_State* L)
{
    return WithNumber(L, [](PlaybackController& c, float s) { c.FadeIn(s, PlaybackController::eFadeLinear); });
}

// ControllerFadeOut(controller, seconds) → nothing; fades the contribution out linearly.
int LuaControllerFadeOut(lua_State* L)
{
    return WithNumber(L, [](PlaybackController& c, float s) { c.FadeOut(s, PlaybackController::eFadeLinear); });
}

// ControllerSetTimeScale(controller, scale) → nothing.
// Unchecked: 0 stops the clock, a negative scale runs it backward.
int LuaControllerSetTimeScale(lua_State* L)
{
    return WithNumber(L, [](PlaybackController& c, float scale) { c.mTimeScale = scale; });
}

// ControllerSetLength(controller, seconds) → nothing.
int LuaControllerSetLength(lua_State* L)
{
    return WithNumber(L, [](PlaybackController& c, float s) { c.SetLength(s); });
}

// (controller, contribution) → nothing; sets how much the controller contributes (its volume, 0 to
// 1; below 0.01 a sound is silent and lets its channel go).
int LuaControllerSetContribution(lua_State* L)
{
    return WithNumber(L, [](PlaybackController& c, float v) { c.SetContribution(v); });
}

// ControllerSetTimePercent(controller, fraction) → nothing; moves it to that fraction (0–1) of its
// length.
int LuaControllerSetTimePercent(lua_State* L)
{
    return WithNumber(L, [](PlaybackController& c, float f) { c.SetTimePercent(f); });
}

// ControllerFadeTo(controller, seconds, contribution [, pause at the end]) → nothing; takes the
// contribution (0 to 1) there over that many seconds of game time.
int LuaControllerFadeTo(lua_State* L)
{
    const int count = lua_gettop(L);
    PlaybackController* c = TakeController(L);
    const float seconds = NumberArg(L, 2);
    const float contribution = NumberArg(L, 3);
    const bool pause = count >= 4 && BoolArg(L, 4);
    lua_settop(L, 0);
    if (c != nullptr)
        c->FadeTo(seconds, c->mEffectiveContribution, contribution, pause, PlaybackController::eFadeLinear);
    return 0;
}

// ControllerKill(controller) → nothing; stops and removes the controller.
int LuaControllerKill(lua_State* L)
{
    PlaybackController* c = TakeController(L);
    lua_settop(L, 0);
    if (c != nullptr) {
        // The end callbacks may let go of the last reference; it must last the whole kill.
        Ptr<PlaybackController> held(c);
        c->Kill();
    }
    return 0;
}

// ControllerGetLength(controller) → its length in seconds; nil for a non-controller.
int LuaControllerGetLength(lua_State* L)
{
    PlaybackController* c = TakeController(L);
    lua_settop(L, 0);
    if (c == nullptr)
        return ScriptReturnNil(L);
    return ScriptReturnNumber(L, c->mLength);
}

// ControllerIsPlaying(controller) → true while it plays; false for one that has ended and gone.
int LuaControllerIsPlaying(lua_State* L)
{
    PlaybackController* c = LuaToController(L, 1, true);
    return ScriptReturnBool(L, c != nullptr && IsPlaying(c));
}

// ControllerIsPaused(controller) → true when it plays and it or a controller above it is paused.
int LuaControllerIsPaused(lua_State* L)
{
    PlaybackController* c = TakeController(L);
    lua_settop(L, 0);
    return ScriptReturnBool(L, c != nullptr && c->AnswersPaused());
}

// ControllerGetTime(controller) → its current time in seconds; 0 for a non-controller.
int LuaControllerGetTime(lua_State* L)
{
    PlaybackController* c = TakeController(L);
    return ScriptReturnNumber(L, c != nullptr ? c->mSyncTime : 0.0f);
}

// ControllerSetTime(controller, seconds) → nothing; moves it to that time.
int LuaControllerSetTime(lua_State* L)
{
    return WithNumber(L, [](PlaybackController& c, float s) {
        c.SetTime(s);
        // A sound under the controller jumps to the new time.
        c.mFlags.Set(PlaybackController::eTimeSet);
    });
}

// ControllerGetContribution(controller) → its effective contribution; 0 for a non-controller.
int LuaControllerGetContribution(lua_State* L)
{
    PlaybackController* c = TakeController(L);
    return ScriptReturnNumber(L, c != nullptr ? c->mEffectiveContribution : 0.0f);
}

// ControllerSetName(controller, name) → nothing.
int LuaControllerSetName(lua_State* L)
{
    PlaybackController* c = TakeController(L);
    const String name = ScriptTextArg(L, 2);
    lua_settop(L, 0);
    if (c != nullptr)
        c->SetName(Symbol(name));
    return 0;
}

// ControllerFind(name) → the last controller of that name; nil when none has it.
int LuaControllerFind(lua_State* L)
{
    const Symbol name(ScriptTextArg(L, 1));
    lua_settop(L, 0);
    PlaybackController* found = nullptr;
    const PlaybackController::List& list = PlaybackController::GetList();
    // One that only scripts' values still stand for has ended: nothing finds it by name.
    for (PlaybackController* c = list.GetHead(); c != nullptr; c = PlaybackController::List::Next(c))
        if (c->mName == name && c->mRefCount > 0)
            found = c;
    return LuaPushController(L, found);
}

// ControllerSetPriority(controller, priority) → nothing; when more than 24 sounds play at once, the
// higher priorities are the ones heard (0 unless set; see the guide on sounds).
int LuaControllerSetPriority(lua_State* L)
{
    PlaybackController* c = TakeController(L);
    const int32_t priority = CatmullRomDetail::TruncateToInt(lua_tonumber(L, 2));
    lua_settop(L, 0);
    if (c != nullptr)
        c->SetPriority(priority);
    return 0;
}

// ControllerSetScene(controller, scene) → nothing; ties the controller to the scene.
int LuaControllerSetScene(lua_State* L)
{
    PlaybackController* c = TakeController(L);
    Ptr<Scene> scene = ScriptManager::ToScene(L, 2);
    lua_settop(L, 0);
    if (c != nullptr && scene)
        c->SetScene(scene);
    return 0;
}

using C = PlaybackController;

// ControllerPlay(controller) → nothing; plays the controller, making it active first and
// lifting a pause. Nothing without a controller.
ScriptRegistration sPlay(sControllerGroup, LuaAct<&C::Play>, "ControllerPlay");
// ControllerPause(controller) → nothing; pauses the controller (making it active first when it is
// not). ControllerPlay resumes it. Nothing without a controller.
ScriptRegistration sPause(sControllerGroup, LuaAct<&C::Pause>, "ControllerPause");
// ControllerStop(controller) → nothing; stops the controller without completing it or running its
// end callbacks; a thread waiting for it goes on. A child only drops its own request to play.
// Nothing without a controller.
ScriptRegistration sStop(sControllerGroup, LuaAct<&C::Stop>, "ControllerStop");
ScriptRegistration sWait(sControllerGroup, LuaControllerWait, "ControllerWait");
ScriptRegistration sFadeIn(sControllerGroup, LuaControllerFadeIn, "ControllerFadeIn");
ScriptRegistration sFadeOut(sControllerGroup, LuaControllerFadeOut, "ControllerFadeOut");
ScriptRegistration sFadeTo(sControllerGroup, LuaControllerFadeTo, "ControllerFadeTo");
ScriptRegistration sSetTimeScale(sControllerGroup, LuaControllerSetTimeScale, "ControllerSetTimeScale");
ScriptRegistration sKill(sControllerGroup, LuaControllerKill, "ControllerKill");
ScriptRegistration sGetLength(sControllerGroup, LuaControllerGetLength, "ControllerGetLength");
ScriptRegistration sSetLength(sControllerGroup, LuaControllerSetLength, "ControllerSetLength");
ScriptRegistration sIsPlaying(sControllerGroup, LuaControllerIsPlaying, "ControllerIsPlaying");
ScriptRegistration sIsPaused(sControllerGroup, LuaControllerIsPaused, "ControllerIsPaused");
ScriptRegistration sSetVolume(sControllerGroup, LuaControllerSetContribution, "ControllerSetVolume");
// ControllerSetLooping(controller, on) → nothing; a looping controller's clock wraps at its ends,
// and a sound under it loops. Nothing without a controller.
ScriptRegistration sSetLooping(sControllerGroup, LuaSetFlag<C::eLooping>, "ControllerSetLooping");
// ControllerSetEndPause(controller, on) → nothing; with it on, the controller pauses at the end of
// a clock that does not loop instead of completing; a wait on it then returns at once. Nothing
// without a controller.
ScriptRegistration sSetEndPause(sControllerGroup, LuaSetFlag<C::eEndPause>, "ControllerSetEndPause");
ScriptRegistration sGetTime(sControllerGroup, LuaControllerGetTime, "ControllerGetTime");
ScriptRegistration sSetTime(sControllerGroup, LuaControllerSetTime, "ControllerSetTime");
ScriptRegistration sSetTimePercent(sControllerGroup, LuaControllerSetTimePercent, "ControllerSetTimePercent");
ScriptRegistration sGetContribution(sControllerGroup, LuaControllerGetContribution, "ControllerGetContribution");
ScriptRegistration sSetContribution(sControllerGroup, LuaControllerSetContribution, "ControllerSetContribution");
// ControllerDisableTimeSync(controller, on) → nothing; with it on, the controller's clock runs on
// the measured frame time rather than the game's (clamped and time-scaled) one. Nothing without a
// controller.
ScriptRegistration sDisableTimeSync(sControllerGroup, LuaSetFlag<C::eRealTime>, "ControllerDisableTimeSync");
// ControllerSetVoice(controller, on) → nothing; with it on, a sound under the controller plays in
// the "voice" channel group. Nothing without a controller.
ScriptRegistration sSetVoice(sControllerGroup, LuaSetFlag<C::eVoice>, "ControllerSetVoice");
// ControllerSetMusic(controller, on) → nothing; with it on, a sound under the controller plays in
// the "music" channel group. Nothing without a controller.
ScriptRegistration sSetMusic(sControllerGroup, LuaSetFlag<C::eMusic>, "ControllerSetMusic");
// ControllerSetAmbient(controller, on) → nothing; with it on, a sound under the controller plays
// in the "ambient" channel group. Nothing without a controller.
ScriptRegistration sSetAmbient(sControllerGroup, LuaSetFlag<C::eAmbient>, "ControllerSetAmbient");
// ControllerSetLanguage(controller, on) → nothing; the same as ControllerSetVoice, on the same flag,
// so either function clears what the other set. Nothing without a controller.
ScriptRegistration sSetLanguage(sControllerGroup, LuaSetFlag<C::eVoice>, "ControllerSetLanguage");
ScriptRegistration sSetName(sControllerGroup, LuaControllerSetName, "ControllerSetName");
ScriptRegistration sFind(sControllerGroup, LuaControllerFind, "ControllerFind");
// ControllerDrift(controller, on) → nothing; with it on, a paused or looping controller plays on
// when scripts let go of it, rather than being stopped as leaked. Nothing without a controller.
ScriptRegistration sDrift(sControllerGroup, LuaSetFlag<C::eDrift>, "ControllerDrift");
ScriptRegistration sSetPriority(sControllerGroup, LuaControllerSetPriority, "ControllerSetPriority");
ScriptRegistration sSetScene(sControllerGroup, LuaControllerSetScene, "ControllerSetScene");

} // namespace
