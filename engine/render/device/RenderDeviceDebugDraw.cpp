// Debug and tool drawing: lines, triangles, quads, boxes, arcs, spheres, handles and screen text,
// each drawn at once from vertices in memory. The caller has set a position-and-colour vertex
// format and the transforms it wants; only the arrow and the box handle touch render states.

#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceGlobals.h"
#include "render/device/D3DXFontCache.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Quaternion.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace RenderDevice {

using gfx::PrimitiveType;
using gfx::RenderState;
using Detail::G;

namespace {

DebugVertex V(const Vector3& p, uint32_t colour) { return DebugVertex{p.x, p.y, p.z, colour}; }

// Each caller must hand over as many vertices as the type and count imply: two per line in a list,
// count + 1 for a line strip, three per triangle in a list, count + 2 for a fan. The stride is
// sizeof(DebugVertex), so that struct and the vertex format the caller set have to agree. A
// missing device or a zero count is skipped silently; a refused draw is logged and otherwise
// ignored.
void Draw(PrimitiveType type, uint32_t primitives, const DebugVertex* vertices)
{
    gfx::Device* device = Detail::gpDevice;
    if (device == nullptr || primitives == 0)
        return;
    if (device->DrawPrimitiveUP(type, primitives, vertices, sizeof(DebugVertex)) != gfx::Result::kOk)
        ConsoleLine(0, "Render") << "DrawPrimitiveUP refused: " << device->GetLastError();
}

// Blends as source * alpha + destination * (1 - alpha). The alpha test is turned off so that it
// cannot discard faint pixels before they blend. The old values are not put back here, so later
// draws inherit these states until something sets them again.
void SetAlphaBlendStates()
{
    SetRenderState(RenderState::kAlphaTestEnable, 0);
    SetRenderState(RenderState::kAlphaBlendEnable, 1);
    SetRenderState(RenderState::kBlendOp, gfx::BlendOp::kAdd);
    SetRenderState(RenderState::kSrcBlend, gfx::Blend::kSrcAlpha);
    SetRenderState(RenderState::kDestBlend, gfx::Blend::kInvSrcAlpha);
}

// The unit stem shared by the arrow and the box handle.
void DrawStem(uint32_t colour)
{
    // The stem stops at z = 0.75, where the arrow's head and the handle's box both begin; changing
    // this length means moving those too.
    const DebugVertex stem[2] = {V(Vector3(0, 0, 0), colour), V(Vector3(0, 0, 0.75f), colour)};
    Draw(PrimitiveType::kLineStrip, 1, stem);
}

// The points of an arc in the XZ plane: 32 steps from start and then exactly end.
std::vector<Vector3> ArcPoints(float radius, float startDegrees, float endDegrees)
{
    std::vector<Vector3> points;
    if (!std::isfinite(radius) || !std::isfinite(startDegrees) || !std::isfinite(endDegrees))
        return points;
    // From 0 to 90 degrees the step is 2.8125: the loop gives 0 to 87.1875 in 32 points and the
    // end makes 33, so 32 segments.
    const float step = (endDegrees - startDegrees) / 32.0f;
    const auto at = [radius](float degrees) {
        // A quaternion is built from half the turn, hence 360 and not 180: 90 degrees becomes pi/4
        // radians. The turn is about the y axis and is applied to a point on +z at the radius.
        const float half = degrees * float(std::numbers::pi) / 360.0f;
        Quaternion q(0.0f, -std::sin(half), 0.0f, std::cos(half));
        q.Normalize();
        return q * Vector3(0.0f, 0.0f, radius);
    };
    // A bounded loop: a step too small to move the angle would never reach the end.
    for (int i = 0; i < 32 && step > 0.0f; ++i) {
        // Computed from the index and not summed, so rounding does not build up over the steps.
        const float a = startDegrees + step * float(i);
        // Stops short of the end so that the exact end point added below does not follow a near
        // copy of itself.
        if (!(a < endDegrees - 0.001f))
            break;
        points.push_back(at(a));
    }
    // When the end is not past the start this is the sole point returned. Callers therefore test
    // for fewer than two points, which also covers the empty result for non-finite input.
    points.push_back(at(endDegrees));
    return points;
}

} // namespace

