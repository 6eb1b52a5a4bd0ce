#pragma once
// The device over an OpenGL 3.3 core context. The picture is drawn into a framebuffer of the
// back buffer's size (multisampled when asked) and Present puts it on the window (a copy onto an
// offscreen surface, a draw of our own onto a window: PresentProgram.h), scaled to the window's
// drawable size, so the back-buffer size, multisampling and read-back do not depend on the
// window. Two single-sample pictures alternate: one receives the next frame while the
// other keeps what was last presented. OpenGL never loses the device; only a reset that cannot
// make its back buffer reports the device lost, until a reset succeeds.

#include "gfx/Device.h"

#include <epoxy/gl.h>

#include "gfx/FixedPipeline.h"
#include "gfx/GlStorageThread.h"
#include "gfx/GlTexture.h"

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

struct SDL_Window;
typedef void* SDL_GLContext;

namespace gfx {

class GlDriver;
class PresentProgram;

class GlDevice : public Device {
public:
    GlDevice(GlDriver& driver, SDL_Window* window, SDL_GLContext context);
    ~GlDevice() override;

    // kDeviceNotReset only after a reset that could not make its back buffer.
    Result TestCooperativeLevel() override;
    Result Reset(const PresentParameters& parameters) override;
    Result Present() override;
    Result FinishFrame() override;
    std::string TakeNotice() override;
    // Makes big textures' storage beside the frame (started by the first); null without
    // texture storage.
    GlStorageThread* GetStorageThread() const { return mpStorageThread.get(); }
    Result BeginScene() override { return mState.BeginScene(); }
    Result EndScene() override { return mState.EndScene(); }
    Result Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override;
    Result SetViewport(const Viewport& viewport) override;
    Result SetRenderState(RenderState state, uint32_t value) override;
    Result SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) override;
    Result SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) override
    {
        // The pixel programs read the stages from the state; nothing goes to OpenGL here.
        return mState.SetTextureStageState(stage, state, value);
    }
    Result SetTransform(TransformType type, const Matrix& matrix) override
    {
        return mState.SetTransform(type, matrix);
    }
    Result SetSoftwareVertexProcessing(bool software) override
    {
        mbSoftwareVertexProcessing = software;
        return Result::kOk;
    }
    Result EvictManagedResources() override { return Result::kOk; }
    Result ReadPicture(Picture which, Image& image) override;
    Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format, Pool pool,
                         Texture** texture) override;
    Result SetTexture(uint32_t stage, Texture* texture) override;
    Result CopyTextureToBackBuffer(const Texture& texture, uint32_t level) override;
    Result CreateVertexBuffer(uint32_t length, uint32_t usage, Pool pool, VertexBuffer** buffer) override;
    Result CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                             IndexBuffer** buffer) override;
    Result SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) override;
    Result SetIndices(IndexBuffer* buffer) override;
    Result DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
    Result DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t minIndex, uint32_t numVertices,
                                uint32_t startIndex, uint32_t primitiveCount) override;
    Result DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* data, uint32_t stride) override;
    // Compiles the program's stage at once, so a program the driver refuses fails here with
    // the driver's log.
    Result CreateVertexShader(const char* kind, uint32_t variant, VertexShader** shader) override;
    // Compiles and links the pass's two stages, then lets them go: the effect remembers the
    // answer, so each technique is built once.
    Result CompileEffectPass(const EffectPassDesc& pass) override;
    // Between an effect's BeginPass and its EndPass, draws use the pass's program (linked once per
    // pass and kept) with the effect's values and the bound declaration's inputs; the effect's
    // textures go to their samplers' registers when the pass starts and at each commit.
    void ApplyEffectPass(const Effect& effect, const EffectPassDesc& pass) override;
    void LeaveEffectPass(const Effect& effect) override;
    // A render-target texture is drawn into through a framebuffer of its own, with the current
    // depth-stencil surface attached when it can be (a multisampled one cannot). Its picture is
    // kept as OpenGL keeps a framebuffer's, bottom row first: the programs that read such a
    // texture flip their coordinate, and CopyBackBufferToSurface copies unflipped.
    Result SetRenderTarget(uint32_t index, uint32_t handle) override;
    Result SetDepthStencilSurface(uint32_t handle) override;
    Result CopyBackBufferToSurface(uint32_t handle) override;
    // How many pixel programs have been generated and linked so far (each state once).
    uint32_t GetProgramsMade() const { return mProgramsMade; }

    // The back buffer's framebuffer (for the later resource code of this layer).
    GLuint GetDrawFramebuffer() const { return mDrawFramebuffer; }
    // The framebuffer that draws go to now: the back buffer's or a render-target texture's.
    GLuint GetCurrentFramebuffer() const { return mTargetFramebuffer && mbTextureTarget ? mTargetFramebuffer : mDrawFramebuffer; }
    GLuint GetSampler(uint32_t sampler) const { return mSamplers[sampler]; }
    // True when clip-space depth 0..1 reaches the depth buffer as it is (clip control); otherwise
    // the vertex programs must write z * 2 - w themselves.
    bool HasZeroToOneDepth() const { return mbZeroToOneDepth; }

