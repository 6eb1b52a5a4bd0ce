// The script heap under the runtime's allocator: small blocks in the pool, large ones and
// overflow on the engine heap, 8-byte alignment, the used and peak counts, and collections.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "ScriptThreadEnv.h"
#include "foundation/Tlsf.h"
#include "script/ScriptHeap.h"

namespace {

ScriptHeap& Pool()
{
    ScriptHeap& heap = GetScriptHeap();
    EXPECT_TRUE(heap.Create());
    return heap;
}

void* Grow(void* block, size_t oldSize, size_t newSize)
{
    return ScriptManager::LuaRealloc(block, oldSize, newSize);
}

void Fill(void* block, size_t size, uint8_t seed)
{
    for (size_t i = 0; i < size; ++i)
        static_cast<uint8_t*>(block)[i] = uint8_t(seed + i * 7);
}

bool Holds(const void* block, size_t size, uint8_t seed)
{
    for (size_t i = 0; i < size; ++i)
        if (static_cast<const uint8_t*>(block)[i] != uint8_t(seed + i * 7))
            return false;
    return true;
}

// Takes 4000-byte, then 64-byte pool blocks until the pool refuses them; the blocks are given
// back by Release.
struct PoolFiller {
    std::vector<void*> mBlocks;
    void FillUp()
    {
        for (size_t size : {4000, 64}) {
            for (;;) {
                void* b = Grow(nullptr, 0, size);
                mBlocks.push_back(b);
                if (!GetScriptHeap().Contains(b))
                    break;
            }
        }
    }
    void Release()
    {
        for (void* b : mBlocks)
            ScriptManager::LuaFree(b);
        mBlocks.clear();
    }
    ~PoolFiller() { Release(); }
};

TEST(ScriptMemory, BlocksStayAlignedAndCountedThroughRandomUse)
{
    ScriptHeap& heap = Pool();
    const uint32_t baseline = heap.GetUsed();
    std::mt19937 rng(12345);
    std::map<void*, size_t> live;  // block -> size asked
    uint32_t lastPeak = heap.GetPeak();
    for (int step = 0; step < 20000; ++step) {
        const int action = int(rng() % 3);
        if (action == 0 || live.empty()) {
            const size_t size = 1 + rng() % 600;
            void* b = ScriptManager::LuaAlloc(nullptr, nullptr, 0, size);
            ASSERT_NE(b, nullptr);
            live[b] = size;
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            if (action == 1) {
                ScriptManager::LuaAlloc(nullptr, it->first, it->second, 0);
                live.erase(it);
            } else {
                const size_t size = 1 + rng() % 1200;
                void* b = ScriptManager::LuaAlloc(nullptr, it->first, it->second, size);
                ASSERT_NE(b, nullptr);
                live.erase(it);
                live[b] = size;
            }
        }
        ASSERT_GE(heap.GetPeak(), lastPeak);
        lastPeak = heap.GetPeak();
    }
    uint32_t usable = 0;
    for (const auto& [block, size] : live) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u) << "block of " << size;
        EXPECT_TRUE(heap.Contains(block));
        EXPECT_GE(tlsf_block_size(block), size);
        usable += uint32_t(tlsf_block_size(block));
    }
    EXPECT_EQ(heap.GetUsed() - baseline, usable);
    for (const auto& [block, size] : live)
        ScriptManager::LuaFree(block);
    EXPECT_EQ(heap.GetUsed(), baseline);
}

TEST(ScriptMemory, GrowingPastTheSmallLimitMovesToTheEngineHeapForGood)
{
    ScriptHeap& heap = Pool();
    const uint32_t baseline = heap.GetUsed();
    void* b = Grow(nullptr, 0, 100);
    ASSERT_TRUE(heap.Contains(b));
    Fill(b, 100, 3);

    b = Grow(b, 100, 5000);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(heap.Contains(b));
    EXPECT_TRUE(Holds(b, 100, 3));
    EXPECT_EQ(heap.GetUsed(), baseline);

    b = Grow(b, 5000, 9000);
    EXPECT_FALSE(heap.Contains(b));
    b = Grow(b, 9000, 64);  // shrunk below the limit, still not moved back
    EXPECT_FALSE(heap.Contains(b));
    EXPECT_TRUE(Holds(b, 64, 3));
    ScriptManager::LuaFree(b);
    EXPECT_EQ(heap.GetUsed(), baseline);
}

