// Walk boxes: rebuilding a 2,000-triangle grid (normals, neighbours, shrinking corners) against a
// reference that builds only the neighbours through a hash map of edges; and loading a 1,000-quad
// file (read, quads turned into triangles, one rebuild) against that one rebuild alone. Before
// timing, the rebuild's neighbours are checked against the plain scan of every edge against every
// edge of every other triangle (last match wins), and the loaded data against rebuilding after
// each added triangle.
#include "BenchFolder.h"
#include "BenchStreams.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "navigation/WalkBoxes.h"
#include "meta/FileMemory.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kColumns = 40;
constexpr int kRows = 25;  // 1,000 quads, 2,000 triangles

using Bytes = std::vector<uint8_t>;

// A grid of unit quads as a tool stores it: vertices and quads, nothing derived.
WalkBoxes StoredGrid()
{
    WalkBoxes boxes;
    boxes.mName = String("grid.wbox");
    for (int z = 0; z <= kRows; ++z)
        for (int x = 0; x <= kColumns; ++x) {
            WalkBoxes::Vert vert;
            vert.mPos = Vector3(float(x), 0.0f, float(z));
            boxes.mVerts.AppendElement(vert);
        }
    const auto at = [](int x, int z) { return z * (kColumns + 1) + x; };
    for (int z = 0; z < kRows; ++z)
        for (int x = 0; x < kColumns; ++x)
            boxes.mQuads.AppendElement(
                WalkBoxes::Quad{SArray<int32_t, 4>{{at(x, z), at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)}}});
    return boxes;
}

WalkBoxes LoadedGrid()
{
    WalkBoxes boxes = StoredGrid();
    boxes.ConvertQuads();
    boxes.Update();
    return boxes;
}

struct Neighbour {
    int mTri;
    int mEdge;
};

// The plain scan: every edge against every edge of every other triangle, the last match kept.
std::vector<Neighbour> ScanNeighbours(const WalkBoxes& boxes)
{
    const int count = boxes.mTris.GetSize();
    std::vector<Neighbour> out(size_t(count) * 3, Neighbour{-1, -1});
    for (int a = 0; a < count; ++a)
        for (int b = 0; b < count; ++b) {
            if (b == a)
                continue;
            for (int m = 0; m < 3; ++m)
                for (int i = 0; i < 3; ++i) {
                    const int a1 = boxes.mTris[a].mVerts[m], a2 = boxes.mTris[a].mVerts[(m + 1) % 3];
                    const int b1 = boxes.mTris[b].mVerts[i], b2 = boxes.mTris[b].mVerts[(i + 1) % 3];
                    if ((a1 == b1 && a2 == b2) || (a1 == b2 && a2 == b1))
                        out[size_t(a) * 3 + size_t(m)] = Neighbour{b, i};
                }
        }
    return out;
}

// The reference: neighbours through a hash map from an edge's vertex pair to its users.
std::vector<Neighbour> HashNeighbours(const WalkBoxes& boxes)
{
    const int count = boxes.mTris.GetSize();
    std::unordered_map<uint64_t, std::vector<Neighbour>> users;
    users.reserve(size_t(count) * 2);
    const auto key = [&](int t, int e) {
        const uint32_t a = uint32_t(boxes.mTris[t].mVerts[e]);
        const uint32_t b = uint32_t(boxes.mTris[t].mVerts[(e + 1) % 3]);
        return (uint64_t(a < b ? a : b) << 32) | (a < b ? b : a);
    };
    for (int t = 0; t < count; ++t)
        for (int e = 0; e < 3; ++e)
            users[key(t, e)].push_back(Neighbour{t, e});
    std::vector<Neighbour> out(size_t(count) * 3, Neighbour{-1, -1});
    for (int t = 0; t < count; ++t)
        for (int e = 0; e < 3; ++e) {
            const std::vector<Neighbour>& list = users[key(t, e)];
            for (auto it = list.rbegin(); it != list.rend(); ++it)
                if (it->mTri != t) {
                    out[size_t(t) * 3 + size_t(e)] = *it;
                    break;
                }
        }
    return out;
}

