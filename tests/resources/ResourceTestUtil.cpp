/*
 * Supplies the meta operations that the resource tests put behind two resource types, all
 * reporting into the one record Control() returns. Creating and deleting objects moves a shared
 * live count, and the memory gauge is computed from that count, so each object made or deleted
 * changes the use the gauge reports. A load reads the record's mode to decide whether it succeeds,
 * fails or leaves a finished object behind a failure. The record is static and nothing here resets
 * it, so counts and hooks carry over until a test clears them.
 */
#include "ResourceTestUtil.h"

#include "foundation/Heap.h"
#include "resources/HandleBase.h"

#include <new>

namespace restest {

TestResourceControl& Control()
{
    static TestResourceControl sControl;
    return sControl;
}

namespace {

template <class T>
void* NewCounted()
{
    ++Control().mLive;
    // Built in place on heap memory, so deletion has to run the destructor and then Free; a plain
    // delete would not match.
    return new (GetHeap().Alloc(sizeof(T))) T();
}

template <class T>
void DeleteCounted(void* object)
{
    // The count drops before the hook runs, while the object is still intact: with three objects
    // alive, the hook reads two megabytes used.
    --Control().mLive;
    if (Control().mpOnDelete != nullptr)
        Control().mpOnDelete();
    static_cast<T*>(object)->~T();
    GetHeap().Free(object);
}

// The user data must be a ResourceLoadRequest. kFail leaves the request's object and loaded flag
// untouched but still counts as a load; kHalfBuilt fills both in and then reports failure, so the
// caller has an object to deal with.
template <class T>
int Load(void*, MetaClassDescription* type, MetaMemberDescription*, void* userData)
{
    auto* request = static_cast<ResourceLoadRequest*>(userData);
    TestResourceControl& c = Control();
    ++c.mLoads;
    c.mLastFileName = request->mFileName;
    if (c.mMode == TestResourceControl::kFail)
        return eMetaOp_Fail;
    if (c.mpDuringLoad != nullptr)
        c.mpDuringLoad();
    // Asks for the same name while its own load is still running. The record's pointer starts as
    // 1, so a null stored here can be told from a branch that never ran.
    if (c.mMode == TestResourceControl::kAsksForItself) {
        HandleBase self;
        self.SetObjectByName(request->mFileName, type);
        c.mpInnerObject = self.GetHandleObjectPointer();
    }
    request->mpObject = type->New();
    request->mbLoaded = true;
    // Differs from the default 0, so a loaded object can be told from one merely constructed.
    static_cast<T*>(request->mpObject)->mValue = 7;
    return c.mMode == TestResourceControl::kHalfBuilt ? eMetaOp_Fail : eMetaOp_Succeed;
}

int Lock(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    ++Control().mLocks;
    return eMetaOp_Succeed;
}

int Unlock(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    ++Control().mUnlocks;
    return eMetaOp_Succeed;
}

int Attach(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    ++Control().mAttached;
    return eMetaOp_Succeed;
}

int SetName(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    static_cast<TestResource*>(object)->mName = *static_cast<String*>(userData);
    return eMetaOp_Succeed;
}

uint32_t GaugeSize() { return 64u << 20; }
// One live object is 1 << 20 = 1048576 bytes; objects of both types count.
uint32_t GaugeUsed() { return uint32_t(Control().mLive) << 20; }
uint32_t GaugeSpace(int) { return GaugeUsed(); }

} // namespace

const ObjCacheMgr::MemoryGauge& TestGauge()
{
    static const ObjCacheMgr::MemoryGauge sGauge{&GaugeSize, &GaugeUsed, &GaugeSpace};
    return sGauge;
}

} // namespace restest

using restest::OtherResource;
using restest::TestResource;

const MetaClassOperations* MetaType<TestResource>::GetObjectOperations()
{
    static const MetaClassOperations sOps{&restest::NewCounted<TestResource>, &restest::DeleteCounted<TestResource>,
                                          nullptr, nullptr, nullptr, nullptr};
    return &sOps;
}

void MetaType<TestResource>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "tres";
    // Static because the description is handed the address of each node, which has to stay valid
    // after this function returns.
    static MetaOperationDescription sNodes[] = {
        {eMetaOp_Load, &restest::Load<TestResource>, nullptr},
        {eMetaOp_Lock, &restest::Lock, nullptr},
        {eMetaOp_Unlock, &restest::Unlock, nullptr},
        {eMetaOp_SetHandleObjectInfo, &restest::Attach, nullptr},
        {eMetaOp_SetObjectName, &restest::SetName, nullptr},
    };
    for (auto& node : sNodes)
        d.InstallSpecializedMetaOperation(&node);
}

const MetaClassOperations* MetaType<OtherResource>::GetObjectOperations()
{
    static const MetaClassOperations sOps{&restest::NewCounted<OtherResource>, &restest::DeleteCounted<OtherResource>,
                                          nullptr, nullptr, nullptr, nullptr};
    return &sOps;
}

void MetaType<OtherResource>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "ores";
    static MetaOperationDescription sNodes[] = {{eMetaOp_Load, &restest::Load<OtherResource>, nullptr}};
    d.InstallSpecializedMetaOperation(&sNodes[0]);
}
