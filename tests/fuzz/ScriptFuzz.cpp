// Arbitrary text run as a game's main script in a fresh script state (the engine's script
// functions registered, the instruction watchdog on), then a few script frames. A script error is
// an answer; a crash, a sanitizer report or an engine that ends the process is a fault.
#include "../joints/ScriptJointsAlone.h"
#include "foundation/DebugOutput.h"
#include "foundation/ThreadScratch.h"
#include "script/ScriptManager.h"
#include "script/ScriptSource.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The name under which the input is served: the loader finds "fuzz.lua" as it stands, or its
// enciphered twin when a harness serves it as "fuzz.lenc" (EncipheredScriptFuzz.cpp).
#ifndef ZARN_FUZZ_SERVED_SCRIPT
#define ZARN_FUZZ_SERVED_SCRIPT "fuzz.lua"
#endif

namespace {

const char kServedName[] = ZARN_FUZZ_SERVED_SCRIPT;

// Serves the input under the one name the harness loads; scripts may load it again themselves.
class InputSource : public ScriptSource {
public:
    void Set(const uint8_t* data, size_t size)
    {
        mpData = data;
        mSize = size;
    }
    void* Open(const String& name, uint32_t& size) override
    {
        if (!Exists(name))
            return nullptr;
        size = uint32_t(mSize);
        return this;
    }
    bool Read(void*, void* buffer, uint32_t size) override
    {
        if (size > mSize)
            return false;
        if (size != 0)
            std::memcpy(buffer, mpData, size);
        return true;
    }
    void Close(void*) override {}
    bool Exists(const String& name) override { return name == kServedName && mSize <= 0xFFFFFFFFu; }

private:
    const uint8_t* mpData = nullptr;
    size_t mSize = 0;
};

InputSource gSource;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The scripts run here without the rooms above them.
    static ScriptJointsAlone sScriptJoints;
    static const bool sReady = [] {
        DebugOutputSetEcho(false);
        TempBufferGetCurrent();  // sleeps and yields suspend, as in the game
        ScriptManager::SetScriptSource(&gSource);
        // Enough for any script worth running; the machine's memory is not what is tested.
        ScriptManager::SetMemoryLimit(uint64_t(64) << 20);
        return true;
    }();
    (void)sReady;
    gSource.Set(data, size);
    if (ScriptManager::CreateState()) {
        ScriptManager::DoLoad(String("fuzz.lua"));
        for (int frame = 0; frame < 3; ++frame) {
            ScriptManager::SetFrameTime(0.25f);
            ScriptManager::Update();
        }
    }
    ScriptManager::Shutdown();
    return 0;
}
