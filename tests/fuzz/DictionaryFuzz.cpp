// Loads a word list from arbitrary bytes and searches a text (the input's last bytes) for its
// longest listed word; what the search finds must be listed, of a word's length and in the text.
#include "script/Dictionary.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    Dictionary dictionary;
    dictionary.LoadBytes(data, size);
    const size_t textSize = std::min<size_t>(size, 48);
    String text(std::string_view(reinterpret_cast<const char*>(data) + size - textSize, textSize));
    const int minimum = size > 0 ? int(data[0] % 8) - 1 : 0;
    String found;
    if (dictionary.MatchSubString(text.View(), minimum, found)) {
        text.ToUpper();
        if (!dictionary.Match(found.View()) || found.Length() < Dictionary::kMinWordLength ||
            found.Length() > Dictionary::kMaxWordLength || text.Find(found.View()) == String::npos)
            __builtin_trap();
    }
    return 0;
}
