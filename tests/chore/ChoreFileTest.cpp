// The "chore" file: the members in their stored order, the records after them, embedded objects
// and their cache entries, older records, byte-identical rewrites, and damaged files that fail
// whole with one line.
#include "ChoreFixtures.h"

#include "meta/MetaClassDescription.h"
#include "meta/MetaContainerTypes.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace choretest {
namespace {

// Walks the type's linked member list in its described order. With storedOnly it leaves out what
// the serializer skips, otherwise it returns each described member.
std::vector<std::string> MemberNames(MetaClassDescription* type, bool storedOnly)
{
    std::vector<std::string> names;
    for (MetaMemberDescription* m = type->mpFirstMember; m != nullptr; m = m->mpNextMember) {
        MetaClassDescription* memberType = m->GetMemberClassDescription();
        // A member can be left out of the file in two ways: by a flag on the member itself or by
        // one on its type. Both must be clear for it to be stored.
        const bool stored =
            (m->mFlags & MemberFlag_NotSerialized) == 0 && (memberType->mFlags & MetaFlag_NotSerialized) == 0;
        if (stored || !storedOnly)
            names.push_back(m->mpName);
    }
    return names;
}

// The order of these lists is the file layout. Moving, adding or dropping a member changes the
// bytes of each chore written, so a difference here means that existing files no longer read the
// same way. The damage test also relies on the two counts standing right after mLength.
TEST_F(ChoreTest, TheDescriptionsListTheStoredMembersInFileOrder)
{
    EXPECT_EQ(MemberNames(GetMetaClassDescription<Chore>(), true),
              (std::vector<std::string>{"mName", "mbResetNavCamsOnExit", "mLength", "mNumResources", "mNumAgents",
                                        "mEditorProps", "mbChoreBackgroundFade", "mbChoreBackgroundLoop",
                                        "mChoreSceneFile", "mbEndPause", "mRenderDelay",
                                        "mSynchronizedToLocalization"}));
    EXPECT_EQ(MemberNames(GetMetaClassDescription<ChoreResource>(), true),
              (std::vector<std::string>{"mVersion", "mResName", "mResLength", "mPriority", "mFlags", "mResourceGroup",
                                        "mhObject", "mControlAnimation", "mBlocks", "mbNoPose", "mbEmbedded",
                                        "mbEnabled", "mbIsAgentResource", "mbViewGraphs", "mbViewEmptyGraphs",
                                        "mbViewProperties", "mbViewResourceGroups", "mResourceProperties",
                                        "mResourceGroupInclude", "mAAStatus"}));
    // The back pointer is described as the first member but missing from the stored list above,
    // since an address means nothing in a file. Reading sets it anew.
    EXPECT_EQ(MemberNames(GetMetaClassDescription<ChoreResource>(), false).front(), "mpChore");
    EXPECT_EQ(MemberNames(GetMetaClassDescription<ChoreAgent>(), true),
              (std::vector<std::string>{"mAgentName", "mFlags", "mResources", "mAttachment", "mAABinding"}));
    EXPECT_EQ(MemberNames(GetMetaClassDescription<ChoreResource::Block>(), true),
              (std::vector<std::string>{"mStartTime", "mEndTime", "mbLoopingBlock", "mScale"}));
    MetaClassDescription* attachment = GetMetaClassDescription<ChoreAgent::Attachment>();
    // Masked, so that other flags on the member may change without failing the test.
    EXPECT_EQ(attachment->FindMember(String("mAttachTo"))->mFlags & 0x1000u, 0x1000u);
    EXPECT_STREQ(GetMetaClassDescription<Chore>()->mpExt, "chore");
    EXPECT_EQ(MetaClassDescription::FindByExtension("chore"), GetMetaClassDescription<Chore>());

    struct Case {
        MetaClassDescription* mType;
        std::vector<int> mOperations;
    };
    // These are operation ids. A type without an entry of its own for an id gives null, so the
    // loop catches a handler that was dropped from a type's registration. It checks that a handler
    // is present, not what it does.
    const Case cases[] = {
        {GetMetaClassDescription<Chore>(), {0, 3, 11, 13, 15, 20, 22, 28}},
        {GetMetaClassDescription<ChoreResource>(), {20}},
        {GetMetaClassDescription<ChoreAgent>(), {13}},
        {GetMetaClassDescription<DCArray<ChoreResource::Block>>(), {20, 15, 9, 10, 23}},
    };
    for (const Case& c : cases) {
        for (int id : c.mOperations)
            EXPECT_NE(c.mType->GetOperationSpecialization(id), nullptr) << c.mType->GetTypeName().CStr() << " " << id;
    }
}

TEST_F(ChoreTest, AnEmptyChoreReadsBackAsItWasStored)
{
    Chore chore;
    chore.mName = String("empty.chore");
    chore.mLength = 7.5f;
    const Bytes bytes = WriteChore(chore);
    ASSERT_FALSE(bytes.empty());
    Chore read;
    // Turned off first because a new chore already has it on: the true expected below can then
    // only come from the file.
    read.mbChoreBackgroundLoop = false;
    ASSERT_TRUE(ReadChore(bytes, read));
    EXPECT_TRUE(read.mbChoreBackgroundLoop);
    EXPECT_EQ(read.mLength, 7.5f);
    EXPECT_EQ(read.mName, String("empty.chore"));
    EXPECT_EQ(read.GetNumResources() + read.GetNumAgents(), 0);
    EXPECT_EQ(WriteChore(read), bytes);
}

TEST_F(ChoreTest, TheSceneFileIsStoredBeforeTheEndPause)
{
    Chore chore;
    chore.mChoreSceneFile = String("zz.scene");
    chore.mbEndPause = true;
    // Four different bytes, so that a wrong byte order or a shifted field cannot match by chance.
    chore.mRenderDelay = 0x0A0B0C0D;
    chore.mSynchronizedToLocalization = Symbol("line 12");
    const Bytes bytes = WriteChore(chore);
    // The expected end of the file, built by hand: the scene name, the bool as the character '1',
    // the render delay in 4 bytes, then the symbol as an 8-byte hash followed by its debug string.
    // Only the end is compared, so the test does not depend on the header or on the members before
    // it.
    Bytes tail;
    tail.reserve(64);
    streamtest::PutString(tail, "zz.scene");
    tail.push_back('1');
    streamtest::PutU32(tail, 0x0A0B0C0D);
    streamtest::PutU64(tail, Symbol("line 12").mCrc64);
    streamtest::PutU32(tail, 0);  // the debug string, empty
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - std::ptrdiff_t(tail.size())))
        << "a chore without records ends with its last four members";
}

