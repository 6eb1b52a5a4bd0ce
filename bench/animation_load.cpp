// Loading a 200-value layout-4 animation (150 compressed float tracks of 8 keys, 50 constant
// vectors, names stored as Symbols) as the object cache does (a stream opened on the file, then
// the serialize operation), with the values section read in one go and member by member, against
// memcpy of the same file bytes, in the same run. The file is a
// plain stream ("ERTM", as game data may ship it) in memory. Loads run in batches of 32 with the
// memory files made and the animations destroyed outside the timed part; the heap requests of
// the serialize operation alone are counted per load.
#include "AnimationFileWriter.h"
#include "BenchFolder.h"
#include "HeapRequests.h"

#include "animation/Animation.h"
#include "animation/AnimationLoad.h"
#include "animation/AnimatedValueMeta.h"
#include "animation/CompressedKeys.h"
#include "animation/SingleValue.h"
#include "foundation/Vector3.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "meta/FileMemory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTracks = 150;
constexpr int kConstants = 50;
constexpr int kKeys = 8;
constexpr int kBatch = 32;
// Per track: values and times 4 bytes a key, the modes 2 bytes rounded up to 4.
constexpr uint32_t kKeyBytesPerTrack = kKeys * 4 * 2 + 4;

std::vector<uint8_t> PlainFile()
{
    static std::vector<uint8_t> sBytes;
    if (!sBytes.empty())
        return sBytes;
    Meta::InitializeTypes();
    BenchFolder folder("zarn-bench-animation-load");
    std::vector<float> values(kKeys), times(kKeys);
    for (int k = 0; k < kKeys; ++k) {
        values[size_t(k)] = float(k) * 0.5f;
        times[size_t(k)] = float(k) / 30.0f;
    }
    std::vector<uint8_t> modes((kKeys + 3) / 4, uint8_t(0x55));
    std::vector<std::unique_ptr<CompressedKeys<float>>> tracks;
    std::vector<std::unique_ptr<SingleValue<Vector3>>> constants;
    AnimationFile file;
    file.mName = Symbol("bench_walk");
    file.mLength = float(kKeys - 1) / 30.0f;
    file.mKeyBufferSize = kTracks * kKeyBytesPerTrack;
    AnimationFileGroup trackGroup{GetMetaClassDescription<CompressedKeys<float>>(), Symbol(), 0, {}};
    AnimationFileGroup constantGroup{GetMetaClassDescription<SingleValue<Vector3>>(), Symbol(), 0, {}};
    for (int i = 0; i < kTracks; ++i) {
        auto track = std::make_unique<CompressedKeys<float>>();
        track->mValues = values.data();
        track->mTimes = times.data();
        track->mModes = modes.data();
        track->mKeyCount = kKeys;
        track->mName = Symbol(("bone_" + std::to_string(i)).c_str());
        trackGroup.mValues.push_back(track.get());
        tracks.push_back(std::move(track));
    }
    for (int i = 0; i < kConstants; ++i) {
        auto constant = std::make_unique<SingleValue<Vector3>>();
        constant->mValue = Vector3(float(i), 1.0f, 2.0f);
        constant->mName = Symbol(("node_" + std::to_string(i)).c_str());
        constantGroup.mValues.push_back(constant.get());
        constants.push_back(std::move(constant));
    }
    file.mGroups = {trackGroup, constantGroup};
    const bool written = WriteAnimationFile(String("c:\\bench\\walk.anm"), file);
    for (auto& track : tracks) {
        track->mValues = nullptr;
        track->mTimes = nullptr;
        track->mModes = nullptr;
        track->mKeyCount = 0;
    }
    if (!written)
        return sBytes;
    // The same file as a plain stream: the magic, the version table, the body.
    MetaStream in;
    if (!in.Open(String("c:\\bench\\walk.anm"), MetaStream::eMode_Read))
        return sBytes;
    std::vector<uint8_t> bytes = {'E', 'R', 'T', 'M'};
    const auto put32 = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    };
    put32(uint32_t(in.GetVersionInfoCount()));
    for (int i = 0; i < in.GetVersionInfoCount(); ++i) {
        put32(uint32_t(in.GetVersionInfo(i).mTypeSymbolCrc));
        put32(uint32_t(in.GetVersionInfo(i).mTypeSymbolCrc >> 32));
        put32(in.GetVersionInfo(i).mVersionCrc);
    }
    std::vector<uint8_t> body(size_t(in.GetRemainingBytes()));
    in.ReadData(body.data(), int(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    sBytes = bytes;
    return sBytes;
}

void BM_MemcpyFile(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = PlainFile();
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_MemcpyFile);

// range(0): 1 reads the values section in one go (what a load does), 0 member by member.
void BM_LoadAnimation(benchmark::State& state)
{
    AnimationBulkRead::SetEnabled(state.range(0) != 0);
    state.SetLabel(state.range(0) != 0 ? "bulk" : "member-wise");
    const std::vector<uint8_t> bytes = PlainFile();
    if (bytes.empty()) {
        state.SkipWithError("the file could not be written");
        return;
    }
    uint64_t requests = 0;
    uint64_t loads = 0;
    for (auto _ : state) {
        MetaStream streams[kBatch];
        Animation animations[kBatch];
        FileMemory* files[kBatch];
        for (FileMemory*& file : files) {
            file = new FileMemory();
            file->Write(bytes.data(), int(bytes.size()));
            file->Seek(0, FileInterface::kSeekSet);
        }
        bool ok = true;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            streams[i].OpenRead(files[i], String("walk.anm"));
            const uint64_t before = gHeapRequests.load(std::memory_order_relaxed);
            ok = animations[i].Serialize(streams[i]) && ok;
            requests += gHeapRequests.load(std::memory_order_relaxed) - before;
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count() / kBatch);
        loads += kBatch;
        if (!ok || animations[0].mValues.GetSize() != kTracks + kConstants)
            state.SkipWithError("the animation did not load");
    }
    state.counters["heap requests per load"] = benchmark::Counter(loads ? double(requests) / double(loads) : 0.0);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    AnimationBulkRead::SetEnabled(true);
}
BENCHMARK(BM_LoadAnimation)->Arg(1)->Arg(0)->UseManualTime();

} // namespace
