#pragma once
// The dialog suites' fixture: described types registered, a scratch folder for streams, a live
// object cache for property-set parents, the graph seams with the real rules, empty class
// registries and node-type bits, and stream helpers.

#include "../meta/MetaStreamTestUtil.h"
#include "DlgNodeFixtures.h"

#include "foundation/ConsoleCapture.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/FileMemory.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dlgtest {

using streamtest::Bytes;

// An object made through its type, as the cache and the object owners delete it through its type.
template <class T>
T* NewOf()
{
    return static_cast<T*>(GetMetaClassDescription<T>()->New());
}

class DialogTest : public ::testing::Test {
protected:
    DialogTest()
    {
        Meta::InitializeTypes();
        RegisterTestTypes();
        ResetDlgGraphSeams();
        InstallTestRules();
        DlgNodeTypeBits::Clear();
        mCache = std::make_unique<ObjCacheMgr>();
    }
    ~DialogTest() override
    {
        DlgNodeTypeBits::Clear();
        ClearNodeClassRegistry();
        ClearChildClassRegistry();
        mCache->ClearNonPurgableFlags();
        mCache->PurgeAll();
        mCache.reset();
        HandleObjectInfo::FreeUnreferencedEntries();
        // Last: the graphs that went above deleted their rules through these seams.
        ResetDlgGraphSeams();
    }

    // A property set in the cache under the name, for use as a parent.
    Handle<PropertySet> CachedSet(const char* name)
    {
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        Handle<PropertySet> handle(mCache->AddCachedObject(String(name), set));
        return handle;
    }

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> out;
        for (const ConsoleCapture::Line& line : mCapture.Lines())
            out.push_back(line.text);
        return out;
    }

    ConsoleCapture mCapture;
    streamtest::ScratchFolder mFolder;
    std::unique_ptr<ObjCacheMgr> mCache;
};

template <class T>
Bytes Write(T& object)
{
    return WriteBytes(&object, GetMetaClassDescription<T>());
}

// True when the bytes read back into the object and nothing of them is left over.
inline bool ReadBytes(const Bytes& bytes, void* object, MetaClassDescription* type)
{
    MetaStream in;
    if (!in.OpenRead(streamtest::MemoryFile(bytes), String("dialog.bin")))
        return false;
    return Meta::PerformOperation(object, type, nullptr, eMetaOp_Serialize, &in) == eMetaOp_Succeed &&
           in.GetRemainingBytes() == 0;
}

template <class T>
bool Read(const Bytes& bytes, T& object)
{
    return ReadBytes(bytes, &object, GetMetaClassDescription<T>());
}

// The ids of a set's children, in order.
inline std::vector<DlgObjID> IDs(DlgChildSet& set)
{
    std::vector<DlgObjID> ids;
    for (int i = 0; i < set.GetNumChildren(); ++i)
        ids.push_back(set.GetChild(i)->mDlgObjID);
    return ids;
}

inline DlgObjID ID(uint64_t value)
{
    return DlgObjID(Symbol::FromCrc64(value));
}

} // namespace dlgtest
