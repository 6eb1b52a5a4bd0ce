// The layer's own GLSL for every vertex program kind the engine names, with the named constants
// the toon kinds declare. The register kinds read vec4 c[98] as the engine fills its registers;
// matrices arrive row by row, which GLSL reads as the transpose, so "p x M" is "M * p".

#include "gfx/VertexProgram.h"

#include <cstring>

namespace gfx {

namespace {

// Inputs by the location VertexElementLocation gives their usage; outputs are those the pixel
// stage reads (colour, two coordinate sets) and the rest a program may write.
constexpr const char* kPrelude = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord0;
layout(location = 2) in vec3 aNormal;
layout(location = 3) in vec3 aWeights;
layout(location = 4) in vec4 aIndices;
layout(location = 5) in vec2 aTexCoord1;
layout(location = 6) in float aAlpha;
layout(location = 7) in vec3 aTangent;
layout(location = 8) in vec3 aNormal1;
uniform bool uZarnDepthZeroToOne;
out vec4 vZarnColour;
out vec2 vZarnTexCoord0;
out vec2 vZarnTexCoord1;
out vec4 vZarnTexCoord2;
out vec4 vZarnTexCoord3;
out vec4 vZarnSpecular;
void Emit(vec4 position)
{
    gl_Position = position;
    if (!uZarnDepthZeroToOne)
        gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;
}
)";

// The shader text below cannot take the C++ constant, so its 98 is written out and this check ties
// the two together. Changing the count also means looking again at the limit in Bone and at c[96]
// and c[97] in Lit.
static_assert(kProgramRegisters == 98, "the register kinds' programs declare c[98]");
// Shared code of the register kinds, ending inside main so that a kind's body can follow. Rigid or
// Skin must run first, since Lit, Specular, Reflection and TangentLight read the P, N or T they
// set. Skin pairs weights x, y, z with indices z, y, x. Bone turns a stored byte 4 into register
// 28; its limit 68 gives 92, whose four registers end at c95, just before the third light. In
// PointTerm, a is distance over lc.w, so a vertex halfway out gets a quarter of the strength. Lit
// halves the sum: 1.0 comes out as 0.5.
constexpr const char* kRegisters = R"(uniform vec4 c[98];
vec4 Row4(vec4 p, int r) { return vec4(dot(p, c[r]), dot(p, c[r + 1]), dot(p, c[r + 2]), dot(p, c[r + 3])); }
vec3 Row3(vec3 n, int r) { return vec3(dot(n, c[r].xyz), dot(n, c[r + 1].xyz), dot(n, c[r + 2].xyz)); }
vec2 Uv0() { return Row4(vec4(aTexCoord0, 0.0, 1.0), 4).xy; }
// The stored byte is four times a palette index: the offset of that bone's four registers. Bones
// beyond the registers read the last one, never past the array.
int Bone(float component) { return 24 + clamp(int(component * 255.0 + 0.5), 0, 68); }
vec4 P; vec3 N; vec3 T;
void Rigid() { P = vec4(aPosition, 1.0); N = aNormal; T = aTangent; }
void Skin()
{
    vec4 p = vec4(aPosition, 1.0);
    int b0 = Bone(aIndices.z), b1 = Bone(aIndices.y), b2 = Bone(aIndices.x);
    P = aWeights.x * Row4(p, b0) + aWeights.y * Row4(p, b1) + aWeights.z * Row4(p, b2);
    N = aWeights.x * Row3(aNormal, b0) + aWeights.y * Row3(aNormal, b1) + aWeights.z * Row3(aNormal, b2);
    T = aWeights.x * Row3(aTangent, b0) + aWeights.y * Row3(aTangent, b1) + aWeights.z * Row3(aTangent, b2);
}
float PointTerm(vec4 lp, vec4 lc)
{
    vec3 l = lp.xyz - P.xyz;
    float s = inversesqrt(dot(l, l));
    float d = max(dot(N, l * s), 0.0);
    float a = min(1.0 / (s * lc.w), 1.0);
    return d * (1.0 - a) * (1.0 - a) * lp.w;
}
vec3 Lit()
{
    vec3 colour = c[11].rgb * PointTerm(c[10], c[11]) + c[13].rgb * PointTerm(c[12], c[13]) +
                  c[97].rgb * PointTerm(c[96], c[97]);
    // c14 is the way the directional light shines: it lights what faces against it.
    colour += c[15].rgb * max(dot(N, -c[14].xyz), 0.0);
    return clamp((colour + c[9].rgb) * 0.5, 0.0, 1.0);
}
vec4 BumpColour(float term) { return c[23] * (term * c[8].w + c[8].x); }
void Specular(vec3 eye, float strength, float q)
{
    vec4 pw = Row4(P, 16);
    vec3 l = normalize(c[22].xyz - pw.xyz);
    vec3 v = normalize(pw.xyz - eye);
    vec3 nw = Row3(N, 16);
    vec3 r = normalize(v - 2.0 * dot(nw, v) * nw);
    vZarnSpecular = vec4(0.0, 0.0, 0.0, (dot(r, l) >= 0.0 ? 1.0 : 0.0) * strength);
    vec3 t = normalize(cross(l, vec3(1.0, 0.0, 0.0)));
    vec3 b = normalize(cross(t, l));
    vZarnTexCoord3 = 0.5 + 0.5 * vec4(dot(b, r), dot(t, r), l.z, q);
}
void Reflection()
{
    vec3 i = normalize(P.xyz - c[21].xyz);
    vec3 r = normalize(i - 2.0 * dot(N, i) * N);
    vZarnTexCoord3 = vec4(0.5 - 0.5 * dot(c[22].xyz, r), 0.5 - 0.5 * dot(c[23].xyz, r), 0.0, 1.0);
}
vec3 TangentLight()
{
    vec3 b = normalize(cross(N, T));
    vec3 l = normalize(c[22].xyz - P.xyz);
    return vec3(dot(T, l), dot(b, l), dot(N, l));
}
void main()
{
    vZarnTexCoord2 = vec4(0.0);
    vZarnTexCoord3 = vec4(0.0);
    vZarnSpecular = vec4(0.0);
)";

// Pairs a kind's name with the statements that finish main after kRegisters.
struct RegisterKind {
    // Compared exactly, including case, with the kind the caller asks for.
    const char* mpName;
    // Must set the position, the colour and the first two coordinate sets, because main zeroes
    // just the other outputs beforehand. The closing brace is left out; FindVertexProgram adds it.
    const char* mpBody;
};

// The meaning of a register depends on the kind: Billboard scales by c[11].xy and shifts by
// c[10].xy where others keep a point light, and BumpDeform takes the eye from c[4], where Uv0
// would read the texture matrix. Lightmap, BumpLightmap and EnvLightmap send aTexCoord1 out as set
// 0 and the transformed set as 1, while BumpDiffuseLightmap keeps them the other way round, so the
// pixel stage must agree with the kind.
constexpr RegisterKind kRegisterKinds[] = {
    {"Simple", "Rigid(); Emit(Row4(P, 0)); vZarnColour = vec4(Lit(), aAlpha);\n"
               "vZarnTexCoord0 = Uv0(); vZarnTexCoord1 = aTexCoord1;\n"},
    {"SimpleDeform", "Skin(); Emit(Row4(P, 0)); vZarnColour = vec4(Lit(), aAlpha);\n"
                     "vZarnTexCoord0 = Uv0(); vZarnTexCoord1 = aTexCoord1;\n"},
    {"Text", "Rigid(); Emit(Row4(P, 0)); vZarnTexCoord0 = aTexCoord0; vZarnTexCoord1 = vec2(0.0);\n"
             "vZarnColour = c[9];\n"},
    {"VyxEvidence", "Rigid(); Emit(Row4(P, 0)); vZarnColour = vec4(Lit(), aAlpha);\n"
                    "vZarnTexCoord0 = Uv0(); vZarnTexCoord1 = vec2(0.0);\n"},
    {"Lightmap", "Rigid(); Emit(Row4(P, 0)); vZarnColour = vec4(0.0, 0.0, 0.0, 0.5);\n"
                 "vZarnTexCoord1 = Uv0(); vZarnTexCoord0 = aTexCoord1;\n"
                 "vZarnTexCoord2 = vZarnTexCoord3 = vec4(aTexCoord1, 0.0, 1.0);\n"},
    {"Bump", "Rigid(); Emit(Row4(P, 0)); vZarnColour = vec4(Lit(), 1.0);\n"
             "vZarnTexCoord0 = vZarnTexCoord1 = Uv0(); vZarnTexCoord2 = vec4(Uv0(), 0.0, 1.0);\n"
             "Specular(c[21].xyz, BumpColour(PointTerm(c[10], c[11])).w, 0.0);\n"},
    {"BumpDeform", "Skin(); Emit(Row4(P, 0)); vZarnColour = vec4(Lit(), 1.0);\n"
                   "vZarnTexCoord0 = aTexCoord0; vZarnTexCoord2 = vec4(aTexCoord0, 0.0, 1.0);\n"
                   "vZarnTexCoord1 = aTexCoord1;\n"
                   "Specular(c[4].xyz, BumpColour(PointTerm(c[10], c[11])).x, 0.0);\n"},
    {"BumpLightmap", "Rigid(); Emit(Row4(P, 0)); vZarnColour = vec4(0.0, 0.0, 0.0, 0.5);\n"
                     "vZarnTexCoord0 = aTexCoord1; vZarnTexCoord1 = Uv0(); vZarnTexCoord2 = vec4(Uv0(), 0.0, 1.0);\n"
                     "vec3 d = c[22].xyz - Row4(P, 16).xyz;\n"
                     "float a = 1.0 - min(length(d) / c[11].w, 1.0);\n"
                     "Specular(c[21].xyz, BumpColour(a * a * c[10].w).w, 1.0 / length(d));\n"},
    {"Env", "Rigid(); Emit(Row4(P, 0)); vec3 lit = Lit();\n"
            "vZarnColour = vec4(lit, max(lit.r, max(lit.g, lit.b)) * c[22].w);\n"
            "vZarnTexCoord1 = aTexCoord1; vZarnTexCoord0 = Uv0(); vZarnTexCoord2 = vec4(Uv0(), 0.0, 1.0);\n"
            "Reflection();\n"},
    {"EnvDeform", "Skin(); Emit(Row4(P, 0)); vec3 lit = Lit();\n"
                  "vZarnColour = vec4(lit, max(lit.r, max(lit.g, lit.b)) * c[22].w);\n"
                  "vZarnTexCoord1 = aTexCoord1; vZarnTexCoord0 = Uv0(); vZarnTexCoord2 = vec4(Uv0(), 0.0, 1.0);\n"
                  "Reflection();\n"},
    {"EnvLightmap", "Rigid(); Emit(Row4(P, 0)); vZarnColour = vec4(0.0, 0.0, 0.0, c[22].w);\n"
                    "vZarnTexCoord0 = aTexCoord1; vZarnTexCoord1 = Uv0(); vZarnTexCoord2 = vec4(Uv0(), 0.0, 1.0);\n"
                    "Reflection();\n"},
    {"BumpDiffuse", "Rigid(); Emit(Row4(P, 0)); vZarnColour = vec4(Lit(), 1.0);\n"
                    "vZarnTexCoord0 = Uv0(); vZarnTexCoord2 = vec4(Uv0(), 0.0, 1.0);\n"
                    "vZarnTexCoord1 = 0.5 + 0.5 * TangentLight().xy;\n"},
    {"BumpDiffuseDeform", "Skin(); Emit(Row4(P, 0)); vZarnColour = vec4(Lit(), 1.0);\n"
                          "vZarnTexCoord0 = aTexCoord0; vZarnTexCoord2 = vec4(aTexCoord0, 0.0, 1.0);\n"
                          "vZarnTexCoord1 = 0.5 + 0.5 * TangentLight().xy;\n"},
    {"BumpDiffuseLightmap", "Rigid(); Emit(Row4(P, 0)); vZarnColour = vec4(1.0, 1.0, 1.0, 0.5);\n"
                            "vZarnTexCoord0 = Uv0(); vZarnTexCoord2 = vec4(Uv0(), 0.0, 1.0);\n"
                            "vZarnTexCoord1 = aTexCoord1; vec3 l = TangentLight();\n"
                            "vZarnTexCoord3 = vec4(0.5 + 0.5 * l.xy, l.z, 0.0);\n"},
    {"Billboard", "P = vec4(aPosition, 1.0); P.xy = P.xy * c[11].xy + c[10].xy; Emit(Row4(P, 0));\n"
                  "vZarnColour = vec4(c[12].rgb, 1.0); vZarnTexCoord0 = aTexCoord0; vZarnTexCoord1 = vec2(0.0);\n"},
};

// The toon kinds' named constants and their sizes in floats.
struct ToonConstant {
    // Used both as the uniform's name in the GLSL and as the name SetConstant looks for, so it
    // must match the spelling in the helpers and bodies.
    const char* mpName;
    const char* mpType;
    // Length of the zeroed value vector, and so the most floats SetConstant will copy into the
    // constant.
    uint32_t mFloats;
};

// The order here is the order of the uniform declarations and of the constants returned to the
// caller. The size 16 * 18 is also how FindVertexProgram recognises the array of bone matrices;
// resizing the palette means changing that test, the "[18]" beside it and the limit 17 in Palette
// together.
constexpr ToonConstant kToonConstants[] = {
    {"WorldViewProj", "mat4", 16},        {"ViewProjX", "mat4", 16},
    {"WorldXf", "mat4", 16},              {"modelViewXf", "mat4", 16},
    {"ViewWorldXf", "mat4", 16},          {"silhouetteColor", "vec4", 4},
    {"materialColor", "vec4", 4},         {"silhouetteSize", "float", 1},
    {"outlineOffset", "vec3", 3},         {"bonesPalette", "mat4", 16 * 18},
    {"ambientLightIntensity", "float", 1}, {"light0Intensity", "float", 1},
    {"light1Intensity", "float", 1},      {"light2Intensity", "float", 1},
    {"lightDirIntensity", "float", 1},    {"light0Pos", "vec4", 4},
    {"light1Pos", "vec4", 4},             {"light2Pos", "vec4", 4},
    {"lightDir", "vec4", 4},
};

// Shared code of the toon kinds, also left open inside main. Palette multiplies by 63.75, a
// quarter of 255, so a stored byte 8 gives matrix 2. Shade adds three point lights without
// distance fall-off, a directional light and the ambient term, capped at 1. Offset moves a vertex
// along its normal by silhouetteSize - 1: 1.02 pushes it out by 0.02 of the transformed normal, 1
// leaves it in place. EnvCoords maps the normal's x from -1..1 to 0..1 and flips y, so y = 1 gives
// 0.
constexpr const char* kToonHelpers = R"(vec4 P; vec3 N; vec3 N2;
int Palette(float component) { return clamp(int(component * 63.75 + 0.5), 0, 17); }
void Rigid() { P = vec4(aPosition, 1.0); N = aNormal; N2 = aNormal1; }
void Skin()
{
    vec4 p = vec4(aPosition, 1.0);
    mat4 m0 = bonesPalette[Palette(aIndices.z)], m1 = bonesPalette[Palette(aIndices.y)],
         m2 = bonesPalette[Palette(aIndices.x)];
    P = aWeights.x * (m0 * p) + aWeights.y * (m1 * p) + aWeights.z * (m2 * p);
    N = aWeights.x * (mat3(m0) * aNormal) + aWeights.y * (mat3(m1) * aNormal) + aWeights.z * (mat3(m2) * aNormal);
    N2 = aWeights.x * (mat3(m0) * aNormal1) + aWeights.y * (mat3(m1) * aNormal1) + aWeights.z * (mat3(m2) * aNormal1);
}
float Shade(vec3 p, vec3 n)
{
    float t = max(0.0, dot(n, normalize(light0Pos.xyz - p))) * light0Intensity;
    t += max(0.0, dot(n, normalize(light1Pos.xyz - p))) * light1Intensity;
    t += max(0.0, dot(n, normalize(light2Pos.xyz - p))) * light2Intensity;
    t += max(0.0, dot(n, -lightDir.xyz)) * lightDirIntensity + ambientLightIntensity;
    return min(1.0, t);
}
vec4 Offset(vec4 wp)
{
    vec4 vn = modelViewXf * vec4(N, 0.0);
    return wp + ViewWorldXf * (-vn * (1.0 - silhouetteSize));
}
vec2 EnvCoords(vec3 m)
{
    vec3 e = normalize((modelViewXf * vec4(m, 0.0)).xyz);
    return vec2(0.5 * (e.x + 1.0), 1.0 - 0.5 * (e.y + 1.0));
}
void main()
{
    vZarnTexCoord1 = aTexCoord0;
    vZarnTexCoord0 = vec2(0.0);
    vZarnTexCoord2 = vec4(0.0);
    vZarnTexCoord3 = vec4(0.0);
    vZarnSpecular = vec4(0.0);
)";

// The names Shade reads. The space ending the first piece keeps light1Pos and light2Pos apart when
// the two literals are joined; the one at the very end does no harm, as Listed accepts a space
// after a name.
constexpr const char* kLights =
    "ambientLightIntensity light0Intensity light1Intensity light2Intensity lightDirIntensity light0Pos light1Pos "
    "light2Pos lightDir ";

// One program of a toon kind, found by name and variant together. With mbLights set, the names in
// kLights count as listed too, so mpConstants leaves them out.
struct ToonVariant {
    const char* mpName;
    // Matched exactly; a kind has just the variants that have a row in kToonVariants.
    uint32_t mVariant;
    const char* mpConstants; // names separated by spaces; kLights stands for the light constants
    bool mbLights;
    const char* mpBody;
};

// One plain colour with no shading, shared by the variant 0 rows of Cartoon and CartoonEnv.
constexpr const char* kFlat = "Rigid(); Emit(WorldViewProj * P); vZarnColour = silhouetteColor;\n";
// The skinned counterpart, shared by CartoonDeform and CartoonDeformEnv; it needs bonesPalette in
// the row's list, because Skin reads it.
constexpr const char* kFlatSkinned = "Skin(); Emit(WorldViewProj * P); vZarnColour = silhouetteColor;\n";

// A row must list what its body reads and also what the helpers it calls read: Offset needs
// modelViewXf, ViewWorldXf and silhouetteSize, EnvCoords needs modelViewXf, Skin needs
// bonesPalette and Shade needs mbLights. A name left out still compiles, but the shader then has
// no such constant and SetConstant returns false for it.
constexpr ToonVariant kToonVariants[] = {
    {"Cartoon", 0, "WorldViewProj silhouetteColor", false, kFlat},
    {"Cartoon", 1, "ViewProjX WorldXf modelViewXf ViewWorldXf materialColor silhouetteSize", true,
     "Rigid(); vec4 wp = WorldXf * P; Emit(ViewProjX * Offset(wp));\n"
     "vZarnTexCoord0 = vec2(Shade(wp.xyz, normalize(N2)), 0.0); vZarnColour = materialColor;\n"},
    {"CartoonDeform", 0, "WorldViewProj silhouetteColor bonesPalette", false, kFlatSkinned},
    {"CartoonDeform", 1, "ViewProjX WorldXf modelViewXf ViewWorldXf materialColor silhouetteSize bonesPalette", true,
     "Skin(); vec4 fp = Offset(WorldXf * P); Emit(ViewProjX * fp);\n"
     "vZarnTexCoord0 = vec2(Shade(fp.xyz, N2), 0.0); vZarnColour = materialColor;\n"},
    {"CartoonNoOutline", 0, "ViewProjX materialColor", true,
     "Rigid(); Emit(ViewProjX * P); vZarnTexCoord0 = vec2(Shade(P.xyz, N), 0.0); vZarnColour = materialColor;\n"},
    {"CartoonDeformNoOutline", 0, "ViewProjX materialColor bonesPalette", true,
     "Skin(); Emit(ViewProjX * P); vZarnTexCoord0 = vec2(Shade(P.xyz, N), 0.0); vZarnColour = materialColor;\n"},
    {"CartoonDeformNoNormals", 0,
     "ViewProjX WorldXf modelViewXf ViewWorldXf silhouetteColor outlineOffset silhouetteSize bonesPalette", false,
     "Skin(); vec4 wp = WorldXf * P; vec4 vn = modelViewXf * vec4(N, 0.0);\n"
     "vec4 off = (vec4(outlineOffset, 0.0) + vec4(vn.xyz, 0.0)) * (1.0 - silhouetteSize);\n"
     "Emit(ViewProjX * (wp + ViewWorldXf * off)); vZarnColour = silhouetteColor;\n"},
    {"CartoonDeformNoNormals", 1, "ViewProjX materialColor bonesPalette", true,
     "Skin(); Emit(ViewProjX * P); vZarnTexCoord0 = vec2(Shade(aPosition, aNormal), 0.0);\n"
     "vZarnColour = materialColor;\n"},
    {"CartoonDeformEnv", 0, "WorldViewProj silhouetteColor bonesPalette", false, kFlatSkinned},
    {"CartoonDeformEnv", 1, "ViewProjX WorldXf modelViewXf ViewWorldXf materialColor silhouetteSize bonesPalette",
     false,
     "Skin(); Emit(ViewProjX * Offset(WorldXf * P)); vZarnTexCoord0 = EnvCoords(N);\n"
     "vZarnColour = materialColor;\n"},
    {"CartoonEnv", 0, "WorldViewProj silhouetteColor", false, kFlat},
    {"CartoonEnv", 1, "ViewProjX WorldXf modelViewXf ViewWorldXf materialColor silhouetteSize", false,
     "Rigid(); Emit(ViewProjX * Offset(WorldXf * P)); vZarnTexCoord0 = EnvCoords(N2);\n"
     "vZarnColour = materialColor;\n"},
};

// Looks for name as a whole word in a list separated by spaces. The name must not be empty, since
// the search steps on one character from each hit.
bool Listed(const char* list, const char* name)
{
    const size_t length = std::strlen(name);
    // A hit inside a longer name is passed over and the search goes on: "WorldXf" within
    // "ViewWorldXf" fails on the character before it, and "lightDir" within "lightDirIntensity" on
    // the one after. Testing at == list first keeps at[-1] from reading before the list.
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name))
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}

} // namespace

