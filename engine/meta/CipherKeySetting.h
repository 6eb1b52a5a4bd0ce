#pragma once
// The engine setting that keys every cipher state (archives, scripts, enciphered streams).
// Start-up may replace it, for data written under another key; otherwise the default below
// applies. The key is a secret of the data: it is never written to the console or to a file.

#include <cstdint>

namespace CipherKeySetting {

// Longest key the key schedule can use: 18 subkeys of 4 bytes.
constexpr uint32_t kMaxKeyLength = 72;

// Replaces the key. Accepts 1 to kMaxKeyLength bytes with no zero byte (the key schedule reads
// a zero-terminated key); anything else is refused with a console line and the key stays.
bool Set(const uint8_t* key, uint32_t length);

// Back to the default key.
void Reset();

// The current key, zero-terminated, and its length.
const uint8_t* GetKey();
uint32_t GetKeyLength();

} // namespace CipherKeySetting
