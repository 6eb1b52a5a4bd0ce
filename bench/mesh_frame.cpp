// A frame of 1,000 mesh render objects (one shared textured box of three triangle sets, four
// triangles each, spread on a grid before the camera) over OpenGL at 1280x720: drawn at once with
// the vertex programs, and queued through the effects and drawn by the render list; against the
// same 3,000 draws issued directly with prebuilt state (one program, one vertex array, one
// texture; a matrix upload per object). Each frame clears, draws both passes and waits for the
// driver. Same run.
#include "BenchDevice.h"
#include "app/RenderDeviceConnection.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceHost.h"
#include "render/device/RenderPreferences.h"
#include "render/lists/RenderList.h"
#include "render/mesh/MeshBuilder.h"
#include "render/textures/ZarnTexture.h"
#include "resources/DirectoryWin32.h"
#include "resources/FileSysBase.h"
#include "resources/HandleMeta.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/NodePool.h"
#include "scene/RenderObject_Mesh.h"
#include "scene/Scene.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace RD = RenderDevice;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kObjects = 1000;
constexpr int kSets = 3;
constexpr int kColumns = 40;

// A unit box: four vertices per face, two faces per triangle set.
struct Box {
    float mPositions[24 * 3];
    float mNormals[24 * 3];
    float mUvs[24 * 2];
    uint16_t mIndices[36];
};

Box MakeBox()
{
    Box box{};
    const float faces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
        const float* n = faces[f];
        // Two axes across the face.
        const float u[3] = {n[1] != 0 || n[2] != 0 ? 1.0f : 0.0f, n[0] != 0 ? 1.0f : 0.0f, 0.0f};
        const float v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int c = 0; c < 4; ++c) {
            const int i = f * 4 + c;
            for (int k = 0; k < 3; ++k) {
                box.mPositions[i * 3 + k] = 0.5f * (n[k] + corners[c][0] * u[k] + corners[c][1] * v[k]);
                box.mNormals[i * 3 + k] = n[k];
            }
            box.mUvs[i * 2] = corners[c][0] * 0.5f + 0.5f;
            box.mUvs[i * 2 + 1] = corners[c][1] * 0.5f + 0.5f;
        }
        const uint16_t b = uint16_t(f * 4);
        const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)};
        std::memcpy(box.mIndices + f * 6, quad, sizeof quad);
    }
    return box;
}

Vector3 PlaceOf(int i)
{
    return Vector3(float(i % kColumns - kColumns / 2) * 1.5f, float(i / kColumns - 12) * 1.5f, 0.0f);
}

struct Setup {
    RenderPreferenceValues mPrefs;
    SDL_Window* mWindow = nullptr;
    std::string mHost;
    DirectoryWin32* mpDirectory = nullptr;
    FileSysBase* mpFileSys = nullptr;
    ObjCacheMgr* mpCache = nullptr;
    Scene* mpRoom = nullptr;
    Handle<D3DMesh> mMesh;
    std::vector<RenderObject_Mesh*> mObjects;
    Box mBox;
    std::string mError;
    bool mbReady = false;
    bool mbEffects = true;
};

Handle<PropertySet> MakeSet(ObjCacheMgr& cache, const char* name, std::initializer_list<Handle<PropertySet>> parents)
{
    auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    Handle<PropertySet> handle(cache.AddCachedObject<PropertySet>(String(name), set));
    for (const Handle<PropertySet>& parent : parents)
        set->AddParent(parent, false);
    return handle;
}

