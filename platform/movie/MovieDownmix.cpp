/*
 * Builds a table of left and right gains, one interleaved pair for each channel of a decoder
 * layout. Prepare finds each channel's position, stores the pair GainsOf gives for it and sums
 * each side, then divides the whole table by one number. Left and Right index that table directly,
 * so Prepare must run first and the channel must be below its count.
 */
#include "movie/MovieDownmix.h"

#include "movie/AvLibrary.h"

#include <algorithm>

namespace movie {

namespace {

constexpr float kHalfPower = 0.70710678f;

struct Gains {
    float left = 0, right = 0;
};

Gains GainsOf(AVChannel channel)
{
    switch (channel) {
    case AV_CHAN_FRONT_LEFT:
    case AV_CHAN_FRONT_LEFT_OF_CENTER:
    case AV_CHAN_WIDE_LEFT:
    case AV_CHAN_TOP_FRONT_LEFT:
    case AV_CHAN_STEREO_LEFT:
        return {1, 0};
    case AV_CHAN_FRONT_RIGHT:
    case AV_CHAN_FRONT_RIGHT_OF_CENTER:
    case AV_CHAN_WIDE_RIGHT:
    case AV_CHAN_TOP_FRONT_RIGHT:
    case AV_CHAN_STEREO_RIGHT:
        return {0, 1};
    case AV_CHAN_FRONT_CENTER:
    case AV_CHAN_TOP_CENTER:
    case AV_CHAN_TOP_FRONT_CENTER:
        return {kHalfPower, kHalfPower};
    case AV_CHAN_SIDE_LEFT:
    case AV_CHAN_BACK_LEFT:
    case AV_CHAN_SURROUND_DIRECT_LEFT:
    case AV_CHAN_TOP_BACK_LEFT:
        return {kHalfPower, 0};
    case AV_CHAN_SIDE_RIGHT:
    case AV_CHAN_BACK_RIGHT:
    case AV_CHAN_SURROUND_DIRECT_RIGHT:
    case AV_CHAN_TOP_BACK_RIGHT:
        return {0, kHalfPower};
    case AV_CHAN_BACK_CENTER:
    case AV_CHAN_TOP_BACK_CENTER:
        return {0.5f, 0.5f};
    case AV_CHAN_LOW_FREQUENCY:
    case AV_CHAN_LOW_FREQUENCY_2:
        return {0, 0};
    default:
        // A channel with no place (an unnamed one, a sound field's component) goes to both sides.
        return {0.5f, 0.5f};
    }
}

} // namespace

void MovieDownmix::Prepare(const AVChannelLayout& layout)
{
    const int channels = layout.nb_channels;
    // A negative count gives an empty table, and the loop below then does not run.
    mGains.assign(size_t(std::max(channels, 0)) * 2, 0.0f);
    // Channels the file names no places for sit in the order that count of channels usually has.
    AVChannelLayout named{};
    const bool unnamed = layout.order == AV_CHANNEL_ORDER_UNSPEC;
    if (unnamed)
        Av().av_channel_layout_default(&named, channels);
    float left = 0, right = 0;
    for (int c = 0; c < channels; ++c) {
        const Gains g = GainsOf(Av().av_channel_layout_channel_from_index(unnamed ? &named : &layout, unsigned(c)));
        mGains[size_t(c) * 2] = g.left;
        mGains[size_t(c) * 2 + 1] = g.right;
        left += g.left;
        right += g.right;
    }
    // One divisor for both sides keeps their balance, and the floor of 1 means gains are never
    // raised: a lone centre stays at 0.707. In 5.1 each side sums to 1 + 0.707 + 0.707 = 2.414, so
    // a front gain becomes 0.414 and the centre 0.293.
    const float most = std::max({left, right, 1.0f});
    for (float& gain : mGains)
        gain /= most;
}

} // namespace movie
