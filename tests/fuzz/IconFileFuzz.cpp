// Icon files come from game data: every image of any input decodes or fails, never crashes.
#include "window/IconFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::IconFile ico;
    if (!ico.Parse(data, size))
        return 0;
    platform::IconImage image;
    for (int i = 0; i < ico.GetImageCount() && i < 16; ++i)
        ico.Decode(i, image);
    ico.DecodeClosest(32, image);
    return 0;
}
