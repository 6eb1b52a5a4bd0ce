// The readable text form of preferences (test fixtures, looking at a set): any text reads whole or
// is refused whole, and what reads writes back to text that reads the same.
#include "app/preferences/PreferenceFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    PreferenceSet set;
    if (!PreferenceFile::Parse(text, set))
        return 0;
    PreferenceSet again;
    if (!PreferenceFile::Parse(PreferenceFile::Render(set), again) || again.GetLocalKeys().size() != set.GetLocalKeys().size())
        std::abort();
    return 0;
}
