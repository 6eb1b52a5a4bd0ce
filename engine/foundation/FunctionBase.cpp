#include "foundation/FunctionBase.h"

#include "foundation/DeferredRemovals.h"
#include "foundation/Heap.h"

#include <new>

namespace {
// Built by a start-up initialiser and never destroyed, so callbacks deleted by exit-time code
// in any order still find their entries.
alignas(FunctionBase::Pool) unsigned char sFunctionPoolBytes[sizeof(FunctionBase::Pool)];
[[maybe_unused]] FunctionBase::Pool& sFunctionPool = *::new (static_cast<void*>(sFunctionPoolBytes)) FunctionBase::Pool;
}

void* FunctionBase::operator new(std::size_t size) noexcept
{
    if (size <= sizeof(FunctionObjectPoolData))
        return Pool::Alloc(false);
    return GetHeap().Alloc(uint32_t(size));
}

void FunctionBase::operator delete(void* block, std::size_t size)
{
    if (block == nullptr)
        return;
    if (size <= sizeof(FunctionObjectPoolData))
        Pool::Free(static_cast<FunctionObjectPoolData*>(block));
    else
        GetHeap().Free(block);
}

FunctionBase* FunctionBase::FindInList(const LinkedList<FunctionBase, 0>& list, const FunctionBase& probe)
{
    for (FunctionBase* it = list.head; it != nullptr; it = it->next)
        if (it->IsSameBinding(probe))
            return it;
    return nullptr;
}

bool FunctionBase::RemoveFromList(LinkedList<FunctionBase, 0>& list, const FunctionBase& probe)
{
    FunctionBase* found = FindInList(list, probe);
    if (found == nullptr)
        return false;
    list.Remove(found);
    if (found->IsOwned())
        delete found;
    return true;
}

void FunctionBase::ClearList(LinkedList<FunctionBase, 0>& list)
{
    list.DeleteAllExcept([](FunctionBase* f) { return !f->IsOwned(); });
}

void FunctionBase::CallList(const LinkedList<FunctionBase, 0>& list, void* arg, MetaClassDescription* argDesc)
{
    // A callback may take itself, others or the whole list away while it runs; what it asks to
    // free waits until the owner of the list is done with it.
    DeferredRemovals::Walk removals;
    LinkedList<FunctionBase, 0>::Walk walk(list);
    while (FunctionBase* it = walk.Next())
        it->Call(arg, argDesc);
}
