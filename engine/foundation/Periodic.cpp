#include "foundation/Periodic.h"

namespace {
constinit LinkedList<Periodic, 0> sPeriodics[Periodic::eStageCount];
// The object CallAll will call next in each stage; a destructor that removes it moves the walk along.
constinit Periodic* sNextToCall[Periodic::eStageCount] = {};
}

Periodic::Periodic()
    : Periodic(ePass)
{
}

Periodic::Periodic(Stage stage)
    : mStage(stage >= 0 && stage < eStageCount ? stage : ePass)
{
    sPeriodics[mStage].PushFront(this);
}

Periodic::Periodic(const Periodic& other)
    : ListNode<Periodic, 0>()
    , mStage(other.mStage)
{
    sPeriodics[mStage].PushFront(this);
}

Periodic::~Periodic()
{
    if (sNextToCall[mStage] == this)
        sNextToCall[mStage] = next;
    sPeriodics[mStage].Remove(this);
}

void Periodic::CallAll()
{
    CallAll(ePass);
}

void Periodic::CallAll(Stage stage)
{
    if (stage < 0 || stage >= eStageCount)
        return;
    Periodic*& nextToCall = sNextToCall[stage];
    for (Periodic* p = sPeriodics[stage].head; p != nullptr; p = nextToCall) {
        nextToCall = p->next;
        p->PeriodicCall();
    }
    nextToCall = nullptr;
}

const LinkedList<Periodic, 0>& Periodic::GetList()
{
    return sPeriodics[ePass];
}
