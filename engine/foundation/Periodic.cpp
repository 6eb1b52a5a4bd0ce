#include "foundation/Periodic.h"

namespace {
constinit LinkedList<Periodic, 0> sPeriodics;
// The object CallAll will call next; a destructor that removes it moves the walk along.
constinit Periodic* sNextToCall = nullptr;
}

Periodic::Periodic()
{
    sPeriodics.PushFront(this);
}

Periodic::Periodic(const Periodic&) : ListNode<Periodic, 0>()
{
    sPeriodics.PushFront(this);
}

Periodic::~Periodic()
{
    if (sNextToCall == this)
        sNextToCall = next;
    sPeriodics.Remove(this);
}

void Periodic::CallAll()
{
    for (Periodic* p = sPeriodics.head; p != nullptr; p = sNextToCall) {
        sNextToCall = p->next;
        p->PeriodicCall();
    }
    sNextToCall = nullptr;
}

const LinkedList<Periodic, 0>& Periodic::GetList()
{
    return sPeriodics;
}
