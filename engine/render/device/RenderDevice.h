#pragma once
// The one graphics device of the process and the state kept beside it, as plain functions. Every
// state change of the renderer goes through here and on to the device unfiltered. Bad requests
// (a state, stage, blend mode, cull mode or compare code out of range) change nothing and say so
// on the console under "Render".
//
// Life: StartDriver (or SetDriver in tests) once; CreateDevice(window) at start-up and again on
// the third frame; Present at the end of every frame (it applies changed settings and recovers a
// lost device); ReleaseDevice at shutdown. Main thread only.

#include "foundation/Color.h"
#include "foundation/Vector2.h"

#include "gfx/Device.h"
#include "gfx/Driver.h"

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;
namespace platform {
class Window;
}
struct Matrix4;
struct Quaternion;
struct Vector3;
class String;
class Camera;
struct CameraScreen;
class ZarnTexture;
class ZarnVertexBuffer;
class ZarnPixelShader;
class D3DShader;
class ZarnIndexBuffer;
class Agent;
class PropertySet;
class D3DXFont;
template <class T>
class DCArray;
template <class T>
class Handle;

namespace RenderDevice {

enum BlendMode : int {
    kBlendNormal = 0,
    kBlendAlpha = 1,
    kBlendAlphaAlphaTest = 2,
    kBlendAlphaTest = 3,
    kBlendInvAlphaTest = 4,
    kBlendAdd = 5,
    kBlendMultiply = 6,
    kBlendInvMultiply = 7,
    kBlendAlphaAdd = 8,
    kBlendAlphaSubtract = 9,
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect&) const = default;
};

// ---- Driver and start-up failure ----
// Opens the OpenGL driver; false when the machine cannot draw, with GetDriverError naming what is
// missing. CreateDevice starts it itself when none is set.
bool StartDriver();
// Takes a driver (tests: a gfx::RecordingDriver); null forgets it. The device is released first.
void SetDriver(std::unique_ptr<gfx::Driver> driver);
gfx::Driver* GetDriver();
const std::string& GetDriverError();
// The message box text for a failed start-up: what the engine shows before it exits with 1.
std::string GetStartupFailureMessage();

// ---- Creation, reset and present ----
// Creates the device, or resets the one there is, from the preferences. A null window keeps the
// current one. False on failure, with the reason on the console. A bare SDL window other than the
// game window's makes the device forget the game window.
bool CreateDevice(SDL_Window* window);
// The same into the game window, which the device then places, sizes, frames and measures itself.
bool CreateDevice(platform::Window& window);
// Shows the frame (or takes the pending screenshot), applies changed settings and drives the
// recovery of a lost device. kOk when there is no device.
gfx::Result Present();
// Releases every device object and the device, then the driver's hold on it.
bool ReleaseDevice();
gfx::Device* GetDevice();
// The window the device presents into (the last non-null one given to CreateDevice).
SDL_Window* GetDeviceWindow();
// The game window the device was last made for, while that window exists; null once it has gone.
platform::Window* GetDeviceSystemWindow();
// The game window's client size; false without one (unless a test gave a size without a window).
bool GetWindowClientSize(int& width, int& height);
bool IsDeviceReady();
bool IsDeviceUsable();
bool HaveSettingsChanged();
void SetPendingScreenShot(const char* fileName);
bool HasPendingScreenShot();

// Settings: each stores the preference and takes effect at the next Present.
void OnWindowedChanged(bool windowed);
void ToggleWindowed();
void SetAntialiasQuality(int quality);
// The game's window size: the window is given it at the next present.
void SetWindowSize(const Vector2& size);
// The windowed window's client size as the window system gave it (a player or a window manager
// resized it): kept as "Window Size" and followed by the back buffer at the next present, while
// the window is left as it is. A size handed back to the window would undo a later one that the
// window system has given meanwhile.
void TakeWindowSize(const Vector2& size);
void SetFullscreenSize(const Vector2& size);
// The window system gave a full-screen device's window another size than its back buffer (a
// window manager, another program, no mode switch): the next Present makes the device again at
// the window's size, keeping the full-screen size the player chose. Nothing for a windowed device
// (its size is the "Window Size" preference) or a size of nothing.
void FollowWindowSize(int width, int height);
bool GetWindowedPreference();
// Whether the game is on the whole screen: asked for, and not refused by the window system.
bool IsFullScreen();
Vector2 GetWindowSize();
Vector2 GetFullscreenSize();
int GetAntialiasLevel();

