#pragma once
// What the benchmarks of dialog-graph runs share: ids by number, and a graph they fill that goes
// into an object cache of its own, with the instance set and id generator their runs use.
#include "dialog/graph/Dlg.h"
#include "dialog/graph_runtime/DlgContext.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

namespace dlgrunbench {

inline DlgObjID ID(uint64_t value)
{
    return DlgObjID(Symbol::FromCrc64(value));
}

struct CachedGraph {
    CachedGraph()
    {
        Meta::InitializeTypes();
        mpDlg = new Dlg();
        mpDlg->mName = String("bench.dlog");
        mProps.mPropertyFlags.Set(PropertySet::eRuntimeSet);
    }

    // The node, with the id, handed to the graph.
    template <class T>
    T* Add(T* node, uint64_t id)
    {
        node->mDlgObjID = ID(id);
        mpDlg->AppendNode(node);
        return node;
    }
    // Puts the filled graph into the cache; runs made after it find it there.
    void Publish() { mhDlg = Handle<Dlg>(mCache.AddCachedObject(String("bench.dlog"), mpDlg)); }
    Ptr<DlgContext> NewRunContext()
    {
        return Ptr<DlgContext>(new DlgContext(mhDlg, DlgContext::eModeRun, &mGenerator, &mProps));
    }

    ObjCacheMgr mCache;
    Dlg* mpDlg = nullptr;  // owned by the cache once published
    Handle<Dlg> mhDlg;
    PropertySet mProps;
    UID::Generator mGenerator;
};

} // namespace dlgrunbench
