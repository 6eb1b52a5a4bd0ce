// The encoder's inputs end to end: each layout it reads encodes to a stream that decodes to the
// source tone (by level and frequency; the codec is lossy), and each file it cannot read fails
// on its own with its message and leaves no output behind.
#include "EncoderTestEnv.h"

#include "sound/EncoderInput.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace enctest;

namespace {

// In hertz, as Frequency() measures it, so this is 440 Hz despite the name.
constexpr double kHz = 440.0;
constexpr double kAmplitude = 0.5;

// RIFF chunks are padded to an even size, but the length field leaves the pad out. This one states
// 3 yet takes 4 bytes after its 8-byte header. A reader that skips only the stated length lands on
// the pad and misreads the tag of the next chunk.
tone::Bytes OddListChunk()
{
    tone::Bytes chunk;
    tone::PutTag(chunk, "LIST");
    tone::PutLE(chunk, 3, 4);
    chunk.insert(chunk.end(), {'a', 'b', 'c', 0});  // three bytes and the pad
    return chunk;
}

std::vector<int16_t> Pcm16(double seconds, int rate, int channels)
{
    return tone::Sine(kHz, kAmplitude, seconds, rate, channels);
}

// Half a second of samples with no header, so the reader depends on the options for rate, channels
// and byte order. The cast to uint16_t keeps the bit pattern of negative samples.
tone::Bytes RawPcm(int rate, int channels, bool bigEndian)
{
    tone::Bytes out;
    for (int16_t s : Pcm16(0.5, rate, channels)) {
        if (bigEndian)
            tone::PutBE(out, uint16_t(s), 2);
        else
            tone::PutLE(out, uint16_t(s), 2);
    }
    return out;
}

// The channels and rate are those expected of the decoded output, not those of the input: the
// downmixed case feeds in two channels at 44100 Hz and expects one.
struct InputCase {
    const char* name;
    tone::Bytes file;
    std::vector<std::string> options;
    int channels;
    long rate;
    const char* message;  // expected among the messages; "" for none
};

} // namespace