bool MakeScene(Setup& setup)
{
    Scene::InstallAgentSeams();
    AgentModules::InstallSceneModules();
    if (!AgentModules::WriteAllModuleDefaults()) {
        setup.mError = "the module files were not written";
        return false;
    }
    AgentModules::InitModuleProps();
    ObjCacheMgr& cache = *setup.mpCache;

    auto* texture = new ZarnTexture;
    if (!texture->Create(4, 4, true, false)) {
        setup.mError = "no texture";
        return false;
    }
    uint32_t pitch = 0;
    uint8_t* bits = texture->Lock(0, pitch);
    if (bits == nullptr)
        return false;
    const uint32_t bands[4] = {0xFFFFFFFFu, 0xFF4080FFu, 0xFFFF4040u, 0xFF40FF40u};
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            std::memcpy(bits + y * pitch + x * 4, &bands[(x + y) % 4], 4);
    texture->Unlock(0);
    cache.AddCachedObject<ZarnTexture>(String("bands.d3dtx"), texture);

    setup.mBox = MakeBox();
    auto* mesh = new D3DMesh;
    mesh->mName = "box";
    if (!MeshBuilder::SetIndices(*mesh, setup.mBox.mIndices, 36, false) ||
        !MeshBuilder::SetStream(*mesh, D3DMesh::kStreamPositions, setup.mBox.mPositions, 24, 12, false) ||
        !MeshBuilder::SetStream(*mesh, D3DMesh::kStreamNormals, setup.mBox.mNormals, 24, 12, false) ||
        !MeshBuilder::SetStream(*mesh, D3DMesh::kStreamTexCoords0, setup.mBox.mUvs, 24, 8, false)) {
        setup.mError = "no mesh";
        return false;
    }
    for (int s = 0; s < kSets; ++s) {
        D3DMesh::TriangleSet& set = MeshBuilder::AddTriangleSet(*mesh, s * 12, 4);
        set.mhDiffuseMap = Handle<ZarnTexture>(String("bands.d3dtx"));
        set.mDiffuseTextureIndex = 0;
        set.mMinVertIndex = s * 8;
        set.mMaxVertIndex = s * 8 + 7;
        set.SetVertexShaderName(Symbol("Simple"));
    }
    mesh->mDiffuseTextureNames.AppendElement(String("bands.d3dtx"));
    MeshBuilder::ComputeBounds(*mesh);
    // As the loader does: each set takes its effect (the device draws through effects now).
    for (D3DMesh::TriangleSet& set : mesh->mTriangleSets)
        mesh->ChooseMaterialEffect(set);
    setup.mMesh = Handle<D3DMesh>(cache.AddCachedObject<D3DMesh>(String("box.d3dmesh"), mesh));

    auto* room = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
    room->SetName(String("Room"));
    cache.AddCachedObject<Scene>(String("Room.scene"), room);
    room->Activate();
    setup.mpRoom = room;
    Handle<PropertySet> cameraClass =
        MakeSet(cache, "camera_class.prop", {AgentModules::GetModuleProps(AgentModules::eCamera)});
    Ptr<Agent> cameraAgent =
        room->CreateAgent(String("Cam"), cameraClass, Vector3(0, 3, -45), Quaternion(), false);
    Camera* camera = cameraAgent && cameraAgent->mpNode ? cameraAgent->mpNode->GetObject<Camera>(Symbol(), false)
                                                         : nullptr;
    if (camera == nullptr) {
        setup.mError = "no camera";
        return false;
    }
    room->PushCamera(camera);
    // A white light of the default group before the boxes, reaching them all.
    Handle<PropertySet> light = MakeSet(cache, "light_class.prop", {AgentModules::GetModuleProps(AgentModules::eLight)});
    light->SetKeyValue(Symbol("Light Max Distance"), 100.0f);
    if (!room->CreateAgent(String("Lamp"), light, Vector3(0, 0, -10), Quaternion(), false)) {
        setup.mError = "no light";
        return false;
    }
    PropertySet::ProcessAllModified();
    Handle<PropertySet> boxClass =
        MakeSet(cache, "box_class.prop", {AgentModules::GetModuleProps(AgentModules::eRenderable)});
    for (int i = 0; i < kObjects; ++i) {
        const std::string name = "Box " + std::to_string(i);
        Ptr<Agent> agent = room->CreateAgent(String(name.c_str()), boxClass, PlaceOf(i),
                                             Quaternion(0.0f, 0.3826834f, 0.0f, 0.9238795f), false);
        if (!agent)
            break;
        agent->GetRuntimeProps()->SetKeyValue(Symbol("D3D Mesh"), setup.mMesh);
        PropertySet::ProcessAllModified();
        if (RenderObject_Mesh* object = RenderObject_Mesh::GetFromAgent(agent.Get()))
            setup.mObjects.push_back(object);
    }
    if (int(setup.mObjects.size()) != kObjects) {
        setup.mError = "not every box was made";
        return false;
    }
    return true;
}

