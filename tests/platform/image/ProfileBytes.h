#pragma once
// ICC profiles made by the colour library from a space's published values, for pictures that
// carry them.

#include "ColourModel.h"

#include <lcms2.h>

#include <cstdint>
#include <vector>

namespace colourmodel {

inline std::vector<uint8_t> SaveProfile(cmsHPROFILE profile)
{
    std::vector<uint8_t> bytes;
    cmsUInt32Number size = 0;
    if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    if (profile != nullptr)
        cmsCloseProfile(profile);
    return bytes;
}

// A matrix profile of the space: its white, primaries and a curve of its exponent (sRGB's own
// curve for kSrgb).
inline std::vector<uint8_t> ProfileOf(const WideSpace& space)
{
    if (space.mGamma == 0)
        return SaveProfile(cmsCreate_sRGBProfile());
    cmsToneCurve* curve = cmsBuildGamma(nullptr, space.mGamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const cmsCIExyY white{space.mWhite[0], space.mWhite[1], 1};
    const cmsCIExyYTRIPLE primaries{{space.mPrimaries[0][0], space.mPrimaries[0][1], 1},
                                    {space.mPrimaries[1][0], space.mPrimaries[1][1], 1},
                                    {space.mPrimaries[2][0], space.mPrimaries[2][1], 1}};
    std::vector<uint8_t> bytes = SaveProfile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    return bytes;
}

} // namespace colourmodel
