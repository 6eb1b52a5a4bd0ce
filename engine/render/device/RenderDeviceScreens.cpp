// Whole pictures drawn without a scene (splash screens, a script's full-window texture, the
// selection dimming) and the screenshot that takes the place of one present.

#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceGlobals.h"
#include "render/RenderJoints.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Matrix4.h"
#include "foundation/Vector3.h"
#include "render/textures/ZarnTexture.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"
#include "resources/HandleBase.h"
#include "resources/ObjCacheMgr.h"

#include "image/ImageFile.h"
#include "window/VideoSystem.h"
#include "os/AtomicFile.h"
#include "os/Clock.h"
#include "os/EnginePath.h"
#include "os/QuitSignals.h"

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace RenderDevice {

using namespace gfx;
using Detail::G;

namespace {

constexpr uint32_t kSplashMs = 2500;

struct QuadVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(QuadVertex) == 24, "the vertex format's stride");

void SendTransform(TransformType type, const Matrix4& matrix)
{
    Matrix sent;
    std::memcpy(sent.m, matrix.m, sizeof(sent.m));
    Detail::gpDevice->SetTransform(type, sent);
}

// The states and the draw both full-window pictures share; the caller has set the blending.
void DrawWindowQuad(ZarnTexture* texture, float width, float height, float bottom, float top)
{
    SendTransform(TransformType::kWorld, Matrix4());
    SendTransform(TransformType::kView, Matrix4());
    SendTransform(TransformType::kProjection, MatrixOrthoOffCenterLH(0.0f, width, 0.0f, height, 0.01f, 100.0f));
    SetRenderState(RenderState::kClipping, 1);
    SetRenderState(RenderState::kCullMode, Cull::kNone);
    SetRenderState(RenderState::kZEnable, 0);
    SetRenderState(RenderState::kZWriteEnable, 0);
    SetRenderState(RenderState::kZFunc, Compare::kLessEqual);
    BindDefaultPixelShader();
    SetSamplerState(0, SamplerState::kMinFilter, GetBestMinFilter());
    SetSamplerState(0, SamplerState::kMagFilter, GetBestMagFilter());
    SetSamplerState(0, SamplerState::kMipFilter, Filter::kLinear);
    SetSamplerState(0, SamplerState::kAddressU, Address::kClamp);
    SetSamplerState(0, SamplerState::kAddressV, Address::kClamp);
    SetTexture(0, texture);
    constexpr uint32_t kWhite = 0xFFFFFFFFu;
    const float left = 0.0f, right = width;
    const QuadVertex quad[6] = {
        {left, bottom, 1.0f, kWhite, 0.0f, 1.0f}, {left, top, 1.0f, kWhite, 0.0f, 0.0f},
        {right, top, 1.0f, kWhite, 1.0f, 0.0f},   {right, top, 1.0f, kWhite, 1.0f, 0.0f},
        {right, bottom, 1.0f, kWhite, 1.0f, 1.0f}, {left, bottom, 1.0f, kWhite, 0.0f, 1.0f},
    };
    SetFVF(Fvf::kPositionColourTex1);
    Detail::gpDevice->DrawPrimitiveUP(PrimitiveType::kTriangleList, 2, quad, sizeof(QuadVertex));
}

// The loaded texture of a handle, or null when it cannot be loaded.
ZarnTexture* LoadedTexture(const Handle<ZarnTexture>& handle)
{
    if (handle.IsEmpty() || handle.GetObjectName().Empty())
        return nullptr;
    return handle.GetObject();
}

// The splash files the chain holds, in byte order, each once; the folder of the first becomes
// the current one, as a lookup of that name leaves it.
std::set<std::string> FindSplashNames()
{
    std::set<std::string> names;
    FileSysBase* fs = FileSysBase::Get();
    if (fs == nullptr)
        return names;
    Set<String> found;
    fs->GetFileNames(found, String("kzg_splash*.*"));
    for (const String& name : found)
        names.insert(std::string(name.FileName().View()));
    if (!names.empty()) {
        if (FileSys_Directory* folder = fs->FindDirectoryForFile(String(names.begin()->c_str())))
            fs->SetCurrentDirectory(folder);
    }
    return names;
}

// Where a screenshot's extension sends it; kUnknown for one the engine does not write.
image::FileKind ScreenShotKind(const String& extension)
{
    static const struct {
        const char* mExtension;
        image::FileKind mKind;
    } kKinds[] = {{"bmp", image::FileKind::kBmp},
                  {"png", image::FileKind::kPng},
                  {"jpg", image::FileKind::kJpeg},
                  {"tga", image::FileKind::kTga},
                  {"dds", image::FileKind::kDds}};
    for (const auto& entry : kKinds) {
        if (extension.View() == entry.mExtension)
            return entry.mKind;
    }
    return image::FileKind::kUnknown;
}

// A script names the file: it may only pick a name inside the screenshot folder.
bool IsBareFileName(const String& name)
{
    return !name.Empty() && name.FindFirstOf("\\/:") == String::npos &&
           os::CheckContainedName(name.View()) == os::OsError::Ok && name != ".." && name != ".";
}

// The disk folder a screenshot name writes into, with the file's bare name: the user-data folder
// (the game's own folders are never written), for a bare name or a path whose folder part is
// that folder in host form (as FileGetUserDirectory gives it). Null for anything else.
const DirectoryWin32* ScreenShotFolder(const String& name, String& bare)
{
    FileSysBase* fs = FileSysBase::Get();
    if (fs == nullptr || name.Empty())
        return nullptr;
    const auto* disk = dynamic_cast<const DirectoryWin32*>(fs->GetRunTimeDirectory());
    if (IsBareFileName(name)) {
        bare = name;
        return disk;
    }
    const std::string_view folder = os::FolderPart(name.View());
    bare = String(os::FileNamePart(name.View()));
    if (folder.size() < 2 || folder.back() != '/' || !IsBareFileName(bare))
        return nullptr;
    const std::string_view wanted = folder.substr(0, folder.size() - 1);
    if (disk != nullptr && !disk->GetHostFolder().empty() && wanted == disk->GetHostFolder())
        return disk;
    return nullptr;
}

} // namespace

