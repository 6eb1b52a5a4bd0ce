#pragma once
// Where the engine meets the object cache's loading progress: the loaders' progress ticks, the
// host that runs the script's loading call ("ResourceSetLoadingCall") while resources load, and
// the call's clearing when the scripts shut down.

namespace LoadingConnection {

// Can be called again.
void Install();

}  // namespace LoadingConnection