TEST(EncoderInputTest, EachInputLayoutEncodesToItsTone)
{
    WavLayout stereo;
    stereo.channels = 2;
    stereo.rate = 44100;
    WavLayout bits8, bits24, bits32, floats, withList, fmt20;
    bits8.bits = 8;
    bits24.bits = 24;
    bits32.bits = 32;
    // Tag 3 marks IEEE float samples in a WAV format chunk, where 1 marks integer PCM.
    floats.tag = 3;
    floats.bits = 32;
    withList.beforeData = OddListChunk();
    fmt20.fmtLength = 20;
    // Layouts that set no channels or rate are expected to come out as mono at 22050 Hz. The raw
    // cases differ on purpose: the first gives -r, so no warning is due, and relies on the default
    // of two channels, while the second leaves -r out and lets -R switch raw reading on, which
    // warns.
    const InputCase cases[] = {
        {"8-bit mono", SineWav(kHz, kAmplitude, 0.5, bits8), {}, 1, 22050, ""},
        {"16-bit stereo", SineWav(kHz, kAmplitude, 0.5, stereo), {}, 2, 44100, ""},
        {"24-bit", SineWav(kHz, kAmplitude, 0.5, bits24), {}, 1, 22050, ""},
        {"32-bit integer", SineWav(kHz, kAmplitude, 0.5, bits32), {}, 1, 22050, ""},
        {"32-bit float", SineWav(kHz, kAmplitude, 0.5, floats), {}, 1, 22050, ""},
        {"odd LIST chunk before the data", SineWav(kHz, kAmplitude, 0.5, withList), {}, 1, 22050,
         "Skipping chunk of type \"LIST\", length 3\n"},
        {"20-byte format chunk", SineWav(kHz, kAmplitude, 0.5, fmt20), {}, 1, 22050,
         "Warning: INVALID format chunk in wav header.\n Trying to read anyway (may not work)...\n"},
        {"AIFF", tone::Aiff(Pcm16(0.5, 22050, 2), 2, 22050), {}, 2, 22050, ""},
        {"AIFC", tone::Aiff(Pcm16(0.5, 22050, 1), 1, 22050, 16, "NONE"), {}, 1, 22050, ""},
        {"8-bit AIFF", tone::Aiff(Pcm16(0.5, 22050, 1), 1, 22050, 8), {}, 1, 22050, ""},
        {"raw little-endian", RawPcm(22050, 2, false), {"-r", "-R", "22050"}, 2, 22050, ""},
        {"raw big-endian mono", RawPcm(16000, 1, true), {"-R", "16000", "-C", "1", "--raw-endianness", "1"}, 1, 16000,
         "WARNING: Raw sample rate specified for non-raw data. Assuming input is raw.\n"},
        {"resampled", SineWav(kHz, kAmplitude, 0.5, stereo), {"--resample", "22050"}, 2, 22050,
         "Resampling input from 44100 Hz to 22050 Hz\n"},
        {"downmixed", SineWav(kHz, kAmplitude, 0.5, stereo), {"--downmix"}, 1, 44100, "Downmixing stereo to mono\n"},
        {"upsampled and downmixed", tone::Aiff(Pcm16(0.5, 22050, 2), 2, 22050), {"--resample", "32000", "--downmix"},
         1, 32000, ""},
    };
    TempFolder folder;
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = folder.Write("in.bin", Text(c.file));
        const std::string out = folder / "out.ogg";
        std::vector<std::string> args = {"-s", "1234", "-o", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(in);
        CapturedLog log;
        ASSERT_EQ(RunTalvik(args, log), 0) << log.Err();
        // An empty message is found at position 0, so cases that expect none pass here whatever
        // was logged.
        EXPECT_NE(log.Err().find(c.message), std::string::npos) << log.Err();
        EXPECT_NE(log.Err().find("Done encoding file \"" + out + "\""), std::string::npos);
        const Decoded d = Decode(out);
        // Must stop the test on failure, because samples[0] below does not exist when the file
        // could not be opened.
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.channels, c.channels);
        EXPECT_EQ(d.rate, c.rate);
        EXPECT_EQ(d.serial, 1234u);
        // The tolerance is in seconds: 0.02 allows 441 frames either way at 22050 Hz.
        EXPECT_NEAR(double(d.samples[0].size()) / double(d.rate), 0.5, 0.02);
        for (const std::vector<float>& channel : d.samples) {
            // A sine's RMS is its amplitude over the square root of two, here about 0.354, so
            // levels from 0.314 to 0.394 pass.
            EXPECT_NEAR(Rms(channel), kAmplitude / std::sqrt(2.0), 0.04);
            // Frequency() looks at the middle 0.3 s, about 132 cycles. One crossing more or less
            // shifts the result by some 3.3 Hz, so 10 Hz tolerates about three.
            EXPECT_NEAR(Frequency(channel, d.rate), kHz, 10.0);
        }
        // All cases write to the same name; a file left behind could pass for the output of the
        // next one.
        std::filesystem::remove(out);
    }
}

