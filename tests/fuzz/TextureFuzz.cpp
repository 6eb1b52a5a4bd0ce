// Reads a ".d3dtx" file (its stream header, the texture's members, the image, the carried sections
// and the nested maps) from arbitrary bytes on a recording device: every input loads or fails
// with the texture left empty, never crashes.
#include "foundation/DebugOutput.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaStream.h"
#include "render/device/RenderDevice.h"
#include "render/textures/ZarnTexture.h"
#include "resources/FileMemory.h"

#include "gfx/RecordingDriver.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static gfx::RecordingDriver* sDriver = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeIntrinsicTypes();
        GetMetaClassDescription<ZarnTexture>();
        auto driver = std::make_unique<gfx::RecordingDriver>();
        gfx::RecordingDriver* kept = driver.get();
        RenderDevice::SetDriver(std::move(driver));
        RenderDevice::CreateDevice(nullptr);
        return kept;
    }();
    if (size > (1u << 20))
        return 0;
    sDriver->ClearCalls();
    auto* file = new FileMemory();
    file->Write(data, int(size));
    file->Seek(0, FileInterface::kSeekSet);
    MetaStream stream;
    if (!stream.OpenRead(file, String("fuzz.d3dtx")))
        return 0;
    ZarnTexture texture;
    if (texture.LoadImage(stream)) {
        texture.ComputeAlphaMode();
        texture.ComputeColorMode();
    }
    stream.Close();
    return 0;
}
