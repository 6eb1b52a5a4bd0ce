// Loading a 200-joint skeleton from its stored bytes (plain stream form, in memory): open the
// stream, make the skeleton through its description, read it member by member and check its
// parents, then delete it; against reading the same bytes into plain structs written here, with
// std::vector, std::map and std::string, checking every length as it goes.
#include "BenchFolder.h"
#include "BenchStreams.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "meta/FileMemory.h"
#include "scene/Skeleton.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Both benchmarks load from one static Stored buffer, a header followed by the serialized body,
// which StoredSkeleton builds on its first call, before the timed loops. BM_LoadSkeleton gives the
// whole buffer to a MetaStream and lets the type description drive the read. ReadPlain starts at
// mBodyStart and walks the same body by hand through Reader, so its field order and sizes have to
// follow what Skeleton's description writes. Each benchmark ends with an error if a load does not
// give kJoints joints.
constexpr int kJoints = 200;
// Loads per iteration: an iteration of 1 ms means 1 microsecond a load, and the item rate is
// skeletons per second.
constexpr int kLoads = 1000;

using Bytes = std::vector<uint8_t>;

struct Stored {
    Bytes mFile;        // the plain stream form
    size_t mBodyStart;  // after the magic and the version table
};

const Stored& StoredSkeleton()
{
    static const Stored sStored = [] {
        Meta::InitializeTypes();
        Skeleton skeleton;
        for (int i = 0; i < kJoints; ++i) {
            Skeleton::Entry entry;
            entry.mJointName = Symbol(("joint" + std::to_string(i)).c_str());
            // A binary tree with each parent stored before its children: joint 0 is the root with
            // -1, joints 5 and 6 both get parent 2, and joint 199 gets 99.
            entry.mParentIndex = i == 0 ? -1 : (i - 1) / 2;
            entry.mLocalPos = Vector3(float(i), 1.0f, 2.0f);
            entry.mResourceGroupMembership[String("upper body")] = 0.5f;
            entry.mResourceGroupMembership[String("face")] = 1.0f;
            skeleton.mEntries.AppendElement(entry);
        }
        BenchFolder folder("zarn-bench-skeleton");
        MetaStream out;
        out.Open(String("c:\\bench\\bench.skl"), MetaStream::eMode_Write);
        Meta::PerformOperation(&skeleton, GetMetaClassDescription<Skeleton>(), nullptr, eMetaOp_Serialize, &out);
        const Bytes bytes = bench::ClosedStreamBytes(out);
        auto* file = new FileMemory();
        file->Write(bytes.data(), int(bytes.size()));
        file->Seek(0, FileInterface::kSeekSet);
        // Reading the closed stream back gives the version table and the body from which the plain
        // form is put together below.
        MetaStream in;
        in.OpenRead(file, String("bench.skl"));
        Stored stored;
        stored.mFile = {'E', 'R', 'T', 'M'};
        // Appends the low byte first, whatever the host's order: 0x01020304 becomes 04 03 02 01.
        const auto put32 = [&](uint32_t v) {
            for (int b = 0; b < 4; ++b)
                stored.mFile.push_back(uint8_t(v >> (8 * b)));
        };
        put32(uint32_t(in.GetVersionInfoCount()));
        for (int i = 0; i < in.GetVersionInfoCount(); ++i) {
            // Low half, then high half, which together make one little-endian 64-bit value; with
            // the version word an entry takes 12 bytes.
            put32(uint32_t(in.GetVersionInfo(i).mTypeSymbolCrc));
            put32(uint32_t(in.GetVersionInfo(i).mTypeSymbolCrc >> 32));
            put32(in.GetVersionInfo(i).mVersionCrc);
        }
        // Magic and count take 8 bytes and each version entry 12, so five entries would put the
        // body at offset 68.
        stored.mBodyStart = stored.mFile.size();
        Bytes body(size_t(in.GetRemainingBytes()));
        in.ReadData(body.data(), int(body.size()));
        stored.mFile.insert(stored.mFile.end(), body.begin(), body.end());
        // Eight bytes cover just the block and count words that ReadPlain takes first, so a body
        // no longer than that holds no joint. This only prints; the joint counts checked in the
        // benchmarks end the run.
        if (stored.mFile.size() <= stored.mBodyStart + 8)
            std::fprintf(stderr, "bench_skeleton_load: the skeleton was not written\n");
        return stored;
    }();
    return sStored;
}

