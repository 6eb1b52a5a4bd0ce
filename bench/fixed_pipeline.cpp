// The fixed pipeline over OpenGL: 10,000 queued lines a frame, thin and thick, through the line
// queue against one glDrawArrays of the same vertices made directly; and draws alternating the
// eleven pixel-stage recipes against the same program switches made directly. Same run.
#include "BenchDevice.h"
#include "render/device/LineSegment.h"
#include "render/device/RenderDevice.h"
#include "BenchRenderJoints.h"
#include "render/device/RenderPreferences.h"
#include "render/shaders/ShaderParams.h"
#include "render/shaders/ZarnPixelShader.h"
#include "render/textures/ZarnTexture.h"

#include "gfx/FixedPipeline.h"
#include "gfx/GlDevice.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace gfx;
namespace RD = RenderDevice;

namespace {

// One OpenGL device, opened on first use, serves all four benchmarks. The engine side draws
// through the line queue or the pixel-stage recipes; the raw side prepares equivalent vertices or
// programs before timing and then issues the GL calls itself. The raw programs are built from the
// device's own GLSL, so the comparison is about the calls around the shaders. Each timed pass ends
// in glFinish, so the time includes completing the drawing and not just queuing it.
constexpr int kLines = 10000;

struct Setup {
    RenderPreferenceValues mPrefs;
    SDL_Window* mWindow = nullptr;
    std::string mError;
    bool mbReady = false;
    ZarnTexture mDiffuse;
};

// A failure is remembered: once mError is set, later calls return at once instead of opening a
// device again.
Setup& Get()
{
    static Setup setup;
    if (setup.mbReady || !setup.mError.empty())
        return setup;
    setup.mbReady = OpenBenchDevice(setup.mPrefs, 320, 180, setup.mWindow, setup.mError);
    if (setup.mbReady) {
        ZarnPixelShader::CreateAll();
        RD::InitStaticResources();
    }
    setup.mbReady = setup.mbReady && setup.mDiffuse.Create(64, 64, true, false);
    // Gives every failure some text, because the early return above tests the text and the
    // benchmarks report it.
    if (!setup.mbReady && setup.mError.empty())
        setup.mError = "no device";
    return setup;
}

// The segments of a frame: short lines spread over the view, in front of the camera.
std::vector<LineSegment> Segments()
{
    std::vector<LineSegment> segments(kLines);
    for (int i = 0; i < kLines; ++i) {
        const float x = float(i % 100) / 50.0f - 1.0f, y = float(i / 100) / 50.0f - 1.0f;
        segments[i] = {Vector3(x, y, 2.0f), Vector3(x + 0.02f, y + 0.01f, 2.0f), Color(1, 0, 0, 1), Color(0, 0, 1, 1), 2.0f};
    }
    return segments;
}

// Depth is scaled by 0.1, so the lines at z = 2 land at 0.2, inside the 0 to 1 range. RawGlLines
// sets the same matrix by hand, so a change here must be made there too.
void SetCamera()
{
    Matrix projection;
    projection.m[2][2] = 0.1f;
    RD::GetDevice()->SetTransform(TransformType::kProjection, projection);
    RD::GetDevice()->SetTransform(TransformType::kView, Matrix());
    RD::GetDevice()->SetTransform(TransformType::kWorld, Matrix());
}

// One linked program of the device's own GLSL for the state the device holds now.
GLuint RawProgram(const FixedPipelineKey& key)
{
    auto compile = [](GLenum kind, const std::string& source) {
        GLuint shader = glCreateShader(kind);
        const char* text = source.c_str();
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        return shader;
    };
    GLuint program = glCreateProgram();
    GLuint vertex = compile(GL_VERTEX_SHADER, FixedVertexProgram());
    GLuint fragment = compile(GL_FRAGMENT_SHADER, FixedPixelProgram(key));
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // A shader still attached is only marked for deletion and goes when the program does, so
    // callers have just the program to delete.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    // glUniform calls act on the current program, so this must come first. The program is left
    // current, and RawGlLines relies on that for its own uniforms.
    glUseProgram(program);
    // Sampler uZarnTexture0 reads unit 0, and so on to 3. A program without one of them gives
    // location -1, which GL ignores.
    for (int i = 0; i < 4; ++i)
        glUniform1i(glGetUniformLocation(program, ("uZarnTexture" + std::to_string(i)).c_str()), i);
    glUniform1i(glGetUniformLocation(program, "uZarnDepthZeroToOne"), 1);
    return program;
}

// Position-and-colour (and one pair of coordinates when textured) from one buffer, as the
// device's memory draws read it.
struct RawArrays {
    GLuint mArray = 0, mBuffer = 0;
    // Leaves the array and the buffer bound; the glBufferData and glDrawArrays calls that follow
    // depend on it.
    RawArrays(bool textured)
    {
        glGenVertexArrays(1, &mArray);
        glGenBuffers(1, &mBuffer);
        glBindVertexArray(mArray);
        glBindBuffer(GL_ARRAY_BUFFER, mBuffer);
        // Three floats of position and a packed colour take 12 + 4 = 16 bytes; two more floats for
        // coordinates make 24.
        const GLsizei stride = textured ? 24 : 16;
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(1);
        // GL_BGRA puts the bytes of a little-endian 0xAARRGGBB value back in order: 0xFFFF0000
        // lies in memory as 00 00 FF FF and reaches the shader as red (1, 0, 0, 1).
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(12));
        if (textured) {
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(16));
        }
    }
    ~RawArrays()
    {
        glDeleteBuffers(1, &mBuffer);
        glDeleteVertexArrays(1, &mArray);
    }
};