// Capabilities decided at the last creation.
bool CheckNewRenderingSystemCaps(const gfx::Caps& caps);
int GetAntialiasQuality(const gfx::Caps& caps);
uint32_t GetVertexShaderModel();
uint32_t GetPixelShaderModel();
// The best program profile of the device's shader models ("vs_3_0", "ps_1_4", ...); empty when
// the device runs no programs of that stage.
const char* GetVertexShaderProfile();
const char* GetPixelShaderProfile();
bool AreVertexShadersEmulated();
bool IsNewRenderingSystemUsable();
bool UseNewRenderingSystem();
bool IsSoftwareVertexProcessing();
// Whether the device's adapter draws in software; the automatic effect quality is then the cheapest.
bool IsSoftwareRasterizer();
bool ArePixelShadersUsable();
bool IsLowQualityForced();
uint32_t GetBumpOperation();       // gfx::TextureOp
gfx::Format GetBumpFormat();
uint32_t GetBestMinFilter();       // gfx::Filter
uint32_t GetBestMagFilter();
// Effect model and quality for a machine: processors, emulated vertex shaders, pixel model, and
// whether the CPU draws the pixels.
void ChooseEffectShaderQuality(int processors, bool vertexShadersEmulated, uint32_t pixelShaderModel,
                               bool softwareRasterizer, int& model, int& quality);

// ---- Scene and viewport ----
bool BeginScene();
void EndScene();
bool IsInScene();
void SetFullViewport();
// Whether the picture is drawn into a letter-boxed viewport of its own; it decides the render
// rectangle and the pixel conventions of the screen conversions.
bool IsViewportInUse();
// The rectangle rendered into: the device viewport while one is in use, else the game window's
// client area (the back buffer without a game window).
void GetRenderRect(Rect& rect);
// All the cameras read of the screen; false without a game window.
bool GetCameraScreen(CameraScreen& screen);
void GetScreenSize(int& width, int& height);
float GetScreenAspect();
void GetWidescreenRect(unsigned width, unsigned height, unsigned& x, unsigned& y, unsigned& w, unsigned& h);
bool GetWidescreenTopBar(unsigned width, unsigned height, unsigned& x, unsigned& y, unsigned& w, unsigned& h);
bool GetWidescreenBottomBar(unsigned width, unsigned height, unsigned& x, unsigned& y, unsigned& w, unsigned& h);
// GetWidescreenAspect stays with the rest of this interface, though nothing in the engine calls it.
float GetWidescreenAspect();
void SetForce16by9(bool force);
bool GetForce16by9();

// ---- Clears ----
// A colour as the device takes it: each channel clamped to 0..1, times 255, truncated; alpha 0.
uint32_t PackClearColor(const Color& colour);
void ClearTargetAndDepth();
void ClearDepth();
void ClearTarget(bool useBackground, const Color& colour);
void ClearWidescreenBars();

// ---- States ----
// Inline: mesh drawing sets states by the thousand a frame, and the layer must cost next to
// nothing over the device call itself.
gfx::Result SetRenderState(gfx::RenderState state, uint32_t value);
gfx::Result SetSamplerState(uint32_t sampler, gfx::SamplerState type, uint32_t value);
gfx::Result SetTextureStageState(uint32_t stage, gfx::TextureStageState type, uint32_t value);
// Read back from the device; false (and a console line) for an unknown state or no device.
bool GetRenderState(gfx::RenderState state, uint32_t& value);
bool GetSamplerState(uint32_t sampler, gfx::SamplerState type, uint32_t& value);
bool GetTextureStageState(uint32_t stage, gfx::TextureStageState type, uint32_t& value);
void SetBlendMode(int mode);
void SetZFunc(int code);
void SetCullMode(uint32_t mode);
void SetMirrored(bool mirrored);
void SaveCullMode();
uint32_t GetSavedCullMode();
void ResetBindings();

// ---- Textures ----
// Binds the texture's device texture to a sampler stage (0 to 15); a texture that is null or has
// none binds the default texture, or unbinds the stage while there is no default texture.
void SetTexture(unsigned stage, ZarnTexture* texture);
void SetD3DTexture(unsigned stage, gfx::Texture* texture);
// Unbinds a stage this layer bound; a stage it never bound is left alone.
void ClearTexture(int stage);
void ClearAllTextures();
// What this layer last bound at the stage, or null.
gfx::Texture* GetBoundTexture(unsigned stage);
// The texture bound wherever one is asked for and none is given; null until one is made.
void SetDefaultTexture(ZarnTexture* texture);
ZarnTexture* GetDefaultTexture();

