// A frame of 1,000 mesh render objects (one shared textured box of three triangle sets, four
// triangles each, spread on a grid before the camera) over OpenGL at 1280x720: drawn at once with
// the vertex programs, and queued through the effects and drawn by the render list; against the
// same path's own frame issued directly in OpenGL with prebuilt state (captured once, then the same
// draws with the same programs, uniform values, geometry, textures and states; see
// GlFrameCapture.h). Each frame clears, draws both passes and waits for the driver. Same run.
#include "BenchDevice.h"
#include "GlFrameCapture.h"
#include "app/window/RenderDeviceConnection.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "render/device/RenderDevice.h"
#include "foundation/GameClock.h"
#include "BenchRenderJoints.h"
#include "render/device/RenderPreferences.h"
#include "render/effects/ZarnEffectBuiltInFolder.h"
#include "render/lists/RenderList.h"
#include "render/mesh/MeshBuilder.h"
#include "render/textures/ZarnTexture.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"
#include "resources/HandleMeta.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/NodePool.h"
#include "render/objects/RenderObject_Mesh.h"
#include "scene/Scene.h"
#include "services/EngineWiring.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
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
    bool mbStaleDevice = false; // the device's cached OpenGL state is not what OpenGL holds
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
    // Never destroyed: its handles would outlive the handle tables, which go first at exit.
    static Setup& setup = *new Setup;
    if (setup.mbReady || !setup.mError.empty())
        return setup;
    Meta::InitializeTypes();
    GameClock::SetFrameNumberForTest(0);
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
    // The built-in effects, compiled by the build into the engine's data folder.
    ZarnEffectBuiltInFolder::Set(ZARN_ENGINE_DATA "/Effects");
    setup.mpCache = new ObjCacheMgr();
    NodePool::Create();

    JointWiring::Fill();
    RenderDeviceConnection::StartUp();
    GameClock::SetForTest(10, 0.0f);
    RenderDevice::SetClientSizeWithoutWindow(kWidth, kHeight);
    setup.mPrefs.SetUseNewRenderingSystem(true);
    setup.mPrefs.Set("Windowed", true);
    if (!OpenBenchDevice(setup.mPrefs, kWidth, kHeight, setup.mWindow, setup.mError, false))
        return setup;
    if (!RD::UseNewRenderingSystem()) {
        setup.mError = "the effects are not in use";
        return setup;
    }
    setup.mbReady = MakeScene(setup);
    return setup;
}

// The device is made again when the path changes (which path it draws is chosen at its creation)
// and after a replay.
bool UsePath(Setup& setup, bool effects)
{
    if (setup.mbEffects == effects && !setup.mbStaleDevice)
        return true;
    setup.mbStaleDevice = false;
    RD::ReleaseDevice();
    setup.mPrefs.SetUseNewRenderingSystem(effects);
    // Releasing the device lets go of its window too.
    setup.mWindow = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (setup.mWindow == nullptr || !RD::CreateDevice(setup.mWindow) || RD::UseNewRenderingSystem() != effects)
        return false;
    // The sets held the released device's programs; the engine makes its device once, before it
    // loads meshes, so here the sets choose again as the loader has them do.
    if (D3DMesh* mesh = setup.mMesh.GetObject())
        for (D3DMesh::TriangleSet& set : mesh->mTriangleSets)
            mesh->ChooseMaterialEffect(set);
    setup.mbEffects = effects;
    return true;
}

double Covered(std::vector<uint8_t>* picture = nullptr);

// The last frame's cover (and picture) is read before the scene ends, while the device's target
// is bound.
void EngineFrame(Setup& setup, double* covered = nullptr, std::vector<uint8_t>* picture = nullptr)
{
    RD::ClearTargetAndDepth();
    if (RD::BeginScene()) {
        for (int pass : {0, 1}) {
            for (RenderObject_Mesh* object : setup.mObjects)
                object->Render(pass);
            RenderList::Flush(pass);
        }
        if (covered != nullptr || picture != nullptr) {
            const double share = Covered(picture);
            if (covered != nullptr)
                *covered = share;
        }
        RD::EndScene();
    }
    glFinish();
}

// The share of the picture the boxes cover (anything not the black clear colour), so that the
// sides are seen to draw comparable pictures.
double Covered(std::vector<uint8_t>* picture)
{
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(target));
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    size_t covered = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        covered += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0 ? 1 : 0;
    if (picture != nullptr)
        *picture = std::move(pixels);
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

// The share of pixels that differ by more than two levels in a channel between two pictures.
double Differs(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1.0;
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        bool differs = false;
        for (size_t k = 0; k < 3; ++k)
            differs = differs || std::abs(int(a[i + k]) - int(b[i + k])) > 2;
        differing += differs ? 1 : 0;
    }
    return double(differing) / double(a.size() / 4);
}

// A path's frame, captured call by call, is issued again directly with its objects built
// beforehand: the same programs, values, geometry, textures and states in the same order. The
// replay leaves the device's cached OpenGL state behind, so the device is made again after it.
template <bool kEffects>
void RawGlFrames(benchmark::State& state)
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
    setup.mbStaleDevice = true;
    for (int i = 0; i < 3; ++i)
        EngineFrame(setup);
    glcapture::Frame frame;
    std::vector<uint8_t> engineFrame;
    glcapture::CaptureFrame(frame, [&] { EngineFrame(setup, nullptr, &engineFrame); });
    if (!frame.mError.empty()) {
        state.SkipWithError(frame.mError.c_str());
        return;
    }
    std::string error;
    glcapture::Replay replay;
    if (!replay.Build(frame, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        replay.DrawFrame();
        glFinish();
    }
    replay.DrawFrame();
    std::vector<uint8_t> pixels;
    state.counters["covered"] = Covered(&pixels);
    // Same draws, same picture: the share of pixels that differ from the engine's frame.
    state.counters["differs"] = Differs(pixels, engineFrame);
    state.counters["draws"] = double(frame.mDraws.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

void BM_EffectPathFrame(benchmark::State& state) { EngineFrames<true>(state); }
void BM_ImmediatePathFrame(benchmark::State& state) { EngineFrames<false>(state); }
void BM_RawGlEffectPathFrame(benchmark::State& state) { RawGlFrames<true>(state); }
void BM_RawGlImmediatePathFrame(benchmark::State& state) { RawGlFrames<false>(state); }

} // namespace

BENCHMARK(BM_EffectPathFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawGlEffectPathFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImmediatePathFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawGlImmediatePathFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
