#pragma once
// The compact stored form of a keyframed track: the keys' values, times and 2-bit interpolation
// modes in three parallel arrays, read as an animation file holds them and sampled exactly as a
// keyframed track of the same keys would be. Only the animation loader makes and loads them.
//
// The times and modes always, and the values of the plain types, are carved from the animation's
// scratch block (the LinearAllocator handed to Serialize), which outlives the track; the values
// of the other types own resources and live in an array of the track's own. mOwnedArrays says
// which arrays the track frees. A copy owns all of its arrays.
//
// Member definitions are in CompressedKeysImpl.h; the value types below are instantiated once,
// in CompressedKeys.cpp.

#include "animation/AnimationValueInterfaceBase.h"
#include "animation/AnimOrChore.h"
#include "animation/PhonemeKey.h"
#include "foundation/Color.h"
#include "foundation/Quaternion.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"
#include "meta/ScriptEnum.h"

#include <type_traits>

class MetaStream;

// Whether the values of T come from the scratch block: types without resources or construction.
template <class T>
inline constexpr bool kCompressedKeysInScratch =
    std::is_same_v<T, bool> || std::is_same_v<T, int32_t> || std::is_same_v<T, float> ||
    std::is_same_v<T, Vector3> || std::is_same_v<T, Quaternion> || std::is_same_v<T, Color>;

template <class T>
class CompressedKeys : public AnimationValueInterfaceBase {
public:
    // Bits of mOwnedArrays.
    enum : uint16_t { eOwnValues = 0x1, eOwnTimes = 0x2, eOwnModes = 0x4 };

    CompressedKeys() = default;
    CompressedKeys(const CompressedKeys& other);
    ~CompressedKeys() override { Release(); }

    MetaClassDescription* GetValueClassDescription() const override;
    // Reads: u16 key count; per key its value (T's own serialization) and its time (f32); then
    // (count + 3) / 4 mode bytes. Whatever the track held is released first. A short stream, a
    // count the data cannot hold or a scratch block without room fails with a console line and
    // leaves the track without keys. Writing stores the same form.
    bool Serialize(LinearAllocator& context, int group) override;
    void* GetValue() override { return &mCurrent; }
    // The contribution argument changes nothing; 1 with keys, 0 without.
    ComputedValue ComputeValue(float time, float contribution) override;
    float GetCurrentContribution(float) const override { return mKeyCount != 0 ? 1.0f : 0.0f; }
    MetaClassDescription* GetMetaClassDescription() const override;

    // Key i's mode as stored: its tangent mode less one.
    int GetMode(int i) const { return (mModes[i >> 2] >> ((i & 3) * 2)) & 3; }

    T* mValues = nullptr;
    float* mTimes = nullptr;
    uint8_t* mModes = nullptr;
    uint16_t mKeyCount = 0;
    uint16_t mOwnedArrays = 0;
    // Value-initialised: 0 and false for the numbers, each class type's own default.
    T mCurrent{};

private:
    // Destroys and frees what the track owns and forgets every array.
    void Release();
    bool Read(LinearAllocator& context, MetaStream& stream);
    bool ReadKeys(MetaStream& stream, uint16_t count);
    bool Write(MetaStream& stream) const;
};

extern template class CompressedKeys<bool>;
extern template class CompressedKeys<int32_t>;
extern template class CompressedKeys<float>;
extern template class CompressedKeys<Vector3>;
extern template class CompressedKeys<Quaternion>;
extern template class CompressedKeys<Color>;
extern template class CompressedKeys<String>;
extern template class CompressedKeys<AnimOrChore>;
extern template class CompressedKeys<ScriptEnum>;
extern template class CompressedKeys<PhonemeKey>;
