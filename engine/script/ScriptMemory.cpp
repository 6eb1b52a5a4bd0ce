// The runtime's allocator over the script heap and the engine heap, and the collector control.

#include "script/ScriptManager.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "foundation/Timer.h"
#include "meta/ScriptEnum.h"
#include "script/ScriptHeap.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include "lua.h"
}

namespace {

// Requests below this are tried in the script heap first; larger arrays and buffers stay out of it.
constexpr size_t kSmallBlockLimit = 4096;

struct GarbageCollectionReport {
    int mReports = 0;
    int mTotalFreed = 0;
    float mAccumulatedTime = 0.0f;
    uint64_t mPreviousTicks = 0;
};
GarbageCollectionReport gReport;

// What scripts made outside the runtime: engine objects and enumeration types.
uint64_t HeldOutside()
{
    return ScriptManager::GetEngineObjectBytes() + ScriptEnum::GetMadeBytes();
}

void* EngineHeapAlloc(size_t size)
{
    return size <= 0xFFFFFFFFu ? GetHeap().Alloc(uint32_t(size)) : nullptr;
}

} // namespace

uint64_t ScriptManager::sMemoryLimit = ScriptManager::kDefaultMemoryLimit;
uint64_t ScriptManager::sScriptBytes = 0;

void* ScriptManager::LuaAlloc(void* ud, void* block, size_t oldSize, size_t newSize)
{
    if (newSize == 0) {
        LuaFree(block);
        sScriptBytes -= oldSize;
        return nullptr;
    }
    // A script that fills tables without end would otherwise take the machine's memory. Only
    // growth is refused: the runtime takes a failed shrink for a fault of its own.
    if (ud != nullptr && newSize > oldSize &&
        (newSize > kMaxBlockBytes ||
         newSize - oldSize > sMemoryLimit - std::min(sScriptBytes + HeldOutside(), sMemoryLimit)))
        return nullptr;
    // A new block, the runtime's most frequent request, goes straight to the script heap's lists.
    void* result;
    if (block == nullptr) {
        result = newSize < kSmallBlockLimit ? GetScriptHeap().Allocate(newSize) : nullptr;
        if (result == nullptr)
            result = EngineHeapAlloc(newSize);
    } else {
        result = LuaRealloc(block, oldSize, newSize);
    }
    if (result != nullptr)
        sScriptBytes = sScriptBytes - oldSize + newSize;
    return result;
}

bool ScriptManager::HasRoomForEngineObject(uint64_t bytes, bool& reported)
{
    const uint64_t held = sScriptBytes + HeldOutside();
    const bool room = held <= sMemoryLimit && bytes <= sMemoryLimit - held;
    reported = !room && !sbEngineObjectRefused;
    sbEngineObjectRefused = !room;
    return room;
}

void* ScriptManager::LuaRealloc(void* block, size_t oldSize, size_t newSize)
{
    if (oldSize == newSize && block != nullptr)
        return block;
    ScriptHeap& heap = GetScriptHeap();
    // A block that started on the engine heap stays there.
    if (block != nullptr && !heap.Contains(block))
        return newSize <= 0xFFFFFFFFu ? GetHeap().Realloc(block, uint32_t(newSize)) : nullptr;
    if (newSize < kSmallBlockLimit) {
        if (void* resized = heap.Reallocate(block, newSize))
            return resized;
    }
    // Large, or a small one the pool cannot serve: the engine heap. The old block may be larger
    // than the new one (a shrink the pool could not make), so copy only what fits.
    void* moved = EngineHeapAlloc(newSize);
    if (moved != nullptr && block != nullptr) {
        const size_t usable = ScriptHeap::UsableSize(block);
        std::memcpy(moved, block, usable < newSize ? usable : newSize);
        heap.Free(block);
    }
    return moved;
}

void ScriptManager::LuaFree(void* block)
{
    if (block == nullptr)
        return;
    ScriptHeap& heap = GetScriptHeap();
    if (heap.Contains(block))
        heap.Free(block);
    else
        GetHeap().Free(block);
}

void ScriptManager::SetCollectorThreshold(int kilobytes)
{
    if (sState == nullptr)
        return;
    // The runtime's collector paces itself between collections; a threshold at or below what the
    // scripts hold means a full collection now, and anything above leaves the pacing alone. As
    // after any collection, the bar then rises to twice what survived: scripts that keep more
    // than the threshold alive would otherwise be collected in full before every thread resume.
    static int sSurvivedKB = 0;
    const int held = lua_gc(sState, LUA_GCCOUNT, 0);
    if (kilobytes > 0 && held < kilobytes)
        sSurvivedKB = 0;
    if (kilobytes <= 0 || (held >= kilobytes && held >= 2 * sSurvivedKB)) {
        lua_gc(sState, LUA_GCCOLLECT, 0);
        sSurvivedKB = lua_gc(sState, LUA_GCCOUNT, 0);
    }
}

void ScriptManager::CollectGarbage(bool full)
{
    SetCollectorThreshold(full ? 0 : kCollectorThresholdKB);
}

void ScriptManager::ReportGarbageCollection(int objectsFreed)
{
    gReport.mReports += 1;
    gReport.mTotalFreed += objectsFreed;
    const uint64_t now = Timer::ReadCycleCounter();
    const float sinceLast = gReport.mPreviousTicks != 0 ? float(Timer::ElapsedSeconds(gReport.mPreviousTicks)) : 0.0f;
    gReport.mPreviousTicks = now;
    gReport.mAccumulatedTime += sinceLast;
    const float averageFreed = float(gReport.mTotalFreed) / float(gReport.mReports);
    const float averageTime = gReport.mAccumulatedTime / float(gReport.mReports);
    ConsoleLine(0, nullptr) << "Script GC: num objs freed: " << objectsFreed << " (avg: " << double(averageFreed)
                            << "), time since last: " << double(sinceLast) << " (avg: " << double(averageTime) << ")";
}

void ScriptManager::ResetGarbageCollectionReport()
{
    gReport = GarbageCollectionReport();
}

uint32_t ScriptManager::GetScriptHeapUsed()
{
    return GetScriptHeap().GetUsed();
}

uint32_t ScriptManager::GetScriptHeapSize()
{
    return GetScriptHeap().GetSize();
}
