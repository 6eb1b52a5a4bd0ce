#pragma once
// Runs of dialog graphs built in memory: a graph in the object cache under a name, node instances
// written here that finish, wait, end or post requests on cue (the node kinds' own instances come
// later), a wait-like instance over the node's conditions, and a log of what the instances did.
// Header-only.

#include "DialogTest.h"
#include "DlgGraphFixtures.h"

#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgNodeWait.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "dialog/graph_runtime/DlgConditionInstance.h"
#include "chore/IdleManager.h"
#include "dialog/graph_runtime/DlgContext.h"
#include "dialog/graph_runtime/DlgIdleGroup.h"
#include "dialog/graph_runtime/DlgInstance.h"
#include "dialog/graph_runtime/DlgNodeInstance.h"
#include "foundation/Timer.h"
#include "meta/MetaContainerTypes.h"

#include <map>
#include <string>
#include <vector>

namespace dlgtest {

// What a scripted node instance does: the results of its updates in turn (the last one repeats),
// and a request it posts at one of its updates.
struct NodeCue {
    std::vector<int> results{DlgNodeInstance::eResultFinished};
    int postAtUpdate = -1;  // 0 is the first update
    int postKind = 0;
    int postPriority = 0;
    uint64_t jumpTarget = 0;  // 0: no target key
    std::vector<uint64_t> pending;
    bool hasPending = false;
};

inline std::map<uint64_t, NodeCue>& Cues()
{
    static std::map<uint64_t, NodeCue> sCues;
    return sCues;
}

// "u<id>" per update, "stop <id>" per OnStop, "gone <id>" per destroyed instance.
inline std::vector<std::string>& RunLog()
{
    static std::vector<std::string> sLog;
    return sLog;
}

inline std::string Low(const DlgNode* node)
{
    return node != nullptr ? std::to_string(node->mDlgObjID.Low()) : std::string("?");
}

class CuedInstance : public DlgNodeInstance {
public:
    CuedInstance(DlgContext* creator, DlgNode* node) : DlgNodeInstance(creator, node), mID(Low(node)) {}
    ~CuedInstance() override { RunLog().push_back("gone " + mID); }

    int Update() override
    {
        StopIfRequested();
        if (mRunState == eStateStopped)
            return eResultEnd;
        RunLog().push_back("u" + mID);
        DlgNode* node = GetNode();
        const NodeCue cue = node != nullptr ? Cues()[node->mDlgObjID.Low()] : NodeCue();
        if (mUpdates == cue.postAtUpdate) {
            DlgRequest* request = GetRequests()->Add(cue.postKind, cue.postPriority);
            if (cue.jumpTarget != 0)
                request->mArgs.SetKeyValue(Symbol(DlgRequestQueue::kJumpTargetKey), FixtureID(cue.jumpTarget));
            if (cue.hasPending) {
                DCArray<DlgObjID> ids;
                for (uint64_t id : cue.pending)
                    ids.AppendElement(FixtureID(id));
                request->mArgs.SetKeyValue(Symbol(DlgRequestQueue::kPendingNodesKey), ids);
            }
        }
        const size_t at = std::min(size_t(mUpdates), cue.results.size() - 1);
        ++mUpdates;
        const int result = cue.results[at];
        mRunState = result == eResultWaiting ? eStateRunning : eStateFinished;
        if (result == eResultFinished && node != nullptr && mExecutionMode != eModePassThrough)
            RecordExecution(node->mDlgObjID);
        return result;
    }
    void OnStop() override { RunLog().push_back("stop " + mID); }

