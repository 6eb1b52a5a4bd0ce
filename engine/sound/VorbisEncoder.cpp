/*
 * Encodes audio inputs to Ogg Vorbis. RunEncoder checks the list of inputs and passes them one at
 * a time to EncodeFile, which opens a source, settles the output name, wraps the source in a
 * resampler or a downmixer where asked, gathers the tags and calls Encode. Encode pulls float
 * samples through that chain of sources into libvorbis and writes the resulting packets as Ogg
 * pages. Failures are logged where they occur and travel up as false, until RunEncoder turns them
 * into an exit status. Tags are converted from the process's character set, so the locale has to
 * be set before the encoding starts, as EncoderMain does.
 */
#include "sound/VorbisEncoder.h"

#include "sound/EncoderInput.h"
#include "sound/EncoderResampler.h"

#include "os/FileOps.h"

#include <vorbis/vorbisenc.h>

#include <iconv.h>
#include <langinfo.h>
#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace {

// Stereo to mono: the average of the two channels.
class Downmixer : public EncoderSource {
public:
    // The body has to read mpInput, because the parameter has already been moved from. The input
    // must have exactly two channels, since Read passes two channel pointers; EncodeFile checks
    // this first.
    explicit Downmixer(std::unique_ptr<EncoderSource> input) : mpInput(std::move(input))
    {
        mChannels = 1;
        mRate = mpInput->mRate;
        mTotalFrames = mpInput->mTotalFrames;
    }
    long Read(float** buffer, int frames) override
    {
        // The caller's buffer has room for one channel only, so the right channel needs storage
        // here. The left one is read straight into the caller's buffer and averaged in place: 0.5
        // and -0.1 become 0.2.
        mRight.resize(size_t(frames));
        float* stereo[2] = {buffer[0], mRight.data()};
        const long got = mpInput->Read(stereo, frames);
        for (long i = 0; i < got; ++i)
            buffer[0][i] = (buffer[0][i] + mRight[size_t(i)]) * 0.5f;
        // The count goes back unchanged, so that Encode sees the input's end (0 or less) as its
        // own.
        return got;
    }

private:
    std::unique_ptr<EncoderSource> mpInput;
    std::vector<float> mRight;
};

// A tag in the local character set as UTF-8; false when it does not convert.
bool ToUtf8(const std::string& text, std::string& utf8)
{
    // The character set comes from the LC_CTYPE locale. That is plain "C" until setlocale is
    // called, and tags with accented letters would then fail to convert.
    iconv_t cd = iconv_open("UTF-8", nl_langinfo(CODESET));
    if (cd == iconv_t(-1))
        return false;
    std::string in = text;
    // Four bytes is the longest UTF-8 sequence, so a text of 10 bytes gets 44 bytes of room.
    utf8.assign(text.size() * 4 + 4, '\0');
    char* from = in.data();
    size_t fromLeft = in.size();
    char* to = utf8.data();
    size_t toLeft = utf8.size();
    // iconv moves both pointers and lowers both counts as it goes, which is why it works on a copy
    // of the text. It gives -1 for a sequence that is invalid or cut short; the descriptor is
    // closed before that is tested, so both outcomes release it.
    const size_t done = iconv(cd, &from, &fromLeft, &to, &toLeft);
    iconv_close(cd);
    if (done == size_t(-1))
        return false;
    // Cuts off the room iconv left unused: 10 ASCII bytes leave 34 of the 44, and the string
    // shrinks to 10.
    utf8.resize(utf8.size() - toLeft);
    return true;
}

// With a null tag the value must already be a whole "NAME=text" comment. A value that does not
// convert costs only that one comment; the encode goes on. libvorbis copies the text, so the local
// string may go afterwards.
void AddComment(vorbis_comment& comment, const char* tag, const std::string& value, EncoderLog& log)
{
    std::string utf8;
    if (!ToUtf8(value, utf8)) {
        log.Err("Couldn't convert comment to UTF-8, cannot add\n");
        return;
    }
    if (tag)
        vorbis_comment_add_tag(&comment, tag, utf8.c_str());
    else
        vorbis_comment_add(&comment, utf8.c_str());
}

