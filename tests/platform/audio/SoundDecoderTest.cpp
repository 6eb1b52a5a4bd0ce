// Sound files open into the right layout and decode to the PCM they were written from; damaged
// and foreign files are refused at open.
#include "platform/audio/MemoryFiles.h"
#include "platform/audio/ToneFiles.h"

#include "audio/SoundDecoder.h"
#include "audio/SoundFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

using namespace audio;

namespace {

// Adds the bytes under one fixed name and opens them in two steps, first the file and then a
// decoder that takes the file over. A refusal at either step comes back as the same kind of
// result, so a test sees what was refused but not where. Without exinfo the offset and length are
// both 0, which stands for the whole file. Callers declare the MemoryFiles before the decoder, so
// the decoder is destroyed first.
Result Open(MemoryFiles& files, tone::Bytes bytes, std::unique_ptr<SoundDecoder>& decoder, Mode mode = kModeDefault,
            const CreateSoundExInfo* exinfo = nullptr)
{
    files.Add("sound", std::move(bytes));
    std::unique_ptr<SoundFile> file;
    Result result = SoundFile::Open("sound", MemoryFiles::Callbacks(), exinfo ? exinfo->fileOffset : 0,
                                    exinfo ? exinfo->length : 0, file);
    if (result != Result::kOk)
        return result;
    return OpenDecoder(std::move(file), mode, exinfo, decoder);
}

// Reads blocks of 1000 frames until one comes up short, which is taken as the end. The 4410 frames
// of kMono arrive as four full blocks and one of 410; a length that is an exact multiple of 1000
// ends on an extra read of 0.
std::vector<int16_t> DecodeAll(SoundDecoder& decoder)
{
    std::vector<int16_t> pcm;
    // Room for 1000 frames of two channels, so a format with more channels would overrun it.
    int16_t block[2 * 1000];
    for (;;) {
        const int32_t got = decoder.Read(block, 1000);
        // Read counts frames while the vector holds samples, hence the factor of the channel
        // count.
        pcm.insert(pcm.end(), block, block + got * decoder.GetFormat().channels);
        if (got < 1000)
            return pcm;
    }
}

// A fifth of a second each: 4410 mono samples here, and 8820 stereo frames, so 17640 interleaved
// samples, in kStereo. The expected counts in the tests below follow from these sizes.
const std::vector<int16_t> kMono = tone::Sine(440, 0.8, 0.2, 22050, 1);
const std::vector<int16_t> kStereo = tone::Sine(1000, 0.5, 0.2, 44100, 2);

} // namespace

struct LosslessCase {
    const char* name;
    // Called inside the loop, so a file is built only when its case runs.
    std::function<tone::Bytes()> write;
    SoundType type;
    int channels;
    int rate;
    const std::vector<int16_t>* pcm;
    int tolerance;  // 8-bit files keep only the top byte
};

