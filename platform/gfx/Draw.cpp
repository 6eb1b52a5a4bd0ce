/*
 * Turns a draw request into a vertex count and a VertexLayout, and refuses it if the bound buffers
 * cannot supply it. CheckDraw and CheckIndexedDraw first count vertices, then let
 * ResolveStreamLayout choose the attributes from the bound program, format or streams, and last
 * let CheckStreamRange compare the reach of the draw with each buffer's length. CheckMemoryDraw
 * takes the shorter path for vertices passed by pointer. The device methods here leave a reason in
 * mLastError when they refuse.
 */
#include "gfx/Draw.h"

#include "gfx/Device.h"

#include <algorithm>

namespace gfx {

bool IsKnownFvf(uint32_t fvf)
{
    // Any format other than 0 must include a position, so 0x142 (position, colour, texture) is
    // known while 0x040 (colour alone) is not.
    return fvf == 0 || ((fvf & ~(Fvf::kXyz | Fvf::kDiffuse | Fvf::kTex1)) == 0 && (fvf & Fvf::kXyz) != 0);
}

uint32_t FvfStride(uint32_t fvf)
{
    if (fvf == 0 || !IsKnownFvf(fvf))
        return 0;
    // Three position floats take 12 bytes, the packed colour 4 and a texture pair 8, so 0x142
    // gives 24 and 0x102 gives 20.
    return 12 + ((fvf & Fvf::kDiffuse) ? 4 : 0) + ((fvf & Fvf::kTex1) ? 8 : 0);
}

uint32_t VerticesForPrimitives(PrimitiveType type, uint32_t primitiveCount)
{
    // No type uses fewer vertices than primitives, so a count above the limit can be refused
    // before the type is looked at.
    if (primitiveCount == 0 || primitiveCount > kMaxDrawVertices)
        return 0;
    uint64_t count = 0;
    switch (type) {
    case PrimitiveType::kPointList: count = primitiveCount; break;
    case PrimitiveType::kLineList: count = uint64_t(primitiveCount) * 2; break;
    case PrimitiveType::kLineStrip: count = uint64_t(primitiveCount) + 1; break;
    case PrimitiveType::kTriangleList: count = uint64_t(primitiveCount) * 3; break;
    case PrimitiveType::kTriangleStrip:
    // Each triangle after the first adds one vertex: 4 triangles need 6 vertices, against 12 as a
    // list.
    case PrimitiveType::kTriangleFan: count = uint64_t(primitiveCount) + 2; break;
    default: return 0;
    }
    // For a triangle list 5592405 primitives make 16777215 vertices and pass; one more makes
    // 16777218, above 1 << 24, and gives 0, which callers treat as a refusal.
    return count <= kMaxDrawVertices ? uint32_t(count) : 0;
}

const char* PrimitiveTypeName(PrimitiveType type)
{
    switch (type) {
    case PrimitiveType::kPointList: return "point list";
    case PrimitiveType::kLineList: return "line list";
    case PrimitiveType::kLineStrip: return "line strip";
    case PrimitiveType::kTriangleList: return "triangle list";
    case PrimitiveType::kTriangleStrip: return "triangle strip";
    case PrimitiveType::kTriangleFan: return "triangle fan";
    }
    // Reached when the value is none of the enumerators, which a cast integer can be.
    return "?";
}

namespace {

// Lays out position, then colour, then texture coordinates, packed without gaps. Texture
// coordinates start at byte 16 after a colour and at byte 12 without one. The format is not
// checked here, so it must be known and not 0.
void LayoutInterleaved(uint32_t fvf, uint32_t stream, VertexLayout& layout)
{
    uint32_t offset = 0;
    layout.mAttributes[VertexLayout::kPosition] = {true, stream, 0, 3};
    offset = 12;
    if (fvf & Fvf::kDiffuse) {
        layout.mAttributes[VertexLayout::kColour] = {true, stream, offset, 4, true};
        offset += 4;
    }
    if (fvf & Fvf::kTex1)
        layout.mAttributes[VertexLayout::kTexCoord0] = {true, stream, offset, 2};
    layout.mStrides[stream] = FvfStride(fvf);
    // Assigned rather than or-ed: an interleaved vertex reads this one stream only.
    layout.mUsedStreams = 1u << stream;
}

} // namespace

// Memory is described as stream 0, with the packed stride of the format. CheckMemoryDraw accepts
// wider strides, so the stride of the draw itself can differ from this one.
VertexLayout LayoutForMemory(uint32_t fvf)
{
    VertexLayout layout;
    LayoutInterleaved(fvf, 0, layout);
    return layout;
}

Result Device::SetFVF(uint32_t fvf)
{
    // A refused format leaves the previous mFvf in force.
    if (!IsKnownFvf(fvf)) {
        mLastError = "the vertex format " + std::to_string(fvf) + " is not drawn by this device";
        return Result::kInvalidCall;
    }
    mFvf = fvf;
    return Result::kOk;
}

// Sources are tried in order: program inputs from the declaration, then the flexible format, then
// the fixed streams. With a program bound, mFvf is not consulted. The layout is filled in as it
// goes, so it is usable only when kOk comes back.
Result Device::ResolveStreamLayout(VertexLayout& layout)
{
    layout = VertexLayout();
    if (mpVertexShader != nullptr || DrawsDeclarationInputs()) {
        // A vertex program (or an effect pass) reads what its declaration lists; an element whose stream holds no
        // buffer reads the input's default.
        if (mpVertexDeclaration == nullptr) {
            mLastError = "a vertex program draws only with a vertex declaration";
            return Result::kInvalidCall;
        }
        layout.mAttributeCount = VertexLayout::kMaxAttributes;
        layout.mbProgramInputs = true;
        for (const VertexElement& element : mpVertexDeclaration->GetElements()) {
            const uint32_t location = VertexElementLocation(element);
            const StreamSource& source = mStreams[element.mStream];
            // Skipped before the type is examined, so an element of an undrawable type on an empty
            // stream does not refuse the draw.
            if (location >= VertexLayout::kMaxAttributes || source.mpBuffer == nullptr)
                continue;
            // The component count starts at 0 and is set only for float types, as the type's
            // number plus one. A packed colour leaves it at 0, since Bytes answers 4 from the
            // flag.
            VertexAttribute attribute{true, element.mStream, element.mOffset, 0, false};
            if (element.mType == DeclType::kColor)
                attribute.mbPackedColour = true;
            else if (uint32_t(element.mType) <= uint32_t(DeclType::kFloat4))
                attribute.mComponents = uint32_t(element.mType) + 1;
            else {
                mLastError = "vertex element types other than floats and colours are not drawn";
                return Result::kInvalidCall;
            }
            layout.mAttributes[location] = attribute;
            layout.mStrides[element.mStream] = source.mStride;
            layout.mUsedStreams |= 1u << element.mStream;
        }
    } else if (mFvf != 0) {
        LayoutInterleaved(mFvf, 0, layout);
        // A position and colour format needs 16 bytes: a stride of 12 is refused, while 32 passes
        // and the other 16 bytes are stepped over.
        if (mStreams[0].mStride < layout.mStrides[0]) {
            mLastError = "stream 0 is narrower than the vertex format";
            return Result::kInvalidCall;
        }
        // Replaces the packed stride set by LayoutInterleaved with the real distance between
        // vertices in the buffer.
        layout.mStrides[0] = mStreams[0].mStride;
    } else {
        // One attribute per stream at offset 0, as many floats as the stride holds.
        const struct {
            int mAttribute;
            uint32_t mStream;
            uint32_t mMaxComponents;
        } fixed[] = {{VertexLayout::kPosition, 0, 3}, {VertexLayout::kTexCoord0, 1, 2}, {VertexLayout::kTexCoord1, 5, 2}};
        for (const auto& f : fixed) {
            const StreamSource& source = mStreams[f.mStream];
            if (source.mpBuffer == nullptr)
                continue;
            // In stream 0 a stride of 8 gives 2 floats and a stride of 24 is capped at 3. A stride
            // under 4 gives 0, and the stream is skipped.
            const uint32_t components = std::min(source.mStride / 4, f.mMaxComponents);
            if (components == 0)
                continue;
            layout.mAttributes[f.mAttribute] = {true, f.mStream, 0, components};
            layout.mStrides[f.mStream] = source.mStride;
            layout.mUsedStreams |= 1u << f.mStream;
        }
    }
    // Shared by all three branches. The flexible format marks stream 0 as used without looking at
    // its buffer, so this test is what lets CheckStreamRange dereference it.
    if (!layout.mAttributes[VertexLayout::kPosition].mbPresent || mStreams[0].mpBuffer == nullptr) {
        mLastError = "no positions are bound in stream 0";
        return Result::kInvalidCall;
    }
    return Result::kOk;
}

// vertexCount must be at least 1, because the last vertex is found by subtracting 1. Every stream
// marked used must have a buffer, as ResolveStreamLayout ensures.
Result Device::CheckStreamRange(const VertexLayout& layout, uint64_t firstVertex, uint64_t vertexCount)
{
    for (uint32_t stream = 0; stream < kMaxStreams; ++stream) {
        if (!(layout.mUsedStreams & (1u << stream)))
            continue;
        const StreamSource& source = mStreams[stream];
        // The widest attribute read from this stream ends its vertex.
        uint64_t width = 0;
        for (const VertexAttribute& a : layout.mAttributes)
            if (a.mbPresent && a.mStream == stream)
                width = std::max<uint64_t>(width, a.mOffset + a.Bytes());
        // The last vertex needs only the bytes read from it, not a whole stride: 3 vertices with
        // stride 32 and width 24 at offset 0 end at 2 * 32 + 24 = 88, not 96. The arithmetic is
        // 64-bit so large starts and strides do not wrap at 32 bits.
        const uint64_t end = source.mOffset + (firstVertex + vertexCount - 1) * uint64_t(source.mStride) + width;
        if (end > source.mpBuffer->GetLength()) {
            mLastError = "the draw reads past the end of stream " + std::to_string(stream);
            return Result::kInvalidCall;
        }
    }
    return Result::kOk;
}

Result Device::CheckDraw(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount, VertexLayout& layout,
                         uint32_t& vertexCount)
{
    vertexCount = VerticesForPrimitives(type, primitiveCount);
    if (vertexCount == 0) {
        mLastError = "a draw of " + std::to_string(primitiveCount) + " primitives of type " +
                     std::to_string(uint32_t(type)) + " is refused";
        return Result::kInvalidCall;
    }
    const Result result = ResolveStreamLayout(layout);
    if (result != Result::kOk)
        return result;
    // Needs the nonzero count and the resolved layout from the steps above, so the order matters.
    return CheckStreamRange(layout, startVertex, vertexCount);
}

// Finds the lowest and highest vertex the indices name, then has CheckStreamRange test that span.
// This costs a pass over all the indices on each call that gets that far.
Result Device::CheckIndexedDraw(PrimitiveType type, int32_t baseVertex, uint32_t startIndex, uint32_t primitiveCount,
                                VertexLayout& layout, uint32_t& indexCount)
{
    indexCount = VerticesForPrimitives(type, primitiveCount);
    if (indexCount == 0) {
        mLastError = "a draw of " + std::to_string(primitiveCount) + " primitives of type " +
                     std::to_string(uint32_t(type)) + " is refused";
        return Result::kInvalidCall;
    }
    if (mpIndices == nullptr) {
        mLastError = "no indices are bound";
        return Result::kInvalidCall;
    }
    Result result = ResolveStreamLayout(layout);
    if (result != Result::kOk)
        return result;
    const bool wide = mpIndices->GetFormat() == Format::kIndex32;
    const uint64_t size = wide ? 4 : 2;
    // Widened before adding, so a large startIndex cannot wrap. Starting at 6 with 36 two-byte
    // indices needs 84 bytes. This has to pass before the loop below reads the data.
    if ((uint64_t(startIndex) + indexCount) * size > mpIndices->GetLength()) {
        mLastError = "the draw reads past the end of the indices";
        return Result::kInvalidCall;
    }
    // Every index is checked: the streams are only as long as their buffers.
    int64_t lowest = INT64_MAX, highest = INT64_MIN;
    const uint8_t* bytes = mpIndices->GetData() + startIndex * size;
    for (uint32_t i = 0; i < indexCount; ++i) {
        // Indices are put together byte by byte, lowest byte first, so the result does not depend
        // on the host's byte order or on alignment.
        int64_t index = wide ? int64_t(uint32_t(bytes[i * 4] | bytes[i * 4 + 1] << 8 | bytes[i * 4 + 2] << 16 |
                                                uint32_t(bytes[i * 4 + 3]) << 24))
                             : int64_t(bytes[i * 2] | bytes[i * 2 + 1] << 8);
        // Signed 64-bit, since baseVertex may be negative: index 5 with base -10 gives -5, which
        // is refused below instead of wrapping to a huge vertex number.
        index += baseVertex;
        lowest = std::min(lowest, index);
        highest = std::max(highest, index);
    }
    if (lowest < 0) {
        mLastError = "an index of the draw lies before the first vertex";
        return Result::kInvalidCall;
    }
    // Both ends count: lowest 4 and highest 9 make 6 vertices, and the range check lands on vertex
    // 9 as the last one read.
    return CheckStreamRange(layout, uint64_t(lowest), uint64_t(highest - lowest + 1));
}

// The length of the memory is not passed in, so it cannot be checked: data must hold vertexCount
// vertices spaced stride bytes apart.
Result Device::CheckMemoryDraw(PrimitiveType type, uint32_t primitiveCount, const void* data, uint32_t stride,
                               uint32_t& vertexCount)
{
    vertexCount = VerticesForPrimitives(type, primitiveCount);
    if (vertexCount == 0 || data == nullptr) {
        mLastError = "a draw of " + std::to_string(primitiveCount) + " primitives from memory is refused";
        return Result::kInvalidCall;
    }
    // Memory draws have no fallback to fixed streams, so a format must be set. A 24-byte format
    // accepts a stride of 24 or more.
    if (mFvf == 0 || stride < FvfStride(mFvf)) {
        mLastError = "a draw from memory needs a vertex format no wider than its stride";
        return Result::kInvalidCall;
    }
    return Result::kOk;
}

} // namespace gfx
