// The corpora of the mesh stream and index buffer fuzz harnesses are made here with the engine's
// encoder and buffers, and checked to be exactly the committed files; run with
// ZARN_WRITE_CORPUS=1 to write them instead.
#include "CompressedStreamFixtures.h"
#include "MeshBufferFixture.h"

#include "render/buffers/MeshReferenceAngles.h"

#include "foundation/Spherical.h"
#include "foundation/Vector3.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using meshtest::Bytes;

// Fuzz inputs are built in memory as named byte strings and compared with the files on disk, or
// written there first when asked. For the stream harnesses, StreamCorpus picks sample geometry by
// harness name, encodes it and puts the options in front, and AddVariants adds damaged versions.
// For the index buffer harness the inputs are whole files serialized from real buffers, which is
// why that test needs the device fixture. Both paths end in CheckCorpus, so a change in what the
// encoder or the serializer writes shows up as a mismatch.
struct Entry {
    std::string mName;
    Bytes mInput;
};

// The options of MeshStreamFuzz.h: count, stride byte, unused.
Bytes Options(uint16_t count, uint8_t stride)
{
    // The count is stored low byte first: 5 becomes 5, 0 and 300 would become 44, 1.
    return {uint8_t(count), uint8_t(count >> 8), stride, 0};
}

// Takes a by value and appends to that copy, so the caller's bytes stay as they were and calls can
// be nested.
Bytes Join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The input whole, cut one byte short, and with an absurd element count.
void AddVariants(std::vector<Entry>& corpus, const std::string& name, const Bytes& input)
{
    corpus.push_back({name, input});
    // Needs a non-empty input. The four option bytes at the front guarantee that for each caller
    // here.
    corpus.push_back({name + "-cut", Bytes(input.begin(), input.end() - 1)});
    Bytes absurd = input;
    // The first two bytes are the count from Options, so this claims 65535 elements over unchanged
    // data. It works only while the options stay at the front of the input.
    absurd[0] = absurd[1] = 0xFF;
    corpus.push_back({name + "-absurd-count", absurd});
}

// The element count is the number of floats divided by components, so 24 floats of 3 give 8
// elements of 12 bytes. It passes no reference angles, so unit vectors are encoded separately
// below.
Bytes Encoded(CompressedStreamForm form, const std::vector<float>& values, int components)
{
    Bytes encoded;
    const int32_t count = int32_t(values.size()) / components;
    EXPECT_TRUE(CompressedStream::Encode(form, {reinterpret_cast<const uint8_t*>(values.data()), count,
                                                int32_t(components * 4)},
                                         nullptr, encoded));
    return encoded;
}

