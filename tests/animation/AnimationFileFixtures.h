#pragma once
// Small "anm" files made by the animation writer: a layout-4 file with a type table (three
// compressed float tracks, then two constant vectors) and names coded over a three-leaf table, a
// layout-1 and a layout-2 file (a keyframed track and a constant), the engine's own empty file,
// and each of them damaged. Read through memory streams, optionally as an archive entry whose
// archive carries the name table.

#include "AnimationFixtures.h"

#include "AnimationFileWriter.h"
#include "animation/Animation.h"
#include "animation/CompressedKeys.h"
#include "animation/SingleValue.h"
#include "foundation/Vector3.h"
#include "meta/MetaStream.h"
#include "meta/FileMemory.h"
#include "meta/SymbolHuffmanTable.h"

#include <memory>
#include <string>
#include <vector>

namespace animtest {

// The three names of the coded files: "root" is the most frequent (a 1-bit code), the others 2 bits.
inline std::unique_ptr<SymbolHuffmanTable> NameTable()
{
    auto table = std::make_unique<SymbolHuffmanTable>();
    table->AddCount(Symbol("root").mCrc64, 6);
    table->AddCount(Symbol("arm_l").mCrc64, 2);
    table->AddCount(Symbol("arm_r").mCrc64, 3);
    table->Build();
    return table;
}

// A memory file as an archive entry is: it answers its archive's name table. Unlent, it keeps
// its bytes to itself as a file on disk does, so that a reader copies them.
class TableFile : public FileMemory {
public:
    TableFile(const SymbolHuffmanTable* table, bool lends) : mpTable(table), mbLends(lends) {}
    const SymbolHuffmanTable* GetArchiveTable() override { return mpTable; }
    const uint8_t* LendBytes(int offset, int count) override
    {
        return mbLends ? FileMemory::LendBytes(offset, count) : nullptr;
    }

private:
    const SymbolHuffmanTable* mpTable;
    bool mbLends;
};

inline bool OpenAnimationBytes(MetaStream& stream, const Bytes& bytes, const char* name,
                               const SymbolHuffmanTable* table = nullptr, bool lends = true)
{
    auto* file = new TableFile(table, lends);
    if (!bytes.empty())
        file->Write(bytes.data(), int(bytes.size()));
    file->Seek(0, FileInterface::kSeekSet);
    return stream.OpenRead(file, String(name));
}

// Reads the file into animation; the stream's failure comes back too.
inline bool ReadAnimation(Animation& animation, const Bytes& bytes, const SymbolHuffmanTable* table = nullptr,
                          const char* name = "walk.anm", bool* streamFailed = nullptr, bool lends = true)
{
    MetaStream in;
    if (!OpenAnimationBytes(in, bytes, name, table, lends))
        return false;
    const bool read = animation.Serialize(in);
    if (streamFailed != nullptr)
        *streamFailed = in.IsFailed();
    in.Close();
    return read;
}

constexpr const char* kWrittenPath = "c:\\save\\written.anm";

// The written file in its plain form, which tests can cut and patch. Writing needs a mounted
// "c:\save\" folder (streamtest::ScratchFolder).
inline Bytes WriteAnimationBytes(const AnimationFile& file)
{
    if (!WriteAnimationFile(String(kWrittenPath), file))
        return Bytes();
    return PlainCopy(kWrittenPath);
}

// A two-key float track over the caller's arrays, which it never frees.
struct FloatKeys {
    float values[2];
    float times[2] = {0.0f, 1.0f};
    uint8_t modes[1] = {uint8_t(1 | 1 << 2)};
    CompressedKeys<float> keys;

    FloatKeys(float from, float to, const char* name, int32_t flags) : values{from, to}
    {
        keys.mValues = values;
        keys.mTimes = times;
        keys.mModes = modes;
        keys.mKeyCount = 2;
        keys.mName = Symbol(name);
        keys.mFlags = flags;
    }
    ~FloatKeys()
    {
        keys.mValues = nullptr;
        keys.mTimes = nullptr;
        keys.mModes = nullptr;
        keys.mKeyCount = 0;
    }
    FloatKeys(const FloatKeys&) = delete;
    FloatKeys& operator=(const FloatKeys&) = delete;
};

// Key data of one two-key float track when read: values 8, times 8, modes 1 rounded to 4.
constexpr uint32_t kFloatKeysBytes = 20;

// The layout-4 fixture: tracks 0 -> 1, 10 -> 20 and 100 -> 300 named root, arm_l, arm_r, then the
// constants (1, 2, 3) and (4, 5, 6) named root and arm_r. Kinds 3, 3, 4, 0, 0x90.
struct Version4Fixture {
    FloatKeys a{0.0f, 1.0f, "root", 3 << 24};
    FloatKeys b{10.0f, 20.0f, "arm_l", 3 << 24 | 0x20};
    FloatKeys c{100.0f, 300.0f, "arm_r", 4 << 24};
    SingleValue<Vector3> d;
    SingleValue<Vector3> e;
    std::unique_ptr<SymbolHuffmanTable> table = NameTable();
    AnimationFile file;

    Version4Fixture()
    {
        d.mValue = Vector3(1, 2, 3);
        d.mName = Symbol("root");
        e.mValue = Vector3(4, 5, 6);
        e.mName = Symbol("arm_r");
        e.mFlags = int32_t(0x90u << 24);
        file.mVersion = 4;
        file.mFlags = 0x11;
        file.mName = Symbol("walk");
        file.mLength = 2.5f;
        file.mKeyBufferSize = 3 * kFloatKeysBytes;
        file.mpNameTable = table.get();
        file.mGroups.push_back({GetMetaClassDescription<CompressedKeys<float>>(), Symbol(), 7, {&a.keys, &b.keys, &c.keys}});
        file.mGroups.push_back({GetMetaClassDescription<SingleValue<Vector3>>(), Symbol(), 0, {&d, &e}});
    }
};

// The older fixtures: a keyframed float track named "Fade Amount" (flags 0x20) and a constant
// float 0.75 named "Alpha" (flags 0x1000).
struct OlderFixture {
    KeyframedValue<float> track;
    SingleValue<float> constant;
    AnimationFile file;

    explicit OlderFixture(int version)
    {
        FillFloatTrack(track);
        constant.mValue = 0.75f;
        constant.mName = Symbol("Alpha");
        constant.mFlags = 0x1000;
        file.mVersion = version;
        file.mName = Symbol("older");
        file.mLength = 1.0f;
        file.mGroups.push_back({GetMetaClassDescription<KeyframedValue<float>>(), Symbol(), 0, {&track}});
        file.mGroups.push_back({GetMetaClassDescription<SingleValue<float>>(), Symbol(), 0, {&constant}});
    }
};

// What the engine writes: name "empty", flags 5, length 3.
inline Bytes EngineEmptyFile()
{
    Animation animation;
    animation.mName = Symbol("empty");
    animation.mFlags = Flags(5);
    animation.mLength = 3.0f;
    MetaStream out;
    if (!out.Open(String(kWrittenPath), MetaStream::eMode_Write) || !animation.Serialize(out)) {
        out.Discard();
        return Bytes();
    }
    return out.Close() ? PlainCopy(kWrittenPath) : Bytes();
}

// The same file with its first group's type stored as an identifier no type has.
inline AnimationFile WithUnknownType(AnimationFile file)
{
    file.mGroups[0].mTypeIdentifier = Symbol("NoSuchValueType<float>");
    return file;
}

inline AnimationFile WithCountOffByOne(AnimationFile file)
{
    file.mValueCountDelta = 1;
    return file;
}

} // namespace animtest
