// The mesh render object's and the cache entry's descriptions: made only by their owners, the
// texture instance's new values, and texture-instance copies that never share their mixers.
#include "SceneTestEnv.h"

#include "meta/MetaContainerTypes.h"
#include "resources/HandleObjectInfoMeta.h"
#include "render/objects/RenderObject_Mesh.h"

#include <string>
#include <vector>

namespace scenetest {
namespace {

// These two counters are the measure of mixer ownership: a CountedMixers raises gMixersAlive when
// made, and when destroyed lowers it and raises gMixersDeleted. The deletions are tallied apart so
// that a test can tell at which step a record went, not just that none is left.
int gMixersAlive = 0;
int gMixersDeleted = 0;

struct CountedMixers : TextureMixerRecord {
    CountedMixers() { ++gMixersAlive; }
    // The override needs a virtual destructor in the base, so deleting a record through a
    // TextureMixerRecord pointer still reaches this count.
    ~CountedMixers() override
    {
        --gMixersAlive;
        ++gMixersDeleted;
    }
};

class RenderObjectMeshTest : public SceneTest {
protected:
    // The counters are globals and outlive a fixture; googletest builds a fresh one for each test,
    // so every test here starts from zero.
    RenderObjectMeshTest() { gMixersAlive = gMixersDeleted = 0; }
};

// Follows the linked member descriptions from mpFirstMember to the null link, so the names keep
// the order of the description and a type without members gives an empty vector.
std::vector<std::string> Members(MetaClassDescription* d)
{
    std::vector<std::string> names;
    for (MetaMemberDescription* m = d->mpFirstMember; m != nullptr; m = m->mpNextMember)
        names.push_back(m->mpName);
    return names;
}

TEST_F(RenderObjectMeshTest, MadeOnlyByItsModuleAndDescribedMemberByMember)
{
    MetaClassDescription* type = GetMetaClassDescription<RenderObject_Mesh>();
    EXPECT_EQ(type->New(), nullptr);
    const std::vector<std::string> names = Members(type);
    // An assertion rather than an expectation, because indexes 14 and 20 below would read past the
    // end of a shorter list.
    ASSERT_EQ(names.size(), 21u);
    EXPECT_EQ(names[0], "Baseclass_RenderObjectInterface");
    EXPECT_EQ(names[14], "mhD3DMesh");
    EXPECT_EQ(names[20], "mLightMapTextureInstances");
    EXPECT_NE(type->mpFirstMember->mFlags & MemberFlag_BaseClass, 0u);
    EXPECT_EQ(Members(GetMetaClassDescription<RenderObjectInterface>()),
              (std::vector<std::string>{"mpScene", "mpAgent", "mRenderLayer"}));

    // The base record finds the base part, and the described members lie where the object has them.
    auto* object = new RenderObject_Mesh(nullptr, nullptr);
    object->mRenderLayer = 4;
    object->mObjectScale = 2.5f;
    // The result is compared with static_cast because the compiler's cast includes whatever offset
    // the base part has within the object.
    void* base = type->CastToBase(object, GetMetaClassDescription<RenderObjectInterface>());
    ASSERT_EQ(base, static_cast<RenderObjectInterface*>(object));
    MetaMemberDescription* layer = GetMetaClassDescription<RenderObjectInterface>()->FindMember(String("mRenderLayer"));
    // A member's offset counts from the start of the type that describes it. mRenderLayer belongs
    // to the base, so its offset is added to the base pointer, while mObjectScale below is counted
    // from the whole object.
    EXPECT_EQ(*reinterpret_cast<int32_t*>(static_cast<char*>(base) + layer->mOffset), 4);
    MetaMemberDescription* scale = type->FindMember(String("mObjectScale"));
    EXPECT_EQ(*reinterpret_cast<float*>(reinterpret_cast<char*>(object) + scale->mOffset), 2.5f);
    type->Delete(object);
}

TEST_F(RenderObjectMeshTest, ANewTextureInstanceHasUnitScalesAndNoMixers)
{
    MetaClassDescription* type = GetMetaClassDescription<RenderObject_Mesh::TextureInstance>();
    EXPECT_EQ(Members(type), (std::vector<std::string>{"mLightingGroup", "bHide", "bDebugLighting", "mShaderScale",
                                                       "mXlateU", "mXlateV", "mScaleU", "mScaleV", "mRotate"}));
    auto* made = static_cast<RenderObject_Mesh::TextureInstance*>(type->New());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mLightingGroup, String("default"));
    EXPECT_EQ(made->mShaderScale, Vector3(1, 1, 1));
    EXPECT_EQ(made->mScaleU, 1.0f);
    EXPECT_EQ(made->mScaleV, 1.0f);
    EXPECT_EQ(made->mXlateU, 0.0f);
    EXPECT_FALSE(made->bHide);
    EXPECT_EQ(made->mpMixers, nullptr);
    type->Delete(made);
}

TEST_F(RenderObjectMeshTest, EachMixerRecordIsReleasedOnceHoweverInstancesAreCopied)
{
    {
        DCArray<RenderObject_Mesh::TextureInstance> instances;
        RenderObject_Mesh::TextureInstance first;
        first.mScaleU = 3.0f;
        first.mpMixers = new CountedMixers();
        instances.AppendElement(first);  // a copy: starts without mixers
        EXPECT_EQ(instances[0].mScaleU, 3.0f);
        EXPECT_EQ(instances[0].mpMixers, nullptr);

        TextureMixerRecord* kept = instances[0].mpMixers = new CountedMixers();
        // Growing moves the elements, and each keeps its mixers; a copied array has none.
        for (int i = 0; i < 20; ++i)
            instances.AppendElement(RenderObject_Mesh::TextureInstance());
        // The same pointer as before the twenty appends shows that the record was handed on, not
        // made anew or dropped.
        EXPECT_EQ(instances[0].mpMixers, kept);
        DCArray<RenderObject_Mesh::TextureInstance> copied(instances);
        EXPECT_EQ(copied[0].mpMixers, nullptr);
        EXPECT_EQ(gMixersDeleted, 0);

        // Assignment lets the target's own record go and takes none.
        RenderObject_Mesh::TextureInstance target;
        target.mpMixers = new CountedMixers();
        target = first;
        EXPECT_EQ(target.mpMixers, nullptr);
        EXPECT_EQ(target.mScaleU, 3.0f);
        // The one deletion is the record target owned before the assignment; the record of first
        // stays with first.
        EXPECT_EQ(gMixersDeleted, 1);
    }
    // The counts are read outside the inner block, after its arrays and instances are destroyed.
    // Three records were made, for first, for instances[0] and for target: one went at the
    // assignment and two at the closing brace.
    EXPECT_EQ(gMixersAlive, 0);
    EXPECT_EQ(gMixersDeleted, 3);
}

TEST_F(RenderObjectMeshTest, TheCacheEntryDescriptionCountsScriptHoldsAndNamesTheEntry)
{
    MetaClassDescription* type = GetMetaClassDescription<HandleObjectInfo>();
    EXPECT_EQ(type->New(), nullptr);
    EXPECT_EQ(Members(type), (std::vector<std::string>{"mObjectName", "mFlags", "mHandleCount", "mLockCount"}));

    Handle<PropertySet> set = MakeSet("door.prop");
    HandleObjectInfo* entry = set.GetHandleObjectInfo();
    // Taken as a baseline because the handle in set may count too; the test needs just the change
    // of one up and one down.
    const int references = entry->GetHandleCount();
    EXPECT_EQ(Meta::PerformOperation(entry, type, nullptr, eMetaOp_ScriptLock, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(entry->GetHandleCount(), references + 1);
    EXPECT_EQ(Meta::PerformOperation(entry, type, nullptr, eMetaOp_ScriptUnlock, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(entry->GetHandleCount(), references);

    String text;
    EXPECT_EQ(Meta::PerformOperation(entry, type, nullptr, eMetaOp_ToString, &text), eMetaOp_Succeed);
    EXPECT_EQ(text, String("door.prop"));
    EXPECT_EQ(Meta::PerformOperation(entry, type, nullptr, eMetaOp_GetObjectName, &text), eMetaOp_Succeed);
    EXPECT_EQ(text, String("Cached Object: door.prop"));

    MetaMemberDescription* locks = type->FindMember(String("mLockCount"));
    // The member is read through its described offset. Reading 2 after adding 2 means the count
    // began at 0, and the matching -2 leaves the entry unlocked again.
    entry->ModifyLockCount(+2);
    EXPECT_EQ(*reinterpret_cast<int*>(reinterpret_cast<char*>(entry) + locks->mOffset), 2);
    entry->ModifyLockCount(-2);
}

} // namespace
} // namespace scenetest
