#pragma once
// What the scripted-dialog elements need from parts of the engine that are not built yet: the
// condition rules they hold, the acting-command parser that reads the commands written in line
// texts, and the item instances that decide whether an item can play. Every entry is empty until
// its owner installs it; the elements then do the least that is sound: no rule can be made (an
// element asked for one gets null, a stored rule fails to read), every rule's conditions hold, no
// rule acts, no command parses, and an item is available when its own rule holds.

#include "foundation/String.h"

#include "foundation/Seam.h"

class DialogItem;
class MetaClassDescription;
class Rule;

// What the parser left in its parse record for one command.
struct ActingCommandParse {
    // 0 an ACT command, 1 a LOOK command, anything else neither.
    int mMode = 3;
    // 1 STOP, 2 a pause (PAUSE, IMMEDIATELY), 0 anything else.
    int mKind = 0;
    // The "pausetime" parameter when the command gave one.
    bool mbHasPauseTime = false;
    float mPauseTime = 0.0f;
};

struct DialogElementSeams {
    // The rule type's description: its New and Delete make and free rules, operation 20 stores them.
    Seam<MetaClassDescription*()> GetRuleDescription;
    Seam<bool(const Rule& rule)> IsRuleEmpty;
    Seam<void(Rule& to, const Rule& from)> AssignRule;
    // A new element rule: flag value 4 and the game-logic property set as its logic set.
    Seam<void(Rule& rule)> PrepareElementRule;
    Seam<bool(Rule& rule)> TestRuleConditions;
    Seam<void(Rule& rule)> PerformRuleActions;
    Seam<void(Rule& rule, const String& name)> SetRuleName;
    // Parses one command for its speaker; false when it does not parse (out still holds what the
    // parser left in its record).
    Seam<bool(const String& command, const String& speaker, ActingCommandParse& out)> ParseActingCommand;
    // Whether a temporary instance of the item could play it now.
    Seam<bool(DialogItem& item)> IsItemPlayable;

    static DialogElementSeams& Get();
};

// Puts every entry back to empty.
void ResetDialogElementSeams();
