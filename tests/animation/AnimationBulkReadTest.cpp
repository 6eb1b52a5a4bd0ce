// The newest layout read in one go loads exactly what the member-wise reader loads: for every
// animation the demo ships and for files of every value type the writer stores, each value's type,
// name, flags, keys and sampled values agree, and the files of the types it reads directly do take
// the bulk reader.
#include "AnimationFileFixtures.h"

#include "animation/AnimationLoad.h"
#include "animation/KeyframedValue.h"
#include "foundation/ConsoleCapture.h"
#include "meta/MetaOperation.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace animtest;

class AnimationBulkReadTest : public ::testing::Test {
protected:
    void SetUp() override { Meta::InitializeTypes(); }
    void TearDown() override { AnimationBulkRead::SetEnabled(true); }

    // Loads the bytes with one reader; null when the load failed.
    static std::unique_ptr<Animation> Load(const Bytes& bytes, bool bulk, const SymbolHuffmanTable* table = nullptr)
    {
        AnimationBulkRead::SetEnabled(bulk);
        auto animation = std::make_unique<Animation>();
        const bool read = ReadAnimation(*animation, bytes, table);
        AnimationBulkRead::SetEnabled(true);
        return read ? std::move(animation) : nullptr;
    }

    streamtest::ScratchFolder mFolder;
};

template <class T>
bool SameKeys(AnimationValueInterfaceBase* a, AnimationValueInterfaceBase* b)
{
    auto* x = dynamic_cast<CompressedKeys<T>*>(a);
    auto* y = dynamic_cast<CompressedKeys<T>*>(b);
    if (x == nullptr || y == nullptr)
        return x == y;
    const size_t n = x->mKeyCount;
    return x->mKeyCount == y->mKeyCount &&
           (n == 0 || (std::memcmp(x->mValues, y->mValues, n * sizeof(T)) == 0 &&
                       std::memcmp(x->mTimes, y->mTimes, n * 4) == 0 &&
                       std::memcmp(x->mModes, y->mModes, (n + 3) / 4) == 0));
}

// Every value of both loads alike: its class, name and flags, the key arrays of a compressed track,
// and what it computes over times before, inside and after its keys.
void ExpectSameValues(Animation& a, Animation& b, const std::string& what)
{
    EXPECT_EQ(a.mVersion, b.mVersion) << what;
    EXPECT_EQ(a.mFlags.mFlags, b.mFlags.mFlags) << what;
    EXPECT_EQ(a.mName, b.mName) << what;
    EXPECT_EQ(a.mLength, b.mLength) << what;
    EXPECT_EQ(a.mValueBlockSize, b.mValueBlockSize) << what;
    ASSERT_EQ(a.mValues.GetSize(), b.mValues.GetSize()) << what;
    for (int i = 0; i < a.mValues.GetSize(); ++i) {
        AnimationValueInterfaceBase* x = a.mValues[i].Get();
        AnimationValueInterfaceBase* y = b.mValues[i].Get();
        ASSERT_TRUE(x && y) << what << " value " << i;
        ASSERT_EQ(x->GetMetaClassDescription(), y->GetMetaClassDescription()) << what << " value " << i;
        EXPECT_EQ(x->mName, y->mName) << what << " value " << i;
        EXPECT_EQ(x->mFlags, y->mFlags) << what << " value " << i;
        EXPECT_TRUE(SameKeys<float>(x, y) && SameKeys<Vector3>(x, y) && SameKeys<Quaternion>(x, y) &&
                    SameKeys<Color>(x, y) && SameKeys<bool>(x, y) && SameKeys<int32_t>(x, y))
            << what << " value " << i;
        MetaClassDescription* type = x->GetValueClassDescription();
        for (float time : {-1.0f, 0.0f, 0.04f, 0.3f, 0.5f, 0.77f, 1.0f, 2.5f, 100.0f}) {
            const ComputedValue p = x->ComputeValue(time, 1.0f);
            const ComputedValue q = y->ComputeValue(time, 1.0f);
            EXPECT_EQ(p.mContribution, q.mContribution) << what << " value " << i << " at " << time;
            if (p.mpValue == nullptr || q.mpValue == nullptr || type == nullptr) {
                EXPECT_EQ(p.mpValue == nullptr, q.mpValue == nullptr) << what << " value " << i;
                continue;
            }
            MetaEquivalence same{false, q.mpValue};
            Meta::PerformOperation(p.mpValue, type, nullptr, eMetaOp_Equivalence, &same);
            EXPECT_TRUE(same.mbEqual) << what << " value " << i << " at " << time;
        }
    }
}

