// Walk boxes as stored records: their layout, new triangles and quads, loading through the cache
// (the stream's name, quads turned into triangles, the rebuild) and damaged files.
#include "SceneTestEnv.h"
#include "SkeletonFixture.h"

#include "meta/MetaContainerTypes.h"
#include "navigation/WalkBoxes.h"
#include "resources/HandleMeta.h"


namespace scenetest {
namespace {

class WalkBoxesRecordTest : public SceneTest {
protected:
    // Builds the record that the two file tests write. Some of its values must not survive a load:
    // the name, the mMaxRadius of 0.5 and the quad, which covers the same square as the two
    // triangles.
    static WalkBoxes Floor()
    {
        WalkBoxes boxes;
        boxes.mName = String("written by a tool");
        for (int i = 0; i < 4; ++i) {
            WalkBoxes::Vert vert;
            // The low bit of i gives x and the next bit gives z, so vertices 0 to 3 are (0,0,0),
            // (1,0,0), (0,0,1) and (1,0,1), a unit square in the plane y = 0.
            vert.mPos = Vector3(float(i & 1), 0.0f, float(i >> 1));
            boxes.mVerts.AppendElement(vert);
        }
        boxes.mNormals.AppendElement(Vector3(0, 1, 0));
        for (int t = 0; t < 2; ++t) {
            WalkBoxes::Tri tri;
            tri.mNormal = 0;
            // 1 - t pairs the two triangles with each other. Their vertices are {0, 1, 2} and {1,
            // 2, 3}, so they share the edge between 1 and 2.
            tri.mQuadBuddy = 1 - t;
            tri.mMaxRadius = 0.5f;
            tri.mVerts = SArray<int32_t, 3>{{t, t + 1, t + 2}};
            tri.mEdgeInfo[1].mRuntimeWord = 99;
            tri.mEdgeInfo[1].mEdgeDest = 1 - t;
            tri.mVertScales[2] = 2.0f;
            boxes.mTris.AppendElement(tri);
        }
        WalkBoxes::Quad quad;
        // The corners go round the square's outline, which is why vertex 3 comes before vertex 2.
        quad.mVerts = SArray<int32_t, 4>{{0, 1, 3, 2}};
        boxes.mQuads.AppendElement(quad);
        return boxes;
    }
};

TEST_F(WalkBoxesRecordTest, DescriptionsAndNewRecords)
{
    MetaClassDescription* type = GetMetaClassDescription<WalkBoxes>();
    EXPECT_EQ(MetaClassDescription::FindByExtension("wbox"), type);
    std::vector<std::string> names;
    for (MetaMemberDescription* m = type->mpFirstMember; m != nullptr; m = m->mpNextMember)
        names.push_back(m->mpName);
    // The vectors are compared element by element, so a member that is added, dropped or moved in
    // the description fails here, not only a renamed one.
    EXPECT_EQ(names, (std::vector<std::string>{"mName", "mTris", "mVerts", "mNormals", "mQuads"}));
    names.clear();
    for (MetaMemberDescription* m = GetMetaClassDescription<WalkBoxes::Tri>()->mpFirstMember; m; m = m->mpNextMember)
        names.push_back(m->mpName);
    EXPECT_EQ(names, (std::vector<std::string>{"mFlags", "mNormal", "mQuadBuddy", "mMaxRadius", "mVerts", "mEdgeInfo",
                                               "mVertOffsets", "mVertScales"}));

    // New returns an untyped pointer, and the object goes back through Delete of the same
    // description. The normal and the buddy must start at -1, because 0 is a usable index for
    // both, as Floor shows.
    auto* tri = static_cast<WalkBoxes::Tri*>(GetMetaClassDescription<WalkBoxes::Tri>()->New());
    ASSERT_NE(tri, nullptr);
    EXPECT_EQ(tri->mFlags, Flags());
    EXPECT_EQ(tri->mNormal, -1);
    EXPECT_EQ(tri->mQuadBuddy, -1);
    EXPECT_EQ(tri->mMaxRadius, 0.0f);
    EXPECT_EQ(tri->mEdgeInfo[2].mRuntimeWord, 0);
    EXPECT_EQ(tri->mEdgeInfo[2].mEdgeDest, 0);
    EXPECT_EQ(tri->mVerts, (SArray<int32_t, 3>{}));
    GetMetaClassDescription<WalkBoxes::Tri>()->Delete(tri);
    auto* quad = static_cast<WalkBoxes::Quad*>(GetMetaClassDescription<WalkBoxes::Quad>()->New());
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->mVerts, (SArray<int32_t, 4>{}));
    GetMetaClassDescription<WalkBoxes::Quad>()->Delete(quad);
}

TEST_F(WalkBoxesRecordTest, LoadedWalkBoxesAreRebuiltAndTakeTheStreamsName)
{
    WalkBoxes written = Floor();
    ASSERT_EQ(metatest::WriteObject("c:\\save\\floor.wbox", &written, GetMetaClassDescription<WalkBoxes>()),
              eMetaOp_Succeed);
    Handle<WalkBoxes> handle{String("floor.wbox")};
    WalkBoxes* read = handle.GetObject();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->mName, String("floor.wbox"));
    // The name the cache gives the object becomes its own.
    String cacheName("other.wbox");
    EXPECT_EQ(Meta::PerformOperation(read, GetMetaClassDescription<WalkBoxes>(), nullptr, eMetaOp_SetObjectName,
                                     &cacheName),
              eMetaOp_Succeed);
    EXPECT_EQ(read->mName, cacheName);
    // The two stored triangles, then the quad as two more over the same vertices.
    ASSERT_EQ(read->mTris.GetSize(), 4);
    ASSERT_EQ(read->mVerts.GetSize(), 4);
    EXPECT_EQ(read->mQuads.GetSize(), 0);
    EXPECT_EQ(read->mVerts[3].mPos, Vector3(1, 0, 1));
    const WalkBoxes::Tri& tri = read->mTris[1];
    EXPECT_EQ(tri.mQuadBuddy, 0);
    EXPECT_EQ(tri.mVerts, (SArray<int32_t, 3>{{1, 2, 3}}));
    // The file held 0.5, so this radius comes from the rebuild and not from the stored record.
    EXPECT_EQ(tri.mMaxRadius, 100000.0f);
    // The quad {0, 1, 3, 2} gives its second triangle from its corners 3, 2 and 1, in that order,
    // which are vertices 2, 3 and 1.
    EXPECT_EQ(read->mTris[3].mVerts, (SArray<int32_t, 3>{{2, 3, 1}}));

