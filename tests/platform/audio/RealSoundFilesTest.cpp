// Sounds as the world's tools make them (sox and oggenc, run here): an Ogg Vorbis file with bytes
// after its data or a hole inside it, and recordings chained one after the other.
#include "platform/audio/MemoryFiles.h"

#include "audio/AudioResult.h"
#include "audio/SoundDecoder.h"
#include "audio/SoundFile.h"
#include "foundation/RealTools.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

using namespace audio;

namespace {

class RealSoundFiles : public ::testing::Test {
protected:
    RealSoundFiles()
    {
        char pattern[] = "/tmp/zarn-sounds-XXXXXX";
        mFolder = mkdtemp(pattern);
    }
    ~RealSoundFiles() override
    {
        std::error_code ec;
        std::filesystem::remove_all(mFolder, ec);
    }

    // `seconds` of a tone at `rate`, through sox and oggenc.
    std::vector<uint8_t> Ogg(const std::string& name, double seconds, int rate, int channels = 1,
                             const std::string& sound = "sine 440")
    {
        const std::string wav = mFolder + "/" + name + ".wav";
        const std::string ogg = mFolder + "/" + name + ".ogg";
        EXPECT_TRUE(realtools::Run("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 " +
                                       wav + " synth " + std::to_string(seconds) + " " + sound + " vol 0.5",
                                   wav + ".log"));
        EXPECT_TRUE(realtools::Run("oggenc -Q -o " + ogg + " " + wav, ogg + ".log"));
        std::ifstream in(ogg, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    Result Open(MemoryFiles& files, std::vector<uint8_t> bytes, std::unique_ptr<SoundDecoder>& decoder)
    {
        files.Add("sound", std::move(bytes));
        std::unique_ptr<SoundFile> file;
        const Result result = SoundFile::Open("sound", MemoryFiles::Callbacks(), 0, 0, file);
        if (result != Result::kOk)
            return result;
        return OpenDecoder(std::move(file), kModeDefault, nullptr, decoder);
    }

    static uint64_t DecodedFrames(SoundDecoder& decoder)
    {
        std::vector<int16_t> block(2 * 4096);
        uint64_t frames = 0;
        for (;;) {
            const int32_t got = decoder.Read(block.data(), 4096);
            frames += uint64_t(got);
            if (got < 4096)
                return frames;
        }
    }

    std::string mFolder;
};

// Two seconds of sound followed by zeros or by random bytes: the open and the whole play read the
// data and a bounded stretch past it, not the tail (which the decoder's own open would search
// backwards in small steps, again and again), and the sound is its two seconds.
TEST_F(RealSoundFiles, ASoundWithBytesAfterItsDataReadsABoundedPartOfThem)
{
    const std::vector<uint8_t> clean = Ogg("tone", 2.0, 22050);
    ASSERT_FALSE(clean.empty());
    struct Case {
        const char* name;
        size_t tail;
        bool random;
    };
    for (const Case& c : {Case{"no tail", 0, false}, Case{"16 MB of zeros", 16u << 20, false},
                          Case{"64 MB of zeros", 64u << 20, false}, Case{"16 MB of random bytes", 16u << 20, true}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> padded = clean;
        padded.resize(clean.size() + c.tail, 0);
        if (c.random) {
            std::mt19937 random(7);
            for (size_t i = clean.size(); i < padded.size(); ++i)
                padded[i] = uint8_t(random());
        }
        MemoryFiles files;
        MemoryFiles::BytesRead() = 0;
        std::unique_ptr<SoundDecoder> decoder;
        ASSERT_EQ(Open(files, std::move(padded), decoder), Result::kOk);
        EXPECT_EQ(decoder->GetFormat().frames, 44100u);
        EXPECT_EQ(DecodedFrames(*decoder), 44100u);
        EXPECT_LT(MemoryFiles::BytesRead(), 4 * clean.size() + (1u << 20));
    }
}

} // namespace

namespace {

// Two recordings one after the other, as `cat a.ogg b.ogg` makes them: of one layout they play as
// one sound of both lengths; of two rates the file is refused, saying why, rather than played
// silent at the first one's rate.
TEST_F(RealSoundFiles, ChainedRecordingsPlayWhole_OrAreRefusedSayingWhy)
{
    const std::vector<uint8_t> first = Ogg("first", 1.0, 8000);
    const std::vector<uint8_t> second = Ogg("second", 3.0, 8000);
    const std::vector<uint8_t> other = Ogg("other", 3.0, 44100);
    std::vector<uint8_t> same = first;
    same.insert(same.end(), second.begin(), second.end());
    MemoryFiles files;
    std::unique_ptr<SoundDecoder> decoder;
    ASSERT_EQ(Open(files, same, decoder), Result::kOk);
    EXPECT_EQ(decoder->GetFormat().frames, 32000u);
    EXPECT_EQ(DecodedFrames(*decoder), 32000u);

    std::vector<uint8_t> mixed = first;
    mixed.insert(mixed.end(), other.begin(), other.end());
    EXPECT_EQ(Open(files, mixed, decoder), Result::kErrFormat);
    EXPECT_STREQ(FailureDetail(),
                 "a chain of recordings of different layouts (8000 Hz mono, then 44100 Hz mono), which this engine "
                 "does not play");
}

} // namespace

namespace {

std::vector<size_t> PageStarts(const std::vector<uint8_t>& ogg)
{
    std::vector<size_t> pages;
    for (size_t at = 0; at + 4 <= ogg.size(); ++at) {
        if (std::memcmp(ogg.data() + at, "OggS", 4) == 0)
            pages.push_back(at);
    }
    return pages;
}

// A hole of zeros inside a sound (a copy cut short and patched, a sparse file that lost a
// stretch), wherever it lies, or zeros that end in a copy of its last page: the open, the whole
// play and a seek read the pages that run on from the start and a bounded stretch past them, never
// the hole. (The decoder's own search reads across it, and its seek steps back across it a block
// at a time, each time reading on to its far end.) A hole loses what follows it, and says so.
TEST_F(RealSoundFiles, AHoleOrZerosEndingInAPageCostABoundedRead)
{
    const std::vector<uint8_t> clean = Ogg("noise", 6.0, 22050, 1, "pinknoise");
    const std::vector<size_t> pages = PageStarts(clean);
    ASSERT_GE(pages.size(), 8u);
    const uint64_t frames = 6 * 22050;
    constexpr size_t kHole = 16u << 20;
    struct Case {
        const char* name;
        size_t at;
        bool lastPageCopy;
    };
    for (const Case& c : {Case{"a hole after a quarter", clean.size() / 4, false},
                          Case{"a hole in the middle", clean.size() / 2, false},
                          Case{"a hole at a page", pages[pages.size() - 3], false},
                          Case{"a hole before the last page", pages.back() + 10, false},
                          Case{"zeros and a copy of the last page", clean.size(), true}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> holed(clean.begin(), clean.begin() + std::ptrdiff_t(c.at));
        holed.resize(holed.size() + kHole, 0);
        const size_t from = c.lastPageCopy ? pages.back() : c.at;
        holed.insert(holed.end(), clean.begin() + std::ptrdiff_t(from), clean.end());
        MemoryFiles files;
        MemoryFiles::BytesRead() = 0;
        std::unique_ptr<SoundDecoder> decoder;
        ASSERT_EQ(Open(files, std::move(holed), decoder), Result::kOk);
        const uint64_t declared = decoder->GetFormat().frames;
        const uint64_t decoded = DecodedFrames(*decoder);
        if (c.lastPageCopy) {
            EXPECT_EQ(declared, frames);
            EXPECT_EQ(decoded, frames);
            EXPECT_FALSE(decoder->LeftOutDamage());
        } else {
            EXPECT_LT(declared, frames);
            EXPECT_GT(decoded, 0u);
            EXPECT_LE(decoded, declared);
            EXPECT_TRUE(decoder->LeftOutDamage());
        }
        // A seek into the middle, as a loop or a saved position makes, and on from there.
        ASSERT_TRUE(decoder->Seek(declared / 2));
        std::vector<int16_t> block(4096);
        EXPECT_GT(decoder->Read(block.data(), 4096), 0);
        EXPECT_LT(MemoryFiles::BytesRead(), 4 * clean.size() + (1u << 20));
    }
}

// The recordings of a sound given new serial numbers, one after the other, as `cat` chains files
// oggenc made one by one.
std::vector<uint8_t> Chain(const std::vector<const std::vector<uint8_t>*>& recordings, int count)
{
    std::vector<uint8_t> chain;
    for (int link = 0; link < count; ++link) {
        const std::vector<uint8_t>& ogg = *recordings[size_t(link) % recordings.size()];
        for (size_t at = 0; at + 27 <= ogg.size();) {
            const size_t segments = ogg[at + 26];
            size_t body = 0;
            for (size_t i = 0; i < segments; ++i)
                body += ogg[at + 27 + i];
            const size_t header = 27 + segments;
            std::vector<uint8_t> page(ogg.begin() + std::ptrdiff_t(at), ogg.begin() + std::ptrdiff_t(at + header + body));
            const uint32_t serial = uint32_t(link + 1);
            std::memcpy(page.data() + 14, &serial, 4);
            ogg_page view{page.data(), long(header), page.data() + header, long(body)};
            ogg_page_checksum_set(&view);
            chain.insert(chain.end(), page.begin(), page.end());
            at += header + body;
        }
    }
    return chain;
}

// A chain of a thousand recordings opens with its true length from one pass over its pages, not
// by the decoder's own open, which visits each recording (a search and its setup unpacked) and
// holds the frame for about a second; each recording opens when the sound reaches it, by playing
// or by a seek.
TEST_F(RealSoundFiles, AChainOfAThousandRecordingsOpensFromOnePassOverItsPages)
{
    const std::vector<uint8_t> low = Ogg("low", 0.25, 8000, 1, "sine 300");
    const std::vector<uint8_t> high = Ogg("high", 0.5, 8000, 1, "sine 1200");
    const std::vector<uint8_t> chain = Chain({&low, &high}, 1000);
    const uint64_t frames = 500 * 2000 + 500 * 4000;

    MemoryFiles files;
    MemoryFiles::Seeks() = 0;
    MemoryFiles::BytesRead() = 0;
    std::unique_ptr<SoundDecoder> decoder;
    ASSERT_EQ(Open(files, chain, decoder), Result::kOk);
    EXPECT_LT(MemoryFiles::Seeks(), 100u) << "the open visited the recordings one by one";
    EXPECT_LT(MemoryFiles::BytesRead(), 2 * chain.size());
    EXPECT_EQ(decoder->GetFormat().frames, frames);

    std::vector<int16_t> all(frames + 4096);
    uint64_t decoded = 0;
    for (int32_t got = 1; got > 0;)
        decoded += uint64_t(got = decoder->Read(all.data() + decoded, 4096));
    EXPECT_EQ(decoded, frames);
    EXPECT_FALSE(decoder->LeftOutDamage());
    // Into the 702nd recording (a high one), and across into the next.
    const uint64_t at = 351 * 2000 + 350 * 4000 + 1234;
    ASSERT_TRUE(decoder->Seek(at));
    std::vector<int16_t> block(5000);
    ASSERT_EQ(decoder->Read(block.data(), 5000), 5000);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), all.begin() + std::ptrdiff_t(at)));
}

} // namespace

namespace {

// A picture in an Ogg's comments, as vorbiscomment writes one (16 MB, and one just past what is
// left out, 64 KB), in a file alone and as the second recording of a chain: the open reads the
// pages' headers, not the comments, and the sound plays, and seeks, as the same sound without them.
TEST_F(RealSoundFiles, AnOggWithAPictureInItsCommentsOpensWithoutReadingIt)
{
    const std::vector<uint8_t> plain = Ogg("plain", 2.0, 22050, 1, "pinknoise");
    ASSERT_FALSE(plain.empty());
    const auto withArt = [this](size_t bytes) {
        const std::string comments = mFolder + "/comments.txt";
        {
            std::ofstream out(comments, std::ios::binary);
            std::mt19937 random(3);
            static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            std::string line(bytes, 'A');
            for (char& c : line)
                c = kDigits[random() % 64];
            out << "METADATA_BLOCK_PICTURE=" << line << "\n";
        }
        const std::string art = mFolder + "/art.ogg";
        EXPECT_TRUE(realtools::Run("vorbiscomment -w -c " + comments + " " + mFolder + "/plain.ogg " + art, art + ".log"));
        std::ifstream in(art, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const auto decodeAll = [](SoundDecoder& decoder) {
        std::vector<int16_t> pcm(size_t(decoder.GetFormat().frames) + 4096);
        size_t done = 0;
        for (int32_t got = 1; got > 0 && done + 4096 <= pcm.size();)
            done += size_t(got = decoder.Read(pcm.data() + done, 4096));
        pcm.resize(done);
        return pcm;
    };
    MemoryFiles files;
    std::unique_ptr<SoundDecoder> decoder;
    ASSERT_EQ(Open(files, plain, decoder), Result::kOk);
    const std::vector<int16_t> heard = decodeAll(*decoder);
    ASSERT_EQ(heard.size(), 44100u);

    const struct {
        const char* what;
        size_t art;
        bool chained;
        bool firstSoundLost;
    } cases[] = {
        {"16 MB", 16u << 20, false, false},
        {"64 KB and a little", (64u << 10) + 100, false, false},
        {"16 MB in the second of a chain", 16u << 20, true, false},
        {"16 MB, the first page of sound lost", 16u << 20, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = withArt(c.art);
        ASSERT_GT(bytes.size(), c.art);
        const size_t frames = c.chained ? 2 * heard.size() : heard.size();
        if (c.chained) {
            // cat plain.ogg art.ogg: the serials differ only if oggenc chose so; the walk tells
            // recordings apart by the pages that begin them.
            bytes.insert(bytes.begin(), plain.begin(), plain.end());
        }
        if (c.firstSoundLost) {
            // The first page after the headers, the first whose granule is neither 0 nor unset.
            // By the pages' headers: the picture's base64 may hold "OggS".
            std::vector<size_t> pages;
            for (size_t at = 0; at + 27 <= bytes.size();) {
                pages.push_back(at);
                size_t body = 0;
                for (size_t i = 0; i < bytes[at + 26]; ++i)
                    body += bytes[at + 27 + i];
                at += 27 + bytes[at + 26] + body;
            }
            size_t lost = 0;
            for (size_t i = 0; i + 1 < pages.size() && lost == 0; ++i) {
                int64_t granule;
                std::memcpy(&granule, bytes.data() + pages[i] + 6, 8);
                if (granule != 0 && granule != -1)
                    lost = i;
            }
            ASSERT_NE(lost, 0u);
            bytes.erase(bytes.begin() + std::ptrdiff_t(pages[lost]), bytes.begin() + std::ptrdiff_t(pages[lost + 1]));
            MemoryFiles::BytesRead() = 0;
            ASSERT_EQ(Open(files, bytes, decoder), Result::kOk);
            EXPECT_TRUE(decoder->LeftOutDamage()) << "the lost page went unnoticed";
            EXPECT_LT(MemoryFiles::BytesRead(), 2 * plain.size() + (640u << 10)) << "the comments were read";
            continue;
        }
        MemoryFiles::BytesRead() = 0;
        ASSERT_EQ(Open(files, bytes, decoder), Result::kOk);
        EXPECT_EQ(decoder->GetFormat().frames, frames);
        if (!c.chained) {
            EXPECT_LT(MemoryFiles::BytesRead(), 2 * plain.size() + (640u << 10)) << "the comments were read";
        }
        std::vector<int16_t> all = decodeAll(*decoder);
        ASSERT_EQ(all.size(), frames);
        EXPECT_TRUE(std::equal(heard.begin(), heard.end(), all.end() - std::ptrdiff_t(heard.size())));
        EXPECT_FALSE(decoder->LeftOutDamage());
        ASSERT_TRUE(decoder->Seek(frames - 30000));
        std::vector<int16_t> block(20000);
        ASSERT_EQ(decoder->Read(block.data(), 20000), 20000);
        EXPECT_TRUE(std::equal(block.begin(), block.end(), heard.end() - 30000));
    }
}

// WAVs as the tools write them into a pipe, where they cannot go back to write the sizes: ffmpeg
// leaves all ones, and as RF64 (what it writes past 4 GB, its sizes in a "ds64" chunk) zeros in
// "ds64"; sox leaves a placeholder larger than the file (0x7FFFF000). Each, 16 and 24-bit, plays
// the samples of the same WAV written plainly to a file, to their end.
TEST_F(RealSoundFiles, WavsWrittenIntoAPipeOrAsRf64PlayWhole)
{
    // Runs the command with OUT standing for the file it writes.
    const auto run = [this](const std::string& name, std::string command) {
        const std::string path = mFolder + "/" + name + ".wav";
        command.replace(command.find("OUT"), 3, path);
        EXPECT_TRUE(realtools::Run(command, path + ".log"));
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const auto ffmpeg = [](const std::string& codec, const std::string& output) {
        return "ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "
               "'sine=frequency=440:sample_rate=22050:duration=0.5' -ac 2 -c:a " +
               codec + " " + output + " OUT";
    };
    const auto decode = [this](std::vector<uint8_t> bytes, std::vector<int16_t>& pcm) {
        MemoryFiles files;
        std::unique_ptr<SoundDecoder> decoder;
        const Result result = Open(files, std::move(bytes), decoder);
        if (result != Result::kOk)
            return result;
        EXPECT_EQ(decoder->GetFormat().frames, 11025u);
        pcm.resize(2 * 12000);
        pcm.resize(2 * size_t(decoder->Read(pcm.data(), 12000)));
        return result;
    };
    const auto u32At = [](const std::vector<uint8_t>& bytes, size_t at) {
        return at + 4 <= bytes.size() ? uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 |
                                            uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24
                                      : 0u;
    };
    const auto dataSize = [&](const std::vector<uint8_t>& bytes) {
        const std::string text(bytes.begin(), bytes.end());
        const size_t at = text.find("data");
        return at == std::string::npos ? 0u : u32At(bytes, at + 4);
    };
    for (const int bits : {16, 24}) {
        const std::string codec = bits == 16 ? "pcm_s16le" : "pcm_s24le";
        SCOPED_TRACE(codec);
        std::vector<int16_t> plain;
        ASSERT_EQ(decode(run("plain-" + codec, ffmpeg(codec, "")), plain), Result::kOk);
        ASSERT_EQ(plain.size(), 2 * 11025u);
        // sox's own sine differs from ffmpeg's: its plain file (undithered, as the pipe's) is the
        // reference for its pipe.
        const std::string sox = "sox -D -n -r 22050 -c 2 -b " + std::to_string(bits) + " ";
        std::vector<int16_t> soxPlain;
        ASSERT_EQ(decode(run("sox-plain-" + codec, sox + "OUT synth 0.5 sine 440 vol 0.5"), soxPlain), Result::kOk);
        const struct {
            const char* what;
            std::string command;
            const char* head;
            const std::vector<int16_t>* plain;
        } cases[] = {
            {"ffmpeg into a pipe", ffmpeg(codec, "-f wav - | cat >"), "RIFF", &plain},
            {"ffmpeg, RF64 to a file", ffmpeg(codec, "-rf64 always"), "RF64", &plain},
            {"ffmpeg, RF64 into a pipe", ffmpeg(codec, "-rf64 always -f wav - | cat >"), "RF64", &plain},
            {"sox into a pipe", sox + "-t wav - synth 0.5 sine 440 vol 0.5 | cat > OUT", "RIFF", &soxPlain},
        };
        int index = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const std::vector<uint8_t> bytes = run("case" + std::to_string(index++) + "-" + codec, c.command);
            ASSERT_GE(bytes.size(), 12u);
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), c.head);
            EXPECT_GT(dataSize(bytes), bytes.size()) << "the size the tool left reaches past the file's end";
            std::vector<int16_t> pcm;
            EXPECT_EQ(decode(bytes, pcm), Result::kOk);
            EXPECT_EQ(pcm, *c.plain);
        }
    }
}

// Sounds of a layout the mixer does not take are refused with what they are: six channels, as
// ffmpeg writes a WAV and oggenc an Ogg of them; a WAV of 64-bit floats; and a file past 4 GB
// (sparse here), which the layer's 32-bit places cannot reach.
TEST_F(RealSoundFiles, SoundsOfLayoutsNotMixedSayWhatTheyAre)
{
    const std::string six = mFolder + "/six.wav";
    const std::string sixOgg = mFolder + "/six.ogg";
    const std::string doubles = mFolder + "/doubles.wav";
    const std::string source = "-f lavfi -i 'sine=frequency=440:sample_rate=48000:duration=0.2' ";
    ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -loglevel error " + source + "-ac 6 -c:a pcm_s16le " + six,
                               six + ".log"));
    ASSERT_TRUE(realtools::Run("oggenc -Q -o " + sixOgg + " " + six, sixOgg + ".log"));
    ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -loglevel error " + source + "-c:a pcm_f64le " + doubles,
                               doubles + ".log"));
    const std::string opus = mFolder + "/voice.opus", flac = mFolder + "/lossless.oga";
    ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -loglevel error " + source + "-c:a libopus " + opus,
                               opus + ".log"));
    ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -loglevel error " + source + "-c:a flac -f ogg " + flac,
                               flac + ".log"));
    const std::string large = mFolder + "/large.wav";
    {
        // An RF64 header whose data runs past 4 GB, the rest of the file a hole.
        std::ofstream out(large, std::ios::binary);
        out.write("RF64\xFF\xFF\xFF\xFFWAVEds64\x1C\0\0\0", 20);
        const uint64_t data = (uint64_t(1) << 32) + 4096;
        const uint64_t riff = data + 80;
        out.write(reinterpret_cast<const char*>(&riff), 8);
        out.write(reinterpret_cast<const char*>(&data), 8);
        const uint64_t frames = data / 4;
        out.write(reinterpret_cast<const char*>(&frames), 8);
        out.write("\0\0\0\0", 4);
        out.write("fmt \x10\0\0\0\x01\0\x02\0\x44\xAC\0\0\x10\xB1\x02\0\x04\0\x10\0data\xFF\xFF\xFF\xFF", 32);
        out.seekp(std::streamoff(out.tellp()) + std::streamoff(data) - 1);
        out.put('\0');
    }
    const struct {
        const char* what;
        std::string path;
        Result result;
        const char* detail;
    } cases[] = {
        {"six channels, WAV", six, Result::kErrFormat, "a WAV of 6 channels; this engine plays mono and stereo sounds"},
        {"six channels, Ogg", sixOgg, Result::kErrFormat,
         "an Ogg Vorbis sound of 6 channels; this engine plays mono and stereo sounds"},
        {"64-bit floats", doubles, Result::kErrFormat, "a WAV of coding 0x0003 (float) with 64 bits per sample"},
        {"past 4 GB", large, Result::kErrFileBad, "it is larger than 4 GB, which this engine does not play"},
        {"Opus", opus, Result::kErrFormat, "an Ogg file of Opus, which this engine does not play: save it as Ogg Vorbis or WAV"},
        {"FLAC in Ogg", flac, Result::kErrFormat,
         "an Ogg file of FLAC, which this engine does not play: save it as Ogg Vorbis or WAV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetFailureDetail(nullptr);
        std::unique_ptr<SoundFile> file;
        std::unique_ptr<SoundDecoder> decoder;
        Result result = SoundFile::Open(c.path.c_str(), SoundFile::HostCallbacks(), 0, 0, file);
        if (result == Result::kOk)
            result = OpenDecoder(std::move(file), kModeDefault, nullptr, decoder);
        EXPECT_EQ(result, c.result);
        EXPECT_STREQ(FailureDetail(), c.detail);
    }
}

} // namespace

