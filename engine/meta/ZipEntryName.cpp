/*
 * Turns the stored name of a zip entry into UTF-8 by asking four sources in turn: the entry's
 * flag, a Unicode path field in its extra data, the form of the bytes themselves, and last code
 * page 437. The first that applies decides. The helpers answer with an empty view or false to pass
 * the question on, while the final conversion accepts any bytes.
 */
#include "meta/ZipEntryName.h"

#include "os/Utf8Decode.h"

#include <zlib.h>

namespace {

constexpr uint16_t kUtf8Flag = 1u << 11;
constexpr uint32_t kUnicodePathId = 0x7075;

// Code page 437 from 0x80 up.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The cast keeps a byte of 0x80 or more from being sign-extended where char is signed, which would
// set all the higher bits.
uint32_t Little(const char* bytes, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

// False for malformed text and for pure ASCII alike. ASCII loses nothing by it, as the code page
// conversion copies such bytes unchanged.
bool IsUtf8BeyondAscii(std::string_view text)
{
    bool beyond = false;
    for (size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        char32_t c = 0;
        const size_t length = os::DecodeUtf8At(text, at, c);
        if (length == 0)
            return false;
        beyond = true;
        at += length;
    }
    return beyond;
}

// The name a Unicode path field gives, when it is for this stored name; empty otherwise.
std::string_view UnicodePath(std::string_view stored, std::string_view extra)
{
    size_t at = 0;
    while (extra.size() - at >= 4) {
        const uint32_t id = Little(extra.data() + at, 2);
        const size_t size = Little(extra.data() + at + 2, 2);
        // From here at is the start of the field's data; the bound check that follows keeps the
        // later reads and the loop's subtraction in range.
        at += 4;
        if (size > extra.size() - at)
            return {};
        // Version 1, then the checksum of the stored name it stands for, then the name.
        if (id == kUnicodePathId && size >= 5 && extra[at] == 1) {
            const uint32_t crc = Little(extra.data() + at + 1, 4);
            // The checksum ties the field to this very name. If the entry was renamed and the
            // field left behind, the two differ and the field is ignored.
            const uInt storedCrc = uInt(crc32(0, reinterpret_cast<const Bytef*>(stored.data()), uInt(stored.size())));
            const std::string_view name = extra.substr(at + 5, size - 5);
            if (crc == storedCrc && !name.empty())
                return name;
            return {};
        }
        at += size;
    }
    return {};
}

} // namespace

std::string Cp437ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (char b : text) {
        const unsigned char byte = static_cast<unsigned char>(b);
        if (byte < 0x80) {
            out += b;
            continue;
        }
        // The byte is at least 0x80 here, so the index runs from 0 to 127.
        const char16_t c = kCp437High[byte - 0x80];
        if (c < 0x800) {
            // Two bytes hold up to 11 bits: 0x82 maps to U+00E9, which becomes C3 A9.
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else {
            // Three bytes cover the rest of the table: 0xDB maps to U+2588, which becomes E2 96
            // 88. No entry needs four, as each fits in 16 bits.
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string ZipEntryNameAsUtf8(std::string_view stored, uint16_t flags, std::string_view extra)
{
    if ((flags & kUtf8Flag) != 0)
        return std::string(stored);
    const std::string_view unicode = UnicodePath(stored, extra);
    if (!unicode.empty())
        return std::string(unicode);
    if (IsUtf8BeyondAscii(stored))
        return std::string(stored);
    return Cp437ToUtf8(stored);
}