void ShowSplashScreens()
{
    const RenderJoints& joints = RenderJoints::Get();
    joints.ShowSystemCursor(false);
    for (const std::string& name : FindSplashNames()) {
        // A quit asked meanwhile shows no more of them.
        if (os::GetQuitSignal() != 0)
            break;
        Handle<ZarnTexture> handle(String(name.c_str()));
        ZarnTexture* texture = LoadedTexture(handle);
        if (texture == nullptr || !BeginScene())
            continue;
        int width = 0, height = 0;
        if (!GetWindowClientSize(width, height))
            GetScreenSize(width, height);
        SetRenderState(RenderState::kAlphaTestEnable, 0);
        SetRenderState(RenderState::kAlphaBlendEnable, 1);
        SetRenderState(RenderState::kBlendOp, BlendOp::kAdd);
        SetRenderState(RenderState::kSrcBlend, Blend::kSrcAlpha);
        SetRenderState(RenderState::kDestBlend, Blend::kInvSrcAlpha);
        DrawWindowQuad(texture, float(width), float(height), 0.0f, float(height));
        EndScene();
        Present();
        // Nobody sees a headless run's splash screens, so they are not held on screen.
        if (G().mpSleepForTest != nullptr)
            G().mpSleepForTest(kSplashMs);
        else if (!platform::VideoSystem::IsHeadless() && !os::SleepUnlessQuit(kSplashMs))
            break;
    }
}

bool GetFullscreenTextureRect(bool letterbox, float& width, float& height, float& bottom, float& top)
{
    int w = 0, h = 0;
    if (!GetWindowClientSize(w, h))
        return false;
    if (!G().mbWindowedPreference)
        GetScreenSize(w, h);
    width = float(w);
    height = float(h);
    bottom = 0.0f;
    top = height;
    if (letterbox && h > 0) {
        const float band = height * (width / height / 1.7777778f);
        bottom = (height - band) * 0.5f;
        top = band + bottom;
    }
    return true;
}

void DrawFullscreenTexture(ZarnTexture* texture, bool letterbox)
{
    float width = 0.0f, height = 0.0f, bottom = 0.0f, top = 0.0f;
    if (Detail::gpDevice == nullptr || !GetFullscreenTextureRect(letterbox, width, height, bottom, top))
        return;
    SetRenderState(RenderState::kAlphaTestEnable, 0);
    SetRenderState(RenderState::kAlphaBlendEnable, 0);
    DrawWindowQuad(texture, width, height, bottom, top);
}

void GetDimSelectionBillboard(int x, int y, int height, Vector2& screenSize, Vector3& position)
{
    Rect reference;
    if (G().mbForce16by9) {
        GetRenderRect(reference);
    } else {
        int clientW = 0, clientH = 0;
        if (!GetWindowClientSize(clientW, clientH))
            GetScreenSize(clientW, clientH);
        reference = Rect{0, 0, clientW, clientH};
        x = x <= 0 ? 0 : (x > clientW ? clientW : x);
        y = y <= 0 ? 0 : (y > clientH ? clientH : y);
    }
    const float refW = float(reference.right - reference.left);
    const float refH = float(reference.bottom - reference.top);
    screenSize = Vector2(refW, refH);
    position = Vector3(float(x), refH - float(y) - float(height), 0.0f);
}

