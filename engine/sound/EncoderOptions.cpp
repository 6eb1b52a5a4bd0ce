#include "sound/EncoderOptions.h"

#include <getopt.h>

#include <cstring>

const char* const kEncoderVersion = "Talvik v1.0 (libvorbis 1.0)\n";

namespace {

const char* const kCredit = "Ogg Vorbis encoder front end of the Zarn engine.";

const char* const kUsage =
    "Usage: talvik [options] input.wav [...]\n"
    "\n"
    "  -h, --help               print this text\n"
    "  -v, --version            print the version\n"
    "  -Q, --quiet              no progress or summary\n"
    "  -q, --quality n          quality from 0 to 10 (default 3)\n"
    "  -b, --bitrate n          nominal bitrate in kbps\n"
    "  -m, --min-bitrate n      minimum bitrate in kbps (needs --managed)\n"
    "  -M, --max-bitrate n      maximum bitrate in kbps (needs --managed)\n"
    "      --managed            use the bitrate management engine\n"
    "      --resample n         resample to n Hz\n"
    "      --downmix            stereo to mono\n"
    "      --advanced-encode-option name=value\n"
    "  -s, --serial n           serial number of the first stream\n"
    "  -o, --output file        output file (one input only)\n"
    "  -n, --names format       output names from tags: %a %t %l %n %d %g %%\n"
    "  -X, --name-remove chars  characters removed from tag values in names\n"
    "  -P, --name-replace chars their replacements\n"
    "  -c, --comment tag=value  add a comment\n"
    "  -a, -t, -l, -d, -G, -N   artist, title, album, date, genre, track number\n"
    "  -r, --raw                raw input; -B bits, -C channels, -R rate, --raw-endianness 1 for big-endian\n";

enum LongOnly { kManaged = 256, kResample, kDownmix, kAdvanced, kRawEndianness };

const option kLongOptions[] = {
    {"quiet", no_argument, nullptr, 'Q'},
    {"help", no_argument, nullptr, 'h'},
    {"comment", required_argument, nullptr, 'c'},
    {"artist", required_argument, nullptr, 'a'},
    {"album", required_argument, nullptr, 'l'},
    {"title", required_argument, nullptr, 't'},
    {"genre", required_argument, nullptr, 'G'},
    {"names", required_argument, nullptr, 'n'},
    {"name-remove", required_argument, nullptr, 'X'},
    {"name-replace", required_argument, nullptr, 'P'},
    {"output", required_argument, nullptr, 'o'},
    {"version", no_argument, nullptr, 'v'},
    {"raw", no_argument, nullptr, 'r'},
    {"raw-bits", required_argument, nullptr, 'B'},
    {"raw-chan", required_argument, nullptr, 'C'},
    {"raw-rate", required_argument, nullptr, 'R'},
    {"raw-endianness", required_argument, nullptr, kRawEndianness},
    {"bitrate", required_argument, nullptr, 'b'},
    {"min-bitrate", required_argument, nullptr, 'm'},
    {"max-bitrate", required_argument, nullptr, 'M'},
    {"quality", required_argument, nullptr, 'q'},
    {"date", required_argument, nullptr, 'd'},
    {"tracknum", required_argument, nullptr, 'N'},
    {"serial", required_argument, nullptr, 's'},
    {"managed", no_argument, nullptr, kManaged},
    {"resample", required_argument, nullptr, kResample},
    {"downmix", no_argument, nullptr, kDownmix},
    {"advanced-encode-option", required_argument, nullptr, kAdvanced},
    {nullptr, 0, nullptr, 0},
};

bool ReadInt(const char* text, int& value) { return std::sscanf(text, "%d", &value) == 1; }

// A raw-input parameter implies raw input.
void RawParameter(EncoderOptions& options, EncoderLog& log, const char* what)
{
    if (!options.mbRaw) {
        log.Err("WARNING: Raw %s specified for non-raw data. Assuming input is raw.\n", what);
        options.mbRaw = true;
    }
}

void ReadBitrate(const char* text, int& value, const char* which, EncoderLog& log)
{
    if (!ReadInt(text, value)) {
        log.Err("Warning: %s bitrate \"%s\" not recognised\n", which, text);
        value = -1;
    }
}

} // namespace

void EncoderLog::Out(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(mpOut, format, args);
    va_end(args);
}

void EncoderLog::Err(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(mpErr, format, args);
    va_end(args);
}

