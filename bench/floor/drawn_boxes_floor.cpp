// The floor of drawing many objects: `bench_drawn_boxes_floor boxes frames` opens a window with an
// OpenGL 3.3 core context as the engine's device does (SDL2, libepoxy, hidden, 1280x720) and draws
// `boxes` textured, lit boxes a frame for `frames` frames, each box with the least a renderer must
// send for an object of its own: its world matrix and one draw of the shared box (24 vertices,
// 36 indices, position, normal and texture co-ordinates). The frame (clear, the draws, the swap)
// is DrawFrame, which bench_drawn_crates counts in instructions beside the engine's frame. With a
// third argument "prez" each frame first lays down the boxes' depth alone and then draws their
// colour where that depth is equal, as the engine's scene does: two draws a box.
#include <SDL.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kVertex =
    "#version 330 core\n"
    "layout(location = 0) in vec3 position; layout(location = 1) in vec3 normal;\n"
    "layout(location = 2) in vec2 uv;\n"
    "uniform mat4 world; uniform mat4 viewProjection;\n"
    "out vec3 lit; out vec2 texel;\n"
    "void main() {\n"
    "  vec3 n = normalize(mat3(world) * normal);\n"
    "  lit = vec3(0.3) + vec3(0.7) * max(dot(n, normalize(vec3(0.3, 1.0, -0.5))), 0.0);\n"
    "  texel = uv;\n"
    "  gl_Position = viewProjection * world * vec4(position, 1.0);\n"
    "}\n";
const char* const kFragment =
    "#version 330 core\n"
    "uniform sampler2D diffuse; in vec3 lit; in vec2 texel; out vec4 colour;\n"
    "void main() { colour = vec4(lit, 1.0) * texture(diffuse, texel); }\n";

struct Box {
    GLuint mProgram = 0;
    GLint mWorld = -1;
    GLuint mVertexArray = 0;
    std::vector<float> mWorlds;  // 16 floats a box
};

GLuint Stage(GLenum kind, const char* source)
{
    const GLuint stage = glCreateShader(kind);
    glShaderSource(stage, 1, &source, nullptr);
    glCompileShader(stage);
    return stage;
}

bool MakeBox(Box& box, int boxes)
{
    box.mProgram = glCreateProgram();
    glAttachShader(box.mProgram, Stage(GL_VERTEX_SHADER, kVertex));
    glAttachShader(box.mProgram, Stage(GL_FRAGMENT_SHADER, kFragment));
    glLinkProgram(box.mProgram);
    GLint linked = 0;
    glGetProgramiv(box.mProgram, GL_LINK_STATUS, &linked);
    if (!linked)
        return false;
    glUseProgram(box.mProgram);
    box.mWorld = glGetUniformLocation(box.mProgram, "world");
    // A camera 10 units back looking down +z, 60 degrees high, 16:9.
    const float f = 1.0f / std::tan(0.5236f), aspect = 16.0f / 9.0f, nearZ = 0.1f, farZ = 100.0f;
    const float viewProjection[16] = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (farZ + nearZ) / (farZ - nearZ), 1,
                                      0, 0, -2 * farZ * nearZ / (farZ - nearZ) + 10 * (farZ + nearZ) / (farZ - nearZ), 10};
    glUniformMatrix4fv(glGetUniformLocation(box.mProgram, "viewProjection"), 1, GL_FALSE, viewProjection);
    glUniform1i(glGetUniformLocation(box.mProgram, "diffuse"), 0);

    // Six faces of four vertices: position, normal, texture co-ordinates.
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    const float normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int face = 0; face < 6; ++face) {
        const float* n = normals[face];
        // The face's two edges run along the other two axes.
        const int axis = face / 2;
        float u[3] = {0, 0, 0}, v[3] = {0, 0, 0};
        u[(axis + 1) % 3] = 1.0f;
        v[(axis + 2) % 3] = 1.0f;
        const uint16_t base = uint16_t(vertices.size() / 8);
        for (int corner = 0; corner < 4; ++corner) {
            const float su = (corner & 1) ? 0.5f : -0.5f, sv = (corner & 2) ? 0.5f : -0.5f;
            for (int a = 0; a < 3; ++a)
                vertices.push_back(0.5f * n[a] + su * u[a] + sv * v[a]);
            vertices.insert(vertices.end(), {n[0], n[1], n[2], float(corner & 1), float((corner >> 1) & 1)});
        }
        indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 2),
                                       uint16_t(base + 1), uint16_t(base + 3)});
    }
    GLuint buffers[2];
    glGenVertexArrays(1, &box.mVertexArray);
    glBindVertexArray(box.mVertexArray);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    for (GLuint a = 0; a < 3; ++a)
        glEnableVertexAttribArray(a);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, nullptr);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(24));

    // An 8x8 checker, mip-mapped, as a crate's small texture.
    uint32_t texels[64];
    for (int i = 0; i < 64; ++i)
        texels[i] = ((i ^ (i >> 3)) & 1) ? 0xff4080c0u : 0xffc0a060u;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);

    // The boxes in rows in front of the camera, as the engine benchmark places its crates.
    for (int i = 0; i < boxes; ++i) {
        const float scale = 0.3f;
        const float world[16] = {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0,
                                 float(i % 50) * 0.4f - 10.0f, float((i / 50) % 20) * 0.4f - 4.0f, 5.0f + float(i / 1000), 1};
        box.mWorlds.insert(box.mWorlds.end(), world, world + 16);
    }
    glEnable(GL_DEPTH_TEST);
    return true;
}

// Kept out of line: the instruction count collects inside it by name.
__attribute__((noinline)) void DrawFrame(SDL_Window* window, const Box& box, int boxes, bool preZ)
{
    glClearColor(0.1f, 0.1f, 0.15f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (preZ) {
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDepthFunc(GL_LESS);
        for (int i = 0; i < boxes; ++i) {
            glUniformMatrix4fv(box.mWorld, 1, GL_FALSE, &box.mWorlds[size_t(i) * 16]);
            glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
        }
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthFunc(GL_LEQUAL);
    }
    for (int i = 0; i < boxes; ++i) {
        glUniformMatrix4fv(box.mWorld, 1, GL_FALSE, &box.mWorlds[size_t(i) * 16]);
        glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
    }
    SDL_GL_SwapWindow(window);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool preZ = argc == 4 && std::string(argv[3]) == "prez";
    if (argc != 3 && !preZ) {
        std::fprintf(stderr, "usage: %s boxes frames [prez]\n", argv[0]);
        return 2;
    }
    const int boxes = std::atoi(argv[1]);
    const int frames = std::atoi(argv[2]);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = SDL_CreateWindow("floor", 0, 0, 1280, 720, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    Box box;
    if (context == nullptr || !MakeBox(box, boxes)) {
        std::fprintf(stderr, "no OpenGL 3.3 core context or program\n");
        return 1;
    }
    SDL_GL_SetSwapInterval(0);
    for (int frame = 0; frame < frames; ++frame)
        DrawFrame(window, box, boxes, preZ);
    glFinish();
    std::printf("Floor: drew %d boxes %d times\n", boxes, frames);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
