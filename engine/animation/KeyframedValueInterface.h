#pragma once
// The view of a keyframed track for code that does not know its value type: its name, its
// samples' times and tangent modes, the address of each sample's value, and the descriptions
// involved. It lies at the very start of every KeyframedValue<T>, so the track and this view share
// one address. It only reads and addresses samples; edits go through the track's sample array.

#include "foundation/Symbol.h"

#include <cstdint>

class MetaClassDescription;
struct MetaMemberDescription;

// How a key shapes the two segments that meet at it (as stored; compressed keys store these less
// one).
enum TangentMode : int32_t {
    eTangentUnknown = 0,  // a chord tangent, as a knot
    eTangentStepped = 1,  // as the earlier end: the segment holds this key's value
    eTangentKnot = 2,     // a chord tangent; knots at both ends make a straight blend
    eTangentSmooth = 3,   // Catmull-Rom tangent from the neighbouring keys
    eTangentFlat = 4,     // zero tangent
};

class KeyframedValueInterface {
public:
    // The fields every sample shares, in the order of the stored record, before its value.
    struct SampleBase {
        float mTime = 0.0f;
        // 1 / gap to the next sample (0 for a gap of 0.0001 s or less, 1 for the last sample);
        // derived, never stored. Only the reader sets it from the times; edits leave it.
        float mRecipTimeToNextSample = 1.0f;
        // Stored and carried; the tangent modes alone shape the curve.
        bool mbInterpolateToNextKey = true;
        int32_t mTangentMode = eTangentUnknown;
    };

    KeyframedValueInterface() = default;
    KeyframedValueInterface(const KeyframedValueInterface&) = default;
    KeyframedValueInterface& operator=(const KeyframedValueInterface&) = delete;
    virtual ~KeyframedValueInterface() = default;

    virtual Symbol GetName() const { return Symbol(); }
    virtual int GetNumSamples() const { return 0; }
    // Sample index's shared fields and its value; the index is the caller's to keep in range.
    virtual SampleBase* GetSample(int) { return nullptr; }
    virtual MetaClassDescription* GetSampleClassDescription() const { return nullptr; }
    virtual void* GetSampleValue(int) { return nullptr; }
    virtual MetaClassDescription* GetValueClassDescription() const { return nullptr; }
    // Whether the track's flags have any bit of mask.
    virtual bool TestFlags(uint32_t) const { return false; }
    // The top byte of the track's flags as a signed 8-bit number.
    virtual int GetValueKind() const { return 0; }
    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetConcreteObject() { return this; }

    // Operation 20 of every KeyframedValue<T> description (object: the track's start). Writing,
    // and reading a stream whose layout of the track differs from ours (or that has none, which
    // fails), go member-wise; reading our layout takes the bytes directly. Every read is checked:
    // a short or damaged stream fails the stream and leaves the track without samples. After a
    // load the reciprocal gaps are rebuilt from the times, whichever way it went.
    static int MetaOperation_Serialize(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                       void* userData);

    // Each sample's mRecipTimeToNextSample from the times: 1 / gap when the gap is above
    // 0.0001 s, else 0; 1 for the last sample.
    void RebuildReciprocals();
};
