// Mesh buffers: decoding the compressed stream forms against a copy of the same decoded bytes,
// decoding the compressed indices of a 300,000-index mesh against a copy of the raw indices, and
// filling a vertex buffer through ZarnVertexBuffer::Lock and Unlock on the OpenGL device against
// glBufferSubData of the same bytes; each pair in the same run.
#include "render/device/RenderDevice.h"
#include "BenchRenderJoints.h"
#include "render/device/RenderPreferences.h"
#include "render/buffers/CompressedStream.h"
#include "render/buffers/MeshReferenceAngles.h"
#include "render/buffers/ZarnVertexBuffer.h"

#include "foundation/Spherical.h"
#include "foundation/Vector3.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The whole grid has more vertices than a 16-bit index can reach, so the triangles cover only its
// first rows. 50,000 quads at 316 a row end in row 158, and the highest index used is 50,475.
constexpr int kSide = 317; // 100,489 vertices
constexpr int kVertices = kSide * kSide;

// A grid over a gently rolling surface, in row order as a mesh exporter leaves it.
struct Surface {
    // Flat arrays with one entry per vertex: three floats each for positions, normals and weights,
    // two for texture coordinates.
    std::vector<float> mPositions, mNormals, mTexCoords, mWeights, mReferences;
    std::vector<uint16_t> mIndices;

    Surface()
    {
        for (int i = 0; i < kVertices; ++i) {
            const float x = float(i % kSide) * 0.05f, y = float(i / kSide) * 0.05f;
            const float h = std::sin(x * 1.3f) * std::cos(y * 0.7f);
            mPositions.insert(mPositions.end(), {x, y, h});
            // The exact surface normal, (-dh/dx, -dh/dy, 1) scaled to unit length, from the
            // derivatives of the height above. Changing the height formula means changing this
            // too.
            const Vector3 n = Vector3(-1.3f * std::cos(x * 1.3f) * std::cos(y * 0.7f),
                                      0.7f * std::sin(x * 1.3f) * std::sin(y * 0.7f), 1.0f).Normalized();
            mNormals.insert(mNormals.end(), {n.x, n.y, n.z});
            mTexCoords.insert(mTexCoords.end(), {x * 0.25f, y * 0.25f});
            // Stays within 0 to 1, and the three weights of a vertex add up to 1 with the last one
            // unused.
            const float w = 0.5f + 0.5f * std::sin(x);
            mWeights.insert(mWeights.end(), {w, 1.0f - w, 0.0f});
        }
        // 100,000 triangles of one 16-bit index range (the first 50,000 vertices or so).
        for (int y = 0; mIndices.size() < 300000; ++y)
            for (int x = 0; x + 1 < kSide && mIndices.size() < 300000; ++x)
                for (int corner : {0, 1, kSide, 1, kSide + 1, kSide})
                    mIndices.push_back(uint16_t(y * kSide + x + corner));
        // One range spanning all 100,000 triangles. The reference angles are computed from
        // positions and triangles, so this has to come after both are filled.
        const TriangleRange range{0, int32_t(mIndices.size() / 3)};
        MeshReferenceAngles::ComputeNormals({reinterpret_cast<const uint8_t*>(mPositions.data()), kVertices, 12},
                                            {reinterpret_cast<const uint8_t*>(mIndices.data()),
                                             int32_t(mIndices.size()), 2},
                                            &range, 1, mReferences, "bench");
    }
};

// Built on the first call and kept until exit, so pointers into its arrays stay valid in the
// encoders and decoders. The benchmarks first reach it before their timed loops.
const Surface& GetSurface()
{
    static const Surface surface;
    return surface;
}

// The count and element size describe the decoded form; their product is the size of the buffer
// that Decode fills.
struct Encoded {
    std::vector<uint8_t> mBytes;
    int32_t mCount = 0;
    int32_t mElementBytes = 0;
};

Encoded Encode(CompressedStreamForm form)
{
    const Surface& s = GetSurface();
    // A view into the shared surface, not a copy. Decode builds the same view, so packing and
    // unpacking work from identical references.
    const CompressedStream::ReferenceAngles references{s.mReferences.data(), kVertices};
    const std::vector<float>* values = &s.mPositions;
    int32_t stride = 12;
    switch (form) {
    case CompressedStreamForm::kUnitVectors: values = &s.mNormals; break;
    case CompressedStreamForm::kTexCoords: values = &s.mTexCoords, stride = 8; break;
    case CompressedStreamForm::kBlendWeights: values = &s.mWeights; break;
    // Positions keep the defaults set above. Indices also land here, but their branch below reads
    // the index array and ignores these values.
    default: break;
    }
    Encoded e;
    e.mElementBytes = CompressedStream::kElementBytes[int(form)];
    if (form == CompressedStreamForm::kIndices) {
        e.mCount = int32_t(s.mIndices.size());
        CompressedStream::Encode(form, {reinterpret_cast<const uint8_t*>(s.mIndices.data()), e.mCount, 2}, nullptr,
                                 e.mBytes);
    } else {
        e.mCount = kVertices;
        CompressedStream::Encode(form, {reinterpret_cast<const uint8_t*>(values->data()), kVertices, stride},
                                 &references, e.mBytes);
    }
    return e;
}