void BM_LoadSkeleton(benchmark::State& state)
{
    // Has to come first: the call also runs Meta::InitializeTypes, which the description lookup on
    // the next line depends on.
    const Stored& stored = StoredSkeleton();
    MetaClassDescription* type = GetMetaClassDescription<Skeleton>();
    for (auto _ : state) {
        for (int n = 0; n < kLoads; ++n) {
            auto* file = new FileMemory();
            file->Write(stored.mFile.data(), int(stored.mFile.size()));
            file->Seek(0, FileInterface::kSeekSet);
            MetaStream in;
            in.OpenRead(file, String("bench.skl"));
            void* skeleton = type->New();
            const int result = Meta::PerformOperation(skeleton, type, nullptr, eMetaOp_Serialize, &in);
            // Read before the delete, as the entries go with the skeleton. Checking after the
            // delete means the early return leaves no skeleton behind.
            const int joints = static_cast<Skeleton*>(skeleton)->mEntries.GetSize();
            type->Delete(skeleton);
            if (result != eMetaOp_Succeed || joints != kJoints) {
                state.SkipWithError("the skeleton did not load");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kLoads);
}
BENCHMARK(BM_LoadSkeleton)->Unit(benchmark::kMillisecond);

// ---- the reference: the same bytes into plain structs ----

struct PlainJoint {
    uint64_t mName = 0;
    uint64_t mParentName = 0;
    int32_t mParent = -1;
    // These are 12, 16, 28 and 36 bytes, the literal sizes in ReadPlain; change both together.
    float mPos[3], mQuat[4], mRest[7], mScales[9];
    std::map<std::string, float> mGroups;
    int32_t mFlags = 0;
};

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool Take(void* out, size_t n)
    {
        // mAt never passes mSize, so the subtraction cannot wrap, as mAt + n could. With 10 bytes,
        // mAt at 8 and n of 4, 2 is less than 4: the call fails and leaves the output and the
        // position untouched.
        if (mSize - mAt < n)
            return false;
        std::memcpy(out, mData + mAt, n);
        mAt += n;
        return true;
    }
    bool U32(uint32_t& v) { return Take(&v, 4); }
    size_t Left() const { return mSize - mAt; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

bool ReadPlain(const Stored& stored, std::vector<PlainJoint>& joints)
{
    Reader r(stored.mFile.data() + stored.mBodyStart, stored.mFile.size() - stored.mBodyStart);
    uint32_t block, count, skip;
    // A joint takes more than one byte, so a count above the bytes left cannot be real; rejecting
    // it here bounds the resize.
    if (!r.U32(block) || !r.U32(count) || count > r.Left())
        return false;
    joints.resize(count);
    for (PlainJoint& j : joints) {
        uint32_t groups;
        // Takes 132 bytes up to and including the group count. The block words are read and
        // ignored, while the word after each 8-byte name must be 0. The chain stops at the first
        // failure, leaving joints partly filled.
        if (!r.Take(&j.mName, 8) || !r.U32(skip) || skip != 0 || !r.Take(&j.mParentName, 8) || !r.U32(skip) ||
            skip != 0 || !r.Take(&j.mParent, 4) || !r.Take(j.mPos, 12) || !r.Take(j.mQuat, 16) || !r.U32(block) ||
            !r.Take(j.mRest, 28) || !r.Take(j.mScales, 36) || !r.U32(block) || !r.U32(groups) || groups > r.Left())
            return false;
        for (uint32_t g = 0; g < groups; ++g) {
            uint32_t length;
            // Checked before the string is allocated, so a bad length cannot ask for more than the
            // stored bytes.
            if (!r.U32(length) || length > r.Left())
                return false;
            std::string key(length, '\0');
            float weight;
            if (!r.Take(key.data(), length) || !r.Take(&weight, 4))
                return false;
            j.mGroups[key] = weight;
        }
        if (!r.Take(&j.mFlags, 4))
            return false;
    }
    // Runs once the joint count is known to be filled. Of 200 joints, a parent of 200 or a joint
    // naming itself is refused; negative values pass, as the root needs.
    for (size_t i = 0; i < joints.size(); ++i) {
        if (joints[i].mParent >= int32_t(joints.size()) || joints[i].mParent == int32_t(i))
            return false;
    }
    return true;
}

void BM_PlainStructs(benchmark::State& state)
{
    const Stored& stored = StoredSkeleton();
    for (auto _ : state) {
        for (int n = 0; n < kLoads; ++n) {
            // Built and destroyed inside the load, so allocation and release are timed here as New
            // and Delete are in BM_LoadSkeleton.
            std::vector<PlainJoint> joints;
            if (!ReadPlain(stored, joints) || joints.size() != size_t(kJoints)) {
                state.SkipWithError("the plain structs were not read");
                return;
            }
            benchmark::DoNotOptimize(joints.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kLoads);
}
BENCHMARK(BM_PlainStructs)->Unit(benchmark::kMillisecond);

} // namespace