// Packs alpha in the top byte, then red, green and blue: opaque red gives 0xFFFF0000. Channels are
// expected within 0 to 1 and are truncated, so 0.5 becomes 127; the uint8_t cast keeps the low
// byte and does not clamp.
uint32_t PackDebugColor(const Color& c)
{
    const auto channel = [](float v) { return uint32_t(uint8_t(int(v * 255.0f))); };
    return channel(c.a) << 24 | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

void DrawLine(const Vector3& a, const Vector3& b, const Color& ca, const Color& cb)
{
    const Vector3 d = b - a;
    // This compares the squared length, so lines shorter than 0.001 units are dropped.
    // DrawWireSphere relies on it where a ring shrinks to a point at the pole.
    if (d.x * d.x + d.y * d.y + d.z * d.z < 1e-6f)
        return;
    const DebugVertex v[2] = {V(a, PackDebugColor(ca)), V(b, PackDebugColor(cb))};
    Draw(PrimitiveType::kLineList, 1, v);
}

void DrawLine(const Vector3& a, const Vector3& b, const Color& colour) { DrawLine(a, b, colour, colour); }

void DrawTriangle(const Color& colour, const Vector3& a, const Vector3& b, const Vector3& c)
{
    const uint32_t k = PackDebugColor(colour);
    const DebugVertex v[3] = {V(a, k), V(b, k), V(c, k)};
    Draw(PrimitiveType::kTriangleList, 1, v);
}

void DrawTriangleOutline(const Color& colour, const Vector3& a, const Vector3& b, const Vector3& c)
{
    const uint32_t k = PackDebugColor(colour);
    const DebugVertex v[4] = {V(a, k), V(b, k), V(c, k), V(a, k)};
    Draw(PrimitiveType::kLineStrip, 3, v);
}

// The corners come in strip order, not around the edge: p2 and p3 are the ends of the shared
// diagonal, and p4 lies opposite p1.
void DrawQuad(const Color& colour, const Vector3& p1, const Vector3& p2, const Vector3& p3, const Vector3& p4)
{
    const uint32_t k = PackDebugColor(colour);
    const DebugVertex v[6] = {V(p1, k), V(p2, k), V(p3, k), V(p2, k), V(p3, k), V(p4, k)};
    Draw(PrimitiveType::kTriangleList, 2, v);
}

void DrawQuadOutline(const Color& colour, const Vector3& p1, const Vector3& p2, const Vector3& p3, const Vector3& p4)
{
    const uint32_t k = PackDebugColor(colour);
    // Visits p4 before p3 to walk the perimeter; going straight from p2 to p3 would draw the
    // diagonal.
    const DebugVertex v[5] = {V(p1, k), V(p2, k), V(p4, k), V(p3, k), V(p1, k)};
    Draw(PrimitiveType::kLineStrip, 4, v);
}

void DrawSolidBox(const Color& colour, const Vector3& lo, const Vector3& hi)
{
    const uint32_t k = PackDebugColor(colour);
    // Corner i takes hi on x for bit 0, on y for bit 1, on z for bit 2.
    const auto c = [&](int i) {
        return V(Vector3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z), k);
    };
    // Each face as a strip-ordered quad, wound outward.
    const int faces[6][4] = {{0, 2, 1, 3}, {4, 5, 6, 7}, {0, 1, 4, 5}, {2, 6, 3, 7}, {0, 4, 2, 6}, {1, 3, 5, 7}};
    DebugVertex v[36];
    int n = 0;
    for (const auto& f : faces) {
        // Splits the face along f[1]-f[2]. The second triangle runs 1, 3, 2 so that it winds the
        // same way as the first. This outward winding holds while lo is below hi on each axis;
        // swapping them on one axis turns it inside out.
        const int order[6] = {f[0], f[1], f[2], f[1], f[3], f[2]};
        for (int i : order)
            v[n++] = c(i);
    }
    Draw(PrimitiveType::kTriangleList, 12, v);
}

