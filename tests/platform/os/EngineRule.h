#pragma once
// The engine's own rule for the span of a test, that no name below a folder not held is written:
// the test programs lift it as tools do.
#include "os/HeldFolder.h"

struct EngineRule {
    EngineRule() { os::AllowUnheldFolders(false); }
    ~EngineRule() { os::AllowUnheldFolders(true); }
};
