/*
 * Holds the one table of hooks, built on first use. A reset assigns a fresh table over it instead
 * of replacing the object, so references handed out earlier still point at the live table.
 */
#include "dialog/graph_runtime/DlgRuntimeSeams.h"

#include "foundation/SeamCatalog.h"

DlgRuntimeSeams& GetDlgRuntimeSeams()
{
    static DlgRuntimeSeams sSeams;
    return sSeams;
}

void ResetDlgRuntimeSeams()
{
    GetDlgRuntimeSeams() = DlgRuntimeSeams();
}

// The seam catalog: every slot of the tables this file holds.
ZARN_SEAM_TABLE(DlgRuntimeSeams, GetDlgRuntimeSeams());
ZARN_SEAM_SLOT(DlgRuntimeSeams, mpTestRuleConditions, "DlgGraphWiringTest.AStoredGraphsRulesActAndChooseWhatIsOffered");
ZARN_SEAM_SLOT(DlgRuntimeSeams, mpPerformRuleActions, "DlgGraphWiringTest.AStoredGraphsRulesActAndChooseWhatIsOffered");
ZARN_SEAM_SLOT_UNFILLED(DlgRuntimeSeams, mpFindDownstreamNode,
                        "empty runs the manager's own downstream search");