// Loads the bytes with both readers and compares; answers whether the bulk reader took the file.
// The bulk reader reads a file in memory where it lies and copies any other, so it runs both ways.
bool CompareReaders(const Bytes& bytes, const std::string& what, const SymbolHuffmanTable* table = nullptr)
{
    AnimationBulkRead::SetEnabled(false);
    Animation memberWise;
    const bool memberRead = ReadAnimation(memberWise, bytes, table);
    EXPECT_TRUE(memberRead) << what;
    AnimationBulkRead::SetEnabled(true);
    bool took[2] = {false, false};
    for (bool lends : {true, false}) {
        const std::string how = what + (lends ? " (lent)" : " (copied)");
        const uint32_t before = AnimationBulkRead::GetReadCount();
        Animation bulk;
        const bool bulkRead = ReadAnimation(bulk, bytes, table, "walk.anm", nullptr, lends);
        took[lends] = AnimationBulkRead::GetReadCount() != before;
        EXPECT_TRUE(bulkRead) << how;
        if (bulkRead && memberRead)
            ExpectSameValues(bulk, memberWise, how);
    }
    EXPECT_EQ(took[0], took[1]) << what;
    return took[1];
}

TEST_F(AnimationBulkReadTest, EveryAnimationOfTheDemoLoadsAlikeWithBothReaders)
{
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ZARN_DEMO_DATA)) {
        if (entry.path().extension() != ".anm")
            continue;
        ++files;
        CompareReaders(streamtest::ReadHostFile(entry.path().string()), entry.path().filename().string());
    }
    EXPECT_GE(files, 10) << "the resource writer makes the demo's animations at build time";
}

// A layout-4 file of one group: count tracks of T with keys, or count constants of T.
template <class T>
struct TypedFile {
    std::vector<T> values;
    std::vector<float> times;
    std::vector<uint8_t> modes;
    std::vector<std::unique_ptr<CompressedKeys<T>>> tracks;
    std::vector<std::unique_ptr<SingleValue<T>>> constants;
    AnimationFile file;

    TypedFile(const std::vector<T>& keys, int count, bool constant)
        : values(keys), times(keys.size()), modes((keys.size() + 3) / 4, uint8_t(0x1B))
    {
        for (size_t k = 0; k < keys.size(); ++k)
            times[k] = float(k) * 0.25f;
        AnimationFileGroup group;
        group.mpType = constant ? GetMetaClassDescription<SingleValue<T>>() : GetMetaClassDescription<CompressedKeys<T>>();
        for (int i = 0; i < count; ++i) {
            const Symbol name(("node_" + std::to_string(i)).c_str());
            if (constant) {
                constants.push_back(std::make_unique<SingleValue<T>>());
                constants.back()->mValue = keys[size_t(i) % keys.size()];
                constants.back()->mName = name;
                constants.back()->mFlags = i * 7;
                group.mValues.push_back(constants.back().get());
                continue;
            }
            tracks.push_back(std::make_unique<CompressedKeys<T>>());
            CompressedKeys<T>& track = *tracks.back();
            // Tracks of 0 to all the keys.
            track.mKeyCount = uint16_t(size_t(i) % (keys.size() + 1));
            track.mValues = track.mKeyCount ? values.data() : nullptr;
            track.mTimes = track.mKeyCount ? times.data() : nullptr;
            track.mModes = track.mKeyCount ? modes.data() : nullptr;
            track.mName = name;
            track.mFlags = i << 24;
            const uint32_t n = track.mKeyCount;
            const auto rounded = [](uint32_t bytes) { return (bytes + 3) & ~3u; };
            file.mKeyBufferSize += n ? rounded(n * uint32_t(sizeof(T))) + n * 4 + rounded((n + 3) / 4) : 0;
            group.mValues.push_back(&track);
        }
        file.mName = Symbol("typed");
        file.mLength = 1.5f;
        file.mGroups.push_back(group);
    }
    ~TypedFile()
    {
        for (auto& track : tracks) {
            track->mValues = nullptr;
            track->mTimes = nullptr;
            track->mModes = nullptr;
            track->mKeyCount = 0;
        }
    }
};

template <class T>
void CompareTyped(const std::vector<T>& keys, const char* what, bool direct)
{
    for (bool constant : {false, true}) {
        TypedFile<T> typed(keys, 9, constant);
        const Bytes bytes = WriteAnimationBytes(typed.file);
        ASSERT_FALSE(bytes.empty()) << what;
        const std::string name = std::string(what) + (constant ? " constants" : " tracks");
        EXPECT_EQ(CompareReaders(bytes, name), direct) << name;
    }
}

TEST_F(AnimationBulkReadTest, FilesOfEveryDirectTypeLoadAlikeWithBothReaders)
{
    CompareTyped<float>({0.5f, -2.0f, 7.25f, 1e-30f, 3.0f}, "float", true);
    CompareTyped<Vector3>({Vector3(1, 2, 3), Vector3(-4, 0.5f, 9), Vector3(0, 0, 0)}, "Vector3", true);
    CompareTyped<Quaternion>({Quaternion(0, 0, 0, 1), Quaternion(0.5f, 0.5f, 0.5f, 0.5f)}, "Quaternion", true);
    CompareTyped<Color>({Color(1, 0, 0, 1), Color(0.25f, 0.5f, 0.75f, 0.1f)}, "Color", true);
}

