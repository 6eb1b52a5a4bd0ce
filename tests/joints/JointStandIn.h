#pragma once
// A do-nothing function of a joint's type, for tests/joints/stand_in_each_joint.sh: it puts one in
// place of the wiring's fill, to see that the joint's named test notices.

#include "foundation/Joint.h"

#include <type_traits>

template <class JointType>
struct JointStandInOf;

template <class R, class... A>
struct JointStandInOf<Joint<R(A...)>> {
    static R Call(A...)
    {
        if constexpr (std::is_void_v<R>) {
            return;
        } else if constexpr (std::is_reference_v<R>) {
            static std::remove_cvref_t<R> value{};
            return value;
        } else {
            return R{};
        }
    }
};

template <class JointType>
auto JointStandIn()
{
    return &JointStandInOf<JointType>::Call;
}
