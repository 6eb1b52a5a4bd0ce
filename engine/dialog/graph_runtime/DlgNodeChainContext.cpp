/*
 * Answers which nodes a dialog chain may hold, through one static context object per chain type,
 * looked up by type id in msChainContexts. The unspecified context finds the type of the chain a
 * node is in and passes the question to that type's context, falling back to a permissive answer
 * when there is none. The typed contexts share one template, whose Belongs test decides both
 * whether a whole chain is valid and, with one allowance, whether a single node may join.
 * RegisterChainContexts has to run first: with an empty registry no question is passed on.
 */
#include "dialog/graph_runtime/DlgNodeChainContext.h"

#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgNode.h"
#include "dialog/graph/DlgNodeCriteria.h"
#include "dialog/graph/DlgWalkMarks.h"
#include "foundation/ConsoleLine.h"

namespace {

constexpr int kFlowOrNotes = DlgNode::kTypeFlow | DlgNode::kTypeNotes;

Dlg* GraphOf(const Handle<Dlg>& graph)
{
    return graph.GetObject();
}

int TypeFlagsOf(DlgNode& node)
{
    return node.GetTypeFlags().mFlags;
}

} // namespace

Map<int, Ptr<DlgNodeChainContext>> DlgNodeChainContext::msChainContexts;

bool DlgNodeChainContext::GetFirstInChain(const Handle<Dlg>& graph, const DlgObjID& id, DlgNode*& out)
{
    // Cleared before anything can fail, so a caller never keeps an old pointer after a false
    // result. A missing graph or an unknown id fails without a console line; only a broken walk
    // prints one.
    out = nullptr;
    Dlg* dlg = GraphOf(graph);
    if (dlg == nullptr)
        return false;
    DlgNode* node = dlg->FindNode(id);
    if (node == nullptr)
        return false;
    // A damaged graph's mPrev links may lead back: a node met twice ends the walk as a bad chain.
    DlgWalkMarks passed(*dlg);
    // The head flag ends the walk, not an empty mPrev, so a head's own mPrev is never followed.
    // For A (head), B, C and the id of C, the loop marks C, steps to B, marks B, steps to A and
    // stops with A. If B linked back to C instead, C would already be marked and the walk would
    // fail.
    while (!node->mFlags.Test(DlgNode::kChainHead)) {
        passed.Pass(*node);
        node = dlg->FindNode(node->mPrev.mDlgObjID);
        if (node == nullptr || passed.HasPassed(*node)) {
            ConsoleLine(0, nullptr) << "Error in DlgNodeChainContext::GetFirstInChain - bad chain\n";
            return false;
        }
    }
    out = node;
    return true;
}

void DlgNodeChainContext::RegisterChainContexts()
{
    // Static for the life of the process: the registry hands out plain pointers to them.
    static DlgNodeChainContextUnspecified sUnspecified;
    static DlgNodeChainContextAction sAction;
    static DlgNodeChainContextData sData;
    // Calling this again rebuilds the same three entries over the same static objects.
    msChainContexts.clear();
    msChainContexts[eDlgChainContext_Unspecified] = &sUnspecified;
    msChainContexts[eDlgChainContext_Action] = &sAction;
    msChainContexts[eDlgChainContext_Data] = &sData;
}

Ptr<DlgNodeChainContext> DlgNodeChainContext::GetChainContext(int typeID)
{
    // Looked up with find, so asking for an unknown type returns a null Ptr and adds no entry to
    // the registry.
    const auto found = msChainContexts.find(typeID);
    return found != msChainContexts.end() ? found->second : Ptr<DlgNodeChainContext>();
}

// Sets the thresholds, default result, class ids and class flags afresh, so a criteria object can
// be reused: class ids left from an earlier question are cleared and cannot widen or narrow the
// new one.
void DlgNodeChainContext::FillCriteria(DlgNodeCriteria& criteria, int classFlags)
{
    criteria.mTestType.mVal = DlgNodeCriteria::eRequired;
    criteria.mFlagsThreshold.mVal = DlgNodeCriteria::eAny;
    criteria.mCriteriaThreshold.mVal = DlgNodeCriteria::eAny;
    criteria.mDefaultResult.mVal = DlgNodeCriteria::eDefaultToNotPass;
    criteria.mClassIDs.clear();
    criteria.mClassFlags = Flags(classFlags);
}

