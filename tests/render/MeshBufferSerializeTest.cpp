// Vertex streams and index buffers in files: members and data, raw and compressed, read back
// exactly (or within the encoder's tolerance), and damaged files refused without harm.
#include "MeshBufferFixture.h"

#include "render/buffers/CompressedStream.h"
#include "render/buffers/MeshReferenceAngles.h"

#include "foundation/FloatBytes.h"
#include "foundation/Vector3.h"

#include <cmath>

namespace {

using Calls = std::vector<std::string>;

// Each test writes vertex or index buffers into a file through WriteFile, reads them back into
// fresh buffers through ReadFile, and compares members, device contents and the recorded device
// calls. MakeIndices, IndicesOf and RoundTrip carry the index buffer tests, while the vertex tests
// drive SerializeStream directly. The damaged-file tests instead set members by hand and append
// data that does not match them, then expect a failed read and a console line. Where several
// buffers share one file, a later buffer reading back correctly proves that the earlier one
// consumed exactly its own bytes.
class MeshBufferSerializeTest : public MeshBufferFixture {
protected:
    // A 16-bit or 32-bit index buffer holding values.
    static void MakeIndices(ZarnIndexBuffer& buffer, int32_t format, const std::vector<int32_t>& values)
    {
        // An ASSERT here returns from MakeIndices only. The calling test is marked failed but runs
        // on with a buffer that may be missing or unfilled.
        ASSERT_TRUE(buffer.Create(int32_t(values.size()), format));
        ASSERT_TRUE(buffer.Lock());
        for (size_t i = 0; i < values.size(); ++i)
            buffer.SetIndex(int32_t(i), values[i]);
        buffer.Unlock();
    }
    // Takes and drops its own lock, because GetIndex gives 0 on an unlocked buffer. A failed lock
    // returns an empty vector, so it looks the same as a buffer without indices. The extra Lock
    // and Unlock also land in the driver's call record, which matters to tests that inspect it.
    static std::vector<int32_t> IndicesOf(ZarnIndexBuffer& buffer)
    {
        std::vector<int32_t> values;
        if (!buffer.Lock())
            return values;
        for (int32_t i = 0; i < buffer.mNumIndicies; ++i)
            values.push_back(buffer.GetIndex(i));
        buffer.Unlock();
        return values;
    }
    // The && means nothing is read when the write fails, so a stale file of the same name cannot
    // pass for a good one.
    bool RoundTrip(ZarnIndexBuffer& written, ZarnIndexBuffer& read, const std::string& name = "indices.bin")
    {
        return WriteFile(name, [&](MetaStream& s) { return written.Serialize(s); }) &&
               ReadFile(name, [&](MetaStream& s) { return read.Serialize(s); });
    }
};

TEST_F(MeshBufferSerializeTest, VertexStreamsReadBackManagedAndNeverDynamic)
{
    // The writer is made dynamic (the last argument, 1) so that the 0 read back shows the flag
    // being dropped on reading rather than merely matching.
    ZarnVertexBuffer written, read;
    ASSERT_TRUE(written.Create(3, 16, 4, 1));
    FillFloats(written, 4);
    ASSERT_TRUE(WriteFile("raw.bin", [&](MetaStream& s) {
        return written.SerializeStream(s, CompressedStreamForm::kPositions, nullptr);
    }));
    // The members take 16 bytes ahead of the data, and the raw data is 3 vertices of 16 bytes, 48
    // in all.
    EXPECT_EQ(Body("raw.bin").size(), 16u + 48u);
    // Clearing the record makes the reader's creation call entry 0. The device already gave number
    // 1 to the written buffer, hence "vertex buffer 2" below.
    mpDriver->ClearCalls();
    ASSERT_TRUE(ReadFile("raw.bin", [&](MetaStream& s) {
        return read.SerializeStream(s, CompressedStreamForm::kPositions, nullptr);
    }));
    EXPECT_EQ(Calls()[0], "CreateVertexBuffer(48, writeonly, managed) = vertex buffer 2");
    EXPECT_EQ(read.mDynamic, 0);
    EXPECT_EQ(read.mType, 4);
    EXPECT_FALSE(read.mbLocked);
    EXPECT_EQ(Held(read.GetD3DVertexBuffer()), Held(written.GetD3DVertexBuffer()));
}

TEST_F(MeshBufferSerializeTest, CompressedPositionsAndNormalsReadBackWithinTheTolerance)
{
    // A grid of 8 x 8 vertices on a wavy surface, its normals from the surface.
    constexpr int kSide = 8, kCount = kSide * kSide;
    ZarnVertexBuffer positions, normals;
    ASSERT_TRUE(positions.Create(kCount, 12, 0, 0));
    ASSERT_TRUE(normals.Create(kCount, 12, 0, 0));
    std::vector<Vector3> p(kCount), n(kCount);
    for (int i = 0; i < kCount; ++i) {
        const float x = float(i % kSide), y = float(i / kSide);
        p[size_t(i)] = {x, y, std::sin(x * 0.7f) * 0.5f};
        // The surface is z = 0.5 sin(0.7x), whose slope along x is 0.35 cos(0.7x). The
        // unnormalised normal is therefore (-0.35 cos(0.7x), 0, 1), with no y part because the
        // height does not depend on y.
        n[size_t(i)] = Vector3(-0.35f * std::cos(x * 0.7f), 0, 1).Normalized();
    }
    for (auto [buffer, values] : {std::pair{&positions, &p}, std::pair{&normals, &n}}) {
        ASSERT_TRUE(buffer->Lock(0));
        // Copies 64 x 12 = 768 bytes in one go, which relies on Vector3 being three packed floats.
        std::memcpy(buffer->mpLockedData, values->data(), kCount * 12);
        buffer->Unlock();
        buffer->SetCompressed(true);
    }
    // Two triangles per cell. The first cell gives 0, 1, 8 and 1, 9, 8. With 7 x 7 cells that
    // makes 294 indices, or 98 triangles.
    std::vector<uint16_t> indices;
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x)
            for (int corner : {0, 1, kSide, 1, kSide + 1, kSide})
                indices.push_back(uint16_t(y * kSide + x + corner));
    const TriangleRange range{0, int32_t(indices.size() / 3)};
    const CompressedStream::ElementView indexView{reinterpret_cast<const uint8_t*>(indices.data()),
                                                  int32_t(indices.size()), 2};

