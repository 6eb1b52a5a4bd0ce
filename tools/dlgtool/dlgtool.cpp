// Reads dialog graphs ("dlog") the way the engine does, through the object cache.
//
//   dlgtool info <file>               folders, nodes (type id and class, in order), records
//   dlgtool resave <in.dlog> <out.dlog>  writes a loaded graph again
//   dlgtool walk <file>               per folder child: the type ids of the nodes reached from its
//                                     chain in visit order, and the chain's context type
//
// A graph that does not load gives one line on stderr and exit 1, and nothing is written.
#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgGraphServices.h"
#include "foundation/ConsoleCapture.h"
#include "foundation/ThreadScratch.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/DirectoryWin32.h"
#include "resources/FileSysBase.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kInputFolder = "c:\\dlgtool_in\\";
constexpr const char* kOutputFolder = "c:\\dlgtool_out\\";

int Usage()
{
    std::fprintf(stderr, "usage: dlgtool info <file>\n       dlgtool resave <in.dlog> <out.dlog>\n"
                         "       dlgtool walk <file>\n");
    return 2;
}

void ShowEngineLines(const ConsoleCapture& lines)
{
    for (const ConsoleCapture::Line& line : lines.Lines())
        std::fprintf(stderr, "  %s%s%s\n", line.channel.c_str(), line.channel.empty() ? "" : ": ", line.text.c_str());
}

void PrintInfo(Dlg& dlg)
{
    std::printf("folders %d\n", dlg.mDlgFolders.GetSize());
    std::printf("nodes %d\n", dlg.mDlgNodes.GetSize());
    for (const Ptr<DlgNode>& node : dlg.mDlgNodes) {
        MetaClassDescription* type = node->GetMetaDescription();
        std::printf("%d %s\n", node->GetTypeID(), type != nullptr ? type->GetTypeName().c_str() : "?");
    }
    std::printf("records %d\n", int(dlg.mLangDB.mLanguageResources.size()));
}

void PrintWalks(Dlg& dlg)
{
    for (const Ptr<DlgFolder>& folder : dlg.mDlgFolders) {
        for (int i = 0; folder != nullptr && i < folder->GetNumChildren(); ++i) {
            DlgChild* child = folder->GetChild(i);
            if (child == nullptr)
                continue;
            std::string line = "walk";
            dlg.VisitReachable(child->mLink.mDlgObjID,
                               [&](DlgNode& node) { line += " " + std::to_string(node.GetTypeID()); });
            line += " context " + std::to_string(dlg.GetChainContextTypeOf(child->mDlgObjID));
            std::printf("%s\n", line.c_str());
        }
    }
}

bool Resave(Dlg& dlg, const std::filesystem::path& out, DirectoryWin32*& outputFolder, FileSysBase& fileSystem)
{
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(out, ec).parent_path();
    if (ec || !std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "dlgtool: %s is not in a folder that exists\n", out.string().c_str());
        return false;
    }
    outputFolder = new DirectoryWin32(String(kOutputFolder), String(folder.string().c_str()));
    fileSystem.AddDirectory(outputFolder, true);
    MetaStream stream;
    const String path = String(kOutputFolder) + out.filename().string().c_str();
    bool ok = stream.Open(path, MetaStream::eMode_Write);
    ok = ok && Meta::PerformOperation(&dlg, dlg.GetMetaDescription(), nullptr, eMetaOp_Serialize, &stream) !=
                   eMetaOp_Fail;
    if (ok)
        ok = stream.Close();
    else
        stream.Discard();
    if (!ok)
        std::fprintf(stderr, "dlgtool: %s was not written\n", out.string().c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    ConsoleCapture lines;
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (!(((command == "info" || command == "walk") && argc == 3) || (command == "resave" && argc == 4)))
        return Usage();

    std::error_code ec;
    const std::filesystem::path input = std::filesystem::absolute(argv[2], ec);
    if (ec || !std::filesystem::is_regular_file(input)) {
        std::fprintf(stderr, "dlgtool: %s is not a file\n", argv[2]);
        return 1;
    }

    InitMainThreadScratch();
    Meta::InitializeTypes();
    DlgGraphServices::Install();
    int result = 1;
    {
        FileSysBase fileSystem;
        DirectoryWin32 inputFolder(String(kInputFolder), String(input.parent_path().string().c_str()));
        fileSystem.AddDirectory(&inputFolder, false);
        fileSystem.SetSpecialDirectory(FileSysBase::kSpecialGameData, &inputFolder);
        DirectoryWin32* outputFolder = nullptr;
        {
            ObjCacheMgr cache;
            {
                Handle<Dlg> graph;
                graph.SetObjectByName(String(input.filename().string().c_str()), GetMetaClassDescription<Dlg>());
                Dlg* dlg = graph.GetObject();
                if (dlg == nullptr) {
                    std::fprintf(stderr, "dlgtool: %s does not load as a dialog graph\n", argv[2]);
                    ShowEngineLines(lines);
                } else if (command == "info") {
                    PrintInfo(*dlg);
                    result = 0;
                } else if (command == "walk") {
                    PrintWalks(*dlg);
                    ShowEngineLines(lines);
                    result = 0;
                } else if (Resave(*dlg, argv[3], outputFolder, fileSystem)) {
                    result = 0;
                } else {
                    ShowEngineLines(lines);
                }
            }
            cache.ClearNonPurgableFlags();
            cache.PurgeAll();
        }
        HandleObjectInfo::FreeUnreferencedEntries();
        if (outputFolder != nullptr) {
            fileSystem.RemoveDirectoryA(outputFolder);
            delete outputFolder;
        }
        fileSystem.RemoveDirectoryA(&inputFolder);
    }
    return result;
}
