// Reads an effect container from arbitrary bytes: a container read is written back to the same
// bytes, and the device makes an effect of it whose every technique and pass can be walked.
#include "RecordingDeviceFuzz.h"

#include "gfx/Device.h"
#include "gfx/EffectContainer.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static gfx::RecordingDriver* sDriver = StartFuzzRecordingDevice([] {});
    if (size > (1u << 20))
        return 0;
    sDriver->ClearCalls();
    gfx::EffectContainer container;
    std::string error;
    if (!gfx::ReadEffectContainer(data, size, container, error))
        return 0;
    const std::vector<uint8_t> written = gfx::WriteEffectContainer(container);
    if (written.size() != size || !std::equal(written.begin(), written.end(), data))
        std::abort();
    gfx::Device* device = RenderDevice::GetDevice();
    gfx::Effect* effect = nullptr;
    if (device == nullptr || device->CreateEffect(data, uint32_t(size), &effect) != gfx::Result::kOk)
        std::abort();
    for (uint32_t t = 1; t <= container.mTechniques.size(); ++t) {
        uint32_t passes = 0;
        if (effect->SetTechnique(t) != gfx::Result::kOk || effect->Begin(&passes) != gfx::Result::kOk)
            std::abort();
        for (uint32_t pass = 0; pass < passes; ++pass) {
            effect->BeginPass(pass);
            effect->EndPass();
        }
        effect->End();
    }
    effect->Release();
    return 0;
}