    // References from the positions the reader will have: those decoded, not the originals.
    auto referencesFrom = [&](const ZarnVertexBuffer& decoded, std::vector<float>& angles) {
        // Reads straight from the device buffer's memory, so the vertex buffer passed in must
        // already hold its decoded positions.
        const CompressedStream::ElementView view{decoded.GetD3DVertexBuffer()->GetData(), kCount, 12};
        return MeshReferenceAngles::ComputeNormals(view, indexView, &range, 1, angles, "grid");
    };
    ZarnVertexBuffer readPositions, readNormals;
    std::vector<float> writeAngles, readAngles;
    // Positions go into the file before normals because the reader needs them first: the normals
    // are coded against angles computed from the decoded positions. Using the original positions
    // here would give slightly different angles from the reader's, and the normals would come back
    // wrong.
    ASSERT_TRUE(WriteFile("grid.bin", [&](MetaStream& s) {
        if (!positions.SerializeStream(s, CompressedStreamForm::kPositions, nullptr))
            return false;
        // What a reader decodes, from the file just made in memory: the encoder's own output.
        std::vector<uint8_t> encoded;
        const CompressedStream::ElementView source{positions.GetD3DVertexBuffer()->GetData(), kCount, 12};
        CompressedStream::Encode(CompressedStreamForm::kPositions, source, nullptr, encoded);
        ZarnVertexBuffer decoded;
        decoded.Create(kCount, 12, 0, 0);
        // Decode writes into the locked memory, so the scratch buffer is locked for it and
        // unlocked before referencesFrom reads its contents.
        decoded.Lock(0);
        CompressedStream::Decode(CompressedStreamForm::kPositions, encoded.data(), encoded.size(),
                                 {decoded.mpLockedData, kCount, 12}, nullptr, "grid");
        decoded.Unlock();
        if (!referencesFrom(decoded, writeAngles))
            return false;
        const CompressedStream::ReferenceAngles refs{writeAngles.data(), kCount};
        return normals.SerializeStream(s, CompressedStreamForm::kUnitVectors, &refs);
    }));
    // Both streams together take less room than one stored raw.
    EXPECT_LT(Body("grid.bin").size(), 16u + kCount * 12u);
    // Follows the writer's order: positions, then angles from those positions, then normals. The
    // angles cannot be computed until the first stream has been decoded.
    ASSERT_TRUE(ReadFile("grid.bin", [&](MetaStream& s) {
        if (!readPositions.SerializeStream(s, CompressedStreamForm::kPositions, nullptr) ||
            !referencesFrom(readPositions, readAngles))
            return false;
        const CompressedStream::ReferenceAngles refs{readAngles.data(), kCount};
        return readNormals.SerializeStream(s, CompressedStreamForm::kUnitVectors, &refs);
    }));
    // Compared exactly, not within a tolerance. Both sides run the same computation on the same
    // decoded positions, and a difference would mean that writer and reader disagree about what
    // the normals are relative to.
    EXPECT_EQ(readAngles, writeAngles);
    EXPECT_TRUE(readPositions.IsCompressed());
    for (int i = 0; i < kCount; ++i) {
        for (int k = 0; k < 3; ++k) {
            // The grid's widest extent is 7 (x and y run from 0 to 7), so positions may be off by
            // 7/65536, about 0.0001. Normals have a fixed tolerance of 1/4096, about 0.00024,
            // since their components stay within -1 to 1.
            EXPECT_NEAR(FloatAt(readPositions.GetD3DVertexBuffer(), 12, i, k), p[size_t(i)][k], 7.0f / 65536.0f);
            EXPECT_NEAR(FloatAt(readNormals.GetD3DVertexBuffer(), 12, i, k), n[size_t(i)][k], 1.0f / 4096.0f);
        }
    }
}

