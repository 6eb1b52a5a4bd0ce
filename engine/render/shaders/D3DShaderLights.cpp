// The light constants of the lit vertex programs: the scene's lights near the drawn material,
// expressed in the frame of the mesh it belongs to.

#include "render/shaders/D3DShader.h"
#include "render/shaders/D3DShaderKinds.h"

#include "foundation/Transform.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/D3DMesh.h"
#include "render/mesh/MeshLightReach.h"
#include "render/mesh/ShaderParams.h"
#include "scene/Agent.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "render/objects/RenderObject_Mesh.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <utility>

using D3DShaderKinds::SetRegister;

namespace {

// The third point light's registers, beyond the 96 the programs otherwise use.
constexpr unsigned kLight2Register = 96;

// The lights picked for one draw, with what is needed to carry world positions, directions and
// distances into the mesh's frame. A null pointer means that no light fills the place.
struct ChosenLights {
    Transform mWorld;  // the agent's node
    Vector3 mUnscale{1.0f, 1.0f, 1.0f};  // 1 / the object's scale, 0 for a flattened axis
    float mDistanceScale = 1.0f;         // 1 / the scale's largest part
    Color mSceneAmbient;
    LightInstance* mpLights[3] = {};
    LightInstance* mpDirectional = nullptr;
    LightInstance* mpBump = nullptr;

