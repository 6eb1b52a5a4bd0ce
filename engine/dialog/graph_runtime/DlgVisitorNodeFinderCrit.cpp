#include "dialog/graph_runtime/DlgVisitorNodeFinderCrit.h"

#include "dialog/graph/DlgNode.h"
#include "dialog/graph_runtime/DlgInstance.h"
#include "dialog/graph_runtime/DlgNodeInstance.h"

DlgVisitorNodeFinderCrit::DlgVisitorNodeFinderCrit(bool stopOnFound) : mbStopOnFound(stopOnFound) {}

void DlgVisitorNodeFinderCrit::VisitInstance(Ptr<DlgInstance> instance)
{
    ++mVisitCount;
    // Kept only by the searches that end their run early; they forget it when the run goes.
    if (mbEndRunOnFound && mpRun == nullptr)
        mpRun = instance.Get();
}

void DlgVisitorNodeFinderCrit::VisitNodeInstance(Ptr<DlgNodeInstance> instance)
{
    ++mVisitCount;
    DlgNode* node = instance != nullptr ? instance->GetNode() : nullptr;
    if (node == nullptr)
        return;
    if (mCriteria.Test(node)) {
        mFoundIDs.AppendElement(node->mDlgObjID);
        if (mbStopOnFound)
            instance->mbStopRequested = true;
        if (mbEndRunOnFound && mpRun != nullptr)
            mpRun->mbEndRequested = true;
        return;
    }
    // A search made earlier from this very node walked on from here exactly as this one would.
    if (mbEndRunOnFound && mpKnownAnswers != nullptr && mpRun != nullptr) {
        const auto known = mpKnownAnswers->find(node->mDlgObjID);
        if (known != mpKnownAnswers->end()) {
            if (!known->second.IsNull())
                mFoundIDs.AppendElement(known->second);
            mpRun->mbEndRequested = true;
        }
    }
}

DlgVisitorNodeFinderCritFactory& DlgVisitorNodeFinderCritFactory::Get()
{
    static DlgVisitorNodeFinderCritFactory sFactory;
    return sFactory;
}

Ptr<DlgContextVisitor> DlgVisitorNodeFinderCritFactory::Create()
{
    return Ptr<DlgContextVisitor>(new DlgVisitorNodeFinderCrit(true));
}
