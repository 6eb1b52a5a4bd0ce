// Reads a ".d3dtx" file (its stream header, the texture's members, the image, the carried sections
// and the nested maps) from arbitrary bytes on a recording device: every input loads or fails
// with the texture left empty, never crashes.
#include "RecordingDeviceFuzz.h"

#include "render/textures/ZarnTexture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::RecordingDevice();
    GetMetaClassDescription<ZarnTexture>();
    if (size > (1u << 20))
        return 0;
    MetaStream stream;
    if (!fuzz::OpenStream(stream, data, size, "fuzz.d3dtx"))
        return 0;
    ZarnTexture texture;
    if (texture.LoadImage(stream)) {
        texture.ComputeAlphaMode();
        texture.ComputeColorMode();
    }
    stream.Close();
    return 0;
}