    // A write to the copy must not show in the loaded object, so the copy has to hold triangles of
    // its own.
    WalkBoxes copy(*read);
    copy.mTris[0].mNormal = 5;
    EXPECT_NE(read->mTris[0].mNormal, 5);
}

TEST_F(WalkBoxesRecordTest, ADamagedFileIsNeitherLoadedNorRebuilt)
{
    WalkBoxes written = Floor();
    ASSERT_EQ(metatest::WriteObject("c:\\save\\floor.wbox", &written, GetMetaClassDescription<WalkBoxes>()),
              eMetaOp_Succeed);
    const PlainFile plain = Plain(streamtest::ReadHostFile(mFolder.Host("floor.wbox")));
    // With no bytes, end() - 6 below would point before the buffer, so the test stops here.
    ASSERT_FALSE(plain.mBytes.empty());
    streamtest::Bytes cut(plain.mBytes.begin(), plain.mBytes.end() - 6);
    streamtest::Bytes huge = plain.mBytes;
    // The body: the name (length and text), then the triangles' block size and count.
    const size_t count = plain.mBodyStart + 4 + written.mName.Length() + 4;
    // The count is stored lowest byte first, so raising its last byte turns 2 into 0x40000002, far
    // more triangles than the file can hold.
    huge[count + 3] = 0x40;
    ASSERT_TRUE(metatest::WriteHostFile(mFolder.Host("cut.wbox"), cut));
    ASSERT_TRUE(metatest::WriteHostFile(mFolder.Host("huge.wbox"), huge));
    for (const char* name : {"cut.wbox", "huge.wbox"}) {
        SCOPED_TRACE(name);
        Handle<WalkBoxes> handle{String(name)};
        EXPECT_EQ(handle.GetObject(), nullptr);
        EXPECT_TRUE(handle.GetHandleObjectInfo()->HasFlag(HandleObjectInfo::eLoadFailed));
    }
}

} // namespace
} // namespace scenetest
