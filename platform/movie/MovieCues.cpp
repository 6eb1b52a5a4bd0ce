#include "movie/MovieDemuxer.h"

#include "movie/AvLibrary.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace movie {

namespace {

// The most the Cues and the stretch from the last key frame to the end may read: a few key
// intervals of a big movie. A file whose last stretch is longer is counted by reading it all.
constexpr int64_t kMaxCuesAndTailBytes = 32 << 20;

} // namespace

bool MovieDemuxer::CountFramesFromCues(FrameIndex& index)
{
    if (!mpFormat || !std::strstr(mpFormat->iformat->name, "matroska"))
        return false;
    AVStream* video = VideoStream();
    const AVRational rate = video->avg_frame_rate;
    const AVRational base = video->time_base;
    if (rate.num <= 0 || rate.den <= 0 || rate.num / rate.den > 1000 || base.num <= 0 || base.den <= 0 ||
        video->start_time == AV_NOPTS_VALUE)
        return false;
    const int64_t start = video->start_time;
    const FrameGrid grid{start, base.num, base.den, rate.num, rate.den};
    const auto gridFrame = [&](int64_t stamp, uint32_t* frame) { return grid.Frame(stamp, frame); };
    // Reading the Cues is no stretch without packets: it is bounded by the budget instead.
    const int64_t packetLimit = mReader.limit;
    mReader.budget = mReader.bytesRead + kMaxCuesAndTailBytes;
    const auto seek = [&](int64_t stamp) {
        mReader.limit = INT64_MAX;
        const bool sought = Av().av_seek_frame(mpFormat, mStream, stamp, AVSEEK_FLAG_BACKWARD) >= 0;
        mReader.limit = packetLimit;
        mReader.Progress();
        return sought && !mReader.spent && !mReader.failed;
    };
    // The demuxer reads the Cues at its first seek.
    if (!seek(start))
        return false;
    std::vector<std::pair<int64_t, uint32_t>> cues;  // each key frame's stamp and frame
    const int entries = Av().avformat_index_get_entries_count(video);
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* entry = Av().avformat_index_get_entry(video, i);
        uint32_t frame = 0;
        if (!entry || !(entry->flags & AVINDEX_KEYFRAME))
            continue;
        if (!gridFrame(entry->timestamp, &frame) || (!cues.empty() && frame <= cues.back().second))
            return false;
        cues.push_back({entry->timestamp, frame});
    }
    if (cues.empty() || cues.front().second != 1 || cues.size() > kMaxTimedFrames)
        return false;
    const auto [lastKey, lastKeyFrame] = cues.back();
    if (!seek(lastKey))
        return false;
    const FrameIndex tail = CountFrames();
    mReader.budget = INT64_MAX;
    if (mReader.spent || mReader.failed || !tail.stampsKept || tail.keys.empty() || tail.keys[0].packet != 0 ||
        tail.keyStamps[0] != lastKey || tail.packets != tail.count)
        return false;
    // Pictures stored after the last key frame that show before it: the groups are open, and the
    // key frames before it cannot be placed among the packets without reading them.
    int64_t latest = lastKey;
    for (const PacketStamp& stamp : tail.stamps) {
        uint32_t frame = 0;
        if (stamp.stamp < lastKey || !gridFrame(stamp.stamp, &frame))
            return false;
        latest = std::max(latest, stamp.stamp);
    }
    const uint64_t packetsBefore = lastKeyFrame - 1;
    uint32_t lastFrame = 0;
    // The last picture shows as the last frame: none is missing from the stretch.
    if (packetsBefore + tail.count > UINT32_MAX || !gridFrame(latest, &lastFrame) ||
        lastFrame != packetsBefore + tail.count)
        return false;

    index = FrameIndex();
    // In closed groups a key frame's packet is the count of frames before it.
    for (size_t i = 0; i + 1 < cues.size(); ++i) {
        index.keys.push_back({cues[i].second - 1u, cues[i].second});
        index.keyStamps.push_back(cues[i].first);
    }
    for (size_t i = 0; i < tail.keys.size(); ++i) {
        uint32_t frame = 0;
        if (!gridFrame(tail.keyStamps[i], &frame) || frame != packetsBefore + tail.keys[i].packet + 1)
            return false;
        index.keys.push_back({packetsBefore + tail.keys[i].packet, frame});
        index.keyStamps.push_back(tail.keyStamps[i]);
    }
    index.count = uint32_t(packetsBefore + tail.count);
    index.packets = packetsBefore + tail.packets;
    // Timed and numbered by the rate: the stamps of the frames not read are not known.
    index.stampsKept = false;
    index.grid = grid;
    index.firstStamp = start;
    index.earliestStamp = start;
    index.lastStamp = tail.lastStamp;
    index.latestEndUs = tail.latestEndUs;
    index.end = tail.end;
    index.damagedPacket = tail.damagedPacket;
    return true;
}

} // namespace movie