TEST_F(MeshBufferSerializeTest, AStreamThatCannotBeEncodedIsWrittenRawWithTheBitClear)
{
    ZarnVertexBuffer bones, plain, read;
    ASSERT_TRUE(bones.Create(2, 4, 0, 0));
    FillFloats(bones, 1);
    // Compression is requested on both buffers although neither will be stored that way. The bit
    // in the file must say what was actually written, or a reader would try to decode raw bytes.
    bones.SetCompressed(true);
    ASSERT_TRUE(plain.Create(2, 12, 0, 0));
    FillFloats(plain, 3);
    plain.SetCompressed(true);
    ASSERT_TRUE(WriteFile("raw.bin", [&](MetaStream& s) {
        // A form that is only ever raw, and the members and data written without the encoder.
        return bones.SerializeStream(s, CompressedStreamForm::kNone, nullptr) &&
               ZarnVertexBuffer::MetaOperation_Serialize(&plain, GetMetaClassDescription<ZarnVertexBuffer>(), nullptr,
                                                         &s) != eMetaOp_Fail &&
               plain.SerializeData(s);
    }));
    // Falling back to raw changes only the bit in the file. The buffer in memory keeps its
    // setting.
    EXPECT_TRUE(bones.IsCompressed());
    EXPECT_TRUE(RenderLine("cannot be stored as compressed raw elements; it is stored raw"));
    ASSERT_TRUE(ReadFile("raw.bin", [&](MetaStream& s) {
        // One buffer reads both streams, so the second read has to replace the contents of the
        // first. Each comparison therefore sits in the chain right after its own read.
        return read.SerializeStream(s, CompressedStreamForm::kNone, nullptr) && !read.IsCompressed() &&
               Held(read.GetD3DVertexBuffer()) == Held(bones.GetD3DVertexBuffer()) &&
               read.SerializeStream(s, CompressedStreamForm::kPositions, nullptr) && !read.IsCompressed() &&
               Held(read.GetD3DVertexBuffer()) == Held(plain.GetD3DVertexBuffer());
    }));
}

