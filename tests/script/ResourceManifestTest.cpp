// Resource manifests: written by ResourceSaveManifest from what the cache holds, read back by
// ResourceLoadManifest, and what a damaged or hostile manifest does.

#include <gtest/gtest.h>

#include "PropertyScriptEnv.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaStream.h"
#include "script/ResourceManifest.h"

#include <filesystem>

namespace {

using scripttest::Lines;
using Names = std::vector<std::string>;

// WriteSet, WriteManifest and WriteRawManifest put files under c:\game\, the folder that mHost
// names on the real disk. Read and Loaded then look at the two results a test cares about: what a
// manifest holds, and what the cache holds after a load.
class Manifests : public scripttest::PropertyScriptEnv {
protected:
    void WriteSet(const char* name)
    {
        PropertySet set;
        set.SetKeyValue(Symbol("Key"), 1);
        MetaStream out;
        ASSERT_TRUE(out.Open(String("c:\\game\\") + name, MetaStream::eMode_Write));
        PropertySet::MetaOperation_Serialize(&set, GetMetaClassDescription<PropertySet>(), nullptr, &out);
        ASSERT_TRUE(out.Close());
    }
    // A manifest of the given names, written by the engine's writer.
    void WriteManifest(const char* name, const Names& names)
    {
        Set<String> set;
        for (const std::string& n : names)
            set.insert(String(n.c_str()));
        MetaStream out;
        ASSERT_TRUE(out.Open(String("c:\\game\\") + name, MetaStream::eMode_Write));
        ASSERT_NE(Meta::PerformOperation(&set, GetMetaClassDescription<Set<String>>(), nullptr, eMetaOp_Serialize, &out),
                  0);
        ASSERT_TRUE(out.Close());
    }
    // A manifest whose body is the given bytes.
    void WriteRawManifest(const char* name, const std::vector<uint8_t>& body)
    {
        // The bytes go out through the same stream class as a good manifest, so only the body is
        // damaged and the reader gets as far as the Set itself.
        MetaStream out;
        ASSERT_TRUE(out.Open(String("c:\\game\\") + name, MetaStream::eMode_Write));
        out.WriteData(body.data(), int(body.size()));
        ASSERT_TRUE(out.Close());
    }
    Names Read(const char* name)
    {
        Set<String> set;
        // EXPECT and not ASSERT: a gtest ASSERT needs a function that returns void.
        EXPECT_TRUE(ResourceManifest::Read(String(name), set));
        Names names;
        for (const String& n : set)
            names.emplace_back(n.c_str());
        return names;
    }
    bool Loaded(const char* name)
    {
        Ptr<HandleObjectInfo> entry = mpCache->FindCachedObject(String(name));
        // A name the cache does not know gives the shared placeholder entry, while a known name
        // may still have no object. Both count as not loaded.
        return entry.Get() != HandleBase::sPlaceholder.GetHandleObjectInfo() && entry->GetObject() != nullptr;
    }
};

TEST_F(Manifests, ASavedManifestHoldsTheCachedNamesSortedAndLowerCase)
{
    WriteSet("Hall.prop");
    WriteSet("attic.prop");
    // The third argument keeps temp.prop in the cache with no file, so its place in the manifest
    // shows that the names come from the cache and not from the folder.
    Run("Load('Hall.prop') Load('attic.prop') Create('Temp.prop', false, true)");
    EXPECT_EQ(Eval("ResourceSaveManifest('start.manifest')"), "");
    EXPECT_TRUE(std::filesystem::exists(mHost + "/start.manifest"));
    EXPECT_EQ(Read("start.manifest"), (Names{"attic.prop", "hall.prop", "temp.prop"}));
}

TEST_F(Manifests, LoadingAManifestLoadsEveryNameAndReportsThoseThatDoNotLoad)
{
    WriteSet("hall.prop");
    WriteSet("attic.prop");
    WriteManifest("start.manifest", {"attic.prop", "hall.prop", "missing.prop"});
    EXPECT_EQ(Eval("ResourceLoadManifest('start.manifest')"), "");
    EXPECT_TRUE(Loaded("hall.prop"));
    EXPECT_TRUE(Loaded("attic.prop"));
    EXPECT_FALSE(Loaded("missing.prop"));
    // The script call returns nothing even when a name fails, so the log line is what tells of the
    // missing file.
    EXPECT_EQ(mCapture.Count("Failed to load: missing.prop"), 1u);
}

TEST_F(Manifests, ADamagedManifestLoadsNothing)
{
    // The file is there and would load, so if it stays unloaded below it is because the whole
    // manifest was turned down.
    WriteSet("hall.prop");
    // Lowest byte first: 1000 is 0x3E8 and becomes E8 03 00 00.
    auto putU32 = [](std::vector<uint8_t>& bytes, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    };
    // No closing zero is written; the length goes in front through putU32.
    auto putText = [](std::vector<uint8_t>& bytes, const char* text) {
        for (; *text != 0; ++text)
            bytes.push_back(uint8_t(*text));
    };
    std::vector<uint8_t> countPastEnd;
    // The body is these four bytes alone: a count of 1000 with no names behind it.
    putU32(countPastEnd, 1000);
    // Two names: the first whole, the second said to be 64 bytes long with one left.
    std::vector<uint8_t> namePastEnd;
    putU32(namePastEnd, 2);
    putU32(namePastEnd, 9);
    putText(namePastEnd, "hall.prop");
    putU32(namePastEnd, 64);
    putText(namePastEnd, "x");
    const struct {
        const char* mpFile;
        std::vector<uint8_t> mBody;
        const char* mpLine;
    } cases[] = {
        {"count.manifest", countPastEnd, "Set: stored count 1000 exceeds the data left"},
        {"name.manifest", namePastEnd, "a string is longer than the rest of the data"},
    };
    for (const auto& c : cases) {
        WriteRawManifest(c.mpFile, c.mBody);
        mCapture.Clear();
        // Taken anew for each case, so that even an entry without an object would show up as a
        // change.
        const int cached = mpCache->GetCachedCount();
        EXPECT_EQ(Eval(std::string("ResourceLoadManifest('") + c.mpFile + "')"), "");
        EXPECT_EQ(mpCache->GetCachedCount(), cached) << c.mpFile;
        EXPECT_FALSE(Loaded("hall.prop")) << c.mpFile;
        EXPECT_EQ(mCapture.Count(c.mpLine), 1u) << c.mpFile;
        Set<String> names;
        // In name.manifest the first name can be read in full, yet the set must come back empty: a
        // failed read hands out no partial list.
        EXPECT_FALSE(ResourceManifest::Read(String(c.mpFile), names));
        EXPECT_TRUE(names.empty());
    }
    EXPECT_EQ(Eval("ResourceLoadManifest('absent.manifest')"), "");
}

// Names inside a manifest are game data: one that would leave the folders is skipped and reported.
TEST_F(Manifests, NamesThatLeaveTheGameFoldersAreSkipped)
{
    WriteSet("hall.prop");
    WriteManifest("hostile.manifest", {"..\\escape.prop", "c:\\escape.prop", "/escape.prop", "hall.prop"});
    mCapture.Clear();
    Eval("ResourceLoadManifest('hostile.manifest')");
    EXPECT_TRUE(Loaded("hall.prop"));
    // One report for each of the three names that point outside; hall.prop, the fourth, still
    // loads.
    EXPECT_EQ(LinesOn("ScriptError").size(), 3u);
    Set<String> cached;
    mpCache->GetCachedObjectNames(cached);
    for (const String& name : cached)
        EXPECT_EQ(name.Find("escape"), String::npos) << name.c_str();
}

TEST_F(Manifests, ManifestFileNamesMustStayInTheGameFolder)
{
    // The four backslashes are halved by C++ and again by Lua, so the function gets
    // c:\in.manifest. The last call gives no name at all and is refused in the same way.
    for (const char* call : {"ResourceSaveManifest('../out.manifest')", "ResourceLoadManifest('c:\\\\in.manifest')",
                             "ResourceSaveManifest()"}) {
        mCapture.Clear();
        EXPECT_EQ(Eval(call), "") << call;
        EXPECT_EQ(LinesOn("ScriptError").size(), 1u) << call;
    }
    // From the game folder, ../out.manifest would land right beside it.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(mHost).parent_path() / "out.manifest"));
}

} // namespace