// Reads through the input modules directly, without the codec, so that each sample can be compared
// exactly.
TEST(EncoderInputTest, SamplesOfEveryWidthBecomeTheirFraction)
{
    struct Case {
        const char* name;
        tone::Bytes file;
        float expected;
    };
    // Starts from a WAV without samples, appends one and corrects both lengths. Patching the low
    // byte of each is enough because the values stay small: the RIFF length grows from 36 to at
    // most 40. Offset 40 holds the data length only while the format chunk is 16 bytes long and
    // nothing stands before the data.
    const auto wavOf = [](int bits, int tag, uint32_t sample) {
        WavLayout layout;
        layout.bits = bits;
        layout.tag = tag;
        tone::Bytes file = SineWav(kHz, 0.0, 0.0, layout);
        tone::PutLE(file, sample, bits / 8);
        const uint32_t bytes = uint32_t(bits / 8);
        file[4] = uint8_t(file[4] + bytes);   // the RIFF length
        file[40] = uint8_t(bytes);             // the data length
        return file;
    };
    // 0x4000 is half of full scale and becomes the byte 0x40 at 8 bits. Signed, that is 64/128 =
    // 0.5; read as unsigned, the way WAV does it, it would give -0.5.
    tone::Bytes aiff8 = tone::Aiff({int16_t(0x4000)}, 1, 22050, 8);
    // Eight-bit WAV is unsigned around 128: (200 - 128) / 128 = 0.5625. The wider integers are
    // signed and divide by their own full scale, such as 0x400000 / 0x800000 = 0.5. Each expected
    // value is exact in a float.
    const Case cases[] = {
        {"8-bit 200", wavOf(8, 1, 200), 0.5625f},
        {"16-bit lowest", wavOf(16, 1, 0x8000), -1.0f},
        {"24-bit half", wavOf(24, 1, 0x400000), 0.5f},
        {"32-bit minus half", wavOf(32, 1, 0xC0000000u), -0.5f},
        {"float a quarter", wavOf(32, 3, 0x3E800000u), 0.25f},
        {"8-bit AIFF is signed", aiff8, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream reads straight from the vector's memory, which has to outlive it. The cast
        // only satisfies the signature, as "rb" does not write.
        std::FILE* file = fmemopen(const_cast<uint8_t*>(c.file.data()), c.file.size(), "rb");
        ASSERT_NE(file, nullptr);
        uint8_t first[12];
        ASSERT_EQ(std::fread(first, 1, 12, file), 12u);
        // The caller consumes the first 12 bytes to choose a module and hands them on to mpOpen,
        // since the stream already stands behind them.
        const EncoderInputModule* module = FindEncoderInputModule(first);
        ASSERT_NE(module, nullptr);
        CapturedLog log;
        std::unique_ptr<EncoderSource> source = module->mpOpen(file, first, log.Log());
        ASSERT_NE(source, nullptr) << log.Err();
        // Lies outside the range of samples, so a Read that stores nothing is noticed.
        float sample = 9.0f;
        float* channels[1] = {&sample};
        // More frames are requested than the one in the file, so the result shows that reading
        // stops at the end of the data.
        EXPECT_EQ(source->Read(channels, 4), 1);
        EXPECT_EQ(sample, c.expected);
        std::fclose(file);
    }
}

TEST(EncoderInputTest, AFileThatCannotBeEncodedFailsAloneAndLeavesNoOutput)
{
    WavLayout fmt14, adpcm, bits12, noChannels, mono;
    fmt14.fmtLength = 14;
    adpcm.tag = 2;
    bits12.bits = 12;
    noChannels.channels = 0;
    const tone::Bytes good = SineWav(kHz, kAmplitude, 0.2, mono);
    // Cut to 38 bytes in the table below: the 12-byte form header, then the COMM chunk with its
    // 8-byte header and 18-byte body. The sound chunk would come next.
    const tone::Bytes aiff = tone::Aiff(Pcm16(0.2, 22050, 1), 1, 22050);
    struct Case {
        const char* name;
        tone::Bytes file;
        std::vector<std::string> options;
        const char* message;
    };
    const Case cases[] = {
        {"a 14-byte format chunk", SineWav(kHz, kAmplitude, 0.2, fmt14), {},
         "Warning: Unrecognised format chunk in WAV header\n"},
        {"a header cut short", tone::Bytes(good.begin(), good.begin() + 30), {},
         "Warning: Unexpected EOF in reading WAV header\n"},
        {"a compressed WAV", SineWav(kHz, kAmplitude, 0.2, adpcm), {},
         "ERROR: Wav file is unsupported type (must be standard PCM\n or type 3 floating point PCM\n"},
        {"12 bits", SineWav(kHz, kAmplitude, 0.2, bits12), {},
         "ERROR: Wav file is unsupported subformat (must be 16 bit PCM\nor floating point PCM\n"},
        {"no channels", SineWav(kHz, kAmplitude, 0.2, noChannels), {},
         "ERROR: Wav file is unsupported subformat (must be 16 bit PCM\nor floating point PCM\n"},
        {"compressed AIFF-C", tone::Aiff(Pcm16(0.2, 22050, 1), 1, 22050, 16, "sowt"), {},
         "Warning: Can't handle compressed AIFF-C\n"},
        {"AIFF without its sound chunk", tone::Bytes(aiff.begin(), aiff.begin() + 12 + 8 + 18), {},
         "Warning: No SSND chunk found in AIFF file\n"},
        {"no sound file at all", tone::Bytes(20, 'x'), {}, "is not a supported format\n"},
        {"downmixing mono", good, {"--downmix"}, "ERROR: Can't downmix except from stereo to mono\n"},
        {"a minimum bitrate without management", good, {"-m", "32"},
         "Requesting a minimum or maximum bitrate requires --managed\n"},
        {"raw input of 12 bits", good, {"-B", "12"}, "ERROR: Raw input of 12 bits, 2 channels at 44100 Hz"},
    };
    TempFolder folder;
    // Each case encodes its bad file first and a good one second in a single run, so the status of
    // 1 must survive the later success.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bad = folder.Write("bad.wav", Text(c.file));
        const std::string next = folder.Write("next.wav", Text(good));
        std::vector<std::string> args = {"-Q", "-s", "5"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {bad, next});
        CapturedLog log;
        EXPECT_EQ(RunTalvik(args, log), 1);
        EXPECT_NE(log.Err().find(c.message), std::string::npos) << log.Err();
        // No -o is given, so the output would be named after the input.
        EXPECT_FALSE(std::filesystem::exists(folder / "bad.ogg"));
        // The next file is still tried, with the next serial number (options that fail the
        // first fail it too).
        const Decoded d = Decode(folder / "next.ogg");
        EXPECT_EQ(d.ok, c.options.empty());
        if (d.ok) {
            EXPECT_EQ(d.serial, 6u);
        }
        // Without this, a case whose options fail both files would find the output of an earlier
        // case and decode it.
        std::filesystem::remove(folder / "next.ogg");
    }
    CapturedLog log;
    // The call to rfind with position 0 tests for a prefix; the reason after the last colon is
    // left open.
    EXPECT_EQ(RunTalvik({"-Q", folder / "absent.wav"}, log), 1);
    EXPECT_EQ(log.Err().rfind("ERROR: Cannot open input file \"" + (folder / "absent.wav") + "\": ", 0), 0u);
}

