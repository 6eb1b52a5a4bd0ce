#pragma once
// A movie's sound of more than two channels mixed down to stereo: the centre (where films put the
// dialogue) into both sides, each surround into its own side, the low-frequency channel left out,
// and the whole scaled so that channels all at full scale never clip.

#include <cstddef>
#include <vector>

struct AVChannelLayout;

namespace movie {

class MovieDownmix {
public:
    // The gains of each of the layout's channels into left and right.
    void Prepare(const AVChannelLayout& layout);
    float Left(int channel) const { return mGains[size_t(channel) * 2]; }
    float Right(int channel) const { return mGains[size_t(channel) * 2 + 1]; }

private:
    std::vector<float> mGains;
};

} // namespace movie
