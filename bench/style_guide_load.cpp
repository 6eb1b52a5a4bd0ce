// Reading a style guide of 50 palette classes, each of 20 palettes of 10 resources, from its plain
// stream form in memory: the guide made through its description and read by its own serializer
// (classes, palettes, resources and groups made, IDs restored, repairs checked, keys chained),
// then deleted. The reference reads the same bytes through a read stream member by member, into
// one reused object of each kind, building nothing.
#include "BenchFolder.h"
#include "../tests/chore/StyleGuideWriters.h"

#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

// Together 1,000 palettes and 10,000 resources in one guide.
constexpr int kClasses = 50;
constexpr int kPalettes = 20;
constexpr int kResources = 10;

struct Fixture {
    Fixture() : folder("zarn_bench_style")
    {
        // The types are registered before the guide is built, because writing it below needs its
        // class description.
        Meta::InitializeTypes();
        StyleGuide guide;
        for (int k = 0; k < kClasses; ++k) {
            ActingPaletteClass* c = guide.AddPaletteClass(true);
            c->mName = ("class " + std::to_string(k)).c_str();
            for (int p = 0; p < kPalettes; ++p) {
                ActingPalette* palette = c->NewPalette();
                palette->mName = ("palette " + std::to_string(p)).c_str();
                for (int r = 0; r < kResources; ++r) {
                    // The three indices make every resource name distinct, such as
                    // gesture_3_7_2.anm for class 3, palette 7, resource 2.
                    const std::string name = "gesture_" + std::to_string(k) + "_" + std::to_string(p) + "_" +
                                             std::to_string(r) + ".anm";
                    palette->AddResource(String(name.c_str()));
                }
            }
        }
        // The guide is local to the constructor; only its written bytes outlive it, and both
        // benchmarks read those.
        bytes = actingtest::WriteObject(&guide, GetMetaClassDescription<StyleGuide>(), "c:\\bench\\guide.style");
    }

    // Members are destroyed in reverse order, so the cache goes while the folder still stands.
    BenchFolder folder;
    ObjCacheMgr cache;
    actingtest::Bytes bytes;
};

// Built on the first call, which both benchmarks make ahead of their timed loops, so the cost of
// making and writing the guide stays out of the results.
Fixture& GetFixture()
{
    static Fixture sFixture;
    return sFixture;
}

void BM_LoadStyleGuide(benchmark::State& state)
{
    Fixture& f = GetFixture();
    MetaClassDescription* type = GetMetaClassDescription<StyleGuide>();
    for (auto _ : state) {
        // Reading moves the stream along, so each iteration opens a new one over the same bytes;
        // the opening is part of the time here and in the reference alike.
        MetaStream in;
        streamtest::OpenBytes(in, f.bytes);
        // The guide is made and deleted through its description, both inside the timed loop, so
        // the result includes building and tearing down the whole tree.
        auto* guide = static_cast<StyleGuide*>(type->New());
        const int result = Meta::PerformOperation(guide, type, nullptr, eMetaOp_Serialize, &in);
        // The class count is checked as well as the result, so a read that reports success but
        // yields another number of classes is not passed off as a measurement.
        if (result != eMetaOp_Succeed || guide->GetPaletteClassCount() != kClasses)
            state.SkipWithError("the guide did not read back");
        type->Delete(guide);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
BENCHMARK(BM_LoadStyleGuide)->Unit(benchmark::kMillisecond);

void BM_MemberWiseReference(benchmark::State& state)
{
    Fixture& f = GetFixture();
    MetaClassDescription* guideType = GetMetaClassDescription<StyleGuide>();
    MetaClassDescription* classType = GetMetaClassDescription<ActingPaletteClass>();
    MetaClassDescription* paletteType = GetMetaClassDescription<ActingPalette>();
    MetaClassDescription* resourceType = GetMetaClassDescription<ActingResource>();
    MetaClassDescription* groupType = GetMetaClassDescription<ActingPaletteGroup>();
    // One object of each kind, made before the loop and overwritten by each read, so constructing
    // them costs the loop nothing.
    StyleGuide scratchGuide;
    ActingPaletteClass scratchClass;
    ActingPalette scratchPalette;
    ActingResource scratchResource;
    ActingPaletteGroup scratchGroup;
    for (auto _ : state) {
        MetaStream in;
        streamtest::OpenBytes(in, f.bytes);
        // The calls below follow the stream's layout by hand: an object's own members, then a
        // four-byte count, then that many children. A change to the order in which the guide is
        // written must be repeated here, or a count will be taken from the wrong bytes.
        Meta::MetaOperation_SerializeDefault(&scratchGuide, guideType, nullptr, &in);
        int32_t classes = 0;
        in.ReadData(&classes, 4);
        for (int32_t k = 0; k < classes; ++k) {
            Meta::MetaOperation_SerializeDefault(&scratchClass, classType, nullptr, &in);
            int32_t palettes = 0;
            in.ReadData(&palettes, 4);
            // Over the whole guide this body runs 50 x 20 = 1,000 times, and the resource read
            // inside it 10,000 times.
            for (int32_t p = 0; p < palettes; ++p) {
                Meta::MetaOperation_SerializeDefault(&scratchPalette, paletteType, nullptr, &in);
                int32_t resources = 0;
                in.ReadData(&resources, 4);
                for (int32_t r = 0; r < resources; ++r)
                    Meta::MetaOperation_SerializeDefault(&scratchResource, resourceType, nullptr, &in);
            }
            // A class's groups follow the last of its palettes. Their number is taken from the
            // stream, as the fixture sets none itself.
            int32_t groups = 0;
            in.ReadData(&groups, 4);
            for (int32_t g = 0; g < groups; ++g)
                Meta::MetaOperation_SerializeDefault(&scratchGroup, groupType, nullptr, &in);
        }
        if (in.IsFailed() || classes != kClasses)
            state.SkipWithError("the bytes did not read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
BENCHMARK(BM_MemberWiseReference)->Unit(benchmark::kMillisecond);

} // namespace
