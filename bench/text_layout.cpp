// Text over OpenGL: a 2,000-character wrapped, centred text laid out and drawn every frame by its
// render object (pages, measuring, buffer filling, the anchor through the scene's camera, one
// draw), against a plain loop that builds the same quads and draws them with raw GL (one buffer
// upload of positions, coordinates and indices, one glDrawElements). Same run.
#include "foundation/ConsoleCapture.h"
#include "meta/MetaTypeRegistration.h"
#include "render/device/RenderDevice.h"
#include "BenchRenderJoints.h"
#include "render/device/RenderPreferences.h"
#include "render/shaders/D3DShader.h"
#include "render/shaders/ZarnPixelShader.h"
#include "render/text/FontBuilder.h"
#include "render/text/RenderObject_Text.h"
#include "resources/ObjCacheMgr.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/NodePool.h"
#include "scene/Scene.h"
#include "services/EngineWiring.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace RD = RenderDevice;

namespace {

constexpr int kCharacters = 2000;

struct Setup {
    ConsoleCapture mQuiet;
    RenderPreferenceValues mPrefs;
    SDL_Window* mWindow = nullptr;
    std::string mError;
    bool mbReady = false;
    ObjCacheMgr* mpCache = nullptr;
    Scene* mpScene = nullptr;
    Ptr<Agent> mpCameraAgent;
    Camera mCamera;
    Ptr<Agent> mpTextAgent;
    RenderObject_Text* mpText = nullptr;
};

std::string BenchText()
{
    static const char* const kWords[] = {"lantern", "by", "the", "cellar", "door", "hangs", "a", "quiet", "key"};
    std::string text;
    for (int i = 0; int(text.size()) < kCharacters; ++i)
        text.append(kWords[i % 9]).append(" ");
    text.resize(kCharacters);
    return text;
}

Setup& Get()
{
    static Setup setup;
    if (setup.mbReady || !setup.mError.empty())
        return setup;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    Meta::InitializeTypes();
    // What agents and scenes call in the rooms above them.
    JointWiring::Fill();
    setup.mpCache = new ObjCacheMgr();
    NodePool::Create();
    UseBenchPreferences(setup.mPrefs);
    RenderDevice::SetClientSizeWithoutWindow(320, 180);
    setup.mPrefs.Set("Window Size", Vector2(320.0f, 180.0f));
    if (!RD::GetDriver() && !RD::StartDriver()) {
        setup.mError = RD::GetDriverError();
        return setup;
    }
    setup.mWindow = SDL_CreateWindow("bench", 0, 0, 320, 180, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    // The device with the fixed programs and static resources, and no effect system.
    RD::SetAloneForTest(true);
    if (!setup.mWindow || !RD::CreateDevice(setup.mWindow)) {
        setup.mError = "no device";
        return setup;
    }
    D3DShader::CreateAll();
    ZarnPixelShader::CreateAll();
    RD::InitStaticResources();

    // 96 glyphs of 6 x 10 texels on one 128 x 128 page.
    std::vector<FontGlyphImage> glyphs;
    for (int code = 32; code < 128; ++code) {
        FontGlyphImage glyph;
        glyph.mCode = code;
        glyph.mWidth = 6;
        glyph.mHeight = 10;
        glyph.mCoverage.assign(60, code == 32 ? 0 : 255);
        glyphs.push_back(glyph);
    }
    auto* font = new Font();
    std::string error;
    if (!BuildFont(*font, "bench.font", 128, 12.0f, 128, glyphs, true, error)) {
        setup.mError = error;
        return setup;
    }
    setup.mpCache->AddCachedObject<Font>(String("bench.font"), font);

    setup.mpScene = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
    setup.mpScene->AddCameraLayer(String("Room"), 0);
    setup.mpCameraAgent = Agent::Create(String("BenchCamera"), setup.mpScene);
    setup.mpCameraAgent->mpNode->SetLocalPosition(Vector3(0, 0, -10));
    setup.mCamera.SetAgent(setup.mpCameraAgent.Get());
    setup.mpScene->PushCamera(&setup.mCamera);

    setup.mpTextAgent = Agent::Create(String("BenchText"), setup.mpScene);
    setup.mpText = new RenderObject_Text(setup.mpScene);
    setup.mpTextAgent->mpNode->AddObject<RenderObject_Text>(setup.mpText, Symbol());
    setup.mpText->RenderObjectInterface::SetAgent(setup.mpTextAgent.Get());
    RenderObject_Text& text = *setup.mpText;
    text.mhFont = Handle<Font>(String("bench.font"));
    text.SetText(String(BenchText().c_str()));
    text.SetAlignmentHorizontal(TextAlignmentType{RenderObject_Text::kAlignCentered});
    text.SetWidth(3.0f);
    text.SetMaxLinesToDisplay(0);
    text.SetShadowHeight(0.0f);
    text.SetPlaybackSpeed(5.0f);
    text.SetReferenceScreenSize(Vector2(320.0f, 180.0f));
    text.SetScale(0.25f);
    setup.mbReady = true;
    return setup;
}

// Colour to zero and depth to the far plane. The text's states leave depth writes off, and a GL
// clear honours that mask: without opening it the depth buffer kept what it held, every glyph
// failed the depth test, and both sides timed rejected fragments and drew nothing. The mask is
// put back so the device's record of its state stays true.
void ClearTarget()
{
    GLboolean depthWrite = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glDepthMask(depthWrite);
}

// Pixels written (any channel not zero) in the target the draws go to, after a clear and one frame
// drawn by draw: both sides must draw the same picture for their times to compare. -1 when the
// target cannot be read.
template <class Draw>
double LitPixels(Draw&& draw)
{
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    ClearTarget();
    draw();
    std::vector<uint8_t> pixels(size_t(viewport[2]) * size_t(viewport[3]) * 4);
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint drawn = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(drawn));
    glReadPixels(viewport[0], viewport[1], viewport[2], viewport[3], GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const bool readable = glGetError() == GL_NO_ERROR;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    if (!readable)
        return -1;
    int lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        lit += (pixels[i] | pixels[i + 1] | pixels[i + 2] | pixels[i + 3]) != 0;
    return lit;
}

void EngineText(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    RenderObject_Text& text = *setup.mpText;
    text.Layout();
    text.Draw(1);
    ClearTarget();
    glFinish();
    for (auto _ : state) {
        text.SetText(text.mText);  // dirty: laid out again
        text.Prepare();
        text.Draw(1);
        glFinish();
    }
    state.counters["quads"] = double(text.mLastDrawnQuads);
    state.counters["pixels"] = LitPixels([&] {
        text.SetText(text.mText);
        text.Prepare();
        text.Draw(1);
        glFinish();
    });
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
}

// "x", a run of blanks and "y" under the width limit, measured and laid out: the cost follows the
// text's length (every wrap test once walked the rest of the run again).
void BlankRunLayout(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    RenderObject_Text& text = *setup.mpText;
    const String kept = text.mText;
    const String run(("x" + std::string(size_t(state.range(0)), ' ') + "y").c_str());
    for (auto _ : state) {
        text.SetText(run);
        text.Layout();
        benchmark::DoNotOptimize(text.GetHeight());
        benchmark::DoNotOptimize(text.CountLines());
    }
    text.SetText(kept);
    state.SetComplexityN(state.range(0));
}

GLuint Compile(GLenum kind, const char* source)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// The same quads, built from the glyph rectangles in a plain loop of fixed advances and line
// breaks at the same width, and drawn with one indexed draw.
void RawGlText(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    const Font& font = *setup.mpText->mhFont.GetObject();
    const std::string text = BenchText();
    GLuint program = glCreateProgram();
    GLuint vs = Compile(GL_VERTEX_SHADER, "#version 330 core\nlayout(location = 0) in vec3 p;\n"
                                          "layout(location = 1) in vec2 t;\nuniform mat4 m;\nout vec2 uv;\n"
                                          "void main() { uv = t; gl_Position = m * vec4(p, 1.0); }\n");
    GLuint fs = Compile(GL_FRAGMENT_SHADER, "#version 330 core\nin vec2 uv;\nuniform sampler2D s;\nuniform vec4 c;\n"
                                            "out vec4 o;\nvoid main() { o = c * texture(s, uv); }\n");
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLuint array = 0, buffers[3];
    glGenVertexArrays(1, &array);
    glGenBuffers(3, buffers);
    glBindVertexArray(array);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2]);
    // The font's page as the engine's font builder lays it out: white, opaque over each glyph's
    // rectangle, clear elsewhere.
    std::vector<uint8_t> page(128 * 128 * 4, 255);
    for (size_t i = 3; i < page.size(); i += 4)
        page[i] = 0;
    for (int code = 33; code < 128; ++code) {
        const TRect<float>& r = font.GetGlyph(uint8_t(code))->mGlyph;
        for (int y = int(r.top * 128.0f + 0.5f); y < int(r.bottom * 128.0f + 0.5f); ++y)
            for (int x = int(r.left * 128.0f + 0.5f); x < int(r.right * 128.0f + 0.5f); ++x)
                page[(size_t(y) * 128 + size_t(x)) * 4 + 3] = 255;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 128, 128, 0, GL_RGBA, GL_UNSIGNED_BYTE, page.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glUseProgram(program);
    glUniform4f(glGetUniformLocation(program, "c"), 1, 1, 1, 1);
    // The states the text draws with: blended, tested against depth without writing it, both faces.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);

    std::vector<float> positions, uvs;
    std::vector<uint16_t> indices;
    int32_t quads = 0;
    const auto build = [&] {
        positions.clear();
        uvs.clear();
        indices.clear();
        float x = 0.0f, y = 0.0f;
        for (char ch : text) {
            const Font::GlyphInfo* glyph = font.GetGlyph(uint8_t(ch));
            const float gw = (glyph->mGlyph.right - glyph->mGlyph.left) * 128.0f;
            const float gh = (glyph->mGlyph.bottom - glyph->mGlyph.top) * 128.0f;
            if (ch == ' ' && x > 300.0f) {
                x = 0.0f;
                y -= 12.0f;
                continue;
            }
            if (ch != ' ') {
                const uint16_t v = uint16_t(positions.size() / 3);
                const float p[12] = {x, y + gh, 1, x, y, 1, x + gw, y, 1, x + gw, y + gh, 1};
                positions.insert(positions.end(), p, p + 12);
                const TRect<float>& r = glyph->mGlyph;
                const float t[8] = {r.left, r.top, r.left, r.bottom, r.right, r.bottom, r.right, r.top};
                uvs.insert(uvs.end(), t, t + 8);
                const uint16_t i[6] = {v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 2), uint16_t(v + 3), v};
                indices.insert(indices.end(), i, i + 6);
            }
            x += gw;
        }
    };
    const auto frame = [&] {
        build();
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(positions.size() * 4), positions.data(), GL_STREAM_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(uvs.size() * 4), uvs.data(), GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STREAM_DRAW);
        glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, nullptr);
        glFinish();
        quads = int32_t(indices.size() / 6);
    };
    // The block centred in the window as the engine centres it on its anchor, a quarter of a unit
    // to a pixel of the 1280 x 720 reference, so that no line falls outside.
    build();
    float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    for (size_t i = 0; i < positions.size(); i += 3) {
        minX = std::min(minX, positions[i]);
        maxX = std::max(maxX, positions[i]);
        minY = std::min(minY, positions[i + 1]);
        maxY = std::max(maxY, positions[i + 1]);
    }
    const float sx = 2.0f / 1280.0f, sy = 2.0f / 720.0f;
    const float matrix[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 0, 0, -sx * (minX + maxX) * 0.5f, -sy * (minY + maxY) * 0.5f, 0, 1};
    glUniformMatrix4fv(glGetUniformLocation(program, "m"), 1, GL_FALSE, matrix);
    ClearTarget();
    glFinish();
    for (auto _ : state)
        frame();
    state.counters["quads"] = double(quads);
    state.counters["pixels"] = LitPixels(frame);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
    glDeleteTextures(1, &texture);
    glDeleteBuffers(3, buffers);
    glDeleteVertexArrays(1, &array);
    glDeleteProgram(program);
    glUseProgram(0);
    glBindVertexArray(0);
}

BENCHMARK(EngineText)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawGlText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BlankRunLayout)->Arg(2000)->Arg(20000)->Arg(200000)->Complexity()->Unit(benchmark::kMicrosecond);

} // namespace
