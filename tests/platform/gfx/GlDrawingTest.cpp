// Draws through the device's state with a small program of the test's own, to check that the
// alpha test and the culling mean on screen what the renderer expects of them.
#include "gfx/AlphaTest.h"
#include "gfx/GlDevice.h"
#include "gfx/GlDriver.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace gfx;

namespace {

// Needs no vertex buffer, since gl_VertexID picks the corner. The first shape reaches out to 3, so
// its one triangle covers the whole square from -1 to 1. The depth uniform runs from 0 to 1; where
// OpenGL clips from -1 to 1 it is remapped, so 0.25 becomes -0.5 and ends up as 0.25 in the depth
// buffer again. The text starts with #version because that has to come before any other code.
const char kVertexSource[] = R"(#version 330 core
uniform int uShape;
uniform float uDepth;
uniform bool uRemapDepth;
void main()
{
    // 0: a triangle over the whole screen; 1: the upper-left half, drawn clockwise on screen.
    vec2 whole[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    vec2 clockwise[3] = vec2[3](vec2(-1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
    gl_Position = vec4(uShape == 0 ? whole[gl_VertexID] : clockwise[gl_VertexID], uDepth, 1.0);
    if (uRemapDepth)
        gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;
}
)";

// Kept apart from the body so that the shared alpha test source fits in between: #version must
// come first, and ZarnAlphaTest must be declared before main calls it.
const char kPixelHead[] = "#version 330 core\n";
const char kPixelBody[] = R"(
uniform vec4 uColour;
out vec4 oColour;
void main()
{
    ZarnAlphaTest(uColour.a);
    oColour = uColour;
}
)";

// Draws with plain OpenGL calls into the device's back buffer, past the device's own draw calls.
// Blending, culling and depth states reach these draws because the device sets them in OpenGL,
// while the alpha test arrives through uniforms.
class GfxGlDrawing : public ::testing::Test {
protected:
    // The OpenGL objects come last because they need the context that is there once the device is
    // made. The back buffer size is not given, and the tests count on it matching the 32 by 32
    // window.
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        std::string error;
        mDriver = GlDriver::Create(error);
        if (!mDriver)
            GTEST_SKIP() << error;
        mWindow = SDL_CreateWindow("gfx drawing", 0, 0, 32, 32, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_TRUE(mWindow) << SDL_GetError();
        PresentParameters p;
        p.mBackBufferFormat = Format::kA8R8G8B8;
        ASSERT_EQ(mDriver->CreateDevice(0, DeviceType::kHal, mWindow, p, mDevice), Result::kOk)
            << mDriver->GetLastError();
        mProgram = BuildProgram();
        ASSERT_NE(mProgram, 0u);
        // A core profile refuses to draw without a bound vertex array, even when the program reads
        // no attributes. It stays bound, like the program, for the whole test.
        glGenVertexArrays(1, &mVertexArray);
        glBindVertexArray(mVertexArray);
        glUseProgram(mProgram);
    }

    void TearDown() override
    {
        // The vertex array is made only after the program was found good, so this one check covers
        // both. They are deleted while the device and its context still exist.
        if (mProgram) {
            glDeleteProgram(mProgram);
            glDeleteVertexArrays(1, &mVertexArray);
        }
        mDevice.reset();
        if (mWindow)
            SDL_DestroyWindow(mWindow);
        mDriver.reset();
    }

    // Returns the shader even if it did not compile. The log is reported as a test failure,
    // linking then fails as well, and SetUp stops on the program being 0.
    static GLuint Compile(GLenum kind, std::string source)
    {
        GLuint shader = glCreateShader(kind);
        const char* text = source.c_str();
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[1024] = {};
            glGetShaderInfoLog(shader, sizeof log, nullptr, log);
            ADD_FAILURE() << log;
        }
        return shader;
    }

    // Returns 0 if the program does not link, which is never the name of a real program.
    static GLuint BuildProgram()
    {
        GLuint program = glCreateProgram();
        GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexSource);
        GLuint pixel = Compile(GL_FRAGMENT_SHADER, std::string(kPixelHead) + kAlphaTestGlsl + kPixelBody);
        glAttachShader(program, vertex);
        glAttachShader(program, pixel);
        glLinkProgram(program);
        // Deleting an attached shader only marks it, and OpenGL frees it once the program is gone.
        glDeleteShader(vertex);
        glDeleteShader(pixel);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        return ok ? program : 0;
    }

