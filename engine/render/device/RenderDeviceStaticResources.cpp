// The resources the renderer makes instead of loading (solid and generated textures, toon ramps,
// specular falloff textures, the unit quad and the unit weight stream), and the screen-space
// helpers that draw with them: the default pixel program, the full-screen quad, billboards and
// the render-target and depth-stencil stacks.

#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceGlobals.h"
#include "render/buffers/ZarnVertexBuffer.h"
#include "render/shaders/D3DShader.h"
#include "render/shaders/ShaderParams.h"
#include "render/shaders/ZarnPixelShader.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <string>

namespace RenderDevice {

using namespace gfx;
using Detail::G;

namespace {

constexpr int kToonLevels = 6; // levels 2 to 7
constexpr int kUnitWeightCount = 0xFFFF;

struct StaticResources {
    ZarnTexture* mpWhite = nullptr;
    ZarnTexture* mpDefault = nullptr;
    ZarnTexture* mpTrigLookup = nullptr;
    ZarnTexture* mpDiffuseEnvMap = nullptr;
    ZarnTexture* mpDiffuseBumpLightmapEnvMap = nullptr;
    ZarnTexture* mToon[kToonLevels] = {};
    std::map<double, ZarnTexture*> mSpecular;
    ZarnVertexBuffer mQuadPositions;
    ZarnVertexBuffer mQuadTexCoords;
    ZarnVertexBuffer mUnitWeights;
    ZarnPixelShader* mpDefaultPixelShader = nullptr;
    std::deque<uint32_t> mRenderTargets;
    std::deque<uint32_t> mDepthStencils;
};

StaticResources& R()
{
    static StaticResources sResources;
    return sResources;
}

void Destroy(ZarnTexture*& texture)
{
    delete texture;
    texture = nullptr;
}

ZarnTexture* MakeSolid(const Color& colour, const char* name)
{
    auto* texture = new ZarnTexture();
    if (!texture->CreateSolidColor(colour)) {
        ConsoleLine(0, "Render") << "InitStaticResources: \"" << name << "\" cannot be made";
        delete texture;
        return nullptr;
    }
    texture->mName = name;
    return texture;
}

ZarnTexture* MakeSphereMap(unsigned contrast, const char* name)
{
    ZarnTexture* texture = CreateSphereMapTexture(128, contrast);
    if (texture == nullptr) {
        ConsoleLine(0, "Render") << "InitStaticResources: \"" << name << "\" cannot be made";
        return nullptr;
    }
    texture->mName = name;
    return texture;
}

// Creates and fills a static stream; false, with a line, when the device refuses.
bool FillStream(ZarnVertexBuffer& stream, int count, int size, int type, const void* values, int valueCount,
                const char* name)
{
    if (!stream.Create(count, size, type, 0) || !stream.Lock(0)) {
        ConsoleLine(0, "Render") << "InitStaticResources: the " << name << " cannot be made";
        stream.Release();
        return false;
    }
    uint8_t* bytes = stream.GetLockedData();
    // values holds valueCount elements, repeated over the stream.
    for (int i = 0; i < count; ++i)
        std::memcpy(bytes + size_t(i) * size_t(size), static_cast<const uint8_t*>(values) + size_t(i % valueCount) * size,
                    size_t(size));
    stream.Unlock();
    return true;
}

bool FillUnitWeights(int count)
{
    const float one = 1.0f;
    return FillStream(R().mUnitWeights, count, 4, 6, &one, 1, "unit weight stream");
}

void CreateToonTextures()
{
    for (int n = 2; n <= 7; ++n) {
        ZarnTexture*& ramp = R().mToon[n - 2];
        Destroy(ramp);
        ramp = new (std::nothrow) ZarnTexture();
        if (ramp == nullptr)
            return; // the higher levels stay null too
        if (!ramp->CreateRamp(64, 64, Color(0.7f, 0.7f, 0.7f, 1.0f), 1.0f, 1.0f, 1.0f, uint32_t(n))) {
            ConsoleLine(0, "Render") << "InitStaticResources: toon ramp " << n << " cannot be made";
            Destroy(ramp);
            continue;
        }
        ramp->mName = ("ToonTexture_" + std::to_string(n)).c_str();
    }
}

} // namespace

void InitStaticResources()
{
    StaticResources& r = R();
    Destroy(r.mpWhite);
    r.mpWhite = MakeSolid(Color(1.0f, 1.0f, 1.0f, 1.0f), "Static White Texture");
    if (GetDefaultTexture() == r.mpDefault)
        SetDefaultTexture(nullptr);
    Destroy(r.mpDefault);
    r.mpDefault = MakeSolid(Color(0.5f, 0.5f, 0.5f, 1.0f), "Static Black Texture");
    SetDefaultTexture(r.mpDefault);
    Destroy(r.mpTrigLookup);
    r.mpTrigLookup = new ZarnTexture();
    if (!r.mpTrigLookup->SetupBumpMapLookup(256, 256)) {
        ConsoleLine(0, "Render") << "InitStaticResources: the lookup texture cannot be made";
        Destroy(r.mpTrigLookup);
    }
    Destroy(r.mpDiffuseEnvMap);
    r.mpDiffuseEnvMap = MakeSphereMap(127, "Static Diffuse Env Map");
    Destroy(r.mpDiffuseBumpLightmapEnvMap);
    r.mpDiffuseBumpLightmapEnvMap = MakeSphereMap(40, "Static Diffuse Bump Lightmap Env Map");

    const float positions[] = {0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1};
    FillStream(r.mQuadPositions, 4, 12, 1, positions, 4, "quad position stream");
    const float coords[] = {0, 1, 0, 0, 1, 0, 1, 1};
    FillStream(r.mQuadTexCoords, 4, 8, 3, coords, 4, "quad texture-coordinate stream");
    // A stream already grown past the usual size keeps its size across resets.
    FillUnitWeights(std::max(kUnitWeightCount, int(r.mUnitWeights.mNumVerts)));
    CreateToonTextures();
    // Forgotten at every creation: the program list may have been made again.
    r.mpDefaultPixelShader = nullptr;
}

void ReleaseStaticResources()
{
    ReleaseCursor();
    StaticResources& r = R();
    for (auto& entry : r.mSpecular)
        delete entry.second;
    r.mSpecular.clear();
    if (GetDefaultTexture() == r.mpDefault)
        SetDefaultTexture(nullptr);
    Destroy(r.mpWhite);
    Destroy(r.mpDefault);
    Destroy(r.mpDiffuseEnvMap);
    Destroy(r.mpDiffuseBumpLightmapEnvMap);
    Destroy(r.mpTrigLookup);
    r.mpDefaultPixelShader = nullptr;
    r.mQuadPositions.Release();
    r.mQuadTexCoords.Release();
    r.mUnitWeights.Release();
    for (ZarnTexture*& ramp : r.mToon)
        Destroy(ramp);
    // Whatever is still pushed lets go of its surface while the device exists.
    if (gfx::Device* device = Detail::gpDevice) {
        for (const auto* stack : {&r.mRenderTargets, &r.mDepthStencils}) {
            for (const uint32_t handle : *stack)
                device->ReleaseSurface(handle);
        }
    }
    r.mRenderTargets.clear();
    r.mDepthStencils.clear();
}

ZarnTexture* GetWhiteTexture() { return R().mpWhite; }
ZarnTexture* GetTrigLookupTexture() { return R().mpTrigLookup; }
ZarnTexture* GetDiffuseEnvMap() { return R().mpDiffuseEnvMap; }
ZarnTexture* GetDiffuseBumpLightmapEnvMap() { return R().mpDiffuseBumpLightmapEnvMap; }
ZarnVertexBuffer* GetQuadPositionStream() { return &R().mQuadPositions; }
ZarnVertexBuffer* GetQuadTexCoordStream() { return &R().mQuadTexCoords; }

ZarnVertexBuffer* GetUnitWeightStream(int vertexCount)
{
    ZarnVertexBuffer& weights = R().mUnitWeights;
    if (vertexCount > weights.mNumVerts || weights.GetD3DVertexBuffer() == nullptr) {
        // A mesh with more vertices than the stream holds would read past it: it grows instead.
        if (!FillUnitWeights(std::max({vertexCount, kUnitWeightCount, int(weights.mNumVerts)})))
            return nullptr;
    }
    return &weights;
}

ZarnTexture* GetToonTexture(unsigned level)
{
    if (level < 2 || level > 7)
        level = 4;
    return R().mToon[level - 2];
}

ZarnTexture* GetSpecularTexture(float eccentricity)
{
    // NaN takes the sharpest spot rather than an unordered key.
    float c = eccentricity > 0.01f ? eccentricity : 0.01f;
    if (c >= 1.0f)
        c = 1.0f;
    const double key = double(c) * 100.0;
    auto found = R().mSpecular.find(key);
    if (found != R().mSpecular.end())
        return found->second;
    auto* texture = new ZarnTexture();
    R().mSpecular[key] = texture;
    uint32_t pitch = 0;
    uint8_t* texels = nullptr;
    if (!texture->Create(64, 64, true, true) || (texels = texture->Lock(0, pitch)) == nullptr) {
        ConsoleLine(0, "Render") << "GetSpecularTexture: no falloff texture for " << double(c);
        return texture;
    }
    const float k = 1.0f / (c * c) + 1.0f;
    const float halfPi = 3.14159265f / 2.0f;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const float d = std::sqrt(float((x - 32) * (x - 32) + (y - 32) * (y - 32))) / 31.0f;
            const float g = d < 0.984375f ? std::pow(std::max(std::cos(d * halfPi), 0.0f), k) : 0.0f;
            const int v = std::clamp(int(g * 255.0f), 0, 255);
            uint8_t* t = texels + size_t(y) * pitch + size_t(x) * 4;
            t[0] = t[1] = t[2] = uint8_t(v);
            t[3] = 255;
        }
    }
    texture->Unlock(0);
    texture->GenerateMipMaps();
    return texture;
}

