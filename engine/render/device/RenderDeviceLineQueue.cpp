// The queue of coloured line segments, drawn as one-pixel lines in world space or as quads of a
// width in screen space.

#include "render/device/LineSegment.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceGlobals.h"

#include "foundation/ConsoleLine.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace RenderDevice {

using namespace gfx;

namespace {

// The layout must match Fvf::kPositionColour, three floats and then a packed colour, because the
// device reads these structs as raw memory with sizeof(LineVertex) as the stride.
struct LineVertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(LineVertex) == 16);

// Cleared with its storage at exit.
std::vector<LineSegment> gLineQueue;

uint8_t Channel(float component)
{
    // Clamped first: a component above 1 would otherwise wrap to a dark value.
    const float c = std::isnan(component) ? 0.0f : std::clamp(component, 0.0f, 1.0f);
    // The fraction is cut off, not rounded: 0.5 gives 127.5 and so 127, and only a full 1.0
    // reaches 255.
    return uint8_t(c * 255.0f);
}

// Sets the state both queue draws share, apart from clipping, which is on only for the quads.
// Nothing here is put back afterwards, so later draws must set the states they depend on.
void SharedDrawState(bool thick)
{
    SetRenderState(RenderState::kAlphaTestEnable, 0);
    SetRenderState(RenderState::kAlphaBlendEnable, 1);
    SetRenderState(RenderState::kBlendOp, BlendOp::kAdd);
    SetRenderState(RenderState::kSrcBlend, Blend::kSrcAlpha);
    SetRenderState(RenderState::kDestBlend, Blend::kInvSrcAlpha);
    SetRenderState(RenderState::kClipping, thick ? 1 : 0);
    SetRenderState(RenderState::kCullMode, Cull::kNone);
    SetRenderState(RenderState::kZEnable, 1);
    SetRenderState(RenderState::kZWriteEnable, 1);
    SetRenderState(RenderState::kZFunc, Compare::kLessEqual);
    // No vertex program: the device's fixed vertex stage draws.
    BindDefaultPixelShader();
    ClearAllTextures();
    SetFVF(Fvf::kPositionColour);
}

// The count is of primitives, not vertices: the list must hold two vertices for each line or three
// for each triangle. The device pointer is used unchecked, so callers test it first.
void Draw(PrimitiveType type, uint32_t count, const std::vector<LineVertex>& vertices)
{
    const Result result = Detail::gpDevice->DrawPrimitiveUP(type, count, vertices.data(), sizeof(LineVertex));
    if (result != Result::kOk)
        ConsoleLine(0, "Render") << "The line queue was not drawn: " << Detail::gpDevice->GetLastError();
}

struct Vec4 {
    float x, y, z, w;
};

// Treats the point as a row vector with w = 1, so the translation comes from the matrix's fourth
// row. The result is not divided by w.
Vec4 Transform(const Vector3& p, const Matrix& m)
{
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2],
            p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3]};
}

} // namespace

std::vector<LineSegment>& GetLineQueue() { return gLineQueue; }

// Packs alpha in the top byte, then red, green and blue: opaque red (1, 0, 0, 1) becomes
// 0xFFFF0000.
uint32_t PackLineColor(const Color& c)
{
    return uint32_t(Channel(c.a)) << 24 | uint32_t(Channel(c.r)) << 16 | uint32_t(Channel(c.g)) << 8 |
           uint32_t(Channel(c.b));
}

// Draws the queued segments as they stand in world space and empties the queue. DrawThickLineQueue
// drains the same queue, so whichever runs first takes all the segments.
void DrawLineQueue()
{
    if (gLineQueue.empty())
        return;
    if (Detail::gpDevice == nullptr) {
        // Segments are dropped when there is no device, so the queue cannot keep growing until one
        // exists.
        gLineQueue.clear();
        return;
    }
    const size_t n = gLineQueue.size();
    std::vector<LineVertex> vertices;
    vertices.reserve(n * 2);
    for (const LineSegment& s : gLineQueue) {
        vertices.push_back({s.mStart.x, s.mStart.y, s.mStart.z, PackLineColor(s.mStartColor)});
        vertices.push_back({s.mEnd.x, s.mEnd.y, s.mEnd.z, PackLineColor(s.mEndColor)});
    }
    gLineQueue.clear();
    // The identity world matrix stays set after the draw; view and projection are used as the
    // device has them.
    Detail::gpDevice->SetTransform(TransformType::kWorld, Matrix());
    SharedDrawState(false);
    Draw(PrimitiveType::kLineList, uint32_t(n), vertices);
}

