/*
 * Checks how a scene keeps its place in the ordered list of active scenes and how it looks after
 * the agents it holds. For each agent the scene has an information with an embedded scene property
 * set; a created agent also gets a runtime set, whose parent is that scene set and whose parents
 * in turn are the class sets. Creation and capture write start values into these sets, restore and
 * reactivation read them back, and removal decides which runtime sets stay behind. The tests
 * compare the sets, the cache and the live nodes, so they show where a value is stored as well as
 * what it is. Many steps build on the state left by the lines before them, so their order matters.
 */
#include "SceneFixture.h"

#include "meta/MetaFoundationTypes.h"
#include "meta/MetaSymbolTypes.h"
#include "resources/SaveGame.h"
#include "scene/Camera.h"
#include "scene/LightGroup.h"

namespace scenetest {
namespace {

const Symbol kStartPosition("Scene: Start Position");
// The text is the key: it has to match, letter for letter, the one the scene writes, or the
// lookups below would ask for a different property.
const Symbol kStartRotation("Scene: Start Quaterion");

// Adds helpers that read property sets in the form the expectations compare.
class SceneInfoTest : public SceneFixture {
protected:
    template <class T>
    static T Value(PropertySet& set, Symbol key, int searchMode = 1)
    {
        // Value-initialised, so a missing key gives a failed expectation and a default value
        // instead of an indeterminate one, and the test goes on.
        T value{};
        EXPECT_TRUE(set.GetKeyValue(key, value, searchMode));
        return value;
    }
    // The names come in the order of the Set, not in the order the parents were given: kit.prop is
    // made with wood before metal, yet the tests expect metal first.
    static std::vector<std::string> ParentNames(PropertySet& set)
    {
        Set<Handle<PropertySet>> parents;
        set.GetParents(parents, false);
        std::vector<std::string> names;
        for (const Handle<PropertySet>& p : parents)
            names.push_back(p.GetObjectName().c_str());
        return names;
    }
    // Asks for the cache name through the scene's own naming function, so the tests do not depend
    // on its format.
    bool RuntimeCached(const char* agent, const char* scene)
    {
        return mCache->IsCached(Scene::GetRuntimePropsName(String(agent), String(scene)));
    }
};

// Lower priorities come first. Only active scenes are listed, so a priority set on an inactive one
// takes effect when it is activated.
TEST_F(SceneInfoTest, TheListIsAscendingByPriorityAndASceneJoinsAfterEqualOnes)
{
    Scene* first = MakeScene("First", 5);
    Scene* zero = MakeScene("Zero", 0);
    Scene* second = MakeScene("Second", 5);
    Scene* late = MakeScene("Late", 0);
    late->SetRenderPriority(7);  // inactive: only stored
    EXPECT_TRUE(SceneOrder().empty());
    EXPECT_EQ(late->GetRenderPriority(), 7);

    first->Activate();
    zero->Activate();
    second->Activate();
    // Activated as First, Zero, Second: Zero goes to the head with priority 0, and Second lands
    // behind First because both have 5.
    EXPECT_EQ(SceneOrder(), (std::vector<std::string>{"Zero", "First", "Second"}));
    // Setting a priority again makes the scene the last of its equals.
    first->SetRenderPriority(5);
    EXPECT_EQ(SceneOrder(), (std::vector<std::string>{"Zero", "Second", "First"}));
    late->Activate();
    // Negative priorities are allowed: -3 goes before Zero's 0, while Late joins last with its
    // stored 7, not the 0 it was made with.
    second->SetRenderPriority(-3);
    EXPECT_EQ(SceneOrder(), (std::vector<std::string>{"Second", "Zero", "First", "Late"}));
}

// Open means active here, and names match without regard to case.
TEST_F(SceneInfoTest, LookupsOfOpenScenesAndTheBottomScene)
{
    // With no scene active the lookups give null and an empty name, not an error.
    EXPECT_EQ(Scene::GetBottomScene(), nullptr);
    EXPECT_EQ(Scene::GetBottomSceneName(), String());
    Scene* back = MakeScene("Backdrop", 0);
    Scene* room = MakeScene("Room", 1);
    Scene* closed = MakeScene("Closed", 2);
    back->Activate();
    room->Activate();
    EXPECT_EQ(Scene::FindOpenScene("ROOM").Get(), room);
    EXPECT_TRUE(Scene::IsSceneOpen("backdrop"));
    EXPECT_EQ(Scene::FindOpenScene("Closed"), nullptr);  // loaded, not active
    EXPECT_FALSE(Scene::IsSceneOpen(""));
    (void)closed;

    EXPECT_EQ(Scene::GetBottomScene(), back);
    // The bottom scene is the first visible one in priority order: hiding Backdrop passes the role
    // to Room, and hiding Room too leaves none.
    back->SetHidden(true);
    EXPECT_EQ(Scene::GetBottomScene(), room);
    EXPECT_EQ(Scene::GetBottomSceneName(), String("Room"));
    room->SetHidden(true);
    EXPECT_EQ(Scene::GetBottomScene(), nullptr);
}

// Follows one information through three requests for the same name: a new one, a repeated one that
// changes nothing, and a transient one that overwrites.
TEST_F(SceneInfoTest, AddAgentInfoWritesTheStartKeysAndParents)
{
    Scene* scene = MakeScene("Room");
    Handle<PropertySet> door = MakeSet("door.prop");
    Handle<PropertySet> wood = MakeSet("wood.prop"), metal = MakeSet("metal.prop");
    Handle<PropertySet> kit = MakeSet("kit.prop", {wood, metal});
    // With this flag the set passes on its own parents instead of becoming a parent itself, which
    // is what the transient request below shows.
    kit->mPropertyFlags.Set(Scene::eParentsBecomeParents);

    Scene::AgentInfo* info = scene->AddAgentInfo(String("Door"), door, Vector3(1, 2, 3), Quaternion(0, 1, 0, 0), false);
    ASSERT_NE(info, nullptr);
    PropertySet& props = info->mAgentSceneProps;
    ExpectNear(Value<Vector3>(props, kStartPosition, 0), Vector3(1, 2, 3));
    ExpectSameRotation(Value<Quaternion>(props, kStartRotation, 0), Quaternion(0, 1, 0, 0));
    // The keys for visibility, transience and attachment are written even at their defaults; an
    // agent attached to nothing has an empty agent name and an empty node symbol.
    EXPECT_TRUE(Value<bool>(props, AgentKeys::kStartVisibility, 0));
    EXPECT_FALSE(Value<bool>(props, AgentKeys::kTransient, 0));
    EXPECT_FALSE(Value<bool>(props, AgentKeys::kAttached, 0));
    EXPECT_EQ(Value<String>(props, AgentKeys::kAttachAgent, 0), String());
    EXPECT_EQ(Value<Symbol>(props, AgentKeys::kAttachNode, 0), Symbol());
    EXPECT_EQ(ParentNames(props), (std::vector<std::string>{"door.prop"}));

    // A known name that is not transient keeps what it has.
    EXPECT_EQ(scene->AddAgentInfo(String("DOOR"), kit, Vector3(9, 9, 9), kIdentity, false), info);
    ExpectNear(Value<Vector3>(props, kStartPosition, 0), Vector3(1, 2, 3));
    EXPECT_EQ(ParentNames(props), (std::vector<std::string>{"door.prop"}));
    // A transient request rewrites the start keys and the parents; a set flagged 2 hands over its own.
    EXPECT_EQ(scene->AddAgentInfo(String("door"), kit, Vector3(9, 9, 9), kIdentity, true), info);
    ExpectNear(Value<Vector3>(props, kStartPosition, 0), Vector3(9, 9, 9));
    EXPECT_TRUE(Value<bool>(props, AgentKeys::kTransient, 0));
    EXPECT_EQ(ParentNames(props), (std::vector<std::string>{"metal.prop", "wood.prop"}));

    EXPECT_EQ(scene->AddAgent(String("Lamp"), door)->mAgentName, String("Lamp"));
    EXPECT_EQ(InfoOrder(*scene), (std::vector<std::string>{"Door", "Lamp"}));
    EXPECT_EQ(scene->FindAgentInfo("LAMP")->mAgentName, String("Lamp"));
    // Only the whole name matches; a leading part of it finds nothing.
    EXPECT_EQ(scene->FindAgentInfo("Lam"), nullptr);
    Set<String> names;
    scene->GetAgentNames(names);
    EXPECT_EQ(names.size(), 2u);
    // The handle leads to the set embedded in the information, not to a copy, so a change made
    // through it changes the information.
    EXPECT_EQ(scene->GetAgentSceneProps("lamp").GetObject(), &scene->FindAgentInfo("Lamp")->mAgentSceneProps);
    EXPECT_EQ(scene->GetAgentSceneProps("lamp").GetObjectName(), String("\"Lamp:Room\" Scene Properties"));
    // An unknown agent and an agent without a runtime set both give an empty handle.
    EXPECT_TRUE(scene->GetAgentSceneProps("Nobody").IsEmpty());
    EXPECT_TRUE(scene->GetAgentRuntimeProps("Lamp").IsEmpty());  // not created yet
}

// Creating an agent also makes its information and its runtime set, and links all three before the
// call returns.
TEST_F(SceneInfoTest, CreateAgentMakesTheAgentWithItsRuntimeSetAndPlace)
{
    Scene* scene = MakeScene("Room");
    // Clears the scene's flags so that the runtime set is not left out of save games; the check of
    // eNeverInSaves below depends on it.
    scene->mSceneFlags = 0;
    Handle<PropertySet> door = MakeSet("door.prop");
    const Quaternion turned(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    Ptr<Agent> agent = scene->CreateAgent(String("Door"), door, Vector3(4, 0, 2), turned, false);
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->mpScene.Get(), scene);
    EXPECT_TRUE(Pending().empty());  // set up before the call returned
    ExpectNear(agent->mpNode->mLocalTransform.mTrans, Vector3(4, 0, 2));
    ExpectSameRotation(agent->mpNode->mLocalTransform.mRot, turned);

    Scene::AgentInfo* info = scene->FindAgentInfo("door");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->mpAgent.Get(), agent.Get());
    EXPECT_TRUE(info->mAgentSceneProps.mPropertyFlags.Test(Scene::eAgentInfoProps));
    PropertySet* runtime = agent->GetRuntimeProps();
    ASSERT_NE(runtime, nullptr);
    // The agent and the information share one runtime set; it is cached under a name made from the
    // agent and the scene, and marked so that it is not purged.
    EXPECT_EQ(runtime, info->mhRuntimeProps.GetObject());
    EXPECT_TRUE(RuntimeCached("Door", "Room"));
    EXPECT_TRUE(runtime->mPropertyFlags.Test(PropertySet::eRuntimeSet));
    EXPECT_FALSE(runtime->mPropertyFlags.Test(PropertySet::eNeverInSaves));
    EXPECT_TRUE(info->mhRuntimeProps.GetHandleObjectInfo()->HasFlag(HandleObjectInfo::eNonPurgable));
    // The chain runs from the runtime set to the scene set inside the information, so a value
    // missing in the first is looked for in the second.
    EXPECT_EQ(agent->GetParentProps().GetObject(), &info->mAgentSceneProps);
    EXPECT_EQ(scene->GetAgentRuntimeProps("DOOR").GetObject(), runtime);

