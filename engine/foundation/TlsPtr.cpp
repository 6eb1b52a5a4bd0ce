#include "foundation/TlsPtr.h"

namespace {
// Constant-initialised, so slots built by other static initialisers can join in any order.
constinit LinkedList<TlsPtrBase, 0> sRegistry;
}

const LinkedList<TlsPtrBase, 0>& TlsPtrBase::GetRegistry()
{
    return sRegistry;
}

TlsPtrBase::TlsPtrBase()
{
    sRegistry.PushBack(this);
}

TlsPtrBase::~TlsPtrBase()
{
    sRegistry.Remove(this);
}

void TlsPtrBase::Release()
{
    if (mpObject != nullptr) {
        void* object = mpObject;
        mpObject = nullptr;
        Destroy(object);
    }
}
