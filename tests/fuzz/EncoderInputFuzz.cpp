// Arbitrary bytes through the encoder: read as WAV, AIFF/AIFC or raw PCM, resampled or downmixed
// as the first byte asks, and a few blocks encoded, with every message kept off the terminal. Nothing may
// crash, and a failed file must leave no output.
#include "sound/VorbisEncoder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string sFolder = [] {
        char pattern[] = "/tmp/zarn-encoder-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    static EncoderLog sLog = [] {
        EncoderLog log;
        log.mpOut = log.mpErr = std::fopen("/dev/null", "w");
        return log;
    }();
    if (size < 1 || size > (1u << 16) || sLog.mpErr == nullptr)
        return 0;
    const std::string in = sFolder + "/in.bin", out = sFolder + "/out.ogg";
    std::FILE* file = std::fopen(in.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
    std::remove(out.c_str());

    const uint8_t choice = data[0];
    std::vector<const char*> args = {"talvik", "-s", "1", "-o", out.c_str()};
    if (choice & 1)
        args.push_back("--downmix");
    if (choice & 2)
        args.insert(args.end(), {"--resample", (choice & 4) ? "8000" : "48000"});
    if (choice & 8)
        args.push_back("-r");
    if (choice & 16)
        args.insert(args.end(), {"-q", "10"});
    args.push_back(in.c_str());
    EncoderOptions options;
    if (ParseEncoderOptions(int(args.size()), args.data(), options, sLog) != kEncoderGoOn)
        std::abort();
    // A few blocks show what the readers and the chain make of the bytes; a tiny rate resampled
    // up would otherwise be hours of sound.
    options.mFrameLimit = 4 * 1024;
    const int status = RunEncoder(options, sLog);
    struct stat info;
    if (status != 0 && stat(out.c_str(), &info) == 0)
        std::abort();  // a failed file left its output behind
    return 0;
}
