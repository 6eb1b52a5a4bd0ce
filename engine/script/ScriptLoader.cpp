// Script files: the loader every file load of the runtime goes through, the main script, the
// queue of the next main script and the agent set-up callbacks each main script leaves.

#include "script/ScriptManager.h"

#include "foundation/ConsoleLine.h"
#include "foundation/DeferredRemovals.h"
#include "foundation/Heap.h"
#include "foundation/ThreadScratch.h"
#include "meta/Blowfish.h"
#include "script/ScriptSource.h"

#include "os/TextForm.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

String ScriptManager::sQueuedScript;
bool ScriptManager::sbQueuedScriptLoaded = false;
String ScriptManager::sCurrentScriptName;
DCArray<int> ScriptManager::sAgentSetupCallbacks;
ScriptSource* ScriptManager::spScriptSource = nullptr;

namespace {

struct WholeBuffer {
    const char* mpData;
    size_t mSize;
    bool mbGiven;
};

const char* ReadWhole(lua_State*, void* data, size_t* size)
{
    WholeBuffer* buffer = static_cast<WholeBuffer*>(data);
    if (buffer->mbGiven) {
        *size = 0;
        return nullptr;
    }
    buffer->mbGiven = true;
    *size = buffer->mSize;
    return buffer->mpData;
}

// The thread's scratch buffer when the file fits what is left of it, otherwise a heap block.
class LoadBuffer {
public:
    explicit LoadBuffer(uint32_t size)
    {
        if (!TempBufferIsLocked() && size <= TempBufferGetFree())
            mpData = static_cast<char*>(TempBufferLock());
        if (mpData != nullptr) {
            mbScratch = true;
            return;
        }
        mpData = static_cast<char*>(GetHeap().Alloc(size > 0 ? size : 1));
    }
    ~LoadBuffer()
    {
        if (mbScratch)
            TempBufferUnlock();
        else if (mpData != nullptr)
            GetHeap().Free(mpData);
    }
    LoadBuffer(const LoadBuffer&) = delete;
    LoadBuffer& operator=(const LoadBuffer&) = delete;

    char* Data() const { return mpData; }

private:
    char* mpData = nullptr;
    bool mbScratch = false;
};

// The decipher step of enciphered scripts: whole 8-byte blocks under the default key; the tail
// stays as stored.
void Decipher(char* data, uint32_t size)
{
    Blowfish cipher;
    cipher.InitDefaultKey();
    cipher.DecryptBuffer(reinterpret_cast<uint8_t*>(data), size - size % 8);
}

FileSysScriptSource gFileSysSource;

} // namespace

ScriptSource& ScriptManager::GetScriptSource()
{
    return spScriptSource != nullptr ? *spScriptSource : gFileSysSource;
}

bool ScriptManager::ScriptExists(const String& name)
{
    ScriptSource& source = GetScriptSource();
    String enciphered = name;
    enciphered.SetExtension("lenc");
    return source.Exists(enciphered) || source.Exists(name);
}

int ScriptManager::LoadFile(lua_State* L, const char* name)
{
    if (name == nullptr)
        name = "";
    const int chunkNameSlot = lua_gettop(L) + 1;
    lua_pushfstring(L, "@%s", name);

    // The enciphered twin first; then the name itself, so plain scripts load as well.
    String candidates[2] = {String(name), String(name)};
    candidates[0].SetExtension("lenc");
    ScriptSource& source = GetScriptSource();
    void* file = nullptr;
    uint32_t size = 0;
    int opened = -1;
    // What stood at a name and was no file to read says more than the other name's absence.
    String why;
    for (int i = 0; i < 2 && file == nullptr; ++i) {
        errno = 0;
        file = source.Open(candidates[i], size);
        if (file != nullptr)
            opened = i;
        else if (why.Empty())
            why = source.GetOpenFailure();
    }
    if (file == nullptr) {
        lua_pushfstring(L, "cannot read %s: %s", lua_tostring(L, chunkNameSlot) + 1,
                        why.Empty() ? std::strerror(ENOENT) : why.c_str());
        lua_remove(L, chunkNameSlot);
        return LUA_ERRFILE;
    }

    // Only lua_load (which catches its own errors) runs while the buffer is held.
    int status = LUA_ERRFILE;
    // Plain characters: a Lua error may jump past anything that needs destroying.
    char failure[512] = "";
    bool refused = false;
    if (size > kMaxScriptTextBytes) {
        // No game's script is this large; a sparse file would cost seconds and its size in memory.
        std::snprintf(failure, sizeof failure, "a script of %u bytes is larger than the %u bytes a script may hold",
                      unsigned(size), unsigned(kMaxScriptTextBytes));
        source.Close(file);
    } else if (size > GetMemoryLimit()) {
        // Its text alone is more than scripts may hold: refused before a byte is read.
        std::snprintf(failure, sizeof failure, "a script of %u bytes is larger than the scripts' memory",
                      unsigned(size));
        source.Close(file);
    } else {
        LoadBuffer buffer(size);
        if (buffer.Data() == nullptr)
            std::snprintf(failure, sizeof failure, "not enough memory");
        else if (!source.Read(file, buffer.Data(), size))
            std::snprintf(failure, sizeof failure, "%s", source.GetReadFailure(file).c_str());
        source.Close(file);
        if (failure[0] == '\0') {
            if (opened == 0)
                Decipher(buffer.Data(), size);
            // A script's text is taken in every form a text is (a byte-order mark, UTF-16) and
            // refused where it is not UTF-8; a compiled chunk is no text.
            std::string_view text(buffer.Data(), size);
            std::string converted, why;
            if ((text.empty() || text[0] != LUA_SIGNATURE[0]) && !os::DecodeText(text, text, converted, why)) {
                std::snprintf(failure, sizeof failure, "%s", why.c_str());
                refused = true;
            }
            if (failure[0] == '\0') {
                WholeBuffer reader{text.data(), text.size(), false};
                status = lua_load(L, ReadWhole, &reader, lua_tostring(L, chunkNameSlot));
            }
        }
    }
    if (refused)
        lua_pushfstring(L, "%s %s", lua_tostring(L, chunkNameSlot) + 1, failure);
    else if (failure[0] != '\0')
        lua_pushfstring(L, "cannot read %s: %s", lua_tostring(L, chunkNameSlot) + 1, failure);
    lua_remove(L, chunkNameSlot);
    return status;
}

