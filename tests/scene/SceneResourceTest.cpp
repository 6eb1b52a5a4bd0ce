// ".scene" files: what is stored and read back, damaged files, referenced scenes lending their
// agents down chains, cycles in untrusted reference lists, and imports.
#include "SceneFixture.h"
#include "SkeletonFixture.h"

#include "resources/HandleObjectInfo.h"

#include <algorithm>
#include <string>
#include <vector>

namespace scenetest {
namespace {

using streamtest::Bytes;

// Each information a test adds carries its own number under this key, so a lookup that ends at 10,
// 20 or 30 tells which definition supplied the value.
const Symbol kResourceColour("Colour");
const Symbol kSize("Size");

// Tests build a scene in memory, write it under c:\save with the engine's serializer, then load
// the file through a handle as the engine would. The engine's path and mFolder.Host name the same
// file, which lets a test change the bytes in between.
class SceneResourceTest : public SceneFixture {
protected:
    // A scene object that the test writes with the engine's serializer and then forgets.
    static Scene* NewScene(const char* name)
    {
        // Created through the class description because Write deletes it through the same
        // description. The caller owns the scene until it passes it to Write.
        auto* scene = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
        scene->SetName(String(name));
        return scene;
    }
    // Adds an information without a property set of its own and marks it with a colour.
    // AddAgentInfo hands back an existing information when the name differs only in case, so a
    // second call with such a name recolours the first instead of adding another.
    static Scene::AgentInfo* AddInfo(Scene& scene, const char* agent, int32_t colour, bool transient = false)
    {
        Scene::AgentInfo* info = scene.AddAgentInfo(String(agent), Handle<PropertySet>(), kOrigin, kIdentity, false);
        info->mAgentSceneProps.SetKeyValue(kResourceColour, colour);
        if (transient)
            info->mAgentSceneProps.SetKeyValue(AgentKeys::kTransient, true);
        return info;
    }
    // Takes the scene over: it is deleted whether or not the write succeeded, so no caller may
    // touch the pointer afterwards. The result is the file's bytes as they lie on the host.
    Bytes Write(Scene* scene, const char* file)
    {
        const std::string path = std::string("c:\\save\\") + file;
        const int result = metatest::WriteObject(path.c_str(), scene, GetMetaClassDescription<Scene>());
        GetMetaClassDescription<Scene>()->Delete(scene);
        // An expectation rather than an assertion, because a fatal assertion can't be used in a
        // function that returns a value.
        EXPECT_EQ(result, eMetaOp_Succeed) << file;
        return streamtest::ReadHostFile(mFolder.Host(file));
    }
    // The assertion returns from this helper only; after a failed write the test is marked as
    // failed but goes on.
    void Put(const char* name, const Bytes& bytes) { ASSERT_TRUE(metatest::WriteHostFile(mFolder.Host(name), bytes)); }
    // Returns null when the file can't be loaded. The pointer is borrowed: the handle kept in
    // mHandles is what refers to the scene.
    Scene* Load(const char* file)
    {
        mHandles.emplace_back(String(file));
        return mHandles.back().GetObject();
    }
    // Gives -1 when the key is found neither in the set nor in its parents. Because parents are
    // searched too, the result may be an inherited colour.
    static int32_t Colour(PropertySet& props)
    {
        int32_t colour = -1;
        props.GetKeyValue(kResourceColour, colour);
        return colour;
    }

