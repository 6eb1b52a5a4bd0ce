#pragma once
// The world point under a pixel of the game window, seen through the active camera of the agent's
// scene.

#include "foundation/Vector3.h"

#include <cstdint>

class Agent;

// The point on the camera ray through the pixel whose camera-space depth is that of the world
// point (0, 0, depth). Without the device's viewport the pixel is first held to the client area,
// bounds included. False, out untouched, for no agent, no active camera or no game window.
bool AgentScreenToWorld(Agent* agent, int32_t pixelX, int32_t pixelY, float depth, Vector3& out);
