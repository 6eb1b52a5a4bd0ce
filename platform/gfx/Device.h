#pragma once
// The graphics device the renderer draws through: one per process, presenting into one window.
// Calls take effect in the order made and are never filtered by what the device already holds.
// A refused call (Result::kInvalidCall) changes nothing. After creation and after every Reset the
// states, transforms and viewport are back at their defaults (DeviceState::ResetToDefaults).
//
// Conventions a pixel or vertex program of this layer relies on: the viewport's origin is the
// back buffer's top-left corner; a triangle's winding is judged as it appears on the screen; clip
// space is y up with depth from 0 (near) to 1 (far).

#include "gfx/Buffer.h"
#include "gfx/DeviceState.h"
#include "gfx/Draw.h"
#include "gfx/Effect.h"
#include "gfx/PixelShader.h"
#include "gfx/Result.h"
#include "gfx/States.h"
#include "gfx/Texture.h"
#include "gfx/Types.h"
#include "gfx/VertexProgram.h"

#include <map>
#include <string>

namespace gfx {

class Device {
public:
    // Lets go of the textures and buffers still bound.
    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // kOk while the device works; kDeviceLost while it cannot be used or reset; kDeviceNotReset
    // once Reset may be called.
    virtual Result TestCooperativeLevel() = 0;
    // New presentation parameters (size, window mode, multisampling, interval). Refused while the
    // device is lost; on success every state is back at its default.
    virtual Result Reset(const PresentParameters& parameters) = 0;
    // Shows the back buffer. kDeviceLost when the device was lost; the frame is then dropped.
    virtual Result Present() = 0;
    // Ends a frame that is not shown as a shown one ends: its work goes to the driver, and the
    // frame before it is done when this returns, so undone work cannot pile up frame after frame.
    virtual Result FinishFrame() { return Result::kOk; }
    // A remark for the console once, when the device took a slower way than it offers (a big
    // texture's storage made on the frame); empty otherwise.
    virtual std::string TakeNotice() { return {}; }

    virtual Result BeginScene() = 0;
    virtual Result EndScene() = 0;
    // Fills the viewport's rectangle of the buffers named by ClearFlag bits, whatever the write
    // masks say. colour is 0xAARRGGBB.
    virtual Result Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) = 0;
    // Must lie inside the back buffer with 0 <= MinZ <= MaxZ <= 1.
    virtual Result SetViewport(const Viewport& viewport) = 0;