// The i-th of a list, or its last entry when it is shorter; empty when it is empty.
std::string Pick(const std::vector<std::string>& list, size_t i)
{
    // The empty case has to be settled first: size() - 1 would wrap round to a huge index. For two
    // entries, index 5 becomes min(5, 1) = 1.
    return list.empty() ? std::string() : list[std::min(i, list.size() - 1)];
}

// Makes the folders of an output path that do not exist yet.
bool CreateFolders(const std::string& path, EncoderLog& log)
{
    // Starts at character 1 so that the leading slash of an absolute path does not give an empty
    // segment. "a/b/c.ogg" yields "a" and then "a/b"; what follows the last separator is the file
    // and is not created.
    for (size_t at = path.find_first_of("/\\", 1); at != std::string::npos; at = path.find_first_of("/\\", at + 1)) {
        const std::string segment = path.substr(0, at);
        struct stat info;
        if (stat(segment.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                log.Err("Error: path segment \"%s\" is not a directory\n", segment.c_str());
                return false;
            }
        } else if (errno != ENOENT) {
            // Only ENOENT means that the folder is simply absent and can be made. Any other error,
            // such as a parent that may not be searched, ends the attempt.
            log.Err("Error checking for existence of directory %s: %s\n", segment.c_str(), std::strerror(errno));
            return false;
        } else if (const os::OsError made = os::CreateFolder(segment, false); made != os::OsError::Ok) {
            // Made as every folder is, synced in its parent (the tool lets the layer write where it is told).
            log.Err("Couldn't create directory \"%s\": %s\n", segment.c_str(), os::OsErrorText(made));
            return false;
        }
    }
    return true;
}

// What the messages of one encode call its two ends. The flags are true for real file names and
// false for the words that stand for a standard stream.
struct EncodeNames {
    std::string mIn;   // as shown: quoted names, or the streams' own words
    std::string mOut;
    bool mbInQuoted;
    bool mbOutQuoted;
};

// Announces the encode in the terms the options were given in; a rate of zero or less counts as
// not given. It only logs and changes no setting.
void PrintStart(const EncoderOptions& o, const EncodeNames& names, EncoderLog& log)
{
    const char* iq = names.mbInQuoted ? "\"" : "";
    const char* oq = names.mbOutQuoted ? "\"" : "";
    const char* in = names.mIn.c_str();
    const char* out = names.mOut.c_str();
    if (o.mNominalBitrate <= 0 && o.mMinBitrate <= 0 && o.mMaxBitrate <= 0) {
        // The quality is held on the library's scale and shown ten times as large: 0.3 is printed
        // as 3.00.
        log.Err("Encoding %s%s%s to \n         %s%s%s \nat quality %2.2f\n", iq, in, iq, oq, out, oq,
                double(o.mQuality) * 10);
        return;
    }
    if (o.mNominalBitrate > 0) {
        if (o.mbManaged)
            log.Err("Encoding %s%s%s to \n         %s%s%s \nat average bitrate %d kbps "
                    ", \nusing full bitrate management engine\n",
                    iq, in, iq, oq, out, oq, o.mNominalBitrate);
        else
            log.Err("Encoding %s%s%s to \n         %s%s%s \nat approximate bitrate %d kbps (VBR encoding enabled)\n",
                    iq, in, iq, oq, out, oq, o.mNominalBitrate);
        return;
    }
    if (o.mbQualitySet)
        log.Err("Encoding %s%s%s to \n         %s%s%s \nat quality level %2.2f using constrained VBR ", iq, in, iq,
                oq, out, oq, double(o.mQuality) * 10);
    else
        log.Err("Encoding %s%s%s to \n         %s%s%s \nusing bitrate management ", iq, in, iq, oq, out, oq);
    // Finishes the line begun above. A minimum of 64 with no maximum gives "(min 64 kbps, no
    // max)".
    if (o.mMinBitrate > 0 && o.mMaxBitrate > 0)
        log.Err("(min %d kbps, max %d kbps)", o.mMinBitrate, o.mMaxBitrate);
    else if (o.mMinBitrate > 0)
        log.Err("(min %d kbps, no max)", o.mMinBitrate);
    else if (o.mMaxBitrate > 0)
        log.Err("(no min, max %d kbps)", o.mMaxBitrate);
    else
        log.Err("(no min or max)");
    log.Err("\n");
}

