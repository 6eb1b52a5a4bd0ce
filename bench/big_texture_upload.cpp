// The frames a 4096x4096 texture's first upload holds on the software renderer (llvmpipe, two
// rasteriser threads): each frame binds the texture through the OpenGL device, draws one quad
// with it and waits for the driver; the figure is the longest such frame until the upload is
// done (counters: the first frame, the number of frames, and the time until the storage made on
// the device's storage thread was there). Beside it, in the same run:
//   - RawGlWholeUpload: what the device did before, every level sent as an image, then the draw
//     (the driver copies the levels into one block at that first draw);
//   - RawGlStorageAlone: the driver making the storage of every level at once, which the stepped
//     upload's first frame cannot avoid: its floor;
//   - RawGlBand: one frame's budget of rows sent into storage made earlier.
#include "gfx/Device.h"
#include "gfx/GlDriver.h"
#include "gfx/GlTexture.h"
#include "image/Image.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace gfx;

namespace {

constexpr uint32_t kSide = 4096;

struct Setup {
    std::unique_ptr<GlDriver> mDriver;
    SDL_Window* mWindow = nullptr;
    std::unique_ptr<Device> mDevice;
    GLuint mProgram = 0, mVertexArray = 0;
    std::vector<uint8_t> mNoise;
    std::string mError;
};

Setup& Get()
{
    static Setup setup;
    static bool once = false;
    if (once)
        return setup;
    once = true;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    setup.mDriver = GlDriver::Create(setup.mError);
    if (!setup.mDriver)
        return setup;
    setup.mWindow = SDL_CreateWindow("bench", 0, 0, 640, 360, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    PresentParameters p;
    p.mBackBufferWidth = 640;
    p.mBackBufferHeight = 360;
    p.mBackBufferFormat = Format::kA8R8G8B8;
    p.mPresentationInterval = PresentInterval::kImmediate;
    if (setup.mWindow == nullptr ||
        setup.mDriver->CreateDevice(0, DeviceType::kHal, setup.mWindow, p, setup.mDevice) != Result::kOk) {
        setup.mError = "no device";
        return setup;
    }
    // A quad over the back buffer sampling unit 0, minified to its size (every level read).
    const char* vertex = "#version 330 core\nout vec2 uv;\nvoid main() { vec2 p = vec2(gl_VertexID & 1, gl_VertexID >> 1);"
                         " uv = p; gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); }\n";
    const char* fragment = "#version 330 core\nin vec2 uv;\nuniform sampler2D t;\nout vec4 colour;\n"
                           "void main() { colour = texture(t, uv); }\n";
    const GLuint stages[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
    glShaderSource(stages[0], 1, &vertex, nullptr);
    glShaderSource(stages[1], 1, &fragment, nullptr);
    setup.mProgram = glCreateProgram();
    for (GLuint stage : stages) {
        glCompileShader(stage);
        glAttachShader(setup.mProgram, stage);
    }
    glLinkProgram(setup.mProgram);
    glGenVertexArrays(1, &setup.mVertexArray);
    setup.mNoise.resize(size_t(kSide) * kSide * 4 * 4 / 3 + 64);
    uint32_t seed = 12345;
    for (uint8_t& byte : setup.mNoise) {
        seed = seed * 1664525u + 1013904223u;
        byte = uint8_t(seed >> 24);
    }
    return setup;
}

void DrawQuad(Setup& setup)
{
    glUseProgram(setup.mProgram);
    glBindVertexArray(setup.mVertexArray);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
}

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

uint32_t LevelsOf(bool mipMaps) { return mipMaps ? 13u : 1; }

size_t LevelSize(Format format, uint32_t level)
{
    const uint32_t side = image::LevelDimension(kSide, level);
    return size_t(image::LevelBytes(format, side, side));
}

// A managed texture of the benchmark's side, every level filled with noise and marked changed;
// null (the run skipped with why) when it cannot be made.
Texture* MakeNoiseTexture(Setup& setup, Format format, bool mipMaps, benchmark::State& state)
{
    Texture* texture = nullptr;
    if (setup.mDevice->CreateTexture(kSide, kSide, mipMaps ? 0 : 1, 0, format, Pool::kManaged, &texture) !=
        Result::kOk) {
        state.SkipWithError("the texture cannot be made");
        return nullptr;
    }
    for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
        std::copy_n(setup.mNoise.begin(), LevelSize(format, level), texture->GetLevelData(level));
        texture->MarkLevelChanged(level);
    }
    return texture;
}

// The longest frame of a texture's first upload through the device (manual time).
void BM_FirstUploadLongestFrame(benchmark::State& state, Format format, bool mipMaps)
{
    Setup& setup = Get();
    if (!setup.mDevice) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    double first = 0.0, frames = 0.0, waited = 0.0;
    for (auto _ : state) {
        Texture* texture = MakeNoiseTexture(setup, format, mipMaps, state);
        if (texture == nullptr)
            return;
        setup.mDevice->Present();
        double longest = 0.0;
        int count = 0;
        const auto bound = std::chrono::steady_clock::now();
        bool waiting = true;
        do {
            const auto start = std::chrono::steady_clock::now();
            setup.mDevice->SetTexture(0, texture);
            DrawQuad(setup);
            const double frame = Since(start);
            longest = std::max(longest, frame);
            if (count++ == 0)
                first = frame;
            if (waiting && !static_cast<GlTexture*>(texture)->IsWaitingForStorage()) {
                waiting = false;
                waited = Since(bound);
            }
            setup.mDevice->Present();
        } while (static_cast<GlTexture*>(texture)->IsStepping() && Since(bound) < 30.0);
        frames = count;
        setup.mDevice->SetTexture(0, nullptr);
        texture->Release();
        state.SetIterationTime(longest);
    }
    state.counters["first_frame_ms"] = first * 1000.0;
    state.counters["frames"] = frames;
    state.counters["storage_ms"] = waited * 1000.0; // from the first binding to the storage there
}

// The reference at the same load: as many frames of the same draw with the texture uploaded
// before (the longest of them), so a long frame the machine's load makes shows apart from one the
// upload makes.
void BM_UploadedLongestFrame(benchmark::State& state, Format format, bool mipMaps)
{
    Setup& setup = Get();
    if (!setup.mDevice) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    Texture* texture = MakeNoiseTexture(setup, format, mipMaps, state);
    if (texture == nullptr)
        return;
    for (int count = 0; count < 10000 && (count == 0 || static_cast<GlTexture*>(texture)->IsStepping()); ++count) {
        setup.mDevice->SetTexture(0, texture);
        setup.mDevice->Present();
    }
    for (auto _ : state) {
        double longest = 0.0;
        for (int frame = 0; frame < 100; ++frame) {
            const auto start = std::chrono::steady_clock::now();
            setup.mDevice->SetTexture(0, texture);
            DrawQuad(setup);
            longest = std::max(longest, Since(start));
            setup.mDevice->Present();
        }
        state.SetIterationTime(longest);
    }
    setup.mDevice->SetTexture(0, nullptr);
    texture->Release();
}

// Before: every level sent as an image at the first binding, then the draw.
void BM_RawGlWholeUpload(benchmark::State& state, Format format, bool mipMaps)
{
    Setup& setup = Get();
    if (!setup.mDevice) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    const bool compressed = image::IsBlockCompressed(format);
    const GLenum block = format == Format::kDXT1 ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    glActiveTexture(GL_TEXTURE0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(LevelsOf(mipMaps)) - 1);
        for (uint32_t level = 0; level < LevelsOf(mipMaps); ++level) {
            const GLsizei side = GLsizei(image::LevelDimension(kSide, level));
            if (compressed)
                glCompressedTexImage2D(GL_TEXTURE_2D, GLint(level), block, side, side, 0,
                                       GLsizei(LevelSize(format, level)), setup.mNoise.data());
            else
                glTexImage2D(GL_TEXTURE_2D, GLint(level), GL_RGBA8, side, side, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                             setup.mNoise.data());
        }
        DrawQuad(setup);
        state.SetIterationTime(Since(start));
        glDeleteTextures(1, &name);
    }
}

// The floor of the first frame: the storage of every level made at once.
void BM_RawGlStorageAlone(benchmark::State& state, Format format, bool mipMaps)
{
    Setup& setup = Get();
    if (!setup.mDevice) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    const GLenum internal = format == Format::kDXT1   ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                            : format == Format::kDXT5 ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT
                                                      : GL_RGBA8;
    glActiveTexture(GL_TEXTURE0);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexStorage2D(GL_TEXTURE_2D, GLsizei(LevelsOf(mipMaps)), internal, kSide, kSide);
        glFinish();
        state.SetIterationTime(Since(start));
        glDeleteTextures(1, &name);
    }
}

