#pragma once
// Lossy packing of a position stream into 256 cells. The positions are sorted into an octree whose
// leaves each hold one cluster of coincident points; the octree is merged back, cheapest inner
// node first, until at most 256 leaves remain; each leaf becomes a cell with its box, and each
// vertex one 32-bit word: cell number in the top byte, then z, y and x quantized to 8 bits inside
// the cell's box. The writing side of meshes uses it; no mesh reader reads it.

#include "foundation/Vector3.h"

#include <cstdint>
#include <vector>

namespace VertexOctree {

constexpr int kMaxCells = 256;
constexpr int kCellBytes = 24;
constexpr int kHeaderBytes = kMaxCells * kCellBytes;  // 6144

// One cell of the packed stream.
struct Cell {
    Vector3 mMin;
    Vector3 mMax;
};

struct Result {
    std::vector<Cell> mCells;       // at most 256, in leaf order
    std::vector<uint32_t> mWords;   // one per position, in vertex order
    // The largest distance between a position and its decoded position, in metres.
    float mDisplacement = 0.0f;
};

// Builds and reduces the octree of the positions and codes every position. Positions that are not
// finite numbers are coded as the origin of their cell's box (they have no place in any box).
Result Pack(const Vector3* positions, int32_t count);

// Quantization of one axis value inside [lo, hi]: 0 when the span is empty.
uint8_t Quantize(float value, float lo, float hi);
float Dequantize(uint8_t code, float lo, float hi);
Vector3 Decode(uint32_t word, const Cell& cell);

// The packed stream's bytes: 256 cell records (zeros past the last cell), then the words.
std::vector<uint8_t> Serialize(const Result& result);
// Decodes a packed stream of count vertices; false when the bytes are too few for them.
bool Unpack(const uint8_t* data, int64_t size, int32_t count, std::vector<Vector3>& positions);

}  // namespace VertexOctree
