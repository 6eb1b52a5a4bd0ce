// Every stored resource of the demo game (its data is written by our own writers at build time)
// loaded and written again, once following the member plans and read steps and once walking
// every member afresh: both give the same bytes, the file's own for the kinds stored member by
// member.

#include "foundation/ByteOrder.h"
#include "foundation/ConsoleCapture.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "platform/os/TempFolder.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileMemory.h"
#include "meta/FileSysBase.h"
#include "resources/ObjCacheMgr.h"
#include "services/EngineServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const std::filesystem::path kDemoData = std::filesystem::path(ZARN_FIXTURES) / "../../samples/demo/Pack/default";

Bytes ReadHostFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file read into a new object of its type and written again whole; empty when the read
// failed (a type that needs the render device, say) or nothing could be written.
Bytes LoadAndRewrite(const Bytes& stored, const std::string& name, MetaClassDescription* type)
{
    auto* file = new FileMemory();
    file->Write(stored.data(), int(stored.size()));
    file->Seek(0, FileInterface::kSeekSet);
    MetaStream in;
    if (!in.OpenRead(file, String(name.c_str())))
        return {};
    void* object = type->New();
    if (object == nullptr)
        return {};
    Bytes written;
    MetaStream out;
    if (Meta::PerformOperation(object, type, nullptr, eMetaOp_Serialize, &in) != eMetaOp_Fail && !in.IsFailed() &&
        out.Open(String(("c:\\written\\" + name).c_str()), MetaStream::eMode_Write)) {
        // The written file goes to memory only: a stream left open would write it out when it
        // goes, and a failed write is dropped.
        FileMemory image;
        if (Meta::PerformOperation(object, type, nullptr, eMetaOp_Serialize, &out) != eMetaOp_Fail &&
            out.CloseInto(image)) {
            written.resize(size_t(image.GetSize()));
            image.Seek(0, FileInterface::kSeekSet);
            image.Read(written.data(), int(written.size()));
        }
        out.Discard();
    }
    type->Delete(object);
    return written;
}

TEST(StoredResources, EveryDemoResourceRewritesAlikeThroughThePlansAndThroughTheWalk)
{
    ASSERT_TRUE(std::filesystem::is_directory(kDemoData)) << "the demo's data is written by the build";
    ConsoleCapture quiet;
    Meta::InitializeTypes();
    EngineServices::Install();
    auto cache = std::make_unique<ObjCacheMgr>();
    // The demo's folder is read through the file system where a resource names another; write
    // streams are opened in a folder of the test's own. The folders outlive the file system.
    DirectoryWin32 folder(String("c:\\rewrite\\"), String(kDemoData.string().c_str()));
    TempFolder scratch;
    DirectoryWin32 writes(String("c:\\written\\"), String(scratch.Path().c_str()));
    FileSysBase files;
    files.AddDirectory(&folder, false);
    files.AddDirectory(&writes, false);

    std::set<std::string> ownBytes, rewritten;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kDemoData)) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        const Bytes stored = entry.is_regular_file() ? ReadHostFile(entry.path()) : Bytes();
        // Streams the engine writes; sounds, pictures, archives and scripts are not.
        if (stored.size() < 8 || LoadU32LE(stored.data()) != MetaStream::kWriteMagic || extension.size() < 2)
            continue;
        MetaClassDescription* type = MetaClassDescription::FindByExtension(extension.c_str() + 1);
        if (type == nullptr || type->mpVTable == nullptr || type->mpVTable->New == nullptr)
            continue;
        SCOPED_TRACE(name);
        Meta::SetMemberPlansUsed(false);
        const Bytes walked = LoadAndRewrite(stored, name, type);
        Meta::SetMemberPlansUsed(true);
        if (walked.empty())
            continue;
        // Twice: the second load follows what the first worked out.
        for (int round = 0; round < 2; ++round)
            EXPECT_TRUE(LoadAndRewrite(stored, name, type) == walked) << round;
        rewritten.insert(extension);
        if (walked == stored)
            ownBytes.insert(extension);
    }
    files.RemoveDirectoryA(&writes);
    files.RemoveDirectoryA(&folder);
    // The kinds stored member by member give back their own bytes.
    for (const char* kind : {".scene", ".chore", ".dlog", ".dlg", ".prop", ".style", ".rules", ".langdb", ".ptable", ".skl"})
        EXPECT_TRUE(ownBytes.count(kind) == 1) << kind;
    EXPECT_GE(rewritten.size(), ownBytes.size());
}

} // namespace