int ParseEncoderOptions(int argc, const char* const* argv, EncoderOptions& options, EncoderLog& log)
{
    // getopt reorders the pointers it is given, never the strings; it gets its own array.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(const_cast<char*>(argv[i]));
    args.push_back(nullptr);
    optind = 0;  // a full reset, so that the entry can run again in the same process
    opterr = 0;
    int c;
    int index = 0;
    while ((c = getopt_long(argc, args.data(), "A:a:b:B:c:C:d:G:hl:m:M:n:N:o:P:q:QrR:s:t:vX:", kLongOptions,
                            &index)) != -1) {
        switch (c) {
        case 'A':
            break;
        case 'a':
            options.mArtists.push_back(optarg);
            break;
        case 'c':
            if (std::strchr(optarg, '=') == nullptr)
                log.Err("Warning: Illegal comment used (\"%s\"), ignoring.\n", optarg);
            else
                options.mComments.push_back(optarg);
            break;
        case 'd':
            options.mDates.push_back(optarg);
            break;
        case 'G':
            options.mGenres.push_back(optarg);
            break;
        case 'h':
            log.Out("%s", kUsage);
            return 0;
        case 'l':
            options.mAlbums.push_back(optarg);
            break;
        case 'n':
            if (!options.mNameFormat.empty())
                log.Err("WARNING: Multiple name formats specified, using final\n");
            options.mNameFormat = optarg;
            break;
        case 'X':
            options.mNameRemove = optarg;
            break;
        case 'P':
            options.mNameReplace = optarg;
            break;
        case 'o':
            if (!options.mOutputName.empty())
                log.Err("WARNING: Multiple output files specified, suggest using -n\n");
            options.mOutputName = optarg;
            break;
        case 'v':
            log.Out("%s", kEncoderVersion);
            return 0;
        case 'r':
            options.mbRaw = true;
            break;
        case 'B':
            RawParameter(options, log, "bits/sample");
            if (!ReadInt(optarg, options.mRawBits)) {
                log.Err("WARNING: Invalid bits/sample specified, assuming 16.\n");
                options.mRawBits = 16;
            }
            break;
        case 'C':
            RawParameter(options, log, "channel count");
            if (!ReadInt(optarg, options.mRawChannels)) {
                log.Err("WARNING: Invalid channel count specified, assuming 2.\n");
                options.mRawChannels = 2;
            }
            break;
        case 'R':
            RawParameter(options, log, "sample rate");
            if (!ReadInt(optarg, options.mRawRate)) {
                log.Err("WARNING: Invalid sample rate specified, assuming 44100.\n");
                options.mRawRate = 44100;
            }
            break;
        case kRawEndianness:
            RawParameter(options, log, "endianness");
            if (!ReadInt(optarg, options.mRawEndianness)) {
                log.Err("WARNING: Couldn't read endianness argument \"%s\"\n", optarg);
                options.mRawEndianness = 0;
            }
            break;
        case 'b':
            ReadBitrate(optarg, options.mNominalBitrate, "nominal", log);
            break;
        case 'm':
            ReadBitrate(optarg, options.mMinBitrate, "minimum", log);
            break;
        case 'M':
            ReadBitrate(optarg, options.mMaxBitrate, "maximum", log);
            break;
        case 'q': {
            float value = 0;
            if (std::sscanf(optarg, "%f", &value) != 1) {
                log.Err("Quality option \"%s\" not recognised, ignoring\n", optarg);
                break;
            }
            options.mQuality = value * 0.1f;
            options.mbQualitySet = true;
            if (options.mQuality > 1.0f) {
                options.mQuality = 1.0f;
                log.Err("WARNING: quality setting too high, setting to maximum quality.\n");
            }
            break;
        }
        case 'N':
            options.mTrackNumbers.push_back(optarg);
            break;
        case 's':
            if (!ReadInt(optarg, options.mSerial))
                options.mSerial = 0;
            break;
        case 't':
            options.mTitles.push_back(optarg);
            break;
        case 'Q':
            options.mbQuiet = true;
            break;
        case kManaged:
            options.mbManaged = true;
            break;
        case kResample:
            if (!ReadInt(optarg, options.mResampleRate)) {
                log.Err("WARNING: Couldn't read resampling frequency \"%s\"\n", optarg);
                options.mResampleRate = 0;
            } else if (options.mResampleRate < 100) {
                log.Err("Warning: Resample rate specified as %d Hz. Did you mean %d Hz?\n", options.mResampleRate,
                        options.mResampleRate * 1000);
            }
            break;
        case kDownmix:
            options.mbDownmix = true;
            break;
        case kAdvanced: {
            const char* equals = std::strchr(optarg, '=');
            if (equals == nullptr)
                log.Err("No value for advanced encoder option found\n");
            else
                options.mAdvanced.emplace_back(std::string(optarg, size_t(equals - optarg)), std::string(equals + 1));
            break;
        }
        case '?':
            log.Err("WARNING: Unknown option specified, ignoring->\n");
            break;
        default:
            log.Err("Internal error parsing command line options\n");
            return 1;
        }
    }
    for (int i = optind; i < argc; ++i)
        options.mInputs.push_back(args[size_t(i)]);
    return kEncoderGoOn;
}

std::string FormatEncoderName(const EncoderOptions& options, const std::string& artist, const std::string& title,
                              const std::string& album, const std::string& trackNumber, const std::string& date,
                              const std::string& genre, EncoderLog& log)
{
    constexpr size_t kMaxName = 4096;
    std::string name;
    auto append = [&](const std::string& value) {
        const std::string& text = value.empty() ? std::string("(none)") : value;
        for (char ch : text) {
            const size_t removed = options.mNameRemove.find(ch);
            if (removed == std::string::npos)
                name += ch;
            else if (removed < options.mNameReplace.size())
                name += options.mNameReplace[removed];
        }
    };
    const std::string& format = options.mNameFormat;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            name += format[i];
            continue;
        }
        if (++i == format.size())
            break;
        switch (format[i]) {
        case '%': name += '%'; break;
        case 'a': append(artist); break;
        case 't': append(title); break;
        case 'l': append(album); break;
        case 'n': append(trackNumber); break;
        case 'd': append(date); break;
        case 'g': append(genre); break;
        default:
            log.Err("WARNING: Ignoring illegal escape character '%c' in name format\n", format[i]);
            break;
        }
    }
    if (name.size() > kMaxName)
        name.resize(kMaxName);
    return name;
}

const char* EncoderCredit() { return kCredit; }