    // The programs light the mesh in its own frame, which the object's scale stretches.
    Vector3 ToObject(const Vector3& point) const { return Unscaled(mWorld.mRot.Conjugate() * (point - mWorld.mTrans)); }
    Vector3 DirectionToObject(const Vector3& direction) const
    {
        // Directions skip the translation. Removing the scale changes their length, so they are
        // normalised again: with no rotation and scale (2, 1, 1), (0.6, 0.8, 0) becomes (0.3, 0.8,
        // 0), then about (0.351, 0.936, 0). A vector too short to divide by is returned as it is.
        const Vector3 d = Unscaled(mWorld.mRot.Conjugate() * direction);
        const float length = d.Length();
        return length > 1e-20f ? d * (1.0f / length) : d;
    }
    Vector3 Unscaled(const Vector3& v) const { return Vector3(v.x * mUnscale.x, v.y * mUnscale.y, v.z * mUnscale.z); }
};

float Reciprocal(float v)
{
    // A scale part near zero or not finite gives 0, so the coordinate collapses to 0 instead of
    // growing to infinity.
    return std::fabs(v) > 1e-12f && std::isfinite(v) ? 1.0f / v : 0.0f;
}

// The mesh object the agent draws, when the material is one of its triangle sets.
const RenderObject_Mesh* DrawnMesh(Agent& agent, const ShaderParams& material, const D3DMesh*& mesh,
                                   const D3DMesh::TriangleSet*& set)
{
    const RenderObject_Mesh* object = RenderObject_Mesh::GetFromAgent(&agent);
    mesh = object != nullptr ? object->GetMeshHandle().GetObject() : nullptr;
    set = nullptr;
    if (mesh == nullptr)
        return object;
    // Matches by address, not by content: a copy of a triangle set's parameters is not found, and
    // set stays null. The object is returned either way, since its scale is needed even without a
    // mesh.
    for (const D3DMesh::TriangleSet& candidate : mesh->mTriangleSets)
        if (static_cast<const ShaderParams*>(&candidate) == &material)
            set = &candidate;
    return object;
}

// False for the no-group path: no agent or scene, a group the scene lacks, or an agent whose
// place is not a finite number. A self-illuminated material chooses no light. The programs
// work light out at the vertices, so the point lights are the three nearest that reach a vertex
// of the drawn set.
bool ChooseLights(const Ptr<Agent>& agent, const ShaderParams& material, ChosenLights& out)
{
    if (!agent || !agent->mpScene || !D3DShaderKinds::IsFinite(agent->GetWorldTransform()))
        return false;
    const String* name = material.GetLightingGroup();
    if (name == nullptr)
        return false;
    const LightGroup* group = agent->mpScene->GetLightGroup(*name, false);
    if (group == nullptr)
        return false;
    out.mWorld = agent->GetWorldTransform();
    out.mSceneAmbient = agent->mpScene->mAmbientColor;
    const D3DMesh* mesh = nullptr;
    const D3DMesh::TriangleSet* set = nullptr;
    const RenderObject_Mesh* object = DrawnMesh(*agent, material, mesh, set);
    const Vector3 scale = object != nullptr ? object->GetScale() : Vector3(1.0f, 1.0f, 1.0f);
    out.mUnscale = Vector3(Reciprocal(scale.x), Reciprocal(scale.y), Reciprocal(scale.z));
    // One distance cannot follow an uneven scale, so the largest part decides. With scale (2, 1,
    // 0.5) the factor is 0.5, and a light distance of 10 goes to the program as 5. A largest part
    // of zero or infinity leaves distances unchanged.
    const float largest = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    out.mDistanceScale = largest > 0.0f && std::isfinite(largest) ? 1.0f / largest : 1.0f;
    // Still true, with the frame and scene ambient filled and the light pointers null, so callers
    // take their normal path and find no lights.
    if (material.IsSelfIlluminated())
        return true;
    Vector3 centre;
    material.GetCenter(centre);
    const Vector3 point = out.mWorld.TransformPoint(centre);
    // A known triangle set lets the reach be tested against the mesh itself; otherwise the
    // bounding sphere around the centre stands in for it.
    if (set != nullptr) {
        const MeshLightReach reach(*mesh, *set, out.mWorld.mRot, out.mWorld.mTrans, scale, object->mbCameraFacing,
                                   true);
        group->ReachingType1Lights(point, reach, false, out.mpLights, 3);
    } else {
        group->ReachingType1Lights(point, SphereLightReach(point, material.GetBoundingRadius()), false, out.mpLights,
                                   3);
    }
    group->NearestType0Light(point, out.mpDirectional);
    LightInstance* bump0 = nullptr;
    group->NearestBumpLights(point, out.mpBump, bump0);
    // Brings a bump light found in second place to slot 0, whose registers 10 and 11 the bump path
    // uses. The test also holds when both are null: a lone point light then moves to slot 1, clear
    // of the eye values that SetupLightConstants writes to 10 and 11 when there is no bump light.
    // Slot 0 can therefore be null while slot 1 is filled.
    if (out.mpLights[1] == out.mpBump)
        std::swap(out.mpLights[0], out.mpLights[1]);
    return true;
}

void SetPointLight(const ChosenLights& lights, const LightInstance* light, unsigned positionRegister)
{
    if (light == nullptr) {
        SetRegister(positionRegister, 0.0f, 0.0f, 0.0f, 0.0f);
        SetRegister(positionRegister + 1, 0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    // Intensity travels in the position's w and the dimmer is multiplied into the colour. The
    // second register's w holds the light's maximum distance, brought to object units.
    SetRegister(positionRegister, lights.ToObject(light->GetPosition()), light->mIntensity);
    SetRegister(positionRegister + 1, light->mColor.r * light->mDimmer, light->mColor.g * light->mDimmer,
                light->mColor.b * light->mDimmer, light->mMaxDistance * lights.mDistanceScale);
}

bool IsDirectional(const LightInstance& light) { return light.mLightType.mLightType == 0; }

} // namespace

void D3DShader::SetupLightConstants(const Ptr<Agent>& agent, const ShaderParams& material, unsigned flags)
{
    // The order below matters: the bump part comes last because it may overwrite registers 10 and
    // 11 after the point lights have filled them.
    ChosenLights lights;
    if (!ChooseLights(agent, material, lights)) {
        // Without a usable light group the ambient is full white and the light colours are black.
        // The position registers are not touched.
        SetRegister(9, 1.0f, 1.0f, 1.0f, 1.0f);
        SetRegister(11, 0.0f, 0.0f, 0.0f, 1.0f);
        SetRegister(13, 0.0f, 0.0f, 0.0f, 1.0f);
        SetRegister(kLight2Register + 1, 0.0f, 0.0f, 0.0f, 1.0f);
        SetRegister(15, 0.0f, 0.0f, 0.0f, 1.0f);
        SetRegister(23, 0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }

    Color ambient(0.0f, 0.0f, 0.0f, 1.0f);
    if (material.IsSelfIlluminated()) {
        ambient = Color(1.0f, 1.0f, 1.0f, 1.0f);
    } else if (flags & 0x01) {
        material.GetAmbientColor(ambient);
        const Color& scene = lights.mSceneAmbient;
        // The sum is not clamped, alpha included: a material red of 0.5 with a scene red of 0.7
        // gives 1.2.
        ambient = Color(ambient.r + scene.r, ambient.g + scene.g, ambient.b + scene.b, ambient.a + scene.a);
    }
    SetRegister(9, ambient.r, ambient.g, ambient.b, ambient.a);

    if (flags & 0x02) {
        SetPointLight(lights, lights.mpLights[0], 10);
        SetPointLight(lights, lights.mpLights[1], 12);
        SetPointLight(lights, lights.mpLights[2], kLight2Register);
    } else {
        // Blackens just the colour registers; the positions in 10, 12 and 96 keep earlier values.
        SetRegister(11, 0.0f, 0.0f, 0.0f, 1.0f);
        SetRegister(13, 0.0f, 0.0f, 0.0f, 1.0f);
        SetRegister(kLight2Register + 1, 0.0f, 0.0f, 0.0f, 1.0f);
    }

    if ((flags & 0x04) && lights.mpDirectional) {
        const LightInstance& light = *lights.mpDirectional;
        // Here the intensity is folded into the colour, because register 14 carries 0 in its w,
        // unlike a point light's position register.
        const float scale = light.mIntensity * light.mDimmer;
        SetRegister(14, lights.DirectionToObject(light.GetDirection()), 0.0f);
        SetRegister(15, light.mColor.r * scale, light.mColor.g * scale, light.mColor.b * scale, light.mColor.a * scale);
    } else {
        SetRegister(15, 0.0f, 0.0f, 0.0f, 1.0f);
    }

    // Black specular ends the work here, leaving registers 8, 21 and 22 as they were.
    if (!(flags & (0x08 | 0x10))) {
        SetRegister(23, 0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    const Vector3& eye = RenderDevice::GetCameraPosition();
    Color specular(0.0f, 0.0f, 0.0f, 1.0f);
    if (const LightInstance* bump = lights.mpBump) {
        material.GetSpecularColor(specular);
        specular = Color(specular.r * bump->mDimmer, specular.g * bump->mDimmer, specular.b * bump->mDimmer,
                         specular.a * bump->mDimmer);
        // Register 8 tells the two bump cases apart: (1, 1, 1, 0) for a far light, (0, 0, 0, 1)
        // for a near one. A directional light counts as far even without flag 0x10.
        if ((flags & 0x10) || IsDirectional(*bump)) {
            SetRegister(8, 1.0f, 1.0f, 1.0f, 0.0f);
            Vector3 far;
            if (IsDirectional(*bump)) {
                // A light at (0, 5, 0) pointing along (0, -1, 0) gives (0, -29995, 0).
                far = bump->GetPosition() + bump->GetDirection() * 30000.0f;
            } else {
                // Far beyond the object, on the side away from the light.
                Vector3 away = lights.mWorld.mTrans - bump->GetPosition();
                const float length = std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z);
                // A light sitting on the object's origin has no direction away from it, so far
                // stays at the origin. Otherwise, for an object at 0 and a light at (3, 0, 4), the
                // length is 5 and far becomes (-180000, 0, -240000).
                if (length >= 1e-20f)
                    away = away * (300000.0f / length);
                far = lights.mWorld.mTrans + away;
            }
            SetRegister(22, far, 0.0f);
        } else {
            SetRegister(8, 0.0f, 0.0f, 0.0f, 1.0f);
            // With flag 0x02 the point light step has already filled registers 10 and 11; without
            // it the near bump light has to be written here.
            if (!(flags & 0x02) && bump == lights.mpLights[0])
                SetPointLight(lights, bump, 10);
            // Registers 21 and 22 hold world positions, while register 10 holds one in the mesh's
            // frame.
            SetRegister(22, bump->GetPosition(), 0.0f);
        }
    } else {
        // With no bump light, which includes self-illuminated materials, the eye takes the light's
        // place in registers 22 and 10. The colour is black and specular keeps its black default.
        SetRegister(8, 0.0f, 0.0f, 0.0f, 1.0f);
        SetRegister(22, eye, 0.0f);
        SetRegister(10, lights.ToObject(eye), 1.0f);
        SetRegister(11, 0.0f, 0.0f, 0.0f, 100000.0f);
    }
    // Weighted brightness of the specular colour, sent in w: (1, 0.5, 0) gives 0.3 + 0.295 =
    // 0.595.
    const double luminance =
        double(0.3f) * specular.r + double(0.59f) * specular.g + double(0.11f) * specular.b;
    SetRegister(23, specular.r, specular.g, specular.b, float(luminance));
    SetRegister(21, eye, 0.0f);
}

void D3DShader::SetupToonLightConstants(const Ptr<Agent>& agent, const ShaderParams& material, unsigned flags,
                                        int variant)
{
    // Uses the same choice of lights as the register kinds, but sends strengths without colours,
    // through constants named in the variant's program.
    ChosenLights lights;
    if (!ChooseLights(agent, material, lights)) {
        RenderDevice::SetShaderConstantFloat(this, variant, "ambientLightIntensity", 1.0f);
        RenderDevice::SetShaderConstantFloat(this, variant, "light0Intensity", 0.0f);
        RenderDevice::SetShaderConstantFloat(this, variant, "light1Intensity", 0.0f);
        RenderDevice::SetShaderConstantFloat(this, variant, "light2Intensity", 0.0f);
        return;
    }
    Color ambient(0.0f, 0.0f, 0.0f, 1.0f);
    if (material.IsSelfIlluminated())
        ambient = Color(1.0f, 1.0f, 1.0f, 1.0f);
    else if (flags & 0x01)
        ambient = lights.mSceneAmbient;
    const float intensity = 0.3f * ambient.r + 0.59f * ambient.g + 0.11f * ambient.b;
    // Named constants bypass SetRegister and its filter, so a value that is not finite is replaced
    // here.
    RenderDevice::SetShaderConstantFloat(this, variant, "ambientLightIntensity", std::isfinite(intensity) ? intensity : 0.0f);

    // The point lights that are there, in their order.
    LightInstance* points[3] = {};
    // ChooseLights can leave slot 0 empty with slot 1 filled, so the lights are packed to the
    // front: slots (null, A, null) become (A, null, null), and A drives light0.
    if (flags & 0x02) {
        int count = 0;
        for (LightInstance* light : lights.mpLights)
            if (light != nullptr)
                points[count++] = light;
    }
    const auto setPoint = [&](const LightInstance* light, const char* position, const char* strength) {
        // A strength of 0 stands for a missing light; its position constant is left unwritten.
        if (light == nullptr) {
            RenderDevice::SetShaderConstantFloat(this, variant, strength, 0.0f);
            return;
        }
        RenderDevice::SetShaderConstantVector(this, variant, position, lights.ToObject(light->GetPosition()), 1.0f);
        RenderDevice::SetShaderConstantFloat(this, variant, strength, light->mIntensity);
    };
    setPoint(points[0], "light0Pos", "light0Intensity");
    setPoint(points[1], "light1Pos", "light1Intensity");
    setPoint(points[2], "light2Pos", "light2Intensity");

    // A self-illuminated material has no directional light chosen, so it falls to the zero
    // strength below whatever the flags say.
    if ((flags & 0x04) && lights.mpDirectional) {
        const LightInstance& light = *lights.mpDirectional;
        RenderDevice::SetShaderConstantVector(this, variant, "lightDir", lights.DirectionToObject(light.GetDirection()),
                                              1.0f);
        RenderDevice::SetShaderConstantFloat(this, variant, "lightDirIntensity", light.mIntensity * light.mDimmer);
    } else {
        RenderDevice::SetShaderConstantFloat(this, variant, "lightDirIntensity", 0.0f);
    }
}
