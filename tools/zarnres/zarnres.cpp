// Writes generated game data with the engine's own writers.
//
//   zarnres <output-folder> <writer> [<argument>...]...   runs the writers, each with the
//                                         arguments it takes; the folder must exist
//   zarnres --list                        names the writers and their arguments
//   zarnres --help                        how to call it, then the writers
#include "os/HeldFolder.h"
#include "ResourceWriter.h"

#include "foundation/ConsoleCapture.h"
#include "foundation/ThreadScratch.h"
#include "meta/MetaTypeRegistration.h"
#include "render/device/RenderDevice.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"
#include "services/EngineWiring.h"

#include "gfx/RecordingDriver.h"
#include "os/CreationLog.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kUsage[] = "usage: zarnres <output-folder> <writer> [<argument>...]...\n"
                      "       zarnres --list | --help\n";

int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

// The writers for any game first, then the demo's own.
void ListWriters()
{
    for (const bool demo : {false, true})
        for (ResourceWriter* writer = ResourceWriter::GetList(); writer; writer = writer->mpNext) {
            if ((std::string(writer->mpName).rfind("demo-", 0) == 0) != demo)
                continue;
            std::printf("%-20s %s\n", writer->mpName, writer->mpDescription);
            if (writer->mArgumentCount > 0)
                std::printf("%-20s   %s %s\n", "", writer->mpName, writer->mpUsage);
        }
}

struct Step {
    ResourceWriter* mpWriter;
    ResourceWriter::Arguments mArguments;
};

// The writers named on the command line, each with the arguments it takes (an optional one when
// the next word names no writer); false (with a line on stderr) for an unknown writer or too few
// arguments.
bool ParseSteps(int argc, char** argv, std::vector<Step>& steps)
{
    for (int i = 2; i < argc;) {
        ResourceWriter* writer = ResourceWriter::Find(argv[i]);
        if (writer == nullptr) {
            std::fprintf(stderr, "zarnres: there is no writer \"%s\" (zarnres --list names them)\n", argv[i]);
            return false;
        }
        if (argc - (i + 1) < writer->mArgumentCount) {
            std::fprintf(stderr, "zarnres: %s takes %d arguments: %s %s\n", writer->mpName, writer->mArgumentCount,
                         writer->mpName, writer->mpUsage);
            return false;
        }
        Step step{writer, {}};
        for (int k = 0; k < writer->mArgumentCount; ++k)
            step.mArguments.emplace_back(argv[i + 1 + k]);
        i += 1 + writer->mArgumentCount;
        for (int k = 0; k < writer->mOptionalCount && i < argc && ResourceWriter::Find(argv[i]) == nullptr; ++k)
            step.mArguments.emplace_back(argv[i++]);
        steps.push_back(std::move(step));
    }
    return true;
}

// A writer that failed leaves none of its files behind, so nothing half made reaches a game: the
// files it noted and every file and folder the engine made for it (the engine's own writers make
// some files themselves and may fail after a few). Nothing else goes: another program may have
// written into the folder meanwhile.
void RemoveWrittenSince(const ResourceWriterContext& context, size_t first, const std::vector<os::Created>& made)
{
    std::error_code ec;
    const std::filesystem::path folder(context.GetHostFolder());
    for (size_t i = first; i < context.GetWritten().size(); ++i)
        std::filesystem::remove(folder / context.GetWritten()[i], ec);
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        // A folder goes only when nothing else was put into it.
        if (it->folder ? std::filesystem::is_empty(it->hostPath, ec) : std::filesystem::is_regular_file(it->hostPath, ec))
            std::filesystem::remove(it->hostPath, ec);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A tool writes where its command line says, in folders the engine holds no descriptor of.
    os::AllowUnheldFolders(true);
    // The engine's own lines (its folders, its device, its cache) are kept from the terminal: a
    // writer prints only its own lines, one for each failure.
    ConsoleCapture lines;
    if (argc == 2 && std::string(argv[1]) == "--list") {
        ListWriters();
        return 0;
    }
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("zarnres: writes a game's data with the engine's own writers. One call runs several\n"
                    "writers into one folder (which must exist), each followed by its arguments.\n\n");
        std::fputs(kUsage, stdout);
        std::printf("\nThe writers (demo-... make the demo's own data):\n");
        ListWriters();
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
    std::vector<Step> steps;
    if (!ParseSteps(argc, argv, steps))
        return 2;

    InitMainThreadScratch();
    Meta::InitializeTypes();
    // The engine's objects the writers make and let go call up through its wiring, as in the game,
    // and the device asks the engine's preferences and window through it.
    JointWiring::Fill();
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
    for (const Step& step : steps) {
        const size_t first = context.GetWritten().size();
        os::StartCreationLog();
        const bool written = step.mpWriter->Run(context, step.mArguments);
        const std::vector<os::Created> made = os::StopCreationLog();
        if (!written) {
            RemoveWrittenSince(context, first, made);
            std::fprintf(stderr, "zarnres: %s failed\n", step.mpWriter->mpName);
            result = 1;
            break;
        }
    }
    RenderDevice::ReleaseDevice();
    fileSystem.RemoveDirectoryA(&output);
    if (result == 0)
        std::printf("zarnres: wrote %zu files into %s\n", context.GetWritten().size(), folder.string().c_str());
    return result;
}