TEST_F(MeshBufferSerializeTest, DamagedVertexStreamsFailWithALine)
{
    // mFlags of 1 marks the stream as compressed, and mForm is the form the reader is told to
    // expect. mFragment is a piece of the console line that must name the fault, so a case cannot
    // pass by failing for another reason.
    struct Case {
        const char* mName;
        int32_t mNumVerts, mVertSize, mFlags;
        std::vector<uint8_t> mData;
        CompressedStreamForm mForm;
        const char* mFragment;
    };
    // One vertex's worth of data, for a case that claims two vertices of 12 bytes and so needs 24.
    const std::vector<uint8_t> twelve(12, 0);
    const std::vector<uint8_t> shortBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            0, 200, 0, 0, 0};
    // In the overflow case the product of the two sizes is far beyond 32 bits, and its low 32 bits
    // are just 1. A check made on a wrapped product would see a tiny buffer and let it through.
    const Case cases[] = {
        {"a negative count", -2, 12, 0, {}, CompressedStreamForm::kPositions, "a negative count or size"},
        {"elements of no size", 3, 0, 0, {}, CompressedStreamForm::kPositions, "elements of no size"},
        {"sizes that overflow", 0x7FFFFFFF, 0x7FFFFFFF, 0, {}, CompressedStreamForm::kPositions,
         "more bytes than a buffer may hold"},
        {"raw data past the end", 2, 12, 0, twelve, CompressedStreamForm::kPositions, "more bytes than the file has left"},
        {"compressed bits past the end", 2, 12, 1, shortBits, CompressedStreamForm::kPositions,
         "Compressed positions of"},
        {"a compressed stream of a raw kind", 2, 12, 1, shortBits, CompressedStreamForm::kNone,
         "never stored compressed"},
    };
    for (const Case& c : cases) {
        // Without this, a line left by an earlier case could satisfy the RenderLine check of a
        // later one.
        mConsole.Clear();
        ASSERT_TRUE(WriteFile("bad.bin", [&](MetaStream& s) {
            ZarnVertexBuffer damaged;
            // The members are set directly, with no Create, so the file can claim sizes that no
            // real buffer has. WriteMembers stores only those claims, and the data is appended
            // separately.
            damaged.mNumVerts = c.mNumVerts, damaged.mVertSize = c.mVertSize, damaged.mFlags.mFlags = c.mFlags;
            return WriteMembers(s, damaged) && s.WriteData(c.mData.data(), int(c.mData.size())) == int(c.mData.size());
        })) << c.mName;
        ZarnVertexBuffer read;
        EXPECT_FALSE(ReadFile("bad.bin", [&](MetaStream& s) { return read.SerializeStream(s, c.mForm, nullptr); }))
            << c.mName;
        EXPECT_TRUE(RenderLine(c.mFragment)) << c.mName;
    }
}

TEST_F(MeshBufferSerializeTest, AStreamTheDeviceRefusesIsSteppedOver)
{
    ZarnVertexBuffer first, second;
    ASSERT_TRUE(first.Create(2, 12, 0, 0));
    FillFloats(first, 3);
    ASSERT_TRUE(second.Create(1, 8, 0, 0));
    FillFloats(second, 2);
    second.SetCompressed(true);
    // The order is raw, compressed, raw. Each of the first two loses its device buffer on reading,
    // and the last one shows whether the stream position is still right after both.
    ASSERT_TRUE(WriteFile("two.bin", [&](MetaStream& s) {
        return first.SerializeStream(s, CompressedStreamForm::kPositions, nullptr) &&
               second.SerializeStream(s, CompressedStreamForm::kTexCoords, nullptr) &&
               first.SerializeStream(s, CompressedStreamForm::kPositions, nullptr);
    }));
    ZarnVertexBuffer a, b, c;
    bool readA = false, readB = false, readC = false;
    ASSERT_TRUE(ReadFile("two.bin", [&](MetaStream& s) {
        // The failure applies to one creation only, so it is armed again before b, and c is
        // created normally.
        mpDriver->FailNextBufferCreate();
        readA = a.SerializeStream(s, CompressedStreamForm::kPositions, nullptr);
        mpDriver->FailNextBufferCreate();
        readB = b.SerializeStream(s, CompressedStreamForm::kTexCoords, nullptr);
        readC = c.SerializeStream(s, CompressedStreamForm::kPositions, nullptr);
        // Always true, so that the failed read of a does not fail ReadFile. The three outcomes are
        // kept in flags and checked afterwards.
        return true;
    }));
    // The raw data has nowhere to go and says so; the compressed data is decoded into nothing.
    EXPECT_FALSE(readA);
    EXPECT_TRUE(readB);
    EXPECT_EQ(a.GetD3DVertexBuffer(), nullptr);
    EXPECT_EQ(b.GetD3DVertexBuffer(), nullptr);
    // An ASSERT, since the comparison that follows has no meaning unless c was really read.
    ASSERT_TRUE(readC);
    EXPECT_EQ(Held(c.GetD3DVertexBuffer()), Held(first.GetD3DVertexBuffer()));
}

