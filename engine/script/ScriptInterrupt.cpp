#include "script/ScriptInterrupt.h"

#include <csignal>

extern "C" {
#include "lua.h"
}

namespace ScriptInterrupt {

namespace {
volatile sig_atomic_t gRaised = 0;
}

void Raise()
{
    gRaised = 1;
    lua_interrupt(1);
}

void Lower()
{
    lua_interrupt(0);
    gRaised = 0;
}

bool IsRaised() { return gRaised != 0; }

}  // namespace ScriptInterrupt
