/*
 * Reduces names to case-insensitive 64-bit checksums. Constructors start the CRC at 0, while
 * Concat feeds the stored value back in, so a name can be hashed piece by piece. Sized texts are
 * cut at their first zero byte before hashing.
 */
#include "foundation/Symbol.h"

#include "foundation/Crc.h"
#include "foundation/String.h"

#include <cstring>

namespace {
// A String may hold zero bytes; a name ends at the first one.
size_t NameLength(const char* data, size_t size)
{
    // An empty string_view may carry a null pointer, which must not reach memchr.
    if (size == 0)
        return 0;
    const void* zero = std::memchr(data, 0, size);
    return zero ? size_t(static_cast<const char*>(zero) - data) : size;
}
} // namespace

Symbol::Symbol(const char* text)
    : mCrc64(CRC64CaseInsensitive(0, text))
{
}

Symbol::Symbol(const String& text)
    : mCrc64(CRC64CaseInsensitive(0, text.CStr(), NameLength(text.CStr(), text.Length())))
{
}

Symbol::Symbol(std::string_view text)
    : mCrc64(CRC64CaseInsensitive(0, text.data(), NameLength(text.data(), text.size())))
{
}

Symbol& Symbol::Concat(const char* text)
{
    mCrc64 = CRC64CaseInsensitive(mCrc64, text);
    return *this;
}

Symbol& Symbol::Concat(const String& text)
{
    mCrc64 = CRC64CaseInsensitive(mCrc64, text.CStr(), NameLength(text.CStr(), text.Length()));
    return *this;
}