TEST(ScriptMemory, AFullPoolSendsSmallBlocksToTheEngineHeap)
{
    ScriptHeap& heap = Pool();
    const uint32_t baseline = heap.GetUsed();
    // Two neighbours taken first, so that the first cannot shrink in place later.
    void* a = Grow(nullptr, 0, 3000);
    void* neighbour = Grow(nullptr, 0, 3000);
    ASSERT_TRUE(heap.Contains(a));
    Fill(a, 3000, 9);
    PoolFiller filler;
    filler.FillUp();
    EXPECT_GT(heap.GetUsed(), heap.GetSize() - 12000);

    void* small = Grow(nullptr, 0, 64);
    ASSERT_NE(small, nullptr);
    EXPECT_FALSE(heap.Contains(small));
    const uint32_t used = heap.GetUsed();
    ScriptManager::LuaFree(small);  // back to the engine heap: the pool's count is untouched
    EXPECT_EQ(heap.GetUsed(), used);

    // A shrink the full pool cannot make moves the block out with only what fits copied.
    void* shrunk = Grow(a, 3000, 2000);
    ASSERT_NE(shrunk, nullptr);
    EXPECT_FALSE(heap.Contains(shrunk));
    EXPECT_TRUE(Holds(shrunk, 2000, 9));
    ScriptManager::LuaFree(shrunk);
    ScriptManager::LuaFree(neighbour);
    filler.Release();
    EXPECT_EQ(heap.GetUsed(), baseline);
}

// A full pool refuses at once what it refused before, but only until something goes back to it:
// a freed block, or blocks waiting in a list.
TEST(ScriptMemory, AFullPoolServesAgainWhateverGoesBackToIt)
{
    ScriptHeap& heap = Pool();
    const uint32_t baseline = heap.GetUsed();
    std::vector<void*> held;
    auto fill = [&] {
        for (size_t size : {4000, 64, 8})
            while (void* b = heap.Allocate(size))
                held.push_back(b);
    };
    auto release = [&](void* block) {
        held.erase(std::find(held.begin(), held.end(), block));
        heap.Free(block);
    };
    fill();
    for (int round = 0; round < 3; ++round)
        for (size_t size : {8, 64, 200, 1000})
            EXPECT_EQ(heap.Allocate(size), nullptr) << size;

    // A large block freed goes straight back to the pool.
    ASSERT_EQ(ScriptHeap::UsableSize(held.front()), 4004u);
    release(held.front());
    void* large = heap.Allocate(1000);
    EXPECT_TRUE(heap.Contains(large));
    fill();
    EXPECT_EQ(heap.Allocate(1000), nullptr);

    // Two neighbouring small blocks wait in their list; a request of another size takes them back.
    void* first = nullptr;
    for (size_t i = 0; i + 1 < held.size() && first == nullptr; ++i)
        if (ScriptHeap::UsableSize(held[i]) == 68 && static_cast<char*>(held[i + 1]) - static_cast<char*>(held[i]) == 72)
            first = held[i];
    ASSERT_NE(first, nullptr);
    void* second = static_cast<char*>(first) + 72;
    EXPECT_EQ(heap.Allocate(120), nullptr);
    release(first);
    release(second);
    void* merged = heap.Allocate(120);
    EXPECT_EQ(merged, first);
    held.push_back(merged);
    fill();
    EXPECT_EQ(heap.Allocate(120), nullptr);

    for (void* b : held)
        heap.Free(b);
    heap.Free(large);
    heap.ReleaseWaiting();
    EXPECT_EQ(heap.GetUsed(), baseline);
}

