// The vertex programs over OpenGL: 10,000 draws a frame alternating four kinds ("Simple", "Env",
// "Bump", "CartoonNoOutline"), each with its per-draw constants, against the same program
// switches, uniform uploads and draws made directly; and the light constants of a material lit
// by a group of 64 lights, with the allocations they make: of a bare material, which every light
// reaches, and of a 6 by 4 wall of 425 vertices (a zarnres quad), which only the lights that reach
// one of its vertices light. Same run.
#include "BenchDevice.h"
#include "render/device/RenderDevice.h"
#include "BenchRenderJoints.h"
#include "render/device/RenderPreferences.h"
#include "render/mesh/MeshBuilder.h"
#include "render/mesh/ShaderParams.h"
#include "render/shaders/D3DShader.h"
#include "scene/Agent.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "resources/ObjCacheMgr.h"
#include "scene/Node.h"
#include "render/objects/RenderObject_Mesh.h"
#include "scene/Scene.h"

#include "gfx/FixedPipeline.h"
#include "gfx/GlDevice.h"
#include "gfx/VertexProgram.h"
#include "services/EngineWiring.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {
std::atomic<uint64_t> gAllocations{0};
}

void* operator new(std::size_t size)
{
    ++gAllocations;
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

using namespace gfx;
namespace RD = RenderDevice;

namespace {

constexpr int kDraws = 10000;
const char* const kKinds[4] = {"Simple", "Env", "Bump", "CartoonNoOutline"};

struct Setup {
    RenderPreferenceValues mPrefs;
    SDL_Window* mWindow = nullptr;
    std::string mError;
    bool mbReady = false;
};

Setup& Get()
{
    static Setup setup;
    if (setup.mbReady || !setup.mError.empty())
        return setup;
    // What the scenes the benchmarks make and let go call in the rooms above them.
    JointWiring::Fill();
    setup.mbReady = OpenBenchDevice(setup.mPrefs, 320, 180, setup.mWindow, setup.mError);
    if (setup.mbReady)
        D3DShader::CreateAll();
    setup.mbReady = setup.mbReady && D3DShader::GetCount() == 22;
    if (!setup.mbReady && setup.mError.empty())
        setup.mError = "no device";
    return setup;
}

// A small quad in each of the ten mesh streams, as mesh drawing binds them.
constexpr uint32_t kWidths[10] = {3, 2, 3, 3, 1, 2, 1, 3, 3, 2};

std::vector<float> QuadStream(uint32_t s)
{
    std::vector<float> values(kWidths[s] * 4, 0.0f);
    for (uint32_t v = 0; v < 4; ++v) {
        values[v * kWidths[s]] = (v & 1) ? 0.05f : -0.05f;
        if (kWidths[s] > 1)
            values[v * kWidths[s] + 1] = (v & 2) ? 0.05f : -0.05f;
        if (kWidths[s] > 2)
            values[v * kWidths[s] + 2] = 0.5f;
    }
    return values;
}

void BindQuadStreams()
{
    for (uint32_t s = 0; s < 10; ++s) {
        const std::vector<float> values = QuadStream(s);
        VertexBuffer* buffer = nullptr;
        RD::GetDevice()->CreateVertexBuffer(uint32_t(values.size() * 4), 0, Pool::kManaged, &buffer);
        void* data = nullptr;
        buffer->Lock(0, uint32_t(values.size() * 4), &data);
        std::memcpy(data, values.data(), values.size() * 4);
        buffer->Unlock();
        RD::GetDevice()->SetStreamSource(s, buffer, 0, kWidths[s] * 4);
        buffer->Release();
    }
}

void EngineDraws(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    BindQuadStreams();
    D3DShader* kinds[4];
    for (int k = 0; k < 4; ++k)
        kinds[k] = D3DShader::FindShader(Symbol(kKinds[k]));
    const ShaderParams material;
    const Ptr<Agent> none;
    auto frame = [&] {
        for (int i = 0; i < kDraws; ++i) {
            D3DShader* kind = kinds[i & 3];
            RD::SetVertexShaderVariant(kind, 0);
            kind->SetConstants(none, material, 0, 0);
            RD::GetDevice()->DrawPrimitive(PrimitiveType::kTriangleStrip, 0, 2);
        }
    };
    frame(); // the first draw of each program links it
    glFinish();
    for (auto _ : state) {
        frame();
        glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

// The same four programs (the layer's GLSL with the default pixel stage), switched, given the
// registers or named constants of each draw and drawn from the same ten arrays.
void RawGlDraws(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    struct Program {
        GLuint mName = 0;
        GLint mRegisters = -1;
        std::vector<GLint> mNamed;
        std::vector<std::vector<float>> mValues;
    };
    // Each program gets the registers or named constants the engine sets for its kind.
    Program programs[4];
    std::vector<float> registers[4];
    const ShaderParams material;
    for (int k = 0; k < 4; ++k) {
        std::string glsl;
        std::vector<NamedConstant> unused;
        FindVertexProgram(kKinds[k], 0, glsl, unused);
        D3DShader* kind = D3DShader::FindShader(Symbol(kKinds[k]));
        kind->SetConstants(Ptr<Agent>(), material, 0, 0);
        registers[k].resize(96 * 4);
        RD::GetDevice()->GetVertexShaderConstantF(0, registers[k].data(), 96);
        const std::vector<NamedConstant>& constants = kind->GetProgram(0)->GetConstants();
        auto compile = [](GLenum kind, const std::string& source) {
            GLuint shader = glCreateShader(kind);
            const char* text = source.c_str();
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            return shader;
        };
        Program& p = programs[k];
        p.mName = glCreateProgram();
        const GLuint vertex = compile(GL_VERTEX_SHADER, glsl);
        const GLuint pixel = compile(GL_FRAGMENT_SHADER, FixedPixelProgram(MakeFixedPipelineKey(RD::GetDevice()->GetState(), 0)));
        glAttachShader(p.mName, vertex);
        glAttachShader(p.mName, pixel);
        glLinkProgram(p.mName);
        glDeleteShader(vertex);
        glDeleteShader(pixel);
        glUseProgram(p.mName);
        glUniform1i(glGetUniformLocation(p.mName, "uZarnDepthZeroToOne"),
                    static_cast<GlDevice&>(*RD::GetDevice()).HasZeroToOneDepth() ? 1 : 0);
        glUniform1i(glGetUniformLocation(p.mName, "uZarnAlphaFunc"), 8);
        p.mRegisters = glGetUniformLocation(p.mName, "c");
        for (const NamedConstant& c : constants) {
            p.mNamed.push_back(glGetUniformLocation(p.mName, c.mName.c_str()));
            p.mValues.push_back(c.mValues);
        }
    }
    GLuint array = 0, buffers[10] = {};
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(10, buffers);
    for (GLuint s = 0; s < 10; ++s) {
        const std::vector<float> values = QuadStream(s);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[s]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(values.size() * 4), values.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(s);
        if (s == 4) // the bone indices, four bytes
            glVertexAttribPointer(s, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4, nullptr);
        else
            glVertexAttribPointer(s, GLint(kWidths[s]), GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    // The registers a kind sets differ from the ones the kind before it left, so they all go.
    auto frame = [&] {
        for (int i = 0; i < kDraws; ++i) {
            Program& p = programs[i & 3];
            glUseProgram(p.mName);
            if (p.mRegisters >= 0)
                glUniform4fv(p.mRegisters, 96, registers[i & 3].data());
            for (size_t n = 0; n < p.mNamed.size(); ++n) {
                const std::vector<float>& v = p.mValues[n];
                if (v.size() == 1)
                    glUniform1f(p.mNamed[n], v[0]);
                else if (v.size() == 3)
                    glUniform3fv(p.mNamed[n], 1, v.data());
                else if (v.size() == 4)
                    glUniform4fv(p.mNamed[n], 1, v.data());
                else
                    glUniformMatrix4fv(p.mNamed[n], GLsizei(v.size() / 16), GL_FALSE, v.data());
            }
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
    };
    frame();
    glFinish();
    for (auto _ : state) {
        frame();
        glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
    for (Program& p : programs)
        glDeleteProgram(p.mName);
    glDeleteBuffers(10, buffers);
    glDeleteVertexArrays(1, &array);
}

// 64 point and directional lights of group "Main" spread in front of the origin, two of them bump
// lights, each reaching three units.
std::vector<std::unique_ptr<LightInstance>> SpreadLights(Scene& scene)
{
    LightGroup* group = scene.GetLightGroup(String("Main"), true);
    std::vector<std::unique_ptr<LightInstance>> lights;
    for (int i = 0; i < 64; ++i) {
        Ptr<Agent> agent = Agent::Create(String(("Light" + std::to_string(i)).c_str()), &scene);
        agent->mpNode->SetLocalPosition(Vector3(float(i % 8) - 3.5f, float(i / 8) - 3.5f, -2.0f - float(i % 3)));
        auto light = std::make_unique<LightInstance>(*agent);
        light->mLightType.mLightType = i % 16 == 0 ? 0 : 1;
        light->mbBumpLight = i % 32 == 5;
        light->mMaxDistance = 3.0f;
        group->AddLight(light.get());
        lights.push_back(std::move(light));
    }
    return lights;
}

// The set-up of one material, timed, with its allocations counted.
void TimeLightConstants(benchmark::State& state, const Ptr<Agent>& object, const ShaderParams& material)
{
    D3DShader::SetupLightConstants(object, material, 0x0F);
    const uint64_t before = gAllocations.load();
    for (auto _ : state)
        D3DShader::SetupLightConstants(object, material, 0x0F);
    state.counters["allocations per call"] =
        double(gAllocations.load() - before) / double(std::max<int64_t>(1, int64_t(state.iterations())));
}

// A material of group "Main" at the origin, known by no bounds: every light reaches it.
void SetupLightConstants(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    auto scene = std::make_unique<Scene>();
    Ptr<Agent> object = Agent::Create(String("Object"), scene.get());
    std::vector<std::unique_ptr<LightInstance>> lights = SpreadLights(*scene);
    struct Material : ShaderParams {
        String mGroup = String("Main");
        const String* GetLightingGroup() const override { return &mGroup; }
    } material;
    TimeLightConstants(state, object, material);
    lights.clear();
}

// The triangle set of a wall at the origin facing the lights, a grid of 24 by 16 cells.
void SetupLightConstantsOnAWall(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    ObjCacheMgr cache;
    auto* mesh = static_cast<D3DMesh*>(GetMetaClassDescription<D3DMesh>()->New());
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    for (int j = 0; j <= 16; ++j)
        for (int i = 0; i <= 24; ++i)
            positions.insert(positions.end(), {-3.0f + 0.25f * float(i), -2.0f + 0.25f * float(j), 0.0f});
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 24; ++i) {
            const int c = j * 25 + i;
            for (int k : {c, c + 26, c + 1, c, c + 25, c + 26})
                indices.push_back(uint16_t(k));
        }
    if (!MeshBuilder::SetIndices(*mesh, indices.data(), int32_t(indices.size()), false) ||
        !MeshBuilder::SetStream(*mesh, D3DMesh::kStreamPositions, positions.data(), 425, 12, false)) {
        state.SkipWithError("the wall's streams were refused");
        return;
    }
    MeshBuilder::AddTriangleSet(*mesh, 0, int32_t(indices.size() / 3));
    MeshBuilder::ComputeBounds(*mesh);
    mesh->mTriangleSets[0].mLightingGroup = String("Main");
    cache.AddCachedObject<D3DMesh>(String("wall.d3dmesh"), mesh);

    auto scene = std::make_unique<Scene>();
    Ptr<Agent> object = Agent::Create(String("Wall"), scene.get());
    auto* drawn = new RenderObject_Mesh(scene.get(), object.Get());
    object->mpNode->AddObject<RenderObject_Mesh>(drawn, Symbol());
    drawn->mhD3DMesh = Handle<D3DMesh>(String("wall.d3dmesh"));
    std::vector<std::unique_ptr<LightInstance>> lights = SpreadLights(*scene);
    TimeLightConstants(state, object, mesh->mTriangleSets[0]);
    lights.clear();
    object = nullptr;
    scene.reset();
}

} // namespace

BENCHMARK(EngineDraws)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawGlDraws)->Unit(benchmark::kMicrosecond);
BENCHMARK(SetupLightConstants)->Unit(benchmark::kNanosecond);
BENCHMARK(SetupLightConstantsOnAWall)->Unit(benchmark::kNanosecond);
