#include "foundation/Crc.h"

#include <array>
#include <bit>
#include <cstring>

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

constexpr uint8_t LowerByte(uint8_t b)
{
    return (b >= 'A' && b <= 'Z') ? uint8_t(b + ('a' - 'A')) : b;
}

// Lower-cases the ASCII capitals among eight bytes at once; bytes 0x80-0xFF are left alone.
inline uint64_t LowerWord(uint64_t w)
{
    constexpr uint64_t ones = 0x0101010101010101ull;
    const uint64_t heptets = w & (0x7F * ones);
    const uint64_t aboveZ = heptets + (0x7F - 'Z') * ones;
    const uint64_t atLeastA = heptets + (0x80 - 'A') * ones;
    const uint64_t upper = ~w & (atLeastA ^ aboveZ) & (0x80 * ones);
    return w | (upper >> 2);
}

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
            w = LowerWord(w);
        const uint32_t lo = uint32_t(w) ^ crc;
        const uint32_t hi = uint32_t(w >> 32);
        crc = kCrc32[7][lo & 0xFF] ^ kCrc32[6][(lo >> 8) & 0xFF] ^ kCrc32[5][(lo >> 16) & 0xFF] ^
              kCrc32[4][lo >> 24] ^ kCrc32[3][hi & 0xFF] ^ kCrc32[2][(hi >> 8) & 0xFF] ^
              kCrc32[1][(hi >> 16) & 0xFF] ^ kCrc32[0][hi >> 24];
    }
    for (; n > 0; --n, ++p) {
        const uint8_t b = FoldCase ? LowerByte(*p) : *p;
        crc = (crc >> 8) ^ kCrc32[0][(crc ^ b) & 0xFF];
    }
    return ~crc;
}

uint64_t Crc64Update(uint64_t crc, const uint8_t* p, size_t n)
{
    for (; n >= 8; n -= 8, p += 8) {
        // Most significant bit first: the first byte meets the top of the register.
        const uint64_t w = __builtin_bswap64(LowerWord(LoadLittle64(p)));
        const uint64_t c = crc ^ w;
        crc = kCrc64[7][c >> 56] ^ kCrc64[6][(c >> 48) & 0xFF] ^ kCrc64[5][(c >> 40) & 0xFF] ^
              kCrc64[4][(c >> 32) & 0xFF] ^ kCrc64[3][(c >> 24) & 0xFF] ^
              kCrc64[2][(c >> 16) & 0xFF] ^ kCrc64[1][(c >> 8) & 0xFF] ^ kCrc64[0][c & 0xFF];
    }
    for (; n > 0; --n, ++p)
        crc = (crc << 8) ^ kCrc64[0][((crc >> 56) ^ LowerByte(*p)) & 0xFF];
    return crc;
}

} // namespace

uint32_t CRC32(uint32_t crc, const void* data, uint32_t count)
{
    if (data == nullptr)
        return 0;
    return Crc32Update<false>(crc, static_cast<const uint8_t*>(data), count);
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
