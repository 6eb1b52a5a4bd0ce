#pragma once
// Vertex samples for the vertex-animation tests and the fuzz corpus: blocks filled by formula and
// their stored files as our own writer makes them, with the damaged forms patched into those.

#include "../meta/MetaStreamTestUtil.h"

#include "animation/ZarnVertexBufferSample.h"
#include "foundation/String.h"
#include "meta/MetaStream.h"

#include <cstring>
#include <functional>

namespace vertextest {

using streamtest::Bytes;

// A sample of n vertices, vertex i being f(i), in a block of its own.
template <class D = ZarnPositionSampleData>
ZarnVertexBufferSample<D> Block(int32_t n, const std::function<Vector3(int)>& f, int32_t vertSize = 12)
{
    ZarnVertexBufferSample<D> sample;
    ZarnVertexSampleDataBase* data = sample.GetData();
    data->mVertSize = vertSize;
    data->Resize(n);
    for (int i = 0; i < n && vertSize >= 12; ++i) {
        const Vector3 v = f(i);
        std::memcpy(data->mpData + size_t(i) * size_t(vertSize), &v, 12);
    }
    return sample;
}

inline Vector3 Ramp(int i) { return Vector3(float(i), 2.0f * float(i), -float(i)); }

inline Vector3 VertexOf(const ZarnVertexSampleDataBase& data, int i)
{
    Vector3 v;
    std::memcpy(&v, data.mpData + size_t(i) * size_t(data.mVertSize), 12);
    return v;
}

// The stream file our writer makes of a sample, with a plain body so that it can be patched.
// Write streams need a file system; the file itself is closed into memory.
template <class D>
Bytes Written(ZarnVertexBufferSample<D> sample)
{
    streamtest::ScratchFolder folder;
    MetaStream out;
    if (!out.Open(String("c:\\save\\sample.bin"), MetaStream::eMode_Write))
        return Bytes();
    out.SetPlainBody();
    if (!sample.Serialize(out))
        return Bytes();
    return streamtest::CloseIntoBytes(out);
}

// Where "mNumVerts" lies in a file of Written: just before the count, the size and the data.
inline size_t CountOffset(const Bytes& file, uint32_t dataBytes) { return file.size() - dataBytes - 8; }

struct Fixture {
    const char* mName;
    Bytes mFile;
};

// The stored forms the reader and the fuzz harness start from: a 100- and a 60-vertex position
// block, normals with a zero one, 16-byte vertices, a negative count and a file cut short.
inline std::vector<Fixture> StoredFixtures()
{
    std::vector<Fixture> out;
    out.push_back({"positions-100", Written(Block(100, Ramp))});
    out.push_back({"positions-60", Written(Block(60, Ramp))});
    out.push_back({"normals-with-zero", Written(Block<ZarnNormalSampleData>(3, [](int i) {
                       return i == 1 ? Vector3(0, 0, 0) : Vector3(0, 1, 0);
                   }))});
    out.push_back({"vertex-size-16", Written(Block(4, Ramp, 16))});
    Bytes negative = Written(Block(2, Ramp));
    const int32_t minusFive = -5;
    std::memcpy(negative.data() + CountOffset(negative, 24), &minusFive, 4);
    out.push_back({"negative-count", negative});
    Bytes cut = Written(Block(10, Ramp));
    cut.erase(cut.end() - 7, cut.end());
    out.push_back({"cut-short", cut});
    return out;
}

} // namespace vertextest
