// Path search and position checks on walk-box grids of unit quads.
//   BM_FindPath: `WalkBoxes::FindPath` between fixed pairs of points across a 50 x 50 grid (5,000
//     triangles), against BM_TextbookAStar: A* over the same triangle adjacency (best cost per
//     triangle, a closed set, a binary heap) with the same entry-point rule, which also finds the
//     start and end triangles by the same scan and lists the route's corners. Before timing both
//     are checked to find routes of the same length.
//   BM_ValidatePositionScript: 10,000 "WalkBoxesValidatePosition" calls from a script (100 blocks
//     of 100 positions) on a 40 x 25 grid (2,000 triangles) held by the object cache, against
//     `WalkBoxes::FindTri` from C++ on the same positions (one registered call that runs them all).
//     Reference and call take turns inside every iteration, each timed on its own (counters ref_ms,
//     call_ms, ratio).

#include "foundation/ConsoleCapture.h"
#include "foundation/ThreadScratch.h"
#include "meta/MetaTypeRegistration.h"
#include "navigation/Path.h"
#include "navigation/WalkBoxes.h"
#include "resources/HandleBase.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

#include "ScriptLoopTurns.h"

#include <benchmark/benchmark.h>

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

#include <cmath>
#include <cstdio>
#include <queue>
#include <string>
#include <vector>

namespace {

WalkBoxes* NewGrid(int columns, int rows)
{
    auto* boxes = static_cast<WalkBoxes*>(GetMetaClassDescription<WalkBoxes>()->New());
    for (int z = 0; z <= rows; ++z)
        for (int x = 0; x <= columns; ++x) {
            WalkBoxes::Vert vert;
            vert.mPos = Vector3(float(x), 0.0f, float(z));
            boxes->mVerts.AppendElement(vert);
        }
    const auto at = [columns](int x, int z) { return z * (columns + 1) + x; };
    for (int z = 0; z < rows; ++z)
        for (int x = 0; x < columns; ++x)
            boxes->mQuads.AppendElement(
                WalkBoxes::Quad{SArray<int32_t, 4>{{at(x, z), at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)}}});
    boxes->ConvertQuads();
    boxes->Update();
    return boxes;
}

// ---- Path search ----

struct Pair {
    Vector3 mStart;
    Vector3 mEnd;
};
const Pair kPairs[] = {
    {{0.3f, 0.0f, 0.2f}, {49.6f, 0.0f, 49.7f}},
    {{0.5f, 0.0f, 49.5f}, {49.5f, 0.0f, 0.5f}},
    {{25.2f, 0.0f, 0.4f}, {24.8f, 0.0f, 49.6f}},
    {{10.1f, 0.0f, 30.3f}, {40.7f, 0.0f, 12.9f}},
};

WalkBoxes& PathGrid()
{
    static WalkBoxes* sGrid = NewGrid(50, 50);
    return *sGrid;
}

// A* as a textbook gives it: open heap keyed by cost plus estimate, the best known cost per
// triangle, each triangle closed once it is expanded. Corners come from the same entry rule.
bool TextbookAStar(const WalkBoxes& boxes, const Vector3& start, const Vector3& end, std::vector<Vector3>& corners)
{
    corners.clear();
    const int startTri = boxes.FindTri(start);
    const int endTri = boxes.FindTri(end);
    if (startTri < 0 || endTri < 0)
        return false;
    const int count = boxes.mTris.GetSize();
    struct Node {
        float mCost = INFINITY;
        int mParent = -1;
        Vector3 mEntry;
        bool mbClosed = false;
    };
    std::vector<Node> nodes(static_cast<size_t>(count));
    struct Open {
        float mSum;
        int mTri;
        bool operator<(const Open& o) const { return mSum > o.mSum; }
    };
    std::priority_queue<Open> open;
    nodes[size_t(startTri)].mCost = 0.0f;
    nodes[size_t(startTri)].mEntry = start;
    open.push(Open{Distance(start, end), startTri});
    while (!open.empty()) {
        const int tri = open.top().mTri;
        open.pop();
        Node& node = nodes[size_t(tri)];
        if (node.mbClosed)
            continue;
        node.mbClosed = true;
        if (tri == endTri)
            break;
        for (int k = 0; k < 3; ++k) {
            const WalkBoxes::Edge& edge = boxes.mTris[tri].mEdgeInfo[k];
            if ((edge.mRuntimeWord & WalkBoxes::kEdgeHasNeighbour) == 0)
                continue;
            const int next = edge.mEdgeDest;
            if (nodes[size_t(next)].mbClosed || (boxes.mTris[next].mFlags.mFlags & WalkBoxes::kTriExcluded) != 0)
                continue;
            const Vector3 entry = boxes.GetEdgeEntryPoint(tri, k, 0.0f, node.mEntry, end);
            const float cost = node.mCost + Distance(node.mEntry, entry);
            if (cost >= nodes[size_t(next)].mCost)
                continue;
            nodes[size_t(next)].mCost = cost;
            nodes[size_t(next)].mParent = tri;
            nodes[size_t(next)].mEntry = entry;
            open.push(Open{cost + Distance(entry, end), next});
        }
    }
    if (!nodes[size_t(endTri)].mbClosed)
        return false;
    corners.push_back(end);
    for (int tri = endTri; tri >= 0; tri = nodes[size_t(tri)].mParent)
        corners.push_back(nodes[size_t(tri)].mEntry);
    return true;
}

