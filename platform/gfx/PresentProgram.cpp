/*
 * Draws a texture over a whole window with one oversized triangle and no vertex buffer. The first
 * Draw has Make build the program, an empty vertex array and a sampler; if that fails, the reason
 * stays in mFailure and later draws return it without compiling again. Draw reads the state it is
 * about to change, draws, and then writes the old values back, so a caller that tracks its own GL
 * state is not misled.
 */
#include "gfx/PresentProgram.h"

namespace gfx {

namespace {

// One triangle over the whole window: (-1, -1), (3, -1), (-1, 3).
const char kVertexSource[] = R"(#version 330 core
void main()
{
    gl_Position = vec4(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0, 0.0, 1.0);
}
)";

// A window pixel's centre, over the window's size, is where it lies in the picture.
const char kFragmentSource[] = R"(#version 330 core
uniform sampler2D uPicture;
uniform vec2 uInverseWindow;
out vec4 oColour;
void main()
{
    oColour = texture(uPicture, gl_FragCoord.xy * uInverseWindow);
}
)";

// Gives a compiled shader, or 0 with the reason in error and the failed shader already deleted.
GLuint Stage(GLenum kind, const char* source, std::string& error)
{
    const GLuint stage = glCreateShader(kind);
    glShaderSource(stage, 1, &source, nullptr);
    glCompileShader(stage);
    GLint compiled = 0;
    glGetShaderiv(stage, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return stage;
    char log[512] = {};
    glGetShaderInfoLog(stage, sizeof log, nullptr, log);
    error = std::string("the present program's ") + (kind == GL_VERTEX_SHADER ? "vertex" : "pixel") +
            " stage does not compile: " + log;
    glDeleteShader(stage);
    return 0;
}

// A switch the draw turns off, and puts back.
struct Switch {
    GLenum mCap;
    GLboolean mbWas;
};

} // namespace

PresentProgram::~PresentProgram()
{
    // GL ignores the name 0 in these calls, so an object whose program was never made passes
    // through here without effect.
    glDeleteProgram(mProgram);
    glDeleteVertexArrays(1, &mVertexArray);
    glDeleteSamplers(1, &mSampler);
}

bool PresentProgram::Make(std::string& error)
{
    const GLuint vertex = Stage(GL_VERTEX_SHADER, kVertexSource, error);
    const GLuint fragment = vertex != 0 ? Stage(GL_FRAGMENT_SHADER, kFragmentSource, error) : 0;
    if (fragment == 0) {
        // When the vertex stage failed, vertex is 0, which glDeleteShader ignores.
        glDeleteShader(vertex);
        return false;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Attached shaders are only marked for deletion here and go when the program does.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[512] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        error = std::string("the present program does not link: ") + log;
        glDeleteProgram(program);
        return false;
    }
    // glUniform1i acts on the program in use, so the caller's program is set aside and brought
    // back.
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "uPicture"), 0);
    glUseProgram(GLuint(current));
    mInverseWindow = glGetUniformLocation(program, "uInverseWindow");
    // Stored only after a good link: a nonzero mProgram tells Draw that everything is ready.
    mProgram = program;
    // A core profile needs a vertex array bound to draw, even one without attributes.
    glGenVertexArrays(1, &mVertexArray);
    glGenSamplers(1, &mSampler);
    glSamplerParameteri(mSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(mSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

bool PresentProgram::Draw(GLuint texture, int width, int height, int windowWidth, int windowHeight, std::string& error)
{
    if (mProgram == 0 && (!mFailure.empty() || !Make(mFailure))) {
        error = mFailure;
        return false;
    }
    // A window without area has nothing to draw and counts as success; leaving here also keeps the
    // divisions below from dividing by zero.
    if (windowWidth <= 0 || windowHeight <= 0)
        return true;
    GLint program = 0, vertexArray = 0, activeUnit = 0, boundTexture = 0, sampler = 0, viewport[4] = {};
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    // Texture and sampler bindings belong to the active unit, so unit 0 is selected before they
    // are read, and after the caller's unit is saved.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    glGetIntegerv(GL_VIEWPORT, viewport);
    Switch switches[] = {{GL_DEPTH_TEST, GL_FALSE}, {GL_STENCIL_TEST, GL_FALSE}, {GL_BLEND, GL_FALSE},
                         {GL_CULL_FACE, GL_FALSE},  {GL_SCISSOR_TEST, GL_FALSE}, {GL_POLYGON_OFFSET_FILL, GL_FALSE}};
    for (Switch& s : switches) {
        s.mbWas = glIsEnabled(s.mCap);
        if (s.mbWas)
            glDisable(s.mCap);
    }

    const GLint filter = width == windowWidth && height == windowHeight ? GL_NEAREST : GL_LINEAR;
    glSamplerParameteri(mSampler, GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(mSampler, GL_TEXTURE_MAG_FILTER, filter);
    glBindSampler(0, mSampler);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUseProgram(mProgram);
    // In a window 800 wide, pixel 0 samples at 0.5/800 and pixel 799 at 799.5/800, so at equal
    // sizes each pixel hits a texel's centre.
    glUniform2f(mInverseWindow, 1.0f / float(windowWidth), 1.0f / float(windowHeight));
    glBindVertexArray(mVertexArray);
    glViewport(0, 0, windowWidth, windowHeight);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    for (const Switch& s : switches)
        if (s.mbWas)
            glEnable(s.mCap);
    glBindVertexArray(GLuint(vertexArray));
    glUseProgram(GLuint(program));
    // Unit 0 is still active here; the caller's unit comes back last, or the old texture would be
    // bound to the wrong unit.
    glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
    glBindSampler(0, GLuint(sampler));
    glActiveTexture(GLenum(activeUnit));
    return true;
}

} // namespace gfx
