#pragma once
// Helpers for tests of described objects: writing an object to a file through operation 20 and
// reading it back, and hand-made descriptions that stand for an older layout of a registered type
// (same names and symbols, other members, not in the registry).

#include "MetaStreamTestUtil.h"

#include "meta/MetaClassDescription.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaType.h"
#include "meta/SerializedVersionInfo.h"

#include <cstddef>
#include <initializer_list>
#include <string>

namespace metatest {

using streamtest::Bytes;

using Meta::InitMember;
using Meta::OffsetIn;

// Writes the object as the whole body of a stream file; true when the file was written.
inline int WriteObject(const char* path, void* object, MetaClassDescription* description, bool* closed = nullptr)
{
    MetaStream out;
    if (!out.Open(String(path), MetaStream::eMode_Write))
        return -1;
    const int result = Meta::PerformOperation(object, description, nullptr, eMetaOp_Serialize, &out);
    const bool ok = out.Close();
    if (closed)
        *closed = ok;
    return result;
}

// Reads the object from a stream file; -1 when the file did not open.
inline int ReadObject(const char* name, void* object, MetaClassDescription* description, uint32_t* errorFlags = nullptr)
{
    MetaStream in;
    if (!in.Open(String(name), MetaStream::eMode_Read))
        return -1;
    const int result = Meta::PerformOperation(object, description, nullptr, eMetaOp_Serialize, &in);
    if (errorFlags)
        *errorFlags = in.GetErrorFlags();
    return result;
}

// The body of a stream file (after magic and version table): exactly n bytes, and nothing after.
inline Bytes ReadBody(const char* name, int n, bool* exact = nullptr)
{
    MetaStream in;
    Bytes body(size_t(n > 0 ? n : 0));
    if (!in.Open(String(name), MetaStream::eMode_Read))
        return Bytes();
    if (n > 0 && in.ReadData(body.data(), n) != n)
        return Bytes();
    if (exact) {
        uint8_t extra;
        *exact = in.ReadData(&extra, 1) == 0;
    }
    return body;
}

// A description of an older layout of the registered type named typeInfoName: same name and
// symbols, members of its own. It stays out of the registry.
class OldLayout {
public:
    OldLayout(const char* typeInfoName, int32_t size, uint32_t flags = 0)
    {
        mDescription.mpTypeInfoName = typeInfoName;
        mDescription.mHash = Symbol(Meta::CleanTypeName(typeInfoName));
        mDescription.mTypeInfoHash = Symbol(typeInfoName);
        mDescription.mFlags = flags;
        mDescription.mClassSize = size;
    }
    ~OldLayout()
    {
        delete mDescription.mpCompiledVersionInfo;
        Meta::DeleteMemberPlan(mDescription);
    }
    OldLayout(const OldLayout&) = delete;
    OldLayout& operator=(const OldLayout&) = delete;

    void Add(MetaMemberDescription& m) { mDescription.AddMember(&m); }
    MetaClassDescription* Get() { return &mDescription; }
    SerializedVersionInfo& Compiled() { return *SerializedVersionInfo::GetCompiled(&mDescription); }

private:
    MetaClassDescription mDescription;
};

// Writes a version record file in format 1 with the engine's writer.
inline bool WriteVersRecord(const char* path, const SerializedVersionInfo& record)
{
    MetaStream out;
    if (!out.Open(String(path), MetaStream::eMode_Write))
        return false;
    record.WriteTo(out);
    return out.Close();
}

// The same record in format 0, byte by byte: a leading text, then names instead of symbols.
inline Bytes Format0Body(const SerializedVersionInfo& record, const std::string& typeName,
                         const std::vector<std::string>& memberTypeNames)
{
    Bytes b;
    streamtest::PutString(b, "written by an old tool");
    streamtest::PutString(b, typeName);
    streamtest::PutU32(b, record.mVersionCrc);
    streamtest::PutU32(b, uint32_t(record.mSize));
    b.push_back(record.mbBlocked ? '1' : '0');
    streamtest::PutU32(b, uint32_t(record.mMembers.GetSize()));
    for (int i = 0; i < record.mMembers.GetSize(); ++i) {
        const auto& m = record.mMembers[i];
        streamtest::PutString(b, std::string(m.mName.CStr()));
        streamtest::PutString(b, memberTypeNames[size_t(i)]);
        streamtest::PutU32(b, uint32_t(m.mSize));
        b.push_back(m.mbBlocked ? '1' : '0');
        streamtest::PutU32(b, m.mVersionCrc);
    }
    return b;
}

// A whole stream file (plain form, empty version table) around a body.
inline Bytes PlainStream(const Bytes& body)
{
    Bytes b = {'E', 'R', 'T', 'M'};
    streamtest::PutU32(b, 0);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// Operation 20 of the object over a plain stream holding body; -1 when the stream did not open.
template <class T>
int ReadPlain(T& object, const Bytes& body, uint32_t* errorFlags = nullptr)
{
    MetaStream stream;
    if (!streamtest::OpenBytes(stream, PlainStream(body)))
        return -1;
    const int result = Meta::PerformOperation(&object, GetMetaClassDescription<T>(), nullptr, eMetaOp_Serialize, &stream);
    if (errorFlags)
        *errorFlags = stream.GetErrorFlags();
    return result;
}

// Little-endian 32-bit words one after the other.
inline Bytes Ints(std::initializer_list<uint32_t> values)
{
    Bytes b;
    for (uint32_t v : values)
        streamtest::PutU32(b, v);
    return b;
}

inline bool WriteHostFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace metatest