// Must run after the mode has been chosen and before vorbis_encode_setup_init, which settles the
// values set here. An option that is unknown or unreadable is logged and passed over without
// failing the encode.
void ApplyAdvanced(vorbis_info& info, const std::pair<std::string, std::string>& option, EncoderLog& log)
{
    const char* name = option.first.c_str();
    const char* value = option.second.c_str();
    enum Kind { kDouble, kInt };
    struct Known {
        const char* name;
        Kind kind;
    };
    // The kind decides both how the value is scanned and whether d or l carries it. A name added
    // here also needs its own branch below, because the last else takes whatever remains as the
    // hard window.
    static const Known kKnown[] = {
        {"bitrate_average_window", kDouble}, {"bitrate_average_window_center", kDouble},
        {"bitrate_average_low", kInt},       {"bitrate_average_high", kInt},
        {"bitrate_hard_min", kInt},          {"bitrate_hard_max", kInt},
        {"bitrate_hard_window", kDouble},    {"impulse_noisetune", kDouble},
        {"lowpass_frequency", kDouble},
    };
    const Known* known = nullptr;
    for (const Known& k : kKnown)
        if (option.first == k.name)
            known = &k;
    if (known == nullptr) {
        log.Err("Unrecognised advanced option \"%s\"\n", name);
        return;
    }
    double d = 0;
    long l = 0;
    // sscanf stops at the first character that does not fit, so "12abc" is read as 12 and "1.5"
    // for an integer option as 1. Only a value without a leading number is refused.
    if (known->kind == kDouble ? std::sscanf(value, "%lf", &d) != 1 : std::sscanf(value, "%ld", &l) != 1) {
        log.Err(known->kind == kDouble ? "For option %s, couldn't read value %s as double\n"
                                       : "For option %s, couldn't read value %s as integer\n",
                name, value);
        return;
    }
    log.Err("Setting advanced encoder option \"%s\" to %s\n", name, value);
    if (option.first == "impulse_noisetune") {
        vorbis_encode_ctl(&info, OV_ECTL_IBLOCK_SET, &d);
    } else if (option.first == "lowpass_frequency") {
        // The old value is fetched before the change, for the log line alone.
        double previous = 0;
        vorbis_encode_ctl(&info, OV_ECTL_LOWPASS_GET, &previous);
        vorbis_encode_ctl(&info, OV_ECTL_LOWPASS_SET, &d);
        log.Err("Changed lowpass frequency from %f kHz to %f kHz\n", previous, d);
    } else {
        // The library takes these settings as one block, so the current block is read, one field
        // changed and the whole written back. Several options in a row therefore add up instead of
        // resetting each other.
        ovectl_ratemanage_arg manage;
        vorbis_encode_ctl(&info, OV_ECTL_RATEMANAGE_GET, &manage);
        if (option.first == "bitrate_average_window")
            manage.bitrate_av_window = d;
        else if (option.first == "bitrate_average_window_center")
            manage.bitrate_av_window_center = d;
        else if (option.first == "bitrate_average_low")
            manage.bitrate_av_lo = l;
        else if (option.first == "bitrate_average_high")
            manage.bitrate_av_hi = l;
        else if (option.first == "bitrate_hard_min")
            manage.bitrate_hard_min = l;
        else if (option.first == "bitrate_hard_max")
            manage.bitrate_hard_max = l;
        else
            manage.bitrate_hard_window = d;
        vorbis_encode_ctl(&info, OV_ECTL_RATEMANAGE_SET, &manage);
    }
}

