// Loading a 50,562-triangle ".d3dmesh" (a 160x160 grid over a rolling surface: positions, normals,
// texture coordinates, 16-bit indices, two triangle sets) as the object cache loads one (a stream
// on the file's bytes, then the type's serialize operation), with raw streams and with every
// stream compressed; against opening the same raw file as a stream and reading its body into plain
// arrays, in the same run. Buffers are made on the recording device (memory), so the figures are
// the reader's own work, not a driver's.
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/MeshBuilder.h"
#include "render/buffers/ZarnIndexBuffer.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileMemory.h"
#include "meta/FileSysBase.h"

#include "gfx/RecordingDriver.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times how long a grid mesh takes to deserialize. On its first call Get builds the mesh twice,
// without and with compressed streams, has Write serialize both through a temporary folder, and
// keeps the file bytes in memory. Load and the reference benchmark then wrap those bytes in a
// fresh stream on every pass, when the host files are already deleted. A failed set-up is kept as
// text in the shared Files, and each benchmark reports it instead of running.
constexpr int kSide = 160;
constexpr int kVertices = kSide * kSide;

struct Files {
    std::vector<uint8_t> mRaw, mCompressed;
    // Size of the decoded geometry: 25,600 vertices x 32 bytes + 151,686 indices x 2 bytes =
    // 1,122,572. All the benchmarks use it for their byte rate, so a smaller compressed file does
    // not distort the comparison.
    int64_t mDecodedBytes = 0;
    std::string mError;
};

// The engine path and the host path name the same file only through the directory that Get
// registers, so this must run after AddDirectory.
bool Write(D3DMesh& mesh, const char* name, const std::string& host, std::vector<uint8_t>& bytes)
{
    MetaStream stream;
    if (!stream.Open(String((std::string("c:\\bench\\") + name).c_str()), MetaStream::eMode_Write))
        return false;
    const bool written = D3DMesh::MetaOperation_Serialize(&mesh, GetMetaClassDescription<D3DMesh>(), nullptr,
                                                          &stream) == eMetaOp_Succeed;
    // Close is called first so that the stream is closed even when serializing failed, and before
    // the file is read back.
    if (!stream.Close() || !written)
        return false;
    // A file that cannot be opened yields no characters, so it ends in the empty check below.
    std::ifstream in(host + "/" + name, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !bytes.empty();
}

bool MakeMesh(D3DMesh& mesh, bool compressed)
{
    std::vector<float> positions, normals, texCoords;
    for (int i = 0; i < kVertices; ++i) {
        const float x = float(i % kSide) * 0.05f, y = float(i / kSide) * 0.05f;
        positions.insert(positions.end(), {x, y, std::sin(x * 1.3f) * std::cos(y * 0.7f)});
        // The normal is (-dz/dx, -dz/dy, 1) of the height z = sin(1.3x) * cos(0.7y), scaled to
        // unit length; change it together with the height formula.
        const Vector3 n = Vector3(-1.3f * std::cos(x * 1.3f) * std::cos(y * 0.7f),
                                  0.7f * std::sin(x * 1.3f) * std::sin(y * 0.7f), 1.0f).Normalized();
        normals.insert(normals.end(), {n.x, n.y, n.z});
        texCoords.insert(texCoords.end(), {x * 0.25f, y * 0.25f});
    }
    // 16 bits are enough because the highest index is 25,599; a kSide above 256 would make the
    // casts wrap.
    std::vector<uint16_t> indices;
    // Each of the 159 x 159 cells gives two triangles with the same winding: the first cell gives
    // 0, 1, 160 and 1, 161, 160.
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x)
            for (int corner : {0, 1, kSide, 1, kSide + 1, kSide})
                indices.push_back(uint16_t(y * kSide + x + corner));
    const int32_t triangles = int32_t(indices.size() / 3);
    if (!MeshBuilder::SetIndices(mesh, indices.data(), int32_t(indices.size()), compressed) ||
        !MeshBuilder::SetStream(mesh, D3DMesh::kStreamPositions, positions.data(), kVertices, 12, compressed) ||
        !MeshBuilder::SetStream(mesh, D3DMesh::kStreamNormals, normals.data(), kVertices, 12, compressed) ||
        !MeshBuilder::SetStream(mesh, D3DMesh::kStreamTexCoords0, texCoords.data(), kVertices, 8, compressed))
        return false;
    // The start is counted in indices but the length in triangles: the second set starts at 3 *
    // 25,281 = 75,843. The subtraction there would give it the odd triangle if the total were not
    // even.
    MeshBuilder::AddTriangleSet(mesh, 0, triangles / 2).mhDiffuseMap = Handle<ZarnTexture>(String("a.d3dtx"));
    MeshBuilder::AddTriangleSet(mesh, 3 * (triangles / 2), triangles - triangles / 2).mhDiffuseMap =
        Handle<ZarnTexture>(String("b.d3dtx"));
    MeshBuilder::ComputeBounds(mesh);
    return true;
}