Setup& Get()
{
    static Setup setup;
    if (setup.mbReady || !setup.mError.empty())
        return setup;
    Meta::InitializeTypes();
    HandleObjectInfo::SetCurrentFrame(0);
    char pattern[] = "/tmp/zarn-bench-XXXXXX";
    setup.mHost = mkdtemp(pattern);
    // The module files written there go with the process.
    static std::string sScratch;
    sScratch = setup.mHost;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(sScratch, ec);
    });
    setup.mpFileSys = new FileSysBase;
    setup.mpDirectory = new DirectoryWin32(String("c:\\save\\"), String(setup.mHost.c_str()));
    setup.mpFileSys->AddDirectory(setup.mpDirectory, false);
    setup.mpFileSys->SetSpecialDirectory(2, setup.mpDirectory);
    // The built-in effects, compiled by the build into the demo's data.
    setup.mpFileSys->AddDirectory(
        new DirectoryWin32(String("c:\\effects\\"), String(ZARN_SOURCE_DIR "/samples/demo/Pack/default/Effects")),
        false);
    setup.mpCache = new ObjCacheMgr();
    NodePool::Create();

    RenderDeviceConnection::ConnectHost();
    RenderDeviceHost& host = RenderDeviceHost::Get();
    host.GetFrameNumber = [] { return 10; };
    host.GetGameWindowClientSize = [](int& width, int& height) {
        width = kWidth;
        height = kHeight;
        return true;
    };
    setup.mPrefs.SetUseNewRenderingSystem(true);
    setup.mPrefs.Set("Windowed", true);
    if (!OpenBenchDevice(setup.mPrefs, kWidth, kHeight, setup.mWindow, setup.mError))
        return setup;
    if (!RD::UseNewRenderingSystem()) {
        setup.mError = "the effects are not in use";
        return setup;
    }
    setup.mbReady = MakeScene(setup);
    return setup;
}

// The device is made again when the path changes: which path it draws is chosen at its creation.
bool UsePath(Setup& setup, bool effects)
{
    if (setup.mbEffects == effects)
        return true;
    RD::ReleaseDevice();
    setup.mPrefs.SetUseNewRenderingSystem(effects);
    // Releasing the device lets go of its window too.
    setup.mWindow = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (setup.mWindow == nullptr || !RD::CreateDevice(setup.mWindow) || RD::UseNewRenderingSystem() != effects)
        return false;
    setup.mbEffects = effects;
    return true;
}

double Covered();

// The last frame's cover is read before the scene ends, while the device's target is bound.
void EngineFrame(Setup& setup, double* covered = nullptr)
{
    RD::ClearTargetAndDepth();
    if (RD::BeginScene()) {
        for (int pass : {0, 1}) {
            for (RenderObject_Mesh* object : setup.mObjects)
                object->Render(pass);
            RenderList::Flush(pass);
        }
        if (covered != nullptr)
            *covered = Covered();
        RD::EndScene();
    }
    glFinish();
}

// The share of the picture the boxes cover (anything not the black clear colour), so that the
// sides are seen to draw comparable pictures.
double Covered()
{
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(target));
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    size_t covered = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        covered += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0 ? 1 : 0;
    return double(covered) / double(size_t(kWidth) * kHeight);
}

template <bool kEffects>
void EngineFrames(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    if (!UsePath(setup, kEffects)) {
        state.SkipWithError("the device was not made again");
        return;
    }
    // The first frames compile the programs and make the effects' variants; neither side pays that.
    for (int i = 0; i < 3; ++i)
        EngineFrame(setup);
    bool queued = false;
    for (const D3DMesh::TriangleSet& set : setup.mMesh.GetObject()->mTriangleSets)
        queued = queued || set.mbUsesEffect;
    if (queued != kEffects) {
        state.SkipWithError(kEffects ? "the sets have no effect" : "the sets still use effects");
        return;
    }
    for (auto _ : state)
        EngineFrame(setup);
    double covered = 0;
    EngineFrame(setup, &covered);
    state.counters["covered"] = covered;
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

const char* const kVertexSource = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uWorldViewProjection;
out vec2 vUv;
out float vLight;
void main()
{
    gl_Position = uWorldViewProjection * vec4(aPosition, 1.0);
    vUv = aUv;
    vLight = 0.5 + 0.5 * abs(aNormal.z);
}
)";
const char* const kFragmentSource = R"(#version 330 core
in vec2 vUv;
in float vLight;
uniform sampler2D uTexture;
out vec4 oColor;
void main()
{
    oColor = texture(uTexture, vUv) * vLight;
}
)";