TEST_F(ChoreTest, RecordsReadBackWithEveryStoredMember)
{
    Chore chore;
    FillTwoResources(chore);
    // The version in memory is not what gets stored. The writer replaces it with the current write
    // version, in the object too, so the 7 has become 1 after writing.
    chore.GetResource(0)->mVersion = 7;
    const Bytes bytes = WriteChore(chore);
    EXPECT_EQ(chore.GetResource(0)->mVersion, 1) << "every write stores version 1";
    Chore read;
    ASSERT_TRUE(ReadChore(bytes, read));
    ASSERT_EQ(read.mNumResources, 2);
    ASSERT_EQ(read.mNumAgents, 2);
    const ChoreResource& wave = *read.GetResource(0);
    EXPECT_EQ(wave.mVersion, 1);
    EXPECT_EQ(wave.mpChore, &read);
    EXPECT_EQ(wave.mhObject.GetObjectName(), String("wave.anm"));
    ASSERT_EQ(wave.mBlocks.GetSize(), 2);
    EXPECT_EQ(wave.mBlocks[1].mEndTime, 2.0f);
    EXPECT_TRUE(wave.mBlocks[1].mbLoopingBlock);
    EXPECT_EQ(wave.mBlocks[1].mScale, 0.5f);
    EXPECT_FALSE(wave.mBlocks[1].mbSelected) << "the selection is never stored";
    const ChoreResource& talk = *read.GetResource(1);
    EXPECT_EQ(talk.mPriority, 5);
    EXPECT_EQ(talk.mResLength, 1.25f);
    // The extra bit 0x100 has to come back beside the named flag: the flags are stored as a whole
    // and not filtered down to known values.
    EXPECT_EQ(talk.mFlags.mFlags, ChoreResource::eMusicChannel | 0x100);
    EXPECT_EQ(talk.mResourceGroup, String("face"));
    EXPECT_FALSE(talk.mbEnabled);
    EXPECT_EQ(talk.mAAStatus, 2);
    EXPECT_EQ(talk.mResourceGroupInclude.size(), 2u);
    EXPECT_EQ(talk.mResourceGroupInclude.at(String("arms")), 0.5f);
    int mood = 0;
    // The cast is needed because the resource is held by const reference and GetKeyValue is not
    // callable on a const set. Nothing is changed through it.
    EXPECT_TRUE(const_cast<PropertySet&>(talk.mResourceProperties).GetKeyValue(Symbol("Mood"), mood));
    EXPECT_EQ(mood, 3);
    EXPECT_EQ(talk.mhObject.GetObjectDescription(), GetMetaClassDescription<Chore>()) << "found by its extension";
    const ChoreAgent& guide = *read.GetAgent(0);
    EXPECT_EQ(guide.mpChore, &read);
    EXPECT_EQ(guide.mResources.GetSize(), 2);
    EXPECT_EQ(guide.mFlags.mFlags, ChoreAgent::eFilterNonSkeletonValues);
    EXPECT_TRUE(guide.mAttachment.mbDoAttach);
    EXPECT_EQ(guide.mAttachment.mAttachTo, String("Demo Actor"));
    EXPECT_EQ(guide.mAttachment.mAttachToNode, String("hand_r"));
    EXPECT_EQ(guide.mAttachment.mAttachPos, Vector3(1.0f, 2.0f, 3.0f));
    // A unit quaternion, since 0.36 + 0.64 = 1, so normalising it would not move it away from the
    // expected values.
    EXPECT_EQ(guide.mAttachment.mAttachQuat, Quaternion(0.0f, 0.6f, 0.0f, 0.8f));
    EXPECT_FALSE(guide.mAttachment.mbAttachPreserveWorldPos);
    EXPECT_EQ(guide.mAABinding.mActorName, Symbol("GUIDE_ACTOR"));
    EXPECT_EQ(read.mChoreSceneFile, String("demo.scene"));
    EXPECT_TRUE(read.mbEndPause);
    EXPECT_EQ(read.mRenderDelay, 2);
}