namespace {

// Every sound header form sox and ffmpeg write, against the 16-bit WAV each is made from: AIFF of
// 8, 16, 24 and 32 bits, AIFF-C of little-endian, float, mu-law and A-law samples; WAVs of no
// sample and of one, and recordings never finished, their sizes left 0 or all ones with the sound
// after them. Each plays the reference's samples (within the coding's step), or is refused saying
// what it is.
TEST_F(RealSoundFiles, EverySoundHeaderTheToolsWritePlaysOrIsRefusedSayingWhat)
{
    const std::string reference = mFolder + "/reference.wav";
    ASSERT_TRUE(realtools::Run("sox -D -n -r 8000 -c 1 -b 16 " + reference + " synth 0.25 sine 440 vol 0.5",
                               reference + ".log"));
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const auto decode = [this](std::vector<uint8_t> bytes, std::vector<int16_t>& pcm) {
        MemoryFiles files;
        std::unique_ptr<SoundDecoder> decoder;
        SetFailureDetail(nullptr);
        const Result result = Open(files, std::move(bytes), decoder);
        if (result != Result::kOk)
            return result;
        pcm.resize(size_t(decoder->GetFormat().frames) + 16);
        pcm.resize(size_t(decoder->Read(pcm.data(), int32_t(pcm.size()))));
        EXPECT_EQ(pcm.size(), decoder->GetFormat().frames);
        return result;
    };
    std::vector<int16_t> plain;
    ASSERT_EQ(decode(read(reference), plain), Result::kOk);
    ASSERT_EQ(plain.size(), 2000u);
    // The reference with its RIFF and data sizes set to `size`, as a writer stopped before it
    // went back to its header leaves them.
    const auto unfinished = [&](uint32_t size) {
        std::vector<uint8_t> bytes = read(reference);
        const std::string text(bytes.begin(), bytes.end());
        const size_t data = text.find("data");
        for (const size_t at : {size_t(4), data + 4})
            for (int i = 0; i < 4; ++i)
                bytes[at + size_t(i)] = uint8_t(size >> (8 * i));
        return bytes;
    };
    const std::string sox = "sox -D " + reference + " ";
    const std::string ffmpeg = "ffmpeg -nostdin -hide_banner -loglevel error -i " + reference + " -c:a ";
    const struct {
        const char* what;
        std::string command;  // OUT stands for the file it writes
        const char* name;
        std::vector<uint8_t> bytes;  // when there is no command
        size_t frames;
        int step;  // the largest difference from the reference the coding leaves
        const char* refused;  // the failure detail, for a file refused
    } cases[] = {
        {"sox AIFF, 8 bits", sox + "-b 8 OUT", "a.aiff", {}, 2000, 256, nullptr},
        {"sox AIFF, 16 bits", sox + "-b 16 OUT", "a.aiff", {}, 2000, 0, nullptr},
        {"sox AIFF, 24 bits", sox + "-b 24 OUT", "a.aiff", {}, 2000, 0, nullptr},
        {"sox AIFF, 32 bits", sox + "-b 32 OUT", "a.aiff", {}, 2000, 0, nullptr},
        {"ffmpeg AIFF, 24 bits", ffmpeg + "pcm_s24be OUT", "a.aiff", {}, 2000, 0, nullptr},
        {"ffmpeg AIFF, 32 bits", ffmpeg + "pcm_s32be OUT", "a.aiff", {}, 2000, 0, nullptr},
        {"ffmpeg AIFF-C, little-endian", ffmpeg + "pcm_s16le OUT", "a.aiff", {}, 2000, 0, nullptr},
        {"ffmpeg AIFF-C, float", ffmpeg + "pcm_f32be OUT", "a.aiff", {}, 2000, 1, nullptr},
        {"ffmpeg AIFF-C, mu-law", ffmpeg + "pcm_mulaw OUT", "a.aiff", {}, 2000, 1100, nullptr},
        {"ffmpeg AIFF-C, A-law", ffmpeg + "pcm_alaw OUT", "a.aiff", {}, 2000, 1100, nullptr},
        {"ffmpeg AIFF-C, 64-bit float", ffmpeg + "pcm_f64be OUT", "a.aiff", {}, 0, 0,
         "an AIFF-C file of coding 'fl64' (64-bit float) with 64 bits per sample"},
        {"ffmpeg AIFF-C, IMA ADPCM", ffmpeg + "adpcm_ima_qt OUT", "a.aiff", {}, 0, 0,
         "an AIFF-C file of coding 'ima4' (IMA ADPCM)"},
        {"sox WAV of no sample", "sox -n -r 8000 -c 1 -b 16 OUT trim 0 0s", "a.wav", {}, 0, 0, nullptr},
        {"sox WAV of one sample", sox + "OUT trim 0 1s", "a.wav", {}, 1, 0, nullptr},
        {"WAV unfinished, sizes 0", "", "", unfinished(0), 2000, 0, nullptr},
        {"WAV unfinished, sizes all ones", "", "", unfinished(0xFFFFFFFF), 2000, 0, nullptr},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = c.bytes;
        if (!c.command.empty()) {
            const std::string path = mFolder + "/case" + std::to_string(index++) + "-" + c.name;
            std::string command = c.command;
            command.replace(command.find("OUT"), 3, path);
            ASSERT_TRUE(realtools::Run(command, path + ".log"));
            bytes = read(path);
        }
        std::vector<int16_t> pcm;
        const Result result = decode(std::move(bytes), pcm);
        if (c.refused != nullptr) {
            EXPECT_EQ(result, Result::kErrFormat);
            EXPECT_NE(std::string(FailureDetail()).find(c.refused), std::string::npos) << FailureDetail();
            continue;
        }
        EXPECT_EQ(result, Result::kOk) << FailureDetail();
        EXPECT_EQ(pcm.size(), c.frames);
        if (result != Result::kOk || pcm.size() != c.frames)
            continue;
        int largest = 0;
        for (size_t i = 0; i < pcm.size(); ++i)
            largest = std::max(largest, std::abs(int(pcm[i]) - int(plain[i])));
        EXPECT_LE(largest, c.step);
    }
}

} // namespace