    virtual Result SetRenderState(RenderState state, uint32_t value) = 0;
    virtual Result SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) = 0;
    virtual Result SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) = 0;
    virtual Result SetTransform(TransformType type, const Matrix& matrix) = 0;
    virtual Result SetSoftwareVertexProcessing(bool software) = 0;
    virtual Result EvictManagedResources() = 0;

    // RGBA8, top row first.
    virtual Result ReadPicture(Picture which, Image& image) = 0;

    // A texture of width x height (each 1 to image::kMaxDimension) with levels levels (0: the full
    // chain down to 1x1) in a format CheckDeviceFormat accepts. Render targets (Usage::
    // kRenderTarget) are A8R8G8B8 or X8R8G8B8 in the default pool, with one level; the default
    // pool holds nothing else. *texture gets one reference, or null on failure.
    virtual Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                                 Pool pool, Texture** texture) = 0;
    // Binds a texture of this device to a sampler stage (0 to kMaxSamplers - 1), or unbinds the
    // stage with null; the device holds a reference while it is bound. Textures of the memory
    // pools cannot be bound.
    virtual Result SetTexture(uint32_t stage, Texture* texture) = 0;
    Texture* GetTexture(uint32_t stage) const { return stage < kMaxSamplers ? mTextures[stage] : nullptr; }
    // Copies a level onto the back buffer at its top-left corner, unscaled, in the back buffer's
    // format; the rest of the back buffer becomes transparent black. The level needs memory.
    virtual Result CopyTextureToBackBuffer(const Texture& texture, uint32_t level) = 0;

    // A vertex buffer of length bytes (1 to kMaxBufferLength). usage: Usage::kWriteOnly,
    // kSoftwareProcessing and kDynamic, a dynamic buffer in the default pool and any other in the
    // managed or system-memory pool. *buffer gets one reference, or null on failure.
    virtual Result CreateVertexBuffer(uint32_t length, uint32_t usage, Pool pool, VertexBuffer** buffer) = 0;
    // The same for indices of format Format::kIndex16 or Format::kIndex32.
    virtual Result CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                     IndexBuffer** buffer) = 0;
    // Binds a vertex buffer to a stream (0 to kMaxStreams - 1), its first element offset bytes in
    // and the elements stride bytes apart, or unbinds the stream with null. The device holds a
    // reference while the buffer is bound.
    virtual Result SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) = 0;
    // Binds the indices of the indexed draws, or none with null; held as streams are.
    virtual Result SetIndices(IndexBuffer* buffer) = 0;
    // What is bound at a stream: kInvalidCall for a stream that does not exist.
    Result GetStreamSource(uint32_t stream, VertexBuffer*& buffer, uint32_t& offset, uint32_t& stride) const;
    IndexBuffer* GetIndices() const { return mpIndices; }

    // ---- Draws ----
    // Each draw is checked first: a known primitive type and a count of at least one, the
    // vertices (and every index) inside the buffers bound, positions in stream 0. A refused draw
    // draws nothing, and GetLastError says why. States, transforms, textures and the pixel
    // program are those set when the draw is made.
    // The vertex format of the draws from memory and of stream 0 (Draw.h); 0 for none.
    virtual Result SetFVF(uint32_t fvf);
    uint32_t GetFVF() const { return mFvf; }
    virtual Result DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    // Index i of the draw reads vertex baseVertex + i.
    virtual Result DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t minIndex,
                                        uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount) = 0;
    // Vertices of the vertex format in memory, stride bytes apart; the streams are left alone.
    virtual Result DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* data,
                                   uint32_t stride) = 0;

    // A pixel program from program text (PixelShader.h); kInvalidCall, with GetLastError, for a
    // text this layer does not know. *shader gets one reference.
    Result CreatePixelShader(const char* text, PixelShader** shader);
    // The program the draws use instead of the one made from the texture stages; null for those.
    virtual Result SetPixelShader(PixelShader* shader);
    PixelShader* GetPixelShader() const { return mpPixelShader; }

    // A declaration of 1 to kMaxVertexElements elements, each in a stream that exists, of a known
    // type and usage, with no usage and index given twice. *declaration gets one reference, or
    // null on failure (GetLastError says why).
    virtual Result CreateVertexDeclaration(const VertexElement* elements, uint32_t count,
                                           VertexDeclaration** declaration);
    // The layout and program the draws use in place of the vertex format's; null for that one.
    // The device holds a reference to each while it is bound.
    virtual Result SetVertexDeclaration(VertexDeclaration* declaration);
    // The layer's program for a kind's variant (FindVertexProgram): *shader gets one reference,
    // or null, with GetLastError saying why, for a kind the layer does not know or a program the
    // driver refuses.
    virtual Result CreateVertexShader(const char* kind, uint32_t variant, VertexShader** shader);
    virtual Result SetVertexShader(VertexShader* shader);
    VertexShader* GetVertexShader() const { return mpVertexShader; }
    // count registers of four floats from register start; all of them must exist.
    virtual Result SetVertexShaderConstantF(uint32_t start, const float* values, uint32_t count);
    Result GetVertexShaderConstantF(uint32_t start, float* values, uint32_t count) const;

    // An effect from the bytes of an effect container (EffectContainer.h): *effect gets one
    // reference, or null with GetLastError saying why the bytes were refused. Nothing is compiled
    // here; Effect::ValidateTechnique compiles on first use.
    virtual Result CreateEffect(const void* data, uint32_t size, Effect** effect);
    // Whether a pass's two stages compile and link on this device, GetLastError saying why not.
    // The base, which has no compiler, asks only that each stage have a main function.
    virtual Result CompileEffectPass(const EffectPassDesc& pass);
    // Hands the values set on an effect to the pass's programs (Effect::BeginPass and
    // Effect::CommitChanges with something changed); the base keeps nothing.
    virtual void ApplyEffectPass(const Effect& effect, const EffectPassDesc& pass);
    // The effect's pass has ended (Effect::EndPass and Effect::End); the base keeps nothing.
    virtual void LeaveEffectPass(const Effect& effect);

    // The surfaces draws go to, as handles: kBackBufferSurface and kAutoDepthStencilSurface
    // (while there is a depth buffer), and from kFirstSurface on the surfaces of render-target
    // textures and the depth-stencil surfaces made below. Only index 0 and handles this device
    // gave out are taken. Setting a render target makes the viewport the whole of it. Handle 0
    // as the depth-stencil surface draws without one (GetDepthStencilSurface: kNotAvailable).
    static constexpr uint32_t kBackBufferSurface = 1;
    static constexpr uint32_t kAutoDepthStencilSurface = 2;
    static constexpr uint32_t kFirstSurface = 16;
    Result GetRenderTarget(uint32_t index, uint32_t& handle) const;
    virtual Result SetRenderTarget(uint32_t index, uint32_t handle);
    Result GetDepthStencilSurface(uint32_t& handle) const;
    virtual Result SetDepthStencilSurface(uint32_t handle);
    // The surface of a render-target texture of this device (level 0), with one reference to
    // it; the surface keeps its texture alive while anything refers to it. One texture always
    // gives the same handle.
    Result GetTextureSurface(Texture* texture, uint32_t& handle);
    // A depth-stencil surface of D24S8, D24X8 or D16, single-sampled, with one reference.
    Result CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format, uint32_t& handle);
    // One more reference to a surface this device gave out, as a render target or depth-stencil
    // surface asked for is handed back with one; the back buffer and the automatic depth-stencil
    // surface need none. A holder of a handle across a change of target takes one, or the change
    // may free the surface under it.
    void AddSurfaceReference(uint32_t handle);
    // Drops one reference; the last one frees the surface (and lets go of its texture).
    void ReleaseSurface(uint32_t handle);
    size_t GetSurfaceCount() const { return mSurfaces.size(); }
    // Copies the whole back buffer onto the whole of a render-target texture's surface, scaled
    // without filtering; a multisampled back buffer is resolved first.
    virtual Result CopyBackBufferToSurface(uint32_t handle) = 0;

    Result GetRenderState(RenderState state, uint32_t& value) const { return mState.GetRenderState(state, value); }
    Result GetSamplerState(uint32_t sampler, SamplerState state, uint32_t& value) const
    {
        return mState.GetSamplerState(sampler, state, value);
    }
    Result GetTextureStageState(uint32_t stage, TextureStageState state, uint32_t& value) const
    {
        return mState.GetTextureStageState(stage, state, value);
    }
    Result GetTransform(TransformType type, Matrix& matrix) const { return mState.GetTransform(type, matrix); }
    const Viewport& GetViewport() const { return mState.GetViewport(); }
    bool IsInScene() const { return mState.IsInScene(); }
    // The parameters in force, with sizes and formats filled in as the device chose them.
    const PresentParameters& GetPresentParameters() const { return mParameters; }
    // Everything the pixel and vertex programs read of the fixed state.
    const DeviceState& GetState() const { return mState; }
    // Why the last refused Reset or ReadPicture failed, for the console.
    const std::string& GetLastError() const { return mLastError; }

    // Whether a creation request can be made, and how many levels it gets. The format is checked
    // by the caller against its driver.
    static Result CheckTextureRequest(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                      Format format, Pool pool, uint32_t& levelCount);
    // Whether a buffer can be made: its length, usage and pool, and for an index buffer (index
    // true) its format.
    static Result CheckBufferRequest(uint32_t length, uint32_t usage, Pool pool, bool index, Format format);
    // CheckBufferRequest, then the buffer's memory (Buffer::AllocateBytes) into bytes.
    static Result AllocateBuffer(uint32_t length, uint32_t usage, Pool pool, bool index, Format format,
                                 uint8_t*& bytes);

