#include "SaveGameTestUtil.h"

#include "foundation/ByteOrder.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"

namespace {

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
    if (n > uint32_t(stream.GetRemainingBytes())) {
        stream.MarkUnusable("a picture is longer than its file");
        return eMetaOp_Fail;
    }
    image.mPixels.resize(n);
    return n == 0 || stream.ReadData(image.mPixels.data(), int(n)) == int(n) ? eMetaOp_Succeed : eMetaOp_Fail;
}

savetest::TestImage* Image(void* texture)
{
    return static_cast<savetest::TestImage*>(texture);
}

} // namespace

void MetaType<savetest::TestImage>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "d3dtx";
    static MetaOperationDescription sSerialize{eMetaOp_Serialize, &SerializeImage, nullptr};
    d.InstallSpecializedMetaOperation(&sSerialize);
}

namespace savetest {

TestWorld& World()
{
    static TestWorld sWorld;
    return sWorld;
}

namespace {

void Record(const char* call)
{
    World().mCalls.push_back(call);
}

void ForEachAgent(void (*visit)(const SaveGame::AgentState&, void*), void* context)
{
    for (auto& agent : World().mAgents)
        visit(agent->mState, context);
}

} // namespace

void InstallLinks(ResourcesJoints& links)
{
    links.EnableExitActions = [](bool enable) { World().mExitActions += enable ? 1 : -1; };
    links.StorageAccess = [](bool begin) { World().mStorageDepth += begin ? 1 : -1; };
    links.SavePrefsFiles = [] {
        ++World().mPrefsWrites;
        return true;
    };
    links.GetCurrentScriptName = [] { return World().mCurrentScript; };
    links.QueueScript = [](const String& name, bool loaded) {
        World().mCalls.push_back(std::string("queue ") + name.c_str() + (loaded ? " loaded" : " new"));
    };
    links.ScriptExists = [](const String& name) { return name != World().mMissingScript; };
    links.ShutdownScripts = [] { Record("scripts"); };
    links.ClearAllDialogs = [] { Record("dialogs"); };
    links.RemoveAllScenes = [] { Record("scenes"); };
    links.KillAllControllers = [] { Record("kill controllers"); };
    links.ForEachAgent = &ForEachAgent;
    links.FindAgent = [](const String& name) -> void* { return World().Find(name); };
    links.FindAttachNode = [](void* agent, Symbol name) -> void* {
        auto* a = static_cast<TestAgent*>(agent);
        if (name.mCrc64 == 0)
            return &a->mRoot;
        return name == a->mHand.mName ? &a->mHand : nullptr;
    };
    links.SetAgentLocalTransform = [](void* agent, const Vector3& position, const Quaternion& orientation) {
        auto* a = static_cast<TestAgent*>(agent);
        a->mState.mPosition = position;
        a->mState.mQuaternion = orientation;
        ++a->mPlacements;
    };
    links.AttachAgentTo = [](void* agent, void* node) {
        static_cast<TestAgent*>(agent)->mpAttachedTo = static_cast<TestNode*>(node);
    };
    links.GetImageType = &GetMetaClassDescription<TestImage>;
    links.ImageHasData = [](void* texture) { return !Image(texture)->mPixels.empty(); };
    links.ClearImage = [](void* texture) { Image(texture)->mPixels.clear(); };
    links.CaptureScreen = [](void* texture) { Image(texture)->mPixels = {1, 2, 3, 4, 5}; };
}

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
    HandleObjectInfo::SetCurrentFrame(0);
    mCache = new ObjCacheMgr();
    World() = TestWorld();
    InstallLinks(*mJoints);
    SaveGame::GetRestoredGame() = SaveGame();
}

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
    for (const auto& [key, value] : keys)
        set->SetKeyValue<int>(Symbol(key), value);
    return *set;
}

int SaveGameTest::KeyValue(const char* set, const char* key)
{
    Ptr<HandleObjectInfo> entry = ObjCacheMgr::Get()->FindCachedObject(String(set));
    auto* properties = static_cast<PropertySet*>(entry->GetObject());
    int value = -1;
    if (properties == nullptr || entry->GetClassDescription() != GetMetaClassDescription<PropertySet>() ||
        !properties->GetKeyValue(Symbol(key), value))
        return -1;
    return value;
}

void SaveGameTest::CaptureImage(std::vector<uint8_t> pixels)
{
    SaveGame::CacheSaveImage();
    HandleBase handle;
    handle.SetObjectByName(String(SaveGame::kSaveImageName), GetMetaClassDescription<TestImage>());
    static_cast<TestImage*>(handle.GetHandleObjectPointer())->mPixels = std::move(pixels);
}

} // namespace savetest