TEST(ScriptMemory, AFreedSmallBlockServesTheNextRequestOfItsSize)
{
    ScriptHeap& heap = Pool();
    const uint32_t baseline = heap.GetUsed();
    void* table = Grow(nullptr, 0, 40);
    void* other = Grow(nullptr, 0, 100);
    const uint32_t used = heap.GetUsed();
    // At least 44 usable bytes (40 are kept as 44), more where the pool had no use for the rest.
    const uint32_t usable = uint32_t(tlsf_block_size(table));
    ScriptManager::LuaFree(table);
    EXPECT_EQ(heap.GetUsed(), used - usable);
    // A request of the same size takes the same block; another size does not.
    void* again = Grow(nullptr, 0, usable - 3);
    EXPECT_EQ(again, table);
    EXPECT_EQ(heap.GetUsed(), used);
    void* larger = Grow(nullptr, 0, usable + 4);
    EXPECT_NE(larger, table);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(larger) % 8, 0u);
    for (void* b : {again, other, larger})
        ScriptManager::LuaFree(b);
    EXPECT_EQ(heap.GetUsed(), baseline);
}

// A collection frees thousands of blocks of the runtime's few sizes at once, and the calls after it
// ask for as many again: every freed block serves a request of its size.
TEST(ScriptMemory, ThousandsOfFreedSmallBlocksServeTheNextThousandsOfRequests)
{
    ScriptHeap& heap = Pool();
    const uint32_t baseline = heap.GetUsed();
    std::vector<void*> blocks;
    for (int i = 0; i < 5000; ++i)
        blocks.push_back(Grow(nullptr, 0, 40));
    for (void* b : blocks)
        ASSERT_TRUE(heap.Contains(b));
    for (void* b : blocks)
        ScriptManager::LuaFree(b);
    EXPECT_EQ(heap.GetUsed(), baseline);
    std::vector<void*> again;
    for (int i = 0; i < 5000; ++i)
        again.push_back(Grow(nullptr, 0, 40));
    std::sort(blocks.begin(), blocks.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, blocks);
    for (void* b : again)
        ScriptManager::LuaFree(b);
    heap.ReleaseWaiting();
    EXPECT_EQ(heap.GetUsed(), baseline);
}

TEST(ScriptMemory, APoolFullOfFreedSmallBlocksTakesThemBackForOtherSizes)
{
    ScriptHeap& heap = Pool();
    const uint32_t baseline = heap.GetUsed();
    // The whole pool in 64-byte blocks, all but one freed: they wait for requests of their size.
    std::vector<void*> blocks;
    for (;;) {
        void* b = Grow(nullptr, 0, 64);
        if (!heap.Contains(b)) {
            ScriptManager::LuaFree(b);
            break;
        }
        blocks.push_back(b);
    }
    ASSERT_GT(blocks.size(), ScriptHeap::kSize / 100);
    void* kept = blocks[blocks.size() / 2];
    Fill(kept, 64, 3);
    for (void* b : blocks)
        if (b != kept)
            ScriptManager::LuaFree(b);
    // Grown, a block moves within the pool, which merges what waited; larger blocks and small
    // ones of other sizes come from the pool too.
    void* grown = Grow(kept, 64, 3000);
    EXPECT_TRUE(heap.Contains(grown));
    EXPECT_TRUE(Holds(grown, 64, 3));
    void* large = Grow(nullptr, 0, 4000);
    void* small = Grow(nullptr, 0, 24);
    EXPECT_TRUE(heap.Contains(large));
    EXPECT_TRUE(heap.Contains(small));
    for (void* b : {grown, large, small})
        ScriptManager::LuaFree(b);
    EXPECT_EQ(heap.GetUsed(), baseline);
}

using ScriptStateMemory = scripttest::ScriptEnv;

