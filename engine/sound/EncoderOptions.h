#pragma once
// The Ogg Vorbis encoder's options: one record per run, filled from a command line or directly by
// a caller that has no command line (so names that begin with "-" stay names).

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// Where the encoder's messages go: usage and version to mpOut, everything else to mpErr.
struct EncoderLog {
    std::FILE* mpOut = stdout;
    std::FILE* mpErr = stderr;

    void Out(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Err(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

struct EncoderOptions {
    float mQuality = 0.3f;
    bool mbQualitySet = false;
    int mNominalBitrate = -1;  // kbps
    int mMinBitrate = -1;
    int mMaxBitrate = -1;
    bool mbManaged = false;
    bool mbRaw = false;
    int mRawBits = 16;
    int mRawRate = 44100;
    int mRawChannels = 2;
    int mRawEndianness = 0;  // 1 big-endian
    int mResampleRate = 0;
    bool mbDownmix = false;
    int mSerial = 0;  // 0: drawn at random
    bool mbQuiet = false;
    std::string mOutputName;
    std::string mNameFormat;
    std::string mNameRemove = "/\\:<>|";
    std::string mNameReplace;
    std::vector<std::string> mComments;
    std::vector<std::string> mTitles;
    std::vector<std::string> mArtists;
    std::vector<std::string> mAlbums;
    std::vector<std::string> mDates;
    std::vector<std::string> mGenres;
    std::vector<std::string> mTrackNumbers;
    std::vector<std::pair<std::string, std::string>> mAdvanced;
    std::vector<std::string> mInputs;
    // Frames encoded from each input before it counts as ended; 0 for all of them. Not on the
    // command line: checks that need only a few blocks set it.
    int64_t mFrameLimit = 0;
};

// What parsing a command line decided: go on and encode, or stop with a status (help, version,
// an internal parser fault, or input names that conflict).
constexpr int kEncoderGoOn = -1;

// argv[0] is the program name. Restartable: the parser's state is reset on every call.
int ParseEncoderOptions(int argc, const char* const* argv, EncoderOptions& options, EncoderLog& log);

// The output name made from the name format and one file's tags; at most 4096 characters.
std::string FormatEncoderName(const EncoderOptions& options, const std::string& artist, const std::string& title,
                              const std::string& album, const std::string& trackNumber, const std::string& date,
                              const std::string& genre, EncoderLog& log);

extern const char* const kEncoderVersion;
// The line printed after the version banner when no input is given.
const char* EncoderCredit();
