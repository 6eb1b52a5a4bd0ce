#pragma once
// The engine's checksums. CRC-32 is the standard reflected one (zlib's table); the 64-bit one is
// CRC-64/ECMA-182, most significant bit first, no final XOR, over ASCII-lower-cased bytes. Symbols
// are stored in data files as that 64-bit value, so it must stay bit-exact.

#include <cstddef>
#include <cstdint>

// Updates a running CRC-32 with count bytes; a whole-buffer checksum starts from 0. A null pointer
// gives 0 whatever the running value.
uint32_t CRC32(uint32_t crc, const void* data, uint32_t count);

// The byte table of CRC32, for callers that run the checksum a byte at a time themselves:
// crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8), starting from and finishing with inversion.
const uint32_t* CRC32ByteTable();

// As CRC32, with ASCII letters lower-cased before they are checksummed.
uint32_t CRC32CaseInsensitive(uint32_t crc, const void* data, size_t count);

// Continues a case-insensitive CRC-64 from crc over a zero-terminated text (null adds nothing).
uint64_t CRC64CaseInsensitive(uint64_t crc, const char* text);

// As above over exactly count bytes, zero bytes included.
uint64_t CRC64CaseInsensitive(uint64_t crc, const void* data, size_t count);

// The same CRC-64 over exactly count bytes as they are, without folding case (null adds nothing).
uint64_t CRC64(uint64_t crc, const void* data, size_t count);

// The same checksum by tables alone: what processors without carry-less multiplication run (the
// other form picks it for them). Kept callable so that both forms can be checked against each other.
uint64_t CRC64CaseInsensitiveByTable(uint64_t crc, const void* data, size_t count);
