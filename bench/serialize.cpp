// Member-wise serialization throughput: 100k small described objects (int, float, bool, String,
// Symbol) written to and read from a MetaStream, and an array of 1M three-float vectors moved by
// the bulk element transfer and, for comparison, one element at a time; memcpy of the same bytes
// is the reference. Writing measures the body going into the stream (the file is not written);
// reading measures the plain stream form in memory and the enciphered form the engine writes.
#include "BenchFolder.h"
#include "BenchStreams.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/FileMemory.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the meta system's serialize operation through write and read functions passed as template
// arguments. BM_Write opens a fresh stream per iteration and hands it to the write function;
// BM_Read has StreamFile turn a write function's output into file bytes once, then reads them back
// from memory in each iteration. The source arrays and the folder are function-local statics,
// built on first use and shared. Intrinsic types have to be initialized before a description is
// asked for, so BM_Write and StreamFile do that first.
struct Prop {
    int mId = 0;
    float mWeight = 0;
    bool mbVisible = false;
    String mName;
    Symbol mKey;
};

// Three floats, 12 bytes; the kElements * 12 given to the memcpy reference relies on that size.
struct Vec3 {
    float x = 0, y = 0, z = 0;
};

// Resets the description to its defaults before filling it in. The getter is stored as a function
// pointer, so the member's own type description is not fetched here.
void Member(MetaMemberDescription& m, const char* name, size_t offset, MetaClassDescriptionGetter getter)
{
    m = MetaMemberDescription();
    m.mpName = name;
    m.mOffset = int32_t(offset);
    m.mpMemberDescGetter = getter;
}

} // namespace

// Stands between the two unnamed namespaces because a specialization of the global MetaType
// template has to be declared at global scope, and before Prop's description is first requested.
template <>
struct MetaType<Prop> {
    static const char* TypeInfoName() { return "class BenchProp"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        // Static, so the addresses given to AddMember stay valid after this function returns.
        static MetaMemberDescription m[5];
        Member(m[0], "mId", offsetof(Prop, mId), &GetMetaClassDescription<int>);
        Member(m[1], "mWeight", offsetof(Prop, mWeight), &GetMetaClassDescription<float>);
        Member(m[2], "mbVisible", offsetof(Prop, mbVisible), &GetMetaClassDescription<bool>);
        Member(m[3], "mName", offsetof(Prop, mName), &GetMetaClassDescription<String>);
        Member(m[4], "mKey", offsetof(Prop, mKey), &GetMetaClassDescription<Symbol>);
        for (auto& member : m)
            d.AddMember(&member);
    }
};

template <>
struct MetaType<Vec3> {
    static const char* TypeInfoName() { return "struct BenchVector3"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        d.mFlags |= MetaFlag_NoBlock;
        static MetaMemberDescription x, y, z;
        Member(x, "x", offsetof(Vec3, x), &GetMetaClassDescription<float>);
        Member(y, "y", offsetof(Vec3, y), &GetMetaClassDescription<float>);
        Member(z, "z", offsetof(Vec3, z), &GetMetaClassDescription<float>);
        d.AddMember(&x);
        d.AddMember(&y);
        d.AddMember(&z);
    }
};

