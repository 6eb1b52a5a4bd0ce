// The demo's floor as a tool stores it: two quads over eight vertices at y = 0, a 4 x 2 floor and
// a 2 x 2 island beside it that no edge joins to the floor. Loading turns each quad into two
// triangles and rebuilds the rest.

#include "ResourceWriter.h"

#include "navigation/WalkBoxes.h"

namespace {

bool WriteDemoWalkBoxes(ResourceWriterContext& context)
{
    WalkBoxes boxes;
    boxes.mName = String("demo.wbox");
    const Vector3 corners[] = {{0, 0, 0}, {4, 0, 0}, {0, 0, 2}, {4, 0, 2},
                               {6, 0, 0}, {8, 0, 0}, {6, 0, 2}, {8, 0, 2}};
    for (const Vector3& p : corners) {
        WalkBoxes::Vert vert;
        vert.mPos = p;
        boxes.mVerts.AppendElement(vert);
    }
    boxes.mQuads.AppendElement(WalkBoxes::Quad{SArray<int32_t, 4>{{0, 1, 2, 3}}});
    boxes.mQuads.AppendElement(WalkBoxes::Quad{SArray<int32_t, 4>{{4, 5, 6, 7}}});
    return context.Write("demo.wbox", boxes);
}

ResourceWriter sDemoWalkBoxes("demo-walk-boxes", "the demo's walk boxes", &WriteDemoWalkBoxes);

} // namespace
