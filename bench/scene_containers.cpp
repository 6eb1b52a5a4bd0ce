// The scene module's containers: reading a stored DCArray<Vector3> and a stored DArray<int> of
// 100k elements from a plain stream in memory, with memcpy of the same bytes as the reference; and
// copying a DCArray<HandleLock<Scene>> of 1,000 scene references (one reference and one lock taken
// per element) against a std::vector of the same locking handles.
#include "BenchFolder.h"
#include "BenchStreams.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaDArray.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaStream.h"
#include "meta/FileMemory.h"
#include "resources/HandleMeta.h"
#include "resources/ObjCacheMgr.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kElements = 100000;
constexpr int kReferences = 1000;

// The C run-time heap serves the first large blocks from fresh pages and then adjusts itself; a
// large block freed up front puts both contenders in that adjusted state, whichever runs first.
const bool gHeapWarmed = [] {
    void* block = std::malloc(8 << 20);
    benchmark::DoNotOptimize(block);
    std::free(block);
    return true;
}();

BenchFolder& Folder()
{
    static BenchFolder sFolder("zarn-bench-scene-containers");
    return sFolder;
}

// The container as the engine writes it, in the plain stream form.
template <class C>
std::vector<uint8_t> PlainFile(C& container, int* bodyLength)
{
    Meta::InitializeIntrinsicTypes();
    auto write = [&container](MetaStream& out) {
        Meta::PerformOperation(&container, GetMetaClassDescription<C>(), nullptr, eMetaOp_Serialize, &out);
    };
    return bench::StreamFile(Folder(), write, false, bodyLength);
}

std::vector<uint8_t> VectorFile(int* bodyLength)
{
    DCArray<Vector3> values;
    for (int i = 0; i < kElements; ++i)
        values.AppendElement(Vector3(float(i), float(i) * 0.25f, -float(i)));
    return PlainFile(values, bodyLength);
}

std::vector<uint8_t> IntFile(int* bodyLength)
{
    DArray<int> values;
    for (int i = 0; i < kElements; ++i)
        values.Add(i * 7 - 3);
    return PlainFile(values, bodyLength);
}

// Reads a fresh C from each copy of the file; the stream's set-up and the container's end are
// left out of the time.
template <class C, std::vector<uint8_t> (*kFile)(int*)>
void BM_Read(benchmark::State& state)
{
    Meta::InitializeIntrinsicTypes();
    MetaClassDescription* type = GetMetaClassDescription<C>();
    int bodyLength = 0;
    const std::vector<uint8_t> file = kFile(&bodyLength);
    for (auto _ : state) {
        state.PauseTiming();
        auto* memory = new FileMemory();
        memory->Write(file.data(), int(file.size()));
        memory->Seek(0, FileInterface::kSeekSet);
        auto* stream = new MetaStream();
        stream->OpenRead(memory, String("file.bin"));
        auto* container = new C();
        state.ResumeTiming();
        const int result = Meta::PerformOperation(container, type, nullptr, eMetaOp_Serialize, stream);
        benchmark::DoNotOptimize(container);
        state.PauseTiming();
        if (result != eMetaOp_Succeed)
            state.SkipWithError("the read failed");
        delete container;
        delete stream;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bodyLength));
}
BENCHMARK_TEMPLATE(BM_Read, DCArray<Vector3>, VectorFile)->Name("BM_ReadDCArrayVector3");
BENCHMARK_TEMPLATE(BM_Read, DArray<int>, IntFile)->Name("BM_ReadDArrayInt");

// The bodies above: the count and 100k elements of 12 and of 4 bytes.
BENCHMARK(bench::MemcpyBytes)->Name("BM_Memcpy")->Arg(4 + kElements * 12)->Arg(4 + kElements * 4);

// 1,000 references to distinct scene entries, held by a cache that outlives the runs.
const std::vector<HandleLock<Scene>>& References()
{
    static ObjCacheMgr* sCache = new ObjCacheMgr();
    static const std::vector<HandleLock<Scene>> sReferences = [] {
        (void)sCache;
        std::vector<HandleLock<Scene>> references;
        char name[32];
        for (int i = 0; i < kReferences; ++i) {
            std::snprintf(name, sizeof name, "room_%d.scene", i);
            references.emplace_back(String(name));
        }
        return references;
    }();
    return sReferences;
}

void BM_CopySceneReferences(benchmark::State& state)
{
    DCArray<HandleLock<Scene>> source;
    for (const HandleLock<Scene>& reference : References())
        source.AppendElement(reference);
    for (auto _ : state) {
        DCArray<HandleLock<Scene>> copy(source);
        benchmark::DoNotOptimize(copy.mpStorage);
    }
    state.SetItemsProcessed(state.iterations() * kReferences);
}
BENCHMARK(BM_CopySceneReferences);

void BM_CopyVectorOfSceneReferences(benchmark::State& state)
{
    const std::vector<HandleLock<Scene>> source = References();
    for (auto _ : state) {
        std::vector<HandleLock<Scene>> copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * kReferences);
}
BENCHMARK(BM_CopyVectorOfSceneReferences);

} // namespace
