// The compiled effect resource: its stored form and blocks, the effect it makes, damaged files,
// and the compiler that writes it.
#include "EffectFixture.h"

#include "resources/ObjCacheMgr.h"

#include "gfx/EffectContainer.h"

#include <algorithm>
#include <cstring>

namespace {

using EffectBinaryTest = EffectFixture;

// Takes the bytes by value and moves them in, so a braced list of bytes at the call ends up in the
// block without a second copy. The platform id is stored unchecked, which lets tests build blocks
// of unknown platforms.
ZarnEffectBinary::PlatformBlock Block(int32_t platform, std::vector<uint8_t> data)
{
    ZarnEffectBinary::PlatformBlock block;
    block.mPlatform = platform;
    block.mData = std::move(data);
    return block;
}

// Where the block of these bytes begins (its platform id) in the file, or npos.
size_t FindBlock(const std::vector<uint8_t>& file, const std::vector<uint8_t>& data)
{
    // The first match wins, so the bytes looked for must not also turn up earlier in the file, for
    // instance inside a name.
    const auto at = std::search(file.begin(), file.end(), data.begin(), data.end());
    // Eight bytes stand before the data: the platform id, then the size, four each. A match nearer
    // to the start than that cannot be a block's data. Empty data matches at offset 0 and so gives
    // npos as well.
    return at == file.end() || at - file.begin() < 8 ? std::string::npos : size_t(at - file.begin()) - 8;
}

// Overwrites four bytes in place, lowest byte first; the file must already reach at + 4. The shift
// works on the unsigned value, so negative sizes keep their bit pattern: -8 becomes F8 FF FF FF.
void StoreI32(std::vector<uint8_t>& file, size_t at, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        file[at + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
}

// The platform blocks are not among the described members, so a walk over this description does
// not reach them; the tests below check their storage separately.
TEST_F(EffectBinaryTest, DescriptionNamesTheMembersInOrder)
{
    MetaClassDescription* d = GetMetaClassDescription<ZarnEffectBinary>();
    EXPECT_STREQ(d->mpExt, "zarnfxb");
    std::vector<std::string> names;
    for (MetaMemberDescription* m = d->mpFirstMember; m; m = m->mpNextMember)
        names.push_back(m->mpName);
    EXPECT_EQ(names, (std::vector<std::string>{"mFxFileName", "mFxFileTimestamp", "mFlags", "mEffectName"}));
}

TEST_F(EffectBinaryTest, WrittenResourceReadsBackWithItsBlocksInOrder)
{
    // Compile gives one block. With a platform-1 block put before it and an empty platform-0 block
    // after it, three are written, and their order can be told from their contents.
    ZarnEffectBinary binary = Compile(MinimalSource(), {"SKINNING_ON"});
    binary.mPlatformData.insert(binary.mPlatformData.begin(), Block(1, {1, 2, 3}));
    binary.mPlatformData.push_back(Block(0, {}));
    ASSERT_TRUE(WriteBinary(binary, "Minimal.zarnfxb"));

    ZarnEffectBinary read;
    ASSERT_TRUE(ReadBinary(read, "Minimal.zarnfxb"));
    EXPECT_STREQ(read.mFxFileName.c_str(), "Test.fx");
    // Only the blocks were changed after Compile, so the file name and this timestamp are the
    // values Compile put in.
    EXPECT_EQ(read.mFxFileTimestamp, 7u);
    ASSERT_EQ(read.mFlags.GetSize(), 1);
    EXPECT_STREQ(read.mFlags[0].c_str(), "SKINNING_ON");
    EXPECT_STREQ(read.mEffectName.c_str(), "Minimal");
    ASSERT_EQ(read.mPlatformData.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.mPlatformData[i].mPlatform, binary.mPlatformData[i].mPlatform);
        EXPECT_EQ(read.mPlatformData[i].mData, binary.mPlatformData[i].mData);
    }

    // The platform-1 block comes first; the effect is made from the platform-0 block after it.
    ZarnEffect* effect = read.CreateEffect();
    // The empty platform-0 block at the end would make no effect, so success here also shows that
    // the first platform-0 block is the one used.
    ASSERT_NE(effect, nullptr);
    EXPECT_STREQ(effect->GetName().c_str(), "Minimal");
    // A second call hands back the effect already made, and the count of one confirms that no
    // duplicate was registered.
    EXPECT_EQ(read.CreateEffect(), effect);
    EXPECT_EQ(ZarnEffect::GetCount(), 1);

    // A copy owns copies of the blocks.
    ZarnEffectBinary copy(read);
    ASSERT_EQ(copy.mPlatformData.size(), 3u);
    // Different addresses with equal contents: the copy can outlive or change apart from the
    // resource it was read from.
    EXPECT_NE(copy.mPlatformData[0].mData.data(), read.mPlatformData[0].mData.data());
    EXPECT_EQ(copy.mPlatformData[0].mData, read.mPlatformData[0].mData);
}

TEST_F(EffectBinaryTest, UnknownPlatformBlocksAreSkippedWithAWarning)
{
    ZarnEffectBinary binary = Compile(MinimalSource());
    binary.mPlatformData.insert(binary.mPlatformData.begin(), Block(2, {9, 9, 9, 9, 9}));
    // Both inserts go to the front, so the written order is 1, 2, compiled. The unknown block lies
    // in the middle, and the reader has to step over exactly its five bytes to find the compiled
    // one.
    binary.mPlatformData.insert(binary.mPlatformData.begin(), Block(1, {1}));
    ASSERT_TRUE(WriteBinary(binary, "Three.zarnfxb"));
    ZarnEffectBinary read;
    ASSERT_TRUE(ReadBinary(read, "Three.zarnfxb"));
    EXPECT_TRUE(mConsole.Contains("WARNING - unknown/unsupported fx binary format: 2"));
    // Platform 1 is kept although no effect is made from it; only platform 2 is dropped. The
    // compiled block therefore moves from index 2 in the written resource to index 1 in the one
    // read.
    ASSERT_EQ(read.mPlatformData.size(), 2u);
    EXPECT_EQ(read.mPlatformData[0].mPlatform, 1);
    EXPECT_EQ(read.mPlatformData[1].mData, binary.mPlatformData[2].mData);
    EXPECT_NE(read.CreateEffect(), nullptr);
}

TEST_F(EffectBinaryTest, BinariesWithoutUsableDataMakeNoEffect)
{
    gfx::EffectContainer damaged;
    damaged.mParameters.push_back({"sDiffuseMap", gfx::EffectParameterType::kTexture, 1});
    std::vector<uint8_t> cut = gfx::WriteEffectContainer(damaged);
    // A container that begins correctly but lacks its last three bytes, so it gets further into
    // the reader than the bytes of "nope" do.
    cut.erase(cut.end() - 3, cut.end());
    // The cases go from no block at all, through a block for another platform only, to platform-0
    // blocks that are empty, not a container, or cut short. The text expected for the last two is
    // also the beginning of the empty block's line.
    const struct {
        std::vector<ZarnEffectBinary::PlatformBlock> mBlocks;
        const char* mpLine;
    } cases[] = {
        {{}, "Shader Broken does not support this platform."},
        {{Block(1, {1, 2})}, "Shader Broken does not support this platform."},
        {{Block(0, {})}, "Can't create shader: Broken  MISSING PC COMPILED DATA"},
        {{Block(0, {'n', 'o', 'p', 'e'})}, "Can't create shader: Broken"},
        {{Block(0, cut)}, "Can't create shader: Broken"},
    };
    for (const auto& c : cases) {
        ZarnEffectBinary binary;
        binary.mEffectName = "Broken";
        binary.mPlatformData = c.mBlocks;
        ASSERT_TRUE(WriteBinary(binary, "Broken.zarnfxb"));
        ZarnEffectBinary read;
        // Loading succeeds even for useless data, since the block sizes are right; the contents
        // are judged only when the effect is made.
        ASSERT_TRUE(ReadBinary(read, "Broken.zarnfxb"));
        // Cleared after the load, so the line looked for below must come from CreateEffect.
        mConsole.Clear();
        EXPECT_EQ(read.CreateEffect(), nullptr) << c.mpLine;
        EXPECT_TRUE(mConsole.Contains(c.mpLine)) << c.mpLine;
    }
    // None of the five failed attempts may leave a half-made effect behind in the count.
    EXPECT_EQ(ZarnEffect::GetCount(), 0);
}

TEST_F(EffectBinaryTest, BlockSizesOutsideTheDataFailTheLoad)
{
    const std::vector<uint8_t> marker = {'M', 'A', 'R', 'K'};
    // The marker holds four bytes, so 5 is the smallest size that is too large. From the start of
    // the data, -8 would lead back to the block's own platform id. 0x7FFFFFFF is the largest
    // 32-bit value, where adding an offset in signed 32-bit arithmetic would overflow.
    const int32_t cases[] = {-1, -8, 5, 1000000, 0x7FFFFFFF};
    for (const int32_t size : cases) {
        ZarnEffectBinary binary;
        binary.mEffectName = "Sizes";
        binary.mPlatformData.push_back(Block(0, marker));
        // The file is written correctly first and then patched, so the size field is its only
        // damage.
        ASSERT_TRUE(WriteBinary(binary, "Sizes.zarnfxb"));
        std::vector<uint8_t> file = ReadHost("Sizes.zarnfxb");
        const size_t at = FindBlock(file, marker);
        ASSERT_NE(at, std::string::npos);
        // The size follows the four bytes of the platform id, hence at + 4.
        StoreI32(file, at + 4, size);
        WriteHost("Sizes.zarnfxb", file);
        mConsole.Clear();
        ZarnEffectBinary read;
        // Unlike unusable contents, a wrong size fails the whole load, because the reader can no
        // longer tell where the block ends.
        EXPECT_FALSE(ReadBinary(read, "Sizes.zarnfxb")) << size;
        EXPECT_TRUE(mConsole.Contains("Effect binary Sizes: a block size runs outside the data")) << size;
    }
}

TEST_F(EffectBinaryTest, LoadsThroughTheObjectCacheByEffectName)
{
    ObjCacheMgr cache;
    ZarnEffectBinary binary = Compile(MinimalSource("Cached"));
    ASSERT_TRUE(WriteBinary(binary, "Cached.zarnfxb"));
    Handle<ZarnEffectBinary> handle = ZarnEffectBinary::GetHandle(String("Cached"));
    // The handle turns the effect name into a lower-case file name with the extension. The file
    // was written with a capital C, so the load below also depends on names being matched
    // regardless of case.
    EXPECT_STREQ(handle.GetObjectName().c_str(), "cached.zarnfxb");
    ZarnEffectBinary* loaded = handle.GetObject();
    ASSERT_NE(loaded, nullptr);
    // An entry here shows the object belongs to the cache, not merely that it was read.
    EXPECT_NE(loaded->mpCacheEntry.Get(), nullptr);
    ZarnEffect* effect = loaded->CreateEffect();
    ASSERT_NE(effect, nullptr);
    // The effect keeps the capital from its source; the lower-case resource name does not replace
    // it.
    EXPECT_STREQ(effect->GetName().c_str(), "Cached");
}

TEST_F(EffectBinaryTest, CompilerFillsTheQualityTechniquesAndKeepsMacroBranches)
{
    const std::string source = "effect Branches\n"
                               "#if SKINNING_ON\nparameter matrices sSkinningMatrices 40\n#else\n"
                               "parameter matrix sWorldMatrix\n#endif\n"
                               "technique DefaultTechnique\n" +
                               Pass("p0") + Pass("p1", "input POSITION0 NORMAL0 TANGENT0 TEXCOORD2\n");
    // Without the flag, SKINNING_ON is not defined at all, and #if has to treat that as false and
    // take the #else branch.
    for (const bool skinning : {false, true}) {
        gfx::EffectContainer container;
        std::string name, error;
        ASSERT_TRUE(EffectCompiler::Compile(source, "B.fx", skinning ? std::vector<std::string>{"SKINNING_ON"}
                                                                    : std::vector<std::string>{},
                                            container, name, error))
            << error;
        // One parameter, not two: the branch not taken must leave nothing behind.
        ASSERT_EQ(container.mParameters.size(), 1u);
        EXPECT_EQ(container.mParameters[0].mName, skinning ? "sSkinningMatrices" : "sWorldMatrix");
        // The source writes a single technique; the compiler adds the other eight, and each must
        // carry both passes.
        ASSERT_EQ(container.mTechniques.size(), 9u);
        for (const std::string& technique : EffectCompiler::StandardTechniques())
            EXPECT_TRUE(std::any_of(container.mTechniques.begin(), container.mTechniques.end(),
                                    [&](const gfx::EffectTechniqueDesc& t) {
                                        return t.mName == technique && t.mPasses.size() == 2;
                                    }))
                << technique;
    }
    ZarnD3DXEffect* effect = MakeEffect(source);
    ASSERT_NE(effect, nullptr);
    // The mask is indexed by pass, so 1 is p1, the pass with its own input line. Its four inputs
    // set four bits, 0, 2, 7 and 9, which makes 1 + 4 + 128 + 512 = 645.
    EXPECT_EQ(effect->GetInputMask(1).mBits, (1u << 0) | (1u << 2) | (1u << 7) | (1u << 9));
    // The effect has passes 0 and 1 only; an index past the last gives an empty mask.
    EXPECT_EQ(effect->GetInputMask(2).mBits, 0u);
    EXPECT_EQ(effect->GetPassCount(String("DefaultTechnique_1_0_SLOW")), 2u);
}

// A source that tests the level macros gets, for each quality technique it leaves out, its
// default technique read again with that level's macros; one that never tests them gets copies.
TEST_F(EffectBinaryTest, CompilerReadsTheCheaperTechniquesWithTheirLevelMacros)
{
    // Wraps the given text in a fragment stage after a fixed vertex stage. The text must end in a
    // newline, or the closing "end" would not stand on its own line.
    const auto stages = [](const std::string& fragmentBody) {
        return "vertex\nvoid main() { gl_Position = vec4(0.0); }\nend\nfragment\nout vec4 o;\n" + fragmentBody +
               "end\n";
    };
    // The fragment stage names, line by line, what the level keeps; "insert" takes in the snippet
    // as read under the same macros.
    const std::string tested = "effect Levels\nparameter float sShine\n"
                               "snippet kept\n#if LEVEL_NO_SPECULAR\n#else\n// specular\n#endif\nend\n"
                               "technique DefaultTechnique\npass p0\n" +
                               stages("#if LEVEL_VERTEX_LIGHTING\n// per vertex\n#else\n// per pixel\n#endif\n"
                                      "#if LEVEL_ONE_LIGHT\n// one light\n#endif\ninsert kept\n"
                                      "void main() { o = vec4(1.0); }\n");
    gfx::EffectContainer container;
    std::string name, error;
    ASSERT_TRUE(EffectCompiler::Compile(tested, "L.fx", {}, container, name, error)) << error;
    ASSERT_EQ(container.mTechniques.size(), 9u);
    // Captures the container by reference, so it reads whatever the latest Compile put there. An
    // absent technique yields "missing", which contains neither lighting marker and so fails the
    // checks at every level.
    const auto fragment = [&](const char* technique) {
        for (const gfx::EffectTechniqueDesc& t : container.mTechniques)
            if (t.mName == technique)
                return t.mPasses.at(0).mFragmentGlsl;
        return std::string("missing");
    };
    // What each level should keep. For example, DefaultTechnique_1_0_MEDIUM is read with both
    // LEVEL_VERTEX_LIGHTING and LEVEL_NO_SPECULAR set, so its text has "// per vertex" and lacks
    // "// specular". The 2_0 levels match the plain ones.
    const struct {
        const char* mpTechnique;
        bool mbPerVertex, mbSpecular;
    } levels[] = {
        {"DefaultTechnique", false, true},         {"DefaultTechnique_MEDIUM", false, true},
        {"DefaultTechnique_SLOW", false, false},   {"DefaultTechnique_2_0", false, true},
        {"DefaultTechnique_2_0_MEDIUM", false, true}, {"DefaultTechnique_2_0_SLOW", false, false},
        {"DefaultTechnique_1_0", true, true},      {"DefaultTechnique_1_0_MEDIUM", true, false},
        {"DefaultTechnique_1_0_SLOW", true, false},
    };
    for (const auto& level : levels) {
        const std::string text = fragment(level.mpTechnique);
        EXPECT_EQ(text.find("// per vertex") != std::string::npos, level.mbPerVertex) << level.mpTechnique;
        EXPECT_EQ(text.find("// per pixel") != std::string::npos, !level.mbPerVertex) << level.mpTechnique;
        // A light added to a room never darkens it: no level keeps fewer lights than the variant.
        EXPECT_EQ(text.find("// one light"), std::string::npos) << level.mpTechnique;
        // This marker stands only in the snippet, so the check shows that the snippet is read
        // again for each level, not fixed by the first reading.
        EXPECT_EQ(text.find("// specular") != std::string::npos, level.mbSpecular) << level.mpTechnique;
    }

    // Nothing to drop: every level draws as the full technique does.
    ASSERT_TRUE(EffectCompiler::Compile(MinimalSource(), "M.fx", {}, container, name, error)) << error;
    // The same container is filled a second time; nine techniques, not eighteen, means Compile
    // replaces the old contents.
    ASSERT_EQ(container.mTechniques.size(), 9u);
    for (const gfx::EffectTechniqueDesc& t : container.mTechniques) {
        ASSERT_EQ(t.mPasses.size(), 1u);
        EXPECT_EQ(t.mPasses[0].mFragmentGlsl, container.mTechniques[0].mPasses[0].mFragmentGlsl) << t.mName;
        EXPECT_EQ(t.mPasses[0].mVertexGlsl, container.mTechniques[0].mPasses[0].mVertexGlsl) << t.mName;
        EXPECT_EQ(t.mPasses[0].mSamplers.size(), 1u) << t.mName;
    }
    // A technique the source writes itself is kept as written.
    const std::string own = "effect Own\ntechnique DefaultTechnique\npass p0\n" + stages("// full\n") +
                            "technique DefaultTechnique_1_0_SLOW\npass p0\n" + stages("// own\n");
    // These fragments hold a comment and no main, and still compile: the GLSL is carried as text
    // at this stage, not built.
    ASSERT_TRUE(EffectCompiler::Compile(own, "O.fx", {}, container, name, error)) << error;
    EXPECT_NE(fragment("DefaultTechnique_1_0_SLOW").find("// own"), std::string::npos);
}

TEST_F(EffectBinaryTest, LevelMacrosThatChangeTheParametersOrAnUnknownSnippetAreRefused)
{
    const std::string pass = Pass("p0");
    // The container has one parameter list for all its techniques, so a level may not drop a
    // parameter; SLOW is the first to set LEVEL_NO_SPECULAR and is the one named. In the last case
    // the full technique never sees the bad render state, so the error has to name the level that
    // does. The substr there removes the "pass" line of Pass, since the source has already written
    // one.
    const struct {
        std::string mSource;
        const char* mpError;
    } cases[] = {
        {"effect A\n#if LEVEL_NO_SPECULAR\n#else\nparameter float sShine\n#endif\ntechnique DefaultTechnique\n" +
             pass,
         "technique DefaultTechnique_SLOW declares other parameters"},
        {"effect A\ntechnique DefaultTechnique\npass p0\nvertex\ninsert nowhere\nend\n",
         "Bad.fx:5: no snippet nowhere"},
        {"effect A\nsnippet s\nend\nsnippet s\nend\n", "Bad.fx:4: snippet s is declared twice"},
        {"effect A\nsnippet s\nint x;\n", "Bad.fx:2: stage without"},
        {"effect A\ntechnique DefaultTechnique\npass p0\n#if LEVEL_VERTEX_LIGHTING\nrenderstate 99 1\n#endif\n" +
             pass.substr(pass.find('\n') + 1),
         "Bad.fx:5: unknown render state 99 (technique DefaultTechnique_1_0)"},
    };
    for (const auto& c : cases) {
        ZarnEffectBinary binary;
        std::string error;
        EXPECT_FALSE(EffectCompiler::CompileBinary(c.mSource, "dir/Bad.fx", {}, 0, binary, error)) << c.mpError;
        EXPECT_NE(error.find(c.mpError), std::string::npos) << error;
        // A refused source leaves no block behind, so a failed compile cannot be written out as a
        // usable resource.
        EXPECT_TRUE(binary.mPlatformData.empty());
    }
}

TEST_F(EffectBinaryTest, CompilerReportsSourceErrorsWithFileAndLine)
{
    const std::string good = MinimalSource();
    // Line numbers count from 1. An unclosed stage is reported at the line that opens it, 4 of 5,
    // but an unclosed #if at the last line read, 2, not at the #if itself. A missing
    // DefaultTechnique belongs to no line, so only its text is checked.
    const struct {
        std::string mSource;
        const char* mpError;
    } cases[] = {
        {"effect A\nparameter colour sX\n", "Bad.fx:2: unknown parameter type colour"},
        {"effect A\nparameter float sX\nparameter float sX\n", "Bad.fx:3: parameter sX is declared twice"},
        {"effect A\nrenderstate 1 1\n", "Bad.fx:2: \"renderstate\" outside a pass"},
        {"effect A\ntechnique DefaultTechnique\npass p0\nrenderstate 99 1\n", "Bad.fx:4: unknown render state 99"},
        {"effect A\ntechnique DefaultTechnique\npass p0\ninput FOG0\n", "Bad.fx:4: unknown vertex input FOG0"},
        {"effect A\ntechnique DefaultTechnique\npass p0\nvertex\nvoid main() {}\n", "Bad.fx:4: stage without"},
        {"#if X\neffect A\n", "Bad.fx:2: #if without #endif"},
        {"#endif\n", "Bad.fx:1: #endif without #if"},
        {"effect A\ntechnique Other\n" + Pass("p0"), "no technique DefaultTechnique"},
        {"effect A\nparameter matrices sSkinningMatrices 0\n", "Bad.fx:2: matrices takes a count"},
    };
    for (const auto& c : cases) {
        ZarnEffectBinary binary;
        std::string error;
        EXPECT_FALSE(EffectCompiler::CompileBinary(c.mSource, "dir/Bad.fx", {}, 0, binary, error)) << c.mpError;
        EXPECT_NE(error.find(c.mpError), std::string::npos) << error;
        EXPECT_TRUE(binary.mPlatformData.empty());
    }
}

// A plain TEST without the effect fixture: the reader and writer work on bytes in memory alone.
TEST(EffectContainer, DamagedContainersAreRefusedWithAReason)
{
    // One of each thing a container holds, so the cuts below fall inside every kind of field.
    gfx::EffectContainer container;
    container.mParameters.push_back({"sDiffuseMap", gfx::EffectParameterType::kTexture, 1});
    gfx::EffectPassDesc pass;
    pass.mName = "p0";
    pass.mRenderStates.push_back({4, 1});
    pass.mSamplers.push_back({"Sampler_sDiffuseMap", 0});
    pass.mVertexGlsl = "void main() {}";
    pass.mFragmentGlsl = "void main() {}";
    container.mTechniques.push_back({"DefaultTechnique", {pass}});
    const std::vector<uint8_t> bytes = gfx::WriteEffectContainer(container);

    gfx::EffectContainer read;
    std::string error;
    ASSERT_TRUE(gfx::ReadEffectContainer(bytes.data(), bytes.size(), read, error)) << error;
    // Writing the result again and comparing bytes checks every stored field at once, and shows
    // that the undamaged bytes are accepted before any damage is tried.
    EXPECT_EQ(gfx::WriteEffectContainer(read), bytes);

    // Every cut is refused, never read past.
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(gfx::ReadEffectContainer(bytes.data(), size, read, error)) << size;

    // Offset of the render state's id, adding up what precedes it: 12 bytes up to and including
    // the parameter count; the parameter with its name length, 11 letters, type byte and count;
    // the technique count; the technique's name length and 16 letters; the pass count; the length
    // and two letters of "p0"; the state count. That makes 12 + 20 + 4 + 20 + 4 + 6 + 4 = 70.
    // Changing a name or adding a field above moves it.
    const size_t stateAt = 4 + 4 + 4 + (4 + 11 + 1 + 4) + 4 + (4 + 16) + 4 + 4 + 2 + 4;
    // Offset 4 is the version and 8 the parameter count. The type follows that count, the name
    // length and the 11 letters, at 8 + 4 + 4 + 11 = 27.
    const struct {
        size_t mAt;
        uint32_t mValue;
        const char* mpError;
    } cases[] = {
        {4, 2, "version 2 is not supported"},
        {8, 0x10000000, "parameter count past the end"},
        {8 + 4 + 4 + 11, 9, "unknown type 9"},
        {stateAt, 77, "unknown render state 77"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> damaged = bytes;
        // The type is a single byte; writing four here would also spoil the count behind it, and
        // the refusal might then have another cause.
        if (c.mAt == 8 + 4 + 4 + 11)
            damaged[c.mAt] = uint8_t(c.mValue);
        else
            for (int i = 0; i < 4; ++i)
                damaged[c.mAt + size_t(i)] = uint8_t(c.mValue >> (8 * i));
        EXPECT_FALSE(gfx::ReadEffectContainer(damaged.data(), damaged.size(), read, error)) << c.mpError;
        EXPECT_NE(error.find(c.mpError), std::string::npos) << error;
    }
}

} // namespace
