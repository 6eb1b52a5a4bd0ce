// Cameras: their keys, the field of view and projection, the view and frustum planes, the screen
// conversions and the culling tests.
#include "scene/Camera.h"

#include "foundation/BoundingBox.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "foundation/Sphere.h"
#include "foundation/Transform.h"
#include "foundation/GameClock.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneJoints.h"

#include <algorithm>
#include <cmath>

namespace {

// Holds each camera from construction to destruction, and constinit makes the list ready before
// any static constructor that might create a camera.
constinit Camera::CameraList sCameras;

constexpr float kFourByThree = 1.3333334f;
// Stands in for the window's own shape while the screen reports a viewport.
constexpr float kWidescreenAspect = 1.7777778f;
constexpr float kCameraDegreesToRadians = 0.017453292f;
// A field of view at or beyond this many degrees makes the vertical angle reach 180.
constexpr float kMaxFOV = 240.0f;

// GetNodeTransform returns a reference, so its fallback must outlive the call.
const Transform kIdentity;

// The field of view is given for a 4:3 picture; this is its vertical angle in radians.
float VerticalFOV(float horizontalDegrees) { return horizontalDegrees / kFourByThree * kCameraDegreesToRadians; }

// What the conversions need of the screen: none of it exists without a game window.
struct ScreenInfo : CameraScreen {
    float Width() const { return float(mRight - mLeft); }
    float Height() const { return float(mBottom - mTop); }
};

bool GetScreen(ScreenInfo& screen)
{
    return SceneJoints::Get().GetCameraScreen(screen);
}

int64_t CurrentFrame()
{
    return GameClock::FrameNumber();
}

// The plane through n's foot point -d n, carried by the transform.
Plane MovePlane(const Plane& plane, const Transform& transform)
{
    // For a unit normal, -d n lies on the plane. Example: normal (0, 0, 1) with d = -0.01 gives
    // the point (0, 0, 0.01); a move of 5 along z takes it to 5.01, so the new d is -5.01.
    const Vector3 point = transform.TransformPoint(plane.mNormal * -plane.mD);
    Plane moved;
    moved.mNormal = transform.mRot * plane.mNormal;
    moved.mD = -Dot(moved.mNormal, point);
    return moved;
}

// The plane carried by the inverse of a rigid transform: into the local space of what it places.
Plane PlaneIntoLocal(const Plane& plane, const Transform& transform)
{
    // Putting x = R p + t into n·x + d gives (R⁻¹n)·p + (d + n·t). The conjugate is the inverse
    // only for a unit rotation, and scale has no place in this, which is why the box tests scale
    // their corners beforehand.
    Plane local;
    local.mNormal = transform.mRot.Conjugate() * plane.mNormal;
    local.mD = plane.mD + Dot(plane.mNormal, transform.mTrans);
    return local;
}

// The largest and the smallest value of n·corner over the corners of a box: each axis
// contributes its larger (or smaller) product independently.
float MaxOverCorners(const Vector3& n, const Vector3& lo, const Vector3& hi)
{
    // Gives the best of eight corners without visiting them. With n = (1, -1, 0), lo = (0, 0, 0)
    // and hi = (2, 3, 1) the sum is 2 + 0 + 0 = 2.
    return std::max(n.x * lo.x, n.x * hi.x) + std::max(n.y * lo.y, n.y * hi.y) + std::max(n.z * lo.z, n.z * hi.z);
}
// The same n, lo and hi give 0 - 3 + 0 = -3 here.
float MinOverCorners(const Vector3& n, const Vector3& lo, const Vector3& hi)
{
    return std::min(n.x * lo.x, n.x * hi.x) + std::min(n.y * lo.y, n.y * hi.y) + std::min(n.z * lo.z, n.z * hi.z);
}

Vector3 Scaled(const Vector3& v, const Vector3& scale)
{
    return {v.x * scale.x, v.y * scale.y, v.z * scale.z};
}

// A unit vector turned about an axis by an angle (radians).
Vector3 Turned(const Vector3& v, const Vector3& axis, float angle)
{
    Quaternion turn = Quaternion::FromAxisAngle(axis, angle);
    // MovePlane needs unit normals, so rounding in the quaternion must not change their length.
    turn.Normalize();
    Vector3 out;
    return Quaternion::RotateVector(out, v, turn);
}

bool MatrixIsFinite(const Matrix4& matrix)
{
    return std::all_of(std::begin(matrix.m), std::end(matrix.m), [](float f) { return std::isfinite(f); });
}

// One warning for a key value that gives the camera no projection.
void ReportRefused(const Camera& camera, const char* key, float value)
{
    // A camera may have no agent, and is then reported with an empty name.
    const Agent* agent = camera.GetAgent();
    ConsoleLine(0, nullptr) << "Warning: camera \"" << (agent != nullptr ? agent->mName.c_str() : "") << "\": \""
                            << key << "\" of " << double(value)
                            << " gives no projection, the last usable one stays";
}

} // namespace

