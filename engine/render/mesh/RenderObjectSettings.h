#pragma once
// Two settings of mesh render objects, each a record around one int: the depth test and the way
// the object turns toward the camera.

#include "meta/MetaType.h"

#include <cstdint>

struct ZTestFunction {
    int32_t mZTestType = 3;
};

struct CameraFacingTypes {
    int32_t mCameraFacingType = 0;
};

template <>
struct MetaType<ZTestFunction> {
    static const char* TypeInfoName() { return "struct ZTestFunction"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<CameraFacingTypes> {
    static const char* TypeInfoName() { return "struct CameraFacingTypes"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
