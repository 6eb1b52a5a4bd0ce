#pragma once
// A placement: rotation, then translation. A point p of the owner's space is at
// mRot * p + mTrans in the parent's (or the world's).

#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"

struct Transform {
    Quaternion mRot;
    Vector3 mTrans;

    constexpr Transform() = default;
    constexpr Transform(const Quaternion& rot, const Vector3& trans) : mRot(rot), mTrans(trans) {}

    Vector3 TransformPoint(const Vector3& p) const { return mRot * p + mTrans; }
    // The inverse placement of a point, for a unit rotation.
    Vector3 InverseTransformPoint(const Vector3& p) const { return mRot.Conjugate() * (p - mTrans); }
    // The placement undoing this one, for a unit rotation.
    Transform Inverse() const
    {
        const Quaternion inverse = mRot.Conjugate();
        return {inverse, -(inverse * mTrans)};
    }
    // outer * inner places by inner first, then by outer.
    friend Transform operator*(const Transform& outer, const Transform& inner)
    {
        return {outer.mRot * inner.mRot, outer.TransformPoint(inner.mTrans)};
    }
};

static_assert(sizeof(Transform) == 28);