// ---- Unspecified ----

DlgNodeChainContext* DlgNodeChainContextUnspecified::Forward(const Handle<Dlg>& graph, const DlgObjID& id)
{
    // Null has several causes: no graph, no first node for the id, an unspecified chain, or a type
    // missing from the registry. Callers treat them alike and use their fallback.
    Dlg* dlg = GraphOf(graph);
    if (dlg == nullptr)
        return nullptr;
    DlgNode* first = dlg->FindChainFirstNode(id);
    if (first == nullptr)
        return nullptr;
    const int type = dlg->GetChainContextType(first->mDlgObjID);
    if (type == eDlgChainContext_Unspecified)
        return nullptr;
    return GetChainContext(type).Get();
}

bool DlgNodeChainContextUnspecified::ValidateChain(const Handle<Dlg>& graph, const DlgObjID& id)
{
    // With no context to ask, the chain counts as valid, even when the graph or node is missing.
    // The typed version returns false in those cases.
    DlgNodeChainContext* context = Forward(graph, id);
    return context == nullptr || context->ValidateChain(graph, id);
}

void DlgNodeChainContextUnspecified::GetNodeCriteria(DlgNodeCriteria& criteria, const Handle<Dlg>& graph,
                                                     const DlgObjID& id)
{
    // Both a node and a graph are needed to find a chain type. The typed contexts ignore the graph
    // and id here, so empty ones are passed on.
    if (!id.IsNull() && GraphOf(graph) != nullptr) {
        if (DlgNodeChainContext* context = Forward(graph, id)) {
            context->GetNodeCriteria(criteria, Handle<Dlg>(), DlgObjID::GetNull());
            return;
        }
    }
    FillCriteria(criteria, DlgNode::kTypeAction | kFlowOrNotes | DlgNode::kTypeData);
}

void DlgNodeChainContextUnspecified::GetChainCriteria(const Handle<Dlg>& graph, const DlgObjID& id,
                                                      DlgNodeCriteria& criteria)
{
    // The fallback passes a null id on purpose: GetNodeCriteria then skips its own lookup and
    // fills in the widest mask, action, data, flow and notes together.
    if (DlgNodeChainContext* context = Forward(graph, id))
        context->GetChainCriteria(graph, id, criteria);
    else
        GetNodeCriteria(criteria, Handle<Dlg>(), DlgObjID::GetNull());
}

void DlgNodeChainContextUnspecified::GetChainCriteriaAlt(const Handle<Dlg>& graph, const DlgObjID& id,
                                                         DlgNodeCriteria& criteria)
{
    if (DlgNodeChainContext* context = Forward(graph, id))
        context->GetChainCriteriaAlt(graph, id, criteria);
    else
        GetNodeCriteria(criteria, Handle<Dlg>(), DlgObjID::GetNull());
}

bool DlgNodeChainContextUnspecified::IsNodeAllowed(const Handle<Dlg>& graph, const DlgObjID& id)
{
    // Existence in the graph is the whole test; the type of the node's chain is not consulted.
    Dlg* dlg = GraphOf(graph);
    return dlg != nullptr && dlg->FindNode(id) != nullptr;
}

bool DlgNodeChainContextUnspecified::CanJoinChain(const Handle<Dlg>& graph, const DlgObjID& chainNodeID,
                                                  const DlgObjID& candidateID)
{
    // The type comes from the chain being joined, not from the candidate. When that chain has no
    // typed context the answer is true without looking the candidate up.
    DlgNodeChainContext* context = Forward(graph, chainNodeID);
    return context == nullptr || context->CanJoinChain(graph, chainNodeID, candidateID);
}

bool DlgNodeChainContextUnspecified::CanJoinChainAlt(const Handle<Dlg>& graph, const DlgObjID& chainNodeID,
                                                     const DlgObjID& candidateID)
{
    DlgNodeChainContext* context = Forward(graph, chainNodeID);
    return context == nullptr || context->CanJoinChainAlt(graph, chainNodeID, candidateID);
}

// ---- Typed ----

