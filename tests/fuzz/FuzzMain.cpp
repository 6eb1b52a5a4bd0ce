// The libFuzzer program that holds every harness. It is started through a link named
// fuzz_<harness> (made by the build beside it), and the name it was started by picks the harness,
// so that one copy of the engine serves them all.
#include "FuzzHarnesses.h"

#include <cstdlib>
#include <cstring>

namespace {
const ZarnFuzzHarness* gHarness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const char* self = *argc > 0 ? (*argv)[0] : "";
    const char* base = std::strrchr(self, '/');
    base = base ? base + 1 : self;
    const char* prefix = "fuzz_";
    const char* name = std::strncmp(base, prefix, std::strlen(prefix)) == 0 ? base + std::strlen(prefix) : base;
    gHarness = FindFuzzHarness(self, name);
    if (!gHarness)
        std::exit(2);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return gHarness->run(data, size);
}
