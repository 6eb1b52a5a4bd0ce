/*
 * Builds and walks an automaton whose transitions hold the target's name, so each step of Walk
 * looks up the word in the state and then the name in mStates. Both states must exist before
 * AddTransition links them. Adding a state again replaces its flag and value but keeps its
 * transitions.
 */
#include "chore/DFA.h"

#include "meta/MetaTypeRegistration.h"

DFA<String>::State<String>& DFA<String>::AddState(const String& name, uint8_t flag, uintptr_t value)
{
    auto [it, added] = mStates.try_emplace(name);
    if (added)
        ++mStateCount;
    it->second.mName = name;
    it->second.mFlag = flag;
    it->second.mValue = value;
    return it->second;
}

bool DFA<String>::AddTransition(const String& from, const String& word, const String& to)
{
    State<String>* state = FindState(from);
    if (state == nullptr || FindState(to) == nullptr)
        return false;
    (*state)[word] = to;
    // Counts successful calls, not distinct words: giving a word a new target overwrites the old
    // one and still adds one.
    ++mTransitionCount;
    return true;
}

DFA<String>::State<String>* DFA<String>::FindState(const String& name)
{
    return mStates.FindValue(name);
}

DFA<String>::State<String>* DFA<String>::Walk(const String& start, const String* words, int count)
{
    ++mWalkCount;
    State<String>* state = FindState(start);
    for (int i = 0; state != nullptr && i < count; ++i) {
        const String* next = state->FindValue(words[i]);
        state = next != nullptr ? FindState(*next) : nullptr;
    }
    mCurrentState = state != nullptr ? state->mName : String();
    return state;
}

namespace {

void RegisterAutomatonTypes()
{
    GetMetaClassDescription<DFA<String>::State<String>>();
}

MetaTypeRegistration sAutomatonTypes(MetaTypeGroup::Further, &RegisterAutomatonTypes);

} // namespace
