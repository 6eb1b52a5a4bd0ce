#pragma once
// One call a lower room makes into a higher one. A joint belongs to its room's table of joints
// (<Room>Joints, declared in that room) and stays empty until the composition root fills it
// (engine/services/EngineWiring.cpp, JointWiring::Fill). A call through an empty joint writes one
// console line naming it and ends the process: start-up refuses to run with a joint left empty
// (JointTables::CheckStartUp), so only a test that wires part of the engine can meet one.
//
// A table of joints is a plain struct of Joint members without default member initialisers, so
// that the wiring's designated initialiser is refused when it leaves one out:
//
//     struct SceneJoints {
//         Joint<void()> ResetSubtitles;
//         Joint<void(Scene& scene)> MarkSceneControllers;
//
//         static const SceneJoints& Get() { return sJoints; }
//         static constexpr const char* kNames[] = {"ResetSubtitles", "MarkSceneControllers"};
//
//     private:
//         friend struct JointWiring;
//         template <class> friend class ScopedJoints;
//         static SceneJoints sJoints;
//         static const JointTable kTable;
//     };
//
// and in SceneJoints.cpp:
//
//     SceneJoints SceneJoints::sJoints;
//     const JointTable SceneJoints::kTable{"SceneJoints", &sJoints, sizeof(SceneJoints), SceneJoints::kNames};
//     static_assert(sizeof(SceneJoints) == std::size(SceneJoints::kNames) * sizeof(JointTable::Slot));

#include <type_traits>
#include <utility>

struct JointWiring;
template <class Table>
class ScopedJoints;

// Writes "Joint <Table>.<Member> was called but the wiring left it empty" and aborts.
[[noreturn]] void JointLeftEmpty(const void* joint);

template <class Signature>
class Joint;

template <class R, class... A>
class Joint<R(A...)> {
public:
    using Function = R (*)(A...);

    // Explicit, so that a table's designated initialiser that leaves a joint out does not compile
    // (a member left out is copy-initialised from {}, which an explicit constructor refuses).
    explicit constexpr Joint() = default;
    // A function, or a lambda without captures.
    template <class F>
        requires std::is_convertible_v<F, Function>
    constexpr Joint(F function)
        : mpFunction(function)
    {
    }

    R operator()(A... args) const
    {
        if (mpFunction == nullptr)
            JointLeftEmpty(this);
        return mpFunction(std::forward<A>(args)...);
    }

    bool IsFilled() const { return mpFunction != nullptr; }

private:
    Function mpFunction = nullptr;
};
