// The demo's plaque: a slab whose front is studded by its normal map ("demo_plaque_bump.d3dtx",
// rows of domes) and polished by its environment map ("demo_plaque_env.d3dtx", a sky over warm
// ground), over a plain slate diffuse map, with its class set "demo_plaque.prop".

#include "DemoBoxes.h"
#include "PaintTexture.h"
#include "ResourceWriter.h"

#include "meta/MetaIntrinsicTypes.h"
#include "resources/HandleMeta.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

#include <algorithm>
#include <cmath>

namespace {

uint8_t Unit(float v)
{
    return uint8_t(std::clamp(v * 127.5f + 127.5f, 0.0f, 255.0f));
}

bool WriteTextures(ResourceWriterContext& context)
{
    ZarnTexture slate;
    if (!PaintTexture(slate, 8, false, "demo_plaque.d3dtx", [](uint32_t, uint32_t, uint8_t* t) {
            t[0] = 120, t[1] = 110, t[2] = 100, t[3] = 255;
        }))
        return false;
    // Four by four domes: each texel's normal leans away from its dome's centre, in tangent
    // space (x along u, y along v, z out of the face), stored as colour.
    ZarnTexture bump;
    if (!PaintTexture(bump, 64, false, "demo_plaque_bump.d3dtx", [](uint32_t x, uint32_t y, uint8_t* t) {
            const float dx = float(x % 16) - 7.5f, dy = float(y % 16) - 7.5f;
            const float r = std::sqrt(dx * dx + dy * dy);
            float nx = 0.0f, ny = 0.0f;
            if (r < 6.5f) {
                const float lean = r / 6.5f * 0.8f;
                nx = dx / std::max(r, 0.001f) * lean;
                ny = -dy / std::max(r, 0.001f) * lean;
            }
            const float nz = std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny));
            t[0] = Unit(nz), t[1] = Unit(ny), t[2] = Unit(nx), t[3] = 255;
        }))
        return false;
    ZarnTexture env;
    if (!PaintTexture(env, 32, false, "demo_plaque_env.d3dtx", [](uint32_t, uint32_t y, uint8_t* t) {
            const bool sky = y < 16;
            const uint8_t shade = uint8_t(sky ? 255 - y * 6 : 80 + (y - 16) * 4);
            t[0] = sky ? shade : 40, t[1] = sky ? uint8_t(shade * 3 / 4) : uint8_t(shade / 2),
            t[2] = sky ? uint8_t(shade / 3) : shade, t[3] = 255;
        }))
        return false;
    return context.Write("demo_plaque.d3dtx", slate) && context.Write("demo_plaque_bump.d3dtx", bump) &&
           context.Write("demo_plaque_env.d3dtx", env);
}

bool WriteDemoPlaque(ResourceWriterContext& context)
{
    if (!WriteTextures(context))
        return false;
    ObjCacheMgr cache;
    DemoBoxes boxes;
    boxes.Add(Vector3(0, 0, 0), Vector3(0.6f, 0.45f, 0.05f));
    D3DMesh mesh;
    if (!boxes.Build(mesh, "demo_plaque", true))
        return false;
    D3DMesh::TriangleSet& set = mesh.mTriangleSets[0];
    set.mhDiffuseMap = Handle<ZarnTexture>(String("demo_plaque.d3dtx"));
    set.mhBumpMap = Handle<ZarnTexture>(String("demo_plaque_bump.d3dtx"));
    set.mbBumpAsNormalMap = true;
    set.mhEnvMap = Handle<ZarnTexture>(String("demo_plaque_env.d3dtx"));
    set.mfReflectivity = 0.6f;
    set.mSpecularColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    if (!context.Write("demo_plaque.d3dmesh", mesh))
        return false;

    auto* renderable = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    auto* plaque = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    // The module set is a stand-in: the class names it, and the game finds the real one.
    plaque->AddParent(
        Handle<PropertySet>(cache.AddCachedObject<PropertySet>(String("module_renderable.prop"), renderable)), false);
    cache.AddCachedObject<PropertySet>(String("demo_plaque.prop"), plaque);
    plaque->SetKeyValue(Symbol("D3D Mesh"), Handle<D3DMesh>(String("demo_plaque.d3dmesh")));
    return context.Write("demo_plaque.prop", *plaque);
}

ResourceWriter sDemoPlaque("demo-plaque", "the demo's bump- and environment-mapped plaque and its class set",
                           &WriteDemoPlaque);

} // namespace