void EngineLines(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    const bool thick = state.range(0) != 0;
    const std::vector<LineSegment> segments = Segments();
    SetCamera();
    for (auto _ : state) {
        // The queue is refilled on each pass, so this copy is part of the measured time.
        RD::GetLineQueue().assign(segments.begin(), segments.end());
        thick ? RD::DrawThickLineQueue() : RD::DrawLineQueue();
        glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}

// The vertices the queue makes, drawn with one buffer upload and one glDrawArrays.
void RawGlLines(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    const bool thick = state.range(0) != 0;
    SetCamera();
    // The device's own vertices for the frame, recorded once from one draw of the queue.
    std::vector<uint8_t> vertices;
    {
        const std::vector<LineSegment> segments = Segments();
        // Expanded before the timing starts. A thin line makes 2 vertices, 320,000 bytes in all; a
        // thick one makes 6, 960,000 bytes in all.
        for (const LineSegment& s : segments) {
            const LineSegment& l = s;
            const uint32_t a = RD::PackLineColor(l.mStartColor), b = RD::PackLineColor(l.mEndColor);
            // Appends one 16-byte vertex. The offset is taken before the resize, and the address
            // only after it, as growing may move the storage.
            auto put = [&](float x, float y, float z, uint32_t c) {
                const float xyz[3] = {x, y, z};
                const size_t at = vertices.size();
                vertices.resize(at + 16);
                std::memcpy(&vertices[at], xyz, 12);
                std::memcpy(&vertices[at + 12], &c, 4);
            };
            if (!thick) {
                put(l.mStart.x, l.mStart.y, l.mStart.z, a);
                put(l.mEnd.x, l.mEnd.y, l.mEnd.z, b);
            } else {
                // The same six corners the queue makes for this camera (identity view, w = 1).
                const float d = l.mWidth * 0.008f / 1.2f;
                const float sx = l.mStart.x, sy = l.mStart.y, ex = l.mEnd.x, ey = l.mEnd.y;
                float dx = ex - sx, dy = ey - sy;
                const float len = std::sqrt(dx * dx + dy * dy);
                // Scales the direction to length d, which for width 2 is about 0.0133. A line of
                // zero length would divide by zero; those from Segments are all about 0.022 long.
                dx = dx / len * d, dy = dy / len * d;
                // The start is pushed back by d and the end forward by half of d. (qx, qy) is the
                // direction turned a quarter, so the corners lie d to either side of the line.
                const float s0 = sx - dx, s1 = sy - dy, e0 = ex + 0.5f * dx, e1 = ey + 0.5f * dy, qx = -dy, qy = dx;
                // Two triangles share a diagonal. The first has the start colour at all three
                // corners and the second the end colour, so the colour steps and does not blend.
                put(s0 + qx, s1 + qy, 2, a), put(s0 - qx, s1 - qy, 2, a), put(e0 + qx, e1 + qy, 2, a);
                put(s0 - qx, s1 - qy, 2, b), put(e0 - qx, e1 - qy, 2, b), put(e0 + qx, e1 + qy, 2, b);
            }
        }
    }
    FixedPipelineKey key;
    GLuint program = RawProgram(key);
    Matrix wvp;
    wvp.m[2][2] = 0.1f;
    glUniformMatrix4fv(glGetUniformLocation(program, "uZarnWorldViewProjection"), 1, GL_FALSE, &wvp.m[0][0]);
    glUniform1i(glGetUniformLocation(program, "uZarnAlphaFunc"), 8);
    RawArrays arrays(false);
    const GLsizei count = GLsizei(vertices.size() / 16);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size()), vertices.data(), GL_STREAM_DRAW);
    glDrawArrays(thick ? GL_TRIANGLES : GL_LINES, 0, count); // as above: the first draw compiles
    glFinish();
    for (auto _ : state) {
        // The upload is repeated in each pass although the data never changes, since a frame's
        // vertices would have to be sent anyway.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size()), vertices.data(), GL_STREAM_DRAW);
        glDrawArrays(thick ? GL_TRIANGLES : GL_LINES, 0, count);
        glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
    glDeleteProgram(program);
}