// One frame's budget of A8R8G8B8 rows into storage made before.
void BM_RawGlBand(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mDevice) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    glActiveTexture(GL_TEXTURE0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kSide, kSide);
    const GLsizei rows = GLsizei(kGlUploadStepBytes / (kSide * 4));
    GLint row = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, kSide, rows, GL_BGRA, GL_UNSIGNED_BYTE, setup.mNoise.data());
        glFinish();
        state.SetIterationTime(Since(start));
        row = (row + rows) % GLint(kSide);
    }
    glDeleteTextures(1, &name);
}

} // namespace

#define BIG_TEXTURE_CASES(bench)                                                                       \
    BENCHMARK_CAPTURE(bench, A8R8G8B8_levels, Format::kA8R8G8B8, true)->UseManualTime()->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(bench, A8R8G8B8_one_level, Format::kA8R8G8B8, false)->UseManualTime()->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(bench, DXT1_levels, Format::kDXT1, true)->UseManualTime()->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(bench, DXT5_levels, Format::kDXT5, true)->UseManualTime()->Unit(benchmark::kMillisecond);

BIG_TEXTURE_CASES(BM_FirstUploadLongestFrame)
BIG_TEXTURE_CASES(BM_UploadedLongestFrame)
BIG_TEXTURE_CASES(BM_RawGlWholeUpload)
BIG_TEXTURE_CASES(BM_RawGlStorageAlone)
BENCHMARK(BM_RawGlBand)->UseManualTime()->Unit(benchmark::kMillisecond);
