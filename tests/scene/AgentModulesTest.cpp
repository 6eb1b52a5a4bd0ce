#include "SceneTestEnv.h"

#include "dialog/DialogResource.h"
#include "resources/HandleMeta.h"
#include "meta/MetaContainerTypes.h"
#include "scene/RenderObject_Mesh.h"

#include <filesystem>
#include <fstream>

namespace scenetest {
namespace {

// A resource that stands for a skeleton: it has the skeleton's extension.
struct TestSkeleton {
    int mJoints = 0;
};

} // namespace
} // namespace scenetest

template <>
struct MetaType<scenetest::TestSkeleton> {
    static const char* TypeInfoName() { return "class TestSkeleton"; }
    static void InitMetaDescription(MetaClassDescription& d) { d.mpExt = "skl"; }
};

namespace scenetest {
namespace {

class AgentModulesTest : public SceneTest {
protected:
    AgentModulesTest()
    {
        struct Seam {
            ModuleAttach AgentModuleSeams::*mpSeam;
            const char* mpName;
        };
        const Seam seams[] = {
            {&AgentModuleSeams::SceneInstData, "SceneInstData"},
            {&AgentModuleSeams::LightInstance, "LightInstance"},
            {&AgentModuleSeams::Camera, "Camera"},
            {&AgentModuleSeams::Selectable, "Selectable"},
            {&AgentModuleSeams::SkeletonInstance, "SkeletonInstance"},
            {&AgentModuleSeams::RenderObject_Mesh, "RenderObject_Mesh"},
            {&AgentModuleSeams::PathTo, "PathTo"},
            {&AgentModuleSeams::NavCam, "NavCam"},
            {&AgentModuleSeams::RenderObject_Text, "RenderObject_Text"},
            {&AgentModuleSeams::Rollover, "Rollover"},
            {&AgentModuleSeams::Trigger, "Trigger"},
            {&AgentModuleSeams::FootSteps, "FootSteps"},
            {&AgentModuleSeams::WalkAnimator, "WalkAnimator"},
            {&AgentModuleSeams::Style, "Style"},
            {&AgentModuleSeams::LipSync, "LipSync"},
            {&AgentModuleSeams::MoviePlayer, "MoviePlayer"},
            {&AgentModuleSeams::AfterEffect, "AfterEffect"},
        };
        for (const Seam& seam : seams) {
            const char* name = seam.mpName;
            AgentModuleSeams::Get().*seam.mpSeam = [this, name](Agent& agent, const Handle<PropertySet>& moduleProps) {
                EXPECT_TRUE(agent.GetRuntimeProps()->HasParent(moduleProps, true)) << name;
                mAttached.push_back(name);
            };
        }
    }

    std::vector<std::string> Attach(Agent& agent)
    {
        mAttached.clear();
        AgentModules::AttachModules(agent);
        return mAttached;
    }
    Handle<PropertySet> Module(int set) { return AgentModules::GetModuleProps(set); }
    std::string ModulesFolder() const { return mFolder.Host("Properties/Modules"); }