namespace {

constexpr int kObjects = 100000;
constexpr int kElements = 1000000;

BenchFolder& Folder()
{
    static BenchFolder sFolder("zarn-bench-serialize");
    return sFolder;
}

// Object 6 gets weight 3, not visible, and the name door_handle; object 7 gets weight 3.5,
// visible, and the name lamp.
const std::vector<Prop>& Props()
{
    static const std::vector<Prop> sProps = [] {
        std::vector<Prop> v(kObjects);
        for (int i = 0; i < kObjects; ++i) {
            v[size_t(i)].mId = i;
            v[size_t(i)].mWeight = float(i) * 0.5f;
            v[size_t(i)].mbVisible = (i & 1) != 0;
            v[size_t(i)].mName = (i % 3) ? "lamp" : "door_handle";
            // Multiplying by an odd constant modulo 2^64 maps different i to different results, so
            // no two objects share a key value.
            v[size_t(i)].mKey = Symbol::FromCrc64(uint64_t(i) * 0x9E3779B97F4A7C15ull);
        }
        return v;
    }();
    return sProps;
}

std::vector<Vec3>& Vectors()
{
    static std::vector<Vec3> sVectors = [] {
        std::vector<Vec3> v(kElements);
        for (int i = 0; i < kElements; ++i)
            v[size_t(i)] = {float(i), float(i) * 0.25f, -float(i)};
        return v;
    }();
    return sVectors;
}

// A write stream whose Close writes nothing: the folder is made unavailable first, so that only
// the serialization into the stream's memory body is timed.
struct BodyWriter {
    MetaStream stream;
    BodyWriter()
    {
        Folder();
        stream.Open(String("c:\\bench\\body.bin"), MetaStream::eMode_Write);
    }
    // Close is called here, not left to the stream's own destructor, because members are destroyed
    // after this body has run, when the folder would be available again. Availability is restored
    // for later users of the shared folder.
    ~BodyWriter()
    {
        Folder().directory->SetUnavailable(true);
        stream.Close();
        Folder().directory->SetUnavailable(false);
    }
};

void WriteProps(MetaStream& s)
{
    MetaClassDescription* type = GetMetaClassDescription<Prop>();
    // The cast supplies the mutable pointer for PerformOperation. The elements must keep their
    // values, since later runs serialize the same static array.
    for (const Prop& p : Props())
        Meta::PerformOperation(const_cast<Prop*>(&p), type, nullptr, eMetaOp_Serialize, &s);
}

void WriteVectorsBulk(MetaStream& s)
{
    Meta::SerializeElements(Vectors().data(), kElements, GetMetaClassDescription<Vec3>(), s);
}

void WriteVectorsOneByOne(MetaStream& s)
{
    MetaClassDescription* type = GetMetaClassDescription<Vec3>();
    for (Vec3& v : Vectors())
        Meta::PerformOperation(&v, type, nullptr, eMetaOp_Serialize, &s);
}

std::vector<uint8_t> StreamFile(void (*write)(MetaStream&), bool enciphered, int* bodyLength)
{
    Meta::InitializeIntrinsicTypes();
    return bench::StreamFile(Folder(), write, enciphered, bodyLength);
}

template <void (*kWrite)(MetaStream&)>
void BM_Write(benchmark::State& state)
{
    Meta::InitializeIntrinsicTypes();
    int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // On the heap, so that opening and closing the stream both fall inside paused timing.
        auto* writer = new BodyWriter();
        state.ResumeTiming();
        kWrite(writer->stream);
        state.PauseTiming();
        // Taken before the delete, which closes the stream.
        bytes += writer->stream.GetPosition();
        delete writer;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(bytes);
}

void ReadProps(MetaStream& s)
{
    // Static, so later iterations read into objects that already exist instead of constructing
    // 100,000 new ones.
    static std::vector<Prop> sTarget(kObjects);
    MetaClassDescription* type = GetMetaClassDescription<Prop>();
    for (Prop& p : sTarget)
        Meta::PerformOperation(&p, type, nullptr, eMetaOp_Serialize, &s);
}

void ReadVectorsBulk(MetaStream& s)
{
    static std::vector<Vec3> sTarget(kElements);
    Meta::SerializeElements(sTarget.data(), kElements, GetMetaClassDescription<Vec3>(), s);
}

void ReadVectorsOneByOne(MetaStream& s)
{
    static std::vector<Vec3> sTarget(kElements);
    MetaClassDescription* type = GetMetaClassDescription<Vec3>();
    for (Vec3& v : sTarget)
        Meta::PerformOperation(&v, type, nullptr, eMetaOp_Serialize, &s);
}

template <void (*kWrite)(MetaStream&), void (*kRead)(MetaStream&), bool kEnciphered>
void BM_Read(benchmark::State& state)
{
    int bodyLength = 0;
    const std::vector<uint8_t> file = StreamFile(kWrite, kEnciphered, &bodyLength);
    for (auto _ : state) {
        state.PauseTiming();
        auto* memory = new FileMemory();
        memory->Write(file.data(), int(file.size()));
        // Writing leaves the position behind the last byte, so it goes back to the start before
        // the stream opens.
        memory->Seek(0, FileInterface::kSeekSet);
        auto* s = new MetaStream();
        s->OpenRead(memory, String("file.bin"));
        state.ResumeTiming();
        kRead(*s);
        state.PauseTiming();
        if (s->IsFailed())
            state.SkipWithError("the read failed");
        delete s;
        state.ResumeTiming();
    }
    // Widened first: 200 iterations over 12,000,000 bytes make 2,400,000,000, more than a 32-bit
    // int holds.
    state.SetBytesProcessed(int64_t(state.iterations()) * bodyLength);
}

} // namespace

BENCHMARK(bench::MemcpyBytes)->Name("BM_Memcpy")->Arg(kElements * 12)->Arg(3533331)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write<&WriteVectorsBulk>)->Name("BM_WriteVector3Array/bulk")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write<&WriteVectorsOneByOne>)->Name("BM_WriteVector3Array/one_by_one")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read<&WriteVectorsBulk, &ReadVectorsBulk, false>)->Name("BM_ReadVector3Array/bulk/plain")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read<&WriteVectorsBulk, &ReadVectorsBulk, true>)->Name("BM_ReadVector3Array/bulk/enciphered")->Unit(benchmark::kMillisecond);
// The stream is written by the bulk call and read one element at a time, so this pair relies on
// both forms sharing one byte layout.
BENCHMARK(BM_Read<&WriteVectorsBulk, &ReadVectorsOneByOne, false>)->Name("BM_ReadVector3Array/one_by_one/plain")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write<&WriteProps>)->Name("BM_WriteSmallObjects")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read<&WriteProps, &ReadProps, false>)->Name("BM_ReadSmallObjects/plain")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read<&WriteProps, &ReadProps, true>)->Name("BM_ReadSmallObjects/enciphered")->Unit(benchmark::kMillisecond);