// Each fixture, as our writer stores it, read back and stored again gives the same bytes.
struct Fixture {
    const char* mName;
    // Takes the cache as well, because an embedded object has to be placed in it before the chore
    // can refer to it by name.
    std::function<void(Chore&, ObjCacheMgr&)> mFill;
    // The resource record version to write with. It goes into ChoreResource::sWriteVersion before
    // writing and is expected in each resource read back.
    int mVersion;
};

// Shared by the byte-for-byte test and the damage test, so an entry added here is covered by both.
// The embedded chore is listed twice because the two record versions store the embedded object's
// type differently.
std::vector<Fixture> Fixtures()
{
    return {
        {"empty", [](Chore& c, ObjCacheMgr&) { c.mLength = 1.0f; }, 1},
        {"two resources", [](Chore& c, ObjCacheMgr&) { FillTwoResources(c); }, 1},
        {"embedded", [](Chore& c, ObjCacheMgr& cache) { FillEmbedded(c, cache); }, 1},
        {"embedded, version 0", [](Chore& c, ObjCacheMgr& cache) { FillEmbedded(c, cache); }, 0},
    };
}

TEST_F(ChoreTest, AChoreReadBackIsStoredAgainByteForByte)
{
    for (const Fixture& fixture : Fixtures()) {
        for (bool plain : {true, false}) {
            // The write version is static and so shared by all chores. It is set in each round,
            // before the first write, and still holds for the second write below, which must use
            // the same version to give the same bytes.
            ChoreResource::sWriteVersion = fixture.mVersion;
            Bytes bytes;
            {
                // Lives only inside this block, so that the writer's chore and its hold on the
                // embedded object are gone before the bytes are read.
                Chore chore;
                fixture.mFill(chore, *mCache);
                bytes = WriteChore(chore, plain);
            }
            ASSERT_FALSE(bytes.empty()) << fixture.mName;
            Chore read;
            ASSERT_TRUE(ReadChore(bytes, read)) << fixture.mName << ", plain " << plain;
            for (const Ptr<ChoreResource>& resource : read.mPtrResources)
                EXPECT_EQ(resource->mVersion, fixture.mVersion) << fixture.mName;
            // Comparing the bytes of a second write also catches members that no test names one by
            // one.
            EXPECT_EQ(WriteChore(read, plain), bytes) << fixture.mName << ", plain " << plain;
        }
    }
}