void DrawWireBox(const Color& colour, const Vector3& lo, const Vector3& hi)
{
    const uint32_t k = PackDebugColor(colour);
    const auto c = [&](int i) {
        return V(Vector3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z), k);
    };
    // Four strips of three edges: together the twelve edges once each.
    const int strips[4][4] = {{0, 1, 3, 2}, {1, 5, 7, 3}, {4, 0, 2, 6}, {5, 4, 6, 7}};
    for (const auto& s : strips) {
        const DebugVertex v[4] = {c(s[0]), c(s[1]), c(s[2]), c(s[3])};
        Draw(PrimitiveType::kLineStrip, 3, v);
    }
}

void DrawArc(const Color& colour, float radius, float startDegrees, float endDegrees)
{
    const std::vector<Vector3> points = ArcPoints(radius, startDegrees, endDegrees);
    if (points.size() < 2)
        return;
    const uint32_t k = PackDebugColor(colour);
    std::vector<DebugVertex> v;
    for (const Vector3& p : points)
        v.push_back(V(p, k));
    Draw(PrimitiveType::kLineStrip, uint32_t(v.size() - 1), v.data());
}

void DrawSector(const Color& colour, float radius, float startDegrees, float endDegrees)
{
    // Swapped because ArcPoints yields a single point for a descending range; DrawArc does no such
    // swap and draws nothing for one.
    if (endDegrees < startDegrees)
        std::swap(startDegrees, endDegrees);
    const std::vector<Vector3> points = ArcPoints(radius, startDegrees, endDegrees);
    if (points.size() < 2)
        return;
    const uint32_t k = PackDebugColor(colour);
    std::vector<DebugVertex> v{V(Vector3(0, 0, 0), k)};
    for (const Vector3& p : points)
        v.push_back(V(p, k));
    // The centre is the fan's hub, so the triangles number two fewer than the vertices: 33 arc
    // points plus the centre make 34 vertices and 32 triangles.
    Draw(PrimitiveType::kTriangleFan, uint32_t(v.size() - 2), v.data());
}

void DrawWireSphere(float cx, float cy, float cz, float radius, const Color& colour, int bands)
{
    if (bands < 1)
        return;
    // Beyond this a sphere is finer than any screen shows, and the loops would run for minutes.
    constexpr int kMaxBands = 1024;
    if (bands > kMaxBands) {
        ConsoleLine(0, "Render") << "DrawWireSphere: " << bands << " bands drawn as " << kMaxBands;
        bands = kMaxBands;
    }
    const Vector3 centre(cx, cy, cz);
    const float pi = float(std::numbers::pi);
    // theta runs down from the +y pole and phi runs around the y axis.
    const auto point = [&](float theta, float phi) {
        return centre + Vector3(std::cos(phi) * std::sin(theta), std::cos(theta), std::sin(phi) * std::sin(theta)) *
                            radius;
    };
    // Each band draws the ring at its upper edge and the meridian pieces down to the next one. The
    // first ring lies on the pole and vanishes in DrawLine; the bottom pole needs no ring. With 8
    // bands that is up to 240 lines, each a draw call of its own, so the cost grows with the
    // square of the bands.
    for (int b = 0; b < bands; ++b) {
        const float theta0 = float(b) * pi / float(bands);
        const float theta1 = float(b + 1) * pi / float(bands);
        Vector3 previous = point(theta0, 0.0f);
        for (int i = 1; i <= 2 * bands; ++i) {
            const float phi = float(i) * pi / float(bands);
            const Vector3 p = point(theta0, phi);
            DrawLine(previous, p, colour);
            DrawLine(p, point(theta1, phi), colour);
            previous = p;
        }
    }
}