private:
    // How textures go up now: stepped, a big texture's first upload takes from this frame's budget.
    GlUpload Uploads(bool stepped);
    Result BuildFramebuffers(const PresentParameters& parameters);
    void DestroyFramebuffers();
    Result ApplyWindowMode(const PresentParameters& parameters);
    void ApplyAllStates();
    void ApplyRenderState(RenderState state, uint32_t value);
    void ApplySamplerState(uint32_t sampler, SamplerState state, uint32_t value);
    void ApplyMinFilter(uint32_t sampler);
    void ApplyAnisotropy(uint32_t sampler);
    void ApplyDepthBias();
    void ApplyViewport();
    void ResolveInto(GLuint target);
    void OnSurfaceFreed(uint32_t handle) override;
    // Attaches the current depth-stencil surface (or none) to a framebuffer, bound meanwhile.
    void AttachDepth(GLuint framebuffer, bool multisampled);
    void AttachDepthEverywhere();
    // The program for the current texture stages (or pixel program), linked with the fixed
    // vertex stage or, with vertexProgram, the bound vertex program, in use with its uniforms
    // set; false when it cannot be built.
    bool UseProgram(bool vertexProgram = false);
    // The current effect pass's program, in use with the effect's values; false when it cannot
    // be built.
    bool UseEffectProgram();
    bool DrawsDeclarationInputs() const override { return mpDrawEffectPass != nullptr; }
    // The bound vertex program's compiled stage, compiled at its first use; 0 when it fails.
    GLuint VertexProgramStage(const VertexShader& shader);
    void BindAttributes(const VertexLayout& layout, GLuint memoryBuffer, uint32_t memoryStride, size_t memoryOffset);
    void DestroyPrograms();

    struct Program {
        GLuint mName = 0;
        GLint mWorldViewProjection = -1;
        GLint mDepthZeroToOne = -1;
        GLint mBumpMatrix = -1;
        GLint mBumpLuminance = -1;
        GLint mAlphaFunc = -1;
        GLint mAlphaRef = -1;
        // What was last sent, so a draw sends only what changed.
        float mSent[4 * 4 + 4 * 4 + 4 * 2 + 2] = {};
        bool mbSentOnce = false;
        // A vertex program's registers, as last sent, and its named constants' locations.
        GLint mRegisters = -1;
        std::vector<float> mSentRegisters;
        std::vector<GLint> mNamed;
    };
    void SendVertexProgramConstants(Program& program, const VertexShader& shader);
    struct ShaderKey {
        FixedPipelineKey mStages;
        uint32_t mPixelShader = 0; // id of the pixel program, 0 for the stages
        uint32_t mVertexShader = 0; // id of the vertex program, 0 for the fixed stage
        bool operator==(const ShaderKey&) const = default;
    };
    struct ShaderKeyHash {
        size_t operator()(const ShaderKey& key) const
        {
            return key.mStages.Hash() ^ (size_t(key.mPixelShader) << 1) ^ (size_t(key.mVertexShader) << 17);
        }
    };
    std::unordered_map<uint32_t, GLuint> mVertexProgramStages; // by vertex program id
    struct EffectProgram {
        GLuint mName = 0;
        std::vector<GLint> mLocations; // by parameter, -1 for a texture or one the program lacks
        std::vector<uint64_t> mSentStamps; // by parameter: the value stamp the program holds
        uint64_t mLatestStamp = 0; // the effect's latest value stamp when the program was last sent
    };
    using EffectProgramKey = std::pair<uint32_t, const EffectPassDesc*>;
    // By effect id (never given twice) and pass.
    std::map<EffectProgramKey, EffectProgram> mEffectPrograms;
    // The program the last effect draw used (entries of a map stay where they are).
    EffectProgram* mpLastEffectProgram = nullptr;
    EffectProgramKey mLastEffectProgramKey;
    std::map<EffectProgramKey, EffectProgram>::iterator mLastEffectProgramEntry;
    const Effect* mpDrawEffect = nullptr;
    const EffectPassDesc* mpDrawEffectPass = nullptr;
    std::unordered_map<ShaderKey, Program, ShaderKeyHash> mPrograms;
    GLuint mVertexStage = 0;
    GLuint mVertexArray = 0;
    // The attributes last specified in the vertex array (no buffer: disabled, with its default).
    struct AttributeSpec {
        GLuint mBuffer;
        uint32_t mStride;
        size_t mOffset;
        uint32_t mComponents; // 0 for a packed colour
        bool mDefaultOne;
    };
    AttributeSpec mAttributes[VertexLayout::kMaxAttributes] = {};
    bool mbAttributesKnown = false;
    uint32_t mAttributesDeletions = 0; // GlBufferObject::GetDeletions() when they were specified
    GLuint mStreamBuffer = 0; // the vertices of the draws from memory
    // The attribute layout last specified for the draws from memory (fvf and stride), so that
    // runs of them specify it once; 0 after a stream draw.
    uint64_t mMemoryLayout = 0;
    uint32_t mProgramsMade = 0;

    GlDriver& mDriver;
    SDL_Window* mpWindow;
    SDL_GLContext mContext;
    GLuint mSamplers[kMaxSamplers] = {};
    std::unique_ptr<PresentProgram> mpPresentProgram;  // onto a window; none offscreen
    GLuint mPictureFramebuffers[2] = {};
    GLuint mPictureColours[2] = {};
    GLuint mDepthStencil = 0;
    GLuint mMultiSampleFramebuffer = 0;
    GLuint mMultiSampleColour = 0;
    GLuint mMultiSampleDepthStencil = 0;
    GLuint mDrawFramebuffer = 0;
    GLuint mTargetFramebuffer = 0; // a render-target texture's, while one is the target
    GLuint mCopyFramebuffer = 0;
    bool mbTextureTarget = false;
    std::unordered_map<uint32_t, GLuint> mDepthSurfaces; // renderbuffers by surface handle
    uint32_t mBack = 0;      // the picture that receives this frame
    uint32_t mPresented = 0; // the picture last shown
    bool mbPresentedOnce = false;
    GLsync mFrameFence = nullptr; // the end of the last frame finished without being shown
    // The longest a frame waits for the one before it to be drawn.
    static constexpr GLuint64 kFrameFenceDeadlineNs = 2000000000;
    std::string mFenceNotice;
    bool mbFenceNoticeGiven = false;
    bool mbNeedsReset = false;
    bool mbZeroToOneDepth = false;
    bool mbHasDepth = false;
    bool mbHasStencil = false;
    float mDepthUnits = 16777215.0f; // depth-bias units per 1.0 of depth
    // Stands for this device's context: textures and buffers hold it weakly and forget their
    // names once it is gone.
    std::shared_ptr<int> mpContextToken = std::make_shared<int>(0);
    uint32_t mNextTextureId = 1;
    int64_t mUploadBudget = kGlUploadStepBytes; // this frame's, renewed by Present
    std::unique_ptr<GlStorageThread> mpStorageThread;
    uint32_t mNextBufferId = 1;
};

} // namespace gfx