    // Clears to black, draws one shape in the colour with the device's alpha test, and returns
    // the picture's pixel (x, y) counted from the top-left as 0xRRGGBBAA.
    uint32_t DrawAndRead(int shape, float red, float alpha, uint32_t x, uint32_t y)
    {
        // Depth is cleared to the far end, so a shape at depth 0.5 passes the default comparison.
        mDevice->Clear(ClearFlag::kTarget | ClearFlag::kZBuffer, 0xFF000000, 1.0f, 0);
        // Worked out afresh for each draw, so render states a test has just set take effect. The
        // uniforms go to the program bound in SetUp, which means Clear and ReadPicture must leave
        // it and the vertex array bound.
        AlphaTestUniforms test = GetAlphaTest(mDevice->GetState());
        glUniform1i(glGetUniformLocation(mProgram, "uZarnAlphaFunc"), test.mFunction);
        glUniform1i(glGetUniformLocation(mProgram, "uZarnAlphaRef"), test.mReference);
        glUniform1i(glGetUniformLocation(mProgram, "uShape"), shape);
        glUniform1f(glGetUniformLocation(mProgram, "uDepth"), mDepth);
        // True when OpenGL still clips depth from -1 to 1, and the shader then has to remap it.
        glUniform1i(glGetUniformLocation(mProgram, "uRemapDepth"),
                    !static_cast<GlDevice&>(*mDevice).HasZeroToOneDepth());
        glUniform4f(glGetUniformLocation(mProgram, "uColour"), red, 0.0f, 0.0f, alpha);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        Image image;
        EXPECT_EQ(mDevice->ReadPicture(Picture::kBackBuffer, image), Result::kOk);
        const uint8_t* p = &image.mPixels[(size_t(y) * image.mWidth + x) * 4];
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }

    std::unique_ptr<GlDriver> mDriver;
    SDL_Window* mWindow = nullptr;
    std::unique_ptr<Device> mDevice;
    GLuint mProgram = 0;
    GLuint mVertexArray = 0;
    // Clip-space depth from 0 to 1 for the next DrawAndRead; the depth test changes it for each
    // case.
    float mDepth = 0.5f;
};

// Each case draws red over black, so the red byte tells whether the pixel passed: 0xFF if it did,
// 0x00 if it was refused.
TEST_F(GfxGlDrawing, AlphaTestInTheProgramComparesTheStoredEightBitAlpha)
{
    struct Case {
        bool mbEnabled;
        uint32_t mFunction, mReference, mAlpha;
        bool mbDrawn;
    };
    // Pairs of rows sit right at a limit: with reference 127, alpha 128 is greater and 127 is not.
    // A comparison of floats without rounding to 8 bits could get the equal cases wrong.
    const Case cases[] = {
        {true, Compare::kGreater, 127, 128, true},
        {true, Compare::kGreater, 127, 127, false},
        {true, Compare::kLess, 128, 127, true},
        {true, Compare::kLess, 128, 128, false},
        {true, Compare::kEqual, 64, 64, true},
        {true, Compare::kNever, 0, 255, false},
        {true, Compare::kGreaterEqual, 255, 255, true},
        {false, Compare::kNever, 0, 10, true}, // off: the function does not matter
    };
    // The triangle over the whole screen runs counter-clockwise, which the default culling would
    // remove.
    mDevice->SetRenderState(RenderState::kCullMode, Cull::kNone);
    for (const Case& c : cases) {
        mDevice->SetRenderState(RenderState::kAlphaTestEnable, c.mbEnabled);
        mDevice->SetRenderState(RenderState::kAlphaFunc, c.mFunction);
        mDevice->SetRenderState(RenderState::kAlphaRef, c.mReference);
        // Alpha is given as a fraction of 255, so 64 / 255 comes back to exactly 64 once rounded.
        uint32_t pixel = DrawAndRead(0, 1.0f, float(c.mAlpha) / 255.0f, 16, 16);
        EXPECT_EQ(pixel >> 24, c.mbDrawn ? 0xFFu : 0x00u)
            << "function " << c.mFunction << " ref " << c.mReference << " alpha " << c.mAlpha;
    }
}