TEST(SoundDecoderTest, UncompressedFilesDecodeToTheirPcm)
{
    const LosslessCase cases[] = {
        {"wav 16-bit stereo", [] { return tone::Wav(kStereo, 2, 44100, 16); }, SoundType::kWav, 2, 44100, &kStereo, 0},
        {"wav 8-bit mono", [] { return tone::Wav(kMono, 1, 22050, 8); }, SoundType::kWav, 1, 22050, &kMono, 256},
        {"wav float mono", [] { return tone::Wav(kMono, 1, 22050, 32); }, SoundType::kWav, 1, 22050, &kMono, 1},
        {"wav 24-bit stereo", [] { return tone::WavWide(kStereo, 2, 44100, 24); }, SoundType::kWav, 2, 44100, &kStereo, 0},
        {"wav 32-bit mono", [] { return tone::WavWide(kMono, 1, 22050, 32); }, SoundType::kWav, 1, 22050, &kMono, 0},
        {"aiff 16-bit stereo", [] { return tone::Aiff(kStereo, 2, 44100, 16); }, SoundType::kAiff, 2, 44100, &kStereo, 0},
        {"aiff 8-bit mono", [] { return tone::Aiff(kMono, 1, 22050, 8); }, SoundType::kAiff, 1, 22050, &kMono, 256},
        {"aifc NONE", [] { return tone::Aiff(kMono, 1, 22050, 16, "NONE"); }, SoundType::kAiff, 1, 22050, &kMono, 0},
        {"aifc sowt", [] { return tone::Aiff(kStereo, 2, 44100, 16, "sowt"); }, SoundType::kAiff, 2, 44100, &kStereo, 0},
    };
    for (const LosslessCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFiles files;
        std::unique_ptr<SoundDecoder> decoder;
        ASSERT_EQ(Open(files, c.write(), decoder), Result::kOk);
        EXPECT_EQ(decoder->GetFormat().type, c.type);
        EXPECT_EQ(decoder->GetFormat().channels, c.channels);
        EXPECT_EQ(decoder->GetFormat().rate, c.rate);
        EXPECT_TRUE(decoder->GetFormat().lengthKnown);
        // The PCM is interleaved, so its size is divided by the channels: 17640 samples of kStereo
        // make 8820 frames.
        EXPECT_EQ(decoder->GetFormat().frames, c.pcm->size() / size_t(c.channels));
        const std::vector<int16_t> pcm = DecodeAll(*decoder);
        ASSERT_EQ(pcm.size(), c.pcm->size());
        // The largest single difference is kept rather than a sum, so one wrong sample fails the
        // case. The tolerance is 0 where the coding keeps all 16 bits, 1 for float, and 256, one
        // step of the top byte, for 8-bit files.
        int worst = 0;
        for (size_t i = 0; i < pcm.size(); ++i)
            worst = std::max(worst, std::abs(pcm[i] - (*c.pcm)[i]));
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST(SoundDecoderTest, OggVorbisDecodesToItsLengthAndTone)
{
    MemoryFiles files;
    std::unique_ptr<SoundDecoder> decoder;
    ASSERT_EQ(Open(files, tone::Ogg(kMono, 1, 22050), decoder), Result::kOk);
    EXPECT_EQ(decoder->GetFormat().type, SoundType::kOggVorbis);
    EXPECT_EQ(decoder->GetFormat().channels, 1);
    EXPECT_EQ(decoder->GetFormat().rate, 22050);
    ASSERT_TRUE(decoder->GetFormat().lengthKnown);
    EXPECT_EQ(decoder->GetFormat().frames, kMono.size());
    const std::vector<int16_t> pcm = DecodeAll(*decoder);
    ASSERT_EQ(pcm.size(), kMono.size());
    // Lossy, but the same tone: the error is small against the signal.
    double error = 0, signal = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
        // Computed in double because the square of a 16-bit difference can pass the range of int.
        // The limit of 0.01 below compares energies, so it allows an RMS error of a tenth of the
        // signal's.
        error += double(pcm[i] - kMono[i]) * (pcm[i] - kMono[i]);
        signal += double(kMono[i]) * kMono[i];
    }
    EXPECT_LT(error, signal * 0.01);

    // Seeking lands on the frame asked for.
    ASSERT_TRUE(decoder->Seek(1000));
    int16_t frame[10];
    ASSERT_EQ(decoder->Read(frame, 10), 10);
    // Compared with the earlier decode from the start and not with kMono, since the coding is
    // lossy and only a second decode of the same frame can be expected to match exactly.
    EXPECT_EQ(frame[0], pcm[1000]);
}

TEST(SoundDecoderTest, RawPcmTakesItsLayoutFromTheCreationDetails)
{
    tone::Bytes bytes;
    // The cast to uint16_t keeps the bit pattern of negative samples, so -2 is written as 0xFFFE.
    for (int16_t s : kStereo)
        tone::PutLE(bytes, uint16_t(s), 2);
    // The filler is not silence, so an ignored offset would show: 100 bytes would decode as 25
    // extra stereo frames at the front.
    tone::Bytes withHeader(100 + bytes.size(), 0xEE);  // the sound starts after a header of its container
    std::copy(bytes.begin(), bytes.end(), withHeader.begin() + 100);

    CreateSoundExInfo exinfo;
    exinfo.numChannels = 2;
    exinfo.defaultFrequency = 44100;
    exinfo.format = SoundFormat::kPcm16;
    exinfo.fileOffset = 100;
    MemoryFiles files;
    std::unique_ptr<SoundDecoder> decoder;
    ASSERT_EQ(Open(files, withHeader, decoder, kModeOpenRaw, &exinfo), Result::kOk);
    EXPECT_EQ(decoder->GetFormat().type, SoundType::kRaw);
    EXPECT_EQ(DecodeAll(*decoder), kStereo);

    // Without a layout there is nothing to go by.
    EXPECT_EQ(Open(files, bytes, decoder, kModeOpenRaw, nullptr), Result::kErrInvalidParam);
}

TEST(SoundDecoderTest, AReadThatComesUpShortEndsTheData)
{
    MemoryFiles files;
    // The limit is shared by all MemoryFiles, not held by this one, so it must be put back before
    // the test can leave.
    MemoryFiles::MaxRead() = 100;  // enough for each header field, not for the samples
    std::unique_ptr<SoundDecoder> decoder;
    // The result is kept and checked further down, because an ASSERT that failed here would return
    // with the read limit still in place for the tests that follow.
    const Result result = Open(files, tone::Wav(kStereo, 2, 44100, 16), decoder);
    std::vector<int16_t> pcm;
    if (result == Result::kOk)
        pcm = DecodeAll(*decoder);
    MemoryFiles::MaxRead() = ~size_t(0);
    ASSERT_EQ(result, Result::kOk);
    // One read of 100 bytes gives 50 samples, or 25 stereo frames. The decoder takes the short
    // read as the end and does not ask for the rest.
    ASSERT_EQ(pcm.size(), size_t(50));
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), kStereo.begin()));
}