void Decode(benchmark::State& state, CompressedStreamForm form)
{
    const Encoded e = Encode(form);
    // An empty result is taken as a failed encoding and reported, so that no time is shown for a
    // stream that does not exist.
    if (e.mBytes.empty()) {
        state.SkipWithError("the stream could not be encoded");
        return;
    }
    const Surface& s = GetSurface();
    const CompressedStream::ReferenceAngles references{s.mReferences.data(), kVertices};
    std::vector<uint8_t> out(size_t(e.mCount) * size_t(e.mElementBytes));
    for (auto _ : state) {
        const bool ok = CompressedStream::Decode(form, e.mBytes.data(), e.mBytes.size(),
                                                 {out.data(), e.mCount, e.mElementBytes}, &references, "bench");
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    // Throughput is counted in decoded bytes, not stored ones, which makes it directly comparable
    // with Copy.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
    state.counters["stored_bytes"] = double(e.mBytes.size());
}

// The reference: the decoded bytes copied as they are.
void Copy(benchmark::State& state, size_t bytes)
{
    std::vector<uint8_t> from(bytes, 7), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// The copies match the sizes of the raw arrays: 1,205,868 bytes for three floats a vertex, 803,912
// for two, and 600,000 for the 16-bit indices further down.
BENCHMARK_CAPTURE(Copy, Vector3x100k, size_t(kVertices) * 12);
BENCHMARK_CAPTURE(Copy, Vector2x100k, size_t(kVertices) * 8);
BENCHMARK_CAPTURE(Decode, Positions, CompressedStreamForm::kPositions);
BENCHMARK_CAPTURE(Decode, UnitVectors, CompressedStreamForm::kUnitVectors);
BENCHMARK_CAPTURE(Decode, TexCoords, CompressedStreamForm::kTexCoords);
BENCHMARK_CAPTURE(Decode, BlendWeights, CompressedStreamForm::kBlendWeights);
BENCHMARK_CAPTURE(Copy, Indices300k, size_t(300000) * 2);
BENCHMARK_CAPTURE(Decode, Indices300k, CompressedStreamForm::kIndices);

// ---- Filling a buffer on the OpenGL device ----

struct Device {
    RenderPreferenceValues mPrefs;
    SDL_Window* mWindow = nullptr;
    bool mbReady = false;
    std::string mError;
};

// Makes the window and device once for all the fill benchmarks. A recorded error is returned again
// on later calls instead of a new attempt, so callers check mbReady and pass on mError.
Device& GetDevice()
{
    static Device device;
    if (device.mbReady || !device.mError.empty())
        return device;
    // The final 0 leaves a variable alone if the environment already sets it, so another driver
    // can be chosen from outside. These must be set before the video driver starts, since it reads
    // them then.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    UseBenchPreferences(device.mPrefs);
    device.mPrefs.Set("Window Size", Vector2(64.0f, 36.0f));
    if (!RenderDevice::GetDriver() && !RenderDevice::StartDriver()) {
        device.mError = RenderDevice::GetDriverError();
        return device;
    }
    device.mWindow = SDL_CreateWindow("bench", 0, 0, 64, 36, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    // Without a window the device is not attempted.
    device.mbReady = device.mWindow && RenderDevice::CreateDevice(device.mWindow);
    if (!device.mbReady)
        device.mError = "no device";
    return device;
}

void FillThroughLock(benchmark::State& state)
{
    Device& device = GetDevice();
    if (!device.mbReady) {
        state.SkipWithError(device.mError.c_str());
        return;
    }
    const int32_t elements = int32_t(state.range(0));
    const std::vector<uint8_t> source(size_t(elements) * 12, 3);
    ZarnVertexBuffer buffer;
    buffer.Create(elements, 12, 0, 0);
    for (auto _ : state) {
        // The locked pointer is used only between a successful Lock and its Unlock; when Lock
        // refuses, nothing is written.
        if (buffer.Lock(0)) {
            std::memcpy(buffer.mpLockedData, source.data(), source.size());
            buffer.Unlock();
        }
    }
    // Waits for the driver's outstanding work before the buffer goes out of scope. It stands
    // outside the timed loop, so the time is that of the calls themselves.
    glFinish();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

void FillThroughBufferSubData(benchmark::State& state)
{
    Device& device = GetDevice();
    if (!device.mbReady) {
        state.SkipWithError(device.mError.c_str());
        return;
    }
    const size_t bytes = size_t(state.range(0)) * 12;
    const std::vector<uint8_t> source(bytes, 3);
    // The source goes through this second block first, so that this side also pays for one memcpy
    // by the caller, as the Lock side does.
    std::vector<uint8_t> staging(bytes);
    GLuint name = 0;
    glGenBuffers(1, &name);
    // The copy-write target is not used for drawing, so binding here leaves the vertex and index
    // bindings undisturbed.
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    // A null pointer reserves the storage without filling it; the loop then only replaces contents
    // and does not allocate again.
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(bytes), nullptr, GL_STATIC_DRAW);
    for (auto _ : state) {
        std::memcpy(staging.data(), source.data(), bytes);
        glBindBuffer(GL_COPY_WRITE_BUFFER, name);
        glBufferSubData(GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(bytes), staging.data());
    }
    glFinish();
    glDeleteBuffers(1, &name);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// The argument is a number of 12-byte elements, so the two sizes are 12,000 and 1,200,000 bytes:
// one where the cost of the calls weighs more, and one where copying does.
BENCHMARK(FillThroughBufferSubData)->Arg(1000)->Arg(100000);
BENCHMARK(FillThroughLock)->Arg(1000)->Arg(100000);

} // namespace