TEST_F(ScriptStateMemory, AClosedStateGivesEveryBlockBack)
{
    const uint32_t baseline = ScriptManager::GetScriptHeapUsed();
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(ScriptManager::CreateState());
        EXPECT_GT(ScriptManager::GetScriptHeapUsed(), baseline);
        EXPECT_EQ(Run("local t = {} for i = 1, 2000 do t[i] = {i, tostring(i)} end big = t"), "");
        ScriptManager::Shutdown();
        EXPECT_EQ(ScriptManager::GetScriptHeapUsed(), baseline) << "round " << round;
    }
    EXPECT_EQ(ScriptManager::GetScriptHeapSize(), ScriptHeap::kSize);
}

TEST_F(ScriptStateMemory, CollectionsFreeGarbageOnlyWhenAsked)
{
    ScriptManager::CollectGarbage(true);  // no state: nothing to do
    ASSERT_TRUE(ScriptManager::CreateState());
    lua_State* L = ScriptManager::GetLuaState();
    lua_gc(L, LUA_GCSTOP, 0);
    ASSERT_EQ(Run("for i = 1, 300 do local t = {string.rep('x', i)} end"), "");
    const int before = lua_gc(L, LUA_GCCOUNT, 0);
    ScriptManager::CollectGarbage(false);  // far below the threshold: nothing collected
    EXPECT_EQ(lua_gc(L, LUA_GCCOUNT, 0), before);
    ScriptManager::CollectGarbage(true);
    EXPECT_LT(lua_gc(L, LUA_GCCOUNT, 0), before);
}

using ScriptMemoryLimit = scripttest::ScriptThreadEnv;

