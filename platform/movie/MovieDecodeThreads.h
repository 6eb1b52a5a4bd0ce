#pragma once
// The decoding of an open movie, on two threads of its own, so that the caller's frames never wait
// for it. The reading thread demuxes the file, decodes the sound track as far ahead of where the
// movie stands as the sink should reach, and queues the video packets; the picture thread decodes
// them into a short queue of pictures. The caller says, each time it looks, which play through the
// movie it is in, the frame it shows next and the newest one due by its clock: a late picture gives
// way to the next one decoded, and where a key frame is already due the packets before it are
// passed over undecoded, so a movie the machine cannot keep up with shows fewer pictures over its
// true length while its sound is decoded whole. The threads touch only the
// movie's source, their own decoders and what this class guards; the caller's sink is fed through
// MovieSoundRelay, by the caller as it looks and by the reading thread while the caller is away.

#include "movie/MovieDemuxer.h"
#include "movie/MovieTypes.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVFrame;
struct AVPacket;

namespace movie {

class MoviePictureDecoder;
class MovieSoundRelay;
class MovieSoundTrack;

// What the reading thread learnt of a movie whose frames it counted as its first pass played.
struct PlayedCount {
    FrameIndex index;              // as CountFrames gives it: key frames placed by the count
    // Every frame's stamp fell on the grid the pictures were numbered by: the last picture's frame
    // there is the count, and gridKeys place the key frames.
    bool onGrid = true;
    uint32_t lastOnGrid = 0;
    std::vector<KeyFrame> gridKeys;
    bool cut = false;              // junk lies past the last packet
    int64_t lastPacketEnd = 0;
    int64_t endUs = kNoStamp;      // the end of the last picture by the rate
};

// A decoded picture and the frame it shows as (1-based).
struct DecodedPicture {
    AVFrame* frame = nullptr;
    uint32_t number = 0;
};

// For tests: called on the picture thread before each video packet is decoded, so that a test can
// make the decoder as slow as it likes. Null (the default) calls nothing.
using PictureGate = void (*)(void* context);
void SetPictureGateForTest(PictureGate gate, void* context);
// For tests: called on the reading thread when it has read to the end of a movie counted as it
// plays, before the count and the end of the packets are handed over, so that a test can make them
// as late as it likes. Null (the default) calls nothing.
void SetCountGateForTest(PictureGate gate, void* context);

class MovieDecodeThreads {
public:
    // How much further than the sink is to reach the reading thread decodes the sound: after a
    // frame that took up to this long, the caller finds all it needs at hand.
    static constexpr int64_t kSoundMarginUs = 2000000;

    // What the threads need of the movie, fixed at its open.
    struct Setup {
        MovieSource* source = nullptr;
        int64_t dataEnd = INT64_MAX;       // where the file's packets end for every pass
        uint64_t videoPackets = 0;         // the video packets that make the frames; later ones are damage
        uint32_t frameCount = 0;
        std::vector<KeyFrame> keys;        // by packet and by frame, both rising
        int64_t firstPictureUs = 0;        // the sound is timed from it
        int64_t endUs = 0;                 // the end of the last picture
        // No sound goes past it (kNoStamp: none is cut), as MovieSoundTrack::CutUs gives it; a count made as
        // the movie plays decides it at its end.
        int64_t soundCutUs = kNoStamp;
        // The frames are counted as the first pass reads them (no index gave the count): until the
        // reading reaches the end, videoPackets and endUs are unknown (ignored), and the key frames
        // are those read so far whose stamps fall on the grid (none without one). TakeCount hands
        // the count over, Settle gives back what follows from it.
        bool counting = false;
        FrameGrid grid;
        int32_t rateNum = 0, rateDen = 1;  // the movie's rate, which times the first pass
        int64_t soundAheadUs = 0;
        MovieSoundRelay* relay = nullptr;
        const std::atomic<bool>* cancel = nullptr;  // reads fail while it is true
    };

    // Where the caller stands, told each time it looks.
    struct Request {
        uint64_t pass = 0;      // plays through the movie so far; each rewind starts another
        uint32_t next = 1;      // the frame shown next: pictures before it are not wanted
        uint32_t due = 0;       // the newest frame due by the clock (frame count + 1 past the end)
        int64_t movieUs = 0;       // where the movie stands by the clock
        int64_t pictureEndUs = 0;  // the end of the frame shown next
        bool looping = false;      // the next pass follows on at once: its sound is read ahead
    };

    // kPassedOver: the pictures after the last one decoded were passed over so that the sound
    // could be read on (a file with no key frame near enough to start again at), and none comes
    // until the reading finds a key frame (or ever): the movie stands on the picture it has, which
    // is no damage.
    enum class State { kWaiting, kPicture, kEnded, kPassedOver, kFailed };

