#pragma once
// Chain contexts: stateless answers about the chains of one chain-context type (1 unspecified,
// 2 action, 3 data): whether a chain holds only the node classes its type allows, whether a node
// may be in such a chain, and which node classes may be linked into it. One static object per
// type, kept in a registry the dialog-graph manager fills at its start-up. Nothing in the run
// loop asks them; graph tools do.
#include "dialog/graph/DlgObjID.h"
#include "dialog/graph/DlgObjIDOwner.h"
#include "foundation/Map.h"
#include "foundation/Ptr.h"
#include "resources/HandleBase.h"

class Dlg;
class DlgNode;
class DlgNodeCriteria;

class DlgNodeChainContext {
public:
    virtual ~DlgNodeChainContext() = default;
    virtual int GetTypeID() = 0;
    virtual bool ValidateChain(const Handle<Dlg>& graph, const DlgObjID& id) = 0;
    virtual void GetNodeCriteria(DlgNodeCriteria& criteria, const Handle<Dlg>& graph, const DlgObjID& id) = 0;
    virtual void GetChainCriteria(const Handle<Dlg>& graph, const DlgObjID& id, DlgNodeCriteria& criteria) = 0;
    virtual void GetChainCriteriaAlt(const Handle<Dlg>& graph, const DlgObjID& id, DlgNodeCriteria& criteria) = 0;
    virtual bool IsNodeAllowed(const Handle<Dlg>& graph, const DlgObjID& id) = 0;
    virtual bool CanJoinChain(const Handle<Dlg>& graph, const DlgObjID& chainNodeID, const DlgObjID& candidateID) = 0;
    virtual bool CanJoinChainAlt(const Handle<Dlg>& graph, const DlgObjID& chainNodeID,
                                 const DlgObjID& candidateID) = 0;

    // The first node of the chain that holds the node, found along mPrev; false, with a line
    // when the walk runs out or comes back on itself, and out null.
    static bool GetFirstInChain(const Handle<Dlg>& graph, const DlgObjID& id, DlgNode*& out);

    // The registry: empties it, then holds the three contexts under their type ids.
    static void RegisterChainContexts();
    static Ptr<DlgNodeChainContext> GetChainContext(int typeID);

    static Map<int, Ptr<DlgNodeChainContext>> msChainContexts;

protected:
    // Every context's criteria differ only in the class flags.
    static void FillCriteria(DlgNodeCriteria& criteria, int classFlags);
};

class DlgNodeChainContextUnspecified : public DlgNodeChainContext {
public:
    int GetTypeID() override { return eDlgChainContext_Unspecified; }
    bool ValidateChain(const Handle<Dlg>& graph, const DlgObjID& id) override;
    void GetNodeCriteria(DlgNodeCriteria& criteria, const Handle<Dlg>& graph, const DlgObjID& id) override;
    void GetChainCriteria(const Handle<Dlg>& graph, const DlgObjID& id, DlgNodeCriteria& criteria) override;
    void GetChainCriteriaAlt(const Handle<Dlg>& graph, const DlgObjID& id, DlgNodeCriteria& criteria) override;
    bool IsNodeAllowed(const Handle<Dlg>& graph, const DlgObjID& id) override;
    bool CanJoinChain(const Handle<Dlg>& graph, const DlgObjID& chainNodeID, const DlgObjID& candidateID) override;
    bool CanJoinChainAlt(const Handle<Dlg>& graph, const DlgObjID& chainNodeID, const DlgObjID& candidateID) override;

private:
    // The context of the type of the chain that holds the node; null for an unspecified chain,
    // so this context never asks itself.
    static DlgNodeChainContext* Forward(const Handle<Dlg>& graph, const DlgObjID& id);
};

// The typed contexts over the node type-flag bit that marks their chain's classes (1 action,
// 4 data). Deriving the template from the base lets it implement the operations once for both.
template <int CategoryBit>
class DlgNodeChainContextCatTyped : public DlgNodeChainContext {
public:
    bool ValidateChain(const Handle<Dlg>& graph, const DlgObjID& id) override;
    void GetNodeCriteria(DlgNodeCriteria& criteria, const Handle<Dlg>& graph, const DlgObjID& id) override;
    void GetChainCriteria(const Handle<Dlg>& graph, const DlgObjID& id, DlgNodeCriteria& criteria) override;
    void GetChainCriteriaAlt(const Handle<Dlg>& graph, const DlgObjID& id, DlgNodeCriteria& criteria) override;
    bool IsNodeAllowed(const Handle<Dlg>& graph, const DlgObjID& id) override;
    bool CanJoinChain(const Handle<Dlg>& graph, const DlgObjID& chainNodeID, const DlgObjID& candidateID) override;
    bool CanJoinChainAlt(const Handle<Dlg>& graph, const DlgObjID& chainNodeID, const DlgObjID& candidateID) override;

private:
    // Flow and notes nodes belong by their own type; the chain's classes by their flag.
    bool Belongs(DlgNode& node);
};

class DlgNodeChainContextAction : public DlgNodeChainContextCatTyped<1> {
public:
    int GetTypeID() override { return eDlgChainContext_Action; }
};

class DlgNodeChainContextData : public DlgNodeChainContextCatTyped<4> {
public:
    int GetTypeID() override { return eDlgChainContext_Data; }
};
