/*
 * Reads an acting command word by word with a state machine built from two tables. A token is
 * given a class, the class picks an edge out of the current state, and the enter callback of the
 * state it leads to writes into the sequence being filled. Begin has to come first, as it sets
 * that sequence and the initial state. The game's preferences, actor map and style guide are
 * looked up when a word first needs them and held for one parse; the remembered cache entries
 * outlast it and are checked against the cache's change count.
 */
#include "chore/ActingCommandStateMachine.h"

#include "chore/ActingCommandSequence.h"
#include "chore/StyleGuide.h"
#include "chore/StyleGuideMapper.h"
#include "foundation/FloatText.h"
#include "language/ActorAgentMapper.h"
#include "language/LanguageMeta.h"
#include "language/LanguagePrefs.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/HandleMeta.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheChanges.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

using Lookups = ActingCommandStateMachine::Lookups;
using RememberedEntry = ActingCommandStateMachine::RememberedEntry;

// The names compared here (states, classes, actors) run to a few letters: eight bytes at a time
// and then a short loop are quicker than a call out to compare bytes.
bool SameText(std::string_view a, std::string_view b)
{
    const size_t n = a.size();
    if (n != b.size())
        return false;
    size_t i = 0;
    // For 11 letters this loop compares bytes 0 to 7 and the next one bytes 8 to 10. The bound
    // keeps the eight-byte reads inside both texts, and memcpy is used because the texts need not
    // be aligned.
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y)
            return false;
    }
    for (; i < n; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

const String kNoName;

ActingCommandStateMachine* gMachine = nullptr;  // once built

// The entry the name led to when the cache's names have not changed since, else what `find`
// answers now (a handle). Only entries the cache holds (or the placeholder) are kept: the cache
// keeps them alive until it takes them out, which changes the count.
template <class Find>
HandleObjectInfo* Remembered(RememberedEntry& memo, const String& name, Find&& find)
{
    if (memo.mbKnown && memo.mChanges == ObjCacheChangeCount() && SameText(memo.mName, name))
        return memo.mpEntry;
    const HandleBase found = find();
    HandleObjectInfo* entry = found.GetHandleObjectInfo();
    // A null answer is remembered as well, so a name that leads nowhere is not searched for again
    // until the cache changes.
    memo.mbKnown = entry == nullptr || entry->HasFlag(HandleObjectInfo::eHeldByCache) ||
                   entry == HandleBase::sPlaceholder.GetHandleObjectInfo();
    // Read after the search, so a change of the count made by the search itself does not make the
    // memo stale at once.
    memo.mChanges = ObjCacheChangeCount();
    memo.mName = name;
    memo.mpEntry = entry;
    return entry;
}

// The game's preferences ("prefs.prop"), which both the language and the acting settings read.
PropertySet* Prefs(Lookups& lookups)
{
    if (!lookups.mbPrefsLooked) {
        // Set before the search, so preferences that cannot be found are asked for once in a parse
        // and not again for each word; mpPrefs then stays null.
        lookups.mbPrefsLooked = true;
        HandleObjectInfo* entry =
            Remembered(lookups.mPrefsEntry, kNoName, [] { return HandleBase(LanguagePrefs::GetPrefs()); });
        if (entry != nullptr) {
            const Handle<PropertySet> prefs(entry);
            lookups.mpPrefs = prefs.GetObject();
            // The handle is kept beside the raw pointer for the length of the parse; Reset clears
            // the two together.
            if (lookups.mpPrefs != nullptr)
                lookups.mPrefsHandle = prefs;
        }
    }
    return lookups.mpPrefs;
}

bool PrefsString(Lookups& lookups, const Symbol& key, String& out)
{
    // False both when there are no preferences and when they lack the key.
    PropertySet* prefs = Prefs(lookups);
    return prefs != nullptr && prefs->GetKeyValue(key, out);
}

const Symbol& OverrideMapKey()
{
    static const Symbol sKey("Style Guide Override Map");
    return sKey;
}

const Symbol& ActorMapKey()
{
    static const Symbol sKey("Actor to Agent Map");
    return sKey;
}

// A guide that is there to load: a missing file is no palette class, not a console line.
StyleGuide* ExistingGuide(const Handle<StyleGuide>& guide, HandleBase& keep)
{
    HandleObjectInfo* entry = guide.GetHandleObjectInfo();
    StyleGuide* found = entry != nullptr && entry->CanLoad() ? guide.GetObject() : nullptr;
    // The handle is passed out only along with an object. When the guide does not load, keep is
    // left as the caller had it.
    if (found != nullptr)
        keep = guide;
    return found;
}

// The actor's style guide, or the guide the override map puts in its place when that loads; null
// when neither loads. Words are classified silently, so the map is asked only when the
// preferences name one.
const StyleGuide* FindActorStyleGuide(const String& actorName, Lookups& lookups, HandleBase& keep)
{
    if (actorName.Empty())
        return nullptr;
    // The file name is put together only when the memo does not answer: the actor BORIS leads to
    // "BORIS.style". The memo itself goes by the actor's name.
    const Handle<StyleGuide> guide(Remembered(lookups.mGuideEntry, actorName, [&] {
        String name = actorName;
        name.Append(".style");
        return HandleBase(Handle<StyleGuide>(name));
    }));
    String mapName;
    // Only the presence of the preference counts here; the name read is not used, as the mapper
    // finds the replacement from the guide.
    if (PrefsString(lookups, OverrideMapKey(), mapName)) {
        const Handle<StyleGuide> replacement = StyleGuideMapper::GetOverride(guide);
        // A replacement that does not load falls through to the actor's own guide below.
        if (StyleGuide* found = ExistingGuide(replacement, keep))
            return found;
    }
    return ExistingGuide(guide, keep);
}

const StyleGuide* ActorStyleGuide(const String& actorName, Lookups& lookups)
{
    // No actor, no guide; else the remembered name is the actor whose guide this parse holds.
    if (actorName.Empty())
        return nullptr;
    // The actor can change in the middle of a text, when EnterActor writes a new name, and the
    // guide must follow. The comparison respects case, so "Boris" and "BORIS" are looked up
    // separately.
    if (!lookups.mbGuideLooked || !SameText(lookups.mGuideEntry.mName, actorName)) {
        lookups.mbGuideLooked = true;
        // The former guide is let go first, because the search leaves the handle untouched when
        // nothing loads, and it would then still hold the previous actor's guide.
        lookups.mGuideHandle.Detach();
        lookups.mpGuide = FindActorStyleGuide(actorName, lookups, lookups.mGuideHandle);
    }
    return lookups.mpGuide;
}

// The game's actor-to-agent map, looked up quietly: a game without a map has no actors, and
// parsing never writes a message.
const ActorAgentMapper* FindActorMap(Lookups& lookups, HandleBase& keep)
{
    String mapName;
    if (!PrefsString(lookups, ActorMapKey(), mapName) || mapName.Empty())
        return nullptr;
    const Handle<ActorAgentMapper> map(Remembered(lookups.mActorMapEntry, mapName, [&] {
        Handle<ActorAgentMapper> named;
        named.SetObjectByName(mapName);
        return HandleBase(named);
    }));
    // The preference may name a resource of another type, so the type is checked before the object
    // is taken as a map.
    if (map.GetObjectDescription() != GetMetaClassDescription<ActorAgentMapper>())
        return nullptr;
    const ActorAgentMapper* found = map.GetObject();
    if (found != nullptr)
        keep = map;
    return found;
}

bool IsActorKey(const String& token, Lookups& lookups)
{
    if (!lookups.mbActorMapLooked) {
        // Set before the search, so a game without a map is asked once in a parse; every later
        // word then gets false from the null pointer.
        lookups.mbActorMapLooked = true;
        lookups.mpActorMap = FindActorMap(lookups, lookups.mActorMapHandle);
    }
    return lookups.mpActorMap != nullptr && lookups.mpActorMap->HasActorKey(token);
}

// The lookups of the parse that fills this sequence, or null outside one.
Lookups* ParseLookups(const ActingCommandSequence& sequence)
{
    // Before the machine is built no parse can be under way.
    ActingCommandStateMachine* machine = gMachine;
    // Compared by address: a sequence other than the one being parsed gets null, and so lookups of
    // its own. Parse sets mpTarget back to null when it ends.
    return machine != nullptr && machine->mpTarget == &sequence ? &machine->mLookups : nullptr;
}

// Runs the work with the parse's lookups, or with a set of its own outside a parse.
template <class Work>
auto WithLookups(const ActingCommandSequence& sequence, Work&& work)
{
    if (Lookups* lookups = ParseLookups(sequence))
        return work(*lookups);
    Lookups own;
    return work(own);
}

bool IsSpaceChar(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsNumberWord(const String& token)
{
    // The test at the end takes a result near 0 as no number, so zero itself has to be known by
    // its text, in these three spellings.
    const std::string_view word = token.View();
    if (word == "0" || word == ".0" || word == "0.0")
        return true;
    // Only a digit, a point, a sign, a space or the "inf" of infinity can start a number other
    // than 0: most words need no reading at all.
    const char first = token[0];
    if (!((first >= '0' && first <= '9') || first == '.' || first == '+' || first == '-' || first == 'i' ||
          first == 'I' || IsSpaceChar(first)))
        return false;
    float value = 0.0f;
    ReadFloatList(token.c_str(), &value, 1);
    // Both signs count: "-2" passes, while "0.0000005" lies below the limit and is not taken as a
    // number.
    return std::fabs(value) > 0.000001f;
}

void SetParam(ActingCommandSequence& sequence, const String& key, String value)
{
    // A later value replaces the earlier one under the same key, so a sequence that parses several
    // texts holds the last one written.
    sequence.mParams.insert_or_assign(key, std::move(value));
}

const String kNaturalModifierKey("natlangmod");
const String kPaletteClassKey("palclass");
const String kLookTargetKey("looktarget");
const String kPauseTimeKey("pausetime");
const String kLineLengthKey("linelength");

// ---- What entering each state writes ----

void EnterActor(const String& token, ActingCommandSequence& sequence)
{
    // Classify reads this name for the words that follow, so from here on palette classes come
    // from this actor's style guide.
    sequence.mActorName = token;
    sequence.mActorName.ToUpper();
}

// LOOK and STOPLOOK share this callback, which leaves the command type alone. "stop looking" first
// sets eStop and then the look channel, and so ends as a stop of that channel alone.
void EnterLook(const String&, ActingCommandSequence& sequence) { sequence.mChannel = ActingCommandSequence::eChannelLook; }
void EnterAct(const String&, ActingCommandSequence& sequence) { sequence.mChannel = ActingCommandSequence::eChannelAct; }
void EnterStop(const String&, ActingCommandSequence& sequence) { sequence.mCommandType = ActingCommandSequence::eStop; }
void EnterPause(const String&, ActingCommandSequence& sequence) { sequence.mCommandType = ActingCommandSequence::ePause; }
void EnterSilent(const String&, ActingCommandSequence& sequence) { sequence.mCommandType = ActingCommandSequence::eSilent; }

void EnterNaturalModifier(const String& token, ActingCommandSequence& sequence)
{
    SetParam(sequence, kNaturalModifierKey, token.ToLowerCopy());
}

void EnterPaletteClass(const String& token, ActingCommandSequence& sequence)
{
    // A palette class implies the act channel, so the word "act" may be left out before it.
    sequence.mChannel = ActingCommandSequence::eChannelAct;
    const StyleGuide* guide =
        WithLookups(sequence, [&](Lookups& lookups) { return ActorStyleGuide(sequence.mActorName, lookups); });
    const ActingPaletteClass* found = guide != nullptr ? guide->FindPaletteClassByName(token) : nullptr;
    // The guide's own spelling of the name is stored when the guide knows it, else the token as
    // written.
    SetParam(sequence, kPaletteClassKey, found != nullptr ? found->mName : token);
}

void EnterLookTarget(const String& token, ActingCommandSequence& sequence)
{
    // Actor names are stored in upper case, as EnterActor does; agents and "cam" keep the spelling
    // of the text.
    String target = token;
    if (WithLookups(sequence, [&](Lookups& lookups) { return IsActorKey(token, lookups); }))
        target.ToUpper();
    SetParam(sequence, kLookTargetKey, std::move(target));
}

void EnterPauseTime(const String& token, ActingCommandSequence& sequence) { SetParam(sequence, kPauseTimeKey, token); }

void EnterImmediately(const String&, ActingCommandSequence& sequence)
{
    // Stored as an ordinary pause of 0 seconds, so whoever reads the sequence meets no further
    // command type.
    sequence.mCommandType = ActingCommandSequence::ePause;
    SetParam(sequence, kPauseTimeKey, String("0"));
}

void EnterLineLength(const String& token, ActingCommandSequence& sequence) { SetParam(sequence, kLineLengthKey, token); }

// A state's name, whether a text may end in it, and what entering it writes; the callback is null
// where nothing is written.
struct StateRow {
    const char* mName;
    bool mbAccepting;
    ActingCommandStateMachine::EnterCallback mpEnter;
};

// A text that stops in a state marked false fails to parse, yet its callbacks have already
// written: "look" alone sets the look channel and is still not accepted.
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

// The ways from state to state by token class; a pair without a row rejects the token. With Boris
// in the actor map, "look at Boris" goes from START by "look" to LOOK, by "preposition" to
// LOOKPREPOSITION and by "actor" to LOOKTARGET, which accepts. States without a row of their own,
// such as PALCLASS or PAUSETIME, take no further word.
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

void ActingCommandStateMachine::Lookups::Reset()
{
    // Groups that were not asked for in this parse are skipped. The remembered entries are left
    // alone on purpose: they carry their own change count and spare the next parse the search.
    if (mbPrefsLooked) {
        mbPrefsLooked = false;
        mpPrefs = nullptr;
        mPrefsHandle.Detach();
    }
    if (mbActorMapLooked) {
        mbActorMapLooked = false;
        mpActorMap = nullptr;
        mActorMapHandle.Detach();
    }
    if (mbGuideLooked) {
        mbGuideLooked = false;
        mpGuide = nullptr;
        mGuideHandle.Detach();
    }
}

void ActingCommandStateMachine::AddState(const String& name, bool accepting, EnterCallback callback)
{
    // The first definition of a name stands; a second one is ignored.
    if (mStates.find(name) != mStates.end())
        return;
    // The machine keeps raw pointers to these map values (mpInitial, mpCurrent and the edges'
    // mpTo), so states must stay where they are once a parse has begun.
    State& state = mStates[name];
    state.mName = name;
    state.mbAccepting = accepting;
    state.mpEnterCallback = callback;
}

void ActingCommandStateMachine::AddTransition(const String& from, const String& tokenClass, const String& to)
{
    // The state left must exist already, or the transition is dropped. The state reached is not
    // checked, because ProcessClass looks it up on first use.
    State* state = mStates.FindValue(from);
    if (state == nullptr)
        return;
    // A transition is stored twice, in the map and in the edge list. ProcessClass walks the list
    // alone, so a change made only to the map would have no effect on parsing.
    state->mTransitions[tokenClass] = to;
    for (State::Edge& edge : state->mEdges) {
        if (edge.mClass == tokenClass) {
            edge.mTo = to;
            // Forgets the resolved state, so the next use finds the new one by name.
            edge.mpTo = nullptr;
            return;
        }
    }
    state->mEdges.push_back(State::Edge{tokenClass, to, nullptr});
}

void ActingCommandStateMachine::Begin(ActingCommandSequence* target)
{
    mpTarget = target;
    mLookups.Reset();
    // The initial state is searched for again only when its name has changed since the last parse.
    if (mpInitial == nullptr || !SameText(mpInitial->mName, mInitialState))
        mpInitial = mStates.FindValue(mInitialState);
    if (!SameText(mCurrentState, mInitialState))
        mCurrentState = mInitialState;
    mpCurrent = mpInitial;
    mbAccepting = mpInitial != nullptr && mpInitial->mbAccepting;
}

bool ActingCommandStateMachine::ProcessToken(const String& token)
{
    // During a parse the pointer tells the current state. The name is a fallback for when no
    // pointer is set, and ProcessClass does not update it.
    if (mpCurrent == nullptr)
        mpCurrent = mStates.FindValue(mCurrentState);
    State* current = mpCurrent;
    if (current == nullptr || mpTarget == nullptr)
        return false;
    std::string_view tokenClass;
    // The view classifier takes precedence, as it works with the parse's lookups and makes no
    // String. With no classifier at all, the token is its own class.
    if (mpViewClassifier != nullptr)
        tokenClass = mpViewClassifier(token, *mpTarget, mLookups);
    else if (mpClassifier == nullptr)
        tokenClass = token.View();
    else
        return ProcessClass(token, mpClassifier(token, *mpTarget));
    return ProcessClass(token, tokenClass);
}

// Takes the edge for the class, if there is one. The caller must have made sure that mpCurrent and
// mpTarget are set. On false, neither the state nor the sequence has changed, which is what lets
// Parse offer the same word again as part of a longer phrase.
bool ActingCommandStateMachine::ProcessClass(const String& token, std::string_view tokenClass)
{
    State* current = mpCurrent;
    State::Edge* edge = nullptr;
    const size_t length = tokenClass.size();
    for (State::Edge& candidate : current->mEdges) {
        if (candidate.mClass.Length() == length && SameText(candidate.mClass, tokenClass)) {
            edge = &candidate;
            break;
        }
    }
    if (edge == nullptr)
        return false;
    // The state is found by name the first time the edge is taken and kept in the edge for later
    // parses.
    if (edge->mpTo == nullptr)
        edge->mpTo = mStates.FindValue(edge->mTo);
    State* target = edge->mpTo;
    if (target == nullptr)
        return false;
    mpCurrent = target;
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
        // States go in before transitions, because AddTransition drops one whose starting state is
        // unknown.
        for (const StateRow& row : kStates)
            sMachine.AddState(String(row.mName), row.mbAccepting, row.mpEnter);
        for (const TransitionRow& row : kTransitions)
            sMachine.AddTransition(String(row.mFrom), String(row.mClass), String(row.mTo));
        sMachine.mInitialState = "START";
        sMachine.mCurrentState = sMachine.mInitialState;
        sMachine.mpClassifier = &ClassifyActingToken;
        sMachine.mpViewClassifier = &ClassifyActingTokenView;
        // Set last, so ParseLookups does not see a machine that is still being built.
        gMachine = &sMachine;
    }
    return sMachine;
}

namespace {

// The class of a keyword of the grammar in any case, or empty.
std::string_view KeywordClass(const String& token)
{
    // The longest keyword has eight letters.
    char lower[8];
    const uint32_t n = token.Length();
    // Longer words cannot be keywords and would overrun the buffer; "slightly" just fills it.
    if (n == 0 || n > sizeof(lower))
        return {};
    const char* chars = token.Data();
    // Lowers the letters A to Z and leaves other bytes as they are. No terminator is written, so
    // the view below carries the length.
    for (uint32_t i = 0; i < n; ++i)
        lower[i] = chars[i] >= 'A' && chars[i] <= 'Z' ? char(chars[i] - 'A' + 'a') : chars[i];
    const std::string_view word(lower, n);
    // The length narrows the choice to a few comparisons: "At" has two letters, becomes "at" and
    // gives "preposition". The views returned are of literals and outlive the local buffer.
    switch (n) {
    case 1:
        return word == "s" ? "silent" : std::string_view();
    case 2:
        return word == "at" || word == "in" || word == "on" ? "preposition" : std::string_view();
    case 3:
        return word == "act" ? "act" : std::string_view();
    case 4:
        if (word == "look")
            return "look";
        if (word == "stop")
            return "stop";
        return word == "very" ? "natlangmod" : std::string_view();
    case 6:
        return word == "acting" ? "act" : std::string_view();
    case 7:
        if (word == "looking")
            return "look";
        return word == "towards" ? "preposition" : std::string_view();
    case 8:
        return word == "slightly" ? "natlangmod" : std::string_view();
    default:
        return {};
    }
}

std::string_view Classify(const String& token, ActingCommandSequence& sequence, Lookups& lookups)
{
    // The first match wins, so the order decides: an actor or agent that bears a keyword's name is
    // taken as the actor or agent, and a number is not looked for among the palette classes.
    if (IsActorKey(token, lookups))
        return "actor";
    if (Agent::FindAgent(token.View()))
        return "agent";
    const std::string_view keyword = KeywordClass(token);
    if (!keyword.empty())
        return keyword;
    if (IsNumberWord(token))
        return "float";
    if (const StyleGuide* guide = ActorStyleGuide(sequence.mActorName, lookups)) {
        if (guide->FindPaletteClassByName(token) != nullptr)
            return "palclass";
    }
    // The word stands as its own class. "pause", "immediately" and "cam" meet their rows in the
    // table this way, in lower case only, as do words that no row knows and ProcessClass rejects.
    // The view points into the token and is good only while the token lives.
    return token.View();
}

} // namespace

std::string_view ClassifyActingTokenView(const String& token, ActingCommandSequence& sequence, Lookups& lookups)
{
    return Classify(token, sequence, lookups);
}

String ClassifyActingToken(const String& token, ActingCommandSequence& sequence)
{
    // Gives the same class as a String of its own, which does not depend on the token's life.
    // Outside a parse the lookups are made afresh for this one call.
    return WithLookups(sequence, [&](Lookups& lookups) { return String(Classify(token, sequence, lookups)); });
}