TEST_F(MeshBufferSerializeTest, IndicesReadBackRawAndCompressedIntoALockedBuffer)
{
    // Covers repeats, steps up and down, large jumps and 65535, the highest value a 16-bit index
    // can take.
    const std::vector<int32_t> values = {0, 1, 2, 2, 1, 3, 500, 7, 65535, 0};
    for (int32_t format : {ZarnIndexBuffer::kFormatIndex16, ZarnIndexBuffer::kFormatIndex32}) {
        for (bool compressed : {false, true}) {
            ZarnIndexBuffer written, read;
            MakeIndices(written, format, values);
            written.SetCompressed(compressed);
            // Cleared after the writer's buffer is created and filled, so those calls are not in
            // the record that the tail below is cut from.
            mpDriver->ClearCalls();
            ASSERT_TRUE(RoundTrip(written, read)) << format << compressed;
            EXPECT_EQ(IndicesOf(read), values) << format << compressed;
            EXPECT_EQ(read.IsCompressed(), compressed);
            EXPECT_EQ(read.mIndexSize, format == ZarnIndexBuffer::kFormatIndex16 ? 2 : 4);
            EXPECT_FALSE(read.mbLocked);
            const size_t body = Body("indices.bin").size();
            // 13 bytes of members precede the data. Ten raw indices thus reach 33 bytes at 16 bits
            // and 53 at 32 bits, and a compressed file has to come in below that while a raw one
            // must not.
            EXPECT_EQ(body < 13 + 10u * uint32_t(read.mIndexSize), compressed) << body;
            // Created, locked, filled, unlocked: the data never reaches an unlocked buffer.
            const std::string name = "index buffer " + std::to_string(read.GetD3DIndexBuffer()->GetId());
            // The last two calls are the Lock and Unlock of IndicesOf above. Dropping them from
            // the last five leaves the three made by reading: create, lock, unlock. Another device
            // call between reading and this line would shift the window.
            const std::vector<std::string> tail(Calls().end() - 5, Calls().end() - 2);
            // The leading :: picks the alias declared at the top, because inside a test plain
            // Calls finds the fixture's member first. The size is 10 indices times their width, so
            // 20 or 40 bytes.
            EXPECT_EQ(tail, ::Calls({"CreateIndexBuffer(" + std::to_string(values.size() * size_t(read.mIndexSize)) +
                                         ", writeonly, " + (format == 101 ? "Index16" : "Index32") +
                                         ", systemmem) = " + name,
                                     "Lock(" + name + ", 0, 0)", "Unlock(" + name + ")"}));
        }
    }
}

TEST_F(MeshBufferSerializeTest, IndicesTheFormCannotHoldAreWrittenRaw)
{
    ZarnIndexBuffer written, read;
    // 70000 is above 65535 and does not fit in 16 bits, which is what makes the compressed form
    // refuse the whole buffer.
    MakeIndices(written, ZarnIndexBuffer::kFormatIndex32, {1, 70000, 2});
    written.SetCompressed(true);
    ASSERT_TRUE(RoundTrip(written, read));
    EXPECT_FALSE(read.IsCompressed());
    // As with vertex streams, the fallback leaves the writer's own setting alone and clears only
    // the stored bit.
    EXPECT_TRUE(written.IsCompressed());
    EXPECT_EQ(IndicesOf(read), std::vector<int32_t>({1, 70000, 2}));
    EXPECT_TRUE(RenderLine("3 indices cannot be stored compressed; they are stored raw"));
}