TEST(EncoderInputTest, OutputNamesComeFromTheInputOrTheNameFormatInNewFolders)
{
    TempFolder folder;
    const std::string wav = Text(SineWav(kHz, kAmplitude, 0.1, WavLayout()));
    // Only the last extension is replaced, so "b.take2.wav" keeps its inner dot, and a name
    // without an extension gets one added.
    const std::string a = folder.Write("a.wav", wav), b = folder.Write("b.take2.wav", wav);
    const std::string bare = folder.Write("plain", wav);
    CapturedLog log;
    EXPECT_EQ(RunTalvik({"-Q", a, b, bare}, log), 0) << log.Err();
    for (const char* name : {"a.ogg", "b.take2.ogg", "plain.ogg"})
        EXPECT_TRUE(Decode(folder / name).ok) << name;

    CapturedLog named;
    // Titles go to the inputs by position, while the single artist serves both files. The folder
    // "Band" does not exist beforehand, so the encoder has to create it.
    EXPECT_EQ(RunTalvik({"-Q", "-n", folder / "%a/%t.ogg", "-a", "Band", "-t", "One", "-t", "Two", a, b}, named), 0)
        << named.Err();
    EXPECT_TRUE(Decode(folder / "Band/One.ogg").ok);
    EXPECT_TRUE(Decode(folder / "Band/Two.ogg").ok);
}
