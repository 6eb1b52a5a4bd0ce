// Writes generated game data with the engine's own writers.
//
//   zarnres <output-folder> <writer>...   runs the writers; the folder must exist
//   zarnres --list                        names the writers
#include "ResourceWriter.h"

#include "foundation/ConsoleCapture.h"
#include "foundation/ThreadScratch.h"
#include "meta/MetaTypeRegistration.h"
#include "render/device/RenderDevice.h"
#include "resources/DirectoryWin32.h"
#include "resources/FileSysBase.h"

#include "gfx/RecordingDriver.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: zarnres <output-folder> <writer>...\n       zarnres --list\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // The engine's lines are kept, and shown only when something failed.
    ConsoleCapture lines;
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (ResourceWriter* writer = ResourceWriter::GetList(); writer; writer = writer->mpNext)
            std::printf("%-20s %s\n", writer->mpName, writer->mpDescription);
        return 0;
    }
    if (argc < 3)
        return Usage();
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(argv[1], ec);
    if (ec || !std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "zarnres: %s is not a folder\n", argv[1]);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        if (!ResourceWriter::Find(argv[i])) {
            std::fprintf(stderr, "zarnres: there is no writer \"%s\" (zarnres --list names them)\n", argv[i]);
            return 2;
        }
    }

    InitMainThreadScratch();
    Meta::InitializeTypes();
    FileSysBase fileSystem;
    DirectoryWin32 output(String(ResourceWriterContext::kEngineFolder), String(folder.string().c_str()));
    fileSystem.AddDirectory(&output, false);
    fileSystem.SetSpecialDirectory(FileSysBase::kSpecialGameData, &output);
    // Textures are made and filled in memory; nothing is drawn.
    RenderDevice::SetDriver(std::make_unique<gfx::RecordingDriver>());
    if (!RenderDevice::CreateDevice(nullptr)) {
        std::fprintf(stderr, "zarnres: no device to make textures on\n");
        fileSystem.RemoveDirectoryA(&output);
        return 1;
    }

    ResourceWriterContext context(folder.string());
    int result = 0;
    for (int i = 2; i < argc && result == 0; ++i) {
        ResourceWriter* writer = ResourceWriter::Find(argv[i]);
        if (!writer->mpWrite(context)) {
            std::fprintf(stderr, "zarnres: %s failed\n", writer->mpName);
            result = 1;
        }
    }
    RenderDevice::ReleaseDevice();
    fileSystem.RemoveDirectoryA(&output);
    if (result != 0)
        for (const ConsoleCapture::Line& line : lines.Lines())
            std::fprintf(stderr, "  %s%s%s\n", line.channel.c_str(), line.channel.empty() ? "" : ": ", line.text.c_str());
    if (result == 0)
        std::printf("zarnres: wrote %zu files into %s\n", context.GetWritten().size(), folder.string().c_str());
    return result;
}
