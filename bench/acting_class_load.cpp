// Reading an acting palette class of 20 palettes of 10 resources each and 10 groups from its
// plain stream form in memory: the class made through its description and read by its own
// serializer (palettes, resources and groups made, IDs restored, repairs checked, keys chained),
// then deleted. The reference reads the same bytes through a read stream member by member, into
// one reused object of each kind, building nothing. References outside the serializer: memcpy of
// the stored bytes, and the same bytes made plain by a reader of their own.
#include "BenchFolder.h"
#include "StoredBytes.h"
#include "../tests/chore/ActingWriters.h"

#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Builds one acting palette class, writes it to bytes once, and times four ways of going through
// those bytes: the full load, a read into reused objects, a bare copy and a plain-making pass. The
// bytes sit in a function-local static, so the four benchmarks share one buffer and whichever runs
// first builds it before its timed loop. The two reading benchmarks open a new stream on the
// buffer in each iteration and compare the counts they read with the constants here, so the
// constants shape the data and the check alike.
constexpr int kPalettes = 20;
constexpr int kResources = 10;
constexpr int kGroups = 10;

struct Fixture {
    Fixture() : folder("zarn_bench_acting")
    {
        Meta::InitializeTypes();
        ActingPaletteClass c;
        c.mName = "Crowd";
        // Starts at 1 because the class is expected to hold one group that this loop does not
        // make: nine are made here and ten are checked for after a load.
        for (int g = 1; g < kGroups; ++g) {
            ActingPaletteGroup* group = c.NewGroup(String());
            group->mIdle.SetFromName(String(("idle_" + std::to_string(g) + ".anm").c_str()));
            group->mIdleTransitionTimeOverride = float(g) * 0.1f;
        }
        for (int p = 0; p < kPalettes; ++p) {
            ActingPalette* palette = c.NewPalette();
            palette->mName = ("palette " + std::to_string(p)).c_str();
            // The palette keeps the group's unique ID, not its index. With 20 palettes over 10
            // groups, palettes 3 and 13 both join the group at index 3.
            palette->mGroupMembershipUID = c.GetGroup(p % kGroups)->miUniqueID;
            palette->SetFadeTime(0.25f);
            for (int r = 0; r < kResources; ++r) {
                // The two indices keep the 200 names distinct, and the extension alternates:
                // palette 2, resource 3 gives "gesture_2_3.chore".
                const std::string name = "gesture_" + std::to_string(p) + "_" + std::to_string(r) +
                                         (r % 2 == 0 ? ".anm" : ".chore");
                palette->AddResource(String(name.c_str()))->SetPriority(r);
            }
        }
        bytes = actingtest::WriteClass(c, "c:\\bench\\acting.bin");
    }

    // Members are made in this order before the constructor's body runs, so the folder and the
    // cache exist by the time the class is built.
    BenchFolder folder;
    ObjCacheMgr cache;
    actingtest::Bytes bytes;
};

Fixture& GetFixture()
{
    static Fixture sFixture;
    return sFixture;
}

void BM_LoadActingClass(benchmark::State& state)
{
    Fixture& f = GetFixture();
    MetaClassDescription* type = GetMetaClassDescription<ActingPaletteClass>();
    for (auto _ : state) {
        MetaStream in;
        streamtest::OpenBytes(in, f.bytes);
        auto* c = static_cast<ActingPaletteClass*>(type->New());
        const int result = Meta::PerformOperation(c, type, nullptr, eMetaOp_Serialize, &in);
        // SkipWithError does not leave the loop body, so the object is still deleted below when
        // the check fails.
        if (result != eMetaOp_Succeed || c->GetPaletteCount() != kPalettes || c->GetGroupCount() != kGroups)
            state.SkipWithError("the class did not read back");
        type->Delete(c);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
BENCHMARK(BM_LoadActingClass)->Unit(benchmark::kMicrosecond);

void BM_MemberWiseReference(benchmark::State& state)
{
    Fixture& f = GetFixture();
    MetaClassDescription* classType = GetMetaClassDescription<ActingPaletteClass>();
    MetaClassDescription* paletteType = GetMetaClassDescription<ActingPalette>();
    MetaClassDescription* resourceType = GetMetaClassDescription<ActingResource>();
    MetaClassDescription* groupType = GetMetaClassDescription<ActingPaletteGroup>();
    ActingPaletteClass scratchClass;
    ActingPalette scratchPalette;
    ActingResource scratchResource;
    ActingPaletteGroup scratchGroup;
    for (auto _ : state) {
        MetaStream in;
        streamtest::OpenBytes(in, f.bytes);
        // The reads have to follow the stored order: the class's members, the palette count, each
        // palette followed by its own resource count and resources, then the group count and the
        // groups. For this data that is 1 + 20 + 200 + 10 = 231 calls of the default serializer.
        Meta::MetaOperation_SerializeDefault(&scratchClass, classType, nullptr, &in);
        int32_t palettes = 0;
        in.ReadData(&palettes, 4);
        for (int32_t p = 0; p < palettes; ++p) {
            Meta::MetaOperation_SerializeDefault(&scratchPalette, paletteType, nullptr, &in);
            int32_t resources = 0;
            in.ReadData(&resources, 4);
            for (int32_t r = 0; r < resources; ++r)
                Meta::MetaOperation_SerializeDefault(&scratchResource, resourceType, nullptr, &in);
        }
        int32_t groups = 0;
        in.ReadData(&groups, 4);
        for (int32_t g = 0; g < groups; ++g)
            Meta::MetaOperation_SerializeDefault(&scratchGroup, groupType, nullptr, &in);
        // The group count is read after the palettes and resources, so a read that fell out of
        // step earlier tends to show here as a wrong count.
        if (in.IsFailed() || palettes != kPalettes || groups != kGroups)
            state.SkipWithError("the bytes did not read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
BENCHMARK(BM_MemberWiseReference)->Unit(benchmark::kMicrosecond);

void BM_CopyStoredClass(benchmark::State& state) { bench::CopyStoredBytes(state, GetFixture().bytes); }
// Bytes are deciphered only when they begin with AA DE AF 64; otherwise this copies what follows
// the first four bytes.
void BM_PlainStoredClass(benchmark::State& state) { bench::PlainStoredBytes(state, GetFixture().bytes); }
BENCHMARK(BM_CopyStoredClass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainStoredClass)->Unit(benchmark::kMicrosecond);

} // namespace