Camera::CameraList& Camera::GetCameraList()
{
    return sCameras;
}

void* Camera::operator new(std::size_t size) noexcept
{
    // Because this operator is noexcept, a null block makes the new expression yield null instead
    // of running the constructor on it.
    return GetHeap().Alloc(uint32_t(size));
}

void Camera::operator delete(void* block)
{
    GetHeap().Free(block);
}

Camera::Camera()
{
    sCameras.PushBack(this);
}

// mbPushed is left out and so starts false: the copy's destructor must not pop a camera that was
// never pushed. The cached rotation, position, planes and view are taken together, so they still
// agree and the copy rebuilds them only under the usual conditions of UpdateView.
Camera::Camera(const Camera& other)
    : WeakPointerID(), ListNode<Camera, 0>(), mpAgent(other.mpAgent), mHFOV(other.mHFOV),
      mNearClip(other.mNearClip), mFarClip(other.mFarClip), mDOFNear(other.mDOFNear), mDOFFar(other.mDOFFar),
      mDOFNearRamp(other.mDOFNearRamp), mDOFFarRamp(other.mDOFFarRamp), mbDOFEnabled(other.mbDOFEnabled),
      mbCullObjects(other.mbCullObjects), mbPlanesChanged(other.mbPlanesChanged),
      mbProjectionRefused(other.mbProjectionRefused), mFarPlane(other.mFarPlane),
      mCachedRotation(other.mCachedRotation), mCachedPosition(other.mCachedPosition),
      mProjectionFrame(other.mProjectionFrame), mView(other.mView), mProjection(other.mProjection)
{
    std::copy(std::begin(other.mPlanes), std::end(other.mPlanes), mPlanes);
    std::copy(std::begin(other.mExtraPlanes), std::end(other.mExtraPlanes), mExtraPlanes);
    std::copy(std::begin(other.mWorldPlanes), std::end(other.mWorldPlanes), mWorldPlanes);
    sCameras.PushBack(this);
}

Camera::~Camera()
{
    Agent* agent = mpAgent.Get();
    // This has to happen in the destructor body, while the WeakPointerID base still exists, since
    // the layer finds the entry by comparing weak pointers with this camera. A camera that reached
    // a layer by another way than SetPushed is not popped here; its dead entry is dropped by
    // GetFirstLiveCamera.
    if (mbPushed && agent != nullptr) {
        if (Scene* scene = agent->mpScene.Get())
            scene->PopCamera(this);
    }
    // A key changed later would otherwise call into a destroyed camera.
    if (PropertySet* props = agent != nullptr ? agent->GetRuntimeProps() : nullptr)
        props->RemoveAllCallbacks(this);
    sCameras.Remove(this);
    mpAgent = nullptr;
}

void Camera::ResetAllProjections()
{
    // Setting the same angle again recomputes the side planes for the present window shape. The
    // projection matrix is not touched; UpdateProjection takes up the new shape at the first
    // request in a later frame.
    CameraList::Walk cameras(sCameras);
    while (Camera* camera = cameras.Next())
        camera->SetFOV(camera->mHFOV);
}

void Camera::GetDOF(float& far, float& near, float& farRamp, float& nearRamp) const
{
    far = mDOFFar;
    near = mDOFNear;
    farRamp = mDOFFarRamp;
    nearRamp = mDOFNearRamp;
}

