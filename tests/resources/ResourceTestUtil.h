#pragma once
// Small builders for the resource tests: a folder tree made on the spot, and a resource type whose
// load, lock and memory use the test controls.

#include "meta/MetaType.h"
#include "resources/ObjCacheMgr.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace restest {

// The line a zip's listing gets when it took a second or more: on a loaded machine a small zip
// may get it too, so checks of what a mount said pass over it.
inline constexpr const char* kSlowListing = "; listing them took ";

// A fresh host folder; files and folders are made in it by relative host path.
class TempTree {
public:
    TempTree()
    {
        char pattern[] = "/tmp/zarn-res-XXXXXX";
        mRoot = mkdtemp(pattern);
    }
    ~TempTree()
    {
        std::error_code ec;
        std::filesystem::remove_all(mRoot, ec);
    }
    std::string Host(const std::string& relative = std::string()) const
    {
        return relative.empty() ? mRoot : mRoot + "/" + relative;
    }
    void File(const std::string& relative, const std::string& content)
    {
        std::filesystem::create_directories(std::filesystem::path(Host(relative)).parent_path());
        std::ofstream(Host(relative), std::ios::binary) << content;
    }
    void Folder(const std::string& relative) { std::filesystem::create_directories(Host(relative)); }
    std::string Read(const std::string& relative) const
    {
        std::ifstream in(Host(relative), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& relative) const { return std::filesystem::exists(Host(relative)); }

private:
    std::string mRoot;
};

// A resource whose load the test steers. Each live object counts as one megabyte of heap.
struct TestResource {
    int mValue = 0;
    String mName;
};

struct TestResourceControl {
    enum Mode { kSucceed, kFail, kHalfBuilt, kAsksForItself };
    Mode mMode = kSucceed;
    int mLoads = 0;
    int mLive = 0;
    int mLocks = 0;
    int mUnlocks = 0;
    int mAttached = 0;
    String mLastFileName;
    void* mpInnerObject = reinterpret_cast<void*>(1);
    void (*mpOnDelete)() = nullptr;  // runs inside each deletion, as a destructor's scripts would
    void (*mpDuringLoad)() = nullptr;  // runs inside each load, as the loads it leads to would
};
TestResourceControl& Control();

// Memory figures from the live test objects: total 64 MB, one megabyte used per object.
const ObjCacheMgr::MemoryGauge& TestGauge();

} // namespace restest

template <>
struct MetaType<restest::TestResource> {
    static const char* TypeInfoName() { return "class TestResource"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};

// A second type, to tell types apart in purges.
namespace restest {
struct OtherResource {
    int mValue = 0;
};
} // namespace restest
template <>
struct MetaType<restest::OtherResource> {
    static const char* TypeInfoName() { return "class OtherResource"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