// Depends on usage and usage index alone, not on type, stream or offset. Results 0 to 8 are the
// layout locations of the inputs in kPrelude, so the two must be changed together.
uint32_t VertexElementLocation(const VertexElement& element)
{
    switch (element.mUsage) {
    // A second position is not a point here: it feeds aAlpha, the single float that several
    // register kinds put into the colour's alpha.
    case DeclUsage::kPosition: return element.mUsageIndex == 0 ? 0 : element.mUsageIndex == 1 ? 6 : kNoLocation;
    case DeclUsage::kTexCoord: return element.mUsageIndex == 0 ? 1 : element.mUsageIndex == 1 ? 5 : element.mUsageIndex == 2 ? 9 : kNoLocation;
    case DeclUsage::kNormal: return element.mUsageIndex == 0 ? 2 : element.mUsageIndex == 1 ? 8 : kNoLocation;
    case DeclUsage::kBlendWeight: return element.mUsageIndex == 0 ? 3 : kNoLocation;
    // Both usages share location 4, so a declaration should bring one or the other. The input
    // there is aIndices, which Skin reads as bone numbers.
    case DeclUsage::kBlendIndices:
    case DeclUsage::kColor: return element.mUsageIndex == 0 ? 4 : kNoLocation;
    case DeclUsage::kTangent: return element.mUsageIndex == 0 ? 7 : kNoLocation;
    // Takes in kPSize, kBinormal and values outside the enumeration.
    default: return kNoLocation;
    }
}

