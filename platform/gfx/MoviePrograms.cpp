/*
 * Builds the movie program texts by joining string literals at compile time: a shared macro does
 * the colour sum, and each constant adds its own alpha. The device texts and the GLSL bodies hold
 * the same numbers in two forms, so a change to one has to be made in its partner too. The GLSL
 * ones are statements only, for a fragment program that declares the samplers, vZarnTexCoord0 and
 * colour.
 */
#include "gfx/MoviePrograms.h"

namespace gfx {

namespace {

// Leaves main open after the sum, so the user of the macro must set p.w, return and close the
// brace. With Y at 16/255 and Cr at 128/255, red is 0.0730 + 0.8010 - 0.8707, about 0.003: black.
#define ZARN_MOVIE_PROGRAM(ALPHA)                                                                   \
    "sampler2D ytex : register(s0);\n"                                                              \
    "sampler2D crtex : register(s1);\n"                                                             \
    "sampler2D cbtex : register(s2);\n" ALPHA                                                       \
    "float4 consta : register(c0);\n"                                                               \
    "static const float4 crc = { 1.595794678, -0.813476563, 0, 0 };\n"                              \
    "static const float4 crb = { 0, -0.391448975, 2.017822266, 0 };\n"                              \
    "static const float4 adj = { -0.87065506, 0.529705048, -1.081668854, 0 };\n"                    \
    "float4 main(float2 t0 : TEXCOORD0) : COLOR\n"                                                  \
    "{\n"                                                                                           \
    "    float4 p = tex2D(ytex, t0).a * 1.164123535 + crc * tex2D(crtex, t0).a\n"                   \
    "             + crb * tex2D(cbtex, t0).a + adj;\n"

// The constants are the conversion of studio-range YCrCb to RGB; c0 is (1, 1, 1, 1) whenever the
// engine draws a movie, so the GLSL holds it as that.
#define ZARN_MOVIE_GLSL(W)                                                                          \
    "    vec4 p = vec4(texture(uZarnTexture0, vZarnTexCoord0).a * 1.164123535)\n"                   \
    "           + vec4(1.595794678, -0.813476563, 0.0, 0.0) * texture(uZarnTexture1, vZarnTexCoord0).a\n" \
    "           + vec4(0.0, -0.391448975, 2.017822266, 0.0) * texture(uZarnTexture2, vZarnTexCoord0).a\n" \
    "           + vec4(-0.87065506, 0.529705048, -1.081668854, 0.0);\n"                             \
    "    p.w = " W ";\n"                                                                            \
    "    colour = p * vec4(1.0);\n"

} // namespace

// The sum spreads Y into w as well, so w has to be overwritten before the multiply.
const char* const kMovieProgramText = ZARN_MOVIE_PROGRAM("")
    "    p.w = 1.0;\n"
    "    return p * consta;\n"
    "}\n";

// The alpha plane's sampler must be declared ahead of main, hence the macro's argument.
const char* const kMovieAlphaProgramText = ZARN_MOVIE_PROGRAM("sampler2D atex : register(s3);\n")
    "    p.w = tex2D(atex, t0).a;\n"
    "    return p * consta;\n"
    "}\n";

const char* const kMovieProgramGlsl = ZARN_MOVIE_GLSL("1.0");
const char* const kMovieAlphaProgramGlsl = ZARN_MOVIE_GLSL("texture(uZarnTexture3, vZarnTexCoord0).a");

} // namespace gfx
