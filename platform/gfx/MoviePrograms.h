#pragma once
// The two pixel programs that turn a movie's Y, Cr and Cb planes (and an alpha plane) into colour:
// the program texts the engine hands the device, and the layer's GLSL for each. Each plane is
// sampled from the alpha channel of an A8 texture on samplers 0 to 3; constant 0 multiplies the
// result, and nothing is clamped before the blend.

namespace gfx {

extern const char* const kMovieProgramText;
extern const char* const kMovieAlphaProgramText;
extern const char* const kMovieProgramGlsl;
extern const char* const kMovieAlphaProgramGlsl;

} // namespace gfx
