#pragma once
// A live object cache over a scratch folder for property-set tests: sets made in memory and held
// by the cache under a name, stored sets written by the engine's writer or byte by byte, and
// key callbacks that record what they were told.

#include "../meta/MetaStreamTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "foundation/Function1.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/SerializedVersionInfo.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace proptest {

using streamtest::Bytes;

class PropertySetTest : public ::testing::Test {
protected:
    PropertySetTest()
    {
        Meta::InitializeIntrinsicTypes();
        GetMetaClassDescription<PropertySet>();
        GetMetaClassDescription<Handle<PropertySet>>();
        GameClock::SetFrameNumberForTest(0);
        mCache = new ObjCacheMgr();
    }
    ~PropertySetTest() override
    {
        PropertySet::ProcessAllModified();
        delete mCache;
        HandleObjectInfo::FreeUnreferencedEntries();
    }

    // A new empty set held by the cache under the name.
    Handle<PropertySet> Make(const char* name)
    {
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        return Handle<PropertySet>(mCache->AddCachedObject<PropertySet>(String(name), set));
    }
    // A handle by name; nothing is loaded yet.
    static Handle<PropertySet> Named(const char* name) { return Handle<PropertySet>(String(name)); }

    // Writes the set with the engine's writer; the operation's result.
    int Write(const char* name, PropertySet& set)
    {
        MetaStream out;
        if (!out.Open(String("c:\\save\\") + name, MetaStream::eMode_Write))
            return -1;
        const int result =
            PropertySet::MetaOperation_Serialize(&set, GetMetaClassDescription<PropertySet>(), nullptr, &out);
        return out.Close() ? result : -1;
    }
    // A stream file whose body is the given bytes, with the version table a stored set needs.
    void WriteRaw(const char* name, const Bytes& body)
    {
        MetaStream out;
        ASSERT_TRUE(out.Open(String("c:\\save\\") + name, MetaStream::eMode_Write));
        out.AddVersionInfo(*SerializedVersionInfo::GetCompiled(GetMetaClassDescription<PropertySet>()));
        out.AddVersionInfo(*SerializedVersionInfo::GetCompiled(GetMetaClassDescription<Flags>()));
        if (!body.empty())
            out.WriteData(body.data(), int(body.size()));
        ASSERT_TRUE(out.Close());
    }
    // The body of a stream file (after its header); everything that is there.
    static Bytes Body(const char* name)
    {
        MetaStream in;
        Bytes body;
        if (!in.Open(String(name), MetaStream::eMode_Read))
            return body;
        uint8_t byte;
        while (in.ReadData(&byte, 1) == 1)
            body.push_back(byte);
        return body;
    }

    streamtest::ScratchFolder mFolder;
    ConsoleCapture mCapture;
    ObjCacheMgr* mCache = nullptr;
};

// What the recording callbacks heard: (tag, value) in call order.
struct Heard {
    std::string mTag;
    int mValue;
    bool operator==(const Heard&) const = default;
};
std::vector<Heard>& Calls();

void HeardA(const int& value);
void HeardB(const int& value);
void HeardC(const int& value);

inline FunctionBase* Record(void (*fn)(const int&))
{
    return new Function1<int>(fn);
}

// Byte builders of the stored form.
inline void PutSymbol(Bytes& b, Symbol s)
{
    streamtest::PutU64(b, s.mCrc64);
}
inline Symbol TypeSymbol(MetaClassDescription* type)
{
    return type->GetNameSymbol();
}

} // namespace proptest