const Transform& Camera::GetNodeTransform() const
{
    Agent* agent = mpAgent.Get();
    return agent != nullptr && agent->mpNode ? agent->mpNode->GetWorldTransform() : kIdentity;
}

// ---- Keys ----

void Camera::SetPushed(bool pushed)
{
    // Setting the key to the value it already has must not push a second entry or pop one too
    // many.
    if (pushed == mbPushed)
        return;
    // Changed before the scene is told, because a push or pop can run script callbacks; one that
    // sets the same value again then stops at the test above.
    mbPushed = pushed;
    Scene* scene = mpAgent ? mpAgent->mpScene.Get() : nullptr;
    if (scene == nullptr)
        return;
    if (pushed)
        scene->PushCamera(this);
    else
        scene->PopCamera(this);
}

void Camera::SetNearClip(float distance)
{
    // The finite test is needed for NaN, which would pass the comparison with 0. A refused value
    // leaves both the old distance and the old plane.
    if (!std::isfinite(distance) || distance <= 0.0f) {
        ReportRefused(*this, "Clip Plane - Near", distance);
        return;
    }
    mNearClip = distance;
    // Normals point into the visible side, so n·p + d is positive inside. With a near clip of
    // 0.01, a point at z = 0.5 gives 0.49 and one at z = 0.005 gives -0.005.
    mPlanes[eNearPlane].mNormal = Vector3(0.0f, 0.0f, 1.0f);
    mPlanes[eNearPlane].mD = -distance;
    mbPlanesChanged = true;
}

void Camera::SetFarClip(float distance)
{
    // Not beyond the near clip is refused when the projection is built: the two keys may change
    // in either order.
    if (!std::isfinite(distance)) {
        ReportRefused(*this, "Clip Plane - Far", distance);
        return;
    }
    mFarClip = distance;
    // Faces back towards the eye: with a far clip of 200, z = 150 gives 50. It is kept apart from
    // mPlanes, so the sphere and box tests do not see it, and IsPointInFrustum compares with
    // mFarClip instead.
    mFarPlane.mNormal = Vector3(0.0f, 0.0f, -1.0f);
    mFarPlane.mD = distance;
    mbPlanesChanged = true;
}

void Camera::SetFOV(float degrees)
{
    if (!std::isfinite(degrees) || degrees <= 0.0f || degrees >= kMaxFOV) {
        ReportRefused(*this, "Field of View", degrees);
        return;
    }
    // Must be stored first, as BuildSidePlanes reads it back through GetFOV.
    mHFOV = degrees;
    BuildSidePlanes();
}

void Camera::BuildSidePlanes()
{
    float h = 0.0f, v = 0.0f;
    // Without a usable window shape the side planes stay as they were until the next accepted
    // SetFOV, which ResetAllProjections also goes through.
    if (!GetFOV(h, v))
        return;
    const Vector3 up(0.0f, 1.0f, 0.0f);
    const Vector3 left(-1.0f, 0.0f, 0.0f);
    // Each starts as the inward normal of a plane along the view axis and is tilted forward by
    // half the angle. For a horizontal angle of 90 degrees the +X normal becomes about (-0.707, 0,
    // 0.707), which keeps points with x <= z. The order must match the enum from ePlusXPlane on.
    const Vector3 normals[4] = {
        Turned(Vector3(-1.0f, 0.0f, 0.0f), up, h * 0.5f),   // +X side
        Turned(Vector3(1.0f, 0.0f, 0.0f), up, -h * 0.5f),   // -X side
        Turned(Vector3(0.0f, -1.0f, 0.0f), left, v * 0.5f), // top
        Turned(Vector3(0.0f, 1.0f, 0.0f), left, -v * 0.5f), // bottom
    };
    for (int i = 0; i < 4; ++i) {
        mPlanes[ePlusXPlane + i].mNormal = normals[i];
        // The side planes pass through the eye, which is the origin of camera space.
        mPlanes[ePlusXPlane + i].mD = 0.0f;
    }
    mExtraPlanes[0] = Plane{Vector3(0.0f, 1.0f, 0.0f), 0.0f};
    mExtraPlanes[1] = Plane{Vector3(0.0f, -1.0f, 0.0f), 0.0f};
    mbPlanesChanged = true;
}

