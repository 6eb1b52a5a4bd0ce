#pragma once
// The parameter binders: each gathers the values of one group of effect parameters from the
// render context of a draw, keeps the CRC-32 of what it gathered, and uploads its values into an
// effect. Counted; deleted when the last holder lets go. Checksums are taken over explicitly
// packed little-endian values, so equal values always give equal checksums.

#include "foundation/Ptr.h"
#include "render/effects/ZarnEffectParameters.h"
#include "resources/HandleBase.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

class Agent;
class Camera;
class D3DMesh;
class ShaderParams;
class SkeletonInstance;
class ZarnEffect;
class ZarnTexture;

// What the binders read of one draw; mesh drawing fills it for each triangle set.
struct ZarnEffectRenderContext {
    Ptr<Agent> mpAgent;
    Camera* mpCamera = nullptr;
    const D3DMesh* mpMesh = nullptr;
    Handle<D3DMesh> mhMesh; // the skinning binder keys its palettes by the mesh's cache entry
    SkeletonInstance* mpSkeletonInstance = nullptr;
    const ShaderParams* mpMaterial = nullptr;
    // Mesh drawing sets it with mpMaterial: the material is one of its triangle sets, which the
    // binders then need not ask the type of on every draw.
    bool mbMaterialIsTriangleSet = false;
    ZarnTexture* mpDiffuseTexture = nullptr;
    ZarnTexture* mpLightMapTexture = nullptr;
    float mShaderScale[3] = {};
    float mObjectScale[3] = {};
    float mXlateU = 0.0f, mXlateV = 0.0f, mScaleU = 0.0f, mScaleV = 0.0f, mRotate = 0.0f;
    bool mbCameraFacing = false;
    int32_t mBonePaletteIndex = 0;
    int32_t mCamFacingType = 0;
    float mScreenAspect = 0.0f; // the caller's to set
};

class ZarnEffectParameterInterface {
public:
    virtual ~ZarnEffectParameterInterface() = default;
    ZarnEffectParameterInterface(const ZarnEffectParameterInterface&) = delete;
    ZarnEffectParameterInterface& operator=(const ZarnEffectParameterInterface&) = delete;

    // Gathers the values the mask asks for and sets the checksum; false when it could not.
    virtual bool Bind(const ZarnEffectRenderContext& context, const ZarnEffectParameterMask& mask) = 0;
    virtual void Upload(ZarnEffect& effect, const ZarnEffectParameterMask& mask) = 0;

    void AddRef() { ++mRefCount; }
    // Deletes the binder when the count comes back to 0.
    void Release()
    {
        if (--mRefCount <= 0)
            delete this;
    }
    int32_t GetRefCount() const { return mRefCount; }
    uint32_t GetChecksum() const { return mChecksum; }

protected:
    ZarnEffectParameterInterface() = default;

    // Packs values for the checksum in a fixed little-endian form: floats by their bits, pointers
    // at their full width, no padding.
    class ChecksumBytes {
    public:
        ChecksumBytes& Float(float value)
        {
            Bytes(std::bit_cast<uint32_t>(value), 4);
            return *this;
        }
        ChecksumBytes& Pointer(const void* pointer)
        {
            Bytes(uint64_t(reinterpret_cast<uintptr_t>(pointer)), int(sizeof pointer));
            return *this;
        }
        ChecksumBytes& Int(int32_t value)
        {
            Bytes(uint32_t(value), 4);
            return *this;
        }
        uint32_t Crc() const;

    private:
        // Inline: every draw packs a few dozen values. Only the first mSize bytes are read.
        void Bytes(uint64_t value, int count)
        {
            if constexpr (std::endian::native == std::endian::little) {
                if (mSize + size_t(count) <= sizeof mBytes) {
                    std::memcpy(mBytes + mSize, &value, size_t(count));
                    mSize += size_t(count);
                    return;
                }
            }
            for (int i = 0; i < count && mSize < sizeof mBytes; ++i)
                mBytes[mSize++] = uint8_t(value >> (8 * i));
        }
        uint8_t mBytes[128];
        size_t mSize = 0;
    };

    int32_t mRefCount = 0;
    uint32_t mChecksum = 0;
};
