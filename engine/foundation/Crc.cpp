#include "foundation/Crc.h"

#include "foundation/AsciiCase.h"

#include <zlib.h>

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define ZARN_CRC_CLMUL 1
#endif

namespace {

// Eight tables each (slice-by-8): table k gives the CRC of byte i followed by k zero bytes, so eight
// input bytes are folded with eight independent look-ups instead of a chain of eight.
using Crc32Tables = std::array<std::array<uint32_t, 256>, 8>;
using Crc64Tables = std::array<std::array<uint64_t, 256>, 8>;

constexpr Crc32Tables MakeCrc32Tables()
{
    Crc32Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr Crc64Tables MakeCrc64Tables()
{
    Crc64Tables t{};
    for (uint64_t i = 0; i < 256; ++i) {
        uint64_t c = i << 56;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x8000000000000000ull) ? (c << 1) ^ 0x42F0E1EBA9EA3693ull : c << 1;
        t[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 56];
    return t;
}

constexpr Crc32Tables kCrc32 = MakeCrc32Tables();
constexpr Crc64Tables kCrc64 = MakeCrc64Tables();

inline uint64_t LoadLittle64(const uint8_t* p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    return w;
}

template <bool FoldCase>
uint32_t Crc32Update(uint32_t crc, const uint8_t* p, size_t n)
{
    crc = ~crc;
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t w = LoadLittle64(p);
        if constexpr (FoldCase)
            w = LowerAsciiWord(w);
        const uint32_t lo = uint32_t(w) ^ crc;
        const uint32_t hi = uint32_t(w >> 32);
        crc = kCrc32[7][lo & 0xFF] ^ kCrc32[6][(lo >> 8) & 0xFF] ^ kCrc32[5][(lo >> 16) & 0xFF] ^
              kCrc32[4][lo >> 24] ^ kCrc32[3][hi & 0xFF] ^ kCrc32[2][(hi >> 8) & 0xFF] ^
              kCrc32[1][(hi >> 16) & 0xFF] ^ kCrc32[0][hi >> 24];
    }
    for (; n > 0; --n, ++p) {
        const uint8_t b = FoldCase ? LowerAsciiByte(*p) : *p;
        crc = (crc >> 8) ^ kCrc32[0][(crc ^ b) & 0xFF];
    }
    return ~crc;
}

template <bool FoldCase = true>
uint64_t Crc64Table(uint64_t crc, const uint8_t* p, size_t n)
{
    for (; n >= 8; n -= 8, p += 8) {
        // Most significant bit first: the first byte meets the top of the register.
        uint64_t w = LoadLittle64(p);
        if constexpr (FoldCase)
            w = LowerAsciiWord(w);
        w = __builtin_bswap64(w);
        const uint64_t c = crc ^ w;
        crc = kCrc64[7][c >> 56] ^ kCrc64[6][(c >> 48) & 0xFF] ^ kCrc64[5][(c >> 40) & 0xFF] ^
              kCrc64[4][(c >> 32) & 0xFF] ^ kCrc64[3][(c >> 24) & 0xFF] ^
              kCrc64[2][(c >> 16) & 0xFF] ^ kCrc64[1][(c >> 8) & 0xFF] ^ kCrc64[0][c & 0xFF];
    }
    for (; n > 0; --n, ++p)
        crc = (crc << 8) ^ kCrc64[0][((crc >> 56) ^ (FoldCase ? LowerAsciiByte(*p) : *p)) & 0xFF];
    return crc;
}

#if ZARN_CRC_CLMUL

constexpr uint64_t kCrc64Poly = 0x42F0E1EBA9EA3693ull;

// x^n mod P, for folding blocks forward by carry-less multiplication.
constexpr uint64_t XPowerModP(int n)
{
    uint64_t r = kCrc64Poly;  // x^64
    for (int i = 64; i < n; ++i)
        r = (r & 0x8000000000000000ull) ? (r << 1) ^ kCrc64Poly : r << 1;
    return r;
}

#define ZARN_CLMUL_TARGET __attribute__((target("pclmul,ssse3,sse4.1")))

// Sixteen bytes, ASCII capitals lower-cased, reversed so that the first byte's top bit is x^127.
ZARN_CLMUL_TARGET inline __m128i LoadLowered(const uint8_t* q)
{
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    // Signed compares keep bytes 0x80-0xFF (negative) out of the letter range.
    const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)),
                                        _mm_cmpgt_epi8(_mm_set1_epi8('Z' + 1), v));
    return _mm_shuffle_epi8(_mm_or_si128(v, _mm_and_si128(upper, _mm_set1_epi8(0x20))), reverse);
}

// a·x^d mod P (to 128 bits) for k = (x^(d+64) mod P, x^d mod P).
ZARN_CLMUL_TARGET inline __m128i Fold(__m128i a, __m128i k)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x11), _mm_clmulepi64_si128(a, k, 0x00));
}