// Searches the register kinds first, for variant 0, then the toon table, and joins the text of the
// row it finds. No name stands in both tables, so the order of the searches does not affect the
// result. A register kind succeeds with an empty constants list, so success must be judged by the
// return value and not by the list.
bool FindVertexProgram(const char* kind, uint32_t variant, std::string& glsl, std::vector<NamedConstant>& constants)
{
    // Cleared before the first test, so a failed call leaves both outputs empty rather than
    // holding an earlier program.
    glsl.clear();
    constants.clear();
    if (kind == nullptr)
        return false;
    // The register kinds have no other variants: "Simple" with variant 1 goes on to the toon
    // table, finds nothing there and fails.
    if (variant == 0)
        for (const RegisterKind& entry : kRegisterKinds)
            if (std::strcmp(entry.mpName, kind) == 0) {
                // The prelude has to lead because GLSL wants #version ahead of any other
                // statement. The last piece closes the main that kRegisters opened.
                glsl = std::string(kPrelude) + kRegisters + entry.mpBody + "}\n";
                return true;
            }
    // Name and variant must match in the same row; Cartoon 1 passes over the Cartoon 0 row and
    // takes the next.
    for (const ToonVariant& entry : kToonVariants) {
        if (entry.mVariant != variant || std::strcmp(entry.mpName, kind) != 0)
            continue;
        std::string uniforms;
        // Walks the whole constant table instead of the row's list, so the constants come out in
        // table order. Cartoon 0 declares every uniform but returns two constants: WorldViewProj
        // with 16 floats and silhouetteColor with 4.
        for (const ToonConstant& constant : kToonConstants) {
            const bool used = Listed(entry.mpConstants, constant.mpName) ||
                              (entry.mbLights && Listed(kLights, constant.mpName));
            // Every name is declared so that the helpers compile; the table lists only the ones
            // the variant reads, as a compiler leaves out what a program does not use.
            uniforms += std::string("uniform ") + constant.mpType + " " + constant.mpName +
                        (constant.mFloats == 16 * 18 ? "[18]" : "") + ";\n";
            // The values start at zero and stay so until SetConstant is called on the shader that
            // is given them.
            if (used)
                constants.push_back({constant.mpName, std::vector<float>(constant.mFloats, 0.0f)});
        }
        // The uniforms go ahead of the helpers, because GLSL needs a name declared before the code
        // that uses it.
        glsl = std::string(kPrelude) + uniforms + kToonHelpers + entry.mpBody + "}\n";
        return true;
    }
    // Reached for an unknown name and also for a known one with a variant it lacks, such as
    // CartoonNoOutline with 1.
    return false;
}

} // namespace gfx
