// The after-effect agent module (mirroring "Selectable") and the selection extents it gates, with
// cameras in an active scene.

#include "CameraFixture.h"

#include "meta/MetaFoundationTypes.h"
#include "render/aftereffects/AfterEffect.h"
#include "render/aftereffects/FullScreenEffect.h"
#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectInstance.h"
#include "render/objects/SelectionExtents.h"

#include <gtest/gtest.h>

namespace scenetest {
namespace {

// Fixture for agents that carry the after-effect module. It writes the module's property file,
// binds the module sets afresh and keeps one class set whose parent is the module set, so an agent
// made from a child of that class gets an AfterEffect.
class AfterEffectModuleTest : public CameraFixture {
protected:
    AfterEffectModuleTest()
    {
        // The order matters: the file is written first, then the handles are let go and bound
        // again, and the class set comes last because it takes its parent from the freshly bound
        // handles.
        EXPECT_TRUE(AfterEffect::WriteDefaultProperties());
        AgentModules::ReleaseModuleProps();
        AgentModules::InitModuleProps();
        mSelectableClass = MakeSet("selectable_class.prop", {AgentModules::GetModuleProps(AgentModules::eAfterEffect)});
    }

    // An agent of the module at a place, with its own keys.
    Ptr<Agent> MakeAgent(Scene* scene, const char* name, const Vector3& position, Handle<PropertySet> props)
    {
        return scene->CreateAgent(String(name), props, position, Quaternion(), false);
    }
    // Builds a class set under mSelectableClass, so the module set is a grandparent of the agent's
    // own properties. "Selectable" is set here as an own key and hides the module's default.
    // Without extents neither corner key exists anywhere in the chain, which differs from a box of
    // no size. The default box is a cube two units wide about the agent's place.
    Handle<PropertySet> Props(const char* name, bool selectable, bool withExtents = true,
                              const Vector3& lo = Vector3(-1, -1, -1), const Vector3& hi = Vector3(1, 1, 1))
    {
        Handle<PropertySet> set = MakeSet(name, {mSelectableClass});
        set->SetKeyValue(Symbol("Selectable"), selectable);
        if (withExtents) {
            set->SetKeyValue(Symbol("Extents Min"), lo);
            set->SetKeyValue(Symbol("Extents Max"), hi);
        }
        return set;
    }

