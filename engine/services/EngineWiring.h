#pragma once
// The engine's wiring diagram: every call a lower room makes into a higher one, filled in one
// function. EngineServices::Install calls it first; the executable, the tools that boot the engine
// and the tests that boot it all go through that.

struct JointWiring {
    // Fills every joint, lowest room first. Each call starts again from empty tables, which undoes
    // whatever a test put in between.
    static void Fill();
};
