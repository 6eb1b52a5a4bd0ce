#pragma once
// The device of RecordingDriver: keeps the state as a real device would, writes down every call
// in the driver's log, and keeps a picture in memory that clears fill and Present shows, so that
// tests can read back what a frame's clears and texture copies made. A window-size parameter of 0 means 800x600.

#include "gfx/Device.h"
#include "gfx/RecordingDriver.h"

#include <memory>
#include <string>

namespace gfx {

class RecordingDevice : public Device {
public:
    RecordingDevice(RecordingDriver& driver, uint32_t adapter, DeviceType type, const PresentParameters& parameters,
                    std::shared_ptr<RecordingDriver::Shared> shared);

    Result TestCooperativeLevel() override;
    Result Reset(const PresentParameters& parameters) override;
    Result Present() override;
    Result BeginScene() override;
    Result EndScene() override;
    Result Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override;
    Result SetViewport(const Viewport& viewport) override;
    Result SetRenderState(RenderState state, uint32_t value) override;
    Result SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) override;
    Result SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) override;
    Result SetTransform(TransformType type, const Matrix& matrix) override;
    Result SetSoftwareVertexProcessing(bool software) override;
    Result EvictManagedResources() override;
    Result ReadPicture(Picture which, Image& image) override;
    // Textures live in memory only; the log names them "texture <id>".
    Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format, Pool pool,
                         Texture** texture) override;
    Result SetTexture(uint32_t stage, Texture* texture) override;
    Result CopyTextureToBackBuffer(const Texture& texture, uint32_t level) override;
    // Buffers live in memory only; the log names them "vertex buffer <id>" and "index buffer <id>"
    // and shows their locks ("Lock(vertex buffer 1, 0, 0, discard)") and unlocks.
    Result CreateVertexBuffer(uint32_t length, uint32_t usage, Pool pool, VertexBuffer** buffer) override;
    Result CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                             IndexBuffer** buffer) override;
    Result SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) override;
    Result SetIndices(IndexBuffer* buffer) override;
    // Draws are checked as a real device checks them, logged ("DrawPrimitive(triangle fan, 0,
    // 2)") and kept with the state they saw (RecordingDriver::GetDraws); nothing is drawn.
    Result SetFVF(uint32_t fvf) override;
    Result DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
    Result DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t minIndex, uint32_t numVertices,
                                uint32_t startIndex, uint32_t primitiveCount) override;
    Result DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* data, uint32_t stride) override;
    Result SetPixelShader(PixelShader* shader) override;
    // "CreateVertexDeclaration(POSITION0 TEXCOORD0) = declaration 1", "SetVertexShader(vertex
    // shader 2)"; constants show each register set ("SetVertexShaderConstantF(4, 1 0 0 0)").
    Result CreateVertexDeclaration(const VertexElement* elements, uint32_t count,
                                   VertexDeclaration** declaration) override;
    Result SetVertexDeclaration(VertexDeclaration* declaration) override;
    Result CreateVertexShader(const char* kind, uint32_t variant, VertexShader** shader) override;
    Result SetVertexShader(VertexShader* shader) override;
    Result SetVertexShaderConstantF(uint32_t start, const float* values, uint32_t count) override;
    Result SetRenderTarget(uint32_t index, uint32_t handle) override;
    Result SetDepthStencilSurface(uint32_t handle) override;
    // "CopyBackBufferToSurface(16)"; nothing is copied.
    Result CopyBackBufferToSurface(uint32_t handle) override;

    // "800x600 windowed A8R8G8B8 ms 0/0 depth D24S8 interval immediate", as the log shows it.
    static std::string Describe(const PresentParameters& parameters);

private:
    Result Log(std::string call, Result result);
    // AllocateBuffer, unless a test asked for this creation to fail.
    Result AllocateRecordedBuffer(uint32_t length, uint32_t usage, Pool pool, bool index, Format format,
                                  uint8_t*& bytes);
    void Apply(const PresentParameters& parameters);
    void RecordDraw(const std::string& call, PrimitiveType type, uint32_t primitiveCount, uint32_t vertexCount);

    RecordingDriver& mDriver;
    uint32_t mAdapter;
    DeviceType mType;
    std::shared_ptr<RecordingDriver::Shared> mShared;
    Image mBackBuffer;
    Image mPresented;
    bool mbPresentedOnce = false;
};

} // namespace gfx
