/*
 * Supplies meta descriptions for value types, a linked list of blend mode names and values, and a
 * tolerant search of display sizes.
 */
#include "render/device/DeviceTypeDescriptions.h"

#include <iterator>

namespace RenderDevice {

void RegisterDeviceTypeDescriptions()
{
    GetMetaClassDescription<Vector2>();
    GetMetaClassDescription<Color>();
}

MetaEnumDescription* GetBlendModeEnumDescriptions()
{
    static const char* const kNames[] = {
        "RenderDevice::kBlendNormal",        "RenderDevice::kBlendAlpha",       "RenderDevice::kBlendAlphaAlphaTest",
        "RenderDevice::kBlendAlphaTest",     "RenderDevice::kBlendInvAlphaTest", "RenderDevice::kBlendAdd",
        "RenderDevice::kBlendMultiply",      "RenderDevice::kBlendInvMultiply", "RenderDevice::kBlendAlphaAdd",
        "RenderDevice::kBlendAlphaSubtract"};
    static MetaEnumDescription sValues[std::size(kNames)];
    // A name's position is its value, so inserting one in the middle renumbers those after it.
    // Each call rewrites the same static array with the same contents.
    for (size_t i = 0; i < std::size(kNames); ++i) {
        sValues[i] = MetaEnumDescription();
        sValues[i].mpEnumName = kNames[i];
        sValues[i].mEnumIntValue = int32_t(i);
        sValues[i].mpNext = i + 1 < std::size(kNames) ? &sValues[i + 1] : nullptr;
    }
    return &sValues[0];
}

bool ContainsDisplaySize(const DCArray<Vector2>& sizes, const Vector2& size)
{
    for (const Vector2& element : sizes) {
        // A squared distance under 1e-6 is a distance under 0.001; sizes one pixel apart give 1
        // and stay distinct.
        if ((element - size).LengthSquared() < 1e-6f)
            return true;
    }
    return false;
}

} // namespace RenderDevice