TEST_F(MeshBufferSerializeTest, AStoredLockedFlagIsIgnored)
{
    ZarnIndexBuffer written, read;
    MakeIndices(written, ZarnIndexBuffer::kFormatIndex16, {4, 5, 6});
    // Left locked on purpose while it is written, so that the file carries a true flag. It also
    // shows that a locked buffer can be serialized.
    ASSERT_TRUE(written.Lock());
    ASSERT_TRUE(RoundTrip(written, read));
    EXPECT_EQ(Body("indices.bin")[0], '1'); // mbLocked, as it was while written
    // The stored flag describes the writer's lock, which means nothing to a new buffer. The reader
    // must end up with neither the flag nor a data pointer, and IndicesOf below then takes a lock
    // of its own.
    EXPECT_FALSE(read.mbLocked);
    EXPECT_EQ(read.mpLockedData, nullptr);
    EXPECT_EQ(IndicesOf(read), std::vector<int32_t>({4, 5, 6}));
}

TEST_F(MeshBufferSerializeTest, AReleasedIndexBufferReadsBackEmpty)
{
    ZarnIndexBuffer written, read;
    MakeIndices(written, ZarnIndexBuffer::kFormatIndex32, {1, 2, 3});
    // Release drops the device buffer and sets the count to 0. An empty buffer is still written
    // and read with success, and the reader gets no device buffer.
    written.Release();
    ASSERT_TRUE(RoundTrip(written, read));
    EXPECT_EQ(read.mNumIndicies, 0);
    EXPECT_EQ(read.GetD3DIndexBuffer(), nullptr);
}

TEST_F(MeshBufferSerializeTest, DamagedIndexBuffersFailWithALine)
{
    struct Case {
        const char* mName;
        int32_t mFormat, mCount, mFlags;
        std::vector<uint8_t> mData;
        const char* mFragment;
    };
    // The overflow case needs 0x40000000 x 4 bytes, which is exactly 2^32 and wraps to 0 in 32
    // bits. The unknown format comes with 4 bytes of data, enough for one index of either width,
    // so the format is the only thing wrong. The raw case claims 2 x 4 = 8 bytes and has 4.
    const Case cases[] = {
        {"a negative count", 101, -1, 0, {}, "a negative count or size"},
        {"an unknown format", 7, 1, 0, {0, 0, 0, 0}, "the index format 7 is neither"},
        {"sizes that overflow", 102, 0x40000000, 0, {}, "more bytes than a buffer may hold"},
        {"raw data past the end", 102, 2, 0, {1, 0, 0, 0}, "more bytes than the file has left"},
        {"compressed bits past the end", 101, 3, 1, {1, 0, 9, 0, 0, 0, 0xFF}, "Compressed indices of"},
        {"a compressed header cut short", 101, 3, 1, {1, 0, 9}, "cut short"},
    };
    for (const Case& c : cases) {
        mConsole.Clear();
        ASSERT_TRUE(WriteFile("bad.bin", [&](MetaStream& s) {
            ZarnIndexBuffer damaged;
            // Set directly rather than through Create, which refuses formats the device does not
            // take.
            damaged.mFormat = c.mFormat, damaged.mNumIndicies = c.mCount, damaged.mFlags.mFlags = c.mFlags;
            return WriteMembers(s, damaged) && s.WriteData(c.mData.data(), int(c.mData.size())) == int(c.mData.size());
        })) << c.mName;
        ZarnIndexBuffer read;
        EXPECT_FALSE(ReadFile("bad.bin", [&](MetaStream& s) { return read.Serialize(s); })) << c.mName;
        EXPECT_TRUE(RenderLine(c.mFragment)) << c.mName;
        // A read that fails partway must not leave the buffer locked.
        EXPECT_FALSE(read.mbLocked) << c.mName;
    }
}

