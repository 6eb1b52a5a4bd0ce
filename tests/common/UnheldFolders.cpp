// The test programs write where a tool would: into folders they make for themselves, which the
// engine holds no descriptor of. They lift the engine's rule as the tools do; a test of the rule
// itself puts it back for its own span (os::AllowUnheldFolders(false)).
#include "os/HeldFolder.h"

namespace {

const bool gbUnheldAllowed = [] {
    os::AllowUnheldFolders(true);
    return true;
}();

}  // namespace