// ---- Field of view, projection and view ----

bool Camera::GetFOV(float& horizontal, float& vertical) const
{
    ScreenInfo screen;
    if (!GetScreen(screen))
        return false;
    float aspect = kWidescreenAspect;
    if (!screen.mbViewport) {
        if (screen.mClientWidth <= 0 || screen.mClientHeight <= 0)
            return false;  // a minimised window has no aspect
        aspect = float(screen.mClientWidth) / float(screen.mClientHeight);
    }
    // A key of 60 gives 45 degrees vertically, and at 16:9 a horizontal angle of 80. Both results
    // are written after the last failing exit, so a caller's values survive a failure.
    vertical = VerticalFOV(mHFOV);
    horizontal = vertical * aspect;
    return true;
}

bool Camera::BuildProjection(Matrix4& projection, bool* refused) const
{
    // Cleared before any exit, so that false without the flag means the window is lacking and not
    // that the keys are bad.
    if (refused)
        *refused = false;
    // The window's shape only (as GetFOV judges it): the device applies a camera every frame,
    // and the render rectangle plays no part here.
    ScreenInfo screen;
    if (!GetScreen(screen))
        return false;
    const int clientWidth = screen.mClientWidth, clientHeight = screen.mClientHeight;
    const bool viewport = screen.mbViewport;
    if (!viewport && (clientWidth <= 0 || clientHeight <= 0))
        return false;
    const float v = VerticalFOV(mHFOV);
    Matrix4 built;
    if (viewport) {
        built = MatrixPerspectiveFovRH(v, kWidescreenAspect, mNearClip, mFarClip);
    } else {
        // The size of the picture on the near plane: 45 degrees and a near clip of 0.01 give a
        // height of about 0.00828, and a 16:9 window a width of about 0.0147. The width here
        // scales with the tangent, so this picture spans about 73 degrees across, while GetFOV
        // gives 80 to the side planes; culling is the wider of the two.
        const float height = 2.0f * std::tan(v * 0.5f) * mNearClip;
        const float width = height * float(clientWidth) / float(clientHeight);
        built = MatrixPerspectiveRH(width, height, mNearClip, mFarClip);
    }
    // Written as a negation so that a NaN distance is refused too. The matrix test catches key
    // values whose division or tangent overflows.
    if (!(mFarClip > mNearClip) || !MatrixIsFinite(built)) {
        if (refused)
            *refused = true;
        return false;
    }
    projection = built;
    return true;
}

void Camera::UpdateProjection()
{
    const int64_t frame = CurrentFrame();
    if (frame == mProjectionFrame)
        return;
    // Stamped before building, so a failed build is not tried again in the same frame. A key
    // changed after the first request therefore shows in a later frame.
    mProjectionFrame = frame;
    bool refused = false;
    // Built in a local, so that failure leaves the last usable matrix in mProjection.
    Matrix4 projection;
    if (!BuildProjection(projection, &refused)) {
        // Once for as long as the keys stay unusable, not once a frame.
        if (refused && !mbProjectionRefused)
            ReportRefused(*this, "Clip Plane - Far", mFarClip);
        if (refused)
            mbProjectionRefused = true;
        return;
    }
    // A successful build is what rearms the warning; a missing window leaves the flag alone.
    mbProjectionRefused = false;
    mProjection = projection;
}

void Camera::UpdateView()
{
    const Transform& world = GetNodeTransform();
    // Rotation must match exactly, while a move shorter than 0.0001 is ignored. The distance is
    // measured from the position of the last rebuild, so slow drift adds up: two steps of 0.00006
    // make 0.00012 and trigger it.
    if (!mbPlanesChanged && world.mRot == mCachedRotation &&
        (world.mTrans - mCachedPosition).LengthSquared() < 1e-8f)
        return;
    for (int i = 0; i < eWorldPlaneCount; ++i)
        mWorldPlanes[i] = MovePlane(mPlanes[i], world);
    const Vector3 eye = world.mTrans;
    // A right-handed view has what lies ahead at negative z, whereas the planes and
    // IsPointInFrustum work in the node's own space with +z ahead. Points taken through mView do
    // not belong in those tests.
    mView = MatrixLookAtRH(eye, eye + world.mRot * Vector3::Forward, world.mRot * Vector3::Up);
    mCachedRotation = world.mRot;
    mCachedPosition = world.mTrans;
    mbPlanesChanged = false;
}

