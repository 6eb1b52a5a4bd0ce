// An agent's skeleton instance, mesh render object and camera hang on its node under the same
// empty name; lookups tell them apart by type. A skeleton instance keeps its skeleton locked.
#include "animation/SkeletonInstance.h"
#include "foundation/ConsoleCapture.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"
#include "scene/Camera.h"
#include "scene/ObjOwner.h"
#include "render/objects/RenderObject_Mesh.h"

#include <gtest/gtest.h>

namespace {

class SkeletonInstanceOwner : public ::testing::Test {
protected:
    SkeletonInstanceOwner() { Meta::InitializeTypes(); }
    ~SkeletonInstanceOwner() override { HandleObjectInfo::FreeUnreferencedEntries(); }

    ConsoleCapture mCapture;
    ObjCacheMgr mCache;
};

TEST_F(SkeletonInstanceOwner, ModulesUnderTheSameNameAreFoundByType)
{
    ObjOwner node;
    EXPECT_EQ(node.GetObject<SkeletonInstance>(Symbol(), false), nullptr);
    EXPECT_EQ(node.GetObjDataCount(), 0);

    auto* mesh = new RenderObject_Mesh(nullptr, nullptr);
    node.AddObjData(mesh, Symbol());
    auto* camera = new Camera();
    node.AddObjData(camera, Symbol());
    EXPECT_EQ(node.GetObject<SkeletonInstance>(Symbol(), false), nullptr);

    SkeletonInstance* skeleton = node.GetObject<SkeletonInstance>(Symbol(), true);
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(node.GetObjDataCount(), 3);
    EXPECT_EQ(node.GetObject<SkeletonInstance>(Symbol(), false), skeleton);
    EXPECT_EQ(node.GetObject<RenderObject_Mesh>(Symbol(), false), mesh);
    EXPECT_EQ(node.GetObject<Camera>(Symbol(), false), camera);
    // Another name is another module.
    EXPECT_EQ(node.GetObject<RenderObject_Mesh>(Symbol("shadow"), false), nullptr);

    // A mesh render object is never made through its description: asking to create one attaches
    // an empty entry, which counts as absent.
    ObjOwner bare;
    EXPECT_EQ(bare.GetObject<RenderObject_Mesh>(Symbol(), true), nullptr);
    EXPECT_EQ(bare.GetObjDataCount(), 1);
    EXPECT_EQ(bare.GetObject<RenderObject_Mesh>(Symbol(), false), nullptr);
}

TEST_F(SkeletonInstanceOwner, AnInstanceKeepsItsSkeletonLockedWhileItAndItsCopiesLive)
{
    Handle<Skeleton> skeleton{String("hero.skl")};
    HandleObjectInfo* entry = skeleton.GetHandleObjectInfo();
    ASSERT_NE(entry, nullptr);
    MetaClassDescription* type = GetMetaClassDescription<SkeletonInstance>();
    auto* instance = static_cast<SkeletonInstance*>(type->New());
    ASSERT_NE(instance, nullptr);
    instance->mhSkeleton = skeleton;
    EXPECT_EQ(entry->GetLockCount(), 1);
    alignas(SkeletonInstance) unsigned char storage[sizeof(SkeletonInstance)];
    ASSERT_TRUE(type->CopyConstruct(storage, instance));
    EXPECT_EQ(entry->GetLockCount(), 2);
    type->Destroy(storage);
    type->Delete(instance);
    EXPECT_EQ(entry->GetLockCount(), 0);
}

} // namespace
