#pragma once
// What puts the picture on a window: the picture's texture drawn over the window's drawable by a
// program of our own, in place of the driver's copy. Onto a window, the driver's copy may need a
// program of its own (the window's rows run the other way, its pixels may be laid out otherwise),
// which a CPU rasteriser makes from a form its shader cache never keeps: every start of the game
// compiled it again before its first picture. This one is GLSL like every other program, with a
// fixed source, so a second start finds it in the driver's cache.
//
// The draw leaves the context as it found it: the program, vertex array, unit 0's texture and
// sampler, the active unit, the viewport and the switches it turns off are put back.

#include <epoxy/gl.h>

#include <string>

namespace gfx {

class PresentProgram {
public:
    PresentProgram() = default;
    // With the context current.
    ~PresentProgram();
    PresentProgram(const PresentProgram&) = delete;
    PresentProgram& operator=(const PresentProgram&) = delete;

    // Draws the texture over the draw framebuffer bound now, of the window's size: texel for pixel
    // at the same size, filtered linearly at another. False, with the reason, when the program
    // cannot be made (and from then on).
    bool Draw(GLuint texture, int width, int height, int windowWidth, int windowHeight, std::string& error);

private:
    bool Make(std::string& error);

    GLuint mProgram = 0;
    GLuint mVertexArray = 0;
    GLuint mSampler = 0;
    GLint mInverseWindow = -1;
    std::string mFailure;
};

} // namespace gfx
