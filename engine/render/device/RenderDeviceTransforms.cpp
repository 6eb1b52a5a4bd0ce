// World, view and projection: the matrices kept beside the device and sent to it, the camera
// applied as view and projection, and the transforms of 2D drawing.

#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceGlobals.h"
#include "render/device/RenderDeviceScreenTransforms.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Matrix4.h"
#include "foundation/Quaternion.h"
#include "foundation/Transform.h"
#include "foundation/Vector3.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace RenderDevice {

using namespace gfx;
using Detail::G;

namespace {

// Send copies the floats straight across with memcpy, which relies on both types having the same
// size.
static_assert(sizeof(Matrix) == sizeof(Matrix4), "the device takes the kept matrices as they are");

// Without a device this returns silently; the callers' copies in the globals are set all the same.
void Send(TransformType type, const Matrix4& matrix)
{
    Device* device = Detail::gpDevice;
    if (device == nullptr)
        return;
    Matrix sent;
    std::memcpy(sent.m, matrix.m, sizeof(sent.m));
    device->SetTransform(type, sent);
}

// Values from game data that would put a NaN into every drawn vertex.
bool AreFinite(std::initializer_list<float> values, const char* operation)
{
    bool finite = true;
    for (float value : values)
        finite = finite && std::isfinite(value);
    if (finite) [[likely]]
        return true;
    ConsoleLine line(0, "Render");
    line << operation << ":";
    for (float value : values)
        line << " " << double(value);
    line << " is not usable, the transforms are kept";
    return false;
}

} // namespace

// Fills out and returns the same reference, so the call can stand inside an expression. The single
// factor is used on all three axes.
Matrix4& MakeTransform(Matrix4& out, const Vector3& position, const Quaternion& rotation, float scale)
{
    out = MatrixTransformation(Vector3(scale, scale, scale), rotation, position);
    return out;
}

Matrix4& MakeTransform(Matrix4& out, const Vector3& position, const Quaternion& rotation, const Vector3& scale)
{
    out = MatrixTransformation(scale, rotation, position);
    return out;
}

void SetWorldTransform(const Vector3& position, const Quaternion& rotation, float scale)
{
    SetWorldTransform(position, rotation, Vector3(scale, scale, scale));
}

// A scale holding a NaN or an infinity is logged and leaves both the kept matrix and the device's
// as they were.
void SetWorldTransform(const Vector3& position, const Quaternion& rotation, const Vector3& scale)
{
    if (!AreFinite({scale.x, scale.y, scale.z}, "SetWorldTransform scale"))
        return;
    MakeTransform(G().mWorld, position, rotation, scale);
    Send(TransformType::kWorld, G().mWorld);
}

// Writes the axes as the first three rows, as given: they are neither normalised nor made
// perpendicular. An xAxis of (0, 0, 1) with sx = 2 makes row 0 (0, 0, 2, 0).
void SetWorldFromAxes(const Vector3& position, const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis,
                      float sx, float sy, float sz)
{
    if (!AreFinite({sx, sy, sz}, "SetWorldFromAxes scale"))
        return;
    // Scaling first: each axis row takes its own factor.
    const Vector3* rows[3] = {&xAxis, &yAxis, &zAxis};
    const float scale[3] = {sx, sy, sz};
    Matrix4& world = G().mWorld;
    for (int row = 0; row < 3; ++row) {
        world(row, 0) = (*rows[row]).x * scale[row];
        world(row, 1) = (*rows[row]).y * scale[row];
        world(row, 2) = (*rows[row]).z * scale[row];
        world(row, 3) = 0.0f;
    }
    // The position fills the last row and is not scaled. With xAxis (1, 0, 0), sx = 2 and
    // position.x = 5, the local point (1, 0, 0) lands at x = 1 * 2 + 5 = 7.
    world(3, 0) = position.x;
    world(3, 1) = position.y;
    world(3, 2) = position.z;
    world(3, 3) = 1.0f;
    Send(TransformType::kWorld, world);
}

// Derives the view from the world transform of the camera's node and takes the projection from the
// camera. A missing camera, agent or node leaves everything unchanged, and the world matrix is not
// touched in any case.
void SetCamera(Camera* camera)
{
    if (camera == nullptr)
        return;
    Agent* agent = camera->GetAgent();
    Node* node = agent != nullptr ? agent->mpNode.Get() : nullptr;
    if (node == nullptr)
        return;
    // The projection first: a camera without one (no game window, a minimised one, unusable
    // keys) changes nothing at all.
    Matrix4 projection;
    // Built into a local, so a failure cannot leave a half-written projection in the globals.
    if (!camera->BuildProjection(projection))
        return;
    const Transform& world = node->GetWorldTransform();
    Vector3 forward, up;
    // The node's rotation turns the fixed forward and up axes into world space; its scale plays no
    // part in the view.
    Quaternion::RotateVector(forward, Vector3::Forward, world.mRot);
    Quaternion::RotateVector(up, Vector3::Up, world.mRot);
    Detail::Globals& g = G();
    // The look-at takes a point to look at, not a direction, hence the position plus forward.
    g.mView = MatrixLookAtRH(world.mTrans, world.mTrans + forward, up);
    g.mCameraPosition = world.mTrans;
    g.mProjection = projection;
    Send(TransformType::kView, g.mView);
    Send(TransformType::kProjection, g.mProjection);
}

// Places the unit quad in a screen box that runs from 0 to 1 on both axes, with y growing upward.
// The matrices are only kept here, not sent to the device.
void Setup2DTransforms(float x, float y, float sx, float sy)
{
    if (!AreFinite({x, y, sx, sy}, "Setup2DTransforms"))
        return;
    Detail::Globals& g = G();
    g.mView = Matrix4();
    // Scaled about the origin, then moved: with x = 0.25 and sx = 0.5 the quad's edges 0 and 1
    // land at 0.25 and 0.75. The z factor of 1 keeps the quad at its own depth of 1, inside the
    // 0.01 to 100 range of the projection below.
    g.mWorld = MatrixScaling(sx, sy, 1.0f) * MatrixTranslation(x, y, 0.0f);
    g.mProjection = MatrixOrthoOffCenterLH(0.0f, 1.0f, 0.0f, 1.0f, 0.01f, 100.0f);
}

// These return references into the shared globals, so a later setter changes what a held reference
// shows; copy the matrix to restore it afterwards.
const Matrix4& GetWorldMatrix() { return G().mWorld; }
const Matrix4& GetViewMatrix() { return G().mView; }
const Matrix4& GetProjectionMatrix() { return G().mProjection; }
const Vector3& GetCameraPosition() { return G().mCameraPosition; }

// Takes both matrices as they are, without the finite check. The kept camera position is not
// updated here, unlike in SetCamera.
void SetViewAndProjection(const Matrix4& view, const Matrix4& projection)
{
    G().mView = view;
    G().mProjection = projection;
    Send(TransformType::kView, view);
    Send(TransformType::kProjection, projection);
}

void SetWorldMatrix(const Matrix4& world)
{
    G().mWorld = world;
    Send(TransformType::kWorld, world);
}

} // namespace RenderDevice
