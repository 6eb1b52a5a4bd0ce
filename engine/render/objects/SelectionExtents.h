#pragma once
// The screen rectangle of a selectable agent for the selection dimming: its "Extents Min" and
// "Extents Max" box projected through the scene's active camera, drawn with the dimming texture.

class Agent;

// True when the agent's after-effect module is selectable, it has both keys (in itself or a
// parent), its box lies wholly before the camera and covers at least a pixel each way; then the
// rectangle was drawn.
bool UpdateSelectionExtents(Agent& agent);