// A name that matches no branch gives an empty corpus, which CheckCorpus treats as a failure.
std::vector<Entry> StreamCorpus(const std::string& harness)
{
    std::vector<Entry> corpus;
    if (harness == "mesh_positions") {
        // Eight points, with one repeated outright and the last only 0.25 from its neighbour, so
        // the steps include zero, small and large ones.
        const std::vector<float> p = {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0.5f, 2, 2, 2, 2.25f, 2, 2};
        AddVariants(corpus, "eight-positions", Join(Options(8, 0), Encoded(CompressedStreamForm::kPositions, p, 3)));
    } else if (harness == "mesh_texcoords") {
        // Six pairs. The last one, -1 and 3, lies outside the 0 to 1 range.
        const std::vector<float> uv = {0, 0, 0.5f, 0, 0.5f, 0.5f, 0, 0.5f, 1, 1, -1, 3};
        AddVariants(corpus, "six-texcoords", Join(Options(6, 4), Encoded(CompressedStreamForm::kTexCoords, uv, 2)));
    } else if (harness == "mesh_weights") {
        // Five triples, each summing to 1, with two of them repeated in a row.
        const std::vector<float> w = {1, 0, 0, 1, 0, 0, 0.5f, 0.5f, 0, 0.25f, 0.25f, 0.5f, 0.25f, 0.25f, 0.5f};
        AddVariants(corpus, "five-weights", Join(Options(5, 0), Encoded(CompressedStreamForm::kBlendWeights, w, 3)));
    } else if (harness == "mesh_indices") {
        // Steps up by one, repeats a value and then goes back down. The two entries made from it
        // hold the same encoded bytes and differ only in the stride byte, 0 or 1.
        const uint16_t example[5] = {10, 11, 12, 12, 9};
        Bytes encoded;
        EXPECT_TRUE(CompressedStream::Encode(CompressedStreamForm::kIndices,
                                             {reinterpret_cast<const uint8_t*>(example), 5, 2}, nullptr, encoded));
        AddVariants(corpus, "the-example", Join(Options(5, 0), encoded));
        AddVariants(corpus, "the-example-wide", Join(Options(5, 1), encoded));
    } else if (harness == "mesh_unit_vectors") {
        // A tent of four triangles around a raised middle vertex, its normals leaning outward.
        const std::vector<float> positions = {0, 0, 1, -1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
        // The four triangles share vertex 0, and the last one returns to vertex 1 to close the
        // ring.
        const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
        const TriangleRange range{0, 4};
        std::vector<float> angles;
        EXPECT_TRUE(MeshReferenceAngles::ComputeNormals({reinterpret_cast<const uint8_t*>(positions.data()), 5, 12},
                                                        {reinterpret_cast<const uint8_t*>(indices.data()), 12, 2},
                                                        &range, 1, angles, "tent"));
        std::vector<float> normals;
        for (int v = 0; v < 5; ++v) {
            // angles holds two values per vertex, at 2v and 2v + 1. Moving them by 0.01 and -0.02
            // keeps each normal close to its reference without being equal to it.
            const Vector3 n = SphericalToVector3(angles[2 * size_t(v)] + 0.01f, angles[2 * size_t(v) + 1] - 0.02f);
            normals.insert(normals.end(), {n.x, n.y, n.z});
        }
        const CompressedStream::ReferenceAngles refs{angles.data(), 5};
        Bytes stream;
        EXPECT_TRUE(CompressedStream::Encode(CompressedStreamForm::kUnitVectors,
                                             {reinterpret_cast<const uint8_t*>(normals.data()), 5, 12}, &refs, stream));
        // The geometry starts with the vertex and triangle counts, 5 and 4, followed by 60 bytes
        // of positions and 24 of indices. It is stored ahead of the normals because they were
        // encoded against angles computed from exactly this mesh.
        Bytes geometry = {5, 4, 0};
        const auto* p = reinterpret_cast<const uint8_t*>(positions.data());
        geometry.insert(geometry.end(), p, p + positions.size() * 4);
        const auto* i = reinterpret_cast<const uint8_t*>(indices.data());
        geometry.insert(geometry.end(), i, i + indices.size() * 2);
        AddVariants(corpus, "tent-normals", Join(Join(Options(5, 0), geometry), stream));
    }
    return corpus;
}

void CheckCorpus(const std::string& harness, const std::vector<Entry>& corpus)
{
    // An empty corpus would otherwise pass without comparing anything, for example after a
    // misspelt harness name.
    ASSERT_FALSE(corpus.empty()) << harness;
    const std::filesystem::path folder = std::filesystem::path(ZARN_FIXTURES) / ".." / "fuzz" / "corpus" / harness;
    // Only the variable's presence counts, so setting it to 0 also writes.
    const bool write = std::getenv("ZARN_WRITE_CORPUS") != nullptr;
    for (const Entry& entry : corpus) {
        const std::filesystem::path path = folder / entry.mName;
        if (write) {
            std::filesystem::create_directories(folder);
            // The temporary stream is destroyed at the end of the statement, which flushes and
            // closes the file before it is opened again below. The comparison thus also checks a
            // file that was just written.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(entry.mInput.data()), std::streamsize(entry.mInput.size()));
        }
        std::ifstream in(path, std::ios::binary);
        // A missing file yields no bytes and so fails the comparison. The extra parentheses keep
        // this from being parsed as a function declaration.
        const Bytes committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(committed, entry.mInput) << path << " is not what our encoder makes";
    }
}

TEST(MeshCorpus, TheStreamHarnessesReplayOurEncodersStreams)
{
    for (const char* harness : {"mesh_positions", "mesh_unit_vectors", "mesh_texcoords", "mesh_weights", "mesh_indices"})
        CheckCorpus(harness, StreamCorpus(harness));
}

// A suite of its own, because GoogleTest does not allow TEST and TEST_F under one suite name.
class MeshIndexCorpus : public MeshBufferFixture {};

TEST_F(MeshIndexCorpus, TheIndexBufferHarnessReplaysOurBuffersFiles)
{
    std::vector<Entry> corpus;
    // An ASSERT inside leaves only the lambda, so after a failure the corpus is short and the
    // remaining entries are still checked.
    auto add = [&](const std::string& name, int32_t format, bool compressed, bool locked) {
        ZarnIndexBuffer buffer;
        ASSERT_TRUE(buffer.Create(6, format));
        ASSERT_TRUE(buffer.Lock());
        // 300 does not fit in one byte, so both bytes of a 16-bit index are put to use.
        const int32_t values[6] = {0, 1, 2, 2, 1, 300};
        for (int32_t i = 0; i < 6; ++i)
            buffer.SetIndex(i, values[i]);
        // The written-locked case skips this, so the stored file has its locked flag set.
        if (!locked)
            buffer.Unlock();
        buffer.SetCompressed(compressed);
        // Two buffers in one file, as the harness reads them.
        ASSERT_TRUE(WriteFile("corpus.bin", [&](MetaStream& s) { return buffer.Serialize(s) && buffer.Serialize(s); }));
        // The file is taken whole, with no options in front. That is why there is a cut variant
        // here but none with an absurd count.
        const Bytes file = ReadHost("corpus.bin");
        corpus.push_back({name, file});
        corpus.push_back({name + "-cut", Bytes(file.begin(), file.end() - 1)});
    };
    add("raw-16", ZarnIndexBuffer::kFormatIndex16, false, false);
    add("compressed-32", ZarnIndexBuffer::kFormatIndex32, true, false);
    add("written-locked", ZarnIndexBuffer::kFormatIndex16, true, true);
    CheckCorpus("index_buffer", corpus);
}

} // namespace
