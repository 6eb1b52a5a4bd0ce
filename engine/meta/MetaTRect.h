/*
 * Describes TRect<float> to the meta system as four named float members, registered when
 * GetMetaClassDescription first fills the type's description.
 */
#pragma once
// The description of the float rectangle: four floats, stored without a size block like Rect.

#include "foundation/TRect.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaType.h"

#include <cstddef>

template <>
struct MetaType<TRect<float>> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_NoBlock;
    static const char* TypeInfoName() { return "class TRect<float>"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription sMembers[4];
        // Names and offsets are paired by index, so both arrays must keep the same order: index 1
        // is right, not top.
        static const char* const kNames[] = {"left", "right", "top", "bottom"};
        static const size_t kOffsets[] = {offsetof(TRect<float>, left), offsetof(TRect<float>, right),
                                          offsetof(TRect<float>, top), offsetof(TRect<float>, bottom)};
        for (int i = 0; i < 4; ++i) {
            Meta::InitMember(sMembers[i], kNames[i], kOffsets[i], 0, &GetMetaClassDescription<float>);
            d.AddMember(&sMembers[i]);
        }
    }
};
