// Input maps as resources: their type descriptions, the "imap" file and what a damaged one does.
#include "InputMapperFixture.h"

#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"

#include <fstream>
#include <iterator>

namespace {

using Bytes = std::vector<uint8_t>;

// Takes input maps through the resource path: their type description, a round trip through the
// engine's writer and the cache, and loads of damaged files. WriteControls produces a valid file
// in the game folder, and ReadHost and WriteHost reach the same folder as raw bytes, so a test can
// cut or alter what the engine wrote. Loading happens through a Handle, whose GetObject returns
// the mapper or null. The file's stored mapper name differs on purpose from the names of the
// files, which lets the tests tell which of the two a loaded mapper carries.
class InputMapFile : public InputMapperFixture {
protected:
    // An input map with two mappings, written by the engine's writer into the game folder.
    void WriteControls(const char* name)
    {
        InputMapper mapper;
        mapper.mName = String("written.imap");
        mapper.AddEvent(768, 0, String("OnClick"), -1);
        mapper.AddEvent(32, 1, String("OnJumpReleased"), 2);
        MetaStream out;
        ASSERT_TRUE(out.Open(String("c:\\game\\") + name, MetaStream::eMode_Write));
        ASSERT_EQ(InputMapper::MetaOperation_Serialize(&mapper, GetMetaClassDescription<InputMapper>(), nullptr, &out),
                  eMetaOp_Succeed);
        // The file is read back by the callers, so it has to be closed, and closed without error,
        // before they go on.
        ASSERT_TRUE(out.Close());
    }
    Bytes ReadHost(const char* name) const
    {
        // A file that cannot be opened yields an empty vector here, not an error; the searches in
        // the damage test then fail their assertions.
        std::ifstream in(mHost + "/" + name, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void WriteHost(const char* name, const Bytes& bytes)
    {
        // Building the string from iterators keeps zero bytes, where a C string would end at the
        // first one.
        WriteFile(name, std::string(bytes.begin(), bytes.end()));
    }
};

TEST_F(InputMapFile, TheDescriptionNamesTheStoredMembersAndOperations)
{
    MetaClassDescription* type = GetMetaClassDescription<InputMapper>();
    EXPECT_STREQ(type->mpExt, "imap");
    EXPECT_EQ(MetaClassDescription::FindByExtension("imap"), type);
    std::vector<std::string> members;
    // The members form a linked list, and the comparison fixes their order as well as their names.
    for (MetaMemberDescription* m = type->mpFirstMember; m != nullptr; m = m->mpNextMember)
        members.emplace_back(m->mpName);
    EXPECT_EQ(members, (std::vector<std::string>{"mName", "mMappedEvents"}));

    // A new mapping answers nothing and names no controller.
    MetaClassDescription* mappingType = GetMetaClassDescription<InputMapper::EventMapping>();
    auto* mapping = static_cast<InputMapper::EventMapping*>(mappingType->New());
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(mapping->mInputCode, 0);
    EXPECT_EQ(mapping->mEvent, 0);
    EXPECT_TRUE(mapping->mScriptFunction.Empty());
    EXPECT_EQ(mapping->mControllerIndexOverride, -1);
    // The object came from the description's New, so it goes back through the same description's
    // Delete.
    mappingType->Delete(mapping);

    InputMapper mapper;
    String name("renamed.imap");
    // The operation is called through a plain function pointer and gets its argument untyped, so
    // the caller must pass the address of a String here and a HandleObjectInfo for the attach
    // operation below.
    EXPECT_EQ(type->GetOperationSpecialization(eMetaOp_SetObjectName)(&mapper, type, nullptr, &name), 1);
    EXPECT_STREQ(mapper.mName.c_str(), "renamed.imap");
    Ptr<HandleObjectInfo> first = mCache->FindOrAddCachedObject(String("one.imap"), type);
    Ptr<HandleObjectInfo> second = mCache->FindOrAddCachedObject(String("two.imap"), type);
    MetaOperation attach = type->GetOperationSpecialization(eMetaOp_SetHandleObjectInfo);
    EXPECT_EQ(attach(&mapper, type, nullptr, first.Get()), 1);
    // The mapper already has an entry at this point; attaching again replaces it.
    EXPECT_EQ(attach(&mapper, type, nullptr, second.Get()), 1);
    EXPECT_EQ(mapper.GetHandleObjectInfo(), second.Get());
}

TEST_F(InputMapFile, AnInputMapWrittenByTheEngineLoadsWithItsMappings)
{
    WriteControls("controls.imap");
    Handle<InputMapper> handle(String("controls.imap"));
    InputMapper* mapper = handle.GetObject();
    ASSERT_NE(mapper, nullptr);
    // A first load keeps the name stored in the file, even though the entry is called
    // "controls.imap".
    EXPECT_STREQ(mapper->mName.c_str(), "written.imap");
    ASSERT_EQ(mapper->GetEventCount(), 2);
    const InputMapper::EventMapping& click = mapper->GetMappedEvents()[0];
    const InputMapper::EventMapping& jump = mapper->GetMappedEvents()[1];
    EXPECT_EQ(click.mInputCode, 768);
    EXPECT_EQ(click.mEvent, 0);
    EXPECT_STREQ(click.mScriptFunction.c_str(), "OnClick");
    EXPECT_EQ(click.mControllerIndexOverride, -1);
    EXPECT_EQ(jump.mInputCode, 32);
    EXPECT_EQ(jump.mEvent, 1);
    EXPECT_STREQ(jump.mScriptFunction.c_str(), "OnJumpReleased");
    EXPECT_EQ(jump.mControllerIndexOverride, 2);
    EXPECT_EQ(mapper->GetHandleObjectInfo(), handle.GetHandleObjectInfo()) << "the cache tells the mapper its entry";
    EXPECT_FALSE(mapper->IsActive());

    // Loaded from another file, it carries the entry's name.
    WriteControls("other.imap");
    // The other file also stores "written.imap", so the name seen afterwards can come from neither
    // file: a reload gives the mapper its entry's name.
    ASSERT_TRUE(handle.Reload(String("other.imap")));
    EXPECT_STREQ(handle.GetObject()->mName.c_str(), "controls.imap");
}

TEST_F(InputMapFile, ADamagedInputMapFailsToLoadWithTheStreamsLine)
{
    WriteControls("controls.imap");
    const Bytes good = ReadHost("controls.imap");
    // The count of two mappings, low byte first, followed by the first mapping's code, 768 or
    // 0x0300. Searching for both together finds the count without relying on the size of what
    // comes before it.
    const uint8_t countThenClick[] = {2, 0, 0, 0, 0x00, 0x03, 0, 0};
    const auto at = std::search(good.begin(), good.end(), std::begin(countThenClick), std::end(countThenClick));
    // The offsets taken from this search are used to index and cut the data, so the test must stop
    // here if nothing was found.
    ASSERT_NE(at, good.end()) << "the mapping count precedes the first mapping";
    const size_t countAt = size_t(at - good.begin());
    const std::string jump = "OnJumpReleased";
    const auto jumpAt = std::search(good.begin(), good.end(), jump.begin(), jump.end());
    ASSERT_NE(jumpAt, good.end());

    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes hugeCount = good;
    hugeCount[countAt + 2] = 0x10;  // 0x100002 mappings, far past the end
    // The data ends after "OnJu", while the string's stored length still promises the full name.
    const Bytes cutInString(good.begin(), jumpAt + 4);
    // Keeps two of the count's four bytes.
    const Bytes cutInCount(good.begin(), good.begin() + long(countAt) + 2);
    const Case cases[] = {
        {"a count past the end", hugeCount},
        {"a string that runs past the end", cutInString},
        {"a file that ends inside the count", cutInCount},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A name of its own gives each case a new cache entry, so no case sees the result of an
        // earlier load.
        const std::string name = "bad" + std::to_string(n++) + ".imap";
        WriteHost(name.c_str(), c.bytes);
        // The exact comparison of the "Cache" lines needs a capture without the previous case's
        // messages.
        mCapture.Clear();
        Handle<InputMapper> handle{String(name.c_str())};
        // This call makes the load happen, so it comes before the checks of the failure flag and
        // the messages.
        EXPECT_EQ(handle.GetObject(), nullptr);
        EXPECT_TRUE(handle.HasFailed());
        EXPECT_FALSE(LinesOn("FileSystem").empty());
        EXPECT_EQ(LinesOn("Cache"), (scripttest::Lines{"Failed to load: " + name}));
    }
}

} // namespace
