#pragma once
// A live object cache over the test resource types, with the test's memory figures.

#include "ResourceTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "resources/HandleBase.h"
#include "resources/ObjCacheMgr.h"

#include <gtest/gtest.h>

namespace restest {

class CacheTest : public ::testing::Test {
protected:
    CacheTest()
    {
        Control() = TestResourceControl();
        mTestType = GetMetaClassDescription<TestResource>();
        mOtherType = GetMetaClassDescription<OtherResource>();
        GameClock::SetFrameNumberForTest(0);
        ObjCacheMgr::SetMemoryGauge(&TestGauge());
        mCache = new ObjCacheMgr();
    }
    ~CacheTest() override
    {
        delete mCache;
        ObjCacheMgr::SetMemoryGauge(nullptr);
    }

    // A handle on a loaded resource of the name.
    Handle<TestResource> Loaded(const char* name)
    {
        Handle<TestResource> h(String{name});
        EXPECT_NE(h.GetObject(), nullptr) << name;
        return h;
    }

    ConsoleCapture mCapture;
    MetaClassDescription* mTestType = nullptr;
    MetaClassDescription* mOtherType = nullptr;
    ObjCacheMgr* mCache = nullptr;
};

} // namespace restest
