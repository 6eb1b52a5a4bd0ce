#pragma once
// The shared state of one run of a dialog graph and the base of everything that takes part in it
// (the run, its node and child instances): the run's id, the property set that keeps what the
// run leaves behind (execution counts, died-off marks, sequence places), a scratch set and a
// request queue shared by every context of the run, the execution mode, the graph, and the
// visitors that are shown each context once. Contexts are counted and deleted by their last Ptr.
//
// Main thread only.

#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgObjID.h"
#include "dialog/graph_runtime/DlgRequestQueue.h"
#include "foundation/Map.h"
#include "foundation/Ptr.h"
#include "foundation/Set.h"
#include "foundation/String.h"
#include "resources/HandleBase.h"
#include "resources/UID.h"

#include <cstdint>
#include <memory>

class DlgContextVisitor;
class DlgContextVisitorFactory;
class PropertySet;

// Declared beside the visitor too; an exact match, so incomplete visitors are counted as well.
void PtrModifyRefCount(DlgContextVisitor* visitor, int delta);

// A part of a run that all its contexts share, freed with the last context that holds it. The
// object itself may be made on first use (the scratch set: most runs and every search leave it
// alone).
template <class T>
struct DlgCountedHolder {
    explicit DlgCountedHolder(bool make) : mpObject(make ? std::make_unique<T>() : nullptr) {}
    int32_t mCount = 1;
    std::unique_ptr<T> mpObject;
};

class DlgContext : public UID::Owner {
public:
    enum { eModeRun = 1, eModePassThrough = 2, eModePassThroughRecord = 3 };
    using ExecutionCountMap = Map<DlgObjID, int, DlgObjIDLess>;

    static constexpr const char* kExecutionCountMapKey = "id_execution_count_map";

    // No id, no sets, no queue, mode 1.
    DlgContext();
    // A context of the creator's run: same id, instance set, mode, graph and visitor objects, and
    // one more reference on the run's scratch set and queue. A null creator gives the default.
    explicit DlgContext(const DlgContext* creator);
    // A new run of the graph. Its id comes from the generator (the manager's when null), its
    // instance set is the given one or the dialog state set of the save game.
    DlgContext(const Handle<Dlg>& dlg, int32_t mode, UID::Generator* generator, PropertySet* instanceProps);
    DlgContext(const DlgContext&) = delete;
    DlgContext& operator=(const DlgContext&) = delete;
    ~DlgContext() override;

    // A plain context shows itself to no visit.
    virtual void Accept(DlgContextVisitor& /*visitor*/) {}

    // Deletes the context when the count comes to exactly 0.
    void ModifyRefCount(int delta)
    {
        if (delta >= 0 || mRefCount + delta != 0)
            mRefCount += delta;
        else
            Release(delta);
    }

    // ---- Visitors ----
    Ptr<DlgContextVisitor> AddVisitor(DlgContextVisitorFactory& factory);
    // Shows the target to each visitor of this context, in set order.
    void ApplyVisitors(DlgContext* target);
    void RunVisitors();
    void RunVisitorsOnce()
    {
        if (!mbVisitorsRun)
            RunVisitors();
    }

    // ---- Execution counts ----
    // The count map of the instance set (parents searched), made as a key of its own when no set
    // holds it; null without an instance set or when the key holds something else.
    ExecutionCountMap* GetExecutionCountMap();
    static ExecutionCountMap* GetExecutionCountMap(PropertySet* props);
    void RecordExecution(const DlgObjID& id);
    // 0 for an id never executed; asking adds nothing.
    int GetExecutionCount(const DlgObjID& id);
    static void ResetExecutionCount(ExecutionCountMap* counts, const DlgObjID& id);

    // Leaves the run's queue to the others and takes an empty one of its own (a synchronous run
    // inside a run must neither see nor consume the requests posted for the outer one).
    void UseOwnRequests();

    // "DlgContext" and the id.
    String GetName() const;
    // The graph, loaded when needed; null when the handle holds none.
    Dlg* GetDlg() const;
    // Made on first use, for every context of the run.
    PropertySet* GetSharedProps() const;
    DlgRequestQueue* GetRequests() const { return mpRequests != nullptr ? mpRequests->mpObject.get() : nullptr; }

    int32_t mRefCount = 0;
    PropertySet* mpInstanceProps = nullptr;  // not owned
    DlgCountedHolder<PropertySet>* mpSharedProps = nullptr;
    DlgCountedHolder<DlgRequestQueue>* mpRequests = nullptr;
    Handle<Dlg> mhDlg;
    Set<Ptr<DlgContextVisitor>> mVisitors;
    // Last, next to the members of the derived run and node instances that a waiting frame reads
    // with them.
    int32_t mExecutionMode = eModeRun;
    bool mbVisitorsRun = false;

private:
    // Out of line, so that no caller sees the delete next to a later use of its pointer.
    void Release(int delta);
    template <class T>
    static void Release(DlgCountedHolder<T>*& holder);
};

inline void PtrModifyRefCount(DlgContext* context, int delta)
{
    if (context != nullptr)
        context->ModifyRefCount(delta);
}