// ---- Streams and indices ----
// Binds the buffer's device buffer to a stream (0 to 9) at offset 0 with its vertex size as the
// stride; null, or a buffer without a device buffer, unbinds the stream.
void SetStreamSource(unsigned stream, ZarnVertexBuffer* buffer);
// Binds the indices of the indexed draws; null, or a buffer without a device buffer, none.
void SetIndices(ZarnIndexBuffer* buffer);
// ---- Programs and draws ----
// The pixel program's device program of that variant (0 to 3), or none for a null program; a
// program without device programs (every fixed recipe) binds none, so the texture stages decide.
void SetPixelShader(ZarnPixelShader* program, unsigned variant);
// Makes the program current with variant 0's layout and program; null unbinds the program. The
// current variant is left as it was.
void SetVertexShader(D3DShader* program);
// Binds a variant's layout and program unless that pair is already current; a variant of 4 or
// more unbinds the program and keeps the current pair.
void SetVertexShaderVariant(D3DShader* program, unsigned variant);
D3DShader* GetCurrentVertexShader();
unsigned GetCurrentVertexShaderVariant();
// A program being destroyed stops being the current one, so a later one at its address is bound.
void ForgetVertexShader(const D3DShader* program);
// count registers from startRegister, one register (four floats) per device call.
void SetVertexShaderConstants(unsigned startRegister, const float (*values)[4], int count);
void SetVertexShaderConstant(unsigned reg, const Vector3& v, float w);
void SetVertexShaderConstant(unsigned reg, float x, float y, float z, float w);
// Named constants of a variant's program (matrices row by row, as Matrix4 holds them); a name
// the program lacks, a variant it does not have, or no program changes nothing.
void SetShaderConstantFloat(D3DShader* program, int variant, const char* name, float value);
void SetShaderConstantVector(D3DShader* program, int variant, const char* name, const Vector3& v, float w);
void SetShaderConstantVector4(D3DShader* program, int variant, const char* name, const Color& value);
void SetShaderConstantMatrix(D3DShader* program, int variant, const char* name, const Matrix4& matrix);
void SetShaderConstantMatrixArray(D3DShader* program, int variant, const char* name, unsigned count,
                                  const Matrix4* matrices);
gfx::Result SetFVF(uint32_t fvf);
// Refused draws (nothing bound, counts out of range) draw nothing and say why on "Render".
gfx::Result DrawIndexedPrimitive(gfx::PrimitiveType type, unsigned minIndex, unsigned vertexCount,
                                 unsigned startIndex, unsigned primitiveCount);
// vertexCount is not needed by the device and is not passed on.
gfx::Result DrawPrimitive(gfx::PrimitiveType type, unsigned startVertex, unsigned vertexCount,
                          unsigned primitiveCount);

// ---- Static resources and screen-space helpers ----
// Made after every device creation (a reset makes them all again) and freed at shutdown.
void InitStaticResources();
void ReleaseStaticResources();
ZarnTexture* GetWhiteTexture();
ZarnTexture* GetTrigLookupTexture();
ZarnTexture* GetDiffuseEnvMap();
ZarnTexture* GetDiffuseBumpLightmapEnvMap();
// The toon ramp of level 2, 3, 5, 6 or 7; any other level gives the level-4 ramp. Null when it
// could not be made.
ZarnTexture* GetToonTexture(unsigned level);
// The specular falloff texture of an eccentricity (clamped to 0.01..1), made at first use and
// kept until ReleaseStaticResources.
ZarnTexture* GetSpecularTexture(float eccentricity);
ZarnVertexBuffer* GetQuadPositionStream();
ZarnVertexBuffer* GetQuadTexCoordStream();
// The stream of 1.0 weights, holding at least vertexCount values (it grows when asked for more);
// null when it cannot be made.
ZarnVertexBuffer* GetUnitWeightStream(int vertexCount = 0xFFFF);
// A half turn about y, as mesh drawing and the matrix binder read it.
const Quaternion& GetHalfTurnQuaternion();
void BindDefaultPixelShader();
// The unit quad as a triangle fan on streams 0 and 1, with culling and depth off; 0 without a
// game window. EndFullscreenQuad puts the states back.
gfx::Result DrawFullscreenQuad();
void EndFullscreenQuad();
// A textured quad in screen pixels (y up from the bottom); setupOnly sets everything and draws
// nothing. The caller binds the texture on stage 0 first.
void DrawBillboard(const Vector2& screenSize, const Vector3& position, const Vector3& size, const Color& colour,
                   bool setupOnly);
