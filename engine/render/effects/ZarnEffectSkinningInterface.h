#pragma once
// The skinning binder: the bone matrices of a skinned triangle set, taken from a module-wide
// cache of bone palettes. One palette is built per (skeleton instance, mesh, palette index, scale)
// per render-list flush, whatever the number of sets and passes that draw with it; the flush then
// releases every record to a free list that keeps its matrix array for the next flush. Main
// thread only.

#include "foundation/Matrix4.h"
#include "foundation/Vector3.h"
#include "render/effects/ZarnEffectParameterInterface.h"

#include <cstdint>

class D3DMesh;
class SkeletonInstance;

class ZarnEffectSkinningInterface : public ZarnEffectParameterInterface {
public:
    // Matrices given for a key without a skeleton instance.
    static constexpr int kUnskinnedMatrixCount = 18;

    struct BonePalette {
        BonePalette* mpPrev = nullptr;
        BonePalette* mpNext = nullptr;
        int32_t mCount = 0;
        int32_t mCapacity = 0;
        Matrix4* mpMatrices = nullptr;
        const SkeletonInstance* mpSkeletonInstance = nullptr;
        Handle<D3DMesh> mhMesh;
        int32_t mPaletteIndex = 0;
        Vector3 mScale;
        // The next record stored under the same skeleton instance.
        BonePalette* mpNextSameKey = nullptr;

        ~BonePalette() { delete[] mpMatrices; }
        // False, the record unchanged, when the array cannot grow.
        bool Append(const Matrix4& matrix);
    };

    bool Bind(const ZarnEffectRenderContext& context, const ZarnEffectParameterMask& mask) override;
    void Upload(ZarnEffect& effect, const ZarnEffectParameterMask& mask) override;

    // The palette of the key, built on its first request since the last release.
    static BonePalette* GetPalette(SkeletonInstance* skeleton, const Handle<D3DMesh>& mesh, int32_t paletteIndex,
                                   const Vector3& scale);
    static void ReleasePalettes();
    static void DestroyPalettes();
    // What the cache holds: records in the map and in the free list, and palettes built since
    // start (for tests and benchmarks).
    static int GetMappedCount();
    static int GetFreeCount();
    static uint64_t GetBuildCount();

    SkeletonInstance* mpSkeletonInstance = nullptr;
    Handle<D3DMesh> mhMesh;
    int32_t mBonePaletteIndex = 0;
    Vector3 mScale;
};
