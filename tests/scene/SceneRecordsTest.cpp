// The small records the scene module describes: render-object settings, walk-box edges and
// vertices, mesh edges, vertex-animation ranges and bone-palette entries.
#include "SceneTestEnv.h"

#include "../meta/MetaSerializeTestUtil.h"

#include "meta/MetaSArray.h"
#include "navigation/WalkBoxes.h"
#include "render/mesh/D3DMesh.h"
#include "render/mesh/Edge.h"
#include "render/mesh/RenderObjectSettings.h"

#include <string>
#include <vector>

namespace scenetest {
namespace {

using EdgeTriple = SArray<WalkBoxes::Edge, 3>;

// Gives the tests a round trip: Written turns an object into file bytes, and ReadFrom feeds such
// bytes, whole or cut short, back into an object. Comparing two Written results shows which
// members influence the stored form.
class SceneRecordsTest : public SceneTest {
protected:
    // The whole file written for the object, header and all.
    streamtest::Bytes Written(const char* name, void* object, MetaClassDescription* type)
    {
        // The object is written under a game path, while the bytes are read back through the host
        // folder behind it, so the result is what really reached the disk. A failed write is only
        // noted here, which is why callers check that the bytes are not empty before using them.
        const std::string path = std::string("c:\\save\\") + name;
        EXPECT_EQ(metatest::WriteObject(path.c_str(), object, type), eMetaOp_Succeed);
        return streamtest::ReadHostFile(mFolder.Host(name));
    }
    // The object's operation 20 over bytes held in memory; the stream's error flags in flags.
    static int ReadFrom(const streamtest::Bytes& file, void* object, MetaClassDescription* type, uint32_t& flags)
    {
        MetaStream in;
        // If the stream cannot be opened, the result is -1 and flags keeps whatever value the
        // caller had in it.
        if (!streamtest::OpenBytes(in, file))
            return -1;
        const int result = Meta::PerformOperation(object, type, nullptr, eMetaOp_Serialize, &in);
        flags = in.GetErrorFlags();
        return result;
    }
};

// Follows the description's linked list, so the names come out in the order the members are
// described. A member with the given flag gets a "*": with MemberFlag_NotSerialized, the palette
// entry yields "mBoneName" and "mSkeletonIndex*". With the default flag of 0 no name is marked.
std::vector<std::string> RecordMembers(MetaClassDescription* d, uint32_t flag = 0)
{
    std::vector<std::string> names;
    for (MetaMemberDescription* m = d->mpFirstMember; m != nullptr; m = m->mpNextMember)
        names.push_back(std::string(m->mpName) + ((m->mFlags & flag) != 0 ? "*" : ""));
    return names;
}

TEST_F(SceneRecordsTest, EachRecordIsDescribedWithItsMembersInStoredOrder)
{
    struct Case {
        MetaClassDescription* mType;
        const char* mName;
        std::vector<std::string> mMembers;  // "*" marks a member that is never stored
    };
    // There are two ways for a member to stay out of a file. The palette entry lists
    // mSkeletonIndex but flags it, while WalkBoxes::Edge has an mRuntimeWord that its list does
    // not mention at all. The array type has no members of its own, so its list is empty.
    const Case cases[] = {
        {GetMetaClassDescription<ZTestFunction>(), "ZTestFunction", {"mZTestType"}},
        {GetMetaClassDescription<CameraFacingTypes>(), "CameraFacingTypes", {"mCameraFacingType"}},
        {GetMetaClassDescription<WalkBoxes::Edge>(),
         "WalkBoxes::Edge",
         {"mV1", "mV2", "mEdgeDest", "mEdgeDestEdge", "mEdgeDir", "mMaxRadius"}},
        {GetMetaClassDescription<WalkBoxes::Vert>(), "WalkBoxes::Vert", {"mFlags", "mPos"}},
        {GetMetaClassDescription<Edge>(),
         "Edge",
         {"vert1ID", "vert2ID", "faceNorm1", "faceNorm2", "connectFace1ID1", "connectFace1ID2", "connectFace1ID3",
          "connectFace2ID1", "connectFace2ID2", "connectFace2ID3", "edgeColor", "edgeThikness"}},
        {GetMetaClassDescription<D3DMesh::VertexAnimation>(),
         "D3DMesh::VertexAnimation",
         {"mName", "mStartIndex", "mNumVertices"}},
        {GetMetaClassDescription<D3DMesh::PaletteEntry>(), "D3DMesh::PaletteEntry", {"mBoneName", "mSkeletonIndex*"}},
        {GetMetaClassDescription<EdgeTriple>(), "SArray<WalkBoxes::Edge,3>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        EXPECT_EQ(MetaClassDescription::FindByHash(Symbol(c.mName)), c.mType);
        EXPECT_EQ(RecordMembers(c.mType, MemberFlag_NotSerialized), c.mMembers);
        EXPECT_EQ(c.mType->mpExt, nullptr);
        EXPECT_EQ(c.mType->mFlags & MetaFlag_NoBlock, 0u);
    }
}

TEST_F(SceneRecordsTest, RenderObjectSettingsAreKnownFromStartUpAndAnswerTheirOperations)
{
    // Known by name without anything having asked for them.
    MetaClassDescription* ztest = MetaClassDescription::FindByHash(Symbol("ZTestFunction"));
    MetaClassDescription* facing = MetaClassDescription::FindByHash(Symbol("CameraFacingTypes"));
    ASSERT_NE(ztest, nullptr);
    ASSERT_NE(facing, nullptr);

    // New hands back an untyped pointer, so the cast must name the type that belongs to the
    // description, and the object goes back through Delete of that same description.
    auto* made = static_cast<ZTestFunction*>(ztest->New());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mZTestType, 3);
    ztest->Delete(made);
    auto* facingMade = static_cast<CameraFacingTypes*>(facing->New());
    ASSERT_NE(facingMade, nullptr);
    EXPECT_EQ(facingMade->mCameraFacingType, 0);
    facing->Delete(facingMade);

    struct Case {
        MetaClassDescription* mType;
        int32_t mId;
        bool mRegistered;
    };
    const Case cases[] = {{ztest, 4, true}, {ztest, 34, true}, {facing, 4, true}, {facing, 34, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mType->mpTypeInfoName) + " " + std::to_string(c.mId));
        MetaOperation op = c.mType->GetOperationSpecialization(c.mId);
        // An assertion and not an expectation: a mismatch ends the test before an operation that
        // is missing could be called. The last row expects no operation 34 for CameraFacingTypes.
        ASSERT_EQ(op != nullptr, c.mRegistered);
        if (op != nullptr) {
            // Called without an object, member or user data, so these operations have to succeed
            // without touching any of them.
            EXPECT_EQ(op(nullptr, c.mType, nullptr, nullptr), eMetaOp_Succeed);
        }
    }
}

TEST_F(SceneRecordsTest, NewRecordsHoldTheirDefaultsWithNothingLeftUnset)
{
    auto* edge = static_cast<Edge*>(GetMetaClassDescription<Edge>()->New());
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->vert1ID, -1);
    EXPECT_EQ(edge->vert2ID, -1);
    EXPECT_EQ(edge->connectFace2ID3, -1);
    EXPECT_EQ(edge->faceNorm2, Vector3(0, 0, 0));
    EXPECT_EQ(edge->edgeColor, Color(1, 1, 0, 1));
    EXPECT_EQ(edge->edgeThikness, 1.0f);
    GetMetaClassDescription<Edge>()->Delete(edge);

