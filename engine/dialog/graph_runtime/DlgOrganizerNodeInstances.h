#pragma once
// The node kinds that play nothing themselves but run one of their children's chains: the
// conditional (its first visible case) and the sequence (its elements in order or shuffled,
// counting plays and remembering its place in the run's instance set, so a later run with the
// same set, or a restored save game, goes on where it stopped).
//
// The chosen chain runs as a nested run in an executor the node instance owns. The nested run
// shares the outer run's request queue, so a jump or end posted inside it is obeyed by the
// top-level run; the node stays current while the chain plays.
#include "dialog/graph/DlgObjID.h"
#include "dialog/graph_runtime/DlgExecutor.h"
#include "dialog/graph_runtime/DlgNodeInstance.h"
#include "foundation/DCArray.h"
#include "foundation/Map.h"
#include "foundation/Ptr.h"
#include "meta/MetaType.h"

#include <cstdint>

class DlgContextVisitor;
class DlgNodeConditional;
class DlgNodeSequence;

class DlgNodeInstanceOrganizer {
public:
    virtual ~DlgNodeInstanceOrganizer();
    // The child to run: startID gets the first node of its chain, childID the child; both stay
    // null when there is nothing to run.
    virtual void ChooseChild(DlgObjID& startID, int executionMode, DlgObjID& childID, bool runVisitors,
                             bool markDiedOff) = 0;
    // The owner's new run state: chooses and starts the chain when new, then advances it once a
    // frame (not in the frame it started) until no nested run is left.
    int UpdateOrganizer(DlgNodeInstance& owner);
    // Stops and retires the nested runs now.
    void StopNested() { mExecutor.StopAll(true); }

    DlgExecutor mExecutor;
};

// What both kinds share of the node-instance side: the update's opening and the stop.
class DlgOrganizerNodeInstance : public DlgNodeInstance, public DlgNodeInstanceOrganizer {
public:
    using DlgNodeInstance::DlgNodeInstance;
    int Update() override;
    void Refresh() override {}
    void Stop() override
    {
        StopNested();
        OnStop();
    }
};

class DlgConditionalCaseInstance : public DlgChildInstance {
public:
    using DlgChildInstance::DlgChildInstance;
};

class DlgNodeInstanceConditional : public DlgOrganizerNodeInstance {
public:
    using DlgOrganizerNodeInstance::DlgOrganizerNodeInstance;
    void Accept(DlgContextVisitor& visitor) override;
    void Init() override;
    Ptr<DlgChildInstance> CreateChildInstance(const DlgObjID& childID) override;
    void ChooseChild(DlgObjID& startID, int executionMode, DlgObjID& childID, bool runVisitors,
                     bool markDiedOff) override;
    DlgNodeConditional* GetConditional() const;

    Map<DlgObjID, Ptr<DlgConditionalCaseInstance>, DlgObjIDLess> mCaseInstances;
};

class DlgNodeInstanceSequence : public DlgOrganizerNodeInstance {
public:
    // The state-key indexes of the fields (3 is not used).
    enum {
        eKeyCompleteCycles = 1,
        eKeyCurElemIndex = 2,
        eKeyFinished = 4,
        eKeyFinalShuffle = 5,
        eKeyElemData = 6,
        eKeyElemUsesInCycle = 7
    };

    class ElemInstance : public DlgChildInstance {
    public:
        ElemInstance(DlgContext* creator, DlgNode* owner, const DlgObjID& childID, int32_t usesRemaining);
        // The model element; null when it is gone.
        DlgChild* GetElement() const;
        bool IsAvailable();
        // The same for the model element, already looked up.
        bool IsAvailable(DlgChild* element);
        // Spends one play: false when none was left (or the element is gone).
        bool UseOnce(bool& usesLeft);
        bool UseOnce(DlgChild* element, bool& usesLeft);

        DlgObjID mElemID;
        int32_t miCurNumUsesRemaining = 0;

    private:
        mutable int mElementIndex = -1;  // where the element was last found in its sequence
    };

    // The saved form of an element's place ("elem data" holds an array of them).
    struct ElemInstanceData {
        DlgObjID mElemID;
        int32_t miCurNumUsesRemaining = 0;
    };

    using DlgOrganizerNodeInstance::DlgOrganizerNodeInstance;
    void Accept(DlgContextVisitor& visitor) override;
    void Init() override;
    Ptr<DlgChildInstance> CreateChildInstance(const DlgObjID& childID) override;
    void ChooseChild(DlgObjID& startID, int executionMode, DlgObjID& childID, bool runVisitors,
                     bool markDiedOff) override;
    void LoadState() override;
    void SaveState() override;
    bool HasSavedState() override;
    void RegisterStateKeys() override;
    // A played-out sequence is passed over.
    bool IsVisible(DlgStatePropKeyOwner* keys, DlgContext* context) override;

    DlgNodeSequence* GetSequence() const;
    Ptr<ElemInstance> GetCurrentElem() const;
    // IsCurrentElemAvailable and UseCurrentElem stay with the rest of this interface, though nothing in the engine
    // calls them.
    bool IsCurrentElemAvailable();
    bool UseCurrentElem(bool markDiedOff);
    bool AdvanceCurrentElem();
    void BuildElemInstances();
    void ClearElemInstances() { mElemInstances.ClearElements(); }
    bool ElemInstancesMatchNode();
    void InitState();

    int32_t mCurElemIndex = 0;
    int32_t mCompleteCycles = 0;
    bool mbFinished = false;
    int32_t mElemUsesInCycle = 0;
    DlgObjID mFinalShuffleElemID;
    DCArray<Ptr<ElemInstance>> mElemInstances;

private:
    // Fresh element instances for a new pass, then saved.
    void Rebuild();
    Ptr<ElemInstance> MakeElem(const DlgObjID& id, int32_t usesRemaining);
    // The node's state key of the index, as RegisterStateKeys found it.
    Symbol StateKey(DlgNode& node, int index) const;
    // UseCurrentElem with the current element's instance and model at hand.
    bool UseElem(ElemInstance& current, DlgChild* element, bool markDiedOff);
    bool mbRepeatWarned = false;  // one warning per instance for a repeat without a count
    DCArray<ElemInstanceData> mSavedElemData;  // SaveState's scratch
    Symbol mStateKeys[eKeyElemUsesInCycle + 1];
};

template <>
struct MetaType<DlgNodeInstanceSequence::ElemInstanceData> {
    static const char* TypeInfoName() { return "struct DlgNodeInstanceSequence::ElemInstanceData"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

// Describes the element data and its array (start-up registration runs it too).
void RegisterOrganizerInstanceTypes();
