// Skeletons: their stored layout, loading through the cache, joint lookup, copies, and the files
// that must not load.
#include "SceneTestEnv.h"
#include "SkeletonFixture.h"

#include "meta/MetaContainerTypes.h"
#include "resources/HandleMeta.h"

#include <cstring>
#include <string>
#include <vector>

namespace scenetest {
namespace {

using streamtest::Bytes;

// The handle of the last Load stays in mHandle, so a test can still ask it for its flags after the
// load has failed. The next Load replaces it, so such checks must come first.
class SkeletonTest : public SceneTest {
protected:
    // The skeleton the cache loads from the named file, or null.
    Skeleton* Load(const char* name)
    {
        mHandle = Handle<Skeleton>(String(name));
        return mHandle.GetObject();
    }
    // The assertion leaves only this helper when the write fails: the calling test is marked
    // failed but runs on to its next line.
    void Put(const char* name, const Bytes& bytes) { ASSERT_TRUE(metatest::WriteHostFile(mFolder.Host(name), bytes)); }

    Handle<Skeleton> mHandle;
};

// Walks the description's linked list of members in its own order and marks with "*" those flagged
// as not serialized, so one comparison checks names, order and what is stored.
std::vector<std::string> SkeletonMembers(MetaClassDescription* d)
{
    std::vector<std::string> names;
    for (MetaMemberDescription* m = d->mpFirstMember; m != nullptr; m = m->mpNextMember)
        names.push_back(std::string(m->mpName) + ((m->mFlags & MemberFlag_NotSerialized) != 0 ? "*" : ""));
    return names;
}

// Copies the float's bits into an integer of the same size, so the bytes hold its exact pattern
// and not a converted number: 0.5f goes in as 0x3F000000.
void PutFloat(Bytes& b, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    streamtest::PutU32(b, bits);
}

void PutFloats(Bytes& b, std::initializer_list<float> values)
{
    for (float f : values)
        PutFloat(b, f);
}

// Compares a joint read back with the one written. mBoneLength is left out because it is not
// stored, so the two differ there; the calling test checks it by itself.
void ExpectSameJoint(const Skeleton::Entry& read, const Skeleton::Entry& written)
{
    EXPECT_EQ(read.mJointName, written.mJointName);
    EXPECT_EQ(read.mParentName, written.mParentName);
    EXPECT_EQ(read.mParentIndex, written.mParentIndex);
    EXPECT_EQ(read.mLocalPos, written.mLocalPos);
    EXPECT_EQ(read.mLocalQuat, written.mLocalQuat);
    EXPECT_EQ(read.mRestXform.mRot, written.mRestXform.mRot);
    EXPECT_EQ(read.mRestXform.mTrans, written.mRestXform.mTrans);
    EXPECT_EQ(read.mGlobalTranslationScale, written.mGlobalTranslationScale);
    EXPECT_EQ(read.mLocalTranslationScale, written.mLocalTranslationScale);
    EXPECT_EQ(read.mAnimTranslationScale, written.mAnimTranslationScale);
    EXPECT_EQ(read.mFlags, written.mFlags);
    EXPECT_TRUE(read.mResourceGroupMembership == written.mResourceGroupMembership);
}

TEST_F(SkeletonTest, DescriptionsAreTheFileLayoutAndNewJointsAreRoots)
{
    MetaClassDescription* skeleton = GetMetaClassDescription<Skeleton>();
    EXPECT_STREQ(skeleton->mpExt, "skl");
    EXPECT_EQ(SkeletonMembers(skeleton), std::vector<std::string>{"mEntries"});
    MetaClassDescription* entry = GetMetaClassDescription<Skeleton::Entry>();
    EXPECT_EQ(MetaClassDescription::FindByHash(Symbol("Skeleton::Entry")), entry);
    // The order counts as much as the names: the next test lays out its expected bytes in this
    // same order, passing over the starred mBoneLength.
    EXPECT_EQ(SkeletonMembers(entry),
              (std::vector<std::string>{"mJointName", "mParentName", "mParentIndex", "mBoneLength*", "mLocalPos",
                                        "mLocalQuat", "mRestXform", "mGlobalTranslationScale",
                                        "mLocalTranslationScale", "mAnimTranslationScale",
                                        "mResourceGroupMembership", "mFlags"}));

    // Made through the description, as code that knows only the type's description would make it,
    // so it must also be given back through entry->Delete.
    auto* joint = static_cast<Skeleton::Entry*>(entry->New());
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->mParentIndex, -1);
    EXPECT_EQ(joint->mBoneLength, 1.0f);
    EXPECT_EQ(joint->mLocalQuat, Quaternion(0, 0, 0, 1));
    EXPECT_EQ(joint->mRestXform.mRot, Quaternion(0, 0, 0, 1));
    EXPECT_EQ(joint->mLocalTranslationScale, Vector3(1, 1, 1));
    EXPECT_TRUE(joint->mResourceGroupMembership.empty());
    entry->Delete(joint);
}

// Builds the expected body by hand and compares it with the writer's, byte for byte. A change to
// the order, width or block sizes of the stored members fails here even if reading and writing
// still agree with each other.
TEST_F(SkeletonTest, OneJointIsStoredFieldByFieldInTheLayoutsOrder)
{
    Skeleton skeleton = MakeSkeleton({{"root", -1, {{"face", 0.5f}}}});
    // A value unlike the default, which would show up as four extra bytes if the member were
    // stored.
    skeleton.mEntries[0].mBoneLength = 7.0f;
    const PlainFile file = Plain(WriteSkeleton(mFolder, "one.skl", skeleton));
    ASSERT_FALSE(file.mBytes.empty());

    Bytes joint;
    streamtest::PutU64(joint, Symbol("root").GetCRC());
    streamtest::PutU32(joint, 0);  // its empty debug text
    streamtest::PutU64(joint, 0);  // no parent name
    streamtest::PutU32(joint, 0);
    streamtest::PutU32(joint, uint32_t(-1));
    PutFloats(joint, {0, 0, -1});        // local position
    PutFloats(joint, {0, 0.6f, 0, 0.8f});  // local rotation
    // A block's size counts its own four bytes: 4 for the size, 16 for the rotation's four floats
    // and 12 for the translation's three, 32 in all.
    streamtest::PutU32(joint, 4 + 16 + 12);
    PutFloats(joint, {0.6f, 0, 0, 0.8f, 1, 0, 0});  // rest transform: rotation, translation
    // Global, local and animation scale, three floats each. MakeSkeleton sets only the last, so
    // the first two show the default of 1.
    PutFloats(joint, {1, 1, 1, 1, 1, 1, 0.5f, 0.5f, 0.5f});
    // Size, count, the name "face" as a four-byte length and four letters, and its weight: 20
    // bytes for one group.
    streamtest::PutU32(joint, 4 + 4 + 8 + 4);  // the membership block
    streamtest::PutU32(joint, 1);
    streamtest::PutString(joint, "face");
    PutFloat(joint, 0.5f);
    streamtest::PutU32(joint, 1);  // flags
    Bytes body;
    // The array's block size again includes itself and the count: the joint above takes 148 bytes,
    // so 156 is stored.
    streamtest::PutU32(body, uint32_t(4 + 4 + joint.size()));
    streamtest::PutU32(body, 1);
    body.insert(body.end(), joint.begin(), joint.end());

    EXPECT_EQ(Bytes(file.mBytes.begin() + std::ptrdiff_t(file.mBodyStart), file.mBytes.end()), body);
}

TEST_F(SkeletonTest, LoadsThroughTheCacheWithEveryJointAsWritten)
{
    struct Case {
        const char* mFile;
        std::vector<JointSpec> mJoints;
    };
    // The odd cases are an empty skeleton, two joints of one name, and a forest whose "leaf" comes
    // before its parent "branch". "rootB" has parent -5: a negative index other than -1 also
    // loads, and comes back unchanged.
    const Case cases[] = {
        {"three.skl", {{"root", -1, {{"body", 1.0f}}}, {"spine", 0, {{"body", 0.5f}, {"face", 0.25f}}}, {"head", 1}}},
        {"none.skl", {}},
        {"nogroups.skl", {{"root", -1}}},
        {"twins.skl", {{"root", -1}, {"hand", 0}, {"hand", 0}}},
        {"forest.skl", {{"leaf", 2}, {"rootA", -1}, {"branch", 1}, {"rootB", -5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mFile);
        Skeleton written = MakeSkeleton(c.mJoints);
        for (Skeleton::Entry& joint : written.mEntries)
            joint.mBoneLength = 5.0f;  // whatever a tool held, it is not stored
        ASSERT_FALSE(WriteSkeleton(mFolder, c.mFile, written).empty());

        Skeleton* read = Load(c.mFile);
        ASSERT_NE(read, nullptr);
        // Must stop the test on a difference, since the loop below indexes both arrays by the size
        // of the one read.
        ASSERT_EQ(read->mEntries.GetSize(), written.mEntries.GetSize());
        for (int i = 0; i < read->mEntries.GetSize(); ++i) {
            ExpectSameJoint(read->mEntries[i], written.mEntries[i]);
            // The written joints held 5, so 1 shows that the loaded joint kept its constructor's
            // value.
            EXPECT_EQ(read->mEntries[i].mBoneLength, 1.0f);
        }
    }
}

TEST_F(SkeletonTest, FindEntryIndexGivesTheFirstJointOfTheName)
{
    const Skeleton twins = MakeSkeleton({{"root", -1}, {"hand", 0}, {"hand", 0}});
    const Skeleton empty;
    struct Case {
        const Skeleton* mSkeleton;
        const char* mName;
        int mIndex;
    };
    // "HAND" finds "hand" because symbols compare without regard to case. A name that is absent,
    // or an empty skeleton, gives -1.
    const Case cases[] = {
        {&twins, "root", 0}, {&twins, "hand", 1}, {&twins, "HAND", 1}, {&twins, "foot", -1}, {&empty, "root", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        EXPECT_EQ(c.mSkeleton->FindEntryIndex(Symbol(c.mName)), c.mIndex);
    }
}

TEST_F(SkeletonTest, AGroupStoredTwiceKeepsTheWeightReadLast)
{
    // A map can't hold one key twice, so the file is written with two names that differ in their
    // last letter, and the second is then patched to match the first. The length stays the same,
    // so every stored size still holds.
    Skeleton skeleton = MakeSkeleton({{"root", -1, {{"hair", 0.25f}, {"hais", 0.75f}}}});
    PlainFile file = Plain(WriteSkeleton(mFolder, "written.skl", skeleton));
    const std::string text(file.mBytes.begin(), file.mBytes.end());
    const size_t at = text.find("hais");
    ASSERT_NE(at, std::string::npos);
    file.mBytes[at + 3] = 'r';
    Put("twice.skl", file.mBytes);

    Skeleton* read = Load("twice.skl");
    ASSERT_NE(read, nullptr);
    const auto& groups = read->mEntries[0].mResourceGroupMembership;
    ASSERT_EQ(groups.size(), 1u);
    // 0.75 was stored under "hais", the later of the two, and replaces the 0.25 read before it.
    EXPECT_EQ(groups.at(String("hair")), 0.75f);
}

TEST_F(SkeletonTest, ADamagedFileLoadsNothingAndSaysWhy)
{
    Skeleton sound = MakeSkeleton({{"root", -1}, {"spine", 0}, {"head", 1}});
    const PlainFile plain = Plain(WriteSkeleton(mFolder, "sound.skl", sound));
    // Nine bytes off the end take the last joint's four bytes of flags and five of the membership
    // block before them.
    Bytes cut(plain.mBytes.begin(), plain.mBytes.begin() + std::ptrdiff_t(plain.mBytes.size() - 9));
    Bytes huge = plain.mBytes;
    // The body starts with the array's block size, so its bytes 4 to 7 are the joint count. They
    // become 0x7FFFFFFF, the largest signed 32-bit number, with only three joints behind it.
    huge[plain.mBodyStart + 4] = 0xFF;
    huge[plain.mBodyStart + 5] = 0xFF;
    huge[plain.mBodyStart + 6] = 0xFF;
    huge[plain.mBodyStart + 7] = 0x7F;
    Put("cut.skl", cut);
    Put("huge.skl", huge);

    struct Case {
        const char* mFile;
        std::vector<JointSpec> mJoints;  // written as they are; none for the files made above
        const char* mReason;             // a piece of the line that says why, or null
    };
    // Parent 7 lies past three joints; joint 1 names itself; in "loop.skl" joints 1, 2 and 3 lead
    // to 2, 3 and 1, each index being in range, so only following the chain shows the fault.
    const Case cases[] = {
        {"past.skl", {{"root", -1}, {"spine", 7}, {"head", 1}}, "joint 1"},
        {"self.skl", {{"root", -1}, {"spine", 1}}, "joint 1"},
        {"loop.skl", {{"root", -1}, {"a", 2}, {"b", 3}, {"c", 1}}, "leads round in a loop"},
        {"cut.skl", {}, nullptr},
        {"huge.skl", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mFile);
        if (!c.mJoints.empty()) {
            Skeleton bad = MakeSkeleton(c.mJoints);
            ASSERT_FALSE(WriteSkeleton(mFolder, c.mFile, bad).empty());
        }
        // The capture keeps the lines of earlier cases, so the failure is counted as a rise of
        // exactly one.
        const size_t before = mCapture.Count("Failed to load");
        EXPECT_EQ(Load(c.mFile), nullptr);
        EXPECT_TRUE(mHandle.GetHandleObjectInfo()->HasFlag(HandleObjectInfo::eLoadFailed));
        EXPECT_EQ(mCapture.Count("Failed to load"), before + 1);
        if (c.mReason != nullptr) {
            EXPECT_EQ(mCapture.Count(std::string("Skeleton \"") + c.mFile + "\""), 1u);
            // At least one, not exactly one, because two cases share the reason "joint 1" and
            // their lines add up. The check above ties a line to this file.
            EXPECT_GE(mCapture.Count(c.mReason), 1u);
        }
    }
    // The sound file itself loads.
    EXPECT_NE(Load("sound.skl"), nullptr);
}

TEST_F(SkeletonTest, CopiesAreDeep)
{
    MetaClassDescription* type = GetMetaClassDescription<Skeleton>();
    Skeleton source = MakeSkeleton({{"root", -1, {{"body", 1.0f}}}, {"head", 0}});
    // Raw storage, aligned for the type, because CopyConstruct builds the object in place. Nothing
    // destroys it at the end of the scope, hence the Destroy call below.
    alignas(Skeleton) unsigned char storage[sizeof(Skeleton)];
    ASSERT_TRUE(type->CopyConstruct(storage, &source));
    auto* copy = reinterpret_cast<Skeleton*>(storage);
    copy->mEntries[0].mResourceGroupMembership[String("body")] = 0.0f;
    copy->mEntries[1].mJointName = Symbol("neck");
    EXPECT_EQ(source.mEntries[0].mResourceGroupMembership.at(String("body")), 1.0f);
    EXPECT_EQ(source.mEntries[1].mJointName, Symbol("head"));

    // Assignment rebuilds the target's groups from the source's.
    Skeleton::Entry target = copy->mEntries[0];
    // The target now holds "body" and "extra". Assignment must drop "extra", not merge the two
    // maps, which leaves one group.
    target.mResourceGroupMembership[String("extra")] = 2.0f;
    target = source.mEntries[0];
    EXPECT_EQ(target.mResourceGroupMembership.size(), 1u);
    type->Destroy(copy);
}

} // namespace
} // namespace scenetest
