#pragma once
// What the object cache asks of the engine while resources load (the wiring hands it these): whether
// a device draws, and running the script's loading call ("ResourceSetLoadingCall").

class String;

namespace LoadingConnection {

bool IsDeviceCreated();
// The call runs to its end inside the load that ticked: never as a thread left for later frames.
void RunLoadingCall(const String& call);

}  // namespace LoadingConnection