std::vector<Neighbour> RebuiltNeighbours(const WalkBoxes& boxes)
{
    std::vector<Neighbour> out;
    for (int t = 0; t < boxes.mTris.GetSize(); ++t)
        for (int e = 0; e < 3; ++e) {
            const WalkBoxes::Edge& edge = boxes.mTris[t].mEdgeInfo[e];
            out.push_back(edge.mEdgeDest < 0 ? Neighbour{-1, -1} : Neighbour{edge.mEdgeDest, edge.mEdgeDestEdge});
        }
    return out;
}

bool Same(const std::vector<Neighbour>& a, const std::vector<Neighbour>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].mTri != b[i].mTri || (a[i].mTri >= 0 && a[i].mEdge != b[i].mEdge))
            return false;
    return true;
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "bench_walk_boxes: %s\n", what);
    std::exit(1);
}

const WalkBoxes& Grid()
{
    static const WalkBoxes sGrid = [] {
        Meta::InitializeTypes();
        WalkBoxes grid = LoadedGrid();
        if (!Same(RebuiltNeighbours(grid), ScanNeighbours(grid)) || !Same(HashNeighbours(grid), ScanNeighbours(grid)))
            Fail("the neighbours differ from the plain scan");
        // Rebuilding after every triangle gives the same derived data as one rebuild at the end.
        WalkBoxes stepwise;
        const WalkBoxes stored = StoredGrid();
        for (int q = 0; q < 20; ++q) {
            const auto p = [&](int i) { return stored.mVerts[stored.mQuads[q].mVerts[i]].mPos; };
            stepwise.AddTri(p(0), p(1), p(2), false);
            stepwise.AddTri(p(3), p(2), p(1), false);
        }
        WalkBoxes once = stored;
        once.mQuads.Resize(20);
        once.ConvertQuads();
        once.Update();
        for (int t = 0; t < once.mTris.GetSize(); ++t)
            if (!(once.mTris[t].mVertOffsets == stepwise.mTris[t].mVertOffsets) ||
                !(once.mTris[t].mVertScales == stepwise.mTris[t].mVertScales))
                Fail("one rebuild differs from rebuilding after each triangle");
        return grid;
    }();
    return sGrid;
}

const Bytes& StoredFile()
{
    static const Bytes sBytes = [] {
        Grid();
        BenchFolder folder("zarn-bench-walk-boxes");
        WalkBoxes stored = StoredGrid();
        MetaStream out;
        out.Open(String("c:\\bench\\grid.wbox"), MetaStream::eMode_Write);
        out.SetPlainBody();
        Meta::MetaOperation_SerializeDefault(&stored, GetMetaClassDescription<WalkBoxes>(), nullptr, &out);
        return bench::ClosedStreamBytes(out);
    }();
    return sBytes;
}

void BM_HashNeighbours(benchmark::State& state)
{
    const WalkBoxes& grid = Grid();
    for (auto _ : state)
        benchmark::DoNotOptimize(HashNeighbours(grid));
}
BENCHMARK(BM_HashNeighbours)->Unit(benchmark::kMillisecond);

void BM_Update(benchmark::State& state)
{
    WalkBoxes grid = Grid();
    for (auto _ : state) {
        grid.Update();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Update)->Unit(benchmark::kMillisecond);

void BM_LoadQuadFile(benchmark::State& state)
{
    const Bytes& bytes = StoredFile();
    for (auto _ : state) {
        auto* file = new FileMemory();
        file->Write(bytes.data(), int(bytes.size()));
        file->Seek(0, FileInterface::kSeekSet);
        MetaStream in;
        WalkBoxes boxes;
        if (!in.OpenRead(file, String("grid.wbox")) ||
            Meta::PerformOperation(&boxes, GetMetaClassDescription<WalkBoxes>(), nullptr, eMetaOp_Serialize, &in) !=
                eMetaOp_Succeed ||
            boxes.mTris.GetSize() != kColumns * kRows * 2)
            Fail("the quad file did not load");
        benchmark::DoNotOptimize(boxes.mTris[0]);
    }
}
BENCHMARK(BM_LoadQuadFile)->Unit(benchmark::kMillisecond);

} // namespace