const Quaternion& GetHalfTurnQuaternion()
{
    static const Quaternion sHalfTurn(0.0f, std::sin(3.14159265f / 2.0f), 0.0f, std::cos(3.14159265f / 2.0f));
    return sHalfTurn;
}

void BindDefaultPixelShader()
{
    StaticResources& r = R();
    if (r.mpDefaultPixelShader == nullptr)
        r.mpDefaultPixelShader = ZarnPixelShader::FindShader(Symbol("Default"));
    if (r.mpDefaultPixelShader)
        r.mpDefaultPixelShader->SetupStages(ShaderParams(), 0);
}

gfx::Result DrawFullscreenQuad()
{
    if (GetDeviceWindow() == nullptr)
        return gfx::Result::kOk;
    SaveCullMode();
    SetRenderState(RenderState::kClipping, 1);
    SetRenderState(RenderState::kCullMode, Cull::kNone);
    SetRenderState(RenderState::kZEnable, 0);
    SetRenderState(RenderState::kZWriteEnable, 0);
    SetStreamSource(0, &R().mQuadPositions);
    SetStreamSource(1, &R().mQuadTexCoords);
    // The quad's streams, not the vertex format a line or cursor draw left behind.
    SetFVF(0);
    return DrawPrimitive(PrimitiveType::kTriangleFan, 0, 4, 2);
}

