#include "movie/MovieDemuxer.h"

#include "movie/AvLibrary.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace movie {

namespace {

// The most the index and the stretch at the end may read: a few key intervals of a big movie. A
// file whose last stretch is longer is counted by reading it all.
constexpr int64_t kMaxIndexAndTailBytes = 32 << 20;
// Where the stretch at the end starts in a file whose index does not reach it: this long before
// its end, at the key frame before that.
constexpr int64_t kTailUs = 3000000;
// A file this small is read whole as fast: every stamp is then known.
constexpr int64_t kReadWholeBelow = 1 << 20;
std::atomic<int64_t> gReadWholeBelow{kReadWholeBelow};

} // namespace

int64_t ReadWholeBelow()
{
    return gReadWholeBelow.load();
}

void SetCountByRateFromBytesForTest(int64_t bytes)
{
    gReadWholeBelow.store(bytes < 0 ? kReadWholeBelow : bytes);
}

bool MovieDemuxer::CountFramesByRate(FrameIndex& index)
{
    if (!mpFormat || mReader.Size() < ReadWholeBelow())
        return false;
    // An AVI's timing counts its empty chunks as frames, its reading does not; a NUT file whose
    // index is lost seeks by searching the whole file; an MPEG program stream's seek by its stamps
    // lands past its last key frame.
    const char* name = mpFormat->iformat->name;
    if (std::strcmp(name, "avi") == 0 || std::strcmp(name, "nut") == 0 || std::strcmp(name, "mpeg") == 0)
        return false;
    // Stamps that may start again at a clip joined on (MPEG-TS files or Ogg links put end to end)
    // place a stretch at the end only once everything before it is read: such a file is counted
    // as it plays. A seek in chained Ogg links lands in whichever link holds the stamp sought.
    if (StampsMayBreak())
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
    // Reading an index is no stretch without packets: it is bounded by the budget instead.
    const int64_t packetLimit = mReader.limit;
    mReader.budget = mReader.bytesRead + kMaxIndexAndTailBytes;
    const auto seek = [&](int64_t stamp) {
        mbMoved = true;
        mTimeline.Reset();
        mReader.limit = INT64_MAX;
        const bool sought = Av().av_seek_frame(mpFormat, mStream, stamp, AVSEEK_FLAG_BACKWARD) >= 0;
        mReader.limit = packetLimit;
        mReader.Progress();
        return sought && !mReader.spent && !mReader.failed;
    };
    // Some demuxers read their index at their first seek (a Matroska file's Cues).
    if (!seek(start))
        return false;
    std::vector<std::pair<int64_t, uint32_t>> keys;  // each key frame's stamp and frame, by the index
    const int entries = Av().avformat_index_get_entries_count(video);
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* entry = Av().avformat_index_get_entry(video, i);
        uint32_t frame = 0;
        if (!entry || !(entry->flags & AVINDEX_KEYFRAME))
            continue;
        if (!gridFrame(entry->timestamp, &frame) || (!keys.empty() && frame <= keys.back().second))
            return false;
        keys.push_back({entry->timestamp, frame});
    }
    if (keys.size() > kMaxTimedFrames)
        return false;
    // The stretch read: from the index's last key frame, or from a little before the end the
    // headers give when the index stops short of it (or is only what the headers' probe read).
    int64_t from = keys.empty() ? start : keys.back().first;
    if (mpFormat->duration > 0 && mpFormat->duration != AV_NOPTS_VALUE) {
        const int64_t endUs = mpFormat->duration - kTailUs;
        const int64_t near = start + Av().av_rescale(std::max<int64_t>(endUs, 0), base.den,
                                                     int64_t(base.num) * 1000000);
        from = std::max(from, near);
    }
    if (!seek(from))
        return false;
    const FrameIndex tail = CountFrames();
    mReader.budget = INT64_MAX;
    if (mReader.spent || mReader.failed || !tail.stampsKept || tail.keys.empty() || tail.packets != tail.count)
        return false;
    // Counted from the first key frame of the stretch: the packets before it (a seek that landed
    // between key frames) belong to frames before it.
    const KeyFrame anchor = tail.keys[0];
    const int64_t anchorStamp = tail.keyStamps[0];
    uint32_t anchorFrame = 0;
    if (!gridFrame(anchorStamp, &anchorFrame))
        return false;
    // Pictures stored after the key frame that show before it: the groups are open, and the key
    // frames before it cannot be placed among the packets without reading them.
    int64_t latest = anchorStamp;
    for (size_t i = anchor.frame - 1; i < tail.stamps.size(); ++i) {
        uint32_t frame = 0;
        if (tail.stamps[i].stamp < anchorStamp || !gridFrame(tail.stamps[i].stamp, &frame))
            return false;
        latest = std::max(latest, tail.stamps[i].stamp);
    }
    const uint64_t packetsBefore = anchorFrame - 1;
    const uint64_t packetsFrom = tail.packets - anchor.packet;
    uint32_t lastFrame = 0;
    // The last picture shows as the last frame: none is missing from the stretch.
    if (packetsBefore + packetsFrom > UINT32_MAX || !gridFrame(latest, &lastFrame) ||
        lastFrame != packetsBefore + packetsFrom)
        return false;

    index = FrameIndex();
    // In closed groups a key frame's packet is the count of frames before it.
    for (const auto& [stamp, frame] : keys) {
        if (frame >= anchorFrame)
            break;
        index.keys.push_back({frame - 1u, frame});
        index.keyStamps.push_back(stamp);
    }
    for (size_t i = 0; i < tail.keys.size(); ++i) {
        uint32_t frame = 0;
        const uint64_t packet = packetsBefore + tail.keys[i].packet - anchor.packet;
        if (!gridFrame(tail.keyStamps[i], &frame) || frame != packet + 1)
            return false;
        index.keys.push_back({packet, frame});
        index.keyStamps.push_back(tail.keyStamps[i]);
    }
    index.count = uint32_t(packetsBefore + packetsFrom);
    index.packets = index.count;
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