TEST_F(ChoreTest, AnEmbeddedObjectIsReachableByNameWithoutAFile)
{
    for (int version : {1, 0}) {
        ChoreResource::sWriteVersion = version;
        Bytes bytes;
        {
            Chore chore;
            FillEmbedded(chore, *mCache);
            bytes = WriteChore(chore);
        }
        // Looks the name up once while nothing provides it. The read below must then fill this
        // same cache entry, even though the earlier lookup found nothing.
        EXPECT_EQ(Handle<PropertySet>(String("note.prop")).GetObject(), nullptr)
            << "the writer's object went with its chore, and no file has that name";
        // Drops the lines of the failed lookup above, so that the check at the end sees only what
        // the read and the later lookups report.
        mCapture.Clear();
        Chore read;
        ASSERT_TRUE(ReadChore(bytes, read)) << version;
        // Made from the name alone, with no tie to the chore just read, to show that reading
        // published the object in the cache.
        const Handle<PropertySet> note(String("note.prop"));
        ASSERT_NE(note.GetObject(), nullptr) << version;
        int colour = 0;
        EXPECT_TRUE(note.GetObject()->GetKeyValue(Symbol("Colour"), colour));
        EXPECT_EQ(colour, 7);
        EXPECT_EQ(read.GetResource(0)->mhObject.GetHandleObjectInfo(), note.GetHandleObjectInfo());
        // The object came from inside the chore, so there is no file of its own to load it from
        // again. The flag belongs to the object's stay in the entry: the next test sees it cleared
        // once the object is gone.
        EXPECT_TRUE(note.GetHandleObjectInfo()->HasFlag(HandleObjectInfo::eNonPurgable));
        EXPECT_TRUE(note.GetHandleObjectInfo()->HasFlag(HandleObjectInfo::eLoaded));
        EXPECT_FALSE(mCapture.Contains("note.prop")) << "nothing was looked for on disk";
    }
}

TEST_F(ChoreTest, AnEmbeddedObjectGoesWithTheLastResourceThatRefersToIt)
{
    Bytes bytes;
    {
        Chore chore;
        FillEmbedded(chore, *mCache);
        bytes = WriteChore(chore);
    }
    {
        // Declared outside the inner block, so that this handle outlives the chore it was copied
        // from.
        Handle<PropertySet> kept;
        {
            Chore read;
            ASSERT_TRUE(ReadChore(bytes, read));
            kept = read.GetResource(0)->mhObject;
        }
        EXPECT_NE(kept.GetObject(), nullptr) << "another handle still refers to it";
    }
    {
        // On the heap so that it can be deleted while the second chore is still alive. The order
        // is the point: the chore that read the object first goes first.
        auto* first = new Chore();
        Chore second;
        ASSERT_TRUE(ReadChore(bytes, *first));
        ASSERT_TRUE(ReadChore(bytes, second));
        EXPECT_EQ(first->GetResource(0)->mhObject.GetHandleObjectInfo(),
                  second.GetResource(0)->mhObject.GetHandleObjectInfo())
            << "a second chore embedding the name shares the loaded object";
        // The first chore must not take the shared object with it, since the second one still
        // refers to it.
        delete first;
        EXPECT_NE(second.GetResource(0)->mhObject.GetHandleObjectPointer(), nullptr);
    }
    // By now the handle and both chores are out of scope. The entry itself stays in the cache
    // under its name, but without an object.
    const Ptr<HandleObjectInfo> entry = mCache->FindCachedObject(String("note.prop"));
    EXPECT_EQ(entry->GetObject(), nullptr) << "the last chore deleted it and the entry forgot it";
    EXPECT_FALSE(entry->HasFlag(HandleObjectInfo::eNonPurgable));
}

