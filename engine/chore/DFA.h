#pragma once
// A deterministic text automaton: named states, each with a table from input word to the name of
// the next state, a one-byte flag and a pointer-sized value that its owner gives it. The acting
// commands' word parser walks one.

#include "foundation/Map.h"
#include "foundation/String.h"
#include "meta/MetaType.h"

#include <cstdint>

template <class T>
class DFA;

template <>
class DFA<String> {
public:
    // Transitions by input word; the name, flag and value are set when the state is added.
    template <class U>
    class State : public Map<U, U> {
    public:
        State() = default;
        State(const State&) = default;
        State& operator=(const State&) = default;

        U mName;
        uint8_t mFlag = 0;
        uintptr_t mValue = 0;
    };

    // The state of that name, made or refreshed with the flag and value.
    State<String>& AddState(const String& name, uint8_t flag, uintptr_t value);
    // False when either state is missing.
    bool AddTransition(const String& from, const String& word, const String& to);
    State<String>* FindState(const String& name);
    // The state reached from start over the words in order; null when a word has no transition or
    // leads to no state.
    State<String>* Walk(const String& start, const String* words, int count);

    Map<String, State<String>> mStates;
    String mStartState;
    String mCurrentState;
    int32_t mStateCount = 0;
    int32_t mTransitionCount = 0;
    int32_t mWalkCount = 0;
};

template <>
struct MetaType<DFA<String>::State<String>> {
    static const char* TypeInfoName() { return "class DFA<class String>::State<class String>"; }
};