// Works in a fixed order: choose the mode, adjust it through vorbis_encode_ctl, then settle it
// with vorbis_encode_setup_init. After a failure the caller still has to clear info, which
// VorbisState does.
bool SetUpVorbis(vorbis_info& info, const EncoderOptions& o, int channels, int rate, EncoderLog& log)
{
    // A quality asked for explicitly wins over the bitrates, which then do not choose the mode.
    const bool bitrateMode = !o.mbQualitySet && (o.mNominalBitrate > 0 || o.mMinBitrate > 0 || o.mMaxBitrate > 0);
    if (bitrateMode) {
        // The options are in kbps and the library wants bits per second, so 128 becomes 128000; -1
        // tells it that a rate is not set.
        if (vorbis_encode_setup_managed(&info, channels, rate, o.mMaxBitrate > 0 ? o.mMaxBitrate * 1000L : -1,
                                        o.mNominalBitrate > 0 ? o.mNominalBitrate * 1000L : -1,
                                        o.mMinBitrate > 0 ? o.mMinBitrate * 1000L : -1) != 0) {
            log.Err("Mode initialisation failed: invalid parameters for bitrate\n");
            return false;
        }
    } else {
        if (vorbis_encode_setup_vbr(&info, channels, rate, o.mQuality) != 0) {
            log.Err("Mode initialisation failed: invalid parameters for quality\n");
            return false;
        }
        if (o.mMinBitrate > 0 || o.mMaxBitrate > 0) {
            ovectl_ratemanage_arg manage;
            vorbis_encode_ctl(&info, OV_ECTL_RATEMANAGE_GET, &manage);
            manage.bitrate_hard_min = o.mMinBitrate;
            manage.bitrate_hard_max = o.mMaxBitrate;
            manage.management_active = 1;
            vorbis_encode_ctl(&info, OV_ECTL_RATEMANAGE_SET, &manage);
        }
    }
    // A null argument switches the library's bitrate management off, which leaves a nominal rate
    // as an aim for variable bitrate encoding.
    if (!o.mbManaged)
        vorbis_encode_ctl(&info, OV_ECTL_RATEMANAGE_SET, nullptr);
    else if (o.mNominalBitrate < 0)
        vorbis_encode_ctl(&info, OV_ECTL_RATEMANAGE_AVG, nullptr);
    for (const auto& option : o.mAdvanced)
        ApplyAdvanced(info, option, log);
    // Combinations of settings that do not work together can still be refused here, even though
    // each step before was accepted.
    if (vorbis_encode_setup_init(&info) != 0) {
        log.Err(bitrateMode ? "Mode initialisation failed: invalid parameters for bitrate\n"
                            : "Mode initialisation failed: invalid parameters for quality\n");
        return false;
    }
    return true;
}

// A page's header and body are separate buffers and must reach the file in this order; a short
// write counts as failure. The page points into the stream's own memory, so it has to be written
// before the next call on that stream.
bool WritePage(std::FILE* out, const ogg_page& page)
{
    return std::fwrite(page.header, 1, size_t(page.header_len), out) == size_t(page.header_len) &&
           std::fwrite(page.body, 1, size_t(page.body_len), out) == size_t(page.body_len);
}