TEST_F(ChoreTest, AgentResourcesKeepNoHandle)
{
    for (bool embedded : {false, true}) {
        Bytes bytes;
        {
            Chore chore;
            if (embedded)
                FillEmbedded(chore, *mCache, "agent_note.prop");
            else
                AddNamedResource(chore, "wave.anm");
            // Set after the resource was given its object, so the flag alone decides whether a
            // handle comes back on reading.
            chore.GetResource(0)->mbIsAgentResource = true;
            bytes = WriteChore(chore);
        }
        Chore read;
        ASSERT_TRUE(ReadChore(bytes, read)) << embedded;
        // Holds for plain and embedded resources alike. Only the name survives in mResName, so
        // code that needs an agent resource has to go by that and must expect an empty handle.
        EXPECT_TRUE(read.GetResource(0)->mhObject.IsEmpty()) << embedded;
        EXPECT_EQ(read.GetResource(0)->mResName, String(embedded ? "agent_note.prop" : "wave.anm"));
    }
}

TEST_F(ChoreTest, AnEmbeddedFlagWithoutAnObjectIsNotStored)
{
    Chore chore;
    ChoreResource* resource = chore.AddResource();
    resource->mResName = String("gone.prop");
    // The flag claims an embedded object while the handle is empty, a state that editing code can
    // produce by setting one without the other.
    resource->mbEmbedded = true;
    const Bytes bytes = WriteChore(chore);
    // Writing corrects the flag in the chore itself and not just in the file, so a chore can
    // differ after being written. The file then holds an ordinary resource, and the reader gives
    // it a handle by name.
    EXPECT_FALSE(resource->mbEmbedded);
    Chore read;
    ASSERT_TRUE(ReadChore(bytes, read));
    EXPECT_FALSE(read.GetResource(0)->mbEmbedded);
    EXPECT_EQ(read.GetResource(0)->mhObject.GetObjectName(), String("gone.prop"));
}

TEST_F(ChoreTest, AResourceIndexOutsideTheChoreIsDroppedWithAWarning)
{
    Chore chore;
    chore.mName = String("bad_index.chore");
    FillTwoResources(chore);
    // Set after the fill, so that it replaces any name given there. The warnings are counted by
    // this name further down.
    chore.mName = String("bad_index.chore");
    // The chore has two resources, so just 0 and 1 are valid. 5 lies past the end and -1 before
    // the start, which covers both bounds.
    chore.GetAgent(1)->mResources.AppendElement(5);
    chore.GetAgent(1)->mResources.AppendElement(-1);
    const Bytes bytes = WriteChore(chore);
    mCapture.Clear();
    Chore read;
    ASSERT_TRUE(ReadChore(bytes, read));
    // The two bad indices are gone and the agent's own valid one is left. A bad index costs only
    // itself: the read succeeds and the other agent keeps its list.
    EXPECT_EQ(read.GetAgent(1)->mResources.GetSize(), 1);
    EXPECT_EQ(read.GetAgent(0)->mResources.GetSize(), 2);
    // One warning covers both dropped indices and names the chore as well as the agent.
    EXPECT_EQ(mCapture.Count("bad_index.chore"), 1u);
    EXPECT_EQ(mCapture.Count("Demo Actor"), 1u);
}

