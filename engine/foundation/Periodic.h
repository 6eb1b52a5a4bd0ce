#pragma once
// An object that wants one call per frame. It links itself at the head of one global list on
// construction and leaves it on destruction; the frame calls the list from head to tail, so the
// most recently made object is called first.

#include "foundation/LinkedList.h"

class Periodic : public ListNode<Periodic, 0> {
public:
    Periodic();
    Periodic(const Periodic&);
    Periodic& operator=(const Periodic&) { return *this; }
    virtual ~Periodic();

    virtual void PeriodicCall() = 0;

    // One frame's calls. An object may destroy itself or any other periodic object from its call.
    static void CallAll();
    static const LinkedList<Periodic, 0>& GetList();
};
