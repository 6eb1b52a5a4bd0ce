#pragma once
// The small stored tracks that the tests read and that the fuzz harnesses keyframed_value and
// compressed_keys replay as their corpus: made by the engine's writers (or, for the forms the
// engine never writes, byte by byte from the stored layout), then cut short or given an absurd
// count. Each corpus entry is a harness input: a few option bytes, then a plain stream file.
//
// Writing needs a mounted "c:\save\" folder (streamtest::ScratchFolder).

#include "AnimatedValueTestUtil.h"
#include "CompressedTestEncoder.h"

#include "animation/AnimatedValueMeta.h"
#include "animation/CompressedKeys.h"
#include "animation/CompressedTimeKeys.h"
#include "animation/KeyframedValue.h"
#include "meta/MetaStream.h"
#include "meta/SerializedVersionInfo.h"
#include "meta/FileMemory.h"

#include <string>
#include <vector>

namespace animtest {

// A memory file as an archive entry may hold it: without section sizes, without debug strings.
class ArchivedFile : public FileMemory {
public:
    ArchivedFile(bool sections, bool debugStrings) : mbSections(sections), mbDebugStrings(debugStrings) {}
    bool IsFirstOptionClear() override { return mbDebugStrings; }
    bool IsSecondOptionClear() override { return mbSections; }

private:
    bool mbSections;
    bool mbDebugStrings;
};

inline bool OpenArchived(MetaStream& stream, const Bytes& bytes, bool sections, bool debugStrings)
{
    auto* file = new ArchivedFile(sections, debugStrings);
    file->Write(bytes.data(), int(bytes.size()));
    file->Seek(0, FileInterface::kSeekSet);
    return stream.OpenRead(file, String("archived.bin"));
}

// Reads a value through its own Serialize from such a file; the stream's state comes back.
inline bool ReadArchivedValue(const Bytes& bytes, AnimationValueInterfaceBase& value, bool sections,
                              bool debugStrings, bool* streamFailed = nullptr, int* bytesLeft = nullptr)
{
    MetaStream in;
    if (!OpenArchived(in, bytes, sections, debugStrings))
        return false;
    LinearAllocator context;
    context.mpStream = &in;
    const bool read = value.Serialize(context, 0);
    if (streamFailed != nullptr)
        *streamFailed = in.IsFailed();
    if (bytesLeft != nullptr)
        *bytesLeft = in.GetRemainingBytes();
    return read;
}

// A plain stream file (magic, version table, body) holding what a written file holds, optionally
// with another layout CRC entered for one type.
inline Bytes PlainCopy(const char* name, const MetaClassDescription* patched = nullptr, uint32_t crc = 0)
{
    MetaStream in;
    if (!in.Open(String(name), MetaStream::eMode_Read))
        return Bytes();
    Bytes out = {'E', 'R', 'T', 'M'};
    streamtest::PutU32(out, uint32_t(in.GetVersionInfoCount()));
    for (int i = 0; i < in.GetVersionInfoCount(); ++i) {
        const MetaStream::VersionInfoEntry& entry = in.GetVersionInfo(i);
        streamtest::PutU64(out, entry.mTypeSymbolCrc);
        const bool swap = patched != nullptr && entry.mTypeSymbolCrc == patched->mHash.mCrc64;
        streamtest::PutU32(out, swap ? crc : entry.mVersionCrc);
    }
    Bytes body(size_t(in.GetRemainingBytes()));
    if (!body.empty() && in.ReadData(body.data(), int(body.size())) != int(body.size()))
        return Bytes();
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A plain stream file around a body, with version entries for the given types (their layouts).
inline Bytes PlainStreamOf(const std::vector<MetaClassDescription*>& types, const Bytes& body)
{
    Bytes out = {'E', 'R', 'T', 'M'};
    streamtest::PutU32(out, uint32_t(types.size()));
    for (MetaClassDescription* type : types) {
        streamtest::PutU64(out, type->mHash.mCrc64);
        streamtest::PutU32(out, SerializedVersionInfo::GetCompiled(type)->mVersionCrc);
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

template <class T>
KeyframedValueSample<T> Key(float time, const T& value, int32_t mode, bool interpolate = true)
{
    KeyframedValueSample<T> s;
    s.mTime = time;
    s.mValue = value;
    s.mTangentMode = mode;
    s.mbInterpolateToNextKey = interpolate;
    return s;  // reciprocals left at 1.0: the reader rebuilds them
}

// Samples at 0.0, 0.5 and 0.50005 s: gaps above and below the reciprocal threshold.
inline void FillFloatTrack(KeyframedValue<float>& track)
{
    track.mName = Symbol("Fade Amount");
    track.mFlags = 0x20;
    track.mMinVal = 0.0f;
    track.mMaxVal = 1.0f;
    track.mSamples.AppendElement(Key(0.0f, 0.0f, eTangentKnot));
    track.mSamples.AppendElement(Key(0.5f, 1.0f, eTangentSmooth, false));
    track.mSamples.AppendElement(Key(0.50005f, 0.5f, eTangentFlat));
}

inline void FillStringTrack(KeyframedValue<String>& track)
{
    track.mName = Symbol("Subtitle");
    track.mFlags = 0x1000;
    track.mMinVal = "a";
    track.mMaxVal = "zz";
    track.mSamples.AppendElement(Key(0.25f, String("first line"), eTangentStepped));
    track.mSamples.AppendElement(Key(1.0f, String("a second line, long enough for the heap"), eTangentKnot));
}

// Where the sample count of a written track lies: the samples' section is the body's last, so
// its size reaches the end of the file.
inline size_t SampleCountOffset(const Bytes& file, uint32_t count)
{
    for (size_t at = 0; at + 8 <= file.size(); ++at) {
        if (streamtest::GetU32(file, at) == file.size() - at && streamtest::GetU32(file, at + 4) == count)
            return at + 4;
    }
    return 0;
}

inline void PutU32At(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The String track of FillStringTrack without sections, as an archive flagged so holds it
// (debug strings kept), claiming count samples.
inline Bytes SectionlessStringFile(uint32_t count = 2)
{
    Bytes body;
    streamtest::PutU64(body, Symbol("Subtitle").mCrc64);
    streamtest::PutString(body, "");
    streamtest::PutU32(body, 0x1000);
    streamtest::PutString(body, "a");
    streamtest::PutString(body, "zz");
    streamtest::PutU32(body, count);
    PutFloat(body, 0.25f);
    body.push_back('1');
    streamtest::PutU32(body, eTangentStepped);
    streamtest::PutString(body, "first line");
    PutFloat(body, 1.0f);
    body.push_back('1');
    streamtest::PutU32(body, eTangentKnot);
    streamtest::PutString(body, "a second line, long enough for the heap");
    return PlainStreamOf({GetMetaClassDescription<KeyframedValue<String>>()}, body);
}

// A 5-key float track: times 0, 0.25, 0.5, 1, 2; values 0, 10, 20, 30, 40; modes knot, knot,
// stepped, smooth, flat (stored less one).
struct FiveKeys {
    float values[5] = {0.0f, 10.0f, 20.0f, 30.0f, 40.0f};
    float times[5] = {0.0f, 0.25f, 0.5f, 1.0f, 2.0f};
    uint8_t modes[2] = {uint8_t(1 | 1 << 2 | 0 << 4 | 2 << 6), 3};
};

// Writes a track through its own Serialize; the track refers to the caller's arrays.
template <class T>
bool WriteCompressedKeys(MetaStream& out, T* values, float* times, uint8_t* modes, uint16_t count)
{
    CompressedKeys<T> keys;
    keys.mValues = values;
    keys.mTimes = times;
    keys.mModes = modes;
    keys.mKeyCount = count;
    LinearAllocator context;
    context.mpStream = &out;
    const bool written = keys.Serialize(context, 0);
    keys.mValues = nullptr;  // not the track's to release
    keys.mTimes = nullptr;
    keys.mModes = nullptr;
    keys.mKeyCount = 0;
    return written;
}

inline bool WriteTimeTrack(MetaStream& out, const EncodedBytes& data)
{
    CompressedTimeKeys times;
    EncodedBytes copy = data;
    times.mBits.SetBuffer(copy.data(), uint32_t(copy.size()));
    LinearAllocator context;
    context.mpStream = &out;
    return times.Serialize(context);
}

// An absolute block of five 4-bit steps over a raw range of 1.5 (S = 7, although Q = 4), then
// an absolute block of width 0 whose two keys repeat the last time. Steps are q / 15 * 1.5.
constexpr uint32_t kRawRangeSteps[5] = {1, 5, 10, 0, 15};

inline EncodedBytes RawRangeTimes()
{
    TimeHeader h;
    h.W = 3;
    h.L = 3;
    h.Q = 4;
    h.S = kRawRange;
    TimeBlock steps;
    steps.width = 4;
    steps.count = 5;
    steps.range = 1.5f;
    steps.samples.assign(kRawRangeSteps, kRawRangeSteps + 5);
    TimeBlock repeat;
    repeat.width = 0;
    repeat.count = 2;
    return WriteTimeBlocks(h, {steps, repeat});
}

// A relative block of width 0: 40 keys 1/30 s apart from 0.
inline EncodedBytes ThirtyPerSecondTimes()
{
    TimeHeader h;
    h.W = 2;
    h.L = 6;
    TimeBlock block;
    block.relative = true;
    block.width = 0;
    block.count = 40;
    return WriteTimeBlocks(h, {block});
}

} // namespace animtest
