#pragma once
// An object that wants one call per frame. It links itself at the head of the list of its stage on
// construction and leaves it on destruction; the frame calls each stage's list at its own point,
// from head to tail, so the most recently made object of a stage is called first.
//
// The stages are the points where the frame reaches per-frame work in the rooms above it, in frame
// order. Most objects are called in the pass over the periodic objects; a manager whose update has
// a fixed point of its own in the frame joins that point's stage instead. So the frame reaches all
// of them one way, and engine/app/GameEngineLoop.cpp names each stage where it runs.

#include "foundation/LinkedList.h"

class Periodic : public ListNode<Periodic, 0> {
public:
    enum Stage {
        eAfterScripts,    // right after the script frame (the older dialogs)
        eAfterAnimation,  // after the animation managers, before the movers (the navigation cameras)
        ePass,            // the pass over the periodic objects
        eAfterMovies,     // after the movie players (the walk animators)
        eStageCount
    };

    // In the pass.
    Periodic();
    explicit Periodic(Stage stage);
    // A copy joins the stage of its original.
    Periodic(const Periodic&);
    Periodic& operator=(const Periodic&) { return *this; }
    virtual ~Periodic();

    virtual void PeriodicCall() = 0;

    // One frame's calls of the pass. An object may destroy itself or any other periodic object from
    // its call.
    static void CallAll();
    // One frame's calls of that stage, the same way.
    static void CallAll(Stage stage);
    // The pass's list.
    static const LinkedList<Periodic, 0>& GetList();

private:
    Stage mStage;
};
