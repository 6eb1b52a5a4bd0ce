#pragma once
// A live script state over the sound test's audio system: scripts play sounds, and the test reads
// the controllers and sounds they made and runs frames as the engine does.
#include "SoundDataTestEnv.h"

#include "../script/ScriptRun.h"

#include "animation/PlaybackController.h"
#include "animation/PlaybackControllerMeta.h"
#include "foundation/DebugOutput.h"
#include "foundation/ThreadScratch.h"

#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace soundtest {

using PC = PlaybackController;

class SoundScripts : public SoundDataTest {
protected:
    void SetUp() override
    {
        SoundDataTest::SetUp();
        TempBufferGetCurrent();
        mScriptJoints->ModifyControllerRefCount = [](PC* c, int delta) { PtrModifyRefCount(c, delta); };
        mScriptJoints->AddControllerEndCallback = &PC::AddEndCallback;
        mScriptJoints->RemoveControllerEndCallback = &PC::RemoveEndCallback;
        mScriptJoints->ControllerAwaitsEnd = &PC::AwaitsEnd;
        ASSERT_TRUE(ScriptManager::CreateState());
    }
    void TearDown() override
    {
        ScriptManager::Shutdown();
        PC::KillAll();
        EXPECT_EQ(Sound::GetList().GetCount(), 0);
        SoundDataTest::TearDown();
    }

    std::string Run(const std::string& chunk) { return scripttest::RunChunk(ScriptManager::GetLuaState(), chunk); }
    std::string Global(const char* name) { return scripttest::GlobalText(ScriptManager::GetLuaState(), name); }

    // The controller a global holds, or null.
    PC* ControllerOf(const char* name)
    {
        lua_State* L = ScriptManager::GetLuaState();
        lua_getglobal(L, name);
        ScriptObject* record = ScriptManager::ToScriptObject(L, -1, true);
        lua_pop(L, 1);
        return record != nullptr && record->mpObjectDescription == GetMetaClassDescription<PC>()
                   ? static_cast<PC*>(record->mpObject)
                   : nullptr;
    }
    // The sound the controller owns, under the empty name or any other.
    static Sound* SoundOf(PC* controller, bool emptyName)
    {
        for (ObjOwner::ObjData* entry = controller->GetObjDataList().GetHead(); entry != nullptr;
             entry = ObjOwner::ObjDataList::Next(entry)) {
            if (entry->mpClassDescription == GetMetaClassDescription<Sound>() && (entry->mName == Symbol()) == emptyName)
                return static_cast<Sound*>(entry->mpObject);
        }
        return nullptr;
    }
    // One frame as the engine runs it: the clocks, then the audio frame.
    static void Frame(float seconds)
    {
        PC::UpdateAll(seconds, seconds);
        UpdateAudio(seconds);
    }
    std::string CaptureLog()
    {
        std::ifstream in(mCapture + ".log");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// Counts the lines that say a sound has become emulated.
class EmulatedLines : public DebugOutputListener {
public:
    void OnDebugOutput(const char* text) override
    {
        mCount += std::strncmp(text, "A sound has become emulated!", 28) == 0;
    }
    int mCount = 0;
};

// The lines of each kind a stretch of frames said, counted between one look and the next.
class LinesOfEachKind : public DebugOutputListener {
public:
    void OnDebugOutput(const char* text) override
    {
        mEmulated += std::strncmp(text, "A sound has become emulated!", 28) == 0;
        mOutOfMemory += std::strcmp(text, "Audio layer has run out of memory!\n") == 0;
    }
    int mEmulated = 0;
    int mOutOfMemory = 0;
};

} // namespace soundtest
