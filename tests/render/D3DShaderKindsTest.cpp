// The vertex program kinds: what they make on the device and what they set for a draw.

#include "RenderDeviceFixture.h"

#include "render/mesh/ShaderParams.h"
#include "render/shaders/D3DShader.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include "gfx/VertexProgram.h"
#include "joints/ScopedJoints.h"
#include "animation/PlaybackController.h"
#include "scene/SceneJoints.h"

#include <array>
#include <cmath>
#include <memory>

namespace RD = RenderDevice;

namespace {

// A material with fixed answers and three settable ones. The colour channels all differ, so a
// swapped channel shows up in a comparison.
class Toon : public ShaderParams {
public:
    bool NeedsComputeOutline() const override { return mbComputeOutline; }
    float GetToonOutlineSize() const override { return mOutlineSize; }
    void GetToonOutlineColor(Color& out) const override { out = Color(0.25f, 0.5f, 0.75f, 1.0f); }
    void GetToonMaterialColor(Color& out) const override { out = Color(0.1f, 0.2f, 0.3f, 0.4f); }
    void GetToonOffset(Vector2& out) const override { out = Vector2(0.5f, -0.5f); }
    float GetReflectivity() const override { return mReflectivity; }
    bool mbComputeOutline = false;
    float mOutlineSize = 0.0f;
    float mReflectivity = 0.0f;
};

class D3DShaderKinds : public RenderDeviceFixture {
protected:
    // The kinds make their programs and declarations on the device, so the device has to be
    // started first. TearDown goes the other way and destroys the kinds while the device still
    // exists.
    void SetUp() override
    {
        RenderDeviceFixture::SetUp();
        CreateStarted();
        D3DShader::CreateAll();
    }
    void TearDown() override
    {
        D3DShader::DestroyAll();
        RenderDeviceFixture::TearDown();
    }
    static D3DShader* Kind(const char* name) { return D3DShader::FindShader(Symbol(name)); }
    // Reads one register of four floats back from the device, so the tests see what arrived there
    // and not what was meant to be sent.
    static std::array<float, 4> R(unsigned reg)
    {
        std::array<float, 4> out{};
        RD::GetDevice()->GetVertexShaderConstantF(reg, out.data(), 1);
        return out;
    }
    static const std::vector<float>& Named(D3DShader* kind, unsigned variant, const char* name)
    {
        // Static because the function returns a reference: a missing constant gives this empty
        // vector, which outlives the call and fails the comparison instead of following a null
        // pointer.
        static const std::vector<float> kNone;
        const std::vector<float>* values = kind->GetProgram(variant)->FindConstant(name);
        return values ? *values : kNone;
    }
    static uint32_t DepthBias()
    {
        uint32_t value = 0;
        RD::GetDevice()->GetRenderState(gfx::RenderState::kDepthBias, value);
        return value;
    }
    static std::string Layout(D3DShader* kind, unsigned variant)
    {
        // Indexed by the numeric usage. The two "?" entries hold places 8 and 9 so that COLOR
        // falls on 10. An element on stream 2 with usage 3 and index 0 becomes "2:NORMAL0".
        static const char* const kUsages[] = {"POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL", "PSIZE",
                                              "TEXCOORD", "TANGENT", "BINORMAL", "?", "?", "COLOR"};
        std::string text;
        for (const gfx::VertexElement& e : kind->GetDeclaration(variant)->GetElements()) {
            if (!text.empty())
                text += ' ';
            text += std::to_string(e.mStream);
            text += ':';
            text += kUsages[int(e.mUsage)];
            text += std::to_string(e.mUsageIndex);
        }
        return text;
    }
};

// The order is part of the test: the list is walked alongside this table, and the toon kinds start
// at index 15 with "Cartoon".
constexpr const char* kOrder[] = {"Simple",       "SimpleDeform",      "Text",
                                  "VyxEvidence",  "Lightmap",          "Bump",
                                  "BumpDeform",   "BumpLightmap",      "Env",
                                  "EnvDeform",    "EnvLightmap",       "BumpDiffuse",
                                  "BumpDiffuseDeform", "BumpDiffuseLightmap", "Billboard",
                                  "Cartoon",      "CartoonDeform",     "CartoonNoOutline",
                                  "CartoonDeformNoOutline", "CartoonDeformNoNormals", "CartoonDeformEnv",
                                  "CartoonEnv"};

TEST_F(D3DShaderKinds, TheKindsAreMadeOnceInOrderAndRebuiltInPlace)
{
    ASSERT_EQ(D3DShader::GetCount(), 22);
    int index = 0;
    for (D3DShader* kind = D3DShader::GetFirst(); kind != nullptr; kind = kind->GetNext(), ++index) {
        EXPECT_EQ(kind->GetName(), Symbol(kOrder[index]));
        EXPECT_EQ(kind->IsToon(), index >= 15) << kOrder[index];
        for (int variant = 0; variant < kind->GetVariantCount(); ++variant) {
            EXPECT_NE(kind->GetProgram(variant), nullptr) << kOrder[index] << " " << variant;
            EXPECT_NE(kind->GetDeclaration(variant), nullptr) << kOrder[index] << " " << variant;
        }
    }
    // Fifteen steps along the list reach "Cartoon". The pointer is kept to show below that the
    // lookup by name finds the same object, also after a rebuild.
    D3DShader* cartoon = D3DShader::GetFirst();
    for (int i = 0; i < 15; ++i)
        cartoon = cartoon->GetNext();
    EXPECT_EQ(Kind("Cartoon"), cartoon);

    // This drops the programs but keeps the kinds. CreateAll then refills the existing objects, so
    // pointers held elsewhere stay valid and the count stays at 22.
    D3DShader::ReleaseAllPrograms();
    EXPECT_EQ(cartoon->GetProgram(0), nullptr);
    // Cleared between release and rebuild, so the calls counted below are those of the rebuild
    // alone.
    mpDriver->ClearCalls();
    D3DShader::CreateAll();
    EXPECT_EQ(D3DShader::GetCount(), 22);
    EXPECT_EQ(Kind("Cartoon"), cartoon);
    EXPECT_NE(cartoon->GetProgram(1), nullptr);
    // 27 programs for 22 kinds, since a kind such as "Cartoon" has one for each of its two
    // variants.
    EXPECT_EQ(CountCalls("CreateVertexShader("), 15u + 12u);
    // rfind with position 0 tests for a prefix: the rebuild starts with the declaration of the
    // first kind, "Simple".
    EXPECT_EQ(Calls().front().rfind("CreateVertexDeclaration(POSITION0 TEXCOORD0 NORMAL0 TEXCOORD1 POSITION1)", 0), 0u);
}

TEST_F(D3DShaderKinds, LayoutsFollowTheMeshStreams)
{
    // Stream numbers stay with their data: a layout that lacks a stream leaves a gap and does not
    // renumber the rest. The outline variant of "Cartoon" does without texture coordinates, while
    // its shaded variant adds a second normal from stream 8. Stream 4 is read as blend indices by
    // "SimpleDeform" but as a colour by the skinned toon kinds.
    const struct {
        const char* mpKind;
        unsigned mVariant;
        const char* mpLayout;
    } kCases[] = {
        {"SimpleDeform", 0, "0:POSITION0 1:TEXCOORD0 2:NORMAL0 3:BLENDWEIGHT0 4:BLENDINDICES0 5:TEXCOORD1 6:POSITION1"},
        {"Text", 0, "0:POSITION0 1:TEXCOORD0"},
        {"BumpDiffuseLightmap", 0, "0:POSITION0 1:TEXCOORD0 2:NORMAL0 5:TEXCOORD1 7:TANGENT0"},
        {"Cartoon", 0, "0:POSITION0 2:NORMAL0"},
        {"Cartoon", 1, "0:POSITION0 1:TEXCOORD0 2:NORMAL0 8:NORMAL1"},
        {"CartoonDeform", 0, "0:POSITION0 2:NORMAL0 3:BLENDWEIGHT0 4:COLOR0"},
        {"CartoonDeformNoNormals", 1, "0:POSITION0 1:TEXCOORD0 2:NORMAL0 3:BLENDWEIGHT0 4:COLOR0"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Layout(Kind(c.mpKind), c.mVariant), c.mpLayout) << c.mpKind << " " << c.mVariant;
}

TEST_F(D3DShaderKinds, AnOutlineComputedInSoftwareDrawsTheShadedVariantOnce)
{
    Toon material;
    for (const char* name : {"Cartoon", "CartoonDeformNoNormals", "CartoonNoOutline"}) {
        D3DShader* kind = Kind(name);
        const bool outline = std::string(name) != "CartoonNoOutline";
        // Normally pass 0 draws variant 0, the outline, and pass 1 draws variant 1, the shaded
        // one. When the outline is computed in software, the single pass left must pick variant 1.
        // "CartoonNoOutline" has one pass either way, and its pass 0 stays on variant 0.
        material.mbComputeOutline = false;
        EXPECT_EQ(kind->GetPassCount(material), outline ? 2 : 1) << name;
        EXPECT_EQ(kind->GetVariant(1, material), 1) << name;
        material.mbComputeOutline = true;
        EXPECT_EQ(kind->GetPassCount(material), 1) << name;
        EXPECT_EQ(kind->GetVariant(0, material), outline ? 1 : 0) << name;
    }
}

TEST_F(D3DShaderKinds, RegisterKindsSendTheTransposedTransformAndTheirOwnRegisters)
{
    // A shift along x alone, so that the 5 can be found again in the world registers at the end.
    RD::SetWorldTransform(Vector3(5.0f, 0.0f, 0.0f), Quaternion(), 1.0f);
    Toon material;
    const Ptr<Agent> none;
    Kind("Text")->SetConstants(none, material, 0, 0);
    // World, then view, then projection, in that order, as the vectors are rows. Each register
    // holds one column of the product, which is the transposed form.
    const Matrix4 wvp = RD::GetWorldMatrix() * RD::GetViewMatrix() * RD::GetProjectionMatrix();
    for (unsigned column = 0; column < 4; ++column)
        EXPECT_EQ(R(column), (std::array<float, 4>{wvp(0, column), wvp(1, column), wvp(2, column), wvp(3, column)}));

    // Reflectivity is held to 0..1, and a value that is no number goes as 0.
    for (const auto& [given, sent] : {std::pair{2.5f, 1.0f}, {-1.0f, 0.0f}, {0.25f, 0.25f}, {NAN, 0.0f}}) {
        material.mReflectivity = given;
        Kind("Env")->SetConstants(none, material, 0, 0);
        EXPECT_EQ(R(22)[3], sent) << given;
        EXPECT_EQ(R(23), (std::array<float, 4>{0, 1, 0, 1}));
    }

    // The bump kinds that skin take the eye in c4 and the world in c16..c19.
    Kind("BumpDeform")->SetConstants(none, material, 0, 0);
    const Vector3& eye = RD::GetCameraPosition();
    EXPECT_EQ(R(4), (std::array<float, 4>{eye.x, eye.y, eye.z, 0}));
    // The last column of the world matrix. The shift lies in the fourth value of c16, because
    // transposing moves it from the bottom row to the end of the first three registers.
    EXPECT_EQ(R(19), (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(R(16), (std::array<float, 4>{1, 0, 0, 5}));
}

TEST_F(D3DShaderKinds, ToonPassesSetTheirNamedConstantsCullingAndDepthBias)
{
    Toon material;
    const Ptr<Agent> none;
    // An arbitrary mark: it is still 5 after "Cartoon" has set its constants, which shows that
    // this kind does not write the state. "CartoonDeformNoNormals" below sets 16 for its outline
    // and goes back to 0 for the shaded variant.
    RD::SetRenderState(gfx::RenderState::kDepthBias, 5);
    D3DShader* cartoon = Kind("Cartoon");
    cartoon->SetConstants(none, material, 0, 0);
    EXPECT_EQ(Named(cartoon, 0, "silhouetteColor"), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(DepthBias(), 5u) << "Cartoon leaves the depth bias alone";
    uint32_t cull = 0;
    RD::GetDevice()->GetRenderState(gfx::RenderState::kCullMode, cull);
    // The outline and the shaded variant cull opposite sides, so both SetConstants calls must set
    // the mode and neither may rely on the one before.
    EXPECT_EQ(cull, gfx::Cull::kCCW);
    cartoon->SetConstants(none, material, 1, 0);
    RD::GetDevice()->GetRenderState(gfx::RenderState::kCullMode, cull);
    EXPECT_EQ(cull, gfx::Cull::kCW);
    // White, not the material's own (0.1, 0.2, 0.3, 0.4), is what this kind sends here.
    EXPECT_EQ(Named(cartoon, 1, "materialColor"), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(Named(cartoon, 1, "silhouetteSize"), std::vector<float>{1.0f});
    // A value that is no number never reaches the program.
    RD::SetShaderConstantFloat(cartoon, 1, "silhouetteSize", NAN);
    EXPECT_EQ(Named(cartoon, 1, "silhouetteSize"), std::vector<float>{0.0f});
    // A name the program lacks changes nothing and adds nothing.
    RD::SetShaderConstantFloat(cartoon, 1, "noSuchConstant", 3.0f);
    EXPECT_EQ(cartoon->GetProgram(1)->FindConstant("noSuchConstant"), nullptr);

    D3DShader* inflated = Kind("CartoonDeformNoNormals");
    inflated->SetConstants(none, material, 0, 0);
    EXPECT_EQ(DepthBias(), 16u);
    // The material gives two values; the constant takes three, the last being 0.
    EXPECT_EQ(Named(inflated, 0, "outlineOffset"), (std::vector<float>{0.5f, -0.5f, 0.0f}));
    inflated->SetConstants(none, material, 1, 0);
    EXPECT_EQ(DepthBias(), 0u);
}

TEST_F(D3DShaderKinds, TheOutlineWidthWithoutACameraLeavesTheObjectUnmovedAndSaysSoOnce)
{
    // Declared before the scene and the agent, and so destroyed after them: the joints stay in
    // place while these two are torn down.
    ScopedJoints<SceneJoints> joints;
    joints->PurgeUnreferencedControllers = &PlaybackController::PurgeUnreferenced;
    auto scene = std::make_unique<Scene>();
    Ptr<Agent> agent = Agent::Create(String("Hero"), scene.get());
    ASSERT_TRUE(agent);
    Toon material;
    material.mOutlineSize = 4.0f;
    D3DShader* deform = Kind("CartoonDeform");
    deform->SetConstants(agent, material, 1, 0);
    // The same call again on purpose, since a message given on every draw would flood the console.
    // The count at the end must be 1.
    deform->SetConstants(agent, material, 1, 0);
    // Without a camera the material's size of 4 is not used, and the constant falls back to 1.
    EXPECT_EQ(Named(deform, 1, "silhouetteSize"), std::vector<float>{1.0f});
    EXPECT_EQ(RenderLine("no active camera for the outline of Hero") ? 1 : 0, 1);
    size_t said = 0;
    for (const auto& line : mConsole.Lines())
        said += line.text.find("outline of Hero") != std::string::npos;
    EXPECT_EQ(said, 1u);
}

TEST_F(D3DShaderKinds, EveryKindDrawsAMaterialWithoutAgentOrLights)
{
    Toon material;
    for (D3DShader* kind = D3DShader::GetFirst(); kind != nullptr; kind = kind->GetNext())
        for (int variant = 0; variant < kind->GetVariantCount(); ++variant) {
            // The variant is selected before its constants are set, for each variant of each kind.
            // The agent is null throughout, so no kind may depend on one.
            RD::SetVertexShaderVariant(kind, unsigned(variant));
            kind->SetConstants(Ptr<Agent>(), material, variant, 0);
        }
    // Checked once the last kind has run, on whatever c0 to c95 then hold: no value may be
    // infinite or not a number.
    for (unsigned reg = 0; reg < 96; ++reg)
        for (float value : R(reg))
            EXPECT_TRUE(std::isfinite(value)) << "c" << reg;
}

} // namespace