    // Takes over the first pass's demuxer, sound track and picture decoder.
    MovieDecodeThreads(Setup setup, std::unique_ptr<MovieDemuxer> demuxer, std::unique_ptr<MovieSoundTrack> sound,
                       std::unique_ptr<MoviePictureDecoder> pictures);
    // Stops the threads and waits for them: a read or a picture under way runs to its end.
    ~MovieDecodeThreads();
    MovieDecodeThreads(const MovieDecodeThreads&) = delete;
    MovieDecodeThreads& operator=(const MovieDecodeThreads&) = delete;

    // False, with *error, when the threads cannot be had.
    bool Start(std::string* error);
    // Asks the threads to end, without waiting; Stopped says when they have. Once stopped, a
    // thread that is not Busy (no read or picture under way) ends at once.
    void Stop();
    bool Stopped() const;
    bool Busy() const;

    void Ask(const Request& request);
    // The pictures of the pass from frame `first` on: whether one is queued (and the sound reaches
    // soundUs, or is over), the pass's pictures have all been given (or passed over), or it failed;
    // kWaiting otherwise.
    State Look(uint64_t pass, uint32_t first, int64_t soundUs) const;
    // Waits until Look says other than kWaiting (or the threads are stopped, or the time is out).
    // Every wait of the caller's has a deadline: a caller that finds nothing at hand goes on with
    // what it has and asks again later.
    State WaitFor(uint64_t pass, uint32_t first, int64_t soundUs, std::chrono::milliseconds timeout);
    // Waits until the sound is decoded to soundUs (or as far as it goes) and the picture thread
    // has done all it can for now (its queue is full, the pictures are over, or a test holds it);
    // false when the time ran out first.
    bool CatchUp(uint64_t pass, int64_t soundUs, std::chrono::milliseconds timeout);
    // Whether the pass's sound track is over (decoded to its end, or none, or the pass failed), and
    // if so where the sound ends (kNoStamp when none was heard): a pass lasts until its pictures
    // and its sound have both ended.
    bool SoundOver(uint64_t pass, int64_t* endUs) const;
    // The newest queued picture of the pass numbered from `first` to `last`, or the first after
    // `first` when none is; the pictures before it are let go. The caller gives the one it gets
    // back once it has shown it.
    bool Take(uint64_t pass, uint32_t first, uint32_t last, DecodedPicture* out);
    // The number of the first queued picture of the pass from frame `first` on; 0 when none is.
    uint32_t NextNumber(uint64_t pass, uint32_t first) const;
    // Hands a picture the caller is done with to the picture thread to free: the last reference
    // to a big picture unmaps its memory, which can hold a frame for tens of milliseconds.
    void GiveBack(AVFrame* frame);
    // Why the pass failed.
    std::string Failure() const;
    // After a failure: waits until the reading thread has no read under way (it reads no more in
    // this pass); false when the time ran out first.
    bool WaitForReadsToEnd(std::chrono::milliseconds timeout);

    // A movie counted as it plays: true once, with the count, when the reading has reached the end
    // of the file (or its damage).
    bool TakeCount(PlayedCount* out);
    // What the count settles for the passes after it: the key frames, where the file's packets end,
    // where the pictures end, and the stamps that number the pictures (empty: as they were numbered).
    void Settle(std::vector<KeyFrame> keys, int64_t dataEnd, int64_t endUs, std::vector<int64_t> sortedStamps);
    // While counting: the frame of the last key frame read at or before `frame`; 0 when none is.
    uint32_t LastKeyBy(uint32_t frame) const;

private:
    struct QueuedPacket {
        AVPacket* packet = nullptr;
        uint64_t index = 0;      // video packets before it in the file
        uint32_t restartAt = 0;  // a key frame the decoder starts afresh at; 0 if none
    };

    void ReadLoop();
    void PictureLoop();
    bool StartPass(uint64_t pass, std::unique_lock<std::mutex>& lock);
    // Whether the next pass's sound is wanted ahead, as far into it as `horizon` reaches past the
    // end of this one; and a step of reading it (lock held, and held again after).
    bool LeadWanted(uint64_t pass, bool looping, int64_t horizon) const;
    // Where the pass under way ends once its sound is over: the later of its pictures' end and
    // its sound's (lock held).
    int64_t PassEndLocked() const;
    // No sound goes past this; kNoStamp: none is cut (lock held).
    int64_t SoundCutLocked() const;
    void ReadLead(uint64_t pass, int64_t horizon, std::unique_lock<std::mutex>& lock);
    State LookLocked(uint64_t pass, uint32_t first, int64_t soundUs) const;
    bool DropToNewestKey();
    void PassOverPictures();
    bool RoomForPicture() const;
    bool PictureIdle() const;
    bool SoundReaches(uint64_t pass, int64_t soundUs) const;
    const KeyFrame* KeyDueFor(uint32_t due) const;
    const KeyFrame* KeyAtPacket(uint64_t index) const;
    void FreePackets();
    void FreePictures();
    void FreeSpent(std::unique_lock<std::mutex>& lock);
    void DropFrontPicture();
    void Changed();
    void Fail(const std::string& why);

