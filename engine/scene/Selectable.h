#pragma once
// The agent module that marks the space an agent takes up: a box in the agent's own space. It is
// found on the agent's node under the empty name; walk-box area switching reads its box.

#include "foundation/BoundingBox.h"
#include "meta/MetaType.h"

class Selectable {
public:
    BoundingBox mBoundingBox;
};

template <>
struct MetaType<Selectable> {
    static const char* TypeInfoName() { return "class Selectable"; }
};