float CornersLength(const std::vector<Vector3>& corners)
{
    float length = 0.0f;
    for (size_t i = 1; i < corners.size(); ++i)
        length += Distance(corners[i - 1], corners[i]);
    return length;
}

bool PathsAgree()
{
    ConsoleCapture quiet;
    for (const Pair& pair : kPairs) {
        Path path;
        std::vector<Vector3> corners;
        if (!PathGrid().FindPath(pair.mStart, pair.mEnd, 0.0f, path, false) ||
            !TextbookAStar(PathGrid(), pair.mStart, pair.mEnd, corners))
            return false;
        if (std::fabs(path.GetLength() - CornersLength(corners)) > 0.05f * CornersLength(corners)) {
            std::fprintf(stderr, "routes differ: %f against %f\n", path.GetLength(), CornersLength(corners));
            return false;
        }
    }
    return true;
}

void BM_FindPath(benchmark::State& state)
{
    static const bool sAgree = PathsAgree();
    if (!sAgree) {
        state.SkipWithError("the two searches disagree");
        return;
    }
    Path path;
    for (auto _ : state)
        for (const Pair& pair : kPairs) {
            benchmark::DoNotOptimize(PathGrid().FindPath(pair.mStart, pair.mEnd, 0.0f, path, false));
            benchmark::DoNotOptimize(path.mpFirst);
        }
}
BENCHMARK(BM_FindPath)->Unit(benchmark::kMicrosecond);

void BM_TextbookAStar(benchmark::State& state)
{
    std::vector<Vector3> corners;
    for (auto _ : state)
        for (const Pair& pair : kPairs) {
            benchmark::DoNotOptimize(TextbookAStar(PathGrid(), pair.mStart, pair.mEnd, corners));
            benchmark::DoNotOptimize(corners.data());
        }
}
BENCHMARK(BM_TextbookAStar)->Unit(benchmark::kMicrosecond);

// ---- Position checks from a script ----

constexpr int kColumns = 40;
constexpr int kRows = 25;
constexpr int kPositions = 100;

// 100 positions spread over the floor and a little beyond it; the same in both loops.
Vector3 PositionAt(int i)
{
    const float x = std::fmod(float(i) * 7.37f, float(kColumns) + 2.0f) - 1.0f;
    const float z = std::fmod(float(i) * 3.91f, float(kRows) + 2.0f) - 1.0f;
    return Vector3(x, 0.0f, z);
}

std::string ValidateLoops()
{
    std::string chunk = "positions = {}\n";
    for (int i = 0; i < kPositions; ++i) {
        const Vector3 p = PositionAt(i);
        char line[128];
        std::snprintf(line, sizeof line, "positions[%d] = {x = %.9g, y = 0, z = %.9g}\n", i + 1, double(p.x),
                      double(p.z));
        chunk += line;
    }
    chunk += "local function block() for i = 1, 100 do WalkBoxesValidatePosition('floor.wbox', positions[i]) end end\n"
             "function ValidateLoop() for b = 1, 100 do block() end end\n";
    return chunk;
}

WalkBoxes* gpFloor = nullptr;
std::vector<Vector3> gPositions;

// The reference, from C++: the same 10,000 checks through FindTri, called once from the script.
int luaBenchFindTriLoop(lua_State* L)
{
    lua_settop(L, 0);
    int found = 0;
    for (int b = 0; b < 100; ++b)
        for (const Vector3& p : gPositions) {
            const int tri = gpFloor->FindTri(p);
            found += tri >= 0 && !gpFloor->mTris[tri].mFlags.Test(WalkBoxes::kTriDisabled) ? 1 : 0;
        }
    benchmark::DoNotOptimize(found);
    return 0;
}
ScriptFunctionGroup gGroup;
ScriptRegistration gFindTriLoop(gGroup, luaBenchFindTriLoop, "BenchFindTriLoop");

// The floor held by the object cache as "floor.wbox", then the script state with the loops.
struct ScriptEnv {
    ObjCacheMgr mCache;
    bool mbCached = [this] {
        Meta::InitializeTypes();
        TempBufferGetCurrent();
        gpFloor = NewGrid(kColumns, kRows);
        for (int i = 0; i < kPositions; ++i)
            gPositions.push_back(PositionAt(i));
        Handle<WalkBoxes> handle(mCache.AddCachedObject<WalkBoxes>(String("floor.wbox"), gpFloor));
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
        return true;
    }();
    scriptloop::ChunkState mState{ValidateLoops().c_str()};
};

ScriptEnv& TheScriptEnv()
{
    static ScriptEnv sEnv;
    return sEnv;
}

void BM_ValidatePositionScript(benchmark::State& state)
{
    if (!TheScriptEnv().mState.mbReady) {
        state.SkipWithError("no script state");
        return;
    }
    scriptloop::Compare(state, {"call_ms", "ValidateLoop", nullptr}, {{"ref_ms", "BenchFindTriLoop", nullptr}});
}
BENCHMARK(BM_ValidatePositionScript)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