TEST_F(ChoreTest, ADamagedChoreFailsWholeWithOneLineNamingIt)
{
    for (const Fixture& fixture : Fixtures()) {
        ChoreResource::sWriteVersion = fixture.mVersion;
        Bytes bytes;
        {
            Chore chore;
            fixture.mFill(chore, *mCache);
            // Name and length are set after the fill so that they hold for each fixture; the
            // length is the landmark for the search below.
            chore.mName = String("damaged.chore");
            // 12.375 is 99/8 and thus exact in binary, so its four bytes can be searched for in
            // the file.
            chore.mLength = 12.375f;
            bytes = WriteChore(chore);
        }
        std::vector<Bytes> damaged;
        // Cuts at each byte up to 64, where the start of the file is read, then at every seventh:
        // 64, 71, 78 and so on. The bound keeps the cut below the full size, so the whole file is
        // never among the damaged ones.
        for (size_t cut = 0; cut < bytes.size(); cut += (cut < 64 ? 1 : 7))
            damaged.emplace_back(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
        // The record counts follow the length, a float found by its value.
        const float length = 12.375f;
        uint32_t lengthBits = 0;
        std::memcpy(&lengthBits, &length, 4);
        const size_t at = Find(bytes, &lengthBits, 4);
        ASSERT_NE(at, std::string::npos) << fixture.mName;
        // The length takes four bytes, so the resource count stands at +4 and the agent count at
        // +8, in the member order checked by the first test of this file.
        for (size_t field : {at + 4, at + 8}) {
            // As signed 32-bit numbers these are the largest count, 2147483647, and -1. Neither
            // may lead to a huge allocation or pass as an empty list.
            for (uint32_t count : {0x7FFFFFFFu, 0xFFFFFFFFu}) {
                Bytes patched = bytes;
                std::memcpy(patched.data() + field, &count, 4);
                damaged.push_back(patched);
            }
        }
        for (const Bytes& bad : damaged) {
            mCapture.Clear();
            Chore read;
            EXPECT_FALSE(ReadChore(bad, read)) << fixture.mName << ", " << bad.size() << " bytes";
            // Failing whole means that no half-read records stay behind: the arrays are empty and
            // the stored counts agree with them, even when the cut came after some records had
            // been read.
            EXPECT_EQ(read.GetNumResources() + read.GetNumAgents(), 0) << fixture.mName << ", " << bad.size();
            EXPECT_EQ(read.mNumResources + read.mNumAgents, 0) << fixture.mName << ", " << bad.size();
        }
    }
}

TEST_F(ChoreTest, AnEmbeddedObjectOfAnUnknownTypeFailsTheChore)
{
    for (int version : {1, 0}) {
        ChoreResource::sWriteVersion = version;
        Bytes bytes;
        {
            Chore chore;
            FillEmbedded(chore, *mCache);
            bytes = WriteChore(chore);
        }
        // The concrete type's identifier is the first of the two; both name the property set.
        Bytes patched = bytes;
        // Version 1 names the embedded type by a hash, version 0 by its text, so each needs its
        // own way of spoiling the name.
        if (version == 1) {
            // The two identifiers, each a symbol and an empty debug string (the version table
            // names the type too, without the string between).
            const uint64_t known = GetMetaClassDescription<PropertySet>()->GetNameSymbol().mCrc64;
            // Laid out as in the file: 8 bytes of hash, 4 zero bytes for the length of the empty
            // debug string, and the second hash at 8 + 4 = 12, which makes 20 bytes. Searching for
            // the pair and not for one hash avoids a match in the version table.
            uint8_t pair[20] = {};
            std::memcpy(pair, &known, 8);
            std::memcpy(pair + 12, &known, 8);
            const size_t at = Find(bytes, pair, sizeof(pair));
            ASSERT_NE(at, std::string::npos);
            const uint64_t unknown = Symbol("NoSuchType").mCrc64;
            // Overwrites only the first hash. The second still names the property set, so the
            // failure comes from the concrete type alone.
            std::memcpy(patched.data() + at, &unknown, 8);
        } else {
            const char* known = "PropertySet";
            const size_t at = Find(bytes, known, std::strlen(known));
            ASSERT_NE(at, std::string::npos);
            // "PropertySet" becomes "QropertySet". The length stays the same, so the stored string
            // length and everything after it remain valid and only the type lookup can fail.
            patched[at] = 'Q';
        }
        mCapture.Clear();
        Chore read;
        EXPECT_FALSE(ReadChore(patched, read)) << version;
        EXPECT_EQ(mCapture.Count("unknown type"), 1u) << version;
        EXPECT_EQ(mCapture.Count("embedded.chore"), 2u) << version << ": the unknown type and the failed chore";
        EXPECT_EQ(read.GetNumResources(), 0);
    }
}

TEST_F(ChoreTest, TheCacheLoadsAChoreFileAndRemembersADamagedOne)
{
    Bytes bytes;
    {
        Chore chore;
        FillTwoResources(chore);
        bytes = WriteChore(chore);
    }
    // Only the last three bytes are missing, so the reader gets through nearly all of the file
    // before it fails.
    Bytes cut(bytes.begin(), bytes.end() - 3);
    for (const auto& [name, data] : {std::pair{"whole.chore", bytes}, std::pair{"cut.chore", cut}}) {
        // Binary mode matters: in text mode some platforms would change line-end bytes and damage
        // the whole file too.
        FILE* out = std::fopen(mFolder.Host(name).c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(data.data(), 1, data.size(), out);
        std::fclose(out);
    }
    const Handle<Chore> whole(String("whole.chore"));
    ASSERT_NE(whole.GetObject(), nullptr);
    EXPECT_EQ(whole->GetNumAgents(), 2);
    // A chore loaded through the cache knows its own entry, the same one that the handle by name
    // refers to.
    EXPECT_EQ(whole->GetHandleObjectInfo(), whole.GetHandleObjectInfo());
    mCapture.Clear();
    const Handle<Chore> damaged(String("cut.chore"));
    EXPECT_EQ(damaged.GetObject(), nullptr);
    EXPECT_TRUE(damaged.HasFailed());
    // Asking a second time must give null again, now from the failure kept in the entry.
    EXPECT_EQ(damaged.GetObject(), nullptr) << "the failure is remembered";
    EXPECT_GE(mCapture.Count("cut.chore"), 1u);
}

TEST_F(ChoreTest, LoadingDependentsFollowsEnabledResourcesAndEndsOnCycles)
{
    // a.chore plays b.chore and a disabled wave; b.chore plays a.chore back.
    auto writeFile = [&](const char* name, const char* other, bool withDisabled) {
        Chore chore;
        chore.mName = String(name);
        AddNamedResource(chore, other);
        if (withDisabled)
            AddNamedResource(chore, "never.chore")->mbEnabled = false;
        // Written from a chore that holds its references by name only. Neither file has to exist
        // yet, which is what allows the two to refer to each other.
        const Bytes bytes = WriteChore(chore);
        FILE* out = std::fopen(mFolder.Host(name).c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    };
    writeFile("a.chore", "b.chore", true);
    writeFile("b.chore", "a.chore", false);
    // Writing the files already created cache entries for the names. They are cleared so that what
    // is loaded from here on comes from the files.
    mCache->PurgeAll();
    const Handle<Chore> a(String("a.chore"));
    ASSERT_NE(a.GetObject(), nullptr);
    // Goes from a to b and back to a. It has to notice that a is already being handled; otherwise
    // the two would call each other without end and this call would not return.
    EXPECT_EQ(Meta::PerformOperation(a.GetObject(), GetMetaClassDescription<Chore>(), nullptr,
                                     eMetaOp_LoadDependentResources, nullptr),
              eMetaOp_Succeed);
    EXPECT_TRUE(mCache->FindCachedObject(String("b.chore"))->HasFlag(HandleObjectInfo::eLoaded));
    // The entry exists, because reading a.chore made a handle for the name, but a disabled
    // resource is not followed and so its object was not loaded.
    EXPECT_FALSE(mCache->FindCachedObject(String("never.chore"))->HasFlag(HandleObjectInfo::eLoaded));
    EXPECT_EQ(a.GetHandleObjectInfo()->GetLockCount(), 0) << "the lock taken meanwhile is given back";
}

} // namespace
} // namespace choretest

namespace choretest {
namespace {

TEST_F(ChoreTest, TheDemosChoreReadsWithItsResourceAndAgents)
{
    // ZARN_DEMO_DATA is a macro with the folder of the built demo data. A change to the demo's
    // chore has to be matched by the values below.
    const Bytes bytes = streamtest::ReadHostFile(std::string(ZARN_DEMO_DATA) + "/demo_wave.chore");
    ASSERT_FALSE(bytes.empty()) << "the resource writer makes it at build time";
    Chore chore;
    ASSERT_TRUE(ReadChore(bytes, chore));
    EXPECT_EQ(chore.mName, String("demo_wave.chore"));
    // The stored length is taken as it stands: it is 1.5 although the blocks run to 3.0 and 2.0.
    // Only SetLength with zero or less measures the chore.
    EXPECT_EQ(chore.mLength, 1.5f);
    ASSERT_EQ(chore.GetNumResources(), 1);
    const ChoreResource& wave = *chore.GetResource(0);
    EXPECT_EQ(wave.mResName, String("demo_wave.anm"));
    EXPECT_EQ(wave.mhObject.GetObjectName(), String("demo_wave.anm"));
    EXPECT_EQ(wave.mResLength, 2.0f);
    EXPECT_EQ(wave.mPriority, 1);
    ASSERT_EQ(wave.mBlocks.GetSize(), 2);
    EXPECT_EQ(wave.mBlocks[0].mEndTime, 3.0f);
    EXPECT_EQ(wave.mBlocks[1].mStartTime, 0.0f);
    EXPECT_EQ(wave.mBlocks[1].mEndTime, 2.0f);
    EXPECT_EQ(wave.mControlAnimation.mValues.GetSize(), 0);
    ASSERT_EQ(chore.GetNumAgents(), 2);
    for (const char* name : {"Demo Actor", "Guide"}) {
        // A name that is not found gives -1, for which GetAgent returns null, so the check on the
        // next line reports the missing agent before it is used.
        const Ptr<ChoreAgent> agent = chore.GetAgent(chore.FindAgent(String(name)));
        ASSERT_NE(agent, nullptr) << name;
        ASSERT_EQ(agent->mResources.GetSize(), 1) << name;
        EXPECT_EQ(agent->mResources[0], 0) << name;
    }
}

} // namespace
} // namespace choretest

namespace choretest {
namespace {

TEST_F(ChoreTest, AnEmbeddedChoreIsReadNestedAndGoesWithItsOuterChore)
{
    Bytes bytes;
    {
        Chore outer;
        FillEmbeddedChore(outer, *mCache);
        bytes = WriteChore(outer);
    }
    {
        Chore read;
        ASSERT_TRUE(ReadChore(bytes, read));
        // Found by name while the outer chore is alive, although no file of that name was written:
        // it came out of the outer chore's bytes.
        const Handle<Chore> inner(String("inner.chore"));
        ASSERT_NE(inner.GetObject(), nullptr);
        EXPECT_EQ(inner->FindAgent(String("inner guide")), 0);
        EXPECT_EQ(inner->GetHandleObjectInfo(), inner.GetHandleObjectInfo()) << "it keeps its own entry";
    }
    // The inner chore holds a handle on its own entry. Were that counted as a use, the count would
    // never reach zero and the chore would keep itself alive, so it must be left out when deciding
    // whether the object goes.
    EXPECT_EQ(mCache->FindCachedObject(String("inner.chore"))->GetObject(), nullptr)
        << "its own reference to its entry does not keep it";
}

} // namespace
} // namespace choretest