void DrawDimSelection(int x, int y, int width, int height)
{
    Vector2 screenSize;
    Vector3 position;
    GetDimSelectionBillboard(x, y, height, screenSize, position);
    // The cache lets go of a failed entry at every sweep, and each new load would report the
    // missing file again, once a frame: after one report, the file is looked for before a load.
    static bool sMissing = false;
    const String name("DimSelection.d3dtx");
    // A texture put into the cache by the game itself counts as found as much as a file does.
    const auto exists = [&name] {
        FileSysBase* fs = FileSysBase::Get();
        ObjCacheMgr* cache = ObjCacheMgr::Get();
        Ptr<HandleObjectInfo> cached = cache != nullptr ? cache->FindCachedObject(name) : Ptr<HandleObjectInfo>();
        return (fs != nullptr && fs->ExistFile(name)) || (cached && cached->GetObject() != nullptr);
    };
    Handle<ZarnTexture> handle;
    ZarnTexture* texture = nullptr;
    if (!sMissing || exists()) {
        handle = Handle<ZarnTexture>(name);
        texture = LoadedTexture(handle);
        sMissing = texture == nullptr && !exists();
    }
    SetTexture(0, texture);
    DrawBillboard(screenSize, position, Vector3(float(width), float(height), 1.0f), Color(1, 1, 1, 1), false);
}

void SetScreenShotName(const String& name)
{
    // Refused at once, so that the next frame is shown rather than lost to a file never written.
    String bare;
    if (!name.Empty() && !IsBareFileName(name) && ScreenShotFolder(name, bare) == nullptr) {
        ConsoleLine(0, "Render") << "ScreenShot: \"" << name
                                 << "\" is not a bare file name; screenshots are written only into the user-data "
                                    "folder, named by a bare file name or by the folder's path";
        SetPendingScreenShot("");
        return;
    }
    SetPendingScreenShot(name.c_str());
}

bool GetBackBuffer(Image& picture)
{
    if (Detail::gpDevice == nullptr)
        return false;
    return Detail::gpDevice->ReadPicture(Picture::kBackBuffer, picture) == Result::kOk;
}

void SetSleepForTest(void (*sleep)(uint32_t milliseconds)) { G().mpSleepForTest = sleep; }

bool TakeScreenShot(const String& requested)
{
    String name;
    const DirectoryWin32* folder = ScreenShotFolder(requested, name);
    if (folder == nullptr && !IsBareFileName(requested)) {
        ConsoleLine(0, "Render") << "ScreenShot: \"" << requested
                                 << "\" is not a bare file name; screenshots are written only into the user-data "
                                    "folder, named by a bare file name or by the folder's path";
        return false;
    }
    if (folder == nullptr)
        name = requested;
    const String extension = name.Extension();
    image::FileKind kind = image::FileKind::kBmp;
    if (extension.Empty()) {
        name.SetExtension("bmp");
    } else {
        kind = ScreenShotKind(extension);
        if (kind == image::FileKind::kUnknown) {
            ConsoleLine(0, "Render") << "ERROR: Unknown file type \"" << extension << ".\"";
            return false;
        }
    }
    if (folder == nullptr) {
        ConsoleLine(0, "Render") << "ScreenShot: there is no user-data folder to write \"" << name << "\" into";
        return false;
    }
    if (folder->RefusesWrite(name))
        return false;
    Image picture;
    if (!GetBackBuffer(picture) || picture.mWidth == 0 || picture.mHeight == 0) {
        ConsoleLine(0, "Render") << "ScreenShot: the back buffer could not be read, \"" << name << "\" not written";
        return false;
    }
    // The device reads back red, green, blue, alpha; the writers take blue, green, red, alpha. The
    // window shows no alpha (clears leave it 0), so the file is opaque as the screen was.
    for (size_t i = 0; i + 3 < picture.mPixels.size(); i += 4) {
        std::swap(picture.mPixels[i], picture.mPixels[i + 2]);
        picture.mPixels[i + 3] = 0xFF;
    }
    image::ImageView view;
    std::string error;
    std::vector<uint8_t> bytes;
    if (!view.SetPackedLevels(Format::kA8R8G8B8, picture.mWidth, picture.mHeight, 1, picture.mPixels.data(),
                              picture.mPixels.size()) ||
        !image::WriteImage(kind, view, bytes, error)) {
        ConsoleLine(0, "Render") << "ScreenShot: \"" << name << "\" could not be encoded: " << error.c_str();
        return false;
    }
    // The name is resolved as any write into the folder is: never through a link.
    std::string target;
    os::SetLastOsError(os::OsError::Ok);
    if (!folder->GetHostPathForWrite(name, target) ||
        os::WriteFileAtomically(target, bytes.data(), bytes.size()) != os::OsError::Ok) {
        const os::OsError error = os::GetLastOsError();
        ConsoleLine(0, "Render") << "ScreenShot: \"" << folder->GetHostFolder() << "/" << name
                                 << "\" could not be written: "
                                 << os::OsErrorText(error == os::OsError::Ok ? os::OsError::Failed : error);
        return false;
    }
    return true;
}

} // namespace RenderDevice
