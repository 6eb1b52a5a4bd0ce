#pragma once
// The grammar of acting commands: a fixed finite-state machine over words, built once on first
// use. Each word is classified (an actor, an agent, a keyword, a number, a palette class of the
// actor's style guide, else the word itself) and the class picks the transition; entering a state
// writes its part of the command into the sequence being parsed.

#include "foundation/Map.h"
#include "foundation/String.h"
#include "resources/HandleBase.h"

#include <cstdint>
#include <string_view>
#include <vector>

class ActingCommandSequence;
class ActorAgentMapper;
class PropertySet;
class StyleGuide;

class ActingCommandStateMachine {
public:
    // Called with the word that led into the state (as written) and the sequence being filled.
    using EnterCallback = void (*)(const String& token, ActingCommandSequence& sequence);
    using Classifier = String (*)(const String& token, ActingCommandSequence& sequence);
    // The same without making a String: a class name of static storage or a view of the token.
    struct Lookups;
    using ViewClassifier = std::string_view (*)(const String& token, ActingCommandSequence& sequence, Lookups& lookups);

    struct State {
        // Token class to state name, case counts. Edit it through AddTransition, which keeps the
        // edges below in step.
        Map<String, String> mTransitions;
        String mName;
        bool mbAccepting = false;
        EnterCallback mpEnterCallback = nullptr;

        // mTransitions as a short list that a word is matched against without a String made for
        // its class; the target is found on first use (states are never removed).
        struct Edge {
            String mClass;
            String mTo;
            State* mpTo = nullptr;
        };
        std::vector<Edge> mEdges;
    };

    // Where a name led in the object cache, kept from one parse to the next while the cache's
    // names are unchanged (ObjCacheChangeCount); each parse still takes the object from the entry.
    struct RememberedEntry {
        bool mbKnown = false;
        uint64_t mChanges = 0;
        String mName;
        HandleObjectInfo* mpEntry = nullptr;  // null when the name led nowhere
    };

    // What a parse looks up about the game (the actor map, the speaker's style guide): asked for
    // once per parse instead of once per word; nothing a parse does can change them.
    struct Lookups {
        bool mbPrefsLooked = false;
        PropertySet* mpPrefs = nullptr;
        HandleBase mPrefsHandle;
        bool mbActorMapLooked = false;
        const ActorAgentMapper* mpActorMap = nullptr;
        HandleBase mActorMapHandle;  // keeps the map while the parse uses it
        bool mbGuideLooked = false;  // for the actor mGuideEntry names
        const StyleGuide* mpGuide = nullptr;
        HandleBase mGuideHandle;

        // Kept across parses: the preferences' entry, the actor map's and the speaker's guide's.
        RememberedEntry mPrefsEntry;
        RememberedEntry mActorMapEntry;
        RememberedEntry mGuideEntry;

        // Forgets what this parse looked up and lets go of the objects (not of the entries kept
        // across parses, which hold nothing).
        void Reset();
    };

    ActingCommandStateMachine() = default;
    // Its states point at each other.
    ActingCommandStateMachine(const ActingCommandStateMachine&) = delete;
    ActingCommandStateMachine& operator=(const ActingCommandStateMachine&) = delete;

    // A state of that name is kept as it is.
    void AddState(const String& name, bool accepting, EnterCallback callback);
    // Replaces an earlier transition of the same class out of the state.
    void AddTransition(const String& from, const String& tokenClass, const String& to);
    // True when the token moved the machine; a refused token changes nothing.
    bool ProcessToken(const String& token);

    // Points the machine at the sequence and puts it back in its initial state.
    void Begin(ActingCommandSequence* target);
    bool IsAccepting() const { return mbAccepting; }
    const String& GetCurrentStateName() const { return mpCurrent != nullptr ? mpCurrent->mName : mCurrentState; }
    int GetStateCount() const { return int(mStates.size()); }
    const State* FindState(const String& name) const { return const_cast<Map<String, State>&>(mStates).FindValue(name); }

    Map<String, State> mStates;
    String mCurrentState;  // the state a parse began in; GetCurrentStateName follows the parse
    String mInitialState = "START";
    bool mbAccepting = false;
    ActingCommandSequence* mpTarget = nullptr;
    Classifier mpClassifier = nullptr;
    ViewClassifier mpViewClassifier = nullptr;  // used before mpClassifier when set
    Lookups mLookups;                           // of the parse under way
    std::vector<String> mPending;               // the parse's pending phrases, storage kept

private:
    // Follows the transition of the token's class out of the current state, if there is one.
    bool ProcessClass(const String& token, std::string_view tokenClass);

    State* mpCurrent = nullptr;  // where the parse is; null until a state of mCurrentState's name is found
    State* mpInitial = nullptr;  // the state named mInitialState, when found
};

// The machine, built on the first call with its states, then its transitions, in their fixed order.
ActingCommandStateMachine& GetActingCommandStateMachine();

// The token class of a word or phrase: "actor", "agent", "look", "act", "stop", "silent",
// "natlangmod", "preposition", "float", "palclass", else the token itself.
String ClassifyActingToken(const String& token, ActingCommandSequence& sequence);
// The same as a view (of a class name of static storage, or of the token itself), with the
// lookups of the parse under way.
std::string_view ClassifyActingTokenView(const String& token, ActingCommandSequence& sequence,
                                         ActingCommandStateMachine::Lookups& lookups);
