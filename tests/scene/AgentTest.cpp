/*
 * Follows agents from creation to destruction: lookup by name, visibility, the node tree, parent
 * and class properties, and what is released at the end. It also checks how the type system
 * describes an agent and the locking handle it holds. The tests replace scene joints with lambdas
 * to watch or steer calls out of the agent, and use two small helpers to hear of destruction and
 * of key changes. Key callbacks are deferred, so a test that changes a key directly must call
 * PropertySet::ProcessAllModified before it looks at what was heard.
 */
#include "SceneTestEnv.h"

#include "foundation/Method1.h"
#include "foundation/WeakPtr.h"
#include "meta/MetaOperations.h"
#include "meta/MetaPointerTypes.h"
#include "resources/HandleMeta.h"
#include "scene/AgentMeta.h"

#include <algorithm>

namespace scenetest {
namespace {

// An on-destroy callback that notes the name of the agent it is called with.
class NoteDestroyed : public FunctionBase {
public:
    // Keeps a reference, so the vector must outlive the callback.
    explicit NoteDestroyed(std::vector<std::string>& names) : mNames(names) {}
    void* GetTarget() const override { return &mNames; }
    // The vector is the identity: two callbacks that write to the same one count as the same
    // binding.
    bool IsSameBinding(const FunctionBase& other) const override { return other.GetTarget() == GetTarget(); }
    bool Call(void* arg, MetaClassDescription* type) override
    {
        // The argument arrives untyped, so the cast is made only once the description says it is
        // an Agent. Other types are passed over, still with a true result.
        if (type == GetMetaClassDescription<Agent>())
            mNames.push_back(static_cast<Agent*>(arg)->mName.c_str());
        return true;
    }
    std::vector<std::string>& mNames;
};

// A key callback of another owner, which must outlive the agent's own.
struct Listener {
    void OnVisible(bool visible) { mHeard.push_back(visible); }
    std::vector<bool> mHeard;
};

class AgentTest : public SceneTest {};

TEST_F(AgentTest, NamesAreFoundWithoutRegardToCase)
{
    Ptr<Agent> door = MakeAgent("Door");
    EXPECT_EQ(Agent::FindAgent("door"), door);
    EXPECT_EQ(Agent::FindAgent("DOOR"), door);
    EXPECT_EQ(Agent::FindAgent("Doors"), nullptr);
    EXPECT_EQ(door->mpNode->mName, Symbol("Door"));
    EXPECT_EQ(door->mpNode->GetAgent(), door.Get());

    // Renaming has to move the lookup entry as well as the text: the old name must stop finding
    // the agent, and the node's name must follow.
    door->SetName(String("Gate"));
    EXPECT_EQ(Agent::FindAgent("door"), nullptr);
    EXPECT_EQ(Agent::FindAgent("gATE"), door);
    EXPECT_EQ(door->mpNode->mName, Symbol("gate"));
}

TEST_F(AgentTest, LookupFoldsOnlyAsciiCapitalsAtEveryLength)
{
    std::vector<std::string> names;
    for (size_t length = 1; length <= 19; ++length) {
        // Alternates capitals and small letters, so length 4 gives "AbCd" and each length mixes
        // both.
        std::string name;
        for (size_t i = 0; i < length; ++i)
            name += char((i % 2 ? 'a' : 'A') + int(i % 26));
        names.push_back(name);
    }
    // The leading characters of the first six form pairs that differ only in bit 0x20, such as '@'
    // (0x40) and '`' (0x60). A fold that just set that bit would merge each pair, and the later
    // agent would take the earlier one's entry.
    names.insert(names.end(), {"\xC4gent", "\xE4gent", "@sign", "`sign", "[bracket", "{bracket", "long name \xC4\xE4 with bytes"});
    std::vector<Ptr<Agent>> agents;
    for (const std::string& name : names)
        agents.push_back(MakeAgent(name));
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        std::string upper = names[i], changed = names[i];
        // Raises only a to z, in line with the lookup; bytes such as 0xE4 stay as they are.
        for (char& c : upper)
            c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
        // Flips the lowest bit of the last character, so "AbCd" becomes "AbCe": same length, one
        // character off.
        changed.back() = char(changed.back() ^ 1);
        EXPECT_EQ(Agent::FindAgent(upper), agents[i]);
        EXPECT_EQ(Agent::FindAgent(names[i]), agents[i]);
        // If the altered name happened to be another agent's, finding nothing would be the wrong
        // expectation.
        if (std::find(names.begin(), names.end(), changed) == names.end()) {
            EXPECT_EQ(Agent::FindAgent(changed), nullptr);
        }
        // A trailing space makes a different name, as the lookup does not trim.
        EXPECT_EQ(Agent::FindAgent(names[i] + " "), nullptr);
    }
    EXPECT_EQ(Agent::FindAgent(""), nullptr);
}

// The old one going leaves the entry to the new one, which would otherwise live on unfindable.
TEST_F(AgentTest, ANewAgentOfTheSameNameTakesTheEntryAndKeepsItWhenTheOldOneGoes)
{
    Ptr<Agent> first = MakeAgent("Twin");
    Ptr<Agent> second = MakeAgent("TWIN");
    EXPECT_EQ(Agent::FindAgent("twin"), second);
    Agent::Destroy(first);
    // Destroy also clears the pointer it is given.
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(Agent::FindAgent("twin"), second);
    EXPECT_EQ(Agent::GetAgentList().GetCount(), 1);
    Agent::Destroy(second);
    EXPECT_EQ(Agent::FindAgent("twin"), nullptr);
    EXPECT_EQ(Agent::GetAgentList().GetCount(), 0);
}

TEST_F(AgentTest, VisibilityThatDoesNotChangeWritesAndCallsNothing)
{
    Ptr<Agent> hero = MakeAgent("Hero");
    static std::vector<std::string> calls;
    calls.clear();
    mSceneJoints->SetWalkAnimatorHidden = [](Agent&, bool hidden) { calls.push_back(hidden ? "walk hidden" : "walk shown"); };
    PropertySet& runtime = *hero->GetRuntimeProps();
    // Flushes what creation left modified, so the count below starts from zero.
    PropertySet::ProcessAllModified();

    // The agent is already visible, so this must neither write the key nor reach the walk
    // animator.
    hero->SetVisible(true);
    EXPECT_FALSE(runtime.ExistKey(AgentKeys::kRuntimeVisible, true));
    EXPECT_EQ(PropertySet::GetModifiedCount(), 0);
    EXPECT_TRUE(calls.empty());

    hero->SetHidden(true);
    EXPECT_TRUE(hero->IsHidden());
    // Starts as true so that the false below can only come from the key.
    bool visible = true;
    EXPECT_TRUE(runtime.GetKeyValue(AgentKeys::kRuntimeVisible, visible, 0));
    EXPECT_FALSE(visible);
    EXPECT_EQ(calls, (std::vector<std::string>{"walk hidden"}));

    // Hiding a second time is no change, so the number of calls stays at one.
    hero->SetHidden(true);
    EXPECT_EQ(calls.size(), 1u);
    hero->SetVisible(true);
    EXPECT_EQ(calls.back(), "walk shown");
}

TEST_F(AgentTest, HidingACarrierReachesTheAgentsItCarriesThroughItsBones)
{
    Ptr<Agent> carrier = MakeAgent("Carrier");
    Ptr<Agent> inHand = MakeAgent("InHand"), onTop = MakeAgent("OnTop"), elsewhere = MakeAgent("Elsewhere"),
               belowStray = MakeAgent("BelowStray");
    Ptr<Node> bone = Node::Create(), stray = Node::Create();
    // The bone belongs to the carrier, so the walk goes on through it. This gives the chain
    // carrier, bone, InHand, OnTop.
    bone->SetAgent(carrier.Get());
    bone->AttachTo(carrier->mpNode.Get(), false);
    stray->AttachTo(carrier->mpNode.Get(), false);  // owned by nobody: skipped with its subtree
    inHand->mpNode->AttachTo(bone.Get(), false);
    onTop->mpNode->AttachTo(inHand->mpNode.Get(), false);
    belowStray->mpNode->AttachTo(stray.Get(), false);

    // Reaches OnTop too, which hangs from InHand and not directly from the carrier. The carrier's
    // own state is left alone.
    carrier->SetAttachedAgentsHidden(true);
    EXPECT_TRUE(inHand->IsHidden());
    EXPECT_TRUE(onTop->IsHidden());
    EXPECT_FALSE(elsewhere->IsHidden());
    EXPECT_FALSE(belowStray->IsHidden());
    EXPECT_FALSE(carrier->IsHidden());
    carrier->SetAttachedAgentsHidden(false);
    EXPECT_FALSE(onTop->IsHidden());
    stray->DetachFromParent(false);
    bone->DetachFromParent(false);
}

TEST_F(AgentTest, ParentAndClassProperties)
{
    Handle<PropertySet> door = MakeSet("door_class.prop"), wooden = MakeSet("wooden.prop");
    Ptr<Agent> agent = MakeAgent("Door", {door, wooden});
    // The runtime set's parent is the agent's scene set, whose name is built from the agent's
    // name. The classes given to MakeAgent are asked for separately.
    EXPECT_TRUE(agent->GetParentProps().GetObjectName().StartsWith("door scene properties"));
    Set<Handle<PropertySet>> classes;
    agent->GetClassProps(classes);
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_TRUE(classes.begin()->GetObjectName().EqualsNoCase("door_class.prop"));

    // A runtime set without parents, and an agent without a runtime set, give empty handles.
    Ptr<Agent> bare = Agent::Create(String("Bare"), nullptr);
    EXPECT_TRUE(bare->GetParentProps().IsEmpty());
    bare->mhProps = MakeSet("bare runtime");
    EXPECT_TRUE(bare->GetParentProps().IsEmpty());
    classes.clear();
    bare->GetClassProps(classes);
    EXPECT_TRUE(classes.empty());
}

TEST_F(AgentTest, FindNodeAsksForABoneFirst)
{
    Ptr<Agent> hero = MakeAgent("Hero");
    // Both nodes are called "hand", but only held is attached to the hero. The bone hangs nowhere,
    // so it can be found only through the joint.
    Ptr<Node> bone = Node::Create(), held = Node::Create();
    bone->mName = Symbol("hand");
    held->mName = Symbol("hand");
    held->AttachTo(hero->mpNode.Get(), false);
    static Agent* sHero;
    static Node* sBone;
    sHero = hero.Get();
    sBone = bone.Get();
    mSceneJoints->FindBoneNode = [](Agent& agent, Symbol name) -> Ptr<Node> {
        return &agent == sHero && name == Symbol("hand") ? Ptr<Node>(sBone) : nullptr;
    };
    EXPECT_EQ(hero->FindNode(Symbol("hand")), bone);
    // The joint answers null for this name, and the search falls back to the agent's own nodes.
    EXPECT_EQ(hero->FindNode(Symbol("hero")), hero->mpNode);
    // Without a bone of that name, the agent's own nodes.
    mSceneJoints->FindBoneNode = [](Agent&, Symbol) { return Ptr<Node>(); };
    EXPECT_EQ(hero->FindNode(Symbol("hand")), held);
    EXPECT_EQ(hero->FindNode(Symbol("foot")), nullptr);
    held->DetachFromParent(false);
}

TEST_F(AgentTest, DetachingBeforeDestructionKeepsEveryWorldPlace)
{
    // Where a carried agent ends up depends on the carrier's parent, so both situations are run.
    for (bool carrierHasParent : {true, false}) {
        SCOPED_TRACE(carrierHasParent ? "carrier with a parent" : "carrier at the root");
        Ptr<Node> table = Node::Create();
        table->mLocalTransform.mTrans = Vector3(100, 0, 0);
        Ptr<Agent> carrier = MakeAgent("Carrier"), cup = MakeAgent("Cup");
        Ptr<Node> bone = Node::Create();
        bone->SetAgent(carrier.Get());
        // The turn makes the check stricter: merely adding the offsets would put the cup at (0, 0,
        // 1) + (1, 2, 3) = (1, 2, 4) relative to the carrier's parent, which is wrong once the
        // carrier is rotated.
        carrier->mpNode->mLocalTransform.mRot = Quaternion::FromAxisAngle(Vector3(0, 1, 0), 1.0f);
        carrier->mpNode->mLocalTransform.mTrans = Vector3(1, 2, 3);
        if (carrierHasParent)
            carrier->mpNode->AttachTo(table.Get(), false);
        bone->mLocalTransform.mTrans = Vector3(0, 1, 0);
        bone->AttachTo(carrier->mpNode.Get(), false);
        cup->mpNode->mLocalTransform.mTrans = Vector3(0, 0, 1);
        cup->mpNode->AttachTo(carrier->mpNode.Get(), false);
        // Taken before detaching, as the local transforms have to change for these places to stay
        // the same.
        const Vector3 cupWorld = cup->GetWorldPosition(), boneWorld = bone->GetWorldTransform().mTrans,
                      carrierWorld = carrier->GetWorldPosition();

        carrier->DetachAllNodes();
        EXPECT_EQ(carrier->mpNode->mpFirstChild, nullptr);
        EXPECT_EQ(carrier->mpNode->mpParent, nullptr);
        // Another agent's node moves up to the carrier's parent, here the table or nothing. The
        // carrier's own bone ends without a parent in both cases.
        EXPECT_EQ(cup->mpNode->mpParent, carrierHasParent ? table.Get() : nullptr);
        EXPECT_EQ(bone->mpParent, nullptr);
        ExpectNear(cup->GetWorldPosition(), cupWorld);
        ExpectNear(bone->GetWorldTransform().mTrans, boneWorld);
        ExpectNear(carrier->GetWorldPosition(), carrierWorld);
        cup->mpNode->DetachFromParent(false);
        // The next round uses the same two names, so both agents go now.
        Agent::Destroy(carrier);
        Agent::Destroy(cup);
    }
}

TEST_F(AgentTest, DestroyingTellsEveryoneAndLeavesNothingBehind)
{
    Ptr<Agent> hero = MakeAgent("Hero");
    PropertySet& runtime = *hero->GetRuntimeProps();
    // The test's own handle to the runtime set, through which the set is still examined after the
    // agent is gone.
    Handle<PropertySet> keepRuntime = hero->mhProps;
    hero->SetupAgent();
    Listener listener;
    // Listens to the same key as the agent does, to show that destruction removes callbacks by
    // owner and not by key.
    runtime.AddKeyCallback(AgentKeys::kRuntimeVisible, new Method1<Listener, bool>(&listener, &Listener::OnVisible));
    hero->mpNode->AddObjData(Make<TestModule>(), Symbol());
    Ptr<Node> heldNode = hero->mpNode;

    std::vector<std::string> destroyed;
    hero->mOnDestroyCallbacks.PushBack(new NoteDestroyed(destroyed));
    WeakPtr<Agent> weak(hero.Get());
    const int nodesInUse = NodePool::Get()->GetInUseCount();
    // The agent holds its runtime set through a locking handle, so destroying it must give back
    // exactly one lock.
    const int lockBefore = keepRuntime.GetHandleObjectInfo()->GetLockCount();

    Agent::Destroy(hero);
    EXPECT_EQ(destroyed, std::vector<std::string>{"Hero"});
    EXPECT_EQ(weak.Get(), nullptr);
    EXPECT_EQ(Agent::FindAgent("hero"), nullptr);
    EXPECT_EQ(Agent::GetPendingList().GetCount(), 0);
    EXPECT_EQ(Modules().mLive, 0);  // the modules go even though the node is still held
    EXPECT_EQ(heldNode->GetAgent(), nullptr);
    EXPECT_EQ(keepRuntime.GetHandleObjectInfo()->GetLockCount(), lockBefore - 1);
    // This was the last reference to the node, which only now returns to the pool.
    heldNode = nullptr;
    EXPECT_EQ(NodePool::Get()->GetInUseCount(), nodesInUse - 1);

    // Only the agent's own key callback went.
    runtime.SetKeyValue(AgentKeys::kRuntimeVisible, false);
    PropertySet::ProcessAllModified();
    EXPECT_EQ(listener.mHeard, std::vector<bool>{false});
    // The listener is a local variable, so its callback must leave the set before it goes out of
    // scope.
    runtime.RemoveAllCallbacks(&listener);
}

TEST_F(AgentTest, TheTypeDescription)
{
    MetaClassDescription* type = GetMetaClassDescription<Agent>();
    EXPECT_EQ(type->GetTypeName(), String("Agent"));
    std::vector<std::string> members;
    // Walks the linked member list in order, so the comparison below also fixes the order of the
    // members.
    for (MetaMemberDescription* m = type->mpFirstMember; m != nullptr; m = m->mpNextMember)
        members.push_back(std::string(m->mpName) + ":" + m->GetMemberClassDescription()->GetTypeName().c_str());
    EXPECT_EQ(members, (std::vector<std::string>{"mName:String", "mbHidden:bool", "mpNode:Ptr<PtrBase>",
                                                 "mpScene:Ptr<PtrBase>", "mhProps:HandleLock<PropertySet>"}));
    EXPECT_TRUE(GetMetaClassDescription<Ptr<PtrBase>>()->mFlags & MetaFlag_NotSerialized);

    Ptr<Agent> hero = MakeAgent("Hero");
    // Adding the described offset to the agent's address must land on mName, the first member
    // described.
    EXPECT_EQ(&hero->mName, reinterpret_cast<String*>(reinterpret_cast<char*>(hero.Get()) + type->mpFirstMember->mOffset));
    String name;
    ASSERT_EQ(Meta::PerformOperation(hero.Get(), type, nullptr, eMetaOp_GetObjectName, &name), eMetaOp_Succeed);
    EXPECT_EQ(name, String("Agent: Hero"));
    Meta::PerformOperation(hero.Get(), type, nullptr, eMetaOp_ScriptLock, nullptr);
    Meta::PerformOperation(hero.Get(), type, nullptr, eMetaOp_ScriptLock, nullptr);
    Meta::PerformOperation(hero.Get(), type, nullptr, eMetaOp_ScriptUnlock, nullptr);
    // Two locks and one unlock leave one.
    EXPECT_EQ(hero->mScriptObjectCount, 1);
    // No script object stands behind these locks, so the count is put back by hand before the
    // agent goes.
    hero->mScriptObjectCount = 0;
}

TEST_F(AgentTest, ALockingHandleSetByNameMovesItsLock)
{
    Handle<PropertySet> first = MakeSet("first.prop"), second = MakeSet("second.prop");
    MetaClassDescription* type = GetMetaClassDescription<HandleLock<PropertySet>>();
    EXPECT_EQ(type->GetTypeName(), String("HandleLock<PropertySet>"));
    EXPECT_TRUE(type->mFlags & MetaFlag_Handle);
    HandleLock<PropertySet> lock;
    String name("first.prop");
    ASSERT_EQ(Meta::PerformOperation(&lock, type, nullptr, eMetaOp_FromString, &name), eMetaOp_Succeed);
    EXPECT_EQ(first.GetHandleObjectInfo()->GetLockCount(), 1);
    // Naming another set must release the first before the test ends: its count goes from 1 to 0
    // while the second's goes from 0 to 1.
    name = "second.prop";
    Meta::PerformOperation(&lock, type, nullptr, eMetaOp_FromString, &name);
    EXPECT_EQ(first.GetHandleObjectInfo()->GetLockCount(), 0);
    EXPECT_EQ(second.GetHandleObjectInfo()->GetLockCount(), 1);
    String back;
    Meta::PerformOperation(&lock, type, nullptr, eMetaOp_ToString, &back);
    EXPECT_TRUE(back.EqualsNoCase("second.prop"));

    // Read back from a stream, a second locking handle takes a lock of its own.
    MetaStream out;
    ASSERT_TRUE(out.Open(String("c:\\save\\lock.bin"), MetaStream::eMode_Write));
    ASSERT_EQ(Meta::PerformOperation(&lock, type, nullptr, eMetaOp_Serialize, &out), eMetaOp_Succeed);
    // Closed before the same file is opened for reading.
    ASSERT_TRUE(out.Close());
    MetaStream in;
    ASSERT_TRUE(in.Open(String("lock.bin"), MetaStream::eMode_Read));
    HandleLock<PropertySet> read;
    // The same operation writes or reads according to the mode the stream was opened in.
    ASSERT_EQ(Meta::PerformOperation(&read, type, nullptr, eMetaOp_Serialize, &in), eMetaOp_Succeed);
    EXPECT_EQ(read.GetHandleObjectInfo(), second.GetHandleObjectInfo());
    // One lock is held by the handle that was written and one by the handle that was read.
    EXPECT_EQ(second.GetHandleObjectInfo()->GetLockCount(), 2);
}

} // namespace
} // namespace scenetest
