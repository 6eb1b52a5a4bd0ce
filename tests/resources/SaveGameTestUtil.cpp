/*
 * Carries out the steps the save tests share. Save turns the agents of World() into records and
 * writes them with the run-time sets, while Restore reads a file completely before it clears the
 * live sets and puts the stored ones in place. ApplyAgentInfo then moves the restored records onto
 * agents. World(), the restored game and the object cache outlive single calls, so the fixture's
 * constructor and destructor reset them around each test.
 */
#include "SaveGameTestUtil.h"

#include "foundation/ByteOrder.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"

namespace {

// The stream's mode picks the direction. The layout is a little-endian 32-bit count followed by
// that many bytes, so the pixels 9, 8, 7, 6 are stored as 4, 0, 0, 0, 9, 8, 7, 6. An empty image
// is the count alone.
int SerializeImage(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto& image = *static_cast<savetest::TestImage*>(object);
    auto& stream = *static_cast<MetaStream*>(userData);
    uint8_t count[4];
    if (stream.GetMode() == MetaStream::eMode_Write) {
        StoreU32LE(count, uint32_t(image.mPixels.size()));
        const int n = int(image.mPixels.size());
        return stream.WriteData(count, 4) == 4 && (n == 0 || stream.WriteData(image.mPixels.data(), n) == n)
                   ? eMetaOp_Succeed
                   : eMetaOp_Fail;
    }
    if (stream.ReadData(count, 4) != 4)
        return eMetaOp_Fail;
    const uint32_t n = LoadU32LE(count);
    // The count comes from the file, so it is held against the bytes left before the vector is
    // resized. A damaged count would otherwise ask for up to 4 GB.
    if (n > uint32_t(stream.GetRemainingBytes())) {
        stream.MarkUnusable("a picture is longer than its file");
        return eMetaOp_Fail;
    }
    image.mPixels.resize(n);
    return n == 0 || stream.ReadData(image.mPixels.data(), int(n)) == int(n) ? eMetaOp_Succeed : eMetaOp_Fail;
}

} // namespace

void MetaType<savetest::TestImage>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "d3dtx";
    // The description is installed by address, so it is static to stay valid after this function
    // returns.
    static MetaOperationDescription sSerialize{eMetaOp_Serialize, &SerializeImage, nullptr};
    d.InstallSpecializedMetaOperation(&sSerialize);
}

