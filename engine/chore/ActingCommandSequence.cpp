#include "chore/ActingCommandSequence.h"

#include "chore/ActingCommandStateMachine.h"
#include "foundation/MapText.h"

#include <vector>

namespace {

bool IsSeparator(char c) { return c == ' ' || c == ','; }

// Names run to a few words. Every pending phrase is offered again with each later word, so a long
// text of words that fit nowhere would cost the square of its length; the oldest phrase goes
// once this many wait.
constexpr size_t kMaxPendingPhrases = 16;

} // namespace

ActingCommandSequence::ActingCommandSequence(const String& text, const String& actorName)
{
    Parse(text, actorName);
}

bool ActingCommandSequence::Parse(const String& text, const String& actorName)
{
    mActorName = actorName;
    ActingCommandStateMachine& machine = GetActingCommandStateMachine();
    machine.Begin(this);

    // Words are read straight out of the text, so a text of any length is read whole and nothing
    // is copied but the word at hand. Words that fit nowhere wait as pending phrases: a name of
    // several words is found when its words follow each other.
    std::vector<String>& pending = machine.mPending;
    pending.clear();
    String word;
    const char* const chars = text.Data();
    const uint32_t length = text.Length();
    uint32_t at = 0;
    while (at < length) {
        while (at < length && IsSeparator(chars[at]))
            ++at;
        const uint32_t start = at;
        while (at < length && !IsSeparator(chars[at]))
            ++at;
        if (at == start)
            break;
        word.AssignChars(chars + start, at - start);
        if (machine.ProcessToken(word)) {
            pending.clear();
            continue;
        }
        bool joined = false;
        for (String& phrase : pending) {
            phrase.Append(' ');
            phrase.Append(word);
            if (machine.ProcessToken(phrase)) {
                joined = true;
                break;
            }
        }
        if (joined)
            pending.clear();
        else {
            if (pending.size() == kMaxPendingPhrases)
                pending.erase(pending.begin());
            pending.push_back(word);
        }
    }
    mbParsed = machine.IsAccepting();
    machine.mpTarget = nullptr;
    // The game's objects are not held past the parse.
    machine.mLookups.Reset();
    return mbParsed;
}

int ActingCommandSequence::ParseChannel(const String& command, const String& speaker)
{
    ActingCommandSequence sequence;
    sequence.Parse(command, speaker);
    return int(sequence.mChannel);
}

bool ActingCommandSequence::ParseSilentLineLength(const String& command, const String& speaker, float& seconds)
{
    ActingCommandSequence sequence;
    if (!sequence.Parse(command, speaker) || sequence.mCommandType != eSilent)
        return false;
    seconds = 0.0f;
    MapText::GetFloat(sequence.mParams, String("linelength"), seconds);
    return true;
}