// Level 0 of a render-target texture becomes render target targetIndex (only 0 exists); the
// depth-stencil surface is detached when asked, and the target cleared to the colour (its alpha
// kept as given) when asked. 0 on success; -1, with a console line, when the device refuses.
int SetRenderTargetTexture(ZarnTexture* texture, bool detachDepth, bool clear, const Color& colour,
                           int targetIndex = 0);
// surface points at a holder whose first member is a depth-stencil surface handle; false for
// none (or a surface the device refuses). clear fills its depth with 1.0.
bool SetDepthStencil(const uint32_t* surface, bool clear);
// The whole back buffer onto the whole of a render-target texture, resolved when multisampled.
void CopyBackBufferToTexture(ZarnTexture* texture);
void PushRenderTarget();
void PushDepthStencil();
void PopRenderTarget();
void PopDepthStencil();
size_t GetRenderTargetStackDepth();
size_t GetDepthStencilStackDepth();

// ---- Line queue ----
// Draws every queued segment as a one-pixel line in world space under the current view and
// projection, then empties the queue; nothing at all when it is empty.
void DrawLineQueue();
// Draws every queued segment as a screen-space quad of its width under the current transforms,
// which it puts back; empties the queue.
void DrawThickLineQueue();

// ---- Transforms and camera ----
// The kept world, view and projection matrices are the ones last set here; the world and camera
// operations also send theirs to the device when there is one. Main thread only, no allocation.
// Scale, then rotate, then translate; returns out.
Matrix4& MakeTransform(Matrix4& out, const Vector3& position, const Quaternion& rotation, float scale);
Matrix4& MakeTransform(Matrix4& out, const Vector3& position, const Quaternion& rotation, const Vector3& scale);
// A scale that is not a finite number changes nothing and says so.
void SetWorldTransform(const Vector3& position, const Quaternion& rotation, float scale);
void SetWorldTransform(const Vector3& position, const Quaternion& rotation, const Vector3& scale);
// World = Scaling(sx, sy, sz) * the matrix whose rows are the three axes and the position.
void SetWorldFromAxes(const Vector3& position, const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis,
                      float sx, float sy, float sz);
// The camera's view (from its node, along +Z with +Y up) and projection (the forced 16:9 frame's
// aspect, else the game window's client shape). A null camera, one without a node, or one that
// has no field of view for the window (none, or a minimised one) leaves everything as it was.
void SetCamera(Camera* camera);
// The kept matrices only, for drawing in 0..1 screen units: identity view, Scaling(sx, sy, 1) *
// Translation(x, y, 0) world, and the orthographic 0..1 box from depth 0.01 to 100.
void Setup2DTransforms(float x, float y, float sx, float sy);
const Matrix4& GetWorldMatrix();
const Matrix4& GetViewMatrix();
const Matrix4& GetProjectionMatrix();
// The world position of the camera SetCamera last applied.
const Vector3& GetCameraPosition();

// ---- Window styles and display modes ----
// Give the game window the frame of windowed or of full-screen play; a window that has the styles
// asked for already is not written to.
void SetWindowedStyle();
void SetFullscreenStyle();
// The default adapter's true-colour (X8R8G8B8) modes; none without a driver.
bool IsDisplayModeSupported(int width, int height);
// Appends each size of those modes not yet in sizes, in the adapter's order.
void GetDisplayResolutions(DCArray<Vector2>& sizes);
// The listed size nearest to the given one (the width decides first, then the height; of equal
// ones the later listed); with no modes the given size truncated to whole numbers.
void FindClosestResolution(float& width, float& height);
gfx::Result EvictManagedResources();

// ---- Cursor settings (read by the cursor drawing) ----
void SetCursorOffset(float x, float y);
void SetCursorSize(float size);
void SetCursorColor(const Color& colour);
// Moves the lock: the old texture's entry is unlocked once, the new one's locked once.
void SetCursorTexture(const Handle<ZarnTexture>& texture);
Handle<ZarnTexture> GetCursorTexture();
Vector2 GetCursorOffset();
float GetCursorSize();
const Color& GetCursorColor();