const Matrix4& Camera::GetProjectionMatrix()
{
    UpdateProjection();
    return mProjection;
}

const Matrix4& Camera::GetViewMatrix()
{
    UpdateView();
    return mView;
}

// Points into the camera, so the contents change with the next rebuild in UpdateView.
const Plane* Camera::GetWorldPlanes()
{
    UpdateView();
    return mWorldPlanes;
}

// ---- Screen conversions ----

Vector3 Camera::WorldToScreen(const Vector3& position)
{
    ScreenInfo screen;
    float h = 0.0f, v = 0.0f;
    if (!GetScreen(screen) || !GetFOV(h, v) || screen.Width() <= 0.0f || screen.Height() <= 0.0f)
        return Vector3();
    const float w = screen.Width();
    const float height = screen.Height();
    Vector3 c = GetNodeTransform().InverseTransformPoint(position);
    if (c.z == 0.0f)
        c.z = -0.000001f;  // level with the eye counts as just behind it
    // The distance, in pixels, at which the picture's height fills the vertical angle: 1080 pixels
    // at 45 degrees give about 1303.7.
    const float f = height * 0.5f / std::tan(v * 0.5f);
    // Subtracted because +X is left and +Y is up, while pixels run right and down. On 1920 by
    // 1080, the camera-space point (1, 0, 10) lands at 960 - 130.4 = 829.6 pixels, giving x =
    // 0.432, y = 0.5. Behind the eye x and y come out mirrored, so a caller has to look at the
    // sign of z.
    return {(w * 0.5f - c.x * f / c.z) / w, (height * 0.5f - c.y * f / c.z) / height, c.z};
}

Vector3 Camera::ScreenToWorldRay(float pixelX, float pixelY)
{
    const Vector3 ahead(0.0f, 0.0f, 1.0f);
    ScreenInfo screen;
    float h = 0.0f, v = 0.0f;
    if (!GetScreen(screen) || screen.Width() <= 0.0f || screen.Height() <= 0.0f || !GetFOV(h, v))
        return ahead;
    const float w = screen.Width();
    const float height = screen.Height();
    // Pixels are shifted to the rectangle's corner and held to it only while letter-boxing;
    // otherwise they are used as passed.
    if (screen.mbViewport) {
        pixelX = std::clamp(pixelX - float(screen.mLeft), 0.0f, w);
        pixelY = std::clamp(pixelY - float(screen.mTop), 0.0f, height);
    }
    const float f = height * 0.5f / std::tan(v * 0.5f);
    // Reverses WorldToScreen: the centre pixel gives (0, 0, f), straight along the node's +Z axis.
    Vector3 direction = GetNodeTransform().mRot * Vector3(w * 0.5f - pixelX, height * 0.5f - pixelY, f);
    const float length = direction.Length();
    // A NaN length fails the first comparison and an infinite one the second, so no unusable
    // direction is returned.
    return length > 0.0f && std::isfinite(length) ? direction / length : ahead;
}

Vector3 Camera::ScreenToWorld(float pixelX, float pixelY, float z, bool clamp)
{
    ScreenInfo screen;
    float h = 0.0f, v = 0.0f;
    if (!GetScreen(screen) || !GetFOV(h, v))
        return Vector3();
    const float w = screen.Width();
    const float height = screen.Height();
    if (w <= 0.0f || height <= 0.0f)
        return Vector3(0.0f, 0.0f, 1.0f);
    if (clamp) {
        pixelX = std::clamp(pixelX - float(screen.mLeft), 0.0f, w);
        pixelY = std::clamp(pixelY - float(screen.mTop), 0.0f, height);
    }
    const Transform& world = GetNodeTransform();
    const float depth = world.InverseTransformPoint(Vector3(0.0f, 0.0f, z)).z;
    const float f = height * 0.5f / std::tan(v * 0.5f);
    // World units per pixel at that depth. With f = 1303.7 and depth 10, a pixel 130.37 left of
    // the centre comes out at x = 1, matching WorldToScreen. A depth of 0 gives the eye itself.
    const float t = depth / f;
    return world.TransformPoint(Vector3((w * 0.5f - pixelX) * t, (height * 0.5f - pixelY) * t, depth));
}