    std::vector<std::string> mAttached;
};

using Names = std::vector<std::string>;

TEST_F(AgentModulesTest, TheSetsAreBoundByNameAndLetGo)
{
    AgentModules::InitModuleProps();
    EXPECT_TRUE(Module(AgentModules::eCamera).GetObjectName().EqualsNoCase("module_camera.prop"));
    EXPECT_TRUE(Module(AgentModules::eAfterEffect).GetObjectName().EqualsNoCase("module_after_effect.prop"));
    EXPECT_FALSE(Module(AgentModules::eCamera).IsLoaded());  // bound, not loaded
    EXPECT_TRUE(Module(AgentModules::eModuleSetCount).IsEmpty());
    AgentModules::ReleaseModuleProps();
    for (int set = 0; set < AgentModules::eModuleSetCount; ++set)
        EXPECT_TRUE(Module(set).IsEmpty()) << AgentModules::GetModuleFileName(set);
}

TEST_F(AgentModulesTest, EachSetGivesItsModule)
{
    WriteModuleFiles();
    const struct {
        int mSet;
        Names mExpected;
    } rows[] = {
        {AgentModules::eScene, {"SceneInstData"}},
        {AgentModules::eLight, {"LightInstance"}},
        {AgentModules::eCamera, {"Camera"}},
        {AgentModules::eSelectable, {"Selectable"}},
        {AgentModules::eRenderable, {"RenderObject_Mesh"}},
        {AgentModules::ePathTo, {"PathTo"}},
        {AgentModules::eNavCam, {}},  // not without a camera
        {AgentModules::eText, {"RenderObject_Text"}},
        {AgentModules::eRollover, {"Rollover"}},
        {AgentModules::eTrigger, {"Trigger"}},
        {AgentModules::eDialog, {}},
        {AgentModules::eFootSteps, {"FootSteps"}},
        {AgentModules::eWalkAnimator, {"WalkAnimator"}},
        {AgentModules::eStyle, {"Style"}},
        {AgentModules::eCursor, {}},
        {AgentModules::eLipSync, {"LipSync"}},
        {AgentModules::eMoviePlayer, {"MoviePlayer"}},
        {AgentModules::eAfterEffect, {"AfterEffect"}},
        {AgentModules::eSkeleton, {}},  // not without a skeleton that loads
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(AgentModules::GetModuleFileName(row.mSet));
        const std::string name = std::string("Agent_") + AgentModules::GetModuleFileName(row.mSet);
        Ptr<Agent> agent = MakeAgent(name, {MakeSet(name + "_class", {Module(row.mSet)})});
        EXPECT_EQ(Attach(*agent), row.mExpected);
    }
    Ptr<Agent> plain = MakeAgent("Plain");
    EXPECT_EQ(Attach(*plain), Names{});
}

TEST_F(AgentModulesTest, ConditionsOfTheirOwn)
{
    WriteModuleFiles();
    // A grandparent counts.
    Handle<PropertySet> rig = MakeSet("camera_rig.prop", {Module(AgentModules::eCamera)});
    Ptr<Agent> camera = MakeAgent("Cam", {MakeSet("cam_class.prop", {rig})});
    EXPECT_EQ(Attach(*camera), Names{"Camera"});

    Ptr<Agent> navCam = MakeAgent("NavCam", {Module(AgentModules::eNavCam), rig});
    EXPECT_EQ(Attach(*navCam), (Names{"Camera", "NavCam"}));

    Ptr<Agent> referenced = MakeAgent("Referenced", {Module(AgentModules::eScene)});
    referenced->mbReferenced = true;
    EXPECT_EQ(Attach(*referenced), Names{});
    referenced->mbReferenced = false;
    EXPECT_EQ(Attach(*referenced), Names{"SceneInstData"});

    // "Skeleton File" must name a skeleton that loads.
    Handle<PropertySet> skeletal = MakeSet("skeletal.prop", {Module(AgentModules::eSkeleton)});
    Ptr<Agent> body = MakeAgent("Body", {skeletal});
    EXPECT_EQ(Attach(*body), Names{});
    const Symbol key("Skeleton File");
    skeletal->SetKeyValue(key, Handle<TestSkeleton>(String("missing.skl")));
    EXPECT_EQ(Attach(*body), Names{});
    skeletal->SetKeyValue(key, Handle<TestSkeleton>(mCache->AddCachedObject(String("body.skl"), Make<TestSkeleton>())));
    EXPECT_EQ(Attach(*body), Names{"SkeletonInstance"});
    Handle<PropertySet> notASkeleton = MakeSet("not_a_skeleton.prop");
    skeletal->ClearKeys(false);
    skeletal->SetKeyValue(key, notASkeleton);
    EXPECT_EQ(Attach(*body), Names{});
}

TEST_F(AgentModulesTest, TheModulesAttachInTheListsOrder)
{
    WriteModuleFiles();
    Handle<PropertySet> everything = MakeSet("everything.prop");
    for (int set = AgentModules::eModuleSetCount - 1; set >= 0; --set)
        everything->AddParent(Module(set), false);
    everything->SetKeyValue(Symbol("Skeleton File"),
                            Handle<TestSkeleton>(mCache->AddCachedObject(String("all.skl"), Make<TestSkeleton>())));
    Ptr<Agent> agent = MakeAgent("Everything", {everything});
    EXPECT_EQ(Attach(*agent), (Names{"SceneInstData", "LightInstance", "Camera", "Selectable", "SkeletonInstance",
                                     "RenderObject_Mesh", "PathTo", "NavCam", "RenderObject_Text", "Rollover",
                                     "Trigger", "FootSteps", "WalkAnimator", "Style", "LipSync", "MoviePlayer",
                                     "AfterEffect"}));
}

TEST_F(AgentModulesTest, ASetThatDoesNotLoadAttachesNothing)
{
    WriteModuleFiles({"module_light.prop"});
    std::ofstream(ModulesFolder() + "/module_trigger.prop", std::ios::binary) << "not a property set";
    // As a class set read from a file names its parents: by name, loaded or not.
    Handle<PropertySet> lamp = MakeSet("lamp.prop", {Module(AgentModules::eCamera)});
    lamp->mParentList.push_back(Handle<PropertySet>(String("module_light.prop")));
    lamp->mParentList.push_back(Handle<PropertySet>(String("module_trigger.prop")));
    Ptr<Agent> agent = MakeAgent("Lamp", {lamp});
    EXPECT_EQ(Attach(*agent), Names{"Camera"});
    EXPECT_TRUE(mCapture.Contains("module_light.prop"));
    EXPECT_TRUE(mCapture.Contains("module_trigger.prop"));
}

TEST_F(AgentModulesTest, WritingTheDefaultsInTheirOrder)
{
    Names order;
    AgentModuleSeams& seams = AgentModuleSeams::Get();
    const std::pair<ModuleDefaultsWriter AgentModuleSeams::*, const char*> writers[] = {
        {&AgentModuleSeams::WriteAfterEffectDefaults, "after effect"},
        {&AgentModuleSeams::WriteSceneDefaults, "scene"},
        {&AgentModuleSeams::WriteDialogChoiceDefaults, "dialog choice"},
        {&AgentModuleSeams::WriteDlgChoicePresentationDefaults, "choice presentation"},
        {&AgentModuleSeams::WriteCursorDefaults, "cursor"},
    };
    for (const auto& [seam, name] : writers) {
        const std::string label = name;
        seams.*seam = [&order, label] {
            order.push_back(label);
            return true;
        };
    }
    seams.WriteTextDefaults = [&] {
        // By now the null set is written, the dialog set not yet.
        order.push_back(std::string("text") +
                        (std::filesystem::exists(ModulesFolder() + "/module_null.prop") ? " after null" : "") +
                        (std::filesystem::exists(ModulesFolder() + "/module_dialog.prop") ? " after dialog" : ""));
        return true;
    };
    EXPECT_TRUE(AgentModules::WriteAllModuleDefaults());
    EXPECT_EQ(order, (Names{"scene", "text after null", "dialog choice", "choice presentation", "cursor",
                            "after effect"}));
    // Written files are left read-only, and writing them again still works.
    namespace fs = std::filesystem;
    const fs::perms perms = fs::status(ModulesFolder() + "/module_dialog.prop").permissions();
    EXPECT_EQ(perms & fs::perms::owner_write, fs::perms::none);
    EXPECT_NE(perms & fs::perms::owner_read, fs::perms::none);
    seams.WriteCursorDefaults = [] { return false; };
    EXPECT_FALSE(AgentModules::WriteAllModuleDefaults());

    Handle<PropertySet> null(String("module_null.prop")), dialog(String("module_dialog.prop"));
    ASSERT_NE(null.GetObject(), nullptr);
    EXPECT_EQ(null->GetOwnKeyCount(), 0);
    ASSERT_NE(dialog.GetObject(), nullptr);
    EXPECT_EQ(dialog->GetOwnKeyCount(), 3);
    EXPECT_EQ(dialog->GetKeyType(Symbol("Dialog Resource")), GetMetaClassDescription<Handle<DialogResource>>());
    Handle<DialogResource> resource(String("placeholder.dlg"));
    EXPECT_TRUE(dialog->GetKeyValue(Symbol("Dialog Resource"), resource));
    EXPECT_TRUE(resource.IsEmpty());
    String name, branch("unset");
    EXPECT_TRUE(dialog->GetKeyValue(Symbol("Dialog Name"), name));
    EXPECT_EQ(name, String("default"));
    EXPECT_TRUE(dialog->GetKeyValue(Symbol("Dialog Branch"), branch));
    EXPECT_EQ(branch, String());
}

TEST_F(AgentModulesTest, WithoutAGameDataFolderNothingIsWritten)
{
    mFolder.FileSys().SetSpecialDirectory(2, nullptr);
    EXPECT_FALSE(AgentModules::WriteAllModuleDefaults());
    EXPECT_FALSE(std::filesystem::exists(ModulesFolder()));
}

TEST_F(AgentModulesTest, TheRenderableModuleFileHoldsItsNineteenKeysAtTheirDefaults)
{
    ASSERT_TRUE(RenderObject_Mesh::WriteModuleProperties());
    PropertySet* set = Handle<PropertySet>(String("module_renderable.prop")).GetObject();
    ASSERT_NE(set, nullptr);
    Set<Symbol> keys;
    set->GetKeys(keys, false);
    EXPECT_EQ(keys.size(), 19u);
    float alpha = 0.0f;
    EXPECT_TRUE(set->GetKeyValue(Symbol("Render Constant Alpha"), alpha));
    EXPECT_EQ(alpha, -1.0f);
    ZTestFunction zFunc;
    zFunc.mZTestType = 0;
    EXPECT_TRUE(set->GetKeyValue(Symbol("Render Depth Test Function"), zFunc));
    EXPECT_EQ(zFunc.mZTestType, 3);
    Map<String, String> overrides;
    EXPECT_TRUE(set->GetKeyValue(Symbol("Render Texture Overrides"), overrides));
    bool cull = false;
    EXPECT_TRUE(set->GetKeyValue(Symbol("Render Cull"), cull));
    EXPECT_TRUE(cull);
}


} // namespace
} // namespace scenetest
