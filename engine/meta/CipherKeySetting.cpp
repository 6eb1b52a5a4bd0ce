/*
 * Holds the one cipher key the process uses, with its length. Length zero means no key is chosen
 * yet; either getter then installs the default, so they work in any order and without any start-up
 * call.
 */
#include "meta/CipherKeySetting.h"

#include "foundation/ConsoleLine.h"

#include <cstring>

namespace {

// The default key: 55 bytes, no zero byte. Data written by the engine's own tools uses it.
constexpr char kDefaultCipherKey[] = "Zarn/stream-key:7Qe!c2#Lw9^Tz4&Rm8*Hx1@Pv6%Ks3$Jd5(Nb0x";
static_assert(sizeof(kDefaultCipherKey) - 1 == 55, "the default cipher key is 55 bytes");

// The extra byte leaves room for the closing zero of a 72-byte key.
uint8_t gKey[CipherKeySetting::kMaxKeyLength + 1];
uint32_t gKeyLength = 0;

void UseDefault()
{
    std::memcpy(gKey, kDefaultCipherKey, sizeof(kDefaultCipherKey));
    gKeyLength = sizeof(kDefaultCipherKey) - 1;
}

} // namespace

namespace CipherKeySetting {

bool Set(const uint8_t* key, uint32_t length)
{
    // The length is checked before memchr, which therefore reads at most kMaxKeyLength bytes.
    if (key == nullptr || length == 0 || length > kMaxKeyLength || std::memchr(key, 0, length) != nullptr) {
        // The key itself is never printed.
        ConsoleLine(0, nullptr) << "CipherKeySetting::Set: refused a key of " << length << " bytes (1 to "
                                << kMaxKeyLength << " non-zero bytes); the key stays";
        return false;
    }
    std::memcpy(gKey, key, length);
    gKey[length] = 0;
    gKeyLength = length;
    return true;
}

void Reset()
{
    UseDefault();
}

const uint8_t* GetKey()
{
    if (gKeyLength == 0)
        UseDefault();
    return gKey;
}

uint32_t GetKeyLength()
{
    if (gKeyLength == 0)
        UseDefault();
    return gKeyLength;
}

} // namespace CipherKeySetting