template <class T>
bool SameConstant(AnimationValueInterfaceBase* a, AnimationValueInterfaceBase* b)
{
    auto* x = dynamic_cast<SingleValue<T>*>(a);
    auto* y = dynamic_cast<SingleValue<T>*>(b);
    if (x == nullptr || y == nullptr)
        return x == y;
    return std::memcmp(static_cast<const void*>(&x->mValue), static_cast<const void*>(&y->mValue), sizeof(T)) == 0;
}

// Each byte of a file damaged in turn: the bulk reader, from a file in memory and from a copy,
// loads what the member-wise reader loads or refuses it as that one does, never leaving values
// behind. A damaged key may be any bits, so values are compared by their images.
TEST_F(AnimationBulkReadTest, ADamagedByteIsReadAlikeByBothReaders)
{
    ConsoleCapture console;
    Version4Fixture plain;
    plain.file.mpNameTable = nullptr;
    TypedFile<Vector3> typed({Vector3(1, 2, 3), Vector3(-4, 0.5f, 9), Vector3(0, 0, 0)}, 9, false);
    for (const Bytes& whole : {WriteAnimationBytes(plain.file), WriteAnimationBytes(typed.file)}) {
        ASSERT_FALSE(whole.empty());
        for (size_t at = 0; at < whole.size(); ++at) {
            for (uint8_t flip : {uint8_t(0xFF), uint8_t(0x01)}) {
                Bytes bytes = whole;
                bytes[at] ^= flip;
                const std::string what = "byte " + std::to_string(at) + " of " + std::to_string(whole.size()) +
                                         " flipped by " + std::to_string(flip);
                AnimationBulkRead::SetEnabled(false);
                Animation memberWise;
                const bool memberRead = ReadAnimation(memberWise, bytes);
                AnimationBulkRead::SetEnabled(true);
                for (bool lends : {true, false}) {
                    Animation bulk;
                    const bool bulkRead = ReadAnimation(bulk, bytes, nullptr, "walk.anm", nullptr, lends);
                    ASSERT_EQ(bulkRead, memberRead) << what << (lends ? " (lent)" : " (copied)");
                    ASSERT_EQ(bulk.mValues.GetSize(), memberWise.mValues.GetSize()) << what;
                    if (!bulkRead) {
                        EXPECT_EQ(bulk.mpValueBlock, nullptr) << what;
                        EXPECT_EQ(bulk.mpKeyBuffer, nullptr) << what;
                        continue;
                    }
                    for (int i = 0; i < bulk.mValues.GetSize(); ++i) {
                        AnimationValueInterfaceBase* x = bulk.mValues[i].Get();
                        AnimationValueInterfaceBase* y = memberWise.mValues[i].Get();
                        ASSERT_TRUE(x && y) << what << " value " << i;
                        ASSERT_EQ(x->GetMetaClassDescription(), y->GetMetaClassDescription()) << what;
                        EXPECT_TRUE(x->mName == y->mName && x->mFlags == y->mFlags) << what << " value " << i;
                        EXPECT_TRUE(SameKeys<float>(x, y) && SameKeys<Vector3>(x, y) && SameConstant<Vector3>(x, y))
                            << what << " value " << i;
                    }
                }
            }
        }
    }
}

// The writer's fixtures: coded names, which the bulk reader hands to the stream, the older layouts
// and the engine's empty file, which it never takes, and a table that mixes a keyframed track in.
TEST_F(AnimationBulkReadTest, TheWritersOtherFilesLoadAlikeWithBothReaders)
{
    Version4Fixture coded;
    EXPECT_TRUE(CompareReaders(WriteAnimationBytes(coded.file), "coded names", coded.table.get()));
    Version4Fixture plain;
    plain.file.mpNameTable = nullptr;
    EXPECT_TRUE(CompareReaders(WriteAnimationBytes(plain.file), "plain names"));
    for (int version = 0; version <= 3; ++version) {
        OlderFixture older(version);
        EXPECT_FALSE(CompareReaders(WriteAnimationBytes(older.file), "layout " + std::to_string(version)));
    }
    OlderFixture keyframed(4);
    Version4Fixture mixed;
    mixed.file.mpNameTable = nullptr;
    mixed.file.mGroups.push_back(keyframed.file.mGroups[0]);
    EXPECT_FALSE(CompareReaders(WriteAnimationBytes(mixed.file), "a keyframed track among them"));
    const Bytes empty = EngineEmptyFile();
    ASSERT_FALSE(empty.empty());
    EXPECT_FALSE(CompareReaders(empty, "the engine's empty file"));
}

} // namespace
