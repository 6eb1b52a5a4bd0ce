// Any bytes as a text an author's editor saved: the one reader of texts takes them as UTF-8 with
// no zero byte, or refuses them with a reason and no text; what it takes, composed for drawing,
// stays UTF-8. Bytes that are not UTF-8 ride through composition as they are.
#include "os/NormalForm.h"
#include "os/TextForm.h"
#include "os/Utf8Decode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool IsTextUtf8(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte == 0)
            return false;
        char32_t c = 0;
        const size_t length = byte < 0x80 ? 1 : os::DecodeUtf8At(text, at, c);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string_view text;
    std::string storage, why;
    if (os::DecodeText(bytes, text, storage, why)) {
        if (!why.empty() || !IsTextUtf8(text))
            std::abort();
        if (!IsTextUtf8(os::ComposeUtf8(text)))
            std::abort();
    } else if (why.empty() || !text.empty()) {
        std::abort();
    }
    // Composition keeps what is not UTF-8 and never grows a text past what its marks can make.
    const std::string composed = os::ComposeUtf8(bytes);
    if (composed.size() > 3 * bytes.size() + 16)
        std::abort();
    return 0;
}