    std::string mID;
    int mUpdates = 0;
};

// Waits until the node's conditions hold.
class WaitingInstance : public DlgNodeInstance, public DlgConditionSetInstance {
public:
    WaitingInstance(DlgContext* creator, DlgNodeWait* node)
        : DlgNodeInstance(creator, node), DlgConditionSetInstance(node), mID(Low(node))
    {
    }
    int Update() override
    {
        RunLog().push_back("u" + mID);
        mRunState = EvaluateConditions(this) ? eStateFinished : eStateRunning;
        return mRunState == eStateFinished ? eResultFinished : eResultWaiting;
    }
    std::string mID;
};

inline DlgNodeInstance* CreateCuedInstance(DlgNode& node, DlgContext* parent)
{
    if (auto* wait = dynamic_cast<DlgNodeWait*>(&node))
        return new WaitingInstance(parent, wait);
    return new CuedInstance(parent, &node);
}

// The fake clock of the time conditions, in nanoseconds.
inline uint64_t& FakeNanoseconds()
{
    static uint64_t sNow = 1000;
    return sNow;
}

inline uint64_t ReadFakeTicks()
{
    return FakeNanoseconds();
}

inline int64_t ReadFakeCounter()
{
    return int64_t(FakeNanoseconds());
}

inline int64_t ReadFakeFrequency()
{
    return 1000000000;
}

inline constexpr Timer::Sources kFakeClock{ReadFakeTicks, ReadFakeCounter, ReadFakeFrequency, 1e-9};

// A graph of the cache, its nodes made on request and linked in chains by id.
class DlgRunTest : public DialogTest {
protected:
    DlgRunTest()
    {
        Cues().clear();
        RunLog().clear();
        DlgNode::SetInstanceMakerForTest(&CreateCuedInstance);
        mpDlg = dlgtest::NewOf<Dlg>();
        mpDlg->mName = String("run.dlog");
        mhDlg = Handle<Dlg>(mCache->AddCachedObject(String("run.dlog"), mpDlg));
        mProps.mPropertyFlags.Set(PropertySet::eRuntimeSet);
        // What setting up the cache and folders reported is not the runs' business.
        mCapture.Clear();
    }
    ~DlgRunTest() override
    {
        DlgNode::SetInstanceMakerForTest(nullptr);
        Timer::SetSources(nullptr);
        GetTimer() = Timer();
    }

    // The time conditions' clock on the fake source, at exactly its nominal rate: a fresh timer
    // has no factor of its own yet, so the calibration left by earlier readings cannot skew it.
    static void UseFakeClock()
    {
        FakeNanoseconds() = 1000;
        Timer::SetSources(&kFakeClock);
        GetTimer() = Timer();
    }

    template <class T = DlgNodeText>
    T* Add(uint64_t id)
    {
        auto* node = new T();
        node->mDlgObjID = FixtureID(id);
        EXPECT_TRUE(mpDlg->AppendNode(node));
        return node;
    }
    // Links each node's mNext to the one after it.
    void Chain(const std::vector<DlgNode*>& nodes)
    {
        for (size_t i = 0; i + 1 < nodes.size(); ++i)
            nodes[i]->mNext.SetID(nodes[i + 1]->mDlgObjID);
    }

    // A new run context over the graph and the test's instance set.
    Ptr<DlgContext> NewContext(PropertySet* props = nullptr)
    {
        return Ptr<DlgContext>(new DlgContext(mhDlg, DlgContext::eModeRun, &mGenerator, props != nullptr ? props : &mProps));
    }
    Ptr<DlgInstance> Start(uint64_t startID, PropertySet* props = nullptr)
    {
        Ptr<DlgContext> context = NewContext(props);
        Ptr<DlgInstance> run(new DlgInstance(context.Get(), FixtureID(startID)));
        run->StartFirstNode();
        return run;
    }
    // The updates and stops logged since the last call (instances' ends left out), and the log
    // emptied.
    std::vector<std::string> Taken()
    {
        std::vector<std::string> taken;
        for (const std::string& entry : RunLog()) {
            if (entry.rfind("gone ", 0) != 0)
                taken.push_back(entry);
        }
        RunLog().clear();
        return taken;
    }

    Dlg* mpDlg = nullptr;
    Handle<Dlg> mhDlg;
    PropertySet mProps;
    UID::Generator mGenerator;
};

} // namespace dlgtest
