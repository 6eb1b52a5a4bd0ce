#pragma once
// The settings of a movie capture: frames per second and the compressor, by name. Only its
// description is used: scripts and property sets hold it as a value.

#include "meta/MetaEnum.h"
#include "meta/MetaType.h"

#include <cstdint>

struct MovieCaptureInfo {
    enum : int32_t { eUncompressed = 1, eCVID = 2, eIV32 = 3, eMSVC = 4, eIV50 = 5 };
    struct EnumCompressorType : EnumBase {
        int32_t mVal;
    };

    MovieCaptureInfo() { mCType.mVal = eUncompressed; }

    int32_t mFPS = 30;
    EnumCompressorType mCType;
};

template <>
struct MetaType<MovieCaptureInfo::EnumCompressorType> : MetaEnumWrapperType<MovieCaptureInfo::EnumCompressorType> {
    static const char* TypeInfoName() { return "struct MovieCaptureInfo::EnumCompressorType"; }
    static constexpr MetaEnumValue kValues[] = {
        {"Uncompressed", 1}, {"CVID", 2}, {"IV32", 3}, {"MSVC", 4}, {"IV50", 5},
    };
};

template <>
struct MetaType<MovieCaptureInfo> {
    static const char* TypeInfoName() { return "class MovieCaptureInfo"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
