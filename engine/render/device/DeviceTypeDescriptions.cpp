#include "render/device/DeviceTypeDescriptions.h"

#include <cstddef>
#include <iterator>

namespace {

// Member records are rebuilt at every description's first use: shutdown zeroes them.
void SetFloatMember(MetaClassDescription& host, MetaMemberDescription& member, const char* name, size_t offset)
{
    member = MetaMemberDescription();
    member.mpName = name;
    member.mOffset = int32_t(offset);
    member.mpMemberDescGetter = &GetMetaClassDescription<float>;
    host.AddMember(&member);
}

} // namespace

void MetaType<Vector2>::InitMetaDescription(MetaClassDescription& description)
{
    static MetaMemberDescription sMembers[2];
    SetFloatMember(description, sMembers[0], "x", offsetof(Vector2, x));
    SetFloatMember(description, sMembers[1], "y", offsetof(Vector2, y));
}

void MetaType<Color>::InitMetaDescription(MetaClassDescription& description)
{
    static MetaMemberDescription sMembers[4];
    SetFloatMember(description, sMembers[0], "r", offsetof(Color, r));
    SetFloatMember(description, sMembers[1], "g", offsetof(Color, g));
    SetFloatMember(description, sMembers[2], "b", offsetof(Color, b));
    SetFloatMember(description, sMembers[3], "a", offsetof(Color, a));
}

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
        if ((element - size).LengthSquared() < 1e-6f)
            return true;
    }
    return false;
}

} // namespace RenderDevice
