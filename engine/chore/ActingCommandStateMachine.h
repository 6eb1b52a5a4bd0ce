#pragma once
// The grammar of acting commands: a fixed finite-state machine over words, built once on first
// use. Each word is classified (an actor, an agent, a keyword, a number, a palette class of the
// actor's style guide, else the word itself) and the class picks the transition; entering a state
// writes its part of the command into the sequence being parsed.

#include "foundation/Map.h"
#include "foundation/String.h"

#include <string_view>

class ActingCommandSequence;

class ActingCommandStateMachine {
public:
    // Called with the word that led into the state (as written) and the sequence being filled.
    using EnterCallback = void (*)(const String& token, ActingCommandSequence& sequence);
    using Classifier = String (*)(const String& token, ActingCommandSequence& sequence);

    struct State {
        Map<String, String> mTransitions;  // token class to state name, case counts
        String mName;
        bool mbAccepting = false;
        EnterCallback mpEnterCallback = nullptr;
    };

    // A state of that name is kept as it is.
    void AddState(const String& name, bool accepting, EnterCallback callback);
    // Replaces an earlier transition of the same class out of the state.
    void AddTransition(const String& from, const String& tokenClass, const String& to);
    // True when the token moved the machine; a refused token changes nothing.
    bool ProcessToken(const String& token);

    // Points the machine at the sequence and puts it back in its initial state.
    void Begin(ActingCommandSequence* target);
    bool IsAccepting() const { return mbAccepting; }
    const String& GetCurrentStateName() const { return mCurrentState; }
    int GetStateCount() const { return int(mStates.size()); }
    const State* FindState(const String& name) const { return const_cast<Map<String, State>&>(mStates).FindValue(name); }

    Map<String, State> mStates;
    String mCurrentState;
    String mInitialState = "START";
    bool mbAccepting = false;
    ActingCommandSequence* mpTarget = nullptr;
    Classifier mpClassifier = nullptr;
};

// The machine, built on the first call with its states, then its transitions, in their fixed order.
ActingCommandStateMachine& GetActingCommandStateMachine();

// The token class of a word or phrase: "actor", "agent", "look", "act", "stop", "silent",
// "natlangmod", "preposition", "float", "palclass", else the token itself.
String ClassifyActingToken(const String& token, ActingCommandSequence& sequence);