protected:
    Device() = default;
    struct Surface {
        Texture* mpTexture = nullptr; // null for a depth-stencil surface
        uint32_t mWidth = 0;
        uint32_t mHeight = 0;
        Format mFormat = Format::kUnknown;
        uint32_t mRefs = 0;
    };
    const Surface* FindSurface(uint32_t handle) const;
    // The format of the depth-stencil surface draws use now; kUnknown for none.
    Format GetCurrentDepthFormat() const;
    // After a reset: the back buffer and the automatic depth-stencil surface again, letting go
    // of the surfaces that were current.
    void ResetSurfaceBindings();
    // A back-end frees what it made for a surface.
    virtual void OnSurfaceFreed(uint32_t) {}
    // The bookkeeping of SetTexture: checks the stage and swaps the references.
    Result BindTexture(uint32_t stage, Texture* texture);
    // The bookkeeping of SetStreamSource and SetIndices.
    Result BindStream(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride);
    void BindIndices(IndexBuffer* buffer);
    // The checks every draw passes first; they fill the layout and counts the back-end uses.
    Result ResolveStreamLayout(VertexLayout& layout);
    // Whether draws read their inputs from the bound declaration though no vertex program is
    // bound (a device that draws effect passes itself).
    virtual bool DrawsDeclarationInputs() const { return false; }
    Result CheckStreamRange(const VertexLayout& layout, uint64_t firstVertex, uint64_t vertexCount);
    Result CheckDraw(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount, VertexLayout& layout,
                     uint32_t& vertexCount);
    Result CheckIndexedDraw(PrimitiveType type, int32_t baseVertex, uint32_t startIndex, uint32_t primitiveCount,
                            VertexLayout& layout, uint32_t& indexCount);
    Result CheckMemoryDraw(PrimitiveType type, uint32_t primitiveCount, const void* data, uint32_t stride,
                           uint32_t& vertexCount);

    struct StreamSource {
        VertexBuffer* mpBuffer = nullptr;
        uint32_t mOffset = 0;
        uint32_t mStride = 0;
    };

    Texture* mTextures[kMaxSamplers] = {};
    StreamSource mStreams[kMaxStreams];
    IndexBuffer* mpIndices = nullptr;
    uint32_t mFvf = 0;
    PixelShader* mpPixelShader = nullptr;
    uint32_t mNextPixelShaderId = 1;
    VertexDeclaration* mpVertexDeclaration = nullptr;
    VertexShader* mpVertexShader = nullptr;
    uint32_t mNextVertexDeclarationId = 1;
    uint32_t mNextVertexShaderId = 1;
    uint32_t mNextEffectId = 1;
    float mVertexConstants[kMaxVertexShaderConstants][4] = {};
    uint32_t mRenderTargetHandle = kBackBufferSurface;
    uint32_t mDepthStencilHandle = kAutoDepthStencilSurface;
    std::map<uint32_t, Surface> mSurfaces;
    uint32_t mNextSurface = kFirstSurface;

    DeviceState mState;
    PresentParameters mParameters;
    bool mbSoftwareVertexProcessing = false;
    std::string mLastError;
};

} // namespace gfx
