#pragma once
// The layer's one-time start: the first movie player calls it; opening a movie calls it too.

namespace movie {

// Quiets the decoder library's own log: failures reach the engine's console through our results.
void StartLayer();
bool IsLayerStarted();

} // namespace movie