    // Handles of the scenes loaded so far. They must be cleared before the cache is replaced, or
    // their entries still count as referenced and the next load doesn't start from the file.
    std::vector<Handle<Scene>> mHandles;
};

TEST_F(SceneResourceTest, StoredMembersAndInformationsComeBackWithoutTransientOnes)
{
    Scene* written = NewScene("Room");
    written->SetHidden(true);
    written->SetAfterEffectsEnabled(true);
    written->SetGlowClearColor(Color(0.25f, 0.5f, 0.75f, 1.0f));
    AddInfo(*written, "Door", 1);
    AddInfo(*written, "Ghost", 2, true);
    // AddAgentInfo would find "Door"; a second information differing in case is added by hand.
    auto* upper = new Scene::AgentInfo();
    upper->mAgentName = String("DOOR");
    upper->mAgentSceneProps.SetKeyValue(kResourceColour, int32_t(3));
    // Pushed straight into the list, past the lookup by name, so that the file holds two
    // informations whose names fold to the same key.
    written->mAgentList.PushBack(upper);
    Write(written, "room.scene");

    Scene* room = Load("room.scene");
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->GetName(), String("Room"));
    EXPECT_TRUE(room->IsHidden());
    EXPECT_TRUE(room->mbAfterEffectEnabled);
    EXPECT_EQ(room->mGlowClearColor, Color(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_FALSE(room->IsActive());
    // Both spellings survive in file order, while Ghost was left out when writing because of its
    // transient key.
    EXPECT_EQ(InfoOrder(*room), (std::vector<std::string>{"Door", "DOOR"}));
    ASSERT_NE(room->FindAgentInfo("door"), nullptr);
    EXPECT_EQ(Colour(room->FindAgentInfo("door")->mAgentSceneProps), 3);  // the later one
    EXPECT_EQ(room->FindAgentInfo("Ghost"), nullptr);
    // Two informations share one map entry, since the map's key ignores case. The list therefore
    // can be longer than the map.
    EXPECT_EQ(room->mAgentInfoMap.size(), 1u);

    String name;
    ASSERT_EQ(Meta::PerformOperation(room, GetMetaClassDescription<Scene>(), nullptr, eMetaOp_GetObjectName, &name),
              eMetaOp_Succeed);
    EXPECT_EQ(name, String("Scene: Room"));
}

TEST_F(SceneResourceTest, DamagedFilesFailAsAWholeAndNothingIsHandedOut)
{
    Scene* written = NewScene("Room");
    AddInfo(*written, "Door", 1);
    AddInfo(*written, "Chair", 2);
    // Two informations are written so that one damaged file can end inside the second, after the
    // first was read whole.
    const PlainFile plain = Plain(Write(written, "room.scene"));
    ASSERT_FALSE(plain.mBytes.empty());

    // The agent count stands just before the first information's name (in its member section).
    const Bytes firstName = {2, 0, 0, 0, 12, 0, 0, 0, 4, 0, 0, 0, 'D', 'o', 'o', 'r'};
    const auto found = std::search(plain.mBytes.begin(), plain.mBytes.end(), firstName.begin(), firstName.end());
    ASSERT_NE(found, plain.mBytes.end());
    // The pattern begins with the count itself, so this is the offset of the count's lowest byte.
    const size_t countAt = size_t(found - plain.mBytes.begin());
    struct Case {
        const char* mFile;
        size_t mKeep;      // bytes kept; 0 keeps all
        uint32_t mCount;   // the stored count, when not 0
    };
    // The cuts end the file inside the scene's members, after two of the count's four bytes, and
    // six bytes before the end. The two counts are the largest positive 32-bit number and, read as
    // signed, -1; neither may be believed.
    const Case cases[] = {
        {"cut_in_members.scene", plain.mBodyStart + 5, 0},
        {"cut_in_count.scene", countAt + 2, 0},
        {"cut_in_second.scene", plain.mBytes.size() - 6, 0},
        {"huge_count.scene", 0, 0x7FFFFFFFu},
        {"negative_count.scene", 0, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        Bytes bytes = plain.mBytes;
        if (c.mKeep != 0)
            bytes.resize(c.mKeep);
        // Overwrites the count lowest byte first: 0x7FFFFFFF is stored as FF FF FF 7F. The file
        // keeps its length, so only the count is wrong.
        if (c.mCount != 0)
            for (int i = 0; i < 4; ++i)
                bytes[countAt + size_t(i)] = uint8_t(c.mCount >> (8 * i));
        Put(c.mFile, bytes);
        mCapture.Clear();
        Handle<Scene> handle{String(c.mFile)};
        EXPECT_EQ(handle.GetObject(), nullptr) << c.mFile;
        EXPECT_GT(mCapture.Count(""), 0u) << c.mFile;
        // Write has already deleted the source scene, so the list can only hold a scene left over
        // from the failed load. A half-read scene has to leave the global list too, not just be
        // withheld from the handle.
        EXPECT_TRUE(Scene::GetSceneList().IsEmpty()) << c.mFile;
    }
}

// A stored file name that damage made one the file system refuses (here a control byte) is
// reported once, naming the scene file it came from, and is not looked up.
TEST_F(SceneResourceTest, ARefusedStoredFileNameNamesTheSceneItCameFrom)
{
    PropertySet doorClass;
    doorClass.SetKeyValue(kSize, int32_t(4));
    // The property set really exists on disk, so an empty parent later on comes from the refused
    // name and not from a missing file.
    ASSERT_EQ(metatest::WriteObject("c:\\save\\door_class.prop", &doorClass, GetMetaClassDescription<PropertySet>()),
              eMetaOp_Succeed);
    Scene* written = NewScene("Room");
    Scene::AgentInfo* door = AddInfo(*written, "Door", 1);
    door->mAgentSceneProps.AddParent(Handle<PropertySet>(String("door_class.prop")), false);
    // Checks that the parent was taken before writing; without it the file would hold no name to
    // damage.
    ASSERT_EQ(door->mAgentSceneProps.GetParentList().size(), 1u);
    PlainFile plain = Plain(Write(written, "room.scene"));
    const std::string stored = "door_class.prop";
    const auto found = std::search(plain.mBytes.begin(), plain.mBytes.end(), stored.begin(), stored.end());
    ASSERT_NE(found, plain.mBytes.end());
    *(found + 2) = 0x01;
    // One byte in the middle of the name was replaced, turning "door" into "do", the control byte
    // and "r". The name is still 15 bytes long, so everything behind it is read as before.
    Put("room.scene", plain.mBytes);
    mCapture.Clear();

    Scene* room = Load("room.scene");
    // Unlike a broken structure, a refused name costs only the one reference: the scene and its
    // Door still load.
    ASSERT_NE(room, nullptr);
    ASSERT_NE(room->FindAgentInfo("Door"), nullptr);
    // Holds both when the parent was dropped from the list and when it stayed as an empty handle.
    for (const Handle<PropertySet>& parent : room->FindAgentInfo("Door")->mAgentSceneProps.GetParentList())
        EXPECT_TRUE(parent.IsEmpty());
    // The short text proves there was one refusal in all; the full text below proves that it shows
    // the control byte in readable form and names the scene file.
    EXPECT_EQ(mCapture.Count("Refused the file name"), 1u);
    EXPECT_EQ(mCapture.Count("Refused the file name \"do\\x01r_class.prop\" stored in \"room.scene\": names may not "
                             "leave the mounted folders"),
              1u);
}

// A chain A -> B -> C, each holding Door; A also holds Door with keys of its own.
class SceneChainTest : public SceneResourceTest {
protected:
    // Door is defined in both files with different colours, 30 in C and 20 in B, but the size 7
    // stands only in C. A size found through A must therefore have come down both links.
    void SetUp() override
    {
        Scene* c = NewScene("C");
        AddInfo(*c, "Door", 30)->mAgentSceneProps.SetKeyValue(kSize, int32_t(7));
        AddInfo(*c, "Lamp", 31);
        Write(c, "c.scene");
        Scene* b = NewScene("B");
        AddInfo(*b, "Door", 20);
        b->mReferencedScenes.AppendElement(HandleLock<Scene>(String("c.scene")));
        Write(b, "b.scene");
        ClearCache();
    }
    // Written scenes were cached by name while writing referenced scenes; start from the files.
    void ClearCache()
    {
        // The order matters: handles go first so that their entries become unreferenced, then the
        // cache, then the entries themselves. Only after that does a new cache read the files
        // again by name.
        mHandles.clear();
        delete mCache;
        HandleObjectInfo::FreeUnreferencedEntries();
        mCache = new ObjCacheMgr();
    }
};

TEST_F(SceneChainTest, ReferencedDefinitionsAreInheritedDownTheChain)
{
    Scene* a = NewScene("A");
    AddInfo(*a, "Door", 10);
    a->mReferencedScenes.AppendElement(HandleLock<Scene>(String("b.scene")));
    Write(a, "a.scene");
    ClearCache();

    Scene* scene = Load("a.scene");
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->mReferencedScenes.GetSize(), 1);
    // The entry is fetched once and kept, because the lock counts below are compared on this same
    // entry through activation and removal.
    HandleObjectInfo* bEntry = scene->mReferencedScenes[0].GetHandleObjectInfo();
    ASSERT_NE(bEntry, nullptr);
    EXPECT_EQ(bEntry->GetLockCount(), 1);  // the element's lock keeps B loaded
    scene->Activate();

    // Activation takes a lock of its own beside the element's, so the count goes from 1 to 2.
    EXPECT_EQ(bEntry->GetLockCount(), 2);
    // Only the direct reference's informations become agents here; C's Lamp stays C's.
    EXPECT_EQ(InfoOrder(*scene), (std::vector<std::string>{"Door"}));
    Scene::AgentInfo* door = scene->FindAgentInfo("Door");
    ASSERT_NE(door, nullptr);
    // A's own 10 hides B's 20 and C's 30; inherited values only fill in keys the information
    // lacks.
    EXPECT_EQ(Colour(door->mAgentSceneProps), 10);  // its own key
    int32_t size = 0;
    EXPECT_TRUE(door->mAgentSceneProps.GetKeyValue(kSize, size));  // from C, through B
    EXPECT_EQ(size, 7);
    ASSERT_TRUE(door->mpAgent);
    // The agent is marked as referenced even though A holds an information for Door itself.
    EXPECT_TRUE(door->mpAgent->mbReferenced);

    // Written while active: the file names no source parent, the memory keeps it.
    metatest::WriteObject("c:\\save\\a2.scene", scene, GetMetaClassDescription<Scene>());
    // Writing must not disturb the live scene: the size inherited from C is still found after the
    // file was made.
    EXPECT_TRUE(door->mAgentSceneProps.GetKeyValue(kSize, size));
    Scene* again = Load("a2.scene");
    ASSERT_NE(again, nullptr);
    Scene::AgentInfo* reread = again->FindAgentInfo("Door");
    ASSERT_NE(reread, nullptr);
    // The reread scene was never activated, so nothing has linked its Door to B's. Had the writer
    // stored that link, the size would be found here.
    EXPECT_FALSE(reread->mAgentSceneProps.GetKeyValue(kSize, size));
    EXPECT_EQ(Colour(reread->mAgentSceneProps), 10);

    scene->Remove();
    // The count stood at 3 with A's element, A's activation and the element of the loaded copy.
    // Removal gives back only the activation's lock.
    EXPECT_EQ(bEntry->GetLockCount(), 2);  // the elements of A and of the copy written
    // The inheritance ends with the activation: the information outlives the removal, but its link
    // to the lending scene does not.
    EXPECT_FALSE(door->mAgentSceneProps.GetKeyValue(kSize, size));
}

TEST_F(SceneChainTest, TheFirstReferenceWinsAndLaterOnesSayWhy)
{
    Scene* other = NewScene("Other");
    AddInfo(*other, "Door", 40);
    Write(other, "other.scene");
    Scene* a = MakeScene("A");
    // List order decides who wins. B comes before Other, so Door is taken with B's colour 20 and
    // Other's 40 is turned away.
    a->mReferencedScenes.AppendElement(HandleLock<Scene>(String("b.scene")));
    a->mReferencedScenes.AppendElement(HandleLock<Scene>(String("other.scene")));
    a->AddReference(Handle<Scene>(String("missing.scene")));  // does not resolve: ignored
    a->AddReference(Handle<Scene>(String("b.scene")));        // already there
    // Neither the unresolved scene nor the repeated one adds an element, so the two references
    // appended directly remain.
    EXPECT_EQ(a->mReferencedScenes.GetSize(), 2);
    mCapture.Clear();
    a->Activate();
    EXPECT_EQ(mCapture.Count("Scene::CreateReferencedAgents: An agent named \"Door\" already exists"), 1u);
    EXPECT_EQ(mCapture.Count("Scene::CreateReferencedAgents: Can't create referenced agent."), 1u);
    EXPECT_EQ(Colour(a->FindAgentInfo("Door")->mAgentSceneProps), 20);

    // A new reference on an active scene makes only its own agents; the others say so again.
    Scene* extra = NewScene("Extra");
    AddInfo(*extra, "Crate", 50);
    Write(extra, "extra.scene");
    mCapture.Clear();
    // Adding to an active scene goes through all references again, which is why the two Doors are
    // reported although only Crate is new.
    a->AddReference(Handle<Scene>(String("extra.scene")));
    EXPECT_TRUE(Agent::FindAgent("Crate"));
    EXPECT_EQ(mCapture.Count("Can't create referenced agent."), 2u);  // Door, from B and from Other

    // The order goes from B, Other, Extra to Extra, B, Other; the scenes behind the moved one keep
    // their order among themselves.
    a->MoveReferencedSceneToFront(Handle<Scene>(String("extra.scene")));
    EXPECT_EQ(a->mReferencedScenes[0].GetObjectName(), String("extra.scene"));
    EXPECT_EQ(a->mReferencedScenes[2].GetObjectName(), String("other.scene"));

    a->RemoveReferencedScene(Handle<Scene>(String("extra.scene")));
    EXPECT_EQ(a->mReferencedScenes.GetSize(), 2);
    // Dropping a reference only queues the agents it lent. Crate can still be found by name here,
    // until pending removals are processed.
    EXPECT_TRUE(a->IsQueuedForRemoval(*Agent::FindAgent("Crate")));
}

TEST_F(SceneChainTest, AReferenceTakenAndRemovedGivesItsWholeTreeItsLocksBack)
{
    Scene* a = MakeScene("A");
    // The scene must be active before the reference is added, since only then does the reference
    // also take the locks that activation takes.
    a->Activate();
    Handle<Scene> b{String("b.scene")};
    ASSERT_NE(b.GetObject(), nullptr);
    HandleObjectInfo* bEntry = b.GetHandleObjectInfo();
    HandleObjectInfo* cEntry = b.GetObject()->mReferencedScenes[0].GetHandleObjectInfo();
    ASSERT_NE(cEntry, nullptr);
    // Taken after B is loaded, so these baselines already include the lock that B's own element
    // holds on C.
    const int bLocks = bEntry->GetLockCount(), cLocks = cEntry->GetLockCount();
    a->AddReference(b);
    EXPECT_EQ(bEntry->GetLockCount(), bLocks + 2);  // the element's and the active scene's
    // C gains only one lock, as no new element points at it: the active scene locks the whole tree
    // below B, not just B.
    EXPECT_EQ(cEntry->GetLockCount(), cLocks + 1);
    a->RemoveReferencedScene(b);
    EXPECT_EQ(bEntry->GetLockCount(), bLocks);
    EXPECT_EQ(cEntry->GetLockCount(), cLocks);
}

TEST_F(SceneResourceTest, ACycleIsReportedOnceAndLocksStayBalanced)
{
    Scene* a = NewScene("A");
    AddInfo(*a, "Door", 1);
    // Only the name is stored, so A can refer to b.scene before that file has been written.
    a->mReferencedScenes.AppendElement(HandleLock<Scene>(String("b.scene")));
    Write(a, "a.scene");
    Scene* b = NewScene("B");
    AddInfo(*b, "Door", 2);
    b->mReferencedScenes.AppendElement(HandleLock<Scene>(String("a.scene")));
    Write(b, "b.scene");
    // Starts again from the files: the scenes cached while writing must not answer for the ones
    // about to be loaded.
    mHandles.clear();
    delete mCache;
    HandleObjectInfo::FreeUnreferencedEntries();
    mCache = new ObjCacheMgr();

    Scene* scene = Load("a.scene");
    ASSERT_NE(scene, nullptr);
    HandleObjectInfo* aEntry = scene->GetHandle().GetHandleObjectInfo();
    HandleObjectInfo* bEntry = scene->mReferencedScenes[0].GetHandleObjectInfo();
    // Resolving the element loads B now, so that B's lock on A is already in the baseline. Loaded
    // later, during activation, it would look like an unbalanced lock.
    ASSERT_NE(scene->mReferencedScenes[0].GetObject(), nullptr);  // B, whose element locks A
    const int aLocks = aEntry->GetLockCount(), bLocks = bEntry->GetLockCount();
    mCapture.Clear();
    scene->Activate();
    // The message spells out the path up to the scene that repeats. A walk that didn't stop there
    // would never end.
    EXPECT_EQ(mCapture.Count("Scene::LockReferencedScenes: cyclic scene reference \"A\" -> \"B\" -> \"A\""), 1u);
    EXPECT_TRUE(Agent::FindAgent("Door"));
    scene->Remove();
    EXPECT_EQ(aEntry->GetLockCount(), aLocks);
    EXPECT_EQ(bEntry->GetLockCount(), bLocks);
}

TEST_F(SceneResourceTest, ASceneReferencingItselfLoadsActivatesAndLeavesWithTheCache)
{
    Scene* written = NewScene("Self");
    AddInfo(*written, "Door", 1);
    written->mReferencedScenes.AppendElement(HandleLock<Scene>(String("self.scene")));
    Write(written, "self.scene");
    mHandles.clear();
    delete mCache;
    HandleObjectInfo::FreeUnreferencedEntries();
    mCache = new ObjCacheMgr();

    Scene* scene = Load("self.scene");
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->mReferencedScenes.GetSize(), 1);
    HandleObjectInfo* entry = scene->GetHandle().GetHandleObjectInfo();
    // The element resolves to the entry the scene was loaded under, not to a second copy of the
    // scene.
    EXPECT_EQ(scene->mReferencedScenes[0].GetHandleObjectInfo(), entry);
    const int locks = entry->GetLockCount();
    mCapture.Clear();
    scene->Activate();
    EXPECT_EQ(mCapture.Count("Scene::LockReferencedScenes: cyclic scene reference \"Self\" -> \"Self\""), 1u);
    // The scene doesn't lend its Door to itself a second time.
    EXPECT_EQ(InfoOrder(*scene), (std::vector<std::string>{"Door"}));
    EXPECT_TRUE(Agent::FindAgent("Door"));
    scene->Remove();
    EXPECT_EQ(entry->GetLockCount(), locks);

    // Its own element keeps it locked for good; the cache that loaded it takes it along.
    const Handle<Scene> kept = scene->GetHandle();
    // The local handle declared above still refers to the entry, so the entry can be examined once
    // the cache is gone.
    mHandles.clear();
    delete mCache;
    mCache = nullptr;
    // The object was destroyed although its lock count had not reached zero; the entry remains
    // without an object.
    EXPECT_EQ(kept.GetHandleObjectInfo()->GetObject(), nullptr);
    mCache = new ObjCacheMgr();
}

// The scene keeps its informations in byte order of their names however they come (added, read
// from a file, imported, lent by a referenced scene, copied), go (destroyed, transient at the
// scene's removal, without an agent at a capture) and are renamed: after each step the names are
// listed from that order (it holds every information) in byte order, each once.
TEST_F(SceneResourceTest, AgentNamesStayInByteOrderAsInformationsComeGoAndAreRenamed)
{
    // Compares the scene's kept order with one sorted afresh from its list. The size is compared
    // before duplicates are dropped, because the order holds every information while the listing
    // gives each name once.
    const auto check = [](const Scene& scene, const char* step) {
        std::vector<std::string> expected = InfoOrder(scene);
        EXPECT_EQ(scene.mAgentsInByteOrder.size(), expected.size()) << step;
        // std::string compares bytes as unsigned, so names starting with \xC3 come after all ASCII
        // ones. For the first scene this gives DOOR, Door, then the accented name.
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        std::vector<std::string> listed;
        scene.GetAgentNamesInByteOrder(listed);
        EXPECT_EQ(listed, expected) << step;
    };
    Scene* written = NewScene("Twins");
    AddInfo(*written, "Door", 1);
    AddInfo(*written, "\xC3\x89tui", 2);
    AddInfo(*written, "Ghost", 3, true);
    auto* upper = new Scene::AgentInfo();
    upper->mAgentName = String("DOOR");
    written->mAgentList.PushBack(upper);
    Write(written, "twins.scene");
    Scene* twins = Load("twins.scene");
    ASSERT_NE(twins, nullptr);
    check(*twins, "read, with two names that differ only in case");
    // Door, the accented name and DOOR remain; the transient Ghost never reached the file.
    EXPECT_EQ(InfoOrder(*twins).size(), 3u);
    {
        Scene copy(*twins);
        check(copy, "copied");
    }

    Scene* source = MakeScene("Source");
    for (const char* name : {"guard1", "Guard2", "GUARD3", "Door"})
        AddInfo(*source, name, 4);
    Scene* lender = MakeScene("Lender");
    for (const char* name : {"lent", "Lent2", "\xC3\xA9tui"})
        AddInfo(*lender, name, 5);

    Scene* room = MakeScene("Room");
    // Six names make four informations: "Bench" finds "bench", and "A\xC3\xA9" finds "a\xC3\x89",
    // so case is folded beyond ASCII too. Only spark is transient, for the removal at the end.
    for (const char* name : {"bench", "Bench", "Zed", "a\xC3\x89", "A\xC3\xA9", "spark"})
        AddInfo(*room, name, 6, std::string(name) == "spark");
    check(*room, "added, two of them found by the other's name");
    room->AddReference(lender->GetHandle());
    room->Activate();
    check(*room, "activated, with a referenced scene's agents");
    // The filter matches inside a name, so the guards come over and Door stays behind.
    room->Import(source->GetHandle(), String("uard"));
    check(*room, "imported");

    room->RenameAgent(*Agent::FindAgent("Zed"), String("aZed"));
    check(*room, "renamed to a name that sorts first");
    // The lookup key stays the same while the byte order changes: "b" is 0x62 and "B" is 0x42, so
    // the entry has to move although the name still counts as equal.
    room->RenameAgent(*Agent::FindAgent("bench"), String("BENCH"));
    check(*room, "renamed in case only");
    // The literal is split because a hex escape takes every hex digit that follows; joined, the
    // "be" of "ber" would become part of it.
    room->RenameAgent(*Agent::FindAgent("guard2"), String("\xC3\x9C" "ber"));
    check(*room, "renamed past ASCII");
    // This rename starts at the agent instead of the scene, and the scene's order must follow it
    // all the same.
    Agent::FindAgent("aZed")->SetName(String("zz"));
    check(*room, "renamed by the agent itself");

    Scene::QueueAgentRemoval(*Agent::FindAgent("guard1"));
    Scene::QueueAgentRemoval(*Agent::FindAgent("a\xC3\x89"));
    // Queuing alone leaves the agents in place; they and their informations go in this step.
    room->ProcessPendingRemovals();
    check(*room, "destroyed");
    {
        Scene copy(*room);
        check(copy, "copied while open");
    }
    // Adding an information to an open scene makes no agent for it, which is the state the capture
    // below has to clear away.
    room->AddAgentInfo(String("Waiting"), Handle<PropertySet>(), kOrigin, kIdentity, false);
    room->SetAllAgentInitial(0);
    check(*room, "captured, an information without an agent let go of");
    room->Remove();
    check(*room, "removed, the transient one let go of");
}

TEST_F(SceneResourceTest, ImportCopiesWhatTheFilterNamesAndKeepsExistingNames)
{
    Scene* source = MakeScene("Source");
    AddInfo(*source, "Guard1", 1);
    AddInfo(*source, "OldGuard", 2);
    AddInfo(*source, "Door", 3);
    AddInfo(*source, "GuardPost", 4);
    Scene* room = MakeScene("Room");
    AddInfo(*room, "GuardPost", 9);
    room->Activate();
    mCapture.Clear();
    room->Import(source->GetHandle(), String("Guard"));
    // The existing GuardPost keeps its place, and the imported ones follow in the source's order.
    // OldGuard shows that the filter may match anywhere in the name; Door doesn't match.
    EXPECT_EQ(InfoOrder(*room), (std::vector<std::string>{"GuardPost", "Guard1", "OldGuard"}));
    EXPECT_EQ(mCapture.Count("Scene::Import: Can't import \"GuardPost\", an agent with the same name already "
                             "exists in \"Room\"."),
              1u);
    EXPECT_EQ(Colour(room->FindAgentInfo("oldguard")->mAgentSceneProps), 2);
    // Importing into an active scene makes the agents at once, without another activation.
    EXPECT_TRUE(Agent::FindAgent("Guard1"));
    EXPECT_EQ(Colour(source->FindAgentInfo("Guard1")->mAgentSceneProps), 1);  // the source keeps its own
}

} // namespace
} // namespace scenetest
