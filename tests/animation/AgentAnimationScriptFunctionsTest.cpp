// The agent script functions that reach the skeleton instance and the mover, called by a script:
// Hero has a skeleton instance of hero.skl and a mesh render object; Prop has neither.
#include "../scene/SceneFixture.h"
#include "../scene/SkeletonFixture.h"

#include "animation/Mover.h"
#include "animation/SkeletonInstance.h"
#include "render/mesh/D3DMesh.h"
#include "resources/HandleMeta.h"
#include "render/objects/RenderObject_Mesh.h"

#include <string>
#include <vector>

namespace scenetest {
namespace {

// Sets two agents side by side, one that gets a skeleton module through its class set and one with
// a bare property set, and runs agent script functions on them by name. The constructor goes from
// module description to skeleton file, class, agents and at last the scripts, each step using what
// the ones before it made. The tests then look past the script at the objects on the agents'
// nodes, and count the script errors captured since their last Clear.
class AgentAnimationScriptFunctionsTest : public SceneFixture {
protected:
    AgentAnimationScriptFunctionsTest()
    {
        mSceneJoints.mModules->SkeletonInstance = AgentModuleDescription::SuppliedByGame(&SkeletonInstance::SetupModule);
        mSceneJoints->FindBoneNode = &SkeletonInstance::FindBoneNode;
        mModule = MakeSet("module_skeleton.prop");
        AgentModules::InitModuleProps();
        // The numbers are parent indices: root has none, arm hangs from entry 0 and hand from
        // entry 1. Hand is thus entry 2, the one the reset test changes.
        Skeleton bones = MakeSkeleton({{"root", -1}, {"arm", 0}, {"hand", 1}});
        EXPECT_FALSE(WriteSkeleton(mFolder, "hero.skl", bones).empty());
        mClass = MakeSet("hero_class.prop", {mModule});
        // The key is set on the class, not on the agent, so Hero gets its skeleton through its
        // parent set.
        mClass.GetObject()->SetKeyValue(Symbol("Skeleton File"), Handle<Skeleton>(String("hero.skl")));
        mHero = MakeAgent("Hero", {mClass});
        AgentModules::AttachModules(*mHero);
        mProp = MakeAgent("Prop", {MakeSet("prop.prop")});
        StartScripts();
    }

    static SkeletonInstance* InstanceOf(Agent& agent)
    {
        return agent.mpNode->GetObject<SkeletonInstance>(Symbol(), false);
    }
    static Mover* MoverOf(Agent& agent) { return agent.mpNode->GetObject<Mover>(Symbol(), false); }
    // An empty fragment is found in any text at position 0, so ScriptErrors("") counts every line
    // of the ScriptError channel.
    size_t ScriptErrors(const char* fragment) const
    {
        size_t count = 0;
        for (const ConsoleCapture::Line& line : mCapture.Lines())
            count += line.channel == "ScriptError" && line.text.find(fragment) != std::string::npos ? 1 : 0;
        return count;
    }

    Handle<PropertySet> mModule, mClass;
    Ptr<Agent> mHero, mProp;
};

TEST_F(AgentAnimationScriptFunctionsTest, EnablingTheMoverMakesOneWhenThereIsNone)
{
    ASSERT_EQ(MoverOf(*mProp), nullptr);
    mCapture.Clear();
    // Even a call that disables makes the mover, which is then left switched off.
    Run("AgentEnableMover('Prop', false)");
    Mover* mover = MoverOf(*mProp);
    ASSERT_NE(mover, nullptr);
    EXPECT_FALSE(mover->mbEnabled);
    EXPECT_EQ(mover->mpAgent.Get(), mProp.Get());

    // An unchanged count shows that the second call reused the mover, and 'prop' finding Prop
    // shows that the agent lookup ignores case.
    const int owned = mProp->mpNode->GetObjDataCount();
    Run("AgentEnableMover('prop', true)");
    EXPECT_EQ(MoverOf(*mProp), mover);
    EXPECT_TRUE(mover->mbEnabled);
    EXPECT_EQ(mProp->mpNode->GetObjDataCount(), owned);
    EXPECT_EQ(ScriptErrors(""), 0u);

    Run("AgentEnableMover('Nobody', true)");
    EXPECT_EQ(ScriptErrors("Unable to find agent"), 1u);
}

TEST_F(AgentAnimationScriptFunctionsTest, ResettingTheSkeletonRebuildsThePoseDataAndRebindsTheMesh)
{
    SkeletonInstance* instance = InstanceOf(*mHero);
    ASSERT_NE(instance, nullptr);
    Skeleton& skeleton = *instance->mhSkeleton.GetObject();
    // The change is made to the loaded skeleton, not to its file, and reaches the instance's nodes
    // only with a reset.
    skeleton.mEntries[2].mFlags = Flags(0x21);
    skeleton.mEntries[2].mBoneLength = 6.0f;

    auto* mesh = Make<D3DMesh>();
    ASSERT_NE(mesh, nullptr);
    const Handle<D3DMesh> bound(mCache->AddCachedObject<D3DMesh>(String("hero.d3dmesh"), mesh));
    auto* object = new RenderObject_Mesh(nullptr, mHero.Get());
    object->mhD3DMesh = bound;
    mHero->mpNode->AddObjData(object, Symbol());

    mCapture.Clear();
    // Nothing for a skeleton that does not load, a missing agent or one without either module.
    Run("AgentResetSkeletonHomogenousInfo('Hero', 'nobody.skl') AgentResetSkeletonHomogenousInfo('Nobody', "
        "'hero.skl') AgentResetSkeletonHomogenousInfo('Prop', 'hero.skl')");
    EXPECT_EQ(instance->mNodes[2].mPoseFlags & 0x20, 0);

    Run("AgentResetSkeletonHomogenousInfo('Hero', 'hero.skl')");
    EXPECT_EQ(instance->mNodes[2].mPoseFlags, 0x21);
    EXPECT_EQ(instance->mNodes[2].mRestBoneLength, 6.0f);
    EXPECT_EQ(object->GetMeshHandle(), bound);

    // The mesh is bound again, and a fresh preparation asked.
    object->mbPreparedToDraw = true;
    Run("AgentResetSkeletonHomogenousInfo('Hero', 'hero.skl')");
    EXPECT_EQ(object->GetMeshHandle(), bound);
    EXPECT_FALSE(object->mbPreparedToDraw);
    // No Clear came since the three calls without effect, so they too must have raised no script
    // error.
    EXPECT_EQ(ScriptErrors(""), 0u);
}

} // namespace
} // namespace scenetest