namespace {

// Overwrites bytes in place and leaves the size as it was. It works on its own copy, so one good
// file can serve many cases; the patch must fit inside the file.
tone::Bytes Patched(tone::Bytes bytes, size_t at, std::initializer_list<uint8_t> with)
{
    std::copy(with.begin(), with.end(), bytes.begin() + long(at));
    return bytes;
}

tone::Bytes Cut(tone::Bytes bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

} // namespace

// A data size past the file's end, as a writer into a pipe leaves it or a copy cut short keeps it,
// means the data runs to the end of the file: the sound is what the file holds of it. An AIFF
// cut short, or one whose frame count runs past its sound data, the same.
TEST(SoundDecoderTest, AWavWhoseDataSizeReachesPastTheEndPlaysWhatTheFileHolds)
{
    const tone::Bytes wav = tone::Wav(kMono, 1, 22050, 16);
    const tone::Bytes aiff = tone::Aiff(kMono, 1, 22050, 16);
    // Offset 40 is the WAV's data size and offset 22 the AIFF's big-endian frame count, here
    // raised to 65536. A sample cut in half is dropped whole: 11 bytes off the end take five
    // samples and half of a sixth, so six frames go, and 3 bytes take two.
    const struct {
        const char* name;
        tone::Bytes bytes;
        uint64_t frames;
    } cases[] = {
        {"a placeholder size", Patched(wav, 40, {0x00, 0xF0, 0xFF, 0x7F}), kMono.size()},
        {"all ones", Patched(wav, 40, {0xFF, 0xFF, 0xFF, 0xFF}), kMono.size()},
        {"cut inside a sample", Cut(wav, wav.size() - 11), kMono.size() - 6},
        {"aiff cut", Cut(aiff, aiff.size() - 3), kMono.size() - 2},
        {"aiff cut inside its sound", Cut(aiff, aiff.size() - 11), kMono.size() - 6},
        {"aiff frames past the data", Patched(aiff, 22, {0, 1, 0, 0}), kMono.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFiles files;
        std::unique_ptr<SoundDecoder> decoder;
        ASSERT_EQ(Open(files, c.bytes, decoder), Result::kOk);
        EXPECT_EQ(decoder->GetFormat().frames, c.frames);
        // Asks for 100 frames more than the tone has, then shrinks to what was returned, so frames
        // read beyond the end would show as a wrong size. The file is mono, so frames and samples
        // are the same count.
        std::vector<int16_t> pcm(kMono.size() + 100);
        pcm.resize(size_t(decoder->Read(pcm.data(), int32_t(pcm.size()))));
        EXPECT_EQ(pcm, std::vector<int16_t>(kMono.begin(), kMono.begin() + std::ptrdiff_t(c.frames)));
    }
}

TEST(SoundDecoderTest, DamagedAndForeignFilesAreRefusedAtOpen)
{
    const tone::Bytes wav = tone::Wav(kMono, 1, 22050, 16);
    const tone::Bytes aiff = tone::Aiff(kMono, 1, 22050, 16);
    const tone::Bytes ogg = tone::Ogg(kMono, 1, 22050);
    struct Case {
        const char* name;
        tone::Bytes bytes;
        Result expected;
    };
    // kErrFormat is for what is not recognised or not played, kErrFileBad for a known kind whose
    // structure does not hold. So 12 bits, which fit the 2-byte block, are a format not played,
    // while 24 bits contradict that block. In the WAV, offset 16 is the format chunk's size, 20
    // the coding, 22 the channels and 34 the bits; one patched byte is the low byte of its field.
    // In the Ogg file, offset 29 is where the first packet names its codec.
    const Case cases[] = {
        {"empty", {}, Result::kErrFormat},
        {"mp3 with a tag", {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0, 0xFF, 0xFB, 0x90, 0x64}, Result::kErrFormat},
        {"mp3 frame", {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0, 0, 0, 0, 0}, Result::kErrFormat},
        {"midi", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96}, Result::kErrFormat},
        {"wma", {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0, 0xAA}, Result::kErrFormat},
        {"tracker", {'E', 'x', 't', 'e', 'n', 'd', 'e', 'd', ' ', 'M', 'o', 'd', 'u', 'l', 'e'}, Result::kErrFormat},
        {"wav cut in its header", Cut(wav, 30), Result::kErrFileBad},
        {"wav format chunk too short", Patched(wav, 16, {8, 0, 0, 0}), Result::kErrFileBad},
        {"wav claiming 24 bits in 16-bit blocks", Patched(wav, 34, {24}), Result::kErrFileBad},
        {"wav 12-bit", Patched(wav, 34, {12}), Result::kErrFormat},
        {"wav six channels", Patched(wav, 22, {6}), Result::kErrFormat},
        {"wav no channels", Patched(wav, 22, {0}), Result::kErrFileBad},
        {"wav compressed", Patched(wav, 20, {2}), Result::kErrFormat},
        {"wav chunk before the data past the end", Patched(wav, 16, {0xFF, 0xFF, 0xFF, 0x7F}), Result::kErrFileBad},
        {"aiff cut in its header", Cut(aiff, 30), Result::kErrFileBad},
        {"aiff no rate", Patched(aiff, 28, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), Result::kErrFileBad},
        {"aiff sound offset past the chunk", Patched(aiff, 46, {0x7F, 0, 0, 0}), Result::kErrFileBad},
        {"aifc unknown coding", Patched(tone::Aiff(kMono, 1, 22050, 16, "NONE"), 38, {'i', 'm', 'a', '4'}),
         Result::kErrFormat},
        {"ogg cut in its headers", Cut(ogg, 60), Result::kErrFileBad},
        {"ogg header garbled", Patched(ogg, 40, {0x13, 0x37, 0x13, 0x37, 0x13, 0x37}), Result::kErrFileBad},
        {"ogg holding another codec", Patched(ogg, 29, {'o', 'p', 'u', 's', 'x', 'x'}), Result::kErrFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFiles files;
        std::unique_ptr<SoundDecoder> decoder;
        EXPECT_EQ(Open(files, c.bytes, decoder), c.expected);
        // A refusal must not leave a half-built decoder behind.
        EXPECT_EQ(decoder, nullptr);
    }
}

TEST(SoundDecoderTest, CompandedWavsDecodeByTheG711Tables)
{
    struct Case {
        const char* name;
        int tag;
        tone::Bytes coded;
        std::vector<int16_t> expected;
    };
    // Each coded byte is one sample. A-law inverts alternate bits: 0x2A xor 0x55 is 0x7F, a clear
    // sign bit meaning negative, with the top segment and step, (15 * 16 + 8 + 256) * 64 = 32256.
    // A-law has no zero, so its smallest values are 8 and -8, while mu-law has two codes for it,
    // 0xFF and 0x7F.
    const Case cases[] = {
        {"A-law", 6, {0xD5, 0x55, 0x2A, 0xAA}, {8, -8, -32256, 32256}},
        {"mu-law", 7, {0xFF, 0x00, 0x80, 0x7F}, {0, -32124, 32124, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFiles files;
        std::unique_ptr<SoundDecoder> decoder;
        ASSERT_EQ(Open(files, tone::WavCoded(c.coded, 1, 8000, c.tag, 8), decoder), Result::kOk);
        EXPECT_EQ(decoder->GetFormat().frames, 4u);
        EXPECT_EQ(DecodeAll(*decoder), c.expected);
    }
}

TEST(SoundDecoderTest, ARefusedFileNamesWhatItIs)
{
    const tone::Bytes wav = tone::Wav(kMono, 1, 22050, 16);
    struct Case {
        const char* name;
        tone::Bytes bytes;
        const char* detail;
    };
    // The ADPCM and float cases carry 64 zero bytes as their sound, since the refusal comes from
    // the format fields and not from the data.
    const Case cases[] = {
        {"adpcm", tone::WavCoded(tone::Bytes(64, 0), 1, 22050, 2, 4), "coding 0x0002 (Microsoft ADPCM) with 4 bits"},
        {"ima adpcm", tone::WavCoded(tone::Bytes(64, 0), 1, 22050, 0x11, 4), "(IMA ADPCM)"},
        {"float 64", tone::WavCoded(tone::Bytes(64, 0), 1, 22050, 3, 64), "(float) with 64 bits"},
        {"midi", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96}, "a MIDI file"},
        {"mp3", {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0, 0xFF, 0xFB, 0x90, 0x64}, "an MP3 file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFiles files;
        std::unique_ptr<SoundDecoder> decoder;
        // Clears the text of the case before, so that a refusal which sets none cannot pass on an
        // old one.
        SetFailureDetail(nullptr);
        EXPECT_EQ(Open(files, c.bytes, decoder), Result::kErrFormat);
        EXPECT_NE(std::string(FailureDetail()).find(c.detail), std::string::npos) << FailureDetail();
    }
    MemoryFiles files;
    std::unique_ptr<SoundDecoder> decoder;
    // The detail is not cleared by hand here: the last refusal's text still stands, and opening a
    // good file has to remove it.
    ASSERT_EQ(Open(files, wav, decoder), Result::kOk);
    EXPECT_STREQ(FailureDetail(), "") << "a file that opens leaves no detail behind";
}

TEST(SoundDecoderTest, AnOggStreamDamagedAfterItsHeadersIsRefusedOrEndsEarly)
{
    const std::vector<int16_t> second = tone::Sine(440, 0.8, 1.0, 22050, 1);
    const tone::Bytes clean = tone::Ogg(second, 1, 22050);
    // The last position leaves the 30 changed bytes ending 10 short of the file's end, so the
    // write stays in bounds.
    for (size_t at : {clean.size() / 3, clean.size() / 2, clean.size() - 40}) {
        SCOPED_TRACE(at);
        tone::Bytes ogg = clean;
        for (size_t i = at; i < at + 30; ++i)
            ogg[i] ^= 0x5A;
        MemoryFiles files;
        std::unique_ptr<SoundDecoder> decoder;
        const Result result = Open(files, ogg, decoder);
        // Both outcomes are accepted, as it depends on where the damage lies: a refusal as a bad
        // file, or a decode that never yields more than the original frames.
        if (result != Result::kOk) {
            EXPECT_EQ(result, Result::kErrFileBad);
            continue;
        }
        EXPECT_LE(DecodeAll(*decoder).size(), second.size());
    }
}

TEST(SoundDecoderTest, ASoundInsideALargerFileSeesOnlyItsOwnBytes)
{
    const tone::Bytes wav = tone::Wav(kMono, 1, 22050, 16);
    // Filler on both sides, so the sound is found only if the offset is applied, and bytes follow
    // it that do not belong to it.
    tone::Bytes container(64 + wav.size() + 64, 0x11);
    std::copy(wav.begin(), wav.end(), container.begin() + 64);

    CreateSoundExInfo exinfo;
    exinfo.fileOffset = 64;
    exinfo.length = uint32_t(wav.size());
    MemoryFiles files;
    std::unique_ptr<SoundDecoder> decoder;
    ASSERT_EQ(Open(files, container, decoder, kModeDefault, &exinfo), Result::kOk);
    EXPECT_EQ(DecodeAll(*decoder), kMono);

    // Counted from offset 64, this length ends 64 bytes past the container. A range given by the
    // caller is refused when it does not fit, unlike a data size inside a WAV, which is cut to
    // what the file holds.
    exinfo.length = uint32_t(container.size());  // reaches past the file's end
    EXPECT_EQ(Open(files, container, decoder, kModeDefault, &exinfo), Result::kErrFileBad);
}

// A page of sound that fails its checksum is left out wherever it lies, and the decoder says so:
// the first page of sound and the last page too, which leave no gap between pages it keeps.
TEST(SoundDecoderTest, ALostPageOfSoundIsNotedWhereverItLies)
{
    // Twelve seconds, long enough for the sound to spread over several pages.
    const std::vector<int16_t> pcm = tone::Sine(440, 0.8, 12.0, 22050, 1);
    const tone::Bytes clean = tone::Ogg(pcm, 1, 22050);
    std::vector<size_t> pages;
    // Finds the pages by the four-byte mark that begins each of them; the bound keeps the
    // comparison inside the file.
    for (size_t at = 0; at + 4 <= clean.size(); ++at) {
        if (std::memcmp(clean.data() + at, "OggS", 4) == 0)
            pages.push_back(at);
    }
    // Two header pages and at least three of sound, so that a first, a middle and a last page are
    // all tried.
    ASSERT_GE(pages.size(), 5u);
    {
        MemoryFiles files;
        std::unique_ptr<SoundDecoder> decoder;
        ASSERT_EQ(Open(files, clean, decoder), Result::kOk);
        EXPECT_EQ(DecodeAll(*decoder).size(), pcm.size());
        // The undamaged file is the control: without it, a flag that was always set would pass the
        // cases below.
        EXPECT_FALSE(decoder->LeftOutDamage());
    }
    // Pages 0 and 1 hold the headers.
    for (size_t page = 2; page < pages.size(); ++page) {
        SCOPED_TRACE(page);
        tone::Bytes ogg = clean;
        // Byte 40 lies past the 27 fixed bytes of the page header, so the page is still found by
        // its mark, but one changed byte is enough to fail its checksum.
        ogg[pages[page] + 40] ^= 0x5A;
        MemoryFiles files;
        std::unique_ptr<SoundDecoder> decoder;
        ASSERT_EQ(Open(files, ogg, decoder), Result::kOk);
        EXPECT_LT(DecodeAll(*decoder).size(), pcm.size());
        EXPECT_TRUE(decoder->LeftOutDamage());
    }
    // Cut inside its last page.
    MemoryFiles files;
    std::unique_ptr<SoundDecoder> decoder;
    ASSERT_EQ(Open(files, tone::Bytes(clean.begin(), clean.end() - 100), decoder), Result::kOk);
    // Decoded for its effect alone: the flag is asked for after the decoder has gone through to
    // the end, where the incomplete page lies.
    DecodeAll(*decoder);
    EXPECT_TRUE(decoder->LeftOutDamage());
}
