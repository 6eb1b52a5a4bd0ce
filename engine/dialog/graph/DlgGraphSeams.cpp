/*
 * Holds the single table of hooks through which the dialog-graph model reaches rules, parent
 * property sets, line texts, instances and the command parser, and enters its slots in the seam
 * catalog. Callers get the table by reference, so installing a hook is an assignment to one of its
 * fields, which later callers then see. A catalog entry carries either the name of a test or, for
 * a slot left unfilled, the reason why empty will do.
 */
#include "dialog/graph/DlgGraphSeams.h"

#include "foundation/SeamCatalog.h"

DlgGraphSeams& GetDlgGraphSeams()
{
    // Built on the first call, so code that installs a hook during static initialization of
    // another source file still finds a constructed table.
    static DlgGraphSeams sSeams;
    return sSeams;
}

void ResetDlgGraphSeams()
{
    // Assigns into the same object, so references taken earlier stay valid, but hooks installed
    // before this are gone and their owners must install them again.
    GetDlgGraphSeams() = DlgGraphSeams();
}

// The seam catalog: every slot of the tables this file holds.
ZARN_SEAM_TABLE(DlgGraphSeams, GetDlgGraphSeams());
ZARN_SEAM_SLOT(DlgGraphSeams, mpGetRuleDescription, "DlgGraphWiringTest.AStoredGraphsRulesActAndChooseWhatIsOffered");
ZARN_SEAM_SLOT(DlgGraphSeams, mpIsRuleEmpty, "DlgGraphWiringTest.VisibilityRulesAreStoredWithTheirFlagsAndOnlyWhenTheyHoldSomething");
ZARN_SEAM_SLOT(DlgGraphSeams, mpPrepareVisibilityRule, "DlgGraphWiringTest.VisibilityRulesAreStoredWithTheirFlagsAndOnlyWhenTheyHoldSomething");
ZARN_SEAM_SLOT_UNFILLED(DlgGraphSeams, mpIsIDInUse,
                        "empty checks the live graphs, which is the engine's own answer");
ZARN_SEAM_SLOT_UNFILLED(DlgGraphSeams, mpCollectNodeParentProps,
                        "empty takes the dialog system settings' maps, the engine's own");
ZARN_SEAM_SLOT_UNFILLED(DlgGraphSeams, mpCollectChildParentProps,
                        "empty takes the dialog system settings' maps, the engine's own");
ZARN_SEAM_SLOT(DlgGraphSeams, mpGetLineProxyText, "DlgGraphWiringTest.AGraphsTextExportShowsItsChoicesLinesAndItsDatabaseNamesIt");
ZARN_SEAM_SLOT_UNFILLED(DlgGraphSeams, mpCreateNodeInstance,
                        "empty makes the runtime's own node instances");
ZARN_SEAM_SLOT_UNFILLED(DlgGraphSeams, mpCreateChildInstance,
                        "the runtime makes its child instances itself (a choice's with its choices node); nothing asks a child");
ZARN_SEAM_SLOT_UNFILLED(DlgGraphSeams, mpCreateConditionInstance,
                        "empty makes the runtime's own condition instances");
ZARN_SEAM_SLOT_UNFILLED(DlgGraphSeams, mpForgetInstanceChoices,
                        "the manager drops a retired run's choices itself, just before it would call this");
ZARN_SEAM_SLOT_UNFILLED(DlgGraphSeams, mpEndIdleGroup,
                        "empty ends the run's idle group through the runtime's own groups");
ZARN_SEAM_SLOT_UNFILLED(DlgGraphSeams, mpGetPrefs,
                        "empty reads the engine's own preferences");
ZARN_SEAM_SLOT(DlgGraphSeams, mpParseActingCommand, "DlgGraphWiringTest.ALinesCheckNamesTheActingCommandsThatDoNotParse");
