#pragma once
// A do-nothing function of a joint's type, for tests/joints/stand_in_each_joint.sh: it puts one in
// place of the wiring's fill, to see that the joint's named test notices.

#include "foundation/Joint.h"
#include "scene/AgentModuleTable.h"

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

// A row of the agent module table keeps the kind the wiring gave it, but its attach operation
// attaches nothing and its writer writes nothing and fails.
template <>
struct JointStandInOf<AgentModuleDescription> {
    static AgentModuleDescription Row(const AgentModuleDescription& filled)
    {
        const auto attach = [](Agent&, const Handle<PropertySet>&) {};
        const auto write = [] { return false; };
        switch (filled.mKind) {
        case AgentModuleDescription::Kind::kKeysOnly:
            return AgentModuleDescription::KeysOnly(write);
        case AgentModuleDescription::Kind::kSuppliedByGame:
            return AgentModuleDescription::SuppliedByGame(attach);
        default:
            return AgentModuleDescription::Module(attach, write);
        }
    }
};

// The stand-in for what the wiring put in a joint or a row.
template <class JointType>
auto JointStandIn(const JointType& filled)
{
    if constexpr (requires { JointStandInOf<JointType>::Row(filled); })
        return JointStandInOf<JointType>::Row(filled);
    else
        return &JointStandInOf<JointType>::Call;
}