bool ScriptManager::DoLoad(const String& name)
{
    lua_State* L = sState;
    if (L == nullptr) {
        ConsoleLine(0, "ScriptOutput") << "ScriptManager::DoLoad:\"" << name << "\" failed to load.";
        return false;
    }
    // An engine function that raises jumps over its leaving of the removal walk; the depth found
    // here comes back, or every later removal request would wait for good.
    DeferredRemovals::Mend mend;
    const int top = lua_gettop(L);
    // A save taken while the script's own top level runs records the script: starting it again
    // is how that save is restored. A script that fails leaves the name it found, and a file that
    // does not even compile (a dialog, a save) is never recorded.
    const String previousName = sCurrentScriptName;
    int status = LoadFile(L, name.c_str());
    if (status == 0) {
        sCurrentScriptName = name;
        status = lua_pcall(L, 0, LUA_MULTRET, 0);
    }
    if (status != 0) {
        // The message goes to the alert handler that the scripts see as _ALERT.
        PushGlobalRaw(L, "_ALERT");
        if (lua_isfunction(L, -1)) {
            lua_insert(L, -2);
            if (lua_pcall(L, 1, 0, 0) != 0)
                ReportError("_ALERT failed", L, -1);
        } else {
            lua_pop(L, 1);
            ConsoleWriteLine(0, "ScriptError", lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(no message)");
        }
    }
    lua_settop(L, top);

    PushGlobalRaw(L, "OnSetupAgent");
    AddAgentSetupCallback(luaL_ref(L, LUA_REGISTRYINDEX));

    PushGlobalRaw(L, "kzSetErrorOnGlobalCreation");
    if (lua_pcall(L, 0, 0, 0) != 0)
        ReportError("kzSetErrorOnGlobalCreation failed", L, -1);
    lua_settop(L, top);

    if (status != 0) {
        sCurrentScriptName = previousName;
        ConsoleLine(0, "ScriptOutput") << "ScriptManager::DoLoad:\"" << name << "\" failed to load.";
        return false;
    }
    sCurrentScriptName = name;
    return true;
}

void ScriptManager::QueueScript(const String& name, bool loaded)
{
    sQueuedScript = name;
    sbQueuedScriptLoaded = loaded;
}

namespace {

struct CompileCheck {
    const char* mpName;
    int mStatus;
    char mMessage[512];
};

int CompileBody(lua_State* L)
{
    auto* check = static_cast<CompileCheck*>(lua_touserdata(L, 1));
    check->mStatus = ScriptManager::LoadFile(L, check->mpName);
    if (check->mStatus != 0)
        std::snprintf(check->mMessage, sizeof check->mMessage, "%s",
                      lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(no message)");
    return 0;
}

// Whether the script can be read and compiled, tried in the running state and left there: a
// script that cannot take the running one's place must not end it.
bool CompilesInRunningState(lua_State* L, const String& name)
{
    const int top = lua_gettop(L);
    CompileCheck check{name.c_str(), 0, ""};
    if (lua_cpcall(L, CompileBody, &check) != 0) {
        check.mStatus = LUA_ERRMEM;
        std::snprintf(check.mMessage, sizeof check.mMessage, "%s",
                      lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(no message)");
    }
    lua_settop(L, top);
    if (check.mStatus == 0)
        return true;
    ConsoleLine(0, "ScriptError") << "\"" << name << "\" is not started: " << check.mMessage
                                  << "; the running scripts go on.";
    return false;
}

}  // namespace

bool ScriptManager::TakeQueuedScript(String& name)
{
    name = sQueuedScript;
    sQueuedScript.Clear();
    return !name.Empty() && (sState == nullptr || CompilesInRunningState(sState, name));
}

bool ScriptManager::StartInNewState(const String& name) { return CreateState() && DoLoad(name); }

bool ScriptManager::StartQueuedScript(bool* succeeded)
{
    if (sQueuedScript.Empty())
        return false;
    String name;
    const bool ran = TakeQueuedScript(name) && StartInNewState(name);
    if (succeeded != nullptr)
        *succeeded = ran;
    return true;
}

void ScriptManager::AddAgentSetupCallback(int ref)
{
    const int capacity = sAgentSetupCallbacks.mCapacity;
    if (sAgentSetupCallbacks.GetSize() == capacity && !sAgentSetupCallbacks.SetCapacity(capacity + (capacity != 0 ? capacity : 8))) {
        ReleaseRef(ref);
        ConsoleLine(0, "ScriptError") << "Out of memory for agent set-up callbacks";
        return;
    }
    sAgentSetupCallbacks.AppendElement(ref);
}
