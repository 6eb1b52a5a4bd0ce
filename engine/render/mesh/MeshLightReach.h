#pragma once
// How far a light must shine to light one triangle set of a drawn mesh. A still, rigid mesh is
// measured by the set's box in the mesh's own frame, carried by the object's scale, rotation and
// place; where light is worked out at the vertices, a light must also reach one of the set's
// vertices, since light that falls between them is never seen. A mesh that moves its vertices
// (skinned or vertex-animated) or turns to face the camera is measured by its bounding sphere,
// which holds it in any pose and any turn.

#include "foundation/BoundingBox.h"
#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"
#include "render/mesh/D3DMesh.h"
#include "scene/LightGroup.h"

#include <cstdint>

class MeshLightReach final : public LightReach {
public:
    enum class Measure : uint8_t { kSphere, kBox, kVertices };

    // The set must be one of the mesh's; frame and scale are the drawn object's (its node's
    // rotation and place, and its object scale).
    MeshLightReach(const D3DMesh& mesh, const D3DMesh::TriangleSet& set, const Quaternion& rotation,
                   const Vector3& place, const Vector3& scale, bool facesCamera, bool atVertices);

    bool IsReachedFrom(const Vector3& position, float reach) const override;
    Measure GetMeasure() const { return mMeasure; }

private:
    // The light's position in the object's frame before its scale, where distances are the world's.
    Vector3 InFrame(const Vector3& position) const;
    bool BoxIsReached(const Vector3& inFrame, float reach) const;
    bool VertexIsReached(const Vector3& inFrame, float reach) const;

    Measure mMeasure = Measure::kSphere;
    Quaternion mInverse;
    Vector3 mPlace;
    Vector3 mScale;
    BoundingBox mScaledBox;  // the set's box, scaled, in the frame
    Vector3 mSphereCentre;   // world
    float mSphereRadius = 0.0f;
    // The set's vertices: positions of mStride bytes each, the first three floats the place.
    const uint8_t* mpPositions = nullptr;
    int32_t mStride = 0;
    int32_t mFirst = 0;
    int32_t mLast = -1;
};
