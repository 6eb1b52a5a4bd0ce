#pragma once
// The visitor behind the executor's node searches: it lists every node instance of a run whose
// node meets a criteria, in the order the run reaches them, and can ask each of them to stop so
// that a pass-through run ends at the first match (for the node kinds that honour a stop).

#include "dialog/graph/DlgContextVisitor.h"
#include "dialog/graph/DlgNodeCriteria.h"
#include "dialog/graph/DlgObjID.h"
#include "foundation/DCArray.h"

class DlgInstance;

class DlgVisitorNodeFinderCrit : public DlgContextVisitor {
public:
    explicit DlgVisitorNodeFinderCrit(bool stopOnFound);

    // Counts the run; the first run seen is the one an early end applies to.
    void VisitInstance(Ptr<DlgInstance> instance) override;
    // Counts the node instance and lists its node when the criteria accept it.
    void VisitNodeInstance(Ptr<DlgNodeInstance> instance) override;

    DlgNodeCriteria mCriteria;
    DCArray<DlgObjID> mFoundIDs;
    bool mbStopOnFound;

    // Searches that need only the first match and whose run has no effects set this: the run
    // then ends right after the node that matched, whatever its kind.
    bool mbEndRunOnFound = false;
    // The answers of searches already made from a node, by the node's id, that this search may
    // take as its own when its run reaches that node (see DlgExecutor). Not owned; may be null.
    const Map<DlgObjID, DlgObjID, DlgObjIDLess>* mpKnownAnswers = nullptr;
    DlgInstance* mpRun = nullptr;  // the search's run, not counted: it outlives the search's walk
};

class DlgVisitorNodeFinderCritFactory : public DlgContextVisitorFactory {
public:
    static DlgVisitorNodeFinderCritFactory& Get();
    // A finder that stops at what it finds.
    Ptr<DlgContextVisitor> Create() override;
};
