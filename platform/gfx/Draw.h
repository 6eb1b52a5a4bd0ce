#pragma once
// What a draw reads and how the device checks it before anything is read. Two ways to feed
// vertices: the streams bound with SetStreamSource, or memory handed to DrawPrimitiveUP. A
// flexible vertex format (SetFVF) describes one interleaved vertex in stream 0 or in memory;
// with none set, a stream draw reads one attribute per stream as the fixed programs bind them
// (position in stream 0, texture coordinates 0 in stream 1 and 1 in stream 5), and the vertex
// colour is opaque white.

#include "gfx/Buffer.h"
#include "gfx/Result.h"

#include <cstdint>
#include <string>

namespace gfx {

enum class PrimitiveType : uint32_t {
    kPointList = 1,
    kLineList,
    kLineStrip,
    kTriangleList,
    kTriangleStrip,
    kTriangleFan,
};

namespace Fvf {
enum : uint32_t { kXyz = 0x002, kDiffuse = 0x040, kTex1 = 0x100 };
// The two vertices drawn from memory: position and colour (16 bytes), and position, colour and
// one pair of texture coordinates (24 bytes).
constexpr uint32_t kPositionColour = kXyz | kDiffuse;
constexpr uint32_t kPositionColourTex1 = kXyz | kDiffuse | kTex1;
} // namespace Fvf

// A flexible vertex format this layer draws: 0 (none), kXyz with any of kDiffuse and kTex1.
bool IsKnownFvf(uint32_t fvf);
// Bytes of one vertex of a known format; 0 for none.
uint32_t FvfStride(uint32_t fvf);

// The largest number of vertices one draw may make.
constexpr uint32_t kMaxDrawVertices = 1u << 24;
// Vertices that primitiveCount primitives of a type use; 0 for a count of 0, an unknown type or
// more than kMaxDrawVertices.
uint32_t VerticesForPrimitives(PrimitiveType type, uint32_t primitiveCount);
const char* PrimitiveTypeName(PrimitiveType type);

// Where each vertex attribute of a draw comes from.
struct VertexAttribute {
    bool mbPresent = false;
    uint32_t mStream = 0;     // stream, or 0 for memory
    uint32_t mOffset = 0;     // bytes from the vertex's start
    uint32_t mComponents = 0; // floats, or the 4 bytes of a packed colour
    bool mbPackedColour = false; // blue, green, red, alpha bytes (a D3DCOLOR word)
    uint32_t Bytes() const { return mbPackedColour ? 4 : mComponents * 4; }
};

// The fixed stage reads kCount attributes; a bound vertex program reads its inputs by the
// locations of VertexElementLocation (VertexProgram.h) from the bound declaration instead.
struct VertexLayout {
    enum { kPosition, kColour, kTexCoord0, kTexCoord1, kCount };
    static constexpr uint32_t kMaxAttributes = 10;
    VertexAttribute mAttributes[kMaxAttributes];
    uint32_t mAttributeCount = kCount;
    bool mbProgramInputs = false;
    uint32_t mStrides[kMaxStreams] = {}; // per stream; [0] for memory
    uint32_t mUsedStreams = 0;            // bit per stream read
};

// The layout of a vertex in memory of this format.
VertexLayout LayoutForMemory(uint32_t fvf);

} // namespace gfx
