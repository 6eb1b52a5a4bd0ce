// Process entry. Until the engine's start-up sequence exists, zarn brings up the foundation,
// prints what it did and exits.
#include "foundation/Heap.h"

#include <cstdio>

int main(int argc, char** argv)
{
    const char* game = argc > 1 ? argv[1] : "samples/demo";
    void* probe = GetHeap().Alloc(16);
    std::printf("zarn: engine heap ready\n");
    std::printf("zarn: game folder %s (start-up not built yet)\n", game);
    GetHeap().Free(probe);
    return 0;
}
