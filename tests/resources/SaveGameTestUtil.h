#pragma once
// A live object cache over a scratch user folder for tests of the save file, with a small world of
// the test's own in place of what the engine's save gathers and what its set-up pass places: agents
// with nodes, the running script, and a picture type that stands in for the renderer's texture.
// The user folder can be made to fail its writes after a number of bytes. (What the engine's own
// save and restore do around the file is tested with the engine, in tests/app.)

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
#include "resources/SaveGameFile.h"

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
    FileInterface* Inner() const { return mpInner; }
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
    bool PutWrittenFile(FileInterface* file, const String& name, const String& newName) override
    {
        // The inner file is put in place, unless the flaky one's close fails first.
        auto* flaky = dynamic_cast<FlakyFile*>(file);
        if (flaky != nullptr && mbFailClose)
            return flaky->Close() && false;
        return DirectoryWin32::PutWrittenFile(flaky != nullptr ? flaky->Inner() : file, name, newName);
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

// The game a save is taken of.
struct TestWorld {
    std::vector<std::unique_ptr<TestAgent>> mAgents;
    String mCurrentScript = "_main.lua";
    int mLookups = 0;  // agents looked up by the set-up passes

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
            if (agent->mName.EqualsNoCase(name))
                return agent.get();
        return nullptr;
    }
};

TestWorld& World();
// A set-up pass over World()'s agents as the scenes' pass makes one: each record handed to it put
// on its agent, where one of the name exists.
void ApplyAgentInfo();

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
    // A save of World() as the engine takes one: its running script, its agents' records, and the
    // captured picture when asked for and it holds pixels.
    static bool Save(const String& name, bool withImage);
    // Reads the save of the name whole and, when it is sound, puts it in place as a restore does
    // once the game is reset, and takes its records as the restored game's. A refusal leaves its
    // fault and the host path it was read from in mFault and mFaultPath.
    bool Restore(const char* name);
    // The last Restore was refused for this fault, reading the file of the user folder (or, for a
    // file that was not found, nothing).
    ::testing::AssertionResult Refused(SaveGameFile::Fault fault, const char* file) const;
    // The picture stored with the save of that file name, read as the engine reads it; false when
    // it has none or it cannot be read.
    static bool LoadPicture(const char* saveFile, std::vector<uint8_t>& pixels);
    bool Saw(const std::string& text) const { return mCapture.Contains(text); }
    // The host path of a file of the user folder, as console lines name it.
    std::string HostPath(const char* file) const { return mTree.Host() + "/" + file; }

    SaveGameFile::Fault mFault = SaveGameFile::Fault::None;
    std::string mFaultPath;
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
