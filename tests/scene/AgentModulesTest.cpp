#include "SceneTestEnv.h"

#include "dialog/DialogResource.h"
#include "resources/HandleMeta.h"
#include "meta/MetaContainerTypes.h"
#include "render/aftereffects/AfterEffect.h"
#include "render/text/RenderObject_Text.h"
#include "scene/Camera.h"
#include "scene/LightInstance.h"
#include "render/objects/RenderObject_Mesh.h"
#include "render/cursor/Rollover.h"
#include "scene/SceneInstData.h"
#include "scene/Selectable.h"
#include "scene/Trigger.h"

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

// A specialization has to stand in a namespace that encloses its template, so the test namespaces
// are closed before it and opened again after. It must also come before the first handle to a
// TestSkeleton, which needs the description.
template <>
struct MetaType<scenetest::TestSkeleton> {
    static const char* TypeInfoName() { return "class TestSkeleton"; }
    static void InitMetaDescription(MetaClassDescription& d) { d.mpExt = "skl"; }
};

namespace scenetest {
namespace {

// A module owned above attaches a stand-in that names it, so that it shows in the node's order.
template <int index>
void AttachAbove(Agent& agent, const Handle<PropertySet>& moduleProps);

const char* const kAboveNames[] = {"SkeletonInstance", "PathTo", "NavCam", "FootSteps", "WalkAnimator",
                                   "Style", "LipSync", "MoviePlayer"};

// The index is a template argument because the joint holds a plain function, which can carry no
// data of its own. Each index thus gives a separate function. It also checks that the agent really
// has the set among its parents, near or far, so a call for the wrong agent fails the test.
template <int index>
void AttachAbove(Agent& agent, const Handle<PropertySet>& moduleProps)
{
    EXPECT_TRUE(agent.GetRuntimeProps()->HasParent(moduleProps, true)) << kAboveNames[index];
    auto* stand = Make<TestModule>();
    stand->mTag = index;
    agent.mpNode->AddObjData(stand, Symbol());
}

// Fixture that fills the attach joints of the eight modules owned above, so that attaching them
// can be seen without the real classes.
class AgentModulesTest : public SceneTest {
protected:
    AgentModulesTest()
    {
        mSceneJoints.mModules->SkeletonInstance.mpAttach = &AttachAbove<0>;
        mSceneJoints.mModules->PathTo.mpAttach = &AttachAbove<1>;
        mSceneJoints.mModules->NavCam.mpAttach = &AttachAbove<2>;
        mSceneJoints.mModules->FootSteps.mpAttach = &AttachAbove<3>;
        mSceneJoints.mModules->WalkAnimator.mpAttach = &AttachAbove<4>;
        mSceneJoints.mModules->Style.mpAttach = &AttachAbove<5>;
        mSceneJoints.mModules->LipSync.mpAttach = &AttachAbove<6>;
        mSceneJoints.mModules->MoviePlayer.mpAttach = &AttachAbove<7>;
    }

