#pragma once
// The layer's one-time start: the first movie player calls it; opening a movie calls it too.

namespace movie {

// Quiets the decoder library's own log: failures reach the engine's console through our results.
// The libraries load with the first movie; the log is quieted then if the layer has started.
void StartLayer();
// Called by the library loader once the libraries are in.
void QuietLayerLog();

} // namespace movie