// Everything the libraries need for one stream, cleared however the encode ends.
struct VorbisState {
    // The constructor initialises only mInfo. The other three stay raw until Encode sets them up,
    // and the two flags record how far that got.
    vorbis_info mInfo;
    vorbis_dsp_state mDsp;
    vorbis_block mBlock;
    ogg_stream_state mStream;
    // Covers mDsp and mBlock together, which are set up one right after the other.
    bool mbAnalysis = false;
    bool mbStream = false;
    VorbisState() { vorbis_info_init(&mInfo); }
    ~VorbisState()
    {
        // Clears in the reverse order of set-up: the block belongs to mDsp, and mDsp refers to
        // mInfo, so mInfo has to go last.
        if (mbStream)
            ogg_stream_clear(&mStream);
        if (mbAnalysis) {
            vorbis_block_clear(&mBlock);
            vorbis_dsp_clear(&mDsp);
        }
        vorbis_info_clear(&mInfo);
    }
};

// Writes one complete stream to out. It neither closes nor removes the file on failure; that stays
// with EncodeFile, which opened it.
bool Encode(EncoderSource& source, std::FILE* out, const EncoderOptions& o, vorbis_comment& comment, int serial,
            const EncodeNames& names, bool toStdout, EncoderLog& log)
{
    // The Vorbis header stores the channel count in a single byte.
    if (source.mChannels >= 256) {
        log.Err("255 channels should be enough for anyone. (Sorry, vorbis doesn't support more)\n");
        return false;
    }
    if ((o.mMinBitrate > 0 || o.mMaxBitrate > 0) && !o.mbManaged) {
        log.Err("Requesting a minimum or maximum bitrate requires --managed\n");
        return false;
    }
    if (!o.mbQuiet)
        PrintStart(o, names, log);
    // Lives on the stack so that each return below clears the libraries' state.
    VorbisState state;
    if (!SetUpVorbis(state.mInfo, o, source.mChannels, source.mRate, log))
        return false;
    // Needs the settled mInfo: the analysis state is built from it, and the block from the
    // analysis state.
    vorbis_analysis_init(&state.mDsp, &state.mInfo);
    vorbis_block_init(&state.mDsp, &state.mBlock);
    state.mbAnalysis = true;
    ogg_stream_init(&state.mStream, serial);
    state.mbStream = true;

    ogg_packet header, headerComment, headerCode;
    // A decoder needs these three packets first and in this order: identification, comments,
    // codebooks.
    vorbis_analysis_headerout(&state.mDsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&state.mStream, &header);
    ogg_stream_packetin(&state.mStream, &headerComment);
    ogg_stream_packetin(&state.mStream, &headerCode);
    ogg_page page;
    // Flushing, rather than waiting for full pages, ends the headers on a page of their own, so
    // that audio starts on a fresh page as Ogg Vorbis requires. These pages are not added to
    // bytesWritten, so the reported bitrate covers the audio pages alone.
    while (ogg_stream_flush(&state.mStream, &page))
        if (!WritePage(out, page)) {
            log.Err("Failed writing header to output stream\n");
            return false;
        }

    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    int64_t samplesDone = 0, bytesWritten = 0;
    int packetsSinceReport = 0, spinner = 0;
    bool ended = false, submittedEnd = false;
    // Each pass submits up to 1024 frames and then drains what the library can give. The pass that
    // submits the end still runs the inner loops, which is how the last blocks get out.
    while (!ended && !submittedEnd) {
        // The library owns this buffer, one pointer for each channel. It has to be filled and
        // reported with vorbis_analysis_wrote before the next request.
        float** buffer = vorbis_analysis_buffer(&state.mDsp, 1024);
        // With a limit of 2500 frames the passes ask for 1024, 1024 and 452; the next wants 0,
        // which ends the stream without reading the source again.
        const long wanted = o.mFrameLimit > 0 ? long(std::min<int64_t>(1024, o.mFrameLimit - samplesDone)) : 1024;
        const long got = wanted > 0 ? source.Read(buffer, int(wanted)) : 0;
        vorbis_analysis_wrote(&state.mDsp, int(got));  // 0 submits the end
        submittedEnd = got <= 0;
        samplesDone += got;
        // Blocks overlap, so the library holds samples back until enough have followed; a pass may
        // yield no block or several.
        while (!ended && vorbis_analysis_blockout(&state.mDsp, &state.mBlock) == 1) {
            // No packet is taken here, because the block goes through the bitrate manager, which
            // hands out the finished packets below.
            vorbis_analysis(&state.mBlock, nullptr);
            vorbis_bitrate_addblock(&state.mBlock);
            ogg_packet packet;
            while (!ended && vorbis_bitrate_flushpacket(&state.mDsp, &packet)) {
                ogg_stream_packetin(&state.mStream, &packet);
                ++packetsSinceReport;
                // A page comes out only when enough data has gathered; smaller remains wait in the
                // stream for later packets or for the final flush.
                while (!ended && ogg_stream_pageout(&state.mStream, &page)) {
                    if (!WritePage(out, page)) {
                        log.Err("Failed writing data to output stream\n");
                        return false;
                    }
                    bytesWritten += page.header_len + page.body_len;
                    // libvorbis marks the last packet, and the page that carries it stops all of
                    // these loops.
                    ended = ogg_page_eos(&page) != 0;
                }
            }
        }
        // Reports once at least ten packets have gathered since the last report, so that the
        // console is not rewritten for every packet.
        if (got > 0 && packetsSinceReport > 9 && !o.mbQuiet) {
            packetsSinceReport = 0;
            const char spin = "|/-\\"[spinner++ & 3];
            const double seconds = elapsed();
            if (source.mTotalFrames > 0) {
                const double done = double(samplesDone) / double(source.mTotalFrames);
                // Scales the time spent by the share done: 25% after 10 seconds gives 40 - 10 = 30
                // seconds left. The clamp covers a source that gives more frames than announced,
                // which would turn the result negative, and keeps it small enough for an int.
                const double left = std::clamp(done > 0 ? seconds / done - seconds : 0.0, 0.0, 1e7);
                log.Err("\r\t[%5.1f%%] [%2dm%.2ds remaining] %c", done * 100.0, int(left / 60), int(left) % 60, spin);
            } else {
                log.Err("\r\tEncoding [%2dm%.2ds so far] %c", int(seconds / 60), int(seconds) % 60, spin);
            }
        }
    }
    // Writes what is still waiting when the loop ended on the end of input without a closing page.
    while (!ended && ogg_stream_flush(&state.mStream, &page)) {
        if (!WritePage(out, page)) {
            log.Err("Failed writing data to output stream\n");
            return false;
        }
        bytesWritten += page.header_len + page.body_len;
    }
    if (!o.mbQuiet) {
        // The length counts the frames encoded at the source's final rate: 441000 at 44100 Hz make
        // 10 seconds, and 160000 bytes over those give 128 kb/s. Lengths and times of zero are
        // caught before the divisions below.
        const double length = double(samplesDone) / source.mRate, seconds = elapsed();
        if (toStdout)
            log.Err("\n\nDone encoding.\n");
        else
            log.Err("\n\nDone encoding file \"%s\"\n", names.mOut.c_str());
        log.Err("\n\tFile length:  %dm %04.1fs\n", int(length / 60), std::fmod(length, 60.0));
        log.Err("\tElapsed time: %dm %04.1fs\n", int(seconds / 60), std::fmod(seconds, 60.0));
        log.Err("\tRate:         %.4f\n", seconds > 0 ? length / seconds : 0.0);
        log.Err("\tAverage bitrate: %.1f kb/s\n\n", length > 0 ? double(bytesWritten) * 8 / length / 1000 : 0.0);
    }
    return true;
}

