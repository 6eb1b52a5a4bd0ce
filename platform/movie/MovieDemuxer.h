#pragma once
// One pass of the demuxer through a movie's bytes: the caller's source read through our own
// bounds (the probe, the headers, and any stretch without a packet: a junk tail ends the file where
// its packets end), the video stream chosen, and its packets handed out in file order. The open
// counts the frames with a pass of its own (from an index, a stretch at the end, or every packet of
// a small file), or the first play through the movie counts them as it reads; each play is a pass.

#include "movie/MovieStamps.h"
#include "movie/MovieTimeline.h"
#include "movie/MovieTypes.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct AVCodecParameters;
struct AVFormatContext;
struct AVIOContext;
struct AVPacket;
struct AVStream;
struct AVDictionary;

namespace movie {

// The library's text for one of its error codes.
std::string AvText(int code);
// The most pixels any picture of a movie may make the decoder allocate: our largest side squared,
// whatever the stream's headers say, since clips put end to end may change the picture's size at
// any join and a later clip may be larger than the first.
constexpr int64_t kMaxPixels = int64_t(kMaxPictureSide) * kMaxPictureSide;

// Where the demuxer reads: the caller's source and our own position in it.
struct SourceReader {
    MovieSource* source = nullptr;
    int64_t position = 0;
    bool failed = false;
    // The file as the demuxer sees it ends here: a pass that found junk past the last packet
    // leaves it out of the passes after it.
    int64_t end = INT64_MAX;
    bool headers = true;
    int64_t headerBytes = 0;
    // Bytes read since the demuxer last handed over a packet (in the headers: since it last
    // sought), and how many it may read so; past that the file reads as ended.
    int64_t sinceProgress = 0;
    int64_t limit = 0;
    bool cut = false;
    // Packets' bytes are not read but given as zeros: a pass that needs only what the headers'
    // index says of each packet (its place, time and kind) reads no more than the headers.
    bool skipData = false;
    // Every byte read so far; once `budget` is reached the file reads as ended and `spent` says so
    // (a pass that may read only a stretch of the file).
    int64_t bytesRead = 0;
    int64_t budget = INT64_MAX;
    bool spent = false;
    const std::atomic<bool>* cancel = nullptr;
    // Where an MPEG program stream's clock starts again in the bytes read (a pack whose clock
    // goes back, or leaps ahead, from the pack before it: clips put end to end), while
    // findClipStarts is set: their places, oldest first, until packets pass them.
    bool findClipStarts = false;
    std::vector<int64_t> clipStarts;
    uint32_t lastBytes = 0;       // the last bytes read, for a code split between two reads
    int64_t packAt = -1;          // a pack header being read: where, and its clock's bytes so far
    uint8_t packClock[5] = {};
    int packClockBytes = 0;
    int64_t lastClock = -1;       // in 90 kHz ticks

    void Progress() { sinceProgress = 0; }
    void FindClipStarts(const uint8_t* bytes, int32_t count);
    int64_t Size() const;
};

// A key frame: where decoding may start afresh. Its packet is the count of video packets the file
// holds before it; its frame is the frame it shows as (1-based).
struct KeyFrame {
    uint64_t packet = 0;
    uint32_t frame = 0;
};

// What the counting pass learnt of the video stream.
struct FrameIndex {
    uint32_t count = 0;             // frames: the video packets not marked to be dropped
    uint64_t packets = 0;           // video packets the frames come from, dropped ones included
    std::vector<KeyFrame> keys;
    std::vector<int64_t> keyStamps; // each key frame's presentation stamp
    std::vector<PacketStamp> stamps; // every frame's, while few enough to keep (else empty)
    bool stampsKept = true;
    int64_t firstDuration = 0;      // of the first frame, in the stream's ticks
    int64_t firstStamp = kNoStamp;
    int64_t lastStamp = kNoStamp;
    int64_t earliestStamp = kNoStamp;
    // The furthest any packet's time reaches, in microseconds on the demuxer's clock.
    int64_t latestEndUs = kNoStamp;
    // How the count ended: the file's end, or damage (a packet the demuxer found cut short or
    // could not read), with the library's code for it.
    int end = 0;
    bool damagedPacket = false;
    // Why the packets end before the file's bytes, where the bytes say more than the end code
    // (an Ogg file cut inside a page, or whose later links cannot be read); empty otherwise.
    std::string endWhy;
    // In the count at the open, a packet the demuxer marked damaged is counted while the next
    // ones decide: a key frame close after it is a clip joined on (MPEG-TS files put end to end,
    // whose packet counters start again, mark a packet just before the join); no key frame soon,
    // or the file's end, make it damage. A mark within the wait is another join close after the
    // first and waits on the same key frame. What the index held before it, to go back to.
    struct Suspect {
        bool pending = false;
        uint32_t after = 0;  // packets counted since
        uint32_t count = 0;
        uint64_t packets = 0;
        size_t keys = 0;
        size_t stamps = 0;
        bool stampsKept = true;
        int64_t firstDuration = 0;
        int64_t firstStamp = kNoStamp;
        int64_t lastStamp = kNoStamp;
        int64_t earliestStamp = kNoStamp;
    } suspect;
    // Set when the frames were counted by the rate (not every stamp was read): a picture is the
    // frame its stamp falls on, and a frame left out of the file shows the picture before it.
    FrameGrid grid;
};

// Files smaller than this are read whole to count their frames (as fast as any other way); larger
// ones are counted by their index, their rate, or as they play.
int64_t ReadWholeBelow();
// For tests: files of at least this many bytes are counted by their rate where they can be (a
// smaller one is read whole as fast). Negative: the default.
void SetCountByRateFromBytesForTest(int64_t bytes);

class MovieDemuxer {
public:
    // Frames timed by their stamps at most (nine hours at 30 a second); longer movies go by the rate.
    static constexpr size_t kMaxTimedFrames = size_t(1) << 20;

