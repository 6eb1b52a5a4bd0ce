#pragma once
// Skeletons (extension "skl"): the joints of a character rig, each with its name, its parent, its
// rest pose relative to the parent, three translation scales and the resource groups it belongs
// to. The file is the member-wise serializer's output of these records. Skeleton instances make
// one bone node per joint and hang it under its parent's, so a loaded skeleton's parent indices
// are known to form a forest: each is negative (a root) or another joint's index, without loops.

#include "foundation/DCArray.h"
#include "foundation/Flags.h"
#include "foundation/Map.h"
#include "foundation/Quaternion.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/Transform.h"
#include "foundation/Vector3.h"
#include "meta/MetaType.h"

#include <cstdint>
#include <functional>

class Skeleton {
public:
    // One joint.
    struct Entry {
        Symbol mJointName;
        Symbol mParentName;
        int32_t mParentIndex = -1;
        float mBoneLength = 1.0f;  // never stored
        // The bone's direction and the turn from the anim-scaled direction to it, which decode
        // homogenized translations; computed once per loaded skeleton, never stored.
        Vector3 mBoneOffset;
        Quaternion mHomogenousRotation;
        Vector3 mLocalPos;
        Quaternion mLocalQuat;
        Transform mRestXform;
        Vector3 mGlobalTranslationScale{1.0f, 1.0f, 1.0f};
        Vector3 mLocalTranslationScale{1.0f, 1.0f, 1.0f};
        Vector3 mAnimTranslationScale{1.0f, 1.0f, 1.0f};
        Map<String, float, std::less<String>> mResourceGroupMembership;
        Flags mFlags;
    };

    // The index of the first entry with that joint name, or -1.
    int FindEntryIndex(Symbol name) const;
    // Index of the first entry whose parent index is neither negative nor another entry's index,
    // or whose parents lead round in a loop; -1 when every entry is sound.
    int FindBadParent() const;

    // Fills each entry's rest transform (in the skeleton's space), bone length, bone offset and
    // homogenous rotation from the rest pose; once per skeleton.
    void ComputeHomogenousInfo();

    bool mbHomogenousInfoComputed = false;  // never stored
    DCArray<Entry> mEntries;
};

template <>
struct MetaType<Skeleton> {
    static const char* TypeInfoName() { return "class Skeleton"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<Skeleton::Entry> {
    static const char* TypeInfoName();
    static void InitMetaDescription(MetaClassDescription& d);
};