// ---- The engine's cursor and the roll-over ----
// The cursor keys of the current cursor set, read through its parents: size, offsets and colour
// when present; the texture in any case (no key: no texture). Nothing while the set is missing.
void ApplyCursorProperties();
// The set becomes the default and the current one (both locked), then it is applied.
void SetCursorProperties(const Handle<PropertySet>& props);
// The cursor enters an agent: the game's rolled-on function is called with it, or the cursor
// takes the agent's rollover set. An agent without a rollover changes nothing.
void CursorRollOn(Agent* agent);
// The cursor leaves the rolled-on agent: the game's rolled-off function, or the default set back.
void CursorRollOff();
// One frame's roll-over step with the agent under the cursor (null for none).
void TrackCursorRollOver(Agent* underCursor);
// Where the cursor square is drawn for a mouse point in client pixels: the reference size and the
// billboard's corner (y up). False when there is no game window.
bool GetCursorBillboard(int x, int y, Vector2& screenSize, Vector3& position);
// The play mode's overlay: the roll-over and the cursor square, inside the scene. Nothing while
// the cursor is hidden, without a game window or with the mouse outside it.
void UpdateCursor();
// Unlocks and drops both cursor sets and the cursor texture and forgets the rolled-on agent, so
// the object cache can let them go at shutdown.
void ReleaseCursor();

// ---- Debug and tool drawing ----
// Drawn at once from memory with the vertex format and transforms the caller has set (a position
// and a colour, gfx::kPositionColour); nothing without a device. Colours are packed A8R8G8B8,
// each channel the component times 255 truncated.
struct DebugVertex {
    float x, y, z;
    uint32_t mColor;
};
uint32_t PackDebugColor(const Color& colour);
// Nothing when the ends lie closer than 1e-3.
void DrawLine(const Vector3& a, const Vector3& b, const Color& ca, const Color& cb);
void DrawLine(const Vector3& a, const Vector3& b, const Color& colour);
void DrawTriangle(const Color& colour, const Vector3& a, const Vector3& b, const Vector3& c);
void DrawTriangleOutline(const Color& colour, const Vector3& a, const Vector3& b, const Vector3& c);
// The corners in strip order: triangles (p1, p2, p3) and (p2, p3, p4).
void DrawQuad(const Color& colour, const Vector3& p1, const Vector3& p2, const Vector3& p3, const Vector3& p4);
void DrawQuadOutline(const Color& colour, const Vector3& p1, const Vector3& p2, const Vector3& p3, const Vector3& p4);
void DrawSolidBox(const Color& colour, const Vector3& lo, const Vector3& hi);
void DrawWireBox(const Color& colour, const Vector3& lo, const Vector3& hi);
// In the XZ plane about the world origin, 32 steps from start to end degrees.
void DrawArc(const Color& colour, float radius, float startDegrees, float endDegrees);
void DrawSector(const Color& colour, float radius, float startDegrees, float endDegrees);
// Nothing for bands under 1.
void DrawWireSphere(float cx, float cy, float cz, float radius, const Color& colour, int bands);
// A unit arrow, and a stem ending in a small box, along +Z; both set alpha blending.
void DrawArrow(const Color& colour);
void DrawBoxHandle(const Color& colour);
void DrawOrientationMarker(const Quaternion& rotation);
// Where screen text starts for fractions of the back buffer (inside the 16:9 frame when asked and
// forced); it runs to the back buffer's right and bottom. False without a game window.
bool GetScreenTextRect(float x, float y, bool inFrame, Rect& rect);
void DrawScreenText(D3DXFont* font, const String& text, float x, float y, const Color& colour, bool inFrame);

