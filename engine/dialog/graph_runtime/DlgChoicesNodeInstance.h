#pragma once
// The run-time side of a choices node: when a run reaches the node it offers the node's visible
// choices whose chains lead to something that acts, and finishes at once. The offers stay with
// the run; once a frame the bookkeeping takes each offered choice whose conditions hold, posts the
// run's jump to the pre-choice, choice and post-choice chains, and withdraws the node's offers.
// A choice with an input condition is taken once that input's state is set to true.
//
// Offers are kept per run id (nested runs share their run's), by choices node id in ascending
// order of the ids, each list in the order of the node's choices.
//
// Main thread only.

#include "dialog/graph/DlgObjID.h"
#include "dialog/graph_runtime/DlgConditionInstance.h"
#include "dialog/graph_runtime/DlgExecutor.h"
#include "dialog/graph_runtime/DlgNodeInstance.h"
#include "foundation/DCArray.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "resources/PropertySet.h"

#include <cstdint>
#include <memory>

class DlgChoice;
class DlgChoiceInstance;
class DlgNodeChoices;

class DlgNodeInstanceChoices : public DlgNodeInstance {
public:
    using ChoiceList = DCArray<Ptr<DlgChoiceInstance>>;

    static constexpr const char* kActiveSetName = "dlg active instance choices";
    static constexpr const char* kPendingSetName = "dlg pending instance choices";

    DlgNodeInstanceChoices(DlgContext* creator, DlgNode* node);
    ~DlgNodeInstanceChoices() override;

    void Accept(DlgContextVisitor& visitor) override;
    int Update() override;
    void Refresh() override {}
    // A choice's instance is initialised; so are the pre- and post-choice children's, so that
    // each marks its own died-off key.
    Ptr<DlgChildInstance> CreateChildInstance(const DlgObjID& childID) override;

    void CollectVisibleChoices(DCArray<DlgObjID>& ids);
    void PresentChoices(const DCArray<DlgObjID>& ids);
    // After the offer: true, with a console line naming the part, when the node offered nothing
    // and the run would next wait for a pick (and so for ever).
    bool EndsWithNothingToOffer(DlgNode& node, int visibleCount);
    static void ClearNodeChoices(DlgContext* context, const DlgObjID& nodeID, bool pending);

    // The frame's bookkeeping for one run.
    static void UpdateChoices(DlgContext* run);
    // Withdraws every offer of the run and forgets that it waited for input.
    static void ClearAllChoices(DlgContext* run);
    static void ClearAllChoices(int32_t runID);

    // Every offered choice of the run, by node id then list order.
    static void GetActiveChoices(DlgContext* run, DCArray<Ptr<DlgChoiceInstance>>& out);
    static void GetActiveChoices(int32_t runID, DCArray<Ptr<DlgChoiceInstance>>& out);
    // The runs whose offers include a choice with an input condition.
    static bool IsWaitingForInput(int32_t runID);

    DlgExecutor mExecutor;
};

class DlgChoiceInstance : public DlgConditionSetInstance, public DlgChildInstance {
public:
    DlgChoiceInstance(DlgContext* creator, DlgNode* choicesNode, const DlgObjID& choiceID, DlgChoice* choice);
    ~DlgChoiceInstance() override;

    DlgNodeChoices* GetChoicesNode() const;
    DlgChoice* GetChoice() const;
    void SetPresentationProps(PropertySet* props);
    // The text of the first line of the first exchange the choice's chain reaches, "" when none.
    String GetFirstLineText();

    DlgObjID mChoicesNodeID;
    DlgObjID mChoiceID;
    PropertySet mPresentationProps;
    Ptr<DlgContext> mpChoicesInstance;
};
