#pragma once
// The effect compiler: reads our effect source text and writes the effect container and the
// compiled effect resource that carries it. The source is line-based:
//
//   # a comment                        (also: blank lines)
//   effect <name>
//   parameter float|vector|matrix|texture <name>
//   parameter matrices <name> <count>
//   technique <name>                   (later passes belong to it)
//   pass <name>
//   renderstate <state> <value>        (numbers as the device layer counts them)
//   samplerstate <sampler> <state> <value>
//   sampler <name> <register>          ("Sampler_<parameter>" for a texture parameter)
//   input POSITION0 TEXCOORD1 ...      (the pass's vertex inputs)
//   vertex / fragment                  (GLSL lines up to a line "end")
//   snippet <name>                     (GLSL lines up to a line "end", kept for later stages)
//   insert <name>                      (inside a stage or snippet: that snippet's lines)
//   #if MACRO / #else / #endif         (kept or dropped by the macros given)
//
// Every technique the engine asks for by quality ("DefaultTechnique", "DefaultTechnique_2_0",
// "DefaultTechnique_1_0", each also with "_MEDIUM" and "_SLOW") that the source leaves out is its
// "DefaultTechnique" read again with that level's macros added (LevelMacros): what a cheaper level
// drops, for a source that asks. A source that never tests them gets copies of the full technique.
// The level macros may change techniques only, never the parameters. Each texture parameter
// without a sampler of its name in a pass gets none; the effect then cannot set its address modes.

#include "render/effects/ZarnEffectBinary.h"

#include "gfx/EffectContainer.h"

#include <string>
#include <vector>

namespace EffectCompiler {

// Fills out, or gives "<file>:<line>: <reason>" in error.
bool Compile(const std::string& source, const std::string& fileName, const std::vector<std::string>& macros,
             gfx::EffectContainer& out, std::string& effectName, std::string& error);

// Compiles the source into a binary with one block of this platform.
bool CompileBinary(const std::string& source, const std::string& fileName, const std::vector<std::string>& macros,
                   uint64_t timestamp, ZarnEffectBinary& out, std::string& error);

// The nine technique names every effect answers to.
const std::vector<std::string>& StandardTechniques();

// What the technique of that name drops, as macros, from the cheapest levels up:
//   LEVEL_VERTEX_LIGHTING  the lights per vertex, not per pixel (shader model 1)
//   LEVEL_NO_NORMAL_MAP    the surface normal only (medium and slow, and model 1)
//   LEVEL_NO_ENV_MAP       no reflection (medium and slow, and model 1)
//   LEVEL_NO_SPECULAR      diffuse light only (slow; model 1 medium and slow)
// No level drops a light: a light added to a room must never darken what it lit.
// Empty for the full techniques and for a name of none of the nine.
const std::vector<std::string>& LevelMacros(const std::string& technique);

} // namespace EffectCompiler
