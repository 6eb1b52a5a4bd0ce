// Process entry. Until the engine's start-up sequence exists, zarn brings up the foundation that
// is there (scratch buffers, the console), reports on the console and exits.
#include "foundation/ConsoleBase.h"
#include "foundation/ConsoleLine.h"
#include "foundation/ThreadScratch.h"

int main(int argc, char** argv)
{
    const char* game = argc > 1 ? argv[1] : "samples/demo";

    InitMainThreadScratch();
    TempBufferLock();
    TempBufferUnlock();

    ConsoleBase console;
    SetConsole(&console);
    ConsoleLine(0, nullptr) << "zarn: foundation ready (heaps, scratch buffers, console)";
    ConsoleLine(0, nullptr) << "zarn: game folder \"" << game << "\"; start-up is not built yet";
    SetConsole(nullptr);

    ReleaseThreadScratch();
    return 0;
}