void DrawArrow(const Color& colour)
{
    SetAlphaBlendStates();
    const uint32_t k = PackDebugColor(colour);
    DrawStem(k);
    const float e = 0.075f;
    const Vector3 apex(0, 0, 1);
    // Each row is one edge of the head's base square, as x, y, x, y; joined to the apex it makes
    // one side of the pyramid.
    const float base[4][4] = {{-e, -e, -e, e}, {e, -e, e, e}, {-e, e, e, e}, {-e, -e, e, -e}};
    DebugVertex v[12];
    int n = 0;
    for (const auto& b : base) {
        v[n++] = V(Vector3(b[0], b[1], 0.75f), k);
        v[n++] = V(Vector3(b[2], b[3], 0.75f), k);
        v[n++] = V(apex, k);
    }
    Draw(PrimitiveType::kTriangleList, 4, v);
}

void DrawBoxHandle(const Color& colour)
{
    SetAlphaBlendStates();
    DrawStem(PackDebugColor(colour));
    DrawSolidBox(colour, Vector3(-0.05f, -0.05f, 0.75f), Vector3(0.05f, 0.05f, 0.85f));
}

void DrawOrientationMarker(const Quaternion& rotation)
{
    // The mesh renderer's own turn (a half turn about y) combined with the given one.
    const Quaternion q = rotation * GetHalfTurnQuaternion();
    const Vector3 origin(0, 0, 0);
    const Color axes[3] = {Color(1, 0, 0, 1), Color(0, 1, 0, 1), Color(0, 0, 1, 1)};
    const Vector3 units[3] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
    for (int i = 0; i < 3; ++i)
        DrawLine(origin, q * (units[i] * 1.5f), axes[i]);
    // Two crosses along the forward axis mark which way is ahead.
    const float marks[2][2] = {{0.25f, 0.125f}, {0.125f, 0.25f}};
    const Color markColours[2] = {Color(1, 1, 0, 1), Color(0, 1, 1, 1)};
    // The crosses sit at z = 1.25 with arms of 0.125 and at z = 1.375 with arms of 0.25, so the
    // larger, cyan one is nearer the tip. They are placed before q turns them, which keeps them on
    // the drawn blue axis.
    for (int m = 0; m < 2; ++m) {
        const Vector3 at = units[2] * (1.5f - marks[m][0]);
        const float s = marks[m][1];
        const Vector3 ends[4] = {Vector3(s, 0, 0), Vector3(-s, 0, 0), Vector3(0, s, 0), Vector3(0, -s, 0)};
        for (const Vector3& e : ends)
            DrawLine(q * at, q * (at + e), markColours[m]);
    }
}

// x and y are fractions of the back buffer: 0.25 of a 1280 wide buffer gives 320. With inFrame and
// forced 16:9 the frame's corner is added, while the scale stays that of the whole buffer. The
// right and bottom edges are the buffer's in both cases. Without a client size it returns false
// and leaves rect untouched.
bool GetScreenTextRect(float x, float y, bool inFrame, Rect& rect)
{
    int width = 0, height = 0;
    if (!GetWindowClientSize(width, height))
        return false;
    const Detail::Globals& g = G();
    const int bufferWidth = g.mBackBufferWidth, bufferHeight = g.mBackBufferHeight;
    if (inFrame && GetForce16by9()) {
        Rect frame;
        GetRenderRect(frame);
        rect.left = frame.left + int32_t(x * float(bufferWidth));
        rect.top = frame.top + int32_t(y * float(bufferHeight));
    } else {
        rect.left = int32_t(x * float(bufferWidth));
        rect.top = int32_t(y * float(bufferHeight));
    }
    rect.right = bufferWidth;
    rect.bottom = bufferHeight;
    return true;
}

void DrawScreenText(D3DXFont* font, const String& text, float x, float y, const Color& colour,
                    bool inFrame)
{
    Rect rect;
    // The finite checks must come before GetScreenTextRect, which converts the products to
    // int32_t; that conversion is undefined for NaN or infinity.
    if (font == nullptr || !std::isfinite(x) || !std::isfinite(y) || !GetScreenTextRect(x, y, inFrame, rect))
        return;
    font->DrawText(text, rect, PackDebugColor(colour));
}

} // namespace RenderDevice
