// The corpus of the mesh file harness is made here with the mesh's own writer and checked to be
// exactly the committed files; run with ZARN_WRITE_CORPUS=1 to write them instead.
#include "MeshFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Builds small quad meshes, some whole and some damaged on purpose, and compares the bytes the
// mesh's writer makes of them with a committed file for each case. Written makes one such byte
// array: it builds the quad, applies the damage, writes the mesh, reads the file back and cuts its
// tail. The test lists the cases by file name and, when the environment variable is set, stores
// the bytes before comparing them.
class D3DMeshCorpus : public MeshFixture {
protected:
    // The file the mesh writes, after damage done to the mesh or (cut) to the file's end.
    std::vector<uint8_t> Written(bool compressed, void (*damage)(D3DMesh&), size_t cut = 0)
    {
        D3DMesh mesh;
        MakeQuad(mesh, compressed);
        if (damage != nullptr)
            damage(mesh);
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and this method
        // has to return bytes.
        EXPECT_TRUE(WriteMesh(mesh, "corpus.d3dmesh"));
        std::vector<uint8_t> bytes = ReadHost("corpus.d3dmesh");
        // A cut longer than the file is held to the file's size, so the iterator can't go before
        // the beginning; a cut of 0 erases nothing.
        bytes.erase(bytes.end() - std::ptrdiff_t(std::min(cut, bytes.size())), bytes.end());
        return bytes;
    }
};

TEST_F(D3DMeshCorpus, TheMeshHarnessReplaysOurWritersFiles)
{
    const std::pair<const char*, std::vector<uint8_t>> corpus[] = {
        {"quad-raw", Written(false, nullptr)},
        {"quad-compressed", Written(true, nullptr)},
        {"quad-deformable", Written(true,
                                    [](D3DMesh& m) {
                                        const float weights[12] = {1, 0, 0, 0.5f, 0.5f, 0, 1, 0, 0, 0, 0, 1};
                                        // Four bytes for each of the four vertices, in steps of
                                        // four: byte 4 stands for matrix 1 and byte 8 for matrix
                                        // 2, which the last vertex uses with its whole weight.
                                        const uint8_t bones[16] = {0, 4, 0, 0, 0, 4, 0, 0, 4, 0, 0, 0, 0, 4, 8, 0};
                                        MeshBuilder::SetStream(m, D3DMesh::kStreamBlendWeights, weights, 4, 12, true);
                                        MeshBuilder::SetStream(m, D3DMesh::kStreamBoneIndices, bones, 4, 4, false);
                                        MeshBuilder::SetStream(m, D3DMesh::kStreamTangents, kQuadNormals, 4, 12, true);
                                        m.mBonePalettes.AppendElement(DCArray<D3DMesh::PaletteEntry>());
                                        m.mTriangleSets[0].mBonePaletteIndex = 0;
                                    })},
        {"quad-zero-box", Written(false, [](D3DMesh& m) { m.mBoundingBox = BoundingBox(); })},
        {"index-past-vertices", Written(false,
                                        [](D3DMesh& m) {
                                            // The quad's vertices are 0 to 3, so index 9 names
                                            // none of them.
                                            const uint16_t indices[6] = {0, 1, 2, 0, 2, 9};
                                            MeshBuilder::SetIndices(m, indices, 6, false);
                                        })},
        {"range-past-indices", Written(false, [](D3DMesh& m) { m.mTriangleSets[1].mNumPrimitives = 5; })},
        {"palette-past-palettes", Written(false, [](D3DMesh& m) { m.mTriangleSets[1].mBonePaletteIndex = 3; })},
        {"quad-compressed-cut", Written(true, nullptr, 30)},
    };
    const std::filesystem::path folder = std::filesystem::path(ZARN_FIXTURES) / ".." / "fuzz" / "corpus" / "d3dmesh";
    const bool write = std::getenv("ZARN_WRITE_CORPUS") != nullptr;
    for (const auto& [name, bytes] : corpus) {
        const std::filesystem::path path = folder / name;
        if (write) {
            std::filesystem::create_directories(folder);
            // The temporary stream closes at the end of this statement, so the read below sees the
            // complete file.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        std::ifstream in(path, std::ios::binary);
        // A file that can't be opened reads as empty, so a missing one fails the comparison.
        const std::vector<uint8_t> committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(committed, bytes) << path << " is not what our writer makes";
    }
}

} // namespace
