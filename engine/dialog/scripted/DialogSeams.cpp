/*
 * Holds the one table of hooks through which the scripted-dialog elements reach rules, command
 * parsing and item checks. Get makes the table on its first call, so code that runs during static
 * start-up can already use it. The catalog lines pair each slot with the name of a test, and a
 * slot added to the struct needs its own line here.
 */
#include "dialog/scripted/DialogSeams.h"

#include "foundation/SeamCatalog.h"

DialogElementSeams& DialogElementSeams::Get()
{
    static DialogElementSeams sSeams;
    return sSeams;
}

void ResetDialogElementSeams()
{
    // Assigns a fresh table over the old one in place, so references handed out by Get stay valid
    // and see the emptied entries.
    DialogElementSeams::Get() = DialogElementSeams();
}

// The seam catalog: every slot of the tables this file holds.
ZARN_SEAM_TABLE(DialogElementSeams, DialogElementSeams::Get());
ZARN_SEAM_SLOT(DialogElementSeams, GetRuleDescription, "DialogWiringTest.AStoredItemsRulePlaysTheItemOnTheGameLogicAndActsOnIt");
ZARN_SEAM_SLOT(DialogElementSeams, IsRuleEmpty, "DialogWiringTest.ElementRulesAreStoredWithTheirFlagAndOnlyWhenTheyHoldSomething");
ZARN_SEAM_SLOT(DialogElementSeams, AssignRule, "DialogWiringTest.AnItemCopiedIntoAnotherResourceKeepsItsRule");
ZARN_SEAM_SLOT(DialogElementSeams, PrepareElementRule, "DialogWiringTest.ElementRulesAreStoredWithTheirFlagAndOnlyWhenTheyHoldSomething");
ZARN_SEAM_SLOT(DialogElementSeams, TestRuleConditions, "DialogWiringTest.AStoredItemsRulePlaysTheItemOnTheGameLogicAndActsOnIt");
ZARN_SEAM_SLOT(DialogElementSeams, PerformRuleActions, "DialogWiringTest.AStoredItemsRulePlaysTheItemOnTheGameLogicAndActsOnIt");
ZARN_SEAM_SLOT(DialogElementSeams, SetRuleName, "DialogWiringTest.AStoredItemsRulePlaysTheItemOnTheGameLogicAndActsOnIt");
ZARN_SEAM_SLOT(DialogElementSeams, ParseActingCommand, "DialogWiringTest.ALinesCheckNamesTheActingCommandsThatDoNotParse");
ZARN_SEAM_SLOT(DialogElementSeams, IsItemPlayable, "DialogWiringTest.AChoiceWhoseExchangesMayNotPlayIsNotOffered");
