#pragma once
// The least of a chore that animation needs: a resource of the extension "chore" with a name and
// a length, so that an animation-or-chore reference can name one and measure it. Chore playback
// builds on this.

#include "foundation/String.h"
#include "meta/MetaType.h"

class Chore {
public:
    String mName;
    float mLength = 0.0f;
};

template <>
struct MetaType<Chore> {
    static const char* TypeInfoName() { return "class Chore"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
