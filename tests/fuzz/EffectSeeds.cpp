// Seeds of the effect readers: compiled effects from our effect compiler and the container of one.
#include "SeedWriters.h"

#include "EffectCompiler.h"
#include "SeedFiles.h"
#include "render/effects/ZarnEffectBinary.h"

#include <cstdio>
#include <string>

namespace fuzzseeds {

// Compiled effects from our compiler: a minimal one, one with blocks of every platform id, one cut
// short; and the container of a two-pass effect alone.
bool EffectSeeds(streamtest::ScratchFolder& folder)
{
    const std::string source = "effect Seed\nparameter texture sDiffuseMap\nparameter matrices sSkinningMatrices 2\n"
                               "technique DefaultTechnique\npass p0\nrenderstate 4 1\nsamplerstate 0 0 3\n"
                               "sampler Sampler_sDiffuseMap 0\ninput POSITION0 TEXCOORD0\n"
                               "vertex\nvoid main() {}\nend\nfragment\nvoid main() {}\nend\n"
                               "pass p1\nvertex\nvoid main() {}\nend\nfragment\nvoid main() {}\nend\n";
    ZarnEffectBinary binary;
    std::string error;
    if (!EffectCompiler::CompileBinary(source, "Seed.fx", {"SKINNING_ON"}, 1, binary, error)) {
        std::fprintf(stderr, "fuzz_seed_writer: %s\n", error.c_str());
        return false;
    }
    const Bytes container = binary.mPlatformData[0].mData;
    const Bytes minimal = WriteStream(folder, "seed.zarnfxb", [&](MetaStream& out) { Put(out, binary); });
    ZarnEffectBinary::PlatformBlock other, unknown;
    other.mPlatform = 1;
    other.mData = {1, 2, 3};
    unknown.mPlatform = 2;
    unknown.mData = {4, 5};
    binary.mPlatformData.insert(binary.mPlatformData.begin(), {other, unknown});
    const Bytes blocks = WriteStream(folder, "blocks.zarnfxb", [&](MetaStream& out) { Put(out, binary); });
    if (minimal.empty() || blocks.empty())
        return false;
    const Bytes cut(blocks.begin(), blocks.end() - 40);
    return Save("zarnfxb", "minimal", minimal) && Save("zarnfxb", "three-platforms", blocks) &&
           Save("zarnfxb", "cut", cut) && Save("effect_container", "two-passes", container) &&
           Save("effect_container", "cut", Bytes(container.begin(), container.begin() + 60));
}

} // namespace fuzzseeds
