#include "chore/ActingCommandStateMachine.h"

#include "chore/ActingCommandSequence.h"
#include "chore/ActingPrefs.h"
#include "chore/StyleGuide.h"
#include "chore/StyleGuideMapper.h"
#include "foundation/FloatText.h"
#include "language/ActorAgentMapper.h"
#include "language/LanguageMeta.h"
#include "language/LanguagePrefs.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/HandleMeta.h"
#include "resources/HandleObjectInfo.h"
#include "scene/Agent.h"

#include <cmath>

namespace {

// A guide that is there to load: a missing file is no palette class, not a console line.
StyleGuide* ExistingGuide(const Handle<StyleGuide>& guide)
{
    HandleObjectInfo* entry = guide.GetHandleObjectInfo();
    return entry != nullptr && entry->CanLoad() ? guide.GetObject() : nullptr;
}

// The actor's style guide, or the guide the override map puts in its place when that loads; null
// when neither loads. Words are classified silently, so the map is asked only when the
// preferences name one.
StyleGuide* ActorStyleGuide(const String& actorName)
{
    if (actorName.Empty())
        return nullptr;
    String name = actorName;
    name.Append(".style");
    Handle<StyleGuide> guide(name);
    String mapName;
    if (ActingPrefs::GetString("Style Guide Override Map", mapName)) {
        const Handle<StyleGuide> replacement = StyleGuideMapper::GetOverride(guide);
        if (StyleGuide* found = ExistingGuide(replacement))
            return found;
    }
    return ExistingGuide(guide);
}

// Whether the game's actor-to-agent map has the word as an actor. Asked quietly: a game without a
// map has no actors, and parsing never writes a message.
bool IsActorKey(const String& token)
{
    String mapName;
    if (!LanguagePrefs::GetString("Actor to Agent Map", mapName) || mapName.Empty())
        return false;
    Handle<ActorAgentMapper> map;
    map.SetObjectByName(mapName);
    if (map.GetObjectDescription() != GetMetaClassDescription<ActorAgentMapper>())
        return false;
    const ActorAgentMapper* found = map.GetObject();
    return found != nullptr && found->HasActorKey(token);
}

bool IsNumberWord(const String& token)
{
    if (token == "0" || token == ".0" || token == "0.0")
        return true;
    float value = 0.0f;
    ReadFloatList(token.c_str(), &value, 1);
    return std::fabs(value) > 0.000001f;
}

void SetParam(ActingCommandSequence& sequence, const char* key, const String& value)
{
    sequence.mParams[String(key)] = value;
}

// ---- What entering each state writes ----

void EnterActor(const String& token, ActingCommandSequence& sequence)
{
    sequence.mActorName = token;
    sequence.mActorName.ToUpper();
}

void EnterLook(const String&, ActingCommandSequence& sequence) { sequence.mChannel = ActingCommandSequence::eChannelLook; }
void EnterAct(const String&, ActingCommandSequence& sequence) { sequence.mChannel = ActingCommandSequence::eChannelAct; }
void EnterStop(const String&, ActingCommandSequence& sequence) { sequence.mCommandType = ActingCommandSequence::eStop; }
void EnterPause(const String&, ActingCommandSequence& sequence) { sequence.mCommandType = ActingCommandSequence::ePause; }
void EnterSilent(const String&, ActingCommandSequence& sequence) { sequence.mCommandType = ActingCommandSequence::eSilent; }

void EnterNaturalModifier(const String& token, ActingCommandSequence& sequence)
{
    SetParam(sequence, "natlangmod", token.ToLowerCopy());
}

void EnterPaletteClass(const String& token, ActingCommandSequence& sequence)
{
    sequence.mChannel = ActingCommandSequence::eChannelAct;
    const StyleGuide* guide = ActorStyleGuide(sequence.mActorName);
    const ActingPaletteClass* found = guide != nullptr ? guide->FindPaletteClassByName(token) : nullptr;
    SetParam(sequence, "palclass", found != nullptr ? found->mName : token);
}

void EnterLookTarget(const String& token, ActingCommandSequence& sequence)
{
    String target = token;
    if (IsActorKey(token))
        target.ToUpper();
    SetParam(sequence, "looktarget", target);
}

void EnterPauseTime(const String& token, ActingCommandSequence& sequence) { SetParam(sequence, "pausetime", token); }

void EnterImmediately(const String&, ActingCommandSequence& sequence)
{
    sequence.mCommandType = ActingCommandSequence::ePause;
    SetParam(sequence, "pausetime", String("0"));
}

void EnterLineLength(const String& token, ActingCommandSequence& sequence) { SetParam(sequence, "linelength", token); }

struct StateRow {
    const char* mName;
    bool mbAccepting;
    ActingCommandStateMachine::EnterCallback mpEnter;
};

constexpr StateRow kStates[] = {
    {"START", false, nullptr},
    {"ACTOR", false, &EnterActor},
    {"LOOK", false, &EnterLook},
    {"ACT", false, &EnterAct},
    {"STOP", true, &EnterStop},
    {"PAUSE", true, &EnterPause},
    {"SILENT", true, &EnterSilent},
    {"STOPLOOK", true, &EnterLook},
    {"STOPACT", true, &EnterAct},
    {"LOOKPREPOSITION", false, nullptr},
    {"NATLANGMOD", false, &EnterNaturalModifier},
    {"PALCLASS", true, &EnterPaletteClass},
    {"LOOKTARGET", true, &EnterLookTarget},
    {"MODPALCLASS", true, &EnterPaletteClass},
    {"PAUSETIME", true, &EnterPauseTime},
    {"IMMEDIATELY", true, &EnterImmediately},
    {"LINELENGTH", true, &EnterLineLength},
};

struct TransitionRow {
    const char* mFrom;
    const char* mClass;
    const char* mTo;
};

constexpr TransitionRow kTransitions[] = {
    {"START", "actor", "ACTOR"},
    {"START", "look", "LOOK"},
    {"START", "act", "ACT"},
    {"START", "palclass", "PALCLASS"},
    {"START", "stop", "STOP"},
    {"START", "natlangmod", "NATLANGMOD"},
    {"START", "pause", "PAUSE"},
    {"START", "immediately", "IMMEDIATELY"},
    {"START", "silent", "SILENT"},
    {"PAUSE", "float", "PAUSETIME"},
    {"SILENT", "float", "LINELENGTH"},
    {"ACTOR", "look", "LOOK"},
    {"ACTOR", "act", "ACT"},
    {"ACTOR", "palclass", "PALCLASS"},
    {"ACTOR", "stop", "STOP"},
    {"ACTOR", "natlangmod", "NATLANGMOD"},
    {"LOOK", "preposition", "LOOKPREPOSITION"},
    {"LOOK", "agent", "LOOKTARGET"},
    {"LOOK", "actor", "LOOKTARGET"},
    {"LOOK", "cam", "LOOKTARGET"},
    {"ACT", "natlangmod", "NATLANGMOD"},
    {"ACT", "palclass", "PALCLASS"},
    {"STOP", "look", "STOPLOOK"},
    {"STOP", "act", "STOPACT"},
    {"STOP", "palclass", "PALCLASS"},
    {"STOP", "natlangmod", "NATLANGMOD"},
    {"STOPLOOK", "preposition", "LOOKPREPOSITION"},
    {"STOPLOOK", "agent", "LOOKTARGET"},
    {"STOPLOOK", "actor", "LOOKTARGET"},
    {"STOPLOOK", "cam", "LOOKTARGET"},
    {"STOPACT", "natlangmod", "NATLANGMOD"},
    {"STOPACT", "palclass", "PALCLASS"},
    {"LOOKPREPOSITION", "agent", "LOOKTARGET"},
    {"LOOKPREPOSITION", "actor", "LOOKTARGET"},
    {"LOOKPREPOSITION", "cam", "LOOKTARGET"},
    {"NATLANGMOD", "palclass", "MODPALCLASS"},
};

} // namespace

