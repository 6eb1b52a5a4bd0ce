// The device's part in effects: making them from their containers and checking their programs.

#include "gfx/Device.h"

namespace gfx {

Result Device::CreateEffect(const void* data, uint32_t size, Effect** effect)
{
    if (effect == nullptr)
        return Result::kInvalidCall;
    *effect = nullptr;
    EffectContainer container;
    std::string error;
    // The null test comes first, so the reader never gets a null pointer. Its error text is used
    // only when there was data to read.
    if (data == nullptr || !ReadEffectContainer(static_cast<const uint8_t*>(data), size, container, error)) {
        mLastError = data ? "effect container refused: " + error : "no effect data";
        return Result::kInvalidCall;
    }
    *effect = new Effect(*this, std::move(container), mNextEffectId++);
    // The id counter moves only on success; refused bytes use up no number.
    return Result::kOk;
}

Result Device::CompileEffectPass(const EffectPassDesc& pass)
{
    // A plain text search, not a parse: "void main" must appear with exactly one space. Both
    // stages have to pass, and an empty one fails.
    const auto hasMain = [](const std::string& glsl) { return glsl.find("void main") != std::string::npos; };
    if (!hasMain(pass.mVertexGlsl) || !hasMain(pass.mFragmentGlsl)) {
        mLastError = "pass " + pass.mName + " lacks a vertex or pixel stage";
        return Result::kInvalidCall;
    }
    return Result::kOk;
}

void Device::ApplyEffectPass(const Effect& /*effect*/, const EffectPassDesc& /*pass*/) {}

void Device::LeaveEffectPass(const Effect& /*effect*/) {}

} // namespace gfx