Files& Get()
{
    static Files files;
    static bool once = false;
    if (once)
        return files;
    // Set before the work, so a failed set-up is remembered with its error and not tried again.
    once = true;
    Meta::InitializeTypes();
    RenderDevice::SetDriver(std::make_unique<gfx::RecordingDriver>());
    if (!RenderDevice::CreateDevice(nullptr)) {
        files.mError = "no recording device";
        return files;
    }
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/zarn-bench-mesh-XXXXXX";
    const std::string host = mkdtemp(pattern);
    // Both are static because the folder is registered by address and stays registered after Get
    // returns.
    static FileSysBase fs;
    static DirectoryWin32 folder(String("c:\\bench\\"), String(host.c_str()));
    fs.AddDirectory(&folder, false);
    D3DMesh raw, compressed;
    if (!MakeMesh(raw, false) || !MakeMesh(compressed, true) || !Write(raw, "raw.d3dmesh", host, files.mRaw) ||
        !Write(compressed, "compressed.d3dmesh", host, files.mCompressed))
        files.mError = "the meshes could not be made";
    files.mDecodedBytes = int64_t(kVertices) * (12 + 12 + 8) + int64_t(raw.GetIndexBuffer()->mNumIndicies) * 2;
    std::filesystem::remove_all(host);
    return files;
}

bool OpenOn(MetaStream& stream, const std::vector<uint8_t>& bytes, const char* name)
{
    auto* file = new FileMemory();
    file->Write(bytes.data(), int(bytes.size()));
    // Back to the first byte, since writing moved the position to the end.
    file->Seek(0, FileInterface::kSeekSet);
    return stream.OpenRead(file, String(name));
}

void Load(benchmark::State& state, bool compressed)
{
    const Files& files = Get();
    if (!files.mError.empty()) {
        state.SkipWithError(files.mError.c_str());
        return;
    }
    const std::vector<uint8_t>& bytes = compressed ? files.mCompressed : files.mRaw;
    // The stream, the mesh and the copy into the memory file are made anew inside the timed loop;
    // the reference loop pays for the same copy and opening.
    for (auto _ : state) {
        MetaStream stream;
        D3DMesh mesh;
        const bool loaded = OpenOn(stream, bytes, "bench.d3dmesh") &&
                            D3DMesh::MetaOperation_Serialize(&mesh, GetMetaClassDescription<D3DMesh>(), nullptr,
                                                             &stream) == eMetaOp_Succeed;
        if (!loaded) {
            state.SkipWithError("the mesh did not load");
            return;
        }
        benchmark::DoNotOptimize(mesh.GetVertexCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * files.mDecodedBytes);
    state.counters["file_bytes"] = double(bytes.size());
}

void BM_LoadRawMesh(benchmark::State& state)
{
    Load(state, false);
}

void BM_LoadCompressedMesh(benchmark::State& state)
{
    Load(state, true);
}

// The reference: the raw file opened as a stream and its body read into plain arrays.
void BM_ReadRawBytesIntoArrays(benchmark::State& state)
{
    const Files& files = Get();
    if (!files.mError.empty()) {
        state.SkipWithError(files.mError.c_str());
        return;
    }
    for (auto _ : state) {
        MetaStream stream;
        if (!OpenOn(stream, files.mRaw, "bench.d3dmesh")) {
            state.SkipWithError("the file did not open");
            return;
        }
        // Sized after opening, so it holds what is left once OpenRead has consumed its part of the
        // file.
        std::vector<uint8_t> body(size_t(stream.GetRemainingBytes()));
        stream.ReadData(body.data(), int(body.size()));
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * files.mDecodedBytes);
}

// Whichever benchmark runs first pays for Get, but before its timed loop, so the set-up is in no
// figure.
BENCHMARK(BM_ReadRawBytesIntoArrays)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadRawMesh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadCompressedMesh)->Unit(benchmark::kMicrosecond);

} // namespace