// One input file to one output; false when it failed.
bool EncodeFile(const EncoderOptions& o, size_t index, int serial, EncoderLog& log)
{
    const std::string& inName = o.mInputs[index];
    const bool fromStdin = inName == "-";
    // An empty list gives no warning; two titles give one from the third input on.
    if (o.mTitles.size() > 0 && index >= o.mTitles.size())
        log.Err("WARNING: Insufficient titles specified, defaulting to final title.\n");
    const std::string title = Pick(o.mTitles, index), artist = Pick(o.mArtists, index),
                      album = Pick(o.mAlbums, index), date = Pick(o.mDates, index),
                      genre = Pick(o.mGenres, index), track = Pick(o.mTrackNumbers, index);

    std::FILE* in = fromStdin ? stdin : std::fopen(inName.c_str(), "rb");
    if (in == nullptr) {
        log.Err("ERROR: Cannot open input file \"%s\": %s\n", inName.c_str(), std::strerror(errno));
        return false;
    }
    // Closes the input on each return, but leaves stdin open. It is declared before source, so the
    // source is destroyed first, while its file is still open.
    struct CloseIn {
        std::FILE* file;
        bool own;
        ~CloseIn()
        {
            if (own)
                std::fclose(file);
        }
    } closeIn{in, !fromStdin};

    std::unique_ptr<EncoderSource> source;
    if (o.mbRaw) {
        source = OpenRawEncoderInput(in, o, log);
        if (!source)
            return false;
    } else {
        // The format is told from the first 12 bytes. They have then been consumed, and a pipe
        // cannot be rewound, so they are handed on to the module. An input shorter than that
        // counts as unsupported.
        uint8_t first[12];
        const EncoderInputModule* module =
            std::fread(first, 1, 12, in) == 12 ? FindEncoderInputModule(first) : nullptr;
        if (module == nullptr) {
            log.Err("ERROR: Input file \"%s\" is not a supported format\n", fromStdin ? "(stdin)" : inName.c_str());
            return false;
        }
        if (!o.mbQuiet)
            log.Err("Opening with %s module: %s\n", module->mpName, module->mpDescription);
        source = module->mpOpen(in, first, log);
        if (!source)
            return false;
    }

    std::string outName;
    // Standard input has no name to derive an output from, so without an explicit one the result
    // goes to standard output, even when a name format is set.
    const bool toStdout = o.mOutputName == "-" || (fromStdin && o.mOutputName.empty());
    if (!toStdout) {
        if (!o.mOutputName.empty()) {
            outName = o.mOutputName;
        } else if (!o.mNameFormat.empty()) {
            outName = FormatEncoderName(o, artist, title, album, track, date, genre, log);
        } else {
            // Replaces the extension, but only when the dot lies in the last path part:
            // "music/take.1.wav" gives "music/take.1.ogg", and "a.b/take" gives "a.b/take.ogg".
            outName = inName;
            const size_t dot = outName.find_last_of('.');
            const size_t slash = outName.find_last_of("/\\");
            if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                outName.resize(dot);
            outName += ".ogg";
        }
        // Can only come from the name format, as the derived name ends in ".ogg" in any case.
        if (outName.empty()) {
            log.Err("WARNING: No filename, defaulting to \"default.ogg\"\n");
            outName = "default.ogg";
        }
        // Has to come before the open, since fopen does not create folders.
        if (!CreateFolders(outName, log))
            return false;
    }
    std::FILE* out = toStdout ? stdout : std::fopen(outName.c_str(), "wb");
    if (out == nullptr) {
        log.Err("ERROR: Cannot open output file \"%s\": %s\n", outName.c_str(), std::strerror(errno));
        return false;
    }

    // From here on failures are noted in ok instead of returned, because the open output still has
    // to be closed, and removed if incomplete, at the end.
    bool ok = true;
    if (o.mResampleRate > 0 && o.mResampleRate != source->mRate) {
        // Kept for the message, since the next line gives the source away. When Create fails,
        // source is null, and ok keeps the steps below from using it.
        const int from = source->mRate;
        source = EncoderResampler::Create(std::move(source), o.mResampleRate, log);
        ok = source != nullptr;
        if (ok && !o.mbQuiet)
            log.Err("Resampling input from %d Hz to %d Hz\n", from, o.mResampleRate);
    }
    if (ok && o.mbDownmix) {
        if (source->mChannels != 2) {
            log.Err("ERROR: Can't downmix except from stereo to mono\n");
            ok = false;
        } else {
            if (!o.mbQuiet)
                log.Err("Downmixing stereo to mono\n");
            source = std::make_unique<Downmixer>(std::move(source));
        }
    }
    if (ok) {
        vorbis_comment comment;
        vorbis_comment_init(&comment);
        // These are given as whole comments, hence the null tag; the named tags follow, and empty
        // ones are left out.
        for (const std::string& text : o.mComments)
            AddComment(comment, nullptr, text, log);
        const std::pair<const char*, const std::string*> tags[] = {
            {"title", &title}, {"artist", &artist}, {"genre", &genre},
            {"date", &date},   {"album", &album},   {"tracknumber", &track},
        };
        for (const auto& tag : tags)
            if (!tag.second->empty())
                AddComment(comment, tag.first, *tag.second, log);
        const EncodeNames names{fromStdin ? "standard input" : inName, toStdout ? "standard output" : outName,
                                !fromStdin, !toStdout};
        ok = Encode(*source, out, o, comment, serial, names, toStdout, log);
        vorbis_comment_clear(&comment);
    }
    // Standard output is only flushed, not closed, because it belongs to the process; what has
    // been written to it cannot be taken back.
    if (toStdout) {
        std::fflush(out);
        return ok;
    }
    // fclose stands first so that it runs even after a failure. It also writes the last buffered
    // bytes, so a full disk may show only here.
    ok = std::fclose(out) == 0 && ok;
    // Never leave half a file behind; an output that is a device (-o /dev/null) stays.
    struct stat info;
    if (!ok && stat(outName.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        std::remove(outName.c_str());
    return ok;
}

} // namespace

// A file that fails does not stop the ones after it. The result is 0 when all succeeded, otherwise
// 1.
int RunEncoder(const EncoderOptions& options, EncoderLog& log)
{
    const size_t count = options.mInputs.size();
    if (count == 0) {
        log.Err("%s%s\nERROR: No input files specified. Use -h for help.\n", kEncoderVersion, EncoderCredit());
        return 1;
    }
    // One output name for several inputs would make each encode overwrite the one before.
    if (count > 1 && !options.mOutputName.empty()) {
        log.Err("ERROR: Multiple input files with specified output filename: suggest using -n\n");
        return 1;
    }
    // Standard input can be read only once and is accepted only as the sole input.
    if (count > 1)
        for (const std::string& name : options.mInputs)
            if (name == "-") {
                log.Err("ERROR: Multiple files specified when using stdin\n");
                return 1;
            }
    // Ogg serial numbers are 32-bit patterns: the next one after the largest wraps round.
    uint32_t serial = uint32_t(options.mSerial != 0 ? options.mSerial : std::rand());
    int failed = 0;
    // The serial moves on for failed files as well: starting from 7, three inputs get 7, 8 and 9.
    for (size_t i = 0; i < count; ++i)
        if (!EncodeFile(options, i, int(serial++), log))
            ++failed;
    return failed == 0 ? 0 : 1;
}

// Returns the process's exit status. Any parse result other than kEncoderGoOn is already final and
// is returned without encoding.
int EncoderMain(int argc, const char* const* argv, EncoderLog& log)
{
    // Only the character set (for the tags): the engine's numbers keep the "C" form.
    std::setlocale(LC_CTYPE, "");
    EncoderOptions options;
    const int status = ParseEncoderOptions(argc, argv, options, log);
    return status != kEncoderGoOn ? status : RunEncoder(options, log);
}

int EncoderMain(int argc, const char* const* argv)
{
    EncoderLog log;
    return EncoderMain(argc, argv, log);
}