// ---- Whole-window pictures and screenshots ----
// Hides the system cursor and shows each "kzg_splash*.*" texture of the first chain folder that
// holds one, in byte order, blended over the back buffer, presented and held 2.5 seconds.
void ShowSplashScreens();
// The full-window quad: the window's client width and height (the back buffer's in full screen)
// and its span from bottom to top, y up; letterbox keeps a 16:9 band. False without a game window.
bool GetFullscreenTextureRect(bool letterbox, float& width, float& height, float& bottom, float& top);
// Draws the texture (the default texture for null) unblended over the window; the caller has begun
// the scene. Nothing without a game window.
void DrawFullscreenTexture(ZarnTexture* texture, bool letterbox);
// The billboard of a selection rectangle (client pixels, origin top left): the reference size and
// the bottom-left corner, y up, clamped to the client area unless the 16:9 frame is forced.
void GetDimSelectionBillboard(int x, int y, int height, Vector2& screenSize, Vector3& position);
void DrawDimSelection(int x, int y, int width, int height);
// The next Present writes the frame to this file instead of showing it; empty: no screenshot.
void SetScreenShotName(const String& name);
// Back buffer 0 as it stands (RGBA8, top row first); false without a device or on a refused read.
bool GetBackBuffer(gfx::Image& picture);
// Writes the back buffer as name (a bare file name; no extension adds "bmp") into the game-data
// folder, the format chosen by the extension. False, with a line on "Render", when nothing was
// written; a file is never left half written.
bool TakeScreenShot(const String& name);

// ---- Static textures ----
// A size x size texture holding a shaded disc, 127 + contrast at its centre falling to 127 -
// contrast at its rim and beyond (contrast 0 to 127); null, with a line, for a size below 1 or a
// contrast out of range. The caller owns it.
ZarnTexture* CreateSphereMapTexture(int size, unsigned contrast);

// ---- Mirrors of the preferences ----
void OnBackgroundColorChanged(const Color& colour);
void OnLightmapsOnlyChanged(bool value);
void OnBaseTextureOnlyChanged(bool value);
void OnLowQualityRenderChanged(bool value);
const Color& GetBackgroundColor();
bool IsLightmapsOnly();
bool IsBaseTextureOnly();
bool IsLowQualityRender();

// Everything back as at process start (the driver is kept); tests and the restart loop.
void ResetState();
// Tests only, undone by ResetState: the processor count the first device chooses the effect
// quality by (0: the machine's), and what the splash screens call in place of their pause.
void SetProcessorCountForTest(int count);
void SetSleepForTest(void (*sleep)(uint32_t milliseconds));
// Tests and benchmarks without a game window, undone by ResetState: the client size the device
// measures while it has no window (0 x 0 is a minimised one; a negative size, none). A game
// window, once there, answers for itself.
void SetClientSizeWithoutWindow(int width, int height);
// Tests only, undone by ResetState: the game window whose frame the device writes, before (or
// without) any device made for it.
void SetSystemWindowForTest(platform::Window* window);
// Tests of the device alone (kept through ResetState): a creation makes none of the renderer's
// other objects (the fixed programs, the effects and after effects, the static resources).
void SetAloneForTest(bool alone);

namespace Detail {

// The device the inline setters reach; kept equal to the owned device by the device code.
inline constinit gfx::Device* gpDevice = nullptr;

// The reports of the setters, out of line and off the fast path.
gfx::Result ReportNoDevice(const char* call);
void ReportRefused(const char* call, uint32_t a, uint32_t b, uint32_t c);

} // namespace Detail

inline gfx::Result SetRenderState(gfx::RenderState state, uint32_t value)
{
    gfx::Device* device = Detail::gpDevice;
    if (!device) [[unlikely]]
        return Detail::ReportNoDevice("SetRenderState");
    const gfx::Result result = device->SetRenderState(state, value);
    if (result == gfx::Result::kInvalidCall) [[unlikely]]
        Detail::ReportRefused("SetRenderState", uint32_t(state), value, 0);
    return result;
}

inline gfx::Result SetSamplerState(uint32_t sampler, gfx::SamplerState type, uint32_t value)
{
    gfx::Device* device = Detail::gpDevice;
    if (!device) [[unlikely]]
        return Detail::ReportNoDevice("SetSamplerState");
    const gfx::Result result = device->SetSamplerState(sampler, type, value);
    if (result == gfx::Result::kInvalidCall) [[unlikely]]
        Detail::ReportRefused("SetSamplerState", sampler, uint32_t(type), value);
    return result;
}

inline gfx::Result SetTextureStageState(uint32_t stage, gfx::TextureStageState type, uint32_t value)
{
    gfx::Device* device = Detail::gpDevice;
    if (!device) [[unlikely]]
        return Detail::ReportNoDevice("SetTextureStageState");
    const gfx::Result result = device->SetTextureStageState(stage, type, value);
    if (result == gfx::Result::kInvalidCall) [[unlikely]]
        Detail::ReportRefused("SetTextureStageState", stage, uint32_t(type), value);
    return result;
}

} // namespace RenderDevice