// The layout must match the 24-byte stride and the offsets 12 and 16 in RawArrays, and the vertex
// format EngineRecipes sets.
struct Quad {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// Ordered for a strip: lower left, upper left, lower right, upper right, so four vertices make two
// triangles.
const Quad kQuad[4] = {{-0.1f, -0.1f, 0.5f, 0xFFFFFFFFu, 0, 1}, {-0.1f, 0.1f, 0.5f, 0xFFFFFFFFu, 0, 0},
                       {0.1f, -0.1f, 0.5f, 0xFFFFFFFFu, 1, 1}, {0.1f, 0.1f, 0.5f, 0xFFFFFFFFu, 1, 0}};

struct Material : ShaderParams {
    float GetBumpHeight() const override { return 1.0f; }
    float GetEccentricity() const override { return 0.5f; }
    bool NeedsComputeOutline() const override { return true; }
};

void EngineRecipes(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    SetCamera();
    const Material material;
    auto drawAll = [&] {
        for (ZarnPixelShader* shader = ZarnPixelShader::GetFirst(); shader; shader = shader->GetNext()) {
            shader->SetupStages(material, 0);
            // The stage is asked of each recipe, so the texture goes where that recipe reads it.
            RD::SetTexture(unsigned(shader->GetDiffuseStage()), &setup.mDiffuse);
            RD::SetFVF(Fvf::kPositionColourTex1);
            RD::GetDevice()->DrawPrimitiveUP(PrimitiveType::kTriangleStrip, 2, kQuad, sizeof(Quad));
        }
    };
    drawAll(); // the first use of each state makes its program
    auto& gl = static_cast<GlDevice&>(*RD::GetDevice());
    // Read after the warm-up, so the counter reported below is 0 when the timed passes reuse every
    // program.
    const uint32_t made = gl.GetProgramsMade();
    for (auto _ : state) {
        drawAll();
        glFinish();
    }
    state.counters["programs made after the first use"] = double(gl.GetProgramsMade() - made);
    state.SetItemsProcessed(int64_t(state.iterations()) * ZarnPixelShader::GetCount());
}

// The same eleven programs (the device's GLSL for each recipe's state), switched and drawn
// directly with their textures bound.
void RawGlRecipes(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    SetCamera();
    const Material material;
    struct Recipe {
        GLuint mProgram;
        GLint mMatrix;
        GLuint mTextures[4];
    };
    std::vector<Recipe> recipes;
    // Each recipe is set up through the engine once, without drawing, and the resulting state is
    // captured as a program and its texture names.
    for (ZarnPixelShader* shader = ZarnPixelShader::GetFirst(); shader; shader = shader->GetNext()) {
        shader->SetupStages(material, 0);
        RD::SetTexture(unsigned(shader->GetDiffuseStage()), &setup.mDiffuse);
        Device& device = *RD::GetDevice();
        uint32_t bound = 0;
        Recipe recipe{};
        for (uint32_t s = 0; s < 4; ++s) {
            GLint name = 0;
            // Sets one bit for each stage with a texture: stages 0 and 2 give 5. The binding query
            // answers for the active unit, so the unit is selected first.
            if (device.GetTexture(s)) {
                bound |= 1u << s;
                glActiveTexture(GL_TEXTURE0 + s);
                glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
            }
            recipe.mTextures[s] = GLuint(name);
        }
        recipe.mProgram = RawProgram(MakeFixedPipelineKey(device.GetState(), bound));
        recipe.mMatrix = glGetUniformLocation(recipe.mProgram, "uZarnWorldViewProjection");
        recipes.push_back(recipe);
    }
    // Made after the engine calls above, so that its array and buffer are the ones bound when
    // drawing starts.
    RawArrays arrays(true);
    Matrix identity;
    auto drawAll = [&] {
        for (const Recipe& r : recipes) {
            glUseProgram(r.mProgram);
            glUniformMatrix4fv(r.mMatrix, 1, GL_FALSE, &identity.m[0][0]);
            // All four units are bound for every recipe; name 0 clears a texture the previous
            // recipe left there.
            for (uint32_t s = 0; s < 4; ++s) {
                glActiveTexture(GL_TEXTURE0 + s);
                glBindTexture(GL_TEXTURE_2D, r.mTextures[s]);
            }
            glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STREAM_DRAW);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
    };
    drawAll(); // the driver finishes compiling each program at its first draw
    glFinish();
    for (auto _ : state) {
        drawAll();
        glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(recipes.size()));
    for (const Recipe& r : recipes)
        glDeleteProgram(r.mProgram);
}

} // namespace

// Argument 0 draws thin lines and 1 thick ones, in both line benchmarks.
BENCHMARK(EngineLines)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawGlLines)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(EngineRecipes)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawGlRecipes)->Unit(benchmark::kMicrosecond);