    Handle<PropertySet> mSelectableClass;
};

TEST_F(AfterEffectModuleTest, TheModuleFileHoldsOneKeyThatIsFalse)
{
    PropertySet* defaults = AgentModules::GetModuleProps(AgentModules::eAfterEffect).GetObject();
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->GetOwnKeyCount(), 1);
    // Starts as true, so the false checked below can only have been read from the module's set.
    bool selectable = true;
    ASSERT_TRUE(defaults->GetKeyValue(Symbol("Selectable"), selectable));
    EXPECT_FALSE(selectable);
}

TEST_F(AfterEffectModuleTest, TheModuleMirrorsSelectableFromTheStart)
{
    Scene* room = ActiveRoom();
    Ptr<Agent> agent = MakeAgent(room, "Box", Vector3(), Props("box.prop", true));
    AfterEffect* module = AfterEffect::Find(*agent);
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(module->mSelectable);

    // A change of the key reaches the module through the callback it holds on the agent's runtime
    // properties. The link runs one way, as the next step shows.
    SetKey(*agent, "Selectable", false);
    EXPECT_FALSE(module->mSelectable);

    // The mark set directly leaves the key as it was.
    module->SetSelectable(true);
    bool key = true;
    agent->GetRuntimeProps()->GetKeyValue(Symbol("Selectable"), key);
    EXPECT_FALSE(key);

    // Gone with its agent's modules, it leaves no callback behind.
    EXPECT_EQ(agent->GetRuntimeProps()->GetKeyCallbackCount(Symbol("Selectable")), 1);
    const int before = AfterEffect::GetList().GetCount();
    // Only the modules go. The agent and its properties live on, so the module itself has to leave
    // the global list and take its callback off the key.
    agent->mpNode->DeleteAllObjData();
    EXPECT_EQ(AfterEffect::GetList().GetCount(), before - 1);
    EXPECT_EQ(agent->GetRuntimeProps()->GetKeyCallbackCount(Symbol("Selectable")), 0);
    // Nothing is checked after this. The step is here because a callback left behind would now run
    // on a destroyed module.
    SetKey(*agent, "Selectable", true);

    Ptr<Agent> plain = MakeAgent(room, "Chair", Vector3(), MakeSet("chair.prop"));
    EXPECT_EQ(AfterEffect::Find(*plain), nullptr);
}

TEST_F(AfterEffectModuleTest, ExtentsDrawOnlyForASelectableBoxWhollyBeforeTheCamera)
{
    UseClientArea(800, 600);
    Scene* room = ActiveRoom();
    Camera* camera = MakeCamera(room, "Cam");
    ASSERT_NE(camera, nullptr);
    // The pushed camera becomes the scene's active one, through which the boxes are projected.
    room->PushCamera(camera);
    // The corners sit on the parent and "Selectable" on the child, so the "Inherited" case passes
    // only if the extents are looked up through the parents.
    Handle<PropertySet> parentExtents = MakeSet("extents_parent.prop", {mSelectableClass});
    parentExtents->SetKeyValue(Symbol("Extents Min"), Vector3(-1, -1, -1));
    parentExtents->SetKeyValue(Symbol("Extents Max"), Vector3(1, 1, 1));
    Handle<PropertySet> inherited = MakeSet("inherited.prop", {parentExtents});
    inherited->SetKeyValue(Symbol("Selectable"), true);

    // Each false row fails for one reason. "Straddling" puts the unit cube at z = 0.5, so it runs
    // from -0.5 to 1.5 and is partly behind the camera. "Tiny" is 0.0001 units wide at a distance
    // of ten, next to nothing in an 800 pixel window. "Flat" has a width of two but no height, so
    // it encloses no area.
    const struct {
        const char* mName;
        Vector3 mPosition;
        Handle<PropertySet> mProps;
        bool mDrawn;
    } cases[] = {
        {"Before", Vector3(0, 0, 10), Props("before.prop", true), true},
        {"NotSelectable", Vector3(0, 0, 10), Props("not.prop", false), false},
        {"NoExtents", Vector3(0, 0, 10), Props("none.prop", true, false), false},
        {"Inherited", Vector3(0, 0, 10), inherited, true},
        {"Straddling", Vector3(0, 0, 0.5f), Props("straddle.prop", true), false},
        {"Behind", Vector3(0, 0, -10), Props("behind.prop", true), false},
        {"Tiny", Vector3(0, 0, 10), Props("tiny.prop", true, true, Vector3(0.1f, 0.1f, 0), Vector3(0.1001f, 0.1001f, 0.0001f)),
         false},
        {"Flat", Vector3(0, 0, 10), Props("flat.prop", true, true, Vector3(-1, 0, 0), Vector3(1, 0, 0)), false},
    };
    for (const auto& c : cases) {
        Ptr<Agent> agent = MakeAgent(room, c.mName, c.mPosition, c.mProps);
        ASSERT_TRUE(agent) << c.mName;
        EXPECT_EQ(UpdateSelectionExtents(*agent), c.mDrawn) << c.mName;
    }

    // Without an active camera nothing is drawn.
    Scene* dark = MakeScene("Dark");
    // The same place and properties as the "Before" case, so the missing camera is the only thing
    // that can turn the result to false.
    Ptr<Agent> lonely = MakeAgent(dark, "Lonely", Vector3(0, 0, 10), Props("lonely.prop", true));
    EXPECT_FALSE(UpdateSelectionExtents(*lonely));
}

// An effect that draws nothing, so that the after effects' definitions can be made.
class QuietEffect : public ZarnEffect {
public:
    explicit QuietEffect(const char* name) : ZarnEffect(String(name)) {}
    bool SetFloatParameter(int, float) override { return true; }
    bool SetVectorParameter(int, const float*) override { return true; }
    bool SetMatrixParameter(int, const Matrix4&) override { return true; }
    bool SetMatrixArrayParameter(int, uint32_t, const Matrix4*) override { return true; }
    bool SetTextureParameter(int, ZarnTexture*) override { return true; }
    bool SetSamplerAddress(int, bool, bool) override { return false; }
    unsigned GetTechniquePassCount(const String&) override { return 1; }
    unsigned BeginTechnique(const String&) override { return 1; }
    void EndTechnique() override {}
    void BeginEffectPass(unsigned) override {}
    void EndEffectPass() override {}
    void CommitEffectChanges() override {}
    bool ValidateTechnique(const String&) override { return true; }
    // The mask is cleared, not left as it came, so the caller sees an effect that uses no
    // parameter at all.
    void CollectParameterMask(ZarnEffectParameterMask& mask) override { mask.ClearAll(); }
    const void* GetPassVertexShader(const String&, unsigned) override { return nullptr; }
};

TEST_F(AfterEffectModuleTest, DepthOfFieldIsQueuedOnlyForAnActiveCameraThatAsksForIt)
{
    std::vector<std::unique_ptr<ZarnEffectInstance>> instances;
    for (const char* name : {"FX_Simple", "FX_GaussianBlurX1", "FX_GaussianBlurX2", "FX_GaussianBlurX3",
                             "FX_GaussianBlurX4", "FX_DepthOfField", "FX_Glow", "FX_DimSelection"}) {
        // Effects come from plain new and are let go by ZarnEffect::DestroyAll at the end. The
        // instances stay in the vector until the test's body is left, which is after that call.
        instances.push_back(std::make_unique<ZarnEffectInstance>());
        instances.back()->SetEffect(new QuietEffect(name));
    }
    ASSERT_TRUE(FullScreenEffect::RegisterAll());
    // With no dimming and no glow, depth of field is the only effect left to be queued, so the
    // counts below are about it alone.
    SetSelectDimAmount(0.0f);
    SetAfterEffectFlag(kAfterEffectGlow, false);
    UseClientArea(800, 600);
    Scene* room = ActiveRoom();
    Camera* camera = MakeCamera(room, "Cam");
    ASSERT_NE(camera, nullptr);
    room->PushCamera(camera);
    // The camera's key and the global flag must both be on: only the middle row has both and
    // queues one effect.
    const struct {
        bool mDOF;
        bool mAllowed;
        size_t mQueued;
    } cases[] = {{false, true, 0}, {true, true, 1}, {true, false, 0}};
    for (const auto& c : cases) {
        SetKey(*camera->GetAgent(), "Depth Of Field Enabled", c.mDOF);
        SetAfterEffectFlag(kAfterEffectDepthOfField, c.mAllowed);
        QueueSceneAfterEffects(*room);
        EXPECT_EQ(GetQueuedAfterEffectCount(), c.mQueued) << c.mDOF << " " << c.mAllowed;
        // Entries stay queued until cleared, so without this the one from the second case would be
        // counted again in the third.
        ClearAfterEffectQueue();
    }
    // The full-screen definitions are built on the effects, so they go first.
    FullScreenEffect::DestroyAll();
    ZarnEffect::DestroyAll();
}

TEST_F(AfterEffectModuleTest, ScriptsMarkAnAgentAndSetTheDimAmount)
{
    StartScripts();
    Scene* room = ActiveRoom();
    Ptr<Agent> box = MakeAgent(room, "Box", Vector3(), Props("box.prop", false));
    Ptr<Agent> chair = MakeAgent(room, "Chair", Vector3(), MakeSet("chair.prop"));
    AfterEffect* module = AfterEffect::Find(*box);
    ASSERT_NE(module, nullptr);
    // The rows run in order on one module, and the later ones lean on the state left before them.
    // A missing second argument counts as false and the number 1 as true. The third row leaves the
    // mark true, so the last three, which all pass false, would show at once if they reached the
    // box.
    const struct {
        const char* mChunk;
        bool mSelectable;
    } cases[] = {
        {"RenderSetAgentSelectableAE('Box', true)", true},
        {"RenderSetAgentSelectableAE('Box')", false},
        {"RenderSetAgentSelectableAE('Box', 1)", true},
        // Agents that are not there, or have no module, change nothing.
        {"RenderSetAgentSelectableAE('Nobody', false)", true},
        {"RenderSetAgentSelectableAE('Chair', false)", true},
        {"RenderSetAgentSelectableAE(nil, false)", true},
    };
    for (const auto& c : cases) {
        Run(c.mChunk);
        EXPECT_EQ(module->mSelectable, c.mSelectable) << c.mChunk;
        // Scripts set the mark on the module and leave the property alone, so the key keeps the
        // false it was made with. The variable starts as true to prove that it was read.
        bool key = true;
        box->GetRuntimeProps()->GetKeyValue(Symbol("Selectable"), key);
        EXPECT_FALSE(key) << c.mChunk;
    }
    Run("RenderSetSelectDimAmountAE(0.75)");
    EXPECT_EQ(GetSelectDimAmount(), 0.75f);
    // Text that is no number is taken as zero and replaces the 0.75. It is not ignored.
    Run("RenderSetSelectDimAmountAE('no')");
    EXPECT_EQ(GetSelectDimAmount(), 0.0f);
    EXPECT_EQ(AfterEffect::Find(*chair), nullptr);
}

} // namespace
} // namespace scenetest
