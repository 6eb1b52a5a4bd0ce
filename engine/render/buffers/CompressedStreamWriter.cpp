// Laying out a compressed stream field by field: the header, N, and the runs through a BitBuffer.
// The runs are walked twice, once to count their bits and once to write them.

#include "render/buffers/CompressedStream.h"

#include "foundation/BitBuffer.h"
#include "foundation/ByteOrder.h"
#include "foundation/FloatBytes.h"

#include <bit>

namespace CompressedStream {

namespace {

// Fields wider than 32 bits exist only in damaged streams; they are written in 32.
uint32_t FieldWidth(uint32_t width)
{
    return width < kMaxWidth ? width : kMaxWidth;
}

template <class Put>
void LayRuns(CompressedStreamForm form, const Header& header, const std::vector<Run>& runs, Put put)
{
    const bool indices = form == CompressedStreamForm::kIndices;
    const int widths = form == CompressedStreamForm::kPositions ? 3 : 2;
    const bool flagged = form != CompressedStreamForm::kTexCoords;
    // A set flag means "repeat" for these; unit vectors read their deltas whatever the flag says.
    const bool flagSkips = form == CompressedStreamForm::kPositions || form == CompressedStreamForm::kBlendWeights;
    for (const Run& run : runs) {
        const uint32_t length = uint32_t(run.mElements.size());
        if (indices) {
            put(run.mWidths[0], 4);
            put(length, 7);
            for (const Element& e : run.mElements) {
                put(e.mFlag, 1);
                put(e.mQ[0], FieldWidth(run.mWidths[0]));
            }
            continue;
        }
        put(run.mbQuantizedScale ? 1 : 0, 1);
        if (run.mbQuantizedScale)
            put(run.mScaleCode, FieldWidth(header.mScaleBits));
        else
            put(std::bit_cast<uint32_t>(run.mScale), 32);
        for (int k = 0; k < widths; ++k)
            put(run.mWidths[k], FieldWidth(header.mWidthBits[k]));
        put(length, FieldWidth(header.mRunLengthBits));
        for (const Element& e : run.mElements) {
            if (flagged)
                put(e.mFlag, 1);
            if (flagged && flagSkips && e.mFlag != 0)
                continue;
            for (int k = 0; k < widths; ++k)
                put(e.mQ[k], FieldWidth(run.mWidths[k]));
        }
    }
}

void WriteHeader(CompressedStreamForm form, const Header& h, uint8_t* p)
{
    if (form == CompressedStreamForm::kIndices) {
        StoreU16LE(p, h.mFirstIndex);
        return;
    }
    const int widths = form == CompressedStreamForm::kPositions ? 3 : 2;
    *p++ = h.mScaleBits;
    for (int k = 0; k < widths; ++k)
        *p++ = h.mWidthBits[k];
    *p++ = h.mRunLengthBits;
    StoreFloatLE(p, h.mMinScale);
    StoreFloatLE(p + 4, h.mMaxScale);
    p += 8;
    for (int k = 0; k < widths; ++k)
        StoreFloatLE(p + 4 * k, h.mFirst[k]);
}

} // namespace

std::vector<uint8_t> Write(CompressedStreamForm form, const Header& header, const std::vector<Run>& runs)
{
    if (int(form) <= 0 || int(form) > int(CompressedStreamForm::kIndices))
        return {};
    uint64_t bits = 0;
    LayRuns(form, header, runs, [&](uint32_t, uint32_t n) { bits += n; });
    const size_t headerBytes = kHeaderBytes[int(form)];
    const uint32_t length = uint32_t((bits + 7) / 8);
    std::vector<uint8_t> out(headerBytes + 4 + length, 0);
    WriteHeader(form, header, out.data());
    StoreU32LE(out.data() + headerBytes, length);
    if (length > 0) {
        BitBuffer writer;
        writer.SetBuffer(out.data() + headerBytes + 4, length);
        LayRuns(form, header, runs, [&](uint32_t value, uint32_t n) { writer.WriteBits(value, n); });
    }
    return out;
}

} // namespace CompressedStream