    auto* range = static_cast<D3DMesh::VertexAnimation*>(GetMetaClassDescription<D3DMesh::VertexAnimation>()->New());
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->mName, Symbol());
    EXPECT_EQ(range->mStartIndex, 0);
    EXPECT_EQ(range->mNumVertices, 0);
    GetMetaClassDescription<D3DMesh::VertexAnimation>()->Delete(range);

    auto* bone = static_cast<D3DMesh::PaletteEntry*>(GetMetaClassDescription<D3DMesh::PaletteEntry>()->New());
    ASSERT_NE(bone, nullptr);
    EXPECT_EQ(bone->mSkeletonIndex, 0);
    GetMetaClassDescription<D3DMesh::PaletteEntry>()->Delete(bone);

    auto* triple = static_cast<EdgeTriple*>(GetMetaClassDescription<EdgeTriple>()->New());
    ASSERT_NE(triple, nullptr);
    // mRuntimeWord is not among the described members, so no reader would ever fill it in. It has
    // to be 0 from creation in every element of the array.
    for (const WalkBoxes::Edge& e : *triple)
        EXPECT_EQ(e.mRuntimeWord, 0);
    GetMetaClassDescription<EdgeTriple>()->Delete(triple);

    auto* vert = static_cast<WalkBoxes::Vert*>(GetMetaClassDescription<WalkBoxes::Vert>()->New());
    ASSERT_NE(vert, nullptr);
    EXPECT_EQ(vert->mFlags.mFlags, 0);
    EXPECT_EQ(vert->mPos, Vector3(0, 0, 0));
    GetMetaClassDescription<WalkBoxes::Vert>()->Delete(vert);
}

