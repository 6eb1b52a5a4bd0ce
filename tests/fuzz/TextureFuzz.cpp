// Reads a ".d3dtx" file (its stream header, the texture's members, the image, the carried sections
// and the nested maps) from arbitrary bytes on a recording device: every input loads or fails
// with the texture left empty, never crashes.
#include "RecordingDeviceFuzz.h"

#include "meta/MetaIntrinsicTypes.h"
#include "render/textures/ZarnTexture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static gfx::RecordingDriver* sDriver = StartFuzzRecordingDevice([] {
        Meta::InitializeIntrinsicTypes();
        GetMetaClassDescription<ZarnTexture>();
    });
    if (size > (1u << 20))
        return 0;
    sDriver->ClearCalls();
    MetaStream stream;
    if (!OpenFuzzStream(stream, data, size, "fuzz.d3dtx"))
        return 0;
    ZarnTexture texture;
    if (texture.LoadImage(stream)) {
        texture.ComputeAlphaMode();
        texture.ComputeColorMode();
    }
    stream.Close();
    return 0;
}
