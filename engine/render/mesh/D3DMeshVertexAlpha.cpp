// The mesh's own vertex-alpha stream: made at run time filled with 1.0, averaged, read and
// painted around a point.

#include "render/mesh/D3DMesh.h"

#include "render/buffers/ZarnVertexBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Reads one float at the buffer's own stride, so elements wider than four bytes work too. The
// caller must hold the lock and have checked the index and an element size of at least 4; nothing
// is checked here.
float AlphaAt(const ZarnVertexBuffer& alphas, int32_t i)
{
    float value = 1.0f;
    std::memcpy(&value, alphas.mpLockedData + size_t(i) * size_t(alphas.mVertSize), 4);
    return value;
}

} // namespace

// The new buffer goes into its slot before it is created and locked, so the slot is filled even
// when either step fails. That is why a non-null stream is not enough for the readers below, which
// also test the element size and the lock.
void D3DMesh::CreateVertexAlpha()
{
    mbVertexAlphaSupport = true;
    const int32_t count = GetVertexCount();
    auto* alphas = new ZarnVertexBuffer;
    SetVertexBuffer(kStreamVertexAlpha, alphas);
    if (!alphas->Create(count, 4, 6, 0) || !alphas->Lock(0))
        return;
    const float one = 1.0f;
    for (int32_t i = 0; i < count; ++i)
        alphas->SetVertex(i, &one);
    alphas->Unlock();
}

// Makes the stream when there is none, so asking for the average can change the mesh. Four
// vertices at 1, 1, 0.5 and 0.5 give 3 / 4 = 0.75.
float D3DMesh::GetAverageVertexAlpha()
{
    if (GetVertexBuffer(kStreamVertexAlpha) == nullptr)
        CreateVertexAlpha();
    ZarnVertexBuffer* alphas = GetVertexBuffer(kStreamVertexAlpha);
    const int32_t count = GetVertexCount();
    // Without vertices there is nothing to fade: opaque.
    if (alphas == nullptr || count <= 0 || alphas->mVertSize < 4 || !alphas->Lock(0))
        return 1.0f;
    float sum = 0.0f;
    for (int32_t i = 0; i < std::min(count, alphas->mNumVerts); ++i)
        sum += AlphaAt(*alphas, i);
    alphas->Unlock();
    return sum / float(count);
}

// Unlike the average, this never makes the stream: a missing one reads as 1.0, the value a new one
// is filled with.
float D3DMesh::GetVertexAlpha(int32_t vertex)
{
    ZarnVertexBuffer* alphas = GetVertexBuffer(kStreamVertexAlpha);
    if (alphas == nullptr || vertex < 0 || vertex >= alphas->mNumVerts || alphas->mVertSize < 4 || !alphas->Lock(0))
        return 1.0f;
    const float value = AlphaAt(*alphas, vertex);
    alphas->Unlock();
    return value;
}

// Both buffers must already be locked by the caller, as PaintVertexAlpha does. A positive amount
// raises alpha and a negative one lowers it.
void D3DMesh::PaintAlpha(const ZarnVertexBuffer& positions, ZarnVertexBuffer& alphas, const Vector3& centre,
                         float radius, float amount)
{
    // Written as a negated comparison so that a NaN radius is turned away along with zero and
    // negative ones.
    if (positions.mpLockedData == nullptr || alphas.mpLockedData == nullptr || positions.mVertSize < 12 ||
        alphas.mVertSize < 4 || !(radius > 0.0f) || !std::isfinite(amount))
        return;
    const int32_t count = std::min(positions.mNumVerts, alphas.mNumVerts);
    for (int32_t i = 0; i < count; ++i) {
        float p[3];
        std::memcpy(p, positions.mpLockedData + size_t(i) * size_t(positions.mVertSize), 12);
        const float d = (Vector3(p[0], p[1], p[2]) - centre).Length();
        if (!(radius > d))
            continue;
        const float falloff = 1.0f - d / radius;
        // The change fades with the square of the falloff. With radius 2, distance 1 and amount
        // -0.8, the falloff is 0.5, the change 0.25 * -0.8 = -0.2, and an alpha of 1.0 becomes
        // 0.8.
        const float alpha = std::clamp(AlphaAt(alphas, i) + falloff * falloff * amount, 0.0f, 1.0f);
        std::memcpy(alphas.mpLockedData + size_t(i) * size_t(alphas.mVertSize), &alpha, 4);
    }
}

// The centre is compared with the stored positions without any transform, so it must be given in
// the mesh's own space.
void D3DMesh::PaintVertexAlpha(const Vector3& centre, float radius, float amount)
{
    if (GetVertexBuffer(kStreamVertexAlpha) == nullptr)
        CreateVertexAlpha();
    ZarnVertexBuffer* positions = GetVertexBuffer(kStreamPositions);
    ZarnVertexBuffer* alphas = GetVertexBuffer(kStreamVertexAlpha);
    if (positions == nullptr || alphas == nullptr)
        return;
    if (positions->Lock(0)) {
        if (alphas->Lock(0)) {
            PaintAlpha(*positions, *alphas, centre, radius, amount);
            alphas->Unlock();
        }
        positions->Unlock();
    }
}
