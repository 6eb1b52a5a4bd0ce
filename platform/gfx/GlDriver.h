#pragma once
// The driver over OpenGL 3.3 core: one adapter (the OpenGL implementation behind SDL's video
// driver), the display modes SDL lists, and devices that draw into a window's context.

#include "gfx/Driver.h"

#include <memory>
#include <string>

typedef void* SDL_GLContext;

namespace gfx {

class GlDriver : public Driver {
public:
    // Null when the machine has no video or no OpenGL 3.3 core profile; error then names what is
    // missing ("OpenGL 3.3 core profile is not available: the driver offers OpenGL 2.1").
    static std::unique_ptr<GlDriver> Create(std::string& error);
    ~GlDriver() override;

    uint32_t GetAdapterCount() const override { return 1; }
    Result GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier& identifier) const override;
    Result GetDeviceCaps(uint32_t adapter, DeviceType type, Caps& caps) const override;
    Result GetAdapterDisplayMode(uint32_t adapter, DisplayMode& mode) const override;
    Result GetAdapterModes(uint32_t adapter, Format format, std::vector<DisplayMode>& modes) const override;
    Result CheckDeviceMultiSampleType(uint32_t adapter, DeviceType type, Format backBufferFormat, bool windowed,
                                      uint32_t multiSampleType, uint32_t* qualityLevels) const override;
    Result CheckDeviceFormat(uint32_t adapter, DeviceType type, Format displayFormat,
                             Format textureFormat) const override;
    Result CreateDevice(uint32_t adapter, DeviceType type, SDL_Window* window, const PresentParameters& parameters,
                        std::unique_ptr<Device>& device) override;

    // The sample count of a multisample type and quality (0 for none); only for offered pairs.
    uint32_t SampleCount(uint32_t multiSampleType, uint32_t quality) const;
    bool HasAnisotropy() const { return mbAnisotropy; }
    // Block-compressed levels go to the driver as they are.
    bool HasS3tc() const { return mbS3tc; }
    // Textures can get all their levels' storage at once (what a stepped upload needs).
    bool HasTextureStorage() const { return mbTextureStorage; }

private:
    GlDriver() = default;
    bool Probe(std::string& error);
    bool IsHal(uint32_t adapter, DeviceType type) const { return adapter == 0 && type == DeviceType::kHal; }

    // The probe's context and its hidden window, kept until the first device takes the context
    // over: loading the OpenGL library and making a context cost more than the rest of start-up.
    SDL_Window* mpProbeWindow = nullptr;
    SDL_GLContext mProbeContext = nullptr;
    AdapterIdentifier mIdentifier;
    Caps mCaps;
    uint32_t mMaxSamples = 0;
    bool mbAnisotropy = false;
    bool mbS3tc = false;
    bool mbTextureStorage = false;
};

} // namespace gfx