    // The name exists: one message, the same agent, nothing else changes.
    mCapture.Clear();
    // A second creation under a known name is reported but still returns the existing agent, whose
    // place and information stay as they were.
    EXPECT_EQ(scene->CreateAgent(String("DOOR"), door, Vector3(8, 8, 8), kIdentity, false).Get(), agent.Get());
    EXPECT_EQ(mCapture.Count("An agent named \"DOOR\" already exists!"), 1u);
    ExpectNear(agent->mpNode->mLocalTransform.mTrans, Vector3(4, 0, 2));
    EXPECT_EQ(InfoOrder(*scene), (std::vector<std::string>{"Door"}));

    // Transient agents and scenes kept out of save games mark their sets to be left out.
    Ptr<Agent> ghost = scene->CreateAgent(String("Ghost"), door, kOrigin, kIdentity, true);
    EXPECT_TRUE(ghost->GetRuntimeProps()->mPropertyFlags.Test(PropertySet::eNeverInSaves));
    // Either reason is enough: Ghost is transient in an ordinary scene, Rat is an ordinary agent
    // in an excluded scene.
    Scene* cellar = MakeScene("Cellar");
    cellar->mSceneFlags = Scene::eExcludeFromSaveGames;
    Ptr<Agent> rat = cellar->CreateAgent(String("Rat"), door, kOrigin, kIdentity, false);
    EXPECT_TRUE(rat->GetRuntimeProps()->mPropertyFlags.Test(PropertySet::eNeverInSaves));
}

// When the scene is removed, a runtime set is kept only if it differs from what its parents give
// and neither its agent nor its scene is barred from saving.
TEST_F(SceneInfoTest, ARuntimeSetIsKeptOnlyWhenItHoldsChangedState)
{
    Handle<PropertySet> prop = MakeSet("prop.prop");
    prop->SetKeyValue(Symbol("Colour"), String("red"));
    struct Case {
        const char* mpName;
        bool mbTransient;
        bool mbExcluded;
        // A plain function pointer: the lambdas in the table convert to it because they capture
        // nothing.
        void (*mpChange)(Agent& agent);
        bool mbKept;
    };
    const Case cases[] = {
        {"Untouched", false, false, [](Agent&) {}, false},
        {"Moved", false, false,
         [](Agent& a) { a.GetRuntimeProps()->SetKeyValue(kStartPosition, Vector3(5, 0, 5)); }, true},
        {"Hidden", false, false, [](Agent& a) { a.SetHidden(true); }, true},
        // Every own key equals what the parents give: as good as empty.
        {"SameColour", false, false,
         [](Agent& a) {
             a.GetRuntimeProps()->SetKeyValue(Symbol("Colour"), String("red"));
             // Takes the visibility key out, so that the Colour equal to the "red" of prop.prop is
             // what decides this case.
             a.GetRuntimeProps()->RemoveKey(AgentKeys::kRuntimeVisible);
             PropertySet::ProcessAllModified();
         },
         false},
        {"Painted", false, false, [](Agent& a) { a.GetRuntimeProps()->SetKeyValue(Symbol("Colour"), String("blue")); },
         true},
        {"Transient", true, false, [](Agent& a) { a.SetHidden(true); }, false},
        {"Excluded", false, true, [](Agent& a) { a.SetHidden(true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpName);
        // Each case has its own scene, so the removal of one leaves the others alone.
        Scene* scene = MakeScene(std::string("Room") + c.mpName);
        scene->mSceneFlags = c.mbExcluded ? uint32_t(Scene::eExcludeFromSaveGames) : 0u;
        Ptr<Agent> agent = scene->CreateAgent(String(c.mpName), prop, kOrigin, kIdentity, c.mbTransient);
        ASSERT_TRUE(agent);
        c.mpChange(*agent);
        PropertySet::ProcessAllModified();
        Scene::AgentInfo* info = scene->FindAgentInfo(c.mpName);
        // The handle and its cache entry are taken before the removal: a transient information is
        // gone afterwards, and one whose set is not kept has its own handle emptied.
        Handle<PropertySet> runtime = info->mhRuntimeProps;
        HandleObjectInfo* entry = runtime.GetHandleObjectInfo();

        scene->Activate();
        scene->Remove();
        PropertySet* set = runtime.GetObject();
        ASSERT_NE(set, nullptr);
        // The parents are unlinked in every case, even for a set that is kept.
        EXPECT_TRUE(set->GetParentList().empty());
        if (c.mbTransient) {
            // Transient informations go with the scene; their sets are emptied.
            EXPECT_EQ(scene->FindAgentInfo(c.mpName), nullptr);
            EXPECT_EQ(set->GetOwnKeyCount(), 0);
        } else {
            // The information is touched only in this branch, because a transient one no longer
            // exists. A kept set leaves its handle filled, any other leaves it empty.
            EXPECT_EQ(info->mhRuntimeProps.IsEmpty(), !c.mbKept);
        }
        // Kept sets stay protected from purging; the others lose that protection and have their
        // last-used frame set back to 0.
        EXPECT_EQ(entry->HasFlag(HandleObjectInfo::eNonPurgable), c.mbKept);
        if (!c.mbKept) {
            EXPECT_EQ(entry->GetLastUsedFrame(), 0);
        }
    }
}

// The runtime set outlives the agent, so state changed during one visit is there at the next
// activation.
TEST_F(SceneInfoTest, AMovedAgentComesBackWhereItWasLeft)
{
    Handle<PropertySet> prop = MakeSet("prop.prop");
    Scene* scene = MakeScene("Room");
    scene->AddAgentInfo(String("Chair"), prop, Vector3(1, 0, 0), kIdentity, false);
    scene->Activate();
    Ptr<Agent> chair = Agent::FindAgent("chair");
    ASSERT_TRUE(chair);
    ExpectNear(chair->mpNode->mLocalTransform.mTrans, Vector3(1, 0, 0));
    // Written to the runtime set, this value comes before the (1, 0, 0) of the scene set; the
    // agent therefore returns at (3, 0, 7).
    chair->GetRuntimeProps()->SetKeyValue(kStartPosition, Vector3(3, 0, 7));
    scene->Remove();
    // Removing the scene destroys its agent, so the pointer must be looked up again after the next
    // activation.
    EXPECT_FALSE(Agent::FindAgent("chair"));

    // Again from the cache: the set left behind is found under its name and kept.
    scene->Activate();
    chair = Agent::FindAgent("chair");
    ASSERT_TRUE(chair);
    ExpectNear(chair->mpNode->mLocalTransform.mTrans, Vector3(3, 0, 7));
    // The save game's lookup by name must reach the very set the new agent uses, not one with
    // equal contents.
    EXPECT_EQ(chair->GetRuntimeProps(), SaveGame::GetRuntimeProperties(Scene::GetRuntimePropsName(String("Chair"), String("Room"))).GetObject());
}

// Bit 1 of the mask stands for place and attachment, bit 2 for visibility; the steps use them
// apart first and then together.
TEST_F(SceneInfoTest, CaptureWritesTheAgentsStateAndRestoreBringsItBack)
{
    Handle<PropertySet> prop = MakeSet("prop.prop");
    Handle<PropertySet> table = MakeSet("table.prop");
    Scene* scene = MakeScene("Room");
    Ptr<Agent> desk = scene->CreateAgent(String("Desk"), table, Vector3(10, 0, 0), kIdentity, false);
    Ptr<Agent> cup = scene->CreateAgent(String("Cup"), prop, Vector3(0, 1, 0), kIdentity, false);
    cup->mpNode->AttachTo(desk->mpNode.Get(), false);
    // The position is set after attaching, so (0, 2, 0) is relative to the desk, and that local
    // value is what gets captured.
    cup->mpNode->SetLocalPosition(Vector3(0, 2, 0));
    cup->SetHidden(true);

    PropertySet& cupProps = scene->FindAgentInfo("Cup")->mAgentSceneProps;
    scene->CaptureAgentInfo(*cup, 1);
    ExpectNear(Value<Vector3>(cupProps, kStartPosition, 0), Vector3(0, 2, 0));
    EXPECT_TRUE(Value<bool>(cupProps, AgentKeys::kAttached, 0));
    EXPECT_EQ(Value<String>(cupProps, AgentKeys::kAttachAgent, 0), String("Desk"));
    EXPECT_EQ(Value<Symbol>(cupProps, AgentKeys::kAttachNode, 0), Symbol("Desk"));
    EXPECT_TRUE(Value<bool>(cupProps, AgentKeys::kStartVisibility, 0));  // mask 1 leaves it
    scene->CaptureAgentInfo(*cup, 2);
    EXPECT_FALSE(Value<bool>(cupProps, AgentKeys::kStartVisibility, 0));
    // A mask above 0x0FFFFFFF writes into the class set instead.
    scene->CaptureAgentInfo(*cup, 0x10000002u);
    EXPECT_FALSE(Value<bool>(*prop, AgentKeys::kStartVisibility, 0));

    // Restore reads the runtime set through its parents: the scene set just written.
    cup->mpNode->DetachFromParent(false);
    cup->mpNode->SetLocalPosition(Vector3(50, 50, 50));
    cup->SetHidden(false);
    scene->RestoreAgent(*cup, 1);
    EXPECT_EQ(cup->mpNode->mpParent, desk->mpNode.Get());
    ExpectNear(cup->mpNode->mLocalTransform.mTrans, Vector3(0, 2, 0));
    // Mask 1 brings back parent and position but leaves visibility alone; the cup is hidden only
    // once mask 2 is restored.
    EXPECT_FALSE(cup->IsHidden());
    scene->RestoreAgent(*cup, 2);
    EXPECT_TRUE(cup->IsHidden());

    cup->SetHidden(false);
    desk->mpNode->SetLocalPosition(Vector3(-1, 0, 0));
    // The desk was never captured, so it goes back to the (10, 0, 0) it was created with. This
    // mask has all bits below the class-set range, so visibility is restored too.
    scene->RestoreAllAgents(0x0FFFFFFFu);
    ExpectNear(desk->mpNode->mLocalTransform.mTrans, Vector3(10, 0, 0));
    EXPECT_TRUE(cup->IsHidden());

    cup->mpNode->SetLocalPosition(Vector3(7, 7, 7));
    scene->ResetAgent(*cup);
    ExpectNear(cup->mpNode->mLocalTransform.mTrans, Vector3(0, 2, 0));

    // Names the scene does not hold change nothing.
    Ptr<Agent> stranger = Agent::Create(String("Stranger"), scene);
    scene->CaptureAgentInfo(*stranger, 3);
    scene->RestoreAgent(*stranger, 3);
    EXPECT_EQ(scene->FindAgentInfo("Stranger"), nullptr);
    Agent::Destroy(stranger);
}

// An agent's name is also written in the cache name of its runtime set and in the sets of agents
// attached to it, so a rename has to change these together.
TEST_F(SceneInfoTest, RenamingRekeysTheInformationTheCacheAndTheCarriedAgents)
{
    Handle<PropertySet> prop = MakeSet("prop.prop");
    Scene* scene = MakeScene("Room");
    Ptr<Agent> cart = scene->CreateAgent(String("Cart"), prop, kOrigin, kIdentity, false);
    Ptr<Agent> box = scene->CreateAgent(String("Box"), prop, kOrigin, kIdentity, false);
    box->mpNode->AttachTo(cart->mpNode.Get(), false);
    // Capturing now stores "Cart" as the carrier in Box's set, the text the rename must replace
    // with "Wagon".
    scene->CaptureAgentInfo(*box, 1);
    // Taken before the rename to show that the same set is renamed, not replaced by a new one.
    Handle<PropertySet> cartScene = scene->GetAgentSceneProps("Cart");

    scene->RenameAgent(*cart, String("Wagon"));
    EXPECT_EQ(cart->mName, String("Wagon"));
    EXPECT_EQ(scene->FindAgentInfo("Cart"), nullptr);
    ASSERT_NE(scene->FindAgentInfo("wagon"), nullptr);
    EXPECT_EQ(scene->FindAgentInfo("wagon")->mAgentName, String("Wagon"));
    EXPECT_EQ(Agent::FindAgent("WAGON").Get(), cart.Get());
    EXPECT_EQ(cartScene.GetObjectName(), String("\"Wagon:Room\" Scene Properties"));
    EXPECT_TRUE(RuntimeCached("Wagon", "Room"));
    EXPECT_FALSE(RuntimeCached("Cart", "Room"));
    PropertySet& boxProps = scene->FindAgentInfo("Box")->mAgentSceneProps;
    EXPECT_EQ(Value<String>(boxProps, AgentKeys::kAttachAgent, 0), String("Wagon"));
    EXPECT_EQ(Value<Symbol>(boxProps, AgentKeys::kAttachNode, 0), Symbol("Wagon"));
    // The renamed information keeps its place at the head of the list.
    EXPECT_EQ(InfoOrder(*scene), (std::vector<std::string>{"Wagon", "Box"}));
}

// Each move starts from the order the one before it left, so inserting or dropping a step changes
// the expectations after it.
TEST_F(SceneInfoTest, ReorderingTheInformation)
{
    Handle<PropertySet> prop = MakeSet("prop.prop");
    Scene* scene = MakeScene("Room");
    for (const char* name : {"Guard", "Door", "Lamp", "Rug"})
        scene->CreateAgent(String(name), prop, kOrigin, kIdentity, false);
    using Order = std::vector<std::string>;
    // Dereferenced without a check, which relies on the loop above having created both agents.
    Agent& guard = *Agent::FindAgent("Guard");
    Agent& rug = *Agent::FindAgent("Rug");

    scene->MoveAgentInfoBefore("rug", "GUARD");  // the other name compares exactly: no Guard
    EXPECT_EQ(InfoOrder(*scene), (Order{"Guard", "Door", "Lamp", "Rug"}));
    scene->MoveAgentInfoBefore("rug", "Guard");  // the first name is looked up without case
    EXPECT_EQ(InfoOrder(*scene), (Order{"Rug", "Guard", "Door", "Lamp"}));
    // Moving an information before itself must leave the list intact.
    scene->MoveAgentInfoBefore("Door", "Door");
    EXPECT_EQ(InfoOrder(*scene), (Order{"Rug", "Guard", "Door", "Lamp"}));
    scene->MoveAgentInfoToBack(rug);
    EXPECT_EQ(InfoOrder(*scene), (Order{"Guard", "Door", "Lamp", "Rug"}));
    scene->MoveAgentInfoUp(guard);  // at the head already
    scene->MoveAgentInfoDown(rug);  // at the tail already
    EXPECT_EQ(InfoOrder(*scene), (Order{"Guard", "Door", "Lamp", "Rug"}));
    // Down and up swap an information with its direct neighbour, while front and back go all the
    // way.
    scene->MoveAgentInfoDown(guard);
    EXPECT_EQ(InfoOrder(*scene), (Order{"Door", "Guard", "Lamp", "Rug"}));
    scene->MoveAgentInfoUp(rug);
    EXPECT_EQ(InfoOrder(*scene), (Order{"Door", "Guard", "Rug", "Lamp"}));
    scene->MoveAgentInfoToFront(rug);
    EXPECT_EQ(InfoOrder(*scene), (Order{"Rug", "Door", "Guard", "Lamp"}));
    // After all the moves there are still four entries: none was lost or linked twice.
    EXPECT_EQ(scene->GetAgentList().GetCount(), 4);
}

// Takes the present state of the live agents as their new start state and removes informations
// that no agent stands behind.
TEST_F(SceneInfoTest, SetAllAgentInitialCapturesAgentsAndDropsInformationWithoutOne)
{
    Handle<PropertySet> prop = MakeSet("prop.prop");
    Scene* scene = MakeScene("Room");
    Ptr<Agent> lamp = scene->CreateAgent(String("Lamp"), prop, kOrigin, kIdentity, false);
    // The scene is not active, so this adds an information without an agent.
    scene->AddAgent(String("Ghost"), prop);
    lamp->mpNode->SetLocalPosition(Vector3(2, 2, 2));
    lamp->SetHidden(true);
    mCapture.Clear();
    // 3 combines bits 1 and 2, so both the position and the visibility are captured.
    scene->SetAllAgentInitial(3);
    EXPECT_EQ(InfoOrder(*scene), (std::vector<std::string>{"Lamp"}));
    EXPECT_EQ(scene->FindAgentInfo("Ghost"), nullptr);
    EXPECT_TRUE(mCapture.Contains("Scene::SetAllAgentInitial: Removed \"Ghost\""));
    PropertySet& props = scene->FindAgentInfo("Lamp")->mAgentSceneProps;
    ExpectNear(Value<Vector3>(props, kStartPosition, 0), Vector3(2, 2, 2));
    EXPECT_FALSE(Value<bool>(props, AgentKeys::kStartVisibility, 0));
}

// A live agent counts as a camera by the object on its node, one not yet created by the parents of
// its set.
TEST_F(SceneInfoTest, CameraNamesDumpAndTheSceneAgent)
{
    Handle<PropertySet> cameraModule = MakeSet("module_camera.prop");
    AgentModules::InitModuleProps();
    Handle<PropertySet> lens = MakeSet("lens.prop", {cameraModule});
    Handle<PropertySet> prop = MakeSet("prop.prop");
    Scene* scene = MakeScene("Room");
    Ptr<Agent> live = scene->CreateAgent(String("LiveCam"), prop, kOrigin, kIdentity, false);
    // Has the set, but no module.
    Ptr<Agent> chair = scene->CreateAgent(String("Chair"), lens, kOrigin, kIdentity, false);
    chair->mpNode->RemoveObjData(Symbol(), GetMetaClassDescription<Camera>());
    scene->AddAgent(String("StillCam"), lens);
    scene->AddAgent(String("Rug"), prop);
    // LiveCam's set knows nothing of cameras, so this object alone puts it on the list; StillCam
    // has no agent and is listed for its set.
    live->mpNode->AddObject(new Camera(), Symbol());
    Set<String> names;
    scene->GetCameraAgentNames(names);
    EXPECT_EQ(std::vector<String>(names.begin(), names.end()), (std::vector<String>{String("LiveCam"), String("StillCam")}));

    mCapture.Clear();
    scene->DumpAgentInfo();
    // One separator for each of the four informations. StillCam and Rug have no agent, which makes
    // two notices; Chair and StillCam derive from lens.prop, and the dump follows the parents
    // further, to module_camera.prop.
    EXPECT_EQ(mCapture.Count("=========================="), 4u);
    EXPECT_EQ(mCapture.Count("does not exist in scene"), 2u);
    EXPECT_EQ(mCapture.Count("Derived from: lens.prop"), 2u);
    EXPECT_EQ(mCapture.Count("Derived from: module_camera.prop"), 2u);

    // The scene agent is the agent named like the scene, and the scene hides with it.
    EXPECT_EQ(scene->GetSceneAgent(), nullptr);
    // "room" matches the scene "Room" without regard to case, which makes this the scene agent.
    Ptr<Agent> own = scene->CreateAgent(String("room"), prop, kOrigin, kIdentity, false);
    EXPECT_EQ(scene->GetSceneAgent().Get(), own.Get());
    own->SetHidden(true);
    EXPECT_TRUE(scene->IsHidden());
    // LiveCam stays hidden while the scene agent is shown, so the scene's state follows the scene
    // agent alone.
    live->SetHidden(true);
    own->SetHidden(false);
    EXPECT_FALSE(scene->IsHidden());
}

// The second argument says whether a missing group is created; with false a miss gives null and
// adds nothing.
TEST_F(SceneInfoTest, LightGroupsByExactName)
{
    Scene* scene = MakeScene("Room");
    // The default group does not exist until the scene is activated.
    EXPECT_EQ(scene->GetLightGroup(String("default"), false), nullptr);
    scene->Activate();
    LightGroup* fallback = scene->GetLightGroup(String("default"), false);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(scene->GetLightGroup(String("Default"), false), nullptr);  // exact names
    LightGroup* warm = scene->GetLightGroup(String("warm"), true);
    EXPECT_EQ(scene->GetLightGroup(String("warm"), true), warm);
    // Default and warm make two: neither the failed lookup of "Default" nor the second request for
    // "warm" added a group.
    EXPECT_EQ(scene->GetLightGroups().GetCount(), 2);

    scene->RemoveLightGroup(String("warm"));
    EXPECT_EQ(scene->GetLightGroup(String("warm"), false), nullptr);
    EXPECT_EQ(scene->GetLightGroups().GetCount(), 1);
    // Clearing removes the default group as well, so nothing is left.
    scene->ClearLightGroups();
    EXPECT_EQ(scene->GetLightGroups().GetCount(), 0);
}

} // namespace
} // namespace scenetest