// The second shape runs from the lower left to the upper left to the upper right, clockwise as
// seen on the screen. It must vanish only when clockwise triangles are culled, whichever way
// OpenGL counts its rows.
TEST_F(GfxGlDrawing, CullingJudgesWindingAsSeenOnTheScreen)
{
    struct Case {
        uint32_t mCull;
        bool mbDrawn; // the triangle is clockwise on screen
    };
    const Case cases[] = {{Cull::kNone, true}, {Cull::kCW, false}, {Cull::kCCW, true}};
    for (const Case& c : cases) {
        mDevice->SetRenderState(RenderState::kCullMode, c.mCull);
        // Inside the upper-left half, near the top-left corner.
        EXPECT_EQ(DrawAndRead(1, 1.0f, 1.0f, 2, 2) >> 24, c.mbDrawn ? 0xFFu : 0x00u) << "cull " << c.mCull;
        // The lower-right half is never covered.
        EXPECT_EQ(DrawAndRead(1, 1.0f, 1.0f, 29, 29) >> 24, 0x00u) << "cull " << c.mCull;
    }
}

TEST_F(GfxGlDrawing, BlendModesCombineWithThePictureAsConfigured)
{
    // Source red 0.5 over a black clear with alpha 0.5: (src alpha, inv src alpha) gives 64,
    // (one, one) gives 128, reverse subtract gives 0.
    struct Case {
        uint32_t mSource, mDest, mOperation;
        uint32_t mRed;
    };
    // The reverse subtraction is 0 - 64, which is clamped to 0. The last row drops the source and
    // scales a black picture, so it is 0 as well.
    const Case cases[] = {
        {Blend::kSrcAlpha, Blend::kInvSrcAlpha, BlendOp::kAdd, 64},
        {Blend::kOne, Blend::kOne, BlendOp::kAdd, 128},
        {Blend::kSrcAlpha, Blend::kOne, BlendOp::kRevSubtract, 0},
        {Blend::kZero, Blend::kInvSrcColor, BlendOp::kAdd, 0},
    };
    mDevice->SetRenderState(RenderState::kCullMode, Cull::kNone);
    mDevice->SetRenderState(RenderState::kAlphaBlendEnable, 1);
    for (const Case& c : cases) {
        mDevice->SetRenderState(RenderState::kBlendOp, c.mOperation);
        mDevice->SetRenderState(RenderState::kSrcBlend, c.mSource);
        mDevice->SetRenderState(RenderState::kDestBlend, c.mDest);
        // Red 128 / 255 with alpha 0.5 adds 128 * 0.5 = 64 in the first case. The check allows one
        // step for rounding.
        uint32_t red = DrawAndRead(0, 128.0f / 255.0f, 0.5f, 8, 8) >> 24;
        EXPECT_NEAR(double(red), double(c.mRed), 1.0) << c.mSource << "/" << c.mDest << " op " << c.mOperation;
    }
}

// Depth in the buffer must be mMinZ + z * (mMaxZ - mMinZ). For the last row that is 0.5 + 0.5 *
// 0.5 = 0.75, whether or not the shader had to remap.
TEST_F(GfxGlDrawing, ClipDepthFromZeroToOneLandsInTheViewportsDepthRange)
{
    struct Case {
        float mClipZ, mMinZ, mMaxZ;
        float mExpected;
    };
    const Case cases[] = {
        {0.25f, 0.0f, 1.0f, 0.25f},
        {0.0f, 0.0f, 1.0f, 0.0f},
        {0.5f, 0.5f, 1.0f, 0.75f},
    };
    mDevice->SetRenderState(RenderState::kCullMode, Cull::kNone);
    // Lets each draw write its depth whatever the clear left there.
    mDevice->SetRenderState(RenderState::kZFunc, Compare::kAlways);
    for (const Case& c : cases) {
        ASSERT_EQ(mDevice->SetViewport({0, 0, 32, 32, c.mMinZ, c.mMaxZ}), Result::kOk);
        mDepth = c.mClipZ;
        DrawAndRead(0, 1.0f, 1.0f, 16, 16);
        GLfloat depth = -1.0f;
        // Bound again because reading the picture may have left another framebuffer bound for
        // reading.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GlDevice&>(*mDevice).GetDrawFramebuffer());
        // This counts rows from the bottom, unlike the picture, but the depth is the same over the
        // whole triangle.
        glReadPixels(16, 16, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        EXPECT_NEAR(depth, c.mExpected, 1e-5f) << "clip z " << c.mClipZ << " range " << c.mMinZ << ".." << c.mMaxZ;
    }
}

} // namespace
