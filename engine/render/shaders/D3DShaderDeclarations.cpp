// The layouts of the standard vertex elements, kept by the mask of elements they hold.

#include "render/shaders/D3DShader.h"

#include "foundation/ConsoleLine.h"
#include "render/device/RenderDevice.h"

#include "gfx/Device.h"
#include "gfx/VertexProgram.h"

#include <cstdio>
#include <map>
#include <set>

namespace {

using gfx::DeclType;
using gfx::DeclUsage;

// Row i is the element bit i asks for; each sits at offset 0 of its own stream. Effects read the
// per-vertex alpha (one float) as coordinate set 1; the vertex alpha of the fixed programs and
// the second normals take usage index 1 so that they can sit beside the positions and normals.
constexpr gfx::VertexElement kStandardElements[10] = {
    {0, 0, DeclType::kFloat3, DeclUsage::kPosition, 0},   {1, 0, DeclType::kFloat2, DeclUsage::kTexCoord, 0},
    {2, 0, DeclType::kFloat3, DeclUsage::kNormal, 0},     {3, 0, DeclType::kFloat3, DeclUsage::kBlendWeight, 0},
    {4, 0, DeclType::kColor, DeclUsage::kBlendIndices, 0}, {5, 0, DeclType::kFloat1, DeclUsage::kTexCoord, 1},
    {6, 0, DeclType::kFloat1, DeclUsage::kPosition, 1},   {7, 0, DeclType::kFloat3, DeclUsage::kTangent, 0},
    {8, 0, DeclType::kFloat3, DeclUsage::kNormal, 1},     {9, 0, DeclType::kFloat2, DeclUsage::kTexCoord, 2},
};

struct Cache {
    std::map<uint32_t, gfx::VertexDeclaration*> mDeclarations;
    // Masks whose layout failed once; the failure is said once, not at every draw.
    std::set<uint32_t> mReported;
};

Cache& TheCache()
{
    static Cache sCache;
    return sCache;
}

} // namespace

gfx::Result D3DShader::BindVertexDeclaration(VertexElementMask mask)
{
    gfx::Device* device = RenderDevice::Detail::gpDevice;
    if (device == nullptr)
        return RenderDevice::Detail::ReportNoDevice("D3DShader::BindVertexDeclaration");
    Cache& cache = TheCache();
    const uint32_t key = mask.mBits & 0x3FFu;
    const auto found = cache.mDeclarations.find(key);
    if (found != cache.mDeclarations.end())
        return device->SetVertexDeclaration(found->second);

    gfx::VertexElement elements[10];
    uint32_t count = 0;
    for (uint32_t bit = 0; bit < 10; ++bit)
        if (key & (1u << bit))
            elements[count++] = kStandardElements[bit];
    gfx::VertexDeclaration* declaration = nullptr;
    const gfx::Result result = device->CreateVertexDeclaration(elements, count, &declaration);
    if (result != gfx::Result::kOk) {
        if (cache.mReported.insert(key).second) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%03X", unsigned(key));
            ConsoleLine(0, "Render") << "D3DShader::BindVertexDeclaration: no layout for element mask " << hex << " ("
                                     << device->GetLastError() << ")";
        }
        return result;
    }
    cache.mDeclarations.emplace(key, declaration);
    return device->SetVertexDeclaration(declaration);
}

void D3DShader::ReleaseVertexDeclarations()
{
    if (gfx::Device* device = RenderDevice::Detail::gpDevice)
        device->SetVertexDeclaration(nullptr);
    Cache& cache = TheCache();
    for (auto& [mask, declaration] : cache.mDeclarations)
        declaration->Release();
    cache.mDeclarations.clear();
    cache.mReported.clear();
}