// Unlike a raw vertex stream, a raw index buffer refused by the device still reads with success:
// its data is skipped and the buffer is left without a device object.
TEST_F(MeshBufferSerializeTest, IndicesTheDeviceRefusesAreSteppedOver)
{
    ZarnIndexBuffer raw, compressed, after;
    MakeIndices(raw, 101, {1, 2, 3});
    MakeIndices(compressed, 101, {4, 5, 6});
    compressed.SetCompressed(true);
    MakeIndices(after, 102, {7, 8});
    ASSERT_TRUE(WriteFile("three.bin", [&](MetaStream& s) {
        return raw.Serialize(s) && compressed.Serialize(s) && after.Serialize(s);
    }));
    ZarnIndexBuffer a, b, c;
    ASSERT_TRUE(ReadFile("three.bin", [&](MetaStream& s) {
        mpDriver->FailNextBufferCreate();
        const bool readA = a.Serialize(s);
        mpDriver->FailNextBufferCreate();
        // The second refusal is armed only for b. That c reads back as 7, 8 shows that both skips
        // ended at the right byte.
        return readA && b.Serialize(s) && c.Serialize(s);
    }));
    EXPECT_EQ(a.GetD3DIndexBuffer(), nullptr);
    EXPECT_EQ(b.GetD3DIndexBuffer(), nullptr);
    EXPECT_EQ(IndicesOf(c), std::vector<int32_t>({7, 8}));
    // Without a device buffer there is nothing to write the indices from.
    EXPECT_FALSE(WriteFile("none.bin", [&](MetaStream& s) { return a.Serialize(s); }));
}

TEST_F(MeshBufferSerializeTest, CopiesShareOneDeviceBuffer)
{
    ZarnIndexBuffer original;
    MakeIndices(original, 102, {9, 8, 7});
    original.SetCompressed(true);
    // The copy takes another reference to the same device buffer, along with the format, count and
    // index size. The compressed setting is not carried over.
    ZarnIndexBuffer copy(original);
    EXPECT_EQ(copy.GetD3DIndexBuffer(), original.GetD3DIndexBuffer());
    EXPECT_EQ(copy.mIndexSize, 4);
    EXPECT_FALSE(copy.IsCompressed());
    // Self-assignment must not release the device buffer before taking it again.
    copy = copy;
    EXPECT_EQ(copy.mNumIndicies, 3);
    // Releasing the original resets its own members only. The copy's reference keeps the device
    // buffer and its indices alive.
    original.Release();
    EXPECT_EQ(original.mNumIndicies, 0);
    EXPECT_EQ(original.mFormat, 0);
    EXPECT_EQ(IndicesOf(copy), std::vector<int32_t>({9, 8, 7}));

    // A copy of a locked buffer is not locked itself.
    ASSERT_TRUE(copy.Lock());
    ZarnIndexBuffer second;
    second = copy;
    EXPECT_FALSE(second.mbLocked);
    // The first index is 9, but second holds no lock, so GetIndex answers 0 even though copy has
    // the shared buffer locked.
    EXPECT_EQ(second.GetIndex(0), 0);
    // Unlocked before IndicesOf locks the same device buffer through second.
    copy.Unlock();
    EXPECT_EQ(IndicesOf(second), std::vector<int32_t>({9, 8, 7}));
}

TEST_F(MeshBufferSerializeTest, IndexAccessStaysInsideTheBuffer)
{
    ZarnIndexBuffer buffer;
    // Before Create the format is already the 16-bit one, while the index size stays 0 until
    // Create sets it.
    EXPECT_EQ(buffer.mFormat, 101);
    EXPECT_EQ(buffer.mIndexSize, 0);
    MakeIndices(buffer, 101, {65535, 3});
    ASSERT_TRUE(buffer.Lock());
    // 16-bit indices are read as unsigned, so 65535 does not turn into -1.
    EXPECT_EQ(buffer.GetIndex(0), 65535);
    // With two indices the valid positions are 0 and 1. Writes at 2 and -1 are dropped, and a read
    // at 2 gives 0.
    buffer.SetIndex(2, 1);
    buffer.SetIndex(-1, 1);
    EXPECT_EQ(buffer.GetIndex(2), 0);
    buffer.Unlock();
    EXPECT_EQ(buffer.GetIndex(1), 0); // not locked
    // A format other than 101 takes 4 bytes an index; the device takes only 101 and 102.
    ZarnIndexBuffer odd;
    // The index size is set even though the device refuses the buffer, so a size of 4 does not
    // mean that a buffer exists.
    EXPECT_FALSE(odd.Create(2, 50));
    EXPECT_EQ(odd.mIndexSize, 4);
    EXPECT_TRUE(RenderLine("refused 2 indices of format 50"));
}

} // namespace