    // What counting as the first pass reads adds to a packet just read (outside the lock): false
    // when it is damage. Ends the count when the packets have ended (code < 0) or on damage.
    bool CountRead(int code, KeyFrame* gridKey);
    void EndCountRead();
    void FreeDoubted();

    const Setup mSetup;
    // What the open could not know of a movie counted as it plays, set once the count is made.
    std::vector<KeyFrame> mKeys;         // guarded: by packet and by frame, both rising
    int64_t mDataEnd = INT64_MAX;        // guarded
    int64_t mEndUs = kNoStamp;           // guarded; kNoStamp: not known yet
    int64_t mSoundCutUs = kNoStamp;      // guarded: no sound goes past it (kNoStamp: none is cut)
    bool mbSoundCutAtPictures = false;   // guarded: damage ended the count; the sound ends with it
    uint64_t mVideoPacketBound = 0;      // the reading thread's
    bool mbCounting = false;             // the reading thread's
    PlayedCount mCount;                  // the reading thread's until mbCountReady
    // A picture the demuxer marked damaged is held in doubt while the next packets decide (a clip
    // joined on, or damage): it and those after it wait here, the reading thread's, with their
    // place among the video packets, and the last frame on the grid before it.
    std::vector<std::pair<AVPacket*, uint64_t>> mDoubted;
    uint32_t mOnGridBeforeDoubt = 0;
    bool mbCountReady = false;           // guarded
    bool mbCountTaken = false;           // guarded
    // Stamps to number the pictures by from the next pass on (guarded); taken by the picture thread.
    std::vector<int64_t> mNewStamps;
    bool mbNewNumbering = false;
    std::unique_ptr<MovieDemuxer> mpDemuxer;       // the reading thread's
    std::unique_ptr<MovieSoundTrack> mpSound;      // the reading thread's
    std::unique_ptr<MoviePictureDecoder> mpPictures;  // the picture thread's
    // The reading thread's: the start of a looping movie's next pass, read for its sound only while
    // the last pictures of this one still show, so that its sound follows on without a gap.
    std::unique_ptr<MovieDemuxer> mpLeadDemuxer;
    std::unique_ptr<MovieSoundTrack> mpLeadSound;

    mutable std::mutex mLock;
    // Told of every change to what the lock guards (Changed); the threads and the caller each wait
    // on it for their own predicate.
    std::condition_variable mChanged;
    bool mbStop = false;
    Request mRequest;
    uint64_t mRequestSerial = 0;
    // Reading thread to picture thread.
    uint64_t mPacketPass = 0;
    std::deque<QueuedPacket> mPackets;
    size_t mPacketBytes = 0;
    bool mbPacketsEnded = false;
    int mPacketsEndCode = 0;
    std::string mPacketsEndText;
    // What the reading thread knows of the sound of its pass: the furthest horizon it has decoded
    // the sound to, and whether the track is over.
    int64_t mSoundServed = INT64_MIN;
    bool mbSoundDone = false;
    int64_t mSoundEndUs = kNoStamp;  // how far the pass's sound reached once it was done
    bool mbPassHasSound = false;  // the pass's demuxer found a sound track it decodes
    // The next pass's sound read ahead: its pass, how far it is decoded, whether it is over.
    uint64_t mLeadPass = UINT64_MAX;
    int64_t mLeadServed = INT64_MIN;
    bool mbLeadDone = false;
    // The packets queued were at their bound with the sound short and no key frame among them: they
    // went, and the video packets read are dropped until a key frame the decoder can start at.
    bool mbPicturesPassedOver = false;
    bool mbReading = false;       // a read under way
    bool mbDecoding = false;      // a picture under way
    bool mbPictureDone = false;   // the pass's pictures are over (or failed)
    std::atomic<bool> mbPictureHeld{false};  // a test holds the picture thread
    // Picture thread to caller.
    uint64_t mPicturePass = 0;
    std::deque<DecodedPicture> mPictures;
    size_t mPictureBytes = 0;
    bool mbPicturesEnded = false;
    bool mbPicturesStand = false;  // passed over and drained: none comes until a key frame is read
    bool mbFailed = false;
    std::string mFailure;
    // Pictures let go of, freed by the picture thread outside the lock.
    std::vector<AVFrame*> mSpent;
    int mRunning = 0;  // threads not yet at their end

    std::thread mReader;
    std::thread mPicturer;
};

} // namespace movie
