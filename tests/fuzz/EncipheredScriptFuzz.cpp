// Arbitrary bytes as a game's enciphered main script ("lenc"): deciphered by the loader (whole
// 8-byte blocks under the default key, the tail as stored) and run in a fresh script state, then a
// few script frames. A script error is an answer; a crash, a sanitizer report or an engine that
// ends the process is a fault.
#include "foundation/DebugOutput.h"
#include "foundation/ThreadScratch.h"
#include "script/ScriptManager.h"
#include "script/ScriptSource.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Serves the input as the enciphered twin of the one script the harness loads.
class EncipheredSource : public ScriptSource {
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
    bool Exists(const String& name) override { return name == "fuzz.lenc" && mSize <= 0xFFFFFFFFu; }

private:
    const uint8_t* mpData = nullptr;
    size_t mSize = 0;
};

EncipheredSource gSource;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool sReady = [] {
        DebugOutputSetEcho(false);
        TempBufferGetCurrent();  // sleeps and yields suspend, as in the game
        ScriptManager::SetScriptSource(&gSource);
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
