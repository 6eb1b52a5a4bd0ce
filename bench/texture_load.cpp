// Loading a 1024x1024 DXT5 ".d3dtx" with its eleven mip levels stored (stream open, members,
// image, texture made from it, levels sent to OpenGL by the first binding), against reading the
// same DDS bytes from a file and sending the levels with glCompressedTexImage2D directly, in the
// same run. The ".d3dtx" is loaded as the object cache loads one: a stream on the file, then the
// type's serialize operation; once from a plain stream (as game data may ship it) and once from
// the enciphered stream the engine writes, whose deciphering is the stream's own cost. The
// floor of the enciphered load is the plain one plus the cipher alone over the blocks the file
// enciphers (every eighth 256-byte block after the magic), measured on its own.
#include "BenchDevice.h"
#include "BenchFolder.h"

#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "render/device/RenderDevice.h"
#include "BenchRenderJoints.h"
#include "render/device/RenderPreferences.h"
#include "render/textures/ZarnTexture.h"
#include "meta/Blowfish.h"

#include "gfx/Texture.h"
#include "image/Dds.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace RD = RenderDevice;

namespace {

constexpr uint32_t kSide = 1024;

struct Setup {
    RenderPreferenceValues mPrefs;
    SDL_Window* mWindow = nullptr;
    BenchFolder* mpFolder = nullptr;
    size_t mEncipheredSize = 0;
    std::string mError;
    bool mbReady = false;
};

Setup& Get()
{
    static Setup setup;
    static bool once = false;
    if (once)
        return setup;
    once = true;
    Meta::InitializeTypes();
    if (!OpenBenchDevice(setup.mPrefs, 64, 36, setup.mWindow, setup.mError, false))
        return setup;
    setup.mpFolder = new BenchFolder("zarn-texture-load");

    // A noisy picture, so that the blocks are not all alike, compressed with all its levels.
    ZarnTexture texture;
    texture.Create(kSide, kSide, true, true);
    texture.mName = "bench.d3dtx";
    uint32_t pitch = 0;
    uint8_t* texels = texture.Lock(0, pitch);
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < kSide * kSide * 4; ++i) {
        seed = seed * 1664525u + 1013904223u;
        texels[(i / 4 / kSide) * pitch + (i / 4 % kSide) * 4 + i % 4] = uint8_t((seed >> 24) / 2 + (i / 4 % kSide) / 8);
    }
    texture.Unlock(0);
    texture.GenerateMipMaps();
    texture.ConvertFormat(gfx::Format::kDXT5);
    texture.mbEmbedMipMaps = true;
    MetaStream stream;
    stream.Open(String("c:\\bench\\bench.d3dtx"), MetaStream::eMode_Write);
    texture.LoadImage(stream);
    if (!stream.Close() || !texture.SaveToFile((setup.mpFolder->host + "/bench.dds").c_str())) {
        setup.mError = "the texture files were not written";
        return setup;
    }
    // The same stream in its plain form: "ERTM", the type table, the body.
    MetaStream enciphered;
    enciphered.Open(String("bench.d3dtx"), MetaStream::eMode_Read);
    std::vector<uint8_t> plain = {'E', 'R', 'T', 'M'};
    auto put = [&plain](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            plain.push_back(uint8_t(value >> (8 * i)));
    };
    put(uint32_t(enciphered.GetVersionInfoCount()), 4);
    for (int i = 0; i < enciphered.GetVersionInfoCount(); ++i) {
        put(enciphered.GetVersionInfo(i).mTypeSymbolCrc, 8);
        put(enciphered.GetVersionInfo(i).mVersionCrc, 4);
    }
    const size_t bodyAt = plain.size();
    plain.resize(bodyAt + size_t(enciphered.GetRemainingBytes()));
    enciphered.ReadData(plain.data() + bodyAt, int(plain.size() - bodyAt));
    enciphered.Close();
    std::ofstream(setup.mpFolder->host + "/plain.d3dtx", std::ios::binary)
        .write(reinterpret_cast<const char*>(plain.data()), std::streamsize(plain.size()));
    std::ifstream written(setup.mpFolder->host + "/bench.d3dtx", std::ios::binary | std::ios::ate);
    setup.mEncipheredSize = size_t(written.tellg());
    setup.mbReady = true;
    return setup;
}

void LoadD3dtx(benchmark::State& state, const char* name)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    for (auto _ : state) {
        auto* texture = new ZarnTexture();
        MetaStream stream;
        stream.Open(String(name), MetaStream::eMode_Read);
        const bool loaded = texture->LoadImage(stream);
        stream.Close();
        RD::SetTexture(0, texture);
        glFinish();
        RD::ClearTexture(0);
        delete texture;
        if (!loaded) {
            state.SkipWithError("the texture did not load");
            break;
        }
    }
}

void EngineLoadD3dtx(benchmark::State& state) { LoadD3dtx(state, "plain.d3dtx"); }
void EngineLoadD3dtxEnciphered(benchmark::State& state) { LoadD3dtx(state, "bench.d3dtx"); }

// The cipher alone over the enciphered file's blocks: the stream's key set-up, then every
// enciphered block deciphered in place.
void DecipherAlone(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    std::vector<uint8_t> blocks(setup.mEncipheredSize - 4, 0x5A);
    const size_t whole = blocks.size() / 256;
    for (auto _ : state) {
        Blowfish cipher;
        cipher.InitDefaultKey();
        for (size_t index = 0; index < whole; index += 8)
            cipher.DecryptBuffer(blocks.data() + index * 256, 256);
        benchmark::ClobberMemory();
    }
}

// The same bytes as a plain DDS file, read and sent level by level.
void RawGlUploadDds(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    const std::string path = setup.mpFolder->host + "/bench.dds";
    glActiveTexture(GL_TEXTURE0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        std::vector<uint8_t> bytes(size_t(in.tellg()));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 10);
        size_t at = image::kDdsHeaderSize;
        for (GLint level = 0; level < 11; ++level) {
            const uint32_t side = kSide >> level;
            const size_t size = size_t(image::LevelBytes(gfx::Format::kDXT5, side, side));
            glCompressedTexImage2D(GL_TEXTURE_2D, level, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GLsizei(side),
                                   GLsizei(side), 0, GLsizei(size), bytes.data() + at);
            at += size;
        }
        glFinish();
        glDeleteTextures(1, &name);
    }
}

} // namespace

BENCHMARK(EngineLoadD3dtx)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineLoadD3dtxEnciphered)->Unit(benchmark::kMillisecond);
BENCHMARK(RawGlUploadDds)->Unit(benchmark::kMillisecond);
BENCHMARK(DecipherAlone)->Unit(benchmark::kMillisecond);
