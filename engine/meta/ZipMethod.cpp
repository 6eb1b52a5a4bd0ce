/*
 * Words the refusal of a compression method as a sentence without its subject, with a name for the
 * method where one is known.
 */
#include "meta/ZipMethod.h"

namespace {

// Methods 0 and 8 have no case, as ZipEntryStream::Begin lets them through before it asks for a
// refusal.
const char* MethodName(uint64_t method)
{
    switch (method) {
    case 1: return "Shrink";
    case 2:
    case 3:
    case 4:
    case 5: return "Reduce";
    case 6: return "Implode";
    case 9: return "Deflate64";
    case 10: return "PKWARE's DCL Implode";
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 18: return "IBM TERSE";
    case 19: return "IBM LZ77";
    case 93: return "Zstandard";
    case 94: return "MP3";
    case 95: return "XZ";
    case 96: return "WinZip's JPEG";
    case 97: return "WavPack";
    case 98: return "PPMd";
    default: return nullptr;
    }
}

} // namespace

String ZipMethodRefusal(uint64_t method)
{
    const String number = String::ConstructFromUInt64(method);
    // WinZip marks an entry it encrypted with AES by this method number.
    if (method == 99)
        return String("is encrypted with WinZip's AES (method 99), which this engine does not read");
    const char* name = MethodName(method);
    // Method 12 gives "bzip2 (method 12)"; method 7, which has no name above, gives "method 7".
    const String what = name != nullptr ? String(name) + " (method " + number + ")" : String("method ") + number;
    return String("is compressed with ") + what + ", which this engine does not read: pack it stored or deflated";
}