    // The modules the agent's node owns after the attach operations ran, in the order they came.
    std::vector<std::string> Attach(Agent& agent)
    {
        // Starts from an empty node, so the list shows this run alone. Tests call this several
        // times on one agent after changing its properties, and modules from an earlier run would
        // otherwise be listed too.
        agent.mpNode->DeleteAllObjData();
        AgentModules::AttachModules(agent);
        // Gives the real module types short names for the expected lists. A type that isn't here
        // keeps its full type name, so an unexpected module shows up as a mismatch and isn't
        // dropped.
        const std::pair<MetaClassDescription*, const char*> known[] = {
            {GetMetaClassDescription<SceneInstData>(), "SceneInstData"},
            {GetMetaClassDescription<LightInstance>(), "LightInstance"},
            {GetMetaClassDescription<Camera>(), "Camera"},
            {GetMetaClassDescription<Selectable>(), "Selectable"},
            {GetMetaClassDescription<RenderObject_Mesh>(), "RenderObject_Mesh"},
            {GetMetaClassDescription<RenderObject_Text>(), "RenderObject_Text"},
            {GetMetaClassDescription<Rollover>(), "Rollover"},
            {GetMetaClassDescription<Trigger>(), "Trigger"},
            {GetMetaClassDescription<AfterEffect>(), "AfterEffect"},
        };
        std::vector<std::string> names;
        for (const ObjOwner::ObjData* entry = agent.mpNode->GetObjDataList().GetHead(); entry != nullptr;
             entry = ObjOwner::ObjDataList::Next(entry)) {
            std::string name = entry->mpClassDescription->mpTypeInfoName;
            if (entry->mpClassDescription == GetMetaClassDescription<TestModule>())
                name = kAboveNames[static_cast<TestModule*>(entry->mpObject)->mTag];
            for (const auto& [type, shortName] : known)
                if (entry->mpClassDescription == type)
                    name = shortName;
            names.push_back(name);
        }
        return names;
    }
    // Also takes eModuleSetCount, one past the last set, for which the handle is empty.
    Handle<PropertySet> Module(int set) { return AgentModules::GetModuleProps(set); }
    std::string ModulesFolder() const { return mFolder.Host("Properties/Modules"); }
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
    // Goes through every set, so a handle that the release forgot is reported with its file name.
    for (int set = 0; set < AgentModules::eModuleSetCount; ++set)
        EXPECT_TRUE(Module(set).IsEmpty()) << AgentModules::GetModuleFileName(set);
}

TEST_F(AgentModulesTest, EachSetGivesItsModule)
{
    // Without the files the sets could not load, and even the rows that expect a module would give
    // none.
    WriteModuleFiles();
    // One set at a time, so each list shows what that set brings alone. The dialog and cursor sets
    // attach no module. The navigation camera and skeleton sets have further conditions, which are
    // not met here.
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
        // The set is reached through a class set, as the agent's grandparent. Names are built from
        // the file name, so no two rows share a class set.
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

    // The navigation set is listed before the camera rig, yet the camera comes out first. The
    // attach order, not the order of parents, lets the navigation camera find its camera.
    Ptr<Agent> navCam = MakeAgent("NavCam", {Module(AgentModules::eNavCam), rig});
    EXPECT_EQ(Attach(*navCam), (Names{"Camera", "NavCam"}));

    Ptr<Agent> referenced = MakeAgent("Referenced", {Module(AgentModules::eScene)});
    // The mark is read when the modules attach, so clearing it and attaching again brings the
    // scene module back with the same properties.
    referenced->mbReferenced = true;
    EXPECT_EQ(Attach(*referenced), Names{});
    referenced->mbReferenced = false;
    EXPECT_EQ(Attach(*referenced), Names{"SceneInstData"});

    // "Skeleton File" must name a skeleton that loads.
    Handle<PropertySet> skeletal = MakeSet("skeletal.prop", {Module(AgentModules::eSkeleton)});
    // The agent keeps this class set as its parent all through, so each change to the set below is
    // seen by the next Attach. At first there is no "Skeleton File" key at all.
    Ptr<Agent> body = MakeAgent("Body", {skeletal});
    EXPECT_EQ(Attach(*body), Names{});
    const Symbol key("Skeleton File");
    // The key now exists with the right type, but nothing loads under that name, so the result is
    // still empty.
    skeletal->SetKeyValue(key, Handle<TestSkeleton>(String("missing.skl")));
    EXPECT_EQ(Attach(*body), Names{});
    // Put into the cache under its name, the skeleton counts as loaded and no file is needed.
    skeletal->SetKeyValue(key, Handle<TestSkeleton>(mCache->AddCachedObject(String("body.skl"), Make<TestSkeleton>())));
    EXPECT_EQ(Attach(*body), Names{"SkeletonInstance"});
    Handle<PropertySet> notASkeleton = MakeSet("not_a_skeleton.prop");
    // The key is dropped before it is set again, so that it is made anew with a handle to a
    // property set. That object exists, but it is no skeleton.
    skeletal->ClearKeys(false);
    skeletal->SetKeyValue(key, notASkeleton);
    EXPECT_EQ(Attach(*body), Names{});
}

TEST_F(AgentModulesTest, TheModulesAttachInTheListsOrder)
{
    WriteModuleFiles();
    Handle<PropertySet> everything = MakeSet("everything.prop");
    // Parents are added from the last set to the first, so the order checked below cannot come
    // from the order of the parents.
    for (int set = AgentModules::eModuleSetCount - 1; set >= 0; --set)
        everything->AddParent(Module(set), false);
    // Meets the skeleton's condition, as the camera set meets that of the navigation camera. Of
    // the nineteen sets in the table above only dialog and cursor then give nothing, which leaves
    // seventeen names.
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
    // The light set's file is left out, while the trigger set's file below exists but cannot be
    // read as a property set. These are two different ways to fail.
    WriteModuleFiles({"module_light.prop"});
    std::ofstream(ModulesFolder() + "/module_trigger.prop", std::ios::binary) << "not a property set";
    // As a class set read from a file names its parents: by name, loaded or not.
    Handle<PropertySet> lamp = MakeSet("lamp.prop", {Module(AgentModules::eCamera)});
    // Pushed straight onto the parent list, since the point is a parent that is known by name only
    // and may never load.
    lamp->mParentList.push_back(Handle<PropertySet>(String("module_light.prop")));
    lamp->mParentList.push_back(Handle<PropertySet>(String("module_trigger.prop")));
    Ptr<Agent> agent = MakeAgent("Lamp", {lamp});
    // The two broken parents neither attach anything nor keep the camera from attaching.
    EXPECT_EQ(Attach(*agent), Names{"Camera"});
    // Each failed set is named in the captured log.
    EXPECT_TRUE(mCapture.Contains("module_light.prop"));
    EXPECT_TRUE(mCapture.Contains("module_trigger.prop"));
}

TEST_F(AgentModulesTest, WritingTheDefaultsInTheirOrder)
{
    // The writers of the rooms above note the files written before them.
    static std::string folder;
    // Static, like the folder, because the writer joints take plain functions: a lambda with a
    // capture would not convert to one.
    static Names order;
    folder = ModulesFolder();
    // A static outlives the test, so a repeated run in one process would otherwise begin with the
    // old entries.
    order.clear();
    mSceneJoints.mModules->DialogChoice.mpWriteDefaults = [] {
        // By now the text set is written, the dialog set not yet.
        order.push_back(std::string("dialog choice") +
                        (std::filesystem::exists(folder + "/module_text.prop") ? " after text" : "") +
                        (std::filesystem::exists(folder + "/module_dialog.prop") ? " after dialog" : ""));
        return true;
    };
    // Each writer looks at the disk when it is called, so its text records which files were there
    // by then. Here the dialog file must exist and the cursor file must not, which gives "choice
    // presentation after dialog".
    mSceneJoints.mModules->DlgChoicePresentation.mpWriteDefaults = [] {
        order.push_back(std::string("choice presentation") +
                        (std::filesystem::exists(folder + "/module_dialog.prop") ? " after dialog" : "") +
                        (std::filesystem::exists(folder + "/module_cursor.prop") ? " after cursor" : ""));
        return true;
    };
    mSceneJoints.mModules->MoviePlayer.mpWriteDefaults = [] {
        order.push_back(std::string("movie player") +
                        (std::filesystem::exists(folder + "/module_cursor.prop") ? " after cursor" : "") +
                        (std::filesystem::exists(folder + "/module_after_effect.prop") ? " after after effect" : ""));
        return true;
    };
    EXPECT_TRUE(AgentModules::WriteAllModuleDefaults());
    EXPECT_EQ(order, (Names{"dialog choice after text", "choice presentation after dialog", "movie player after cursor"}));
    // Each file of this room is written with its keys, the null set with none.
    for (const char* file : {"module_scene.prop", "module_light.prop", "module_camera.prop", "module_selectable.prop",
                             "module_renderable.prop", "module_text.prop", "module_rollover.prop",
                             "module_trigger.prop", "module_cursor.prop", "module_after_effect.prop"}) {
        // Looked up by name, the set has to load from the file just written.
        PropertySet* set = Handle<PropertySet>(String(file)).GetObject();
        ASSERT_NE(set, nullptr) << file;
        Set<Symbol> keys;
        // Own keys only, so nothing inherited can make a set look filled.
        set->GetKeys(keys, false);
        EXPECT_FALSE(keys.empty()) << file;
    }
    // Written files are left read-only, and writing them again still works.
    namespace fs = std::filesystem;
    // One file is enough as a sample: the owner may read it but not write it.
    const fs::perms perms = fs::status(ModulesFolder() + "/module_dialog.prop").permissions();
    EXPECT_EQ(perms & fs::perms::owner_write, fs::perms::none);
    EXPECT_NE(perms & fs::perms::owner_read, fs::perms::none);
    // One writer that fails fails the whole, and the others still write.
    mSceneJoints.mModules->Style.mpWriteDefaults = [] { return false; };
    EXPECT_FALSE(AgentModules::WriteAllModuleDefaults());

    Handle<PropertySet> null(String("module_null.prop")), dialog(String("module_dialog.prop"));
    ASSERT_NE(null.GetObject(), nullptr);
    EXPECT_EQ(null->GetOwnKeyCount(), 0);
    ASSERT_NE(dialog.GetObject(), nullptr);
    EXPECT_EQ(dialog->GetOwnKeyCount(), 3);
    EXPECT_EQ(dialog->GetKeyType(Symbol("Dialog Resource")), GetMetaClassDescription<Handle<DialogResource>>());
    // The variables begin with values other than the expected ones, here a named handle and
    // further down "unset", so a read that changed nothing would be noticed.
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
    // Takes away the directory that the module files are written under. The writers must report
    // failure and must not create the folder on the way.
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
    // Counts the set's own keys, so a key added to the module or taken from it has to be changed
    // here and in the test's name too.
    EXPECT_EQ(keys.size(), 19u);
    float alpha = 0.0f;
    EXPECT_TRUE(set->GetKeyValue(Symbol("Render Constant Alpha"), alpha));
    EXPECT_EQ(alpha, -1.0f);
    // As with the alpha above and the cull flag below, the start value differs from the default: 0
    // before the read, 3 after it. For the texture overrides only the presence and type of the key
    // are checked.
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
