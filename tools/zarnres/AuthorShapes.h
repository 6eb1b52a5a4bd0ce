#pragma once
// The shapes of the quad and box writers: every face a grid with a vertex every quarter unit (at
// most 64 cells a side), so that where light is worked out at the vertices a lamp's pool of light
// on a wall shows as it is placed. The picture tests draw the same walls.

#include "DemoBoxes.h"

#include <algorithm>
#include <cmath>

namespace authorshapes {

constexpr float kCellSize = 0.25f;
constexpr int kMaxCells = 64;

// The cells across a side of a face of this length.
inline int Cells(float length)
{
    return std::clamp(int(std::ceil(length / kCellSize - 1e-3f)), 1, kMaxCells);
}

// A quad centred on the origin facing -z (towards a camera in front of it), the picture reading
// left to right there.
inline DemoBoxes Quad(float width, float height)
{
    DemoBoxes quad;
    quad.Face(Vector3(0, 0, 0), Vector3(-width * 0.5f, 0, 0), Vector3(0, height * 0.5f, 0), {}, 1.0f, Cells(width),
              Cells(height));
    return quad;
}

// A box standing on the origin (its base at y 0), each side showing the picture upright.
inline DemoBoxes Box(float width, float height, float depth)
{
    // Each face spans ±u and ±v and faces u × v.
    const float x = width * 0.5f, y = height * 0.5f, z = depth * 0.5f;
    const int across = Cells(width), up = Cells(height), deep = Cells(depth);
    DemoBoxes box;
    box.Face(Vector3(0, y, -z), Vector3(-x, 0, 0), Vector3(0, y, 0), {}, 1.0f, across, up);       // front, facing -z
    box.Face(Vector3(0, y, z), Vector3(x, 0, 0), Vector3(0, y, 0), {}, 1.0f, across, up);         // back
    box.Face(Vector3(x, y, 0), Vector3(0, 0, -z), Vector3(0, y, 0), {}, 1.0f, deep, up);          // +x side
    box.Face(Vector3(-x, y, 0), Vector3(0, 0, z), Vector3(0, y, 0), {}, 1.0f, deep, up);          // -x side
    box.Face(Vector3(0, 2 * y, 0), Vector3(-x, 0, 0), Vector3(0, 0, z), {}, 1.0f, across, deep);  // top
    box.Face(Vector3(0, 0, 0), Vector3(-x, 0, 0), Vector3(0, 0, -z), {}, 1.0f, across, deep);     // bottom
    return box;
}

} // namespace authorshapes
