#pragma once
// The agent module an agent is looked through. A camera sits at its agent's node and looks along
// the node's +Z axis with +Y up, so +X points to the left of the picture. It follows the agent's
// camera keys (field of view, clip distances, depth of field, "Camera Push", "Cull Objects"),
// builds the view and projection matrices for the renderer, keeps the frustum planes that culling
// tests use, and converts between world positions and positions on the screen.
//
// The field of view is given for a 4:3 picture: the vertical angle is the key's angle divided by
// 4/3, and the horizontal angle is the vertical one times the picture's aspect (the angle scales,
// not its tangent). Pixels are counted in the render rectangle (the device viewport while
// letter-boxing, else the game window's client area). Without a game window the conversions
// give their neutral values.
//
// The projection is built at most once a frame, when first asked for; the view and the world
// planes only after the node moved or turned, or a plane changed. Keys that give no projection
// (a field of view outside 0..240, a near clip at or below 0, a far clip not beyond the near one,
// anything not a finite number) leave the last usable projection in place, with a console line.
//
// Main thread only.

#include "foundation/LinkedList.h"
#include "foundation/Matrix4.h"
#include "foundation/Plane.h"
#include "foundation/Ptr.h"
#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"
#include "foundation/WeakPointerID.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"

#include <cstddef>
#include <cstdint>

class Agent;
class PropertySet;
struct BoundingBox;
struct Sphere;
struct Transform;

class Camera : public WeakPointerID, public ListNode<Camera, 0> {
public:
    using CameraList = LinkedList<Camera, 0>;

    // The world planes, in order.
    enum { eNearPlane, ePlusXPlane, eMinusXPlane, eTopPlane, eBottomPlane, eWorldPlaneCount };

    Camera();
    // A copy with the settings and cached state of other, in the camera list with a weak-pointer
    // identity of its own; it is bound to no key and on no camera stack.
    Camera(const Camera& other);
    Camera& operator=(const Camera&) = delete;
    ~Camera() override;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);
    // In place, as the type description constructs.
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    // The module's attach operation: a camera bound to the agent, owned by its node.
    static void AttachModule(Agent& agent, const Handle<PropertySet>& moduleProps);
    // "module_camera.prop" with the camera keys and their defaults.
    static bool WriteModuleDefaults();
    // Every camera takes its field of view again (the device or the window size changed).
    static void ResetAllProjections();
    static CameraList& GetCameraList();

    // Hooks the camera keys of the agent's runtime set and takes their current values.
    void SetAgent(Agent* agent);
    Agent* GetAgent() const { return mpAgent.Get(); }

    // The key callbacks.
    void SetFOV(float degrees);
    void SetNearClip(float distance);
    void SetFarClip(float distance);
    void SetPushed(bool pushed);
    void SetCullObjects(bool cull) { mbCullObjects = cull; }
    void SetDOFEnabled(bool enabled) { mbDOFEnabled = enabled; }
    void SetDOFNear(float value) { mDOFNear = value; }
    void SetDOFFar(float value) { mDOFFar = value; }
    void SetDOFNearRamp(float value) { mDOFNearRamp = value; }
    void SetDOFFarRamp(float value) { mDOFFarRamp = value; }

    float GetHFOV() const { return mHFOV; }
    float GetNearClip() const { return mNearClip; }
    float GetFarClip() const { return mFarClip; }
    bool IsPushed() const { return mbPushed; }
    bool IsCullingObjects() const { return mbCullObjects; }
    bool IsDOFEnabled() const { return mbDOFEnabled; }
    // Far, near, far fall-off and near fall-off.
    void GetDOF(float& far, float& near, float& farRamp, float& nearRamp) const;

    // Horizontal and vertical field of view in radians; false, nothing written, without a game
    // window (or with an empty client area).
    bool GetFOV(float& horizontal, float& vertical) const;

    void UpdateProjection();
    // The projection for the game window as it is now, built afresh and not kept: false, out
    // untouched, without a game window or field of view, or when the keys give none (*refused
    // then says so).
    bool BuildProjection(Matrix4& projection, bool* refused = nullptr) const;
    void UpdateView();
    const Matrix4& GetProjectionMatrix();
    const Matrix4& GetViewMatrix();
    // The near plane and the four side planes in world space (eWorldPlaneCount of them).
    const Plane* GetWorldPlanes();

    // x and y as fractions of the render rectangle from its top-left corner, z the depth along
    // the view direction.
    Vector3 WorldToScreen(const Vector3& position);
    // The point on the ray through the pixel whose depth is that of the world point (0, 0, z);
    // with clamp the pixel is first held to the render rectangle.
    Vector3 ScreenToWorld(float pixelX, float pixelY, float z, bool clamp);
    // The unit world direction through the pixel.
    Vector3 ScreenToWorldRay(float pixelX, float pixelY);
    float GetPixelScale(const Vector3& position);
    // With the depth held to minDepth .. maxDepth in size (a limit of 0 is no limit).
    float GetPixelScaleClamped(const Vector3& position, float maxDepth, float minDepth);

    // A point in camera space between the clip planes and inside the side planes.
    bool IsPointInFrustum(const Vector3& cameraPoint) const;
    // Not culled by the near and side planes (the far plane takes no part). The sphere's centre
    // is placed by the transform; its radius grows with the largest scale component.
    bool IsSphereVisible(const Sphere& sphere, const Transform& transform, const Vector3& scale);
    // Not culled by the near and side planes; the scale multiplies the corners before the
    // transform. Every box is visible while "Cull Objects" is off.
    bool IsBoxVisible(const BoundingBox& box, const Transform& transform, const Vector3& scale);
    // Every corner inside the near and side planes.
    bool IsBoxInside(const BoundingBox& box, const Transform& transform, const Vector3& scale);

    Ptr<Agent> mpAgent;
    float mHFOV = 60.0f;
    float mNearClip = 0.01f;
    float mFarClip = 200.0f;
    float mDOFNear = 2.0f;
    float mDOFFar = 4.0f;
    float mDOFNearRamp = 1.0f;
    float mDOFFarRamp = 4.0f;
    bool mbDOFEnabled = false;

private:
    // The node's world transform; the identity without an agent or node.
    const Transform& GetNodeTransform() const;
    void BuildSidePlanes();

    bool mbCullObjects = true;
    bool mbPushed = false;
    bool mbPlanesChanged = true;
    bool mbProjectionRefused = false;  // the last build was refused and said so
    // Camera space: the near plane, then +X, -X, top and bottom (the order of the world planes).
    Plane mPlanes[eWorldPlaneCount];
    Plane mFarPlane;
    // (0, 1, 0) and (0, -1, 0) through the eye; kept with the side planes, read by nothing here.
    Plane mExtraPlanes[2];
    Quaternion mCachedRotation;
    Vector3 mCachedPosition;
    Plane mWorldPlanes[eWorldPlaneCount];
    // A frame number, or a value no frame number has: the first request builds.
    int64_t mProjectionFrame = INT64_MIN;
    Matrix4 mView;
    Matrix4 mProjection;
};

template <>
struct MetaType<Camera> {
    static const char* TypeInfoName() { return "class Camera"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