GLuint Compile(GLenum kind, const char* source)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// Column-major world-view-projection of box i: a turn about y, the place, a camera 45 units back
// and the camera's projection (60 degrees for 4:3, at 16:9).
void MatrixOf(int i, float* m)
{
    const Vector3 p = PlaceOf(i);
    const float c = 0.7071068f, s = 0.7071068f;
    // 60 degrees for a 4:3 picture: 45 degrees up, 80 across at 16:9.
    const float fy = 1.0f / std::tan(0.3926991f), fx = 1.0f / std::tan(0.6981317f), n = 0.1f, far = 200.0f;
    const float world[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, p.x, p.y - 3.0f, p.z + 45.0f, 1};
    const float projection[16] = {fx, 0, 0, 0, 0, fy, 0, 0, 0, 0, (far + n) / (far - n), 1,
                                  0, 0, -2 * far * n / (far - n), 0};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += projection[k * 4 + row] * world[col * 4 + k];
            m[col * 4 + row] = sum;
        }
}

void BM_RawGlFrame(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    // Prebuilt: program, vertex array, texture, every object's matrix.
    GLuint program = glCreateProgram();
    const GLuint vs = Compile(GL_VERTEX_SHADER, kVertexSource), fs = Compile(GL_FRAGMENT_SHADER, kFragmentSource);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        state.SkipWithError("the reference program did not link");
        return;
    }
    GLuint vao = 0, buffers[4] = {}, texture = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(4, buffers);
    const Box& box = setup.mBox;
    const struct {
        const float* mpData;
        size_t mSize;
        int mComponents;
    } streams[3] = {{box.mPositions, sizeof box.mPositions, 3},
                    {box.mNormals, sizeof box.mNormals, 3},
                    {box.mUvs, sizeof box.mUvs, 2}};
    for (GLuint k = 0; k < 3; ++k) {
        glBindBuffer(GL_ARRAY_BUFFER, buffers[k]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(streams[k].mSize), streams[k].mpData, GL_STATIC_DRAW);
        glEnableVertexAttribArray(k);
        glVertexAttribPointer(k, streams[k].mComponents, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[3]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof box.mIndices, box.mIndices, GL_STATIC_DRAW);
    uint32_t pixels[16];
    const uint32_t bands[4] = {0xFFFFFFFFu, 0xFF4080FFu, 0xFFFF4040u, 0xFF40FF40u};
    for (int p = 0; p < 16; ++p)
        pixels[p] = bands[(p % 4 + p / 4) % 4];
    glActiveTexture(GL_TEXTURE0);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "uTexture"), 0);
    const GLint matrixSlot = glGetUniformLocation(program, "uWorldViewProjection");
    std::vector<float> matrices(size_t(kObjects) * 16);
    for (int i = 0; i < kObjects; ++i)
        MatrixOf(i, &matrices[size_t(i) * 16]);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glViewport(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int i = 0; i < kObjects; ++i) {
            glUniformMatrix4fv(matrixSlot, 1, GL_FALSE, &matrices[size_t(i) * 16]);
            for (int s = 0; s < kSets; ++s)
                glDrawElements(GL_TRIANGLES, 12, GL_UNSIGNED_SHORT,
                               reinterpret_cast<const void*>(uintptr_t(s) * 12 * sizeof(uint16_t)));
        }
        glFinish();
    }
    state.counters["covered"] = Covered();
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(4, buffers);
    glDeleteTextures(1, &texture);
    glUseProgram(0);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
}

void BM_EffectPathFrame(benchmark::State& state) { EngineFrames<true>(state); }
void BM_ImmediatePathFrame(benchmark::State& state) { EngineFrames<false>(state); }

} // namespace

// The reference runs last: it leaves the device's cached OpenGL state behind.
BENCHMARK(BM_EffectPathFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImmediatePathFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawGlFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