// Turns each segment into a screen-space quad of two triangles. Unlike the thin lines, the
// segments go through the device's current world matrix. The three matrices read here are also
// what is restored at the end.
void DrawThickLineQueue()
{
    if (gLineQueue.empty())
        return;
    Device* device = Detail::gpDevice;
    if (device == nullptr) {
        gLineQueue.clear();
        return;
    }
    Matrix world, view, projection;
    device->GetTransform(TransformType::kWorld, world);
    device->GetTransform(TransformType::kView, view);
    device->GetTransform(TransformType::kProjection, projection);
    const Matrix worldView = Multiply(world, view);
    const Matrix worldViewProjection = Multiply(worldView, projection);

    const size_t n = gLineQueue.size();
    std::vector<LineVertex> vertices;
    vertices.reserve(n * 6);
    for (const LineSegment& segment : gLineQueue) {
        const Vec4 cs = Transform(segment.mStart, worldViewProjection);
        const Vec4 ce = Transform(segment.mEnd, worldViewProjection);
        const Vec4 vs = Transform(segment.mStart, worldView);
        const Vec4 ve = Transform(segment.mEnd, worldView);
        float sx = cs.x / cs.w, sy = cs.y / cs.w, ex = ce.x / ce.w, ey = ce.y / ce.w;
        float dx = ex - sx, dy = ey - sy;
        const float length = std::sqrt(dx * dx + dy * dy);
        // A segment seen end on has almost no direction on screen; skipping the division avoids
        // dividing by zero and leaves a quad of next to no size.
        if (length >= 0.000001f) {
            dx /= length;
            dy /= length;
        }
        // The result is half the quad's width in the -1 to 1 range of the screen: a width of 3
        // gives 3 * 0.008 / 1.2 = 0.02, so the quad is 0.04 across.
        const float scale = segment.mWidth * 0.008f / 1.2f;
        dx *= scale;
        dy *= scale;
        // Both ends are lengthened along the line, the end by half the scaled step and the start
        // by all of it: 0.01 and 0.02 for a width of 3.
        ex += 0.5f * dx;
        ey += 0.5f * dy;
        sx -= dx;
        sy -= dy;
        const float qx = -dy, qy = dx;
        const uint32_t first = PackLineColor(segment.mStartColor), second = PackLineColor(segment.mEndColor);
        // Multiplying by w undoes the earlier division, so the device's own division by w lands
        // the corner where it was computed. The z kept is the view-space one, for the draw
        // projection below.
        const LineVertex sPlus{(sx + qx) * cs.w, (sy + qy) * cs.w, vs.z, first};
        const LineVertex sMinus{(sx - qx) * cs.w, (sy - qy) * cs.w, vs.z, first};
        const LineVertex ePlus{(ex + qx) * ce.w, (ey + qy) * ce.w, ve.z, first};
        vertices.push_back(sPlus);
        vertices.push_back(sMinus);
        vertices.push_back(ePlus);
        // Two corners are repeated with the end colour, so each triangle has a single colour: the
        // first the start's, the second the end's.
        vertices.push_back({sMinus.x, sMinus.y, sMinus.z, second});
        vertices.push_back({(ex - qx) * ce.w, (ey - qy) * ce.w, ve.z, second});
        vertices.push_back({ePlus.x, ePlus.y, ePlus.z, second});
    }
    gLineQueue.clear();

    // The third and fourth columns of the camera's projection turn each vertex's view-space z
    // into the camera's depth and w; x and y are already in clip space.
    Matrix drawProjection;
    // The first two columns keep the default matrix's values, which let x and y through unchanged.
    for (int row = 0; row < 4; ++row) {
        drawProjection.m[row][2] = projection.m[row][2];
        drawProjection.m[row][3] = projection.m[row][3];
    }
    device->SetTransform(TransformType::kProjection, drawProjection);
    device->SetTransform(TransformType::kWorld, Matrix());
    device->SetTransform(TransformType::kView, Matrix());
    SharedDrawState(true);
    Draw(PrimitiveType::kTriangleList, uint32_t(2 * n), vertices);
    device->SetTransform(TransformType::kProjection, projection);
    device->SetTransform(TransformType::kWorld, world);
    device->SetTransform(TransformType::kView, view);
}

} // namespace RenderDevice