float Camera::GetPixelScale(const Vector3& position)
{
    return GetPixelScaleClamped(position, 0.0f, 0.0f);
}

float Camera::GetPixelScaleClamped(const Vector3& position, float maxDepth, float minDepth)
{
    float h = 0.0f, v = 0.0f;
    if (!GetFOV(h, v))
        return 0.0f;
    float depth = GetNodeTransform().InverseTransformPoint(position).z;
    // The limits act on the size of the depth and keep its side: -50 with a maximum of 10 becomes
    // -10. The minimum is applied last and wins if the two limits cross.
    const float sign = depth < 0.0f ? -1.0f : 1.0f;
    if (maxDepth != 0.0f && std::fabs(depth) > maxDepth)
        depth = sign * maxDepth;
    if (minDepth != 0.0f && std::fabs(depth) < minDepth)
        depth = sign * minDepth;
    // Linear in depth and negative behind the eye. A horizontal angle of 80 degrees at depth 10
    // gives 0.839 * 10 * 0.2, about 1.68.
    return std::tan(h * 0.5f) * depth * 0.2f;
}

// ---- Visibility ----

bool Camera::IsPointInFrustum(const Vector3& q) const
{
    // The negated form also rejects a NaN depth. It covers the near plane, so the loop below
    // starts at the sides.
    if (!(q.z >= mNearClip && q.z <= mFarClip))
        return false;
    for (int i = ePlusXPlane; i <= eBottomPlane; ++i) {
        if (Dot(mPlanes[i].mNormal, q) + mPlanes[i].mD < 0.0f)
            return false;
    }
    return true;
}

bool Camera::IsSphereVisible(const Sphere& sphere, const Transform& transform, const Vector3& scale)
{
    UpdateView();
    const Vector3 centre = transform.TransformPoint(sphere.mCenter);
    const float radius = sphere.mRadius * std::max({scale.x, scale.y, scale.z});
    for (const Plane& plane : mWorldPlanes) {
        const float distance = Dot(plane.mNormal, centre) + plane.mD;
        // Culled only when wholly outside one plane: at distance -3 a radius of 2 is rejected, and
        // a radius of 3 just touches and stays. A sphere beyond a corner of the frustum may still
        // pass. mbCullObjects is not consulted here, unlike in IsBoxVisible.
        if (distance < 0.0f && radius < -distance)
            return false;
    }
    return true;
}

bool Camera::IsBoxVisible(const BoundingBox& box, const Transform& transform, const Vector3& scale)
{
    if (!mbCullObjects)
        return true;
    UpdateView();
    // A negative scale swaps the two ends on its axis, which does no harm because MaxOverCorners
    // compares both products.
    const Vector3 lo = Scaled(box.mMin, scale);
    const Vector3 hi = Scaled(box.mMax, scale);
    // Rejects on the first plane that has no corner on its inner side.
    for (const Plane& plane : mWorldPlanes) {
        const Plane local = PlaneIntoLocal(plane, transform);
        // A box that merely touches a plane from outside counts as culled.
        if (!(MaxOverCorners(local.mNormal, lo, hi) + local.mD > 0.0f))
            return false;
    }
    return true;
}

bool Camera::IsBoxInside(const BoundingBox& box, const Transform& transform, const Vector3& scale)
{
    const Transform& world = GetNodeTransform();
    const Vector3 lo = Scaled(box.mMin, scale);
    const Vector3 hi = Scaled(box.mMax, scale);
    for (const Plane& plane : mPlanes) {
        // Moved afresh from the node instead of read from mWorldPlanes, so the small-move
        // tolerance of UpdateView plays no part and the cached state is left alone.
        const Plane local = PlaneIntoLocal(MovePlane(plane, world), transform);
        // If the corner furthest out is not behind the plane, no other corner is; touching counts
        // as inside.
        if (MinOverCorners(local.mNormal, lo, hi) + local.mD < 0.0f)
            return false;
    }
    return true;
}