void ActingCommandStateMachine::AddState(const String& name, bool accepting, EnterCallback callback)
{
    if (mStates.find(name) != mStates.end())
        return;
    State& state = mStates[name];
    state.mName = name;
    state.mbAccepting = accepting;
    state.mpEnterCallback = callback;
}

void ActingCommandStateMachine::AddTransition(const String& from, const String& tokenClass, const String& to)
{
    if (State* state = mStates.FindValue(from))
        state->mTransitions[tokenClass] = to;
}

void ActingCommandStateMachine::Begin(ActingCommandSequence* target)
{
    mpTarget = target;
    mCurrentState = mInitialState;
    const State* start = mStates.FindValue(mInitialState);
    mbAccepting = start != nullptr && start->mbAccepting;
}

bool ActingCommandStateMachine::ProcessToken(const String& token)
{
    State* current = mStates.FindValue(mCurrentState);
    if (current == nullptr || mpTarget == nullptr)
        return false;
    const String tokenClass = mpClassifier != nullptr ? mpClassifier(token, *mpTarget) : token;
    const String* next = current->mTransitions.FindValue(tokenClass);
    if (next == nullptr)
        return false;
    State* target = mStates.FindValue(*next);
    if (target == nullptr)
        return false;
    mCurrentState = target->mName;
    mbAccepting = target->mbAccepting;
    if (target->mpEnterCallback != nullptr)
        target->mpEnterCallback(token, *mpTarget);
    return true;
}

ActingCommandStateMachine& GetActingCommandStateMachine()
{
    static ActingCommandStateMachine sMachine;
    static bool sbBuilt = false;
    if (!sbBuilt) {
        sbBuilt = true;
        for (const StateRow& row : kStates)
            sMachine.AddState(String(row.mName), row.mbAccepting, row.mpEnter);
        for (const TransitionRow& row : kTransitions)
            sMachine.AddTransition(String(row.mFrom), String(row.mClass), String(row.mTo));
        sMachine.mInitialState = "START";
        sMachine.mCurrentState = sMachine.mInitialState;
        sMachine.mpClassifier = &ClassifyActingToken;
    }
    return sMachine;
}

String ClassifyActingToken(const String& token, ActingCommandSequence& sequence)
{
    if (IsActorKey(token))
        return String("actor");
    if (Agent::FindAgent(token.View()))
        return String("agent");
    if (token.EqualsNoCase("look") || token.EqualsNoCase("looking"))
        return String("look");
    if (token.EqualsNoCase("act") || token.EqualsNoCase("acting"))
        return String("act");
    if (token.EqualsNoCase("stop"))
        return String("stop");
    if (token.EqualsNoCase("s"))
        return String("silent");
    if (token.EqualsNoCase("slightly") || token.EqualsNoCase("very"))
        return String("natlangmod");
    if (token.EqualsNoCase("at") || token.EqualsNoCase("towards") || token.EqualsNoCase("in") ||
        token.EqualsNoCase("on"))
        return String("preposition");
    if (IsNumberWord(token))
        return String("float");
    if (const StyleGuide* guide = ActorStyleGuide(sequence.mActorName)) {
        if (guide->FindPaletteClassByName(token) != nullptr)
            return String("palclass");
    }
    return token;
}
