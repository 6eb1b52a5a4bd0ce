/*
 * Keeps a list of the living stream channels so that a change of the window's pause reaches them
 * all. Construction and destruction maintain the list, and Apply combines the owner's pause with
 * the window's.
 */
#include "sound/StreamChannel.h"

#include "sound/SoundSystem.h"

#include <algorithm>
#include <vector>

namespace {
std::vector<StreamChannel*>& Channels()
{
    // Built on first use, so a stream channel constructed during static initialization already
    // finds it.
    static std::vector<StreamChannel*> channels;
    return channels;
}
}  // namespace

StreamChannel::StreamChannel()
{
    Channels().push_back(this);
}

StreamChannel::~StreamChannel()
{
    std::vector<StreamChannel*>& channels = Channels();
    channels.erase(std::remove(channels.begin(), channels.end(), this), channels.end());
}

StreamChannel& StreamChannel::operator=(const audio::Channel& channel)
{
    mChannel = channel;
    if (AreAllSoundsPaused())
        Apply();
    return *this;
}

void StreamChannel::SetPaused(bool paused)
{
    mbPaused = paused;
    Apply();
}

void StreamChannel::Apply()
{
    if (mChannel.IsNull())
        return;
    mChannel.SetPaused(mbPaused || AreAllSoundsPaused());
}

void StreamChannel::ApplyAllSoundsPaused()
{
    for (StreamChannel* channel : Channels())
        channel->Apply();
}