TEST_F(SceneRecordsTest, APaletteEntryStoresOnlyItsBoneName)
{
    MetaClassDescription* type = GetMetaClassDescription<D3DMesh::PaletteEntry>();
    // The two entries differ only in the index, 7 against 99. Equal files therefore prove that the
    // index leaves no trace in the stored bytes.
    D3DMesh::PaletteEntry head{Symbol("head"), 7};
    D3DMesh::PaletteEntry sameName{Symbol("head"), 99};
    const streamtest::Bytes file = Written("head.bin", &head, type);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(Written("same.bin", &sameName, type), file);

    // Starts with a different name and an index found in neither entry, so the read must visibly
    // replace the name with "head" and leave 42 alone.
    D3DMesh::PaletteEntry read{Symbol("neck"), 42};
    uint32_t flags = 0;
    ASSERT_EQ(ReadFrom(file, &read, type, flags), eMetaOp_Succeed);
    EXPECT_EQ(read.mBoneName, Symbol("head"));
    EXPECT_EQ(read.mSkeletonIndex, 42);
}

TEST_F(SceneRecordsTest, WalkBoxEdgesKeepTheirStoredMembersAndNeverStoreTheirFirstWord)
{
    MetaClassDescription* type = GetMetaClassDescription<EdgeTriple>();
    EdgeTriple edges;
    // The first value of each edge is the unstored mRuntimeWord, followed by the six stored
    // members. For i = 2 the edge is word 102, vertices 2 and 3, destination 14, destination edge
    // -1, direction 0 and radius 1.0. Values that change with i expose swapped elements or
    // members.
    for (int i = 0; i < 3; ++i)
        edges[i] = WalkBoxes::Edge{100 + i, i, i + 1, 7 * i, -1, i % 2, 0.5f * float(i)};
    EdgeTriple otherWords = edges;
    for (WalkBoxes::Edge& e : otherWords)
        e.mRuntimeWord = -5;
    const streamtest::Bytes file = Written("edges.bin", &edges, type);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(Written("other.bin", &otherWords, type), file);

    EdgeTriple read;
    // 33 was written by neither array, so finding it after the read means that the reader skipped
    // the word and did not reset it.
    for (WalkBoxes::Edge& e : read)
        e.mRuntimeWord = 33;
    uint32_t flags = 0;
    ASSERT_EQ(ReadFrom(file, &read, type, flags), eMetaOp_Succeed);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].mRuntimeWord, 33);
        EXPECT_EQ(read[i].mV1, i);
        EXPECT_EQ(read[i].mV2, i + 1);
        EXPECT_EQ(read[i].mEdgeDest, 7 * i);
        EXPECT_EQ(read[i].mEdgeDestEdge, -1);
        EXPECT_EQ(read[i].mEdgeDir, i % 2);
        EXPECT_EQ(read[i].mMaxRadius, 0.5f * float(i));
    }

    // Cut anywhere inside the last edge, the read fails and reads nothing past the end.
    for (size_t cut : {size_t(1), size_t(4), size_t(9)}) {
        SCOPED_TRACE(cut);
        // Removing one byte splits the last stored value, the float mMaxRadius. Removing four
        // takes that whole float, so the data ends cleanly between two members, and nine reaches
        // further back into the same edge. A read that ends on a member boundary must fail just
        // like one that ends in the middle.
        const streamtest::Bytes shorter(file.begin(), file.end() - std::ptrdiff_t(cut));
        EdgeTriple damaged;
        // Cleared on each pass, so the lines checked below come from this damaged read and not
        // from an earlier one.
        mCapture.Clear();
        EXPECT_EQ(ReadFrom(shorter, &damaged, type, flags), eMetaOp_Fail);
        EXPECT_NE(flags, 0u);
        EXPECT_FALSE(mCapture.Lines().empty());
    }
}

} // namespace
} // namespace scenetest