namespace savetest {

// There is one world for the whole process, made on first use. The fixture's constructor replaces
// its contents, so references to agents must not be kept from one test to the next.
TestWorld& World()
{
    static TestWorld sWorld;
    return sWorld;
}

namespace {

// Puts one record back on its agent of the test's world; false while the agent does not exist.
bool PlaceRecord(SaveGame::AgentInfo& record)
{
    // Counted before the search, so a record whose agent is missing counts too. The search for the
    // owner below is not counted.
    ++World().mLookups;
    TestAgent* agent = World().Find(record.mAgentName);
    if (agent == nullptr)
        return false;
    agent->mState.mPosition = record.mPosition;
    agent->mState.mQuaternion = record.mQuaternion;
    ++agent->mPlacements;
    if (record.mbAttached) {
        TestAgent* owner = World().Find(record.mAttachedToAgent);
        TestNode* node = nullptr;
        // A zero node name means the owner's root and the hand's name means the hand. With an
        // unknown node, or no owner, the agent is placed but stays unattached.
        if (owner != nullptr)
            node = record.mAttachedToNode.mCrc64 == 0              ? &owner->mRoot
                   : record.mAttachedToNode == owner->mHand.mName ? &owner->mHand
                                                                  : nullptr;
        if (node != nullptr)
            agent->mpAttachedTo = node;
    }
    // The record is marked even if its owner or node was not found, so such an agent is still
    // placed just once.
    record.mApplied = 1;
    return true;
}

void AddAgent(const SaveGame::AgentState& agent, DCArray<SaveGame::AgentInfo>& records)
{
    SaveGame::AgentInfo info;
    // MakeAgentInfo decides whether the agent belongs in a save. On false its record is dropped.
    if (SaveGame::MakeAgentInfo(agent, info))
        records.AppendElement(info);
}

} // namespace

void ApplyAgentInfo()
{
    // The pointers lead to the restored game's own records, so the marks PlaceRecord makes stay
    // there. Its result is not needed, because a record without an agent simply stays unmarked.
    for (SaveGame::AgentInfo* record : SaveGame::BeginAgentPass())
        PlaceRecord(*record);
    SaveGame::EndAgentPass();
}

bool SaveGameTest::Save(const String& name, bool withImage)
{
    SaveGame game;
    game.mLuaDoFile = World().mCurrentScript;
    for (auto& agent : World().mAgents)
        AddAgent(agent->mState, game.mAgentInfo);
    SaveGameFile::Picture picture;
    // Declared outside the block so that the handle still refers to the image while WriteSave
    // works with the plain pointer in the picture.
    HandleBase handle;
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (withImage && cache->IsCached(String(SaveGame::kSaveImageName))) {
        handle.SetObjectByName(String(SaveGame::kSaveImageName), GetMetaClassDescription<TestImage>());
        auto* image = static_cast<TestImage*>(handle.GetHandleObjectPointer());
        // An image without pixels leaves the picture at its default, which gives the same file as
        // a save made without one.
        if (image != nullptr && !image->mPixels.empty())
            picture = SaveGameFile::Picture{image, GetMetaClassDescription<TestImage>()};
    }
    return SaveGameFile::WriteSave(name, game, picture);
}

bool SaveGameTest::Restore(const char* name)
{
    String file(name);
    // The tests pass the bare name, so "Slot1" becomes "Slot1.save".
    file.SetExtension("save");
    SaveGameFile::StoredSave save;
    mFault = SaveGameFile::ReadSave(file, save, mFaultPath);
    // A refused file returns before anything is cleared, so the running game keeps its sets and
    // its records.
    if (mFault != SaveGameFile::Fault::None)
        return false;
    // The resources' part of the reset a restore makes first.
    SaveGame::ClearRuntimeProperties(false);
    // Clearing with false emptied the run-time sets but left them non-purgable, so they stay
    // cached through this purge. Both steps come before PutInPlace, or they would wipe what it
    // restores.
    ObjCacheMgr::Get()->PurgeAll();
    SaveGame::GetRestoredGame() = save.mGame;
    SaveGameFile::PutInPlace(save);
    return true;
}

::testing::AssertionResult SaveGameTest::Refused(SaveGameFile::Fault fault, const char* file) const
{
    const std::string path = file != nullptr ? HostPath(file) : std::string();
    // The path must match as well as the fault, so a refusal for the right reason but of another
    // file still fails.
    if (mFault == fault && mFaultPath == path)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "refused for \"" << SaveGameFile::FaultReason(mFault) << "\" reading \""
                                         << mFaultPath << "\"; expected \"" << SaveGameFile::FaultReason(fault)
                                         << "\" reading \"" << path << "\"";
}

bool SaveGameTest::LoadPicture(const char* saveFile, std::vector<uint8_t>& pixels)
{
    MetaStream stream;
    bool carriesPicture = false;
    if (!SaveGameFile::OpenPicture(String(saveFile), stream, carriesPicture))
        return false;
    // The image is read into a local one, so the caller's pixels stay as they were when the read
    // fails.
    TestImage image;
    // The operation's result and the stream's state must both be good, and the state is asked for
    // before the stream is closed.
    const bool read = Meta::PerformOperation(&image, GetMetaClassDescription<TestImage>(), nullptr, eMetaOp_Serialize,
                                             &stream) != eMetaOp_Fail &&
                      !stream.IsFailed();
    stream.Close();
    if (read)
        pixels = image.mPixels;
    return read;
}

// The types are registered before the cache and the sets that need them. One scratch folder serves
// as both the user and the game data folder. The world and the restored game are replaced last,
// which discards what an earlier test left in them.
SaveGameTest::SaveGameTest()
{
    Meta::InitializeIntrinsicTypes();
    GetMetaClassDescription<Flags>();
    GetMetaClassDescription<PropertySet>();
    GetMetaClassDescription<Handle<PropertySet>>();
    GetMetaClassDescription<TestImage>();
    SaveGame::RegisterType();
    mUser = new FlakyDirectory(String("c:\\user\\"), String(mTree.Host().c_str()));
    mFileSys.AddDirectory(mUser, false);
    mFileSys.SetSpecialDirectory(FileSysBase::kSpecialUser, mUser);
    mFileSys.SetSpecialDirectory(FileSysBase::kSpecialGameData, mUser);
    GameClock::SetFrameNumberForTest(0);
    mCache = new ObjCacheMgr();
    World() = TestWorld();
    SaveGame::GetRestoredGame() = SaveGame();
}

// Pending changes to sets are processed while the cache still exists, and unreferenced entries are
// freed once it has let go of them. The folder is taken out of the file system before it is
// deleted, so no dangling pointer stays registered.
SaveGameTest::~SaveGameTest()
{
    SaveGame::Shutdown();
    SaveGame::GetRestoredGame() = SaveGame();
    PropertySet::ProcessAllModified();
    delete mCache;
    HandleObjectInfo::FreeUnreferencedEntries();
    mFileSys.RemoveDirectoryA(mUser);
    delete mUser;
}

PropertySet& SaveGameTest::RuntimeSet(const char* name, std::initializer_list<std::pair<const char*, int>> keys)
{
    PropertySet* set = SaveGame::GetRuntimeProperties(String(name)).GetObject();
    EXPECT_NE(set, nullptr) << name;
    // Keys are added or overwritten and none are removed. Calling this again for an existing name
    // changes the live set and keeps its other keys.
    for (const auto& [key, value] : keys)
        set->SetKeyValue<int>(Symbol(key), value);
    return *set;
}

int SaveGameTest::KeyValue(const char* set, const char* key)
{
    Ptr<HandleObjectInfo> entry = ObjCacheMgr::Get()->FindCachedObject(String(set));
    auto* properties = static_cast<PropertySet*>(entry->GetObject());
    int value = -1;
    // The class description is checked before the set is used, since the name could belong to an
    // object of another type. Because -1 stands for a missing key, tests should not store it as a
    // value.
    if (properties == nullptr || entry->GetClassDescription() != GetMetaClassDescription<PropertySet>() ||
        !properties->GetKeyValue(Symbol(key), value))
        return -1;
    return value;
}

void SaveGameTest::CaptureImage(std::vector<uint8_t> pixels)
{
    MetaClassDescription* type = GetMetaClassDescription<TestImage>();
    // The first call makes the cache entry and later calls only replace its pixels. It is
    // non-purgable, so a purge of the cache does not drop the waiting picture.
    if (!mCache->IsCached(String(SaveGame::kSaveImageName)))
        mCache->AddNewCachedObject(String(SaveGame::kSaveImageName), type->New(), type)->SetNonPurgable(true);
    HandleBase handle;
    handle.SetObjectByName(String(SaveGame::kSaveImageName), GetMetaClassDescription<TestImage>());
    static_cast<TestImage*>(handle.GetHandleObjectPointer())->mPixels = std::move(pixels);
}

} // namespace savetest
