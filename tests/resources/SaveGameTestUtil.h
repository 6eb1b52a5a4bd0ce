#pragma once
// A live object cache over a scratch user folder for save-game tests, with the save game's links
// filled by a small world of the test's own: agents with nodes, a script manager that records what
// it is asked, the reset steps in order, and a picture type that stands in for the renderer's
// texture. The user folder can be made to fail its writes after a number of bytes.

#include "ResourceTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileInterface.h"
#include "meta/FileSysBase.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "resources/SaveGame.h"
#include "resources/ResourcesJoints.h"
#include "joints/ScopedJoints.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace savetest {

// The renderer's texture as far as saves see it: pixels that can be captured and cleared.
struct TestImage {
    std::vector<uint8_t> mPixels;
};

// A file that refuses every byte past its budget, and optionally its close.
class FlakyFile : public FileInterface {
public:
    FlakyFile(FileInterface* inner, int* budget, bool failClose)
        : mpInner(inner), mpBudget(budget), mbFailClose(failClose)
    {
    }
    ~FlakyFile() override { delete mpInner; }
    bool Open(const String&, int, uint32_t) override { return false; }
    bool Close() override { return mpInner->Close() && !mbFailClose; }
    int Seek(int offset, int origin) override { return mpInner->Seek(offset, origin); }
    int Tell() override { return mpInner->Tell(); }
    int GetSize() override { return mpInner->GetSize(); }
    int Read(void* buffer, int count) override { return mpInner->Read(buffer, count); }
    int Write(const void* buffer, int count) override
    {
        const int allowed = count < *mpBudget ? count : *mpBudget;
        const int written = allowed > 0 ? mpInner->Write(buffer, allowed) : 0;
        *mpBudget -= written;
        return written;
    }

private:
    FileInterface* mpInner;
    int* mpBudget;
    bool mbFailClose;
};

// A disk folder whose files opened for writing take their bytes from one shared budget.
class FlakyDirectory : public DirectoryWin32 {
public:
    using DirectoryWin32::DirectoryWin32;
    FileInterface* OpenFile(const String& name, int mode) override
    {
        FileInterface* file = DirectoryWin32::OpenFile(name, mode);
        if (file == nullptr || mode == FileInterface::kModeRead || mBudget < 0)
            return file;
        auto* flaky = new FlakyFile(file, &mBudget, mbFailClose);
        flaky->SetDirectory(this);
        return flaky;
    }
    int mBudget = -1;  // bytes left to write; negative: no limit
    bool mbFailClose = false;
};

struct TestNode {
    struct TestAgent* mpOwner = nullptr;
    Symbol mName;  // zero for an agent's root
};

struct TestAgent {
    String mName;
    SaveGame::AgentState mState;
    TestNode mRoot;
    TestNode mHand;  // a named node of the agent
    TestNode* mpAttachedTo = nullptr;
    int mPlacements = 0;
};

// What the links saw.
struct TestWorld {
    std::vector<std::unique_ptr<TestAgent>> mAgents;
    std::vector<std::string> mCalls;  // reset steps and script calls, in order
    String mCurrentScript = "_main.lua";
    String mMissingScript;            // a script the game no longer has
    int mExitActions = 0;             // raised minus lowered
    int mStorageDepth = 0;
    int mPrefsWrites = 0;

    TestAgent& AddAgent(const char* name)
    {
        mAgents.push_back(std::make_unique<TestAgent>());
        TestAgent& agent = *mAgents.back();
        agent.mName = name;
        agent.mState.mName = name;
        agent.mRoot.mpOwner = agent.mHand.mpOwner = &agent;
        agent.mHand.mName = Symbol("hand");
        // As the engine's agents do when they are made.
        SaveGame::NoteAgentName(agent.mName);
        return agent;
    }
    TestAgent* Find(const String& name)
    {
        for (auto& agent : mAgents)
            if (agent->mName == name)
                return agent.get();
        return nullptr;
    }
};

TestWorld& World();
// Fills every joint of the save game from World() and the picture type.
void InstallLinks(ResourcesJoints& joints);

class SaveGameTest : public ::testing::Test {
protected:
    SaveGameTest();
    ~SaveGameTest() override;

    // A run-time set of the name with int keys.
    PropertySet& RuntimeSet(const char* name, std::initializer_list<std::pair<const char*, int>> keys);
    static int KeyValue(const char* set, const char* key);
    // A cached set that is no run-time set.
    Handle<PropertySet> PlainSet(const char* name)
    {
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        return Handle<PropertySet>(mCache->AddCachedObject<PropertySet>(String(name), set));
    }
    // The save's bytes as the user folder holds them ("" when missing).
    std::string SaveBytes(const char* file) const { return mTree.Read(file); }
    void WriteSaveBytes(const char* file, const std::string& bytes) { mTree.File(file, bytes); }
    // The picture waiting for the next save, with these pixels.
    void CaptureImage(std::vector<uint8_t> pixels);
    // Restores the save of the name now; the result of the frame's step.
    static bool Restore(const char* name)
    {
        SaveGame::SetPendingRestore(String(name));
        return SaveGame::ProcessPendingRestore();
    }
    bool Saw(const std::string& text) const { return mCapture.Contains(text); }
    // The host path of a file of the user folder, as console lines name it.
    std::string HostPath(const char* file) const { return mTree.Host() + "/" + file; }

    ScopedJoints<ResourcesJoints> mJoints;
    restest::TempTree mTree;
    ConsoleCapture mCapture;
    FileSysBase mFileSys;
    FlakyDirectory* mUser = nullptr;
    ObjCacheMgr* mCache = nullptr;
};

} // namespace savetest

template <>
struct MetaType<savetest::TestImage> {
    static const char* TypeInfoName() { return "class TestImage"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
