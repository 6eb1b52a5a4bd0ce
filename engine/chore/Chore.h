#pragma once
// A chore ("chore"): a timeline for a set of agents. It owns its resources (what plays, when and
// how strongly) and its agents (who plays which resources); both point back at it without owning
// it. A loaded chore is shared by every instance that plays it, so editing it changes them all.
//
// The counts mNumResources and mNumAgents are stored in the file; every operation here keeps them
// equal to the array sizes. Main thread only.

#include "foundation/DCArray.h"
#include "foundation/Map.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"
#include "resources/PropertySet.h"

#include <cstdint>

class ChoreAgent;
class ChoreAgentInst;
class ChoreInst;
class ChoreResource;
class Agent;
class PlaybackController;
class MetaStream;

class Chore {
public:
    Chore();
    ~Chore();
    // Records belong to one chore: a copy would share them.
    Chore(const Chore&) = delete;
    Chore& operator=(const Chore&) = delete;

    // A new instance of this chore on the controller, owned by it, built but not yet playing; the
    // controller takes the chore's name, length and end pause. Null without a controller. The
    // remap table may be null.
    Ptr<ChoreInst> CreateInstance(int32_t priority, const Map<String, String>* remap, PlaybackController* controller);
    // A new agent instance of the chore agent for the agent, as long as the chore, with one child
    // controller of controller per enabled resource; the caller owns it.
    ChoreAgentInst* CreateChoreAgentInst(const Ptr<ChoreAgent>& choreAgent, Agent* agent,
                                         PlaybackController* controller);
    // One child controller of controller per enabled resource the chore agent lists, each bound
    // into the agent instance. An index naming no resource of this chore binds nothing.
    void BuildAgentResources(ChoreAgentInst& agentInst, const Ptr<ChoreAgent>& choreAgent,
                             PlaybackController* controller);

    // Index of the first agent of that name, ignoring ASCII case; -1 when none.
    int FindAgent(const String& name) const;
    // Null outside the agents.
    Ptr<ChoreAgent> GetAgent(int index) const;
    // Null outside the resources.
    Ptr<ChoreResource> GetResource(int index) const;
    int GetNumResources() const { return mPtrResources.GetSize(); }
    int GetNumAgents() const { return mPtrAgents.GetSize(); }
    // A length above 0 is taken as it is; otherwise the chore measures itself (see Chore.cpp).
    void SetLength(float length);
    // Appends a new record with the defaults, owned by this chore; null when memory ran out.
    ChoreResource* AddResource();
    ChoreAgent* AddAgent();
    void RemoveAgent(int index);
    // Agents' lists drop the index and renumber what lay above it.
    void RemoveResource(int index);
    void RemoveAll();
    void GetAgentNames(DCArray<String>& names) const;
    static float DefaultTransitionTime() { return 0.25f; }

    // The cache entry the chore is the object of (null when it came from no cache).
    HandleObjectInfo* GetHandleObjectInfo() const { return mhOwnEntry.GetHandleObjectInfo(); }

    // Type operations.
    static int MetaOperation_SetHandleObjectInfo(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                 void* userData);
    // Nested play inside another chore's agent instance; chore instances are built elsewhere.
    static int MetaOperation_AddToChoreInst(void* object, MetaClassDescription*, MetaMemberDescription*,
                                            void* userData);
    static int MetaOperation_GetLength(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData);
    static int MetaOperation_LoadDependentResources(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                    void* userData);
    static int MetaOperation_ObjectState(void* object, MetaClassDescription*, MetaMemberDescription*,
                                         void* userData);
    static int MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData);
    static int MetaOperation_SetObjectName(void* object, MetaClassDescription*, MetaMemberDescription*,
                                           void* userData);
    static int MetaOperation_CollectTyped(void* object, MetaClassDescription*, MetaMemberDescription*,
                                          void* userData);

    String mName;
    bool mbResetNavCamsOnExit = false;
    float mLength = 0.0f;
    int32_t mNumResources = 0;
    int32_t mNumAgents = 0;
    DCArray<Ptr<ChoreResource>> mPtrResources;
    DCArray<Ptr<ChoreAgent>> mPtrAgents;
    PropertySet mEditorProps;
    bool mbChoreBackgroundFade = false;
    bool mbChoreBackgroundLoop = true;
    bool mbEndPause = false;
    int32_t mRenderDelay = 0;
    Symbol mSynchronizedToLocalization;
    String mChoreSceneFile;

private:
    bool Read(MetaStream& stream);
    bool Write(MetaStream& stream);
    void DropBadAgentResources();

    // Counted: the entry stays while the chore does.
    HandleBase mhOwnEntry;
    // Set while its resources load theirs, so a chore they lead back to is not walked again.
    bool mbLoadingDependents = false;
};

template <>
struct MetaType<Chore> {
    static const char* TypeInfoName() { return "class Chore"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
