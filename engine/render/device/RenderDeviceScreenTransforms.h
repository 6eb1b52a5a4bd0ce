#pragma once
// Screen-space drawing's own matrices (text over a scene): kept beside the device and sent to it
// as they are, like the ones SetCamera and SetWorldTransform keep. Main thread only.

#include "foundation/Matrix4.h"

namespace RenderDevice {

void SetViewAndProjection(const Matrix4& view, const Matrix4& projection);
void SetWorldMatrix(const Matrix4& world);

} // namespace RenderDevice