template <int CategoryBit>
bool DlgNodeChainContextCatTyped<CategoryBit>::Belongs(DlgNode& node)
{
    // GetTypeID is virtual, so the type compared is that of the concrete context. In the action
    // context (bit 1, type 2), a node with the action flag belongs whatever its
    // mChainContextTypeID, while a flow node without that flag belongs only if its type is 2; one
    // marked 3, data, does not.
    const int flags = TypeFlagsOf(node);
    if ((flags & kFlowOrNotes) != 0 && node.mChainContextTypeID == GetTypeID())
        return true;
    return (flags & CategoryBit) != 0;
}

template <int CategoryBit>
bool DlgNodeChainContextCatTyped<CategoryBit>::ValidateChain(const Handle<Dlg>& graph, const DlgObjID& id)
{
    Dlg* dlg = GraphOf(graph);
    DlgNode* node = nullptr;
    // Starting from the head means the whole chain is checked, whichever of its nodes the id
    // names.
    if (dlg == nullptr || !GetFirstInChain(graph, id, node))
        return false;
    // An mNext link back to a node already walked makes the chain unsound, not endless.
    DlgWalkMarks passed(*dlg);
    // The walk ends when mNext leads to no node of the graph. Pass marks the node and fails on a
    // second visit, so it has to run for every node, before Belongs.
    for (; node != nullptr; node = dlg->FindNode(node->mNext.mDlgObjID)) {
        if (!passed.Pass(*node) || !Belongs(*node))
            return false;
    }
    return true;
}

template <int CategoryBit>
void DlgNodeChainContextCatTyped<CategoryBit>::GetNodeCriteria(DlgNodeCriteria& criteria, const Handle<Dlg>&,
                                                               const DlgObjID&)
{
    // The mask holds class bits only. It cannot express the mChainContextTypeID comparison that
    // Belongs makes for flow and notes nodes, so matching these criteria does not by itself mean
    // that IsNodeAllowed agrees.
    FillCriteria(criteria, CategoryBit | kFlowOrNotes);
}

template <int CategoryBit>
void DlgNodeChainContextCatTyped<CategoryBit>::GetChainCriteria(const Handle<Dlg>&, const DlgObjID&,
                                                                DlgNodeCriteria& criteria)
{
    GetNodeCriteria(criteria, Handle<Dlg>(), DlgObjID::GetNull());
}

template <int CategoryBit>
void DlgNodeChainContextCatTyped<CategoryBit>::GetChainCriteriaAlt(const Handle<Dlg>&, const DlgObjID&,
                                                                   DlgNodeCriteria& criteria)
{
    GetNodeCriteria(criteria, Handle<Dlg>(), DlgObjID::GetNull());
}

template <int CategoryBit>
bool DlgNodeChainContextCatTyped<CategoryBit>::IsNodeAllowed(const Handle<Dlg>& graph, const DlgObjID& id)
{
    Dlg* dlg = GraphOf(graph);
    // ValidateChain does not share the allowance below: a flow node still unspecified may be let
    // in here, yet fails Belongs there until its type matches the chain's.
    DlgNode* node = dlg != nullptr ? dlg->FindNode(id) : nullptr;
    // A node whose own type is still unspecified may go anywhere.
    return node != nullptr && (node->mChainContextTypeID == eDlgChainContext_Unspecified || Belongs(*node));
}

template <int CategoryBit>
bool DlgNodeChainContextCatTyped<CategoryBit>::CanJoinChain(const Handle<Dlg>& graph, const DlgObjID&,
                                                            const DlgObjID& candidateID)
{
    // The chain node is ignored, because choosing this context has already fixed the chain's type;
    // only the candidate is tested.
    return IsNodeAllowed(graph, candidateID);
}

template <int CategoryBit>
bool DlgNodeChainContextCatTyped<CategoryBit>::CanJoinChainAlt(const Handle<Dlg>& graph, const DlgObjID&,
                                                               const DlgObjID& candidateID)
{
    return IsNodeAllowed(graph, candidateID);
}

// The template's bodies are in this source file, so the versions that the action and data classes
// derive from must be instantiated here. A context over another bit needs its own line, or its
// methods will not link.
template class DlgNodeChainContextCatTyped<1>;
template class DlgNodeChainContextCatTyped<4>;