TEST_F(ScriptMemoryLimit, AScriptThatGrowsPastTheLimitGetsTheRuntimesMemoryError)
{
    ScriptManager::SetMemoryLimit(uint64_t(24) << 20);
    ASSERT_TRUE(ScriptManager::CreateState());
    const char* const fillers[] = {
        "local function fill(t) for i = 1, 1000 do t[#t + 1] = {i, i, i} end end\n"
        "kept = {} while true do fill(kept) end",
        "kept = string.rep('x', 100 * 1024 * 1024)",
        "local s = 'x' while true do s = s .. s end",
    };
    lua_State* L = ScriptManager::GetLuaState();
    for (const char* filler : fillers) {
        EXPECT_NE(Run(filler).find("not enough memory"), std::string::npos) << filler;
        EXPECT_LE(ScriptManager::GetScriptBytes(), ScriptManager::GetMemoryLimit());
        // What was kept stays, so scripts get nothing more; the engine's own calls outside every
        // script still get their memory.
        if (filler == fillers[0]) {
            EXPECT_NE(Run("ok = 1").find("not enough memory"), std::string::npos);
        }
        const int top = lua_gettop(L);
        ScriptManager::PushSymbol(L, Symbol("after"));
        EXPECT_EQ(lua_gettop(L), top + 1);
        lua_settop(L, top);
        lua_pushnil(L);
        lua_setglobal(L, "kept");
        ScriptManager::CollectGarbage(true);
        EXPECT_EQ(Run("ok = 1"), "") << filler;
    }

    // In a thread the error ends the thread, reported once; the frames go on.
    mCapture.Clear();
    ASSERT_EQ(Run("local function add(t, i) t[#t + 1] = {i} end\n"
                  "ThreadStart(function() local t = {} while true do for i = 1, 20000 do add(t, i) end Yield() end end)"),
              "");
    for (int i = 0; i < 200 && ThreadCount() > 0; ++i)
        Frame();
    EXPECT_EQ(ThreadCount(), 0);
    const scripttest::Lines errors = LinesOn("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("not enough memory"), std::string::npos) << errors[0];
    ScriptManager::SetMemoryLimit(ScriptManager::kDefaultMemoryLimit);
}

// string.rep asks for its whole result before it copies anything: one past the scripts' memory,
// or past the largest block, fails at once with the memory error, and one within them costs two
// large requests (the block it is made in, and the string), not one for every piece a buffer
// would have made.
TEST_F(ScriptMemoryLimit, StringRepeatAsksForItsWholeResultAtOnce)
{
    ScriptManager::SetMemoryLimit(uint64_t(24) << 20);
    ASSERT_TRUE(ScriptManager::CreateState());
    lua_State* L = ScriptManager::GetLuaState();
    struct Counting {
        lua_Alloc alloc = nullptr;
        void* ud = nullptr;
        int large = 0;
    };
    static Counting counting;
    counting = Counting();
    counting.alloc = lua_getallocf(L, &counting.ud);
    // The runtime asks again without user data where nothing would catch the error: passed on.
    lua_setallocf(
        L,
        [](void* ud, void* block, size_t oldSize, size_t newSize) -> void* {
            if (newSize > oldSize && newSize >= 64 * 1024)
                ++counting.large;
            return counting.alloc(ud != nullptr ? counting.ud : nullptr, block, oldSize, newSize);
        },
        &counting);

    EXPECT_EQ(Run("made = string.rep('ab', 2 * 1024 * 1024)"), "");
    EXPECT_LE(counting.large, 2);
    EXPECT_EQ(Run("result = table.concat({#made, made:sub(-3), string.rep('xyz', 3), string.rep('x', 0),\n"
                  "                       string.rep('', 1e9), string.rep('x', -2)}, ',')"),
              "");
    EXPECT_EQ(Global("result"), "4194304,bab,xyzxyzxyz,,,");
    counting.large = 0;
    EXPECT_NE(Run("made = nil kept = string.rep('x', 1e8)").find("not enough memory"), std::string::npos);
    EXPECT_LE(counting.large, 1);

    // Within the scripts' memory, a block past the largest one is refused as well.
    ScriptManager::SetMemoryLimit(ScriptManager::kDefaultMemoryLimit);
    counting.large = 0;
    EXPECT_NE(Run("kept = string.rep('x', 1e8)").find("not enough memory"), std::string::npos);
    EXPECT_LE(counting.large, 1);
    lua_setallocf(L, counting.alloc, counting.ud);
}

TEST_F(ScriptMemoryLimit, AFinaliserThatRaisesOutsideEveryScriptDoesNotEndTheProcess)
{
    // The frame's collection runs outside every protected call: these errors have nowhere to go.
    // (The scripts' error() only reports; indexing nil raises.)
    ASSERT_EQ(Run("for i = 1, 3 do\n"
                  "  local p = newproxy(true)\n"
                  "  getmetatable(p).__gc = function() finalised = (finalised or 0) + 1 local t = nil t.x = 1 end\n"
                  "end\n"
                  "local q = newproxy(true) getmetatable(q).__gc = function() while true do end end"),
              "");
    ScriptManager::CollectGarbage(true);
    Frame();
    EXPECT_EQ(Global("finalised"), "3");
    EXPECT_EQ(Run("after = 1"), "");
    // Inside a script's own protected call the error still reaches the script, as it always did.
    EXPECT_NE(Run("(function() local p = newproxy(true) getmetatable(p).__gc = function() local t = nil t.x = 1 end end)()\n"
                  "collectgarbage()")
                  .find("attempt to index"),
              std::string::npos);
}

TEST(ScriptMemory, TheCollectionReportKeepsRunningAverages)
{
    ConsoleCapture capture;
    ScriptManager::ResetGarbageCollectionReport();
    ScriptManager::ReportGarbageCollection(10);
    ScriptManager::ReportGarbageCollection(20);
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].channel, "");
    EXPECT_EQ(lines[0].text.rfind("Script GC: num objs freed: 10 (avg: 10), time since last: 0 (avg: 0)", 0), 0u)
        << lines[0].text;
    EXPECT_EQ(lines[1].text.rfind("Script GC: num objs freed: 20 (avg: 15), time since last: ", 0), 0u) << lines[1].text;
    ScriptManager::ResetGarbageCollectionReport();
}

} // namespace