void EndFullscreenQuad()
{
    SetRenderState(RenderState::kClipping, 1);
    SetCullMode(GetSavedCullMode());
    SetRenderState(RenderState::kZEnable, 1);
    SetRenderState(RenderState::kZWriteEnable, 1);
    SetRenderState(RenderState::kZFunc, Compare::kLessEqual);
    SetPixelShader(nullptr, 0);
    // No vertex program is bound by the device's fixed vertex stage: nothing to unbind.
}

namespace {

// What the "Billboard" program reads: the quad's size and place in screen pixels, its colour and
// the screen's orthographic box.
class BillboardShaderParams final : public ShaderParams {
public:
    BillboardShaderParams(const Vector3& size, const Vector3& position, const Color& colour, const Matrix4* projection)
        : mSize(size), mPosition(position), mColour(colour), mpProjection(projection)
    {
    }
    void GetScale(Vector3& out) const override { out = mSize; }
    void GetOffset(Vector3& out) const override { out = mPosition; }
    void GetColor(Color& out) const override { out = mColour; }
    const Matrix4* GetProjectionMatrix() const override { return mpProjection; }

private:
    Vector3 mSize;
    Vector3 mPosition;
    Color mColour;
    const Matrix4* mpProjection;
};

} // namespace

void DrawBillboard(const Vector2& screenSize, const Vector3& position, const Vector3& size, const Color& colour,
                   bool setupOnly)
{
    SetRenderState(RenderState::kClipping, 1);
    SetRenderState(RenderState::kCullMode, Cull::kNone);
    SetRenderState(RenderState::kZEnable, 0);
    SetRenderState(RenderState::kZWriteEnable, 0);
    SetSamplerState(0, SamplerState::kMinFilter, Filter::kLinear);
    SetSamplerState(0, SamplerState::kMagFilter, Filter::kLinear);
    SetSamplerState(0, SamplerState::kMipFilter, Filter::kLinear);
    SetSamplerState(0, SamplerState::kAddressU, Address::kClamp);
    SetSamplerState(0, SamplerState::kAddressV, Address::kClamp);
    if (!setupOnly) {
        SetStreamSource(0, &R().mQuadPositions);
        SetStreamSource(1, &R().mQuadTexCoords);
        SetFVF(0);
    }
    // y grows upward from the bottom of the screen.
    const Matrix4 projection = MatrixOrthoOffCenterLH(0.0f, screenSize.x, 0.0f, screenSize.y, 0.01f, 100.0f);
    D3DShader* program = D3DShader::FindShader(Symbol("Billboard"));
    SetVertexShader(program);
    if (program != nullptr)
        program->SetConstants(Ptr<Agent>(), BillboardShaderParams(size, position, colour, &projection), 0, 0);
    BindDefaultPixelShader();
    if (setupOnly)
        return;
    DrawPrimitive(PrimitiveType::kTriangleFan, 0, 4, 2);
    // The draws after this one (debug lines, the fixed pipeline) expect no program bound; left
    // bound, the program would place their vertices as this quad.
    SetVertexShader(nullptr);
}