// Long texts are folded sixteen bytes at a time with carry-less multiplication, four streams
// abreast; a 128-bit accumulator A stands for the text so far, and the register is A·x^64 mod P.
ZARN_CLMUL_TARGET uint64_t Crc64Clmul(uint64_t crc, const uint8_t* p, size_t n)
{
    auto load = LoadLowered;
    auto fold = Fold;
    const __m128i by128 = _mm_set_epi64x(int64_t(XPowerModP(192)), int64_t(XPowerModP(128)));
    const __m128i by512 = _mm_set_epi64x(int64_t(XPowerModP(576)), int64_t(XPowerModP(512)));

    // The running register joins the first eight bytes.
    __m128i a0 = _mm_xor_si128(load(p), _mm_set_epi64x(int64_t(crc), 0));
    p += 16;
    n -= 16;
    if (n >= 48) {
        __m128i a1 = load(p), a2 = load(p + 16), a3 = load(p + 32);
        p += 48;
        n -= 48;
        for (; n >= 64; p += 64, n -= 64) {
            a0 = _mm_xor_si128(fold(a0, by512), load(p));
            a1 = _mm_xor_si128(fold(a1, by512), load(p + 16));
            a2 = _mm_xor_si128(fold(a2, by512), load(p + 32));
            a3 = _mm_xor_si128(fold(a3, by512), load(p + 48));
        }
        a1 = _mm_xor_si128(fold(a0, by128), a1);
        a2 = _mm_xor_si128(fold(a1, by128), a2);
        a0 = _mm_xor_si128(fold(a2, by128), a3);
    }
    for (; n >= 16; p += 16, n -= 16)
        a0 = _mm_xor_si128(fold(a0, by128), load(p));

    if (n != 0) {
        // The last r bytes: A·x^(8r) + tail = (A's top r bytes)·x^128 + (A shifted up r bytes,
        // the tail below). The tail is read as the end of the last sixteen bytes of the text.
        alignas(16) static const uint8_t kShifts[48] = {
            0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
            0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
            0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15};
        const uint8_t* window = kShifts + 16 - n;
        const __m128i top = _mm_shuffle_epi8(a0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(window)));
        const __m128i shifted = _mm_shuffle_epi8(a0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16)));
        // Bytes 0..r-1 of the reversed last sixteen bytes are the tail; the mask keeps only them.
        const __m128i keepTail = _mm_cmpgt_epi8(_mm_set1_epi8(char(n)), _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
        const __m128i tail = _mm_and_si128(load(p + n - 16), keepTail);
        a0 = _mm_xor_si128(fold(top, by128), _mm_or_si128(shifted, tail));
    }

    // A·x^64 = H·x^128 + L·x^64; H·x^128 folds to 128 bits, whose high half the tables reduce.
    const __m128i t = _mm_xor_si128(_mm_clmulepi64_si128(a0, by128, 0x01), _mm_slli_si128(a0, 8));
    const uint64_t high = uint64_t(_mm_extract_epi64(t, 1));
    const uint64_t low = uint64_t(_mm_cvtsi128_si64(t));
    uint64_t reduced = low;
    for (int k = 0; k < 8; ++k)
        reduced ^= kCrc64[k][(high >> (8 * k)) & 0xFF];
    return reduced;
}

// Zero until dynamic initialisation, so a Symbol built earlier simply takes the table path.
const bool kHaveClmul = [] {
    __builtin_cpu_init();  // our initialiser may run before the run-time library's own
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3") &&
           __builtin_cpu_supports("sse4.1");
}();

#endif

uint64_t Crc64Update(uint64_t crc, const uint8_t* p, size_t n)
{
#if ZARN_CRC_CLMUL
    if (n >= 16 && kHaveClmul)
        return Crc64Clmul(crc, p, n);
#endif
    return Crc64Table(crc, p, n);
}

} // namespace

uint32_t CRC32(uint32_t crc, const void* data, uint32_t count)
{
    if (data == nullptr)
        return 0;
    // zlib's braided loop wins on long buffers; its set-up costs more than short ones take.
    if (count >= 512)
        return uint32_t(crc32(crc, static_cast<const Bytef*>(data), count));
    return Crc32Update<false>(crc, static_cast<const uint8_t*>(data), count);
}

const uint32_t* CRC32ByteTable()
{
    return kCrc32[0].data();
}

uint32_t CRC32CaseInsensitive(uint32_t crc, const void* data, size_t count)
{
    if (data == nullptr)
        return 0;
    return Crc32Update<true>(crc, static_cast<const uint8_t*>(data), count);
}

uint64_t CRC64CaseInsensitive(uint64_t crc, const char* text)
{
    if (text == nullptr)
        return crc;
    return Crc64Update(crc, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

uint64_t CRC64CaseInsensitive(uint64_t crc, const void* data, size_t count)
{
    if (data == nullptr)
        return crc;
    return Crc64Update(crc, static_cast<const uint8_t*>(data), count);
}

uint64_t CRC64CaseInsensitiveByTable(uint64_t crc, const void* data, size_t count)
{
    if (data == nullptr)
        return crc;
    return Crc64Table(crc, static_cast<const uint8_t*>(data), count);
}

uint64_t CRC64(uint64_t crc, const void* data, size_t count)
{
    if (data == nullptr)
        return crc;
    return Crc64Table<false>(crc, static_cast<const uint8_t*>(data), count);
}
