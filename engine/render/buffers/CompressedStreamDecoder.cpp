// Decoding the compressed stream forms into a target's elements. Fields come through a BitBuffer
// over the N bytes, which reads 0 and marks an error past their end; each run is checked against
// the target's count before it is decoded and the error mark after, so a damaged stream stops at
// the run where it goes wrong without touching memory outside the data or the target.

#include "render/buffers/CompressedStream.h"

#include "foundation/BitBuffer.h"
#include "foundation/ByteOrder.h"
#include "foundation/ConsoleLine.h"
#include "foundation/FloatBytes.h"
#include "foundation/Spherical.h"
#include "meta/MetaStream.h"
#include "meta/ScratchBuffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace CompressedStream {

namespace {

// One past the last form, which relies on kIndices having the largest value in the enum. A form
// added after it would be refused by IsForm until this is changed.
constexpr int kFormCount = int(CompressedStreamForm::kIndices) + 1;

// Has to pass before a form is used as an index into kHeaderBytes. Zero and negative values fail
// as well as those past kIndices.
bool IsForm(CompressedStreamForm form)
{
    return int(form) > 0 && int(form) < kFormCount;
}

// The largest value that fits in the given number of bits: 5 gives 31. Shifting a 32-bit value by
// 32 is undefined in C++, hence the separate case.
uint32_t LowMask(uint32_t bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

// One line naming the form and the data, the rest formatted as printf does; false.
bool Report(CompressedStreamForm form, const char* where, const char* format, va_list arguments)
{
    // vsnprintf cuts a longer message to 255 characters and the terminator, so a long text loses
    // its end instead of overrunning the array.
    char what[256];
    std::vsnprintf(what, sizeof what, format, arguments);
    ConsoleLine(0, "Render") << "Compressed " << FormName(form) << " of \"" << (where ? where : "") << "\": " << what;
    return false;
}

// Reports for the free functions, which fail before a decoder exists. The attribute has the
// compiler check the arguments against the format, which it could not do through the va_list of
// Report.
__attribute__((format(printf, 3, 4))) bool FailRead(CompressedStreamForm form, const char* where,
                                                    const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Report(form, where, format, arguments);
    va_end(arguments);
    return false;
}

// Decodes one block: Decode picks a routine by form, which stores the first element from the
// header and then goes on run by run. The routines share mBits and mWritten, which move only
// forward, so an instance serves for one decoding. The header is held by reference and the
// reference angles and the name by pointer, so all of them must outlive the object.
class StreamDecoder {
public:
    StreamDecoder(CompressedStreamForm form, const Header& header, const uint8_t* bits, uint32_t size,
                  const Target& target, const ReferenceAngles* references, const char* where)
        : mForm(form), mHeader(header), mTarget(target), mpReferences(references), mpWhere(where)
    {
        // Only read through, never written.
        mBits.SetBuffer(const_cast<uint8_t*>(bits), size);
    }

    bool Decode();

private:
    bool Fail(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    bool ReadScale(float& scale);
    // The run's header after its scale: widths fields and the length. False (reported) when it
    // is cut short, names a width above 32 or more elements than are left.
    bool ReadRunHeader(int widths, uint32_t* width, uint32_t& length);
    bool CheckRunRead();
    // The product is taken in size_t because index times stride can pass the range of int32_t: 200
    // million elements of 12 bytes already do.
    uint8_t* ElementAt(int32_t i) const { return mTarget.mpData + size_t(i) * size_t(mTarget.mStride); }
    // Writes count little-endian floats at the start of element i and leaves the rest of its
    // stride untouched, so data interleaved with the elements survives.
    void Store(int32_t i, const float* values, int count) const
    {
        uint8_t* out = ElementAt(i);
        for (int k = 0; k < count; ++k)
            StoreFloatLE(out + 4 * k, values[k]);
    }

    // Runs until the target is full: widths delta-width fields a run, and element(scale, widths)
    // decoding and storing each element (false, reported, stops it).
    template <class Element>
    bool DecodeRuns(int widths, Element element);
    bool DecodePositions();
    bool DecodeUnitVectors();
    bool DecodeTexCoords();
    bool DecodeBlendWeights();
    bool DecodeIndices();

    CompressedStreamForm mForm;
    const Header& mHeader;
    Target mTarget;
    const ReferenceAngles* mpReferences;
    const char* mpWhere;
    BitBuffer mBits;
    // Elements stored so far, and so also the index of the next one. The length check of each run
    // and the lookup of reference angles both depend on it being exact.
    int32_t mWritten = 0;
};

bool StreamDecoder::Fail(const char* format, ...) const
{
    va_list arguments;
    va_start(arguments, format);
    Report(mForm, mpWhere, format, arguments);
    va_end(arguments);
    return false;
}

// One flag bit picks the coding: set, a code spread between the header's least and greatest scale;
// clear, a whole float. The result is true even past the end of the data, because ReadRunHeader
// tests the error mark right after.
bool StreamDecoder::ReadScale(float& scale)
{
    if (mBits.ReadBits(1) != 0)
        scale = DequantizeScale(mBits.ReadBits(mHeader.mScaleBits), mHeader.mScaleBits, mHeader.mMinScale,
                                mHeader.mMaxScale);
    else
        scale = mBits.ReadFloat();
    return true;
}

bool StreamDecoder::ReadRunHeader(int widths, uint32_t* width, uint32_t& length)
{
    for (int k = 0; k < widths; ++k)
        width[k] = mBits.ReadBits(mHeader.mWidthBits[k]);
    length = mBits.ReadBits(mHeader.mRunLengthBits);
    // Tested before the values are looked at: fields past the end read as 0 and would pass both
    // checks below.
    if (mBits.HasError())
        return Fail("the bit data ends inside the header of the run at element %d", mWritten);
    for (int k = 0; k < widths; ++k) {
        if (width[k] > kMaxWidth)
            return Fail("the run at element %d has deltas of %u bits, more than 32", mWritten, width[k]);
    }
    // mWritten is below the count here, so the difference is positive and the cast keeps its
    // value. A length of 0 passes: such a run stores nothing but has used at least one bit, so a
    // stream of empty runs still reaches its end.
    if (length > uint32_t(mTarget.mCount - mWritten))
        return Fail("the run at element %d holds %u elements, %d are left", mWritten, length,
                    mTarget.mCount - mWritten);
    return true;
}

// Called once after a whole run, not for each element. Elements read past the end have then been
// stored from zero bits, but inside the target, since the length was checked first.
bool StreamDecoder::CheckRunRead()
{
    return mBits.HasError() ? Fail("the bit data ends inside the run before element %d", mWritten) : true;
}

bool StreamDecoder::Decode()
{
    // These widths come from the data and are later used as bit counts, so they are bounded before
    // the first read. The index form has fixed field sizes and skips this.
    if (mForm != CompressedStreamForm::kIndices) {
        const uint8_t widths[] = {mHeader.mScaleBits, mHeader.mWidthBits[0], mHeader.mWidthBits[1],
                                  mHeader.mWidthBits[2], mHeader.mRunLengthBits};
        for (uint8_t width : widths) {
            if (width > kMaxWidth)
                return Fail("the header names fields of %u bits, more than 32", unsigned(width));
        }
    }
    // An absent or empty target counts as success. It is tested after the widths, so a bad header
    // is reported even when no elements are wanted.
    if (mTarget.mpData == nullptr || mTarget.mCount <= 0)
        return true;
    const int32_t needed = kElementBytes[int(mForm)];
    // For indices the stride also picks the stored type, so it must be exactly 2 or 4. The other
    // forms take any stride with room for the element.
    const bool badStride = mForm == CompressedStreamForm::kIndices ? (mTarget.mStride != 2 && mTarget.mStride != 4)
                                                                   : mTarget.mStride < needed;
    if (badStride)
        return Fail("elements of %d bytes cannot hold them", mTarget.mStride);
    switch (mForm) {
    case CompressedStreamForm::kPositions: return DecodePositions();
    case CompressedStreamForm::kUnitVectors: return DecodeUnitVectors();
    case CompressedStreamForm::kTexCoords: return DecodeTexCoords();
    case CompressedStreamForm::kBlendWeights: return DecodeBlendWeights();
    case CompressedStreamForm::kIndices: return DecodeIndices();
    case CompressedStreamForm::kNone: break;
    }
    return false;
}

// The callback must store exactly one element and advance mWritten by one, or the length check in
// ReadRunHeader no longer bounds the writes. Scale and widths are read once and hold for the whole
// run. The array has three places because no form asks for more widths.
template <class Element>
bool StreamDecoder::DecodeRuns(int widths, Element element)
{
    while (mWritten < mTarget.mCount) {
        float s = 0.0f;
        uint32_t w[3] = {}, n = 0;
        if (!ReadScale(s) || !ReadRunHeader(widths, w, n))
            return false;
        for (uint32_t e = 0; e < n; ++e) {
            if (!element(s, w))
                return false;
        }
        if (!CheckRunRead())
            return false;
    }
    return true;
}

bool StreamDecoder::DecodePositions()
{
    // The last decoded position, kept across runs. The first one comes whole from the header and
    // has no bits in the stream, so the runs begin at element 1.
    float p[3] = {mHeader.mFirst[0], mHeader.mFirst[1], mHeader.mFirst[2]};
    Store(mWritten++, p, 3);
    return DecodeRuns(3, [&](float s, const uint32_t* w) {
        // A set flag repeats the position before: no delta fields follow it and p is stored again
        // unchanged.
        if (mBits.ReadBits(1) == 0) {
            for (int k = 0; k < 3; ++k)
                p[k] += DequantizeDelta(mBits.ReadBits(w[k]), w[k], s);
        }
        Store(mWritten++, p, 3);
        return true;
    });
}

bool StreamDecoder::DecodeUnitVectors()
{
    // Deltas apply to the two angles, which are the running state; the vector is derived from them
    // at each store and not read back.
    float azimuth = mHeader.mFirst[0], polar = mHeader.mFirst[1];
    auto store = [&] {
        const Vector3 v = SphericalToVector3(azimuth, polar);
        const float values[3] = {v.x, v.y, v.z};
        Store(mWritten++, values, 3);
    };
    store();
    // Missing references become a count of 0, so one test in the callback covers both an absent
    // table and one that is too short.
    const int32_t referenceCount = mpReferences && mpReferences->mpAngles ? mpReferences->mCount : 0;
    return DecodeRuns(2, [&](float s, const uint32_t* w) {
        // Both delta fields follow whichever way the flag is set, so they are read before the
        // branch. Set, they add to the angles of the element before; clear, to the reference
        // angles of the same vertex, and the result becomes the base for the next element.
        const bool relative = mBits.ReadBits(1) != 0;
        const float da = DequantizeDelta(mBits.ReadBits(w[0]), w[0], s);
        const float db = DequantizeDelta(mBits.ReadBits(w[1]), w[1], s);
        if (relative) {
            azimuth += da;
            polar += db;
        } else {
            if (mWritten >= referenceCount)
                return Fail("element %d is coded against its vertex's reference angles, which %d vertices have",
                            mWritten, referenceCount);
            azimuth = mpReferences->mpAngles[2 * size_t(mWritten)] + da;
            polar = mpReferences->mpAngles[2 * size_t(mWritten) + 1] + db;
        }
        store();
        return true;
    });
}

bool StreamDecoder::DecodeTexCoords()
{
    // This form has no flag: each element takes w[0] + w[1] bits, even when it repeats the one
    // before.
    float uv[2] = {mHeader.mFirst[0], mHeader.mFirst[1]};
    Store(mWritten++, uv, 2);
    return DecodeRuns(2, [&](float s, const uint32_t* w) {
        uv[0] += DequantizeDelta(mBits.ReadBits(w[0]), w[0], s);
        uv[1] += DequantizeDelta(mBits.ReadBits(w[1]), w[1], s);
        Store(mWritten++, uv, 2);
        return true;
    });
}

bool StreamDecoder::DecodeBlendWeights()
{
    float weights[3] = {mHeader.mFirst[0], mHeader.mFirst[1], 0.0f};
    // The third weight is not in the stream but is what the first two leave of 1: 0.5 and 0.3 give
    // about 0.2. It has to be worked out again after each delta.
    weights[2] = 1.0f - weights[0] - weights[1];
    Store(mWritten++, weights, 3);
    return DecodeRuns(2, [&](float s, const uint32_t* w) {
        if (mBits.ReadBits(1) == 0) {
            weights[0] += DequantizeDelta(mBits.ReadBits(w[0]), w[0], s);
            weights[1] += DequantizeDelta(mBits.ReadBits(w[1]), w[1], s);
            weights[2] = 1.0f - weights[0] - weights[1];
        }
        Store(mWritten++, weights, 3);
        return true;
    });
}

// A signed step from a sign-and-magnitude field (sign in the lowest bit), without a branch.
inline uint32_t IndexStep(uint64_t field)
{
    // With a sign of 0 the magnitude passes through; with all ones, the xor and the subtraction
    // negate it. Field 7 has magnitude 3 and the sign bit set, and gives 0xFFFFFFFD, which is -3
    // modulo 2^32.
    const uint32_t magnitude = uint32_t(field >> 1);
    const uint32_t sign = 0u - uint32_t(field & 1);
    return (magnitude ^ sign) - sign;
}

template <class Index>
void StoreIndex(uint8_t* out, uint32_t running)
{
    // The mask makes a sum below 0 or above 65535 wrap to 16 bits in a 32-bit target too:
    // 0xFFFFFFFF is stored as 65535. The memcpy allows an unaligned out.
    const Index value = Index(running & 0xFFFFu);
    std::memcpy(out, &value, sizeof value);
}

#if defined(__SSE2__)
// Eight raw fields of k bits (sign in the lowest bit) from bit pos, in eight 16-bit lanes. Up to
// 14 bits, each half of the register takes four fields from one 64-bit load and moves them into
// their lanes with masks and shifts; wider ones are gathered one by one.
template <uint32_t k>
__m128i GatherEightFields(const uint8_t* bits, uint64_t pos)
{
    constexpr uint64_t kMask = (uint64_t(1) << k) - 1;
    if constexpr (k <= 14) {
        // Field i of a half starts at bit i * k and belongs at bit i * 16, so it moves up by i *
        // (16 - k). With k = 5, field 2 moves from bit 10 by 22 to bit 32.
        constexpr int kSpread = int(16 - k);
        // Four fields of 14 bits take 56 bits and the offset in the first byte at most 7 more, 63
        // in all, which one load holds. At 15 bits it could be 67, hence the limit.
        const uint64_t low = LoadU64LE(bits + (pos >> 3)) >> (pos & 7);
        const uint64_t high = LoadU64LE(bits + ((pos + 4 * k) >> 3)) >> ((pos + 4 * k) & 7);
        const __m128i w = _mm_set_epi64x(int64_t(high), int64_t(low));
        const __m128i lane0 = _mm_and_si128(w, _mm_set1_epi64x(int64_t(kMask)));
        const __m128i lane1 = _mm_and_si128(_mm_slli_epi64(w, kSpread), _mm_set1_epi64x(int64_t(kMask << 16)));
        const __m128i lane2 = _mm_and_si128(_mm_slli_epi64(w, 2 * kSpread), _mm_set1_epi64x(int64_t(kMask << 32)));
        const __m128i lane3 = _mm_and_si128(_mm_slli_epi64(w, 3 * kSpread), _mm_set1_epi64x(int64_t(kMask << 48)));
        return _mm_or_si128(_mm_or_si128(lane0, lane1), _mm_or_si128(lane2, lane3));
    } else {
        alignas(16) uint16_t fields[8];
        for (uint32_t i = 0; i < 8; ++i, pos += k)
            fields[i] = uint16_t((LoadU64LE(bits + (pos >> 3)) >> (pos & 7)) & kMask);
        return _mm_load_si128(reinterpret_cast<const __m128i*>(fields));
    }
}
#endif

// The items of one run that lies at least eight bytes before the end of the bit data, with the
// field width a constant of each instance. Only the low 16 bits of a sum are ever stored, so
// eight at a time are summed in 16-bit lanes where the processor has them.
template <class Index, uint32_t kWidth>
uint32_t DecodeIndexRun(const uint8_t* bits, uint64_t pos, uint32_t count, uint32_t running, uint8_t* out)
{
    constexpr uint32_t k = kWidth + 1;
    constexpr uint64_t kMask = (uint64_t(1) << k) - 1;
    uint32_t e = 0;
#if defined(__SSE2__)
    if (count >= 8) {
        const __m128i one = _mm_set1_epi16(1), zero = _mm_setzero_si128();
        __m128i carry = _mm_set1_epi16(int16_t(running & 0xFFFFu));
        for (; e + 8 <= count; e += 8, pos += 8 * k, out += 8 * sizeof(Index)) {
            const __m128i f = GatherEightFields<k>(bits, pos);
            // Each lane becomes 0 or -1 from its sign bit, and the next line negates with it in
            // the way IndexStep does.
            const __m128i negative = _mm_sub_epi16(zero, _mm_and_si128(f, one));
            __m128i x = _mm_sub_epi16(_mm_xor_si128(_mm_srli_epi16(f, 1), negative), negative);
            // A prefix sum: after shifts by one, two and four lanes, each lane holds the sum of
            // its own step and all those before it. Steps 1, 1, 1, 1 become 1, 2, 2, 2 and then 1,
            // 2, 3, 4. The carry adds the index before the group.
            x = _mm_add_epi16(x, _mm_slli_si128(x, 2));
            x = _mm_add_epi16(x, _mm_slli_si128(x, 4));
            x = _mm_add_epi16(x, _mm_slli_si128(x, 8));
            x = _mm_add_epi16(x, carry);
            if constexpr (sizeof(Index) == 2) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
            } else {
                // Interleaving with zero widens the lanes as unsigned, so 0xFFFF becomes 65535 and
                // not -1.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(x, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(x, zero));
            }
            // Copies lane 7, the last index of this group, into all eight lanes as the base of the
            // next.
            carry = _mm_shuffle_epi32(_mm_shufflehi_epi16(x, 0xFF), 0xFF);
        }
        running = uint32_t(_mm_cvtsi128_si32(carry)) & 0xFFFFu;
    }
#endif
    // Takes the up to seven items left over from the groups of eight, or the whole run where there
    // were no groups.
    for (; e < count; ++e, pos += k, out += sizeof(Index)) {
        running += IndexStep((LoadU64LE(bits + (pos >> 3)) >> (pos & 7)) & kMask);
        StoreIndex<Index>(out, running);
    }
    return running;
}

// Turns a width known only at run time into a template argument through a table of instances. The
// position in the sequence is the width, so it must count from 0 to 15 without gaps.
template <class Index, uint32_t... kWidths>
uint32_t DecodeIndexRunOfWidth(uint32_t width, const uint8_t* bits, uint64_t pos, uint32_t count, uint32_t running,
                               uint8_t* out, std::integer_sequence<uint32_t, kWidths...>)
{
    using Decoder = uint32_t (*)(const uint8_t*, uint64_t, uint32_t, uint32_t, uint8_t*);
    static constexpr Decoder kDecoders[] = {&DecodeIndexRun<Index, kWidths>...};
    return kDecoders[width & 15](bits, pos, count, running, out);
}

bool StreamDecoder::DecodeIndices()
{
    // Kept unsigned so that any sum wraps; only the low 16 bits are ever stored.
    uint32_t running = mHeader.mFirstIndex;
    const bool wide = mTarget.mStride == 4;
    auto store = [&] {
        uint8_t* out = ElementAt(mWritten++);
        wide ? StoreIndex<uint32_t>(out, running) : StoreIndex<uint16_t>(out, running);
    };
    store();
    while (mWritten < mTarget.mCount) {
        const uint32_t width = mBits.ReadBits(4);
        uint32_t n = mBits.ReadBits(7);
        if (mBits.HasError())
            return Fail("the bit data ends inside the header of the run at index %d", mWritten);
        // A run longer than the indices left ends the decoding with them.
        n = n < uint32_t(mTarget.mCount - mWritten) ? n : uint32_t(mTarget.mCount - mWritten);
        const uint64_t pos = mBits.GetBitPosition();
        const uint64_t end = pos + uint64_t(n) * (width + 1);
        // The fast path loads eight bytes from the byte where a field starts, and no field starts
        // after end. With end = 100 that byte is 12, so the data must hold at least 20 bytes.
        if ((end >> 3) + 8 <= mBits.GetSize()) {
            uint8_t* out = ElementAt(mWritten);
            const auto widths = std::make_integer_sequence<uint32_t, 16>();
            running = wide ? DecodeIndexRunOfWidth<uint32_t>(width, mBits.GetData(), pos, n, running, out, widths)
                           : DecodeIndexRunOfWidth<uint16_t>(width, mBits.GetData(), pos, n, running, out, widths);
            mWritten += int32_t(n);
            // The fast path reads past the BitBuffer's own bookkeeping, so the position is moved
            // by hand; otherwise the next header would be read from the middle of this run.
            mBits.SetBitPosition(uint32_t(end));
            continue;
        }
        // Near the end every field is checked against it.
        for (uint32_t e = 0; e < n; ++e) {
            running += IndexStep(mBits.ReadBits(width + 1));
            store();
        }
        if (mBits.HasError())
            return Fail("the bit data ends inside the run before index %d", mWritten);
    }
    return true;
}

// Reads without a bound, so the caller checks the size first: 2 bytes for indices, 25 for
// positions (5 of widths, 8 of scale range, 12 of first value) and 20 for the other forms, whose
// third width and first value are left unset here.
void ParseHeader(CompressedStreamForm form, const uint8_t* p, Header& h)
{
    if (form == CompressedStreamForm::kIndices) {
        h.mFirstIndex = LoadU16LE(p);
        return;
    }
    const int widths = form == CompressedStreamForm::kPositions ? 3 : 2;
    h.mScaleBits = *p++;
    for (int k = 0; k < widths; ++k)
        h.mWidthBits[k] = *p++;
    h.mRunLengthBits = *p++;
    h.mMinScale = LoadFloatLE(p);
    h.mMaxScale = LoadFloatLE(p + 4);
    p += 8;
    for (int k = 0; k < widths; ++k)
        h.mFirst[k] = LoadFloatLE(p + 4 * k);
}

} // namespace

const char* FormName(CompressedStreamForm form)
{
    switch (form) {
    case CompressedStreamForm::kPositions: return "positions";
    case CompressedStreamForm::kUnitVectors: return "unit vectors";
    case CompressedStreamForm::kTexCoords: return "texture coordinates";
    case CompressedStreamForm::kBlendWeights: return "blend weights";
    case CompressedStreamForm::kIndices: return "indices";
    case CompressedStreamForm::kNone: break;
    }
    // kNone and values outside the enum end up here, which lets Report name a form that was
    // refused.
    return "raw elements";
}

float DequantizeScale(uint32_t q, uint32_t bits, float lo, float hi)
{
    const uint32_t mask = LowMask(bits);
    // Tested before 0, so a code of zero bits, whose mask is 0 too, gives hi and does not reach
    // the division.
    if (q == mask)
        return hi;
    if (q == 0)
        return lo;
    // Code 5 of 4 bits between 1 and 4 gives 1 + 3 * 5 / 15 = 2. The clamp below holds float
    // rounding inside the range.
    const float scale = lo + (hi - lo) * float(q) / float(mask);
    return scale < lo ? lo : (scale > hi ? hi : scale);
}

float DequantizeDelta(uint32_t q, uint32_t width, float s)
{
    // A width of 0 marks a component that does not move, and its mask of 0 would be a divisor
    // below. Otherwise the codes spread evenly from -s to s: 2 bits with s = 1 give -1, -1/3, 1/3
    // and 1. The mask is odd, so none of them stands for exactly 0.
    if (width == 0)
        return 0.0f;
    return -s + 2.0f * s * float(q) / float(LowMask(width));
}

// Decodes a block in memory: header, 4-byte length, bit data. consumed stays 0 until the block is
// known to be whole and is set before the elements are decoded, so a caller can step over a block
// whose runs turn out damaged.
bool Decode(CompressedStreamForm form, const uint8_t* data, size_t size, const Target& target,
            const ReferenceAngles* references, const char* where, size_t* consumed)
{
    if (consumed)
        *consumed = 0;
    if (!IsForm(form))
        return FailRead(form, where, "a stream of kind %d is never stored compressed", int(form));
    const size_t headerBytes = kHeaderBytes[int(form)];
    if (data == nullptr || size < headerBytes + 4)
        return FailRead(form, where, "the header is cut short at %zu bytes", size);
    Header header;
    ParseHeader(form, data, header);
    const uint32_t length = LoadU32LE(data + headerBytes);
    // The size was checked above, so the subtraction cannot wrap, while adding to length could
    // where size_t has 32 bits.
    if (length > size - headerBytes - 4)
        return FailRead(form, where, "its %u bytes of bit data run past the end of the stream", unsigned(length));
    if (consumed)
        *consumed = headerBytes + 4 + length;
    return StreamDecoder(form, header, data + headerBytes + 4, length, target, references, where).Decode();
}

// The same for a block in a file. The bit data is read in full before decoding, so the stream
// stands behind the block even when a run fails.
bool Read(CompressedStreamForm form, MetaStream& stream, const Target& target, const ReferenceAngles* references)
{
    const char* where = stream.GetFileName().c_str();
    if (!IsForm(form))
        return FailRead(form, where, "a stream of kind %d is never stored compressed", int(form));
    const int headerBytes = int(kHeaderBytes[int(form)]) + 4;
    // Room for the largest header, 25 bytes for positions, and the 4 bytes of length.
    uint8_t head[32];
    if (stream.ReadData(head, headerBytes) != headerBytes)
        return FailRead(form, where, "the header is cut short at file position %d", stream.GetPosition());
    Header header;
    ParseHeader(form, head, header);
    const uint32_t length = LoadU32LE(head + headerBytes - 4);
    // Checked before the allocation, so a damaged length cannot ask for more memory than the file
    // has bytes left.
    if (int64_t(length) > int64_t(stream.GetRemainingBytes()))
        return FailRead(form, where, "its %u bytes of bit data run past the end of the file", unsigned(length));
    // At least one byte is asked for, so that an empty block is not a request for zero bytes.
    ScratchBuffer block(length > 0 ? length : 1);
    auto* bits = static_cast<uint8_t*>(block.Get());
    if (bits == nullptr)
        return FailRead(form, where, "there is no memory for its %u bytes of bit data", unsigned(length));
    if (length > 0 && stream.ReadData(bits, int(length)) != int(length))
        return FailRead(form, where, "its %u bytes of bit data cannot be read", unsigned(length));
    return StreamDecoder(form, header, bits, length, target, references, where).Decode();
}

} // namespace CompressedStream
