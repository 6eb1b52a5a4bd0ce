#pragma once
// A movie's sound track on the pictures' clock. The caller hands over the track's packets as the
// demuxer reads them and says how far ahead of where the movie stands the sound should reach (the
// horizon); packets that start before it are decoded and go to the sink, later ones wait. Each
// decoded block is placed by its time stamp: a track that starts after the pictures is preceded
// by silence, sound from before them (encoder priming, an earlier start) is cut, and small
// wobbles in the stamps are ignored, so that the sink's stream runs in step with the pictures.
// The sound plays to its own end, past the last picture, unless damage ended the pictures: then it
// is cut there. Behind a junk tail it goes no further than its header says it lasts, so that junk
// read as sound is never heard. Sound of more than two channels goes out mixed down to stereo, and
// all of it in the rate and channels of its first block (clips joined may differ).
// Times are microseconds of the movie, 0 at its first picture.

#include "movie/MovieDownmix.h"
#include "movie/MovieStamps.h"
#include "movie/MovieTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace movie {

class MovieSoundRelay;

class MovieSoundTrack {
public:
    // Stamps further from the sound already handed over than this are a break in the stamps, taken
    // as they come; a gap or an overlap within it is filled or cut.
    static constexpr int64_t kMaxGapUs = 2000000;
    // Differences below this are the stamps' own rounding.
    static constexpr int64_t kSlackUs = 20000;
    // Packets held back at most, and their bytes; past either they are decoded early rather than
    // pile up.
    static constexpr size_t kMaxHeld = 1024;
    static constexpr size_t kMaxHeldBytes = 16 << 20;
    // The most samples one decoded block may hold, all channels together.
    static constexpr int kMaxFrameSamples = 1 << 20;

    MovieSoundTrack() = default;
    ~MovieSoundTrack();
    MovieSoundTrack(const MovieSoundTrack&) = delete;
    MovieSoundTrack& operator=(const MovieSoundTrack&) = delete;

    // The first sound stream the build decodes; false leaves the movie silent. startUs is the first
    // picture's time on the demuxer's clock.
    bool Open(AVFormatContext* format, int videoStream, int64_t startUs);
    int Stream() const { return mStream; }
    // Why a sound track the file holds is not played (it cannot be decoded); empty otherwise.
    const std::string& Refusal() const { return mRefusal; }
    // Where the decoded sound goes, each block with its place on the movie's clock.
    void SetRelay(MovieSoundRelay* relay);
    // No sound goes past cutUs (kNoStamp: none is cut). Past the pictures' end (kNoStamp: not known
    // yet) the sound runs on only as one stretch: a packet that leaps more than kMaxGapUs past the
    // one before it there (a damaged stamp, recordings joined) ends it, rather than stand the
    // movie on its last picture over the silence up to it.
    void SetEnd(int64_t cutUs, int64_t picturesEndUs)
    {
        mEndUs = cutUs;
        mPicturesEndUs = picturesEndUs;
    }
    // Where the sound is cut, on the movie's clock (kNoStamp: it plays to the end of its data): at
    // the pictures' end where damage ended them. Behind a junk tail, where the track's own header
    // says it ends (never before the pictures' end), or where it does not say, at the pictures' end
    // unless the container's pages are checksummed: junk read as sound is never heard.
    int64_t CutUs(bool picturesCut, bool junkTail, int64_t picturesEndUs) const;
    // While the pictures' end is not known yet (they are counted as they are read): packets that
    // start at or past this are held, however near the horizon, and still count as wanted, so
    // that more of the file is read; INT64_MAX holds none.
    void SetHoldFrom(int64_t us) { mHoldFromUs = us; }

    // Takes over the packet's reference: decoded now when it starts before the horizon and none
    // waits before it, else held.
    void Take(AVPacket* packet);
    // Where the track begins on the movie's clock, in place of where the movie stands when its
    // first sound is decoded: a play whose start was read ahead (a loop's) begins at its own start.
    void BeginAt(int64_t us) { mFedUs = us; }
    // Where the movie stands (a track that has not begun begins there) and the horizon; decodes
    // what was held that falls before it.
    void Advance(int64_t pictureUs, int64_t horizonUs);
    // Whether more of the file must be read to reach the horizon.
    bool WantsMore() const;
    // No more packets come (the file ended): once what is held has gone out, the decoder gives
    // what it keeps back and the track is over.
    void InputEnded();
    // After the last picture: everything held, then what the decoder keeps back.
    void Finish();
    // Whether the track has nothing more to hand over.
    bool Done() const { return mStream < 0 || mbFinished || mbReachedEnd; }
    // How far the sound handed over reaches; kNoStamp before the first.
    int64_t Reached() const { return mFedUs; }

private:
    void Decode(const AVPacket* packet);
    void DecodeFirstHeld();
    void Deliver(int channels, int count, int rate, int64_t startUs);
    bool ConvertSamples(const AVFrame& in, int channels, int count);
    // mSamples in the track's first block's rate and channels, whatever this block's are.
    void KeepFormat(int* channels, int* count, int* rate);
    int64_t PacketStartUs(const AVPacket& packet) const;
    // Whether a packet that starts there is decoded now: before the horizon, and before the hold
    // if there is one; one without a stamp follows on from the sound before it, so under a hold
    // only while that is short of it.
    bool DecodeNow(const AVPacket& packet) const;
    int64_t ToMovieUs(int64_t stamp) const;
    // Where the track's own header says it ends; kNoStamp when it does not say (the length of a
    // whole file, which may be another stream's, is not the track's).
    int64_t DeclaredEndUs() const;
    void FinishIfDrained();
    // A leap in the packets' stamps that lands past the pictures' end ends the track there; one
    // within the pictures is followed.
    void JudgeBreak();
    // Tells the sink, once, that no more sound comes.
    void SayEnded();

    AVFormatContext* mpFormat = nullptr;
    AVCodecContext* mpCodec = nullptr;
    AVFrame* mpFrame = nullptr;
    int mStream = -1;
    int64_t mStartUs = 0;
    MovieSoundRelay* mpRelay = nullptr;
    std::deque<AVPacket*> mHeld;
    size_t mHeldBytes = 0;
    std::vector<int16_t> mSamples;
    MovieDownmix mDownmix;
    std::vector<float> mMixed;
    std::vector<int16_t> mKept;
    int mKeptRate = 0;  // of the first block handed over, 0 before it
    int mKeptChannels = 0;
    int64_t mPictureUs = 0;
    int64_t mHorizonUs = 0;
    int64_t mFedUs = kNoStamp;  // how far the sound handed to the sink reaches
    int64_t mEndUs = kNoStamp;
    int64_t mPicturesEndUs = kNoStamp;
    int64_t mLastTakenUs = kNoStamp;  // the start of the last packet taken
    int64_t mBreakUs = kNoStamp;      // where a leap in the stamps lands, until it is judged
    int64_t mHoldFromUs = INT64_MAX;
    bool mbFinished = false;
    bool mbInputEnded = false;
    bool mbReachedEnd = false;
    bool mbEndSaid = false;
    std::string mRefusal;
};

} // namespace movie