// The stacks hold their surfaces with a reference each: the target set meanwhile would otherwise
// free a texture's surface, and setting it back would then be refused.
void PushRenderTarget()
{
    uint32_t handle = 0;
    if (gfx::Device* device = Detail::gpDevice) {
        device->GetRenderTarget(0, handle);
        device->AddSurfaceReference(handle);
    }
    R().mRenderTargets.push_back(handle);
}

void PushDepthStencil()
{
    uint32_t handle = 0;
    if (gfx::Device* device = Detail::gpDevice) {
        device->GetDepthStencilSurface(handle);
        device->AddSurfaceReference(handle);
    }
    R().mDepthStencils.push_back(handle);
}

void PopRenderTarget()
{
    auto& stack = R().mRenderTargets;
    if (stack.empty())
        return;
    const uint32_t handle = stack.back();
    stack.pop_back();
    if (handle != 0 && Detail::gpDevice) {
        Detail::gpDevice->SetRenderTarget(0, handle);
        Detail::gpDevice->ReleaseSurface(handle);
    }
}

void PopDepthStencil()
{
    auto& stack = R().mDepthStencils;
    if (stack.empty())
        return;
    const uint32_t handle = stack.back();
    stack.pop_back();
    if (handle != 0 && Detail::gpDevice) {
        Detail::gpDevice->SetDepthStencilSurface(handle);
        Detail::gpDevice->ReleaseSurface(handle);
    }
}

size_t GetRenderTargetStackDepth() { return R().mRenderTargets.size(); }
size_t GetDepthStencilStackDepth() { return R().mDepthStencils.size(); }

} // namespace RenderDevice
