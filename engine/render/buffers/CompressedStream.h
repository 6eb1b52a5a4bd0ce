#pragma once
// The compact forms in which a mesh file may store a vertex stream or its indices, in place of
// the raw elements: positions, unit vectors (normals and tangents, as angles against reference
// angles computed from the geometry), texture coordinates, blend weights and indices.
//
// Stored layout of every form: a little-endian header without alignment, a uint32 byte count N
// and N bytes of bit data, read least significant bit first (bit p is bit p mod 32 of little-
// endian 32-bit word p div 32). Element 0 stands in the header; the bit data holds runs: a run
// scale, the widths of the run's delta fields and a run length, then that many elements, each
// the deltas from the element before (some forms with a flag bit).
//
// Decoding refuses, with one line on "Render" naming the form, a stream whose runs would write
// past the target's element count (indices stop decoding there instead), whose fields read past
// the N bytes, or whose widths exceed 32 bits; nothing is then read or written outside the data
// or the target. Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

class MetaStream;

enum class CompressedStreamForm : int32_t {
    kNone = 0,     // a stream that is only ever stored raw
    kPositions,    // three floats an element
    kUnitVectors,  // three floats an element, against reference angles
    kTexCoords,    // two floats an element
    kBlendWeights, // three floats an element, the third 1 - w0 - w1
    kIndices,      // 16-bit values into 16- or 32-bit indices
};

namespace CompressedStream {

// Bytes of the header before N, and the bytes an element takes in a target.
constexpr size_t kHeaderBytes[] = {0, 25, 20, 20, 20, 2};
constexpr int32_t kElementBytes[] = {0, 12, 12, 8, 12, 2};
// The widest field a stream may name.
constexpr uint32_t kMaxWidth = 32;

// "positions", "unit vectors", "texture coordinates", "blend weights", "indices".
const char* FormName(CompressedStreamForm form);

// Elements mStride bytes apart from mpData. As a target, null data decodes nothing (the stream
// is only stepped over); indices take a stride of 2 or 4, the size of each index.
struct ElementView {
    const uint8_t* mpData = nullptr;
    int32_t mCount = 0;
    int32_t mStride = 0;
};
struct Target {
    uint8_t* mpData = nullptr;
    int32_t mCount = 0;
    int32_t mStride = 0;
};

// Azimuth and polar angle of each vertex, in pairs, that unit vectors are coded against.
struct ReferenceAngles {
    const float* mpAngles = nullptr;
    int32_t mCount = 0; // vertices, so 2 * mCount floats
};

// The header fields. Widths are bit counts: mWidthBits the fields that give each component's
// delta width in a run (x y z; azimuth polar; u v; w0 w1), mRunLengthBits the run length field.
struct Header {
    uint8_t mScaleBits = 0;
    uint8_t mWidthBits[3] = {};
    uint8_t mRunLengthBits = 0;
    float mMinScale = 0.0f;
    float mMaxScale = 0.0f;
    float mFirst[3] = {}; // element 0 (angles of unit vectors; w0 w1 of weights)
    uint16_t mFirstIndex = 0;
};

// One element of a run as stored: the flag bit (repeat, mode, or for indices the sign) and the
// delta fields (for indices mQ[0] is the magnitude).
struct Element {
    uint32_t mFlag = 0;
    uint32_t mQ[3] = {};
};

// One run as stored. A quantised scale is a code of the header's mScaleBits bits between its
// minimum and maximum scale; otherwise mScale is stored as a float. Indices have neither; their
// one width is mWidths[0] (0 to 15) and at most 127 elements.
struct Run {
    bool mbQuantizedScale = false;
    uint32_t mScaleCode = 0;
    float mScale = 0.0f;
    uint32_t mWidths[3] = {};
    std::vector<Element> mElements;
};

// The run scale of a code q of bits bits: lo at 0, hi exactly at the largest code, in between
// lo + (hi - lo) q / (2^bits - 1) held inside [lo, hi].
float DequantizeScale(uint32_t q, uint32_t bits, float lo, float hi);
// The delta of a field q of width bits under the run scale s: -s + 2 s q / (2^width - 1), 0 for
// width 0.
float DequantizeDelta(uint32_t q, uint32_t width, float s);

// ---- Decoding ----

// A stream held in memory from data (header first). consumed (may be null) gets the bytes it took.
// where names the data in the console line of a failure.
bool Decode(CompressedStreamForm form, const uint8_t* data, size_t size, const Target& target,
            const ReferenceAngles* references, const char* where, size_t* consumed = nullptr);
// The same from a file being read; the bit data goes through one temporary block.
bool Read(CompressedStreamForm form, MetaStream& stream, const Target& target, const ReferenceAngles* references);

// ---- Writing ----

// Header and runs laid out exactly as given: each run's length field holds its element count,
// and a field is written in the width it is given (a damaged stream for tests is made the same
// way). The bytes of the whole stream, header and N included.
std::vector<uint8_t> Write(CompressedStreamForm form, const Header& header, const std::vector<Run>& runs);

// How closely the encoder keeps each value: a decoded component differs from its source by at
// most half the tolerance. 0 takes the form's own (positions: their largest coordinate range
// / 65536; unit vectors: 1/4096 radian; texture coordinates 1/16384; weights 1/4096).
struct EncodeOptions {
    float mTolerance = 0.0f;
    uint32_t mMaxRunLength = 255; // elements of a vertex run (indices keep to 127)
    uint8_t mScaleBits = 8;
};

// Chooses widths, runs and scales for source's elements and writes them. Unit vectors need the
// reference angles the reader will compute. False, with out empty, when the values cannot be
// stored in the form: a component that is not a finite number, an index above 65535, or two
// indices in a row 32768 apart (modulo 65536); the caller then stores the stream raw.
bool Encode(CompressedStreamForm form, const ElementView& source, const ReferenceAngles* references,
            std::vector<uint8_t>& out, const EncodeOptions& options = {});

} // namespace CompressedStream
