// Scenes and agent informations made, copied and assigned through their descriptions: a copy
// holds what a scene stores and nothing another scene releases.
#include "SceneFixture.h"

#include "resources/HandleObjectInfo.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace scenetest {
namespace {

// Runs the type-erased life cycle of a class description (New, CopyConstruct, Destroy, Delete) on
// Scene, and plain assignment on Scene::AgentInfo. One test compares a described default object
// with a constructed one, the next copies an active scene into raw memory, and the last assigns
// over an information that already holds handles and keys. Lock and handle counts are read from
// the entries beforehand, so the checks compare differences and not fixed totals.
const Symbol kColour("Colour");

class SceneCopyTest : public SceneFixture {
protected:
    static int32_t Colour(PropertySet& props)
    {
        // A lookup that finds nothing leaves this value alone, so a missing key reads as -1, which
        // no test here stores.
        int32_t colour = -1;
        props.GetKeyValue(kColour, colour);
        return colour;
    }
};

TEST_F(SceneCopyTest, NewMakesWhatTheConstructorMakes)
{
    MetaClassDescription* type = GetMetaClassDescription<Scene>();
    auto* made = static_cast<Scene*>(type->New());
    ASSERT_NE(made, nullptr);
    const Scene plain;
    EXPECT_EQ(made->mTimeScale, plain.mTimeScale);
    EXPECT_EQ(made->IsActive(), plain.IsActive());
    EXPECT_EQ(made->IsHidden(), plain.IsHidden());
    EXPECT_EQ(made->mbInputEnabled, plain.mbInputEnabled);
    EXPECT_EQ(made->GetName(), plain.GetName());
    EXPECT_EQ(made->GetSceneFlags(), plain.GetSceneFlags());
    EXPECT_EQ(made->GetRenderPriority(), plain.GetRenderPriority());
    EXPECT_TRUE(made->GetAgentList().IsEmpty());
    EXPECT_EQ(made->mReferencedScenes.GetSize(), 0);
    EXPECT_EQ(made->mpCacheEntry, nullptr);
    EXPECT_EQ(made->mGlowClearColor.r, plain.mGlowClearColor.r);
    // What New made goes back through Delete of the same description; the copy made in malloc
    // memory below needs Destroy and free instead.
    type->Delete(made);
}

TEST_F(SceneCopyTest, ACopyTakesStoredStateAndLeavesTheSourcesRecordsAlone)
{
    Handle<PropertySet> prop = MakeSet("prop.prop");
    Scene* other = MakeScene("Other");
    Scene* room = MakeScene("Room", 5);
    room->SetHidden(true);
    room->SetGlowClearColor(Color(0.5f, 0.25f, 0.0f, 1.0f));
    room->AddCameraChangeCallback(String("OnCamera"));
    room->AddAgent(String("Room"), prop);
    room->AddAgent(String("Door"), prop)->mAgentSceneProps.SetKeyValue(kColour, int32_t(4));
    room->AddReference(other->GetHandle());
    room->Activate();
    HandleObjectInfo* otherEntry = other->GetHandle().GetHandleObjectInfo();
    // Read after Activate, so any lock the activation takes on the referenced scene is already in
    // the baseline and only the copy can change it.
    const int otherLocks = otherEntry->GetLockCount();

    MetaClassDescription* type = GetMetaClassDescription<Scene>();
    // CopyConstruct builds into memory the caller supplies, mClassSize bytes of it, and that
    // memory stays the caller's to free.
    void* memory = std::malloc(type->mClassSize);
    ASSERT_TRUE(type->CopyConstruct(memory, room));
    auto* copy = static_cast<Scene*>(memory);

    EXPECT_EQ(copy->GetName(), String("Room"));
    EXPECT_EQ(copy->GetRenderPriority(), 5);
    EXPECT_TRUE(copy->IsHidden());
    EXPECT_EQ(copy->mGlowClearColor.r, 0.5f);
    EXPECT_EQ(copy->GetCameraChangeCallbackCount(), 1);
    EXPECT_FALSE(copy->IsActive());
    EXPECT_EQ(copy->mpCacheEntry, nullptr);
    EXPECT_EQ(copy->GetBaseCameraLayer(), nullptr);
    EXPECT_TRUE(copy->GetLights().IsEmpty());
    // The copied reference holds a lock of its own on "Other", which the destruction of the copy
    // must give back.
    EXPECT_EQ(otherEntry->GetLockCount(), otherLocks + 1);
    // The copy is named "Room" too, so linking it into the scene list would show the name twice.
    EXPECT_EQ(SceneOrder(), (std::vector<std::string>{"Room"}));

    EXPECT_EQ(InfoOrder(*copy), InfoOrder(*room));
    // Found in lower case although it was added as "Door": the lookup ignores case.
    Scene::AgentInfo* door = copy->FindAgentInfo("door");
    ASSERT_NE(door, nullptr);
    EXPECT_NE(door, room->FindAgentInfo("Door"));
    EXPECT_EQ(Colour(door->mAgentSceneProps), 4);
    EXPECT_FALSE(door->mpAgent);
    // Writing 9 here and still reading 4 from the room proves that the two property sets are
    // separate.
    door->mAgentSceneProps.SetKeyValue(kColour, int32_t(9));
    EXPECT_EQ(Colour(room->FindAgentInfo("Door")->mAgentSceneProps), 4);

    // Destroy ends the object but not its storage, so free has to follow it.
    type->Destroy(copy);
    std::free(memory);
    EXPECT_EQ(otherEntry->GetLockCount(), otherLocks);
    EXPECT_TRUE(room->IsActive());
    EXPECT_TRUE(Agent::FindAgent("Door"));
    EXPECT_NE(room->GetBaseCameraLayer(), nullptr);
}

TEST_F(SceneCopyTest, AssignmentMovesTheHandlesToTheSourcesEntries)
{
    Handle<PropertySet> oldRuntime = MakeSet("old runtime");
    Handle<PropertySet> newRuntime = MakeSet("new runtime");
    Handle<PropertySet> oldClass = MakeSet("old.prop");
    Handle<PropertySet> newClass = MakeSet("new.prop");
    Scene* oldSource = MakeScene("OldSource");
    Scene* newSource = MakeScene("NewSource");

    Scene::AgentInfo source;
    source.mAgentName = String("Guard1");
    source.mAgentSceneProps.SetKeyValue(kColour, int32_t(2));
    source.mAgentSceneProps.AddParent(newClass, false);
    source.mhRuntimeProps = newRuntime;
    source.mhSourceScene = newSource->GetHandle();

    MetaClassDescription* type = GetMetaClassDescription<Scene::AgentInfo>();
    auto* target = static_cast<Scene::AgentInfo*>(type->New());
    target->mAgentName = String("Old");
    target->mAgentSceneProps.SetKeyValue(kColour, int32_t(1));
    // A key the source lacks, to tell replacing the properties from merging them.
    target->mAgentSceneProps.SetKeyValue(Symbol("Only Old"), true);
    target->mAgentSceneProps.AddParent(oldClass, false);
    target->mhRuntimeProps = oldRuntime;
    target->mhSourceScene = oldSource->GetHandle();

    HandleObjectInfo* oldRuntimeEntry = oldRuntime.GetHandleObjectInfo();
    HandleObjectInfo* oldSourceEntry = oldSource->GetHandle().GetHandleObjectInfo();
    // Counted while the target still holds both old entries, so a correct assignment lowers each
    // count by exactly one.
    const int oldRuntimeRefs = oldRuntimeEntry->GetHandleCount();
    const int oldSourceRefs = oldSourceEntry->GetHandleCount();

    *target = source;

    EXPECT_EQ(target->mAgentName, String("Guard1"));
    EXPECT_EQ(target->mhRuntimeProps.GetHandleObjectInfo(), newRuntime.GetHandleObjectInfo());
    EXPECT_EQ(target->mhSourceScene.GetHandleObjectInfo(), newSource->GetHandle().GetHandleObjectInfo());
    EXPECT_EQ(oldRuntimeEntry->GetHandleCount(), oldRuntimeRefs - 1);
    EXPECT_EQ(oldSourceEntry->GetHandleCount(), oldSourceRefs - 1);
    EXPECT_EQ(Colour(target->mAgentSceneProps), 2);
    // Searches the parents too, so the key may not survive in the set or above it.
    EXPECT_FALSE(target->mAgentSceneProps.ExistKey(Symbol("Only Old"), true));
    EXPECT_TRUE(target->mAgentSceneProps.HasParent(newClass, false));
    EXPECT_FALSE(target->mAgentSceneProps.HasParent(oldClass, false));
    EXPECT_EQ(Colour(source.mAgentSceneProps), 2);
    type->Delete(target);
}

} // namespace
} // namespace scenetest