    MovieDemuxer() = default;
    ~MovieDemuxer();
    MovieDemuxer(const MovieDemuxer&) = delete;
    MovieDemuxer& operator=(const MovieDemuxer&) = delete;

    // Reads the headers and chooses the video stream; false with *error saying why. The file ends
    // at `end` for this pass; a cancel flag that turns true makes its reads fail.
    bool Open(MovieSource& source, int64_t end, const std::atomic<bool>* cancel, std::string* error);

    // Reads fail while this flag is true (null: never), in place of the one the open was given.
    void SetCancel(const std::atomic<bool>* cancel) { mReader.cancel = cancel; }
    // The next packet into Packet(): 0, AVERROR_EOF at the file's end, or another error code.
    int ReadPacket();
    AVPacket* Packet() const { return mpPacket; }
    // Counts the video stream's frames and key frames to the file's end (or its damage).
    FrameIndex CountFrames();
    // The same count a packet at a time, for a pass that plays as it counts: adds the packet just
    // read (Packet()); false when it is damage, which ends the count (index.end says so). EndCount
    // once the packets have ended: an Ogg file whose demuxer fails on the bytes after the page that
    // ends its stream has a junk tail there (the file's end, as Reader().cut says), not damage.
    // mayDoubt: a packet the demuxer marks damaged may wait on the next ones to be called so (see
    // FrameIndex::suspect); only where nothing decodes them meanwhile: the count at the open, or one
    // as the movie plays that holds them from the decoder until they are decided.
    bool CountPacket(FrameIndex& index, bool mayDoubt = false) const;
    void EndCount(FrameIndex& index);
    // Ends the count before the packet held in doubt, as damage.
    static void DropSuspect(FrameIndex& index);
    // Whether the headers index every packet of the whole file (an MP4 or QuickTime file, not
    // fragmented, whose samples all lie within it): its frames can then be counted without
    // reading their data.
    bool IndexHoldsEveryPacket() const;
    // CountFrames from the headers' index, reading no packet's data; false when the packets it
    // gave do not match the index (the pass is spent: count afresh with another demuxer).
    bool CountFramesFromIndex(FrameIndex& index);
    // CountFrames for a movie of one frame rate whose stamps fall on it, reading only a stretch at
    // its end: the frames before the stretch's first key frame are its place on the rate's grid,
    // the key frames before it are the container's index's (a Matroska file's Cues, an AVI or NUT
    // index), and pictures are numbered by the grid. False when the stamps leave the grid, a
    // group is open, or the stretch is long (the pass is spent: count afresh).
    bool CountFramesByRate(FrameIndex& index);
    // Whether a count has sought or read past the headers: a count afresh needs another demuxer.
    bool Moved() const { return mbMoved || mVideoPackets > 0; }

    AVFormatContext* Format() const { return mpFormat; }
    AVStream* VideoStream() const;
    int VideoStreamIndex() const { return mStream; }
    const SourceReader& Reader() const { return mReader; }
    // The furthest a packet read so far reaches in the file.
    int64_t LastPacketEnd() const { return mLastPacketEnd; }
    // Video packets read so far.
    uint64_t VideoPackets() const { return mVideoPackets; }

private:
    void Took(const AVPacket& taken);
    // Whether the container's stamps may break (where a long leap ahead is a break, not a still).
    bool StampsMayBreak() const;
    // A packet of a stream's headers, as an Ogg link after the first hands them on.
    bool IsLinkHeader(const AVPacket& packet) const;
    // Why a link's header packet starts pictures the decoder cannot take (another size); empty
    // when it can.
    std::string LinkChangesPictures(const AVPacket& packet) const;

    SourceReader mReader;
    AVIOContext* mpIo = nullptr;
    AVFormatContext* mpFormat = nullptr;
    AVPacket* mpPacket = nullptr;
    int mStream = -1;
    int64_t mFrameBytes = 0;     // of one picture as the stream's size says, two bytes a pixel
    int64_t mLargestPacket = 0;
    int64_t mLastPacketEnd = 0;
    uint64_t mVideoPackets = 0;
    bool mbMoved = false;
    std::string mLinkWhy;  // set when the packets end before a link the decoder cannot take
    // Every packet's stamps on one timeline, through the breaks of clips put end to end.
    MovieTimeline mTimeline;
};

} // namespace movie
