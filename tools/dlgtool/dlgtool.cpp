// Reads dialog graphs ("dlog") the way the engine does, through the object cache.
//
//   dlgtool info <file>               folders, nodes (type id and class, in order), records
//   dlgtool resave <in.dlog> <out.dlog>  writes a loaded graph again
//   dlgtool copy [--new-ids] <in.dlog> <out.dlog>  writes a new graph copied from the loaded one,
//                                     every object under a fresh id when asked
//   dlgtool walk <file>               per folder child: the type ids of the nodes reached from its
//                                     chain in visit order, and the chain's context type
//   dlgtool dump <file>               the console dump of the graph's structure
//   dlgtool export [--open a,b] <file>  the text export of each folder, with the localizations
//                                     named open for the run
//   dlgtool validate <file>           checks and mends the links (exit 1 when it mended any)
//   dlgtool purge-lines <folder>      drops the lines no node uses from every graph of the folder
//                                     but "undo..." ones, reports them, and writes changed graphs back
//
// A graph that does not load gives one line on stderr and exit 1, and nothing is written.
#include "os/HeldFolder.h"
#include "dialog/graph/Dlg.h"
#include "services/EngineServices.h"
#include "dialog/graph/DlgManager.h"
#include "dialog/graph/DlgNodeClassInfo.h"
#include "dialog/graph/DlgPreferences.h"
#include "dialog/graph/DlgTextWriter.h"
#include "foundation/ConsoleCapture.h"
#include "foundation/ThreadScratch.h"
#include "language/LanguagePrefs.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

namespace {

constexpr const char* kInputFolder = "c:\\dlgtool_in\\";
constexpr const char* kOutputFolder = "c:\\dlgtool_out\\";

int Usage()
{
    std::fprintf(stderr, "usage: dlgtool info <file>\n       dlgtool resave <in.dlog> <out.dlog>\n"
                         "       dlgtool copy [--new-ids] <in.dlog> <out.dlog>\n"
                         "       dlgtool walk <file>\n       dlgtool dump <file>\n"
                         "       dlgtool export [--open name,...] <file>\n       dlgtool validate <file>\n"
                         "       dlgtool purge-lines <folder>\n");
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
                               [&](DlgNode& node) { line.append(" ").append(std::to_string(node.GetTypeID())); });
            line += " context " + std::to_string(dlg.GetChainContextTypeOf(child->mDlgObjID));
            std::printf("%s\n", line.c_str());
        }
    }
}

// The engine lines written since the capture was last cleared, on standard output.
void PrintEngineLines(const ConsoleCapture& lines)
{
    for (const ConsoleCapture::Line& line : lines.Lines())
        std::printf("%s\n", line.text.c_str());
}

class StdoutWriter : public DlgTextWriter {
public:
    void Write(const String& text, PropertySet&) override { std::fputs(text.c_str(), stdout); }
};

void Export(Dlg& dlg)
{
    StdoutWriter writer;
    Dlg::ObjectOperation enter;
    enter.mID = eMetaOp_Op32;
    enter.mpUserData = &writer;
    Dlg::ObjectOperation leave;
    leave.mID = eMetaOp_Op33;
    leave.mpUserData = &writer;
    for (const Ptr<DlgFolder>& folder : dlg.mDlgFolders) {
        if (folder != nullptr)
            dlg.ForEachObject(folder->mDlgObjID, enter, leave);
    }
}

// "english,french" as a set of names.
Set<String> SplitNames(const std::string& list)
{
    Set<String> names;
    size_t at = 0;
    while (at <= list.size()) {
        const size_t comma = std::min(list.find(',', at), list.size());
        if (comma > at)
            names.insert(String(list.substr(at, comma - at).c_str()));
        at = comma + 1;
    }
    return names;
}

// Writes the graph as kOutputFolder + name; the stream replaces a file only once it is complete.
bool WriteGraph(Dlg& dlg, const String& name)
{
    MetaStream stream;
    const String path = String(kOutputFolder) + name;
    bool ok = stream.Open(path, MetaStream::eMode_Write);
    ok = ok && Meta::PerformOperation(&dlg, dlg.GetMetaDescription(), nullptr, eMetaOp_Serialize, &stream) !=
                   eMetaOp_Fail;
    if (ok)
        ok = stream.Close();
    else
        stream.Discard();
    if (!ok)
        std::fprintf(stderr, "dlgtool: %s was not written\n", name.c_str());
    return ok;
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
    return WriteGraph(dlg, String(out.filename().string().c_str()));
}

// A new graph made from the loaded one by the engine's copy, written out. The graph's own fields,
// which a copy leaves alone, come along too (its id is renewed with the others when asked).
bool Copy(Dlg& dlg, bool newIDs, const std::filesystem::path& out, DirectoryWin32*& outputFolder,
          FileSysBase& fileSystem)
{
    // Copies make their nodes through the classes' factories.
    if (GetNodeClassCount() == 0)
        RegisterAllDlgClasses();
    Dlg copy;
    copy.mDlgObjID = dlg.mDlgObjID;
    copy.mName = dlg.mName;
    copy.mVersion = dlg.mVersion;
    copy.mChronology = dlg.mChronology;
    copy.mProjectID = dlg.mProjectID;
    copy.mResourcePath = dlg.mResourcePath;
    copy.mLangDB.mProjectID = dlg.mLangDB.mProjectID;
    copy.CopyFrom(&dlg, newIDs, false);
    return Resave(copy, out, outputFolder, fileSystem);
}

// Every graph of the folder: the report on standard output, the changed graphs written back.
int PurgeLines(const std::filesystem::path& folder, DirectoryWin32*& outputFolder, FileSysBase& fileSystem,
               ConsoleCapture& lines)
{
    DCArray<String> report;
    const bool removed = PurgeUnusedDlgLines(report);
    std::set<std::string> changed;
    for (const String& line : report) {
        std::printf("%s\n", line.c_str());
        const std::string text = line.c_str();
        changed.insert(text.substr(0, text.find('\t')));
    }
    outputFolder = new DirectoryWin32(String(kOutputFolder), String(folder.string().c_str()));
    fileSystem.AddDirectory(outputFolder, true);
    bool written = true;
    for (const std::string& name : changed) {
        Handle<Dlg> graph;
        graph.SetObjectByName(String(name.c_str()), GetMetaClassDescription<Dlg>());
        Dlg* dlg = graph.GetObject();
        written = dlg != nullptr && WriteGraph(*dlg, String(name.c_str())) && written;
    }
    if (!removed || !written)
        ShowEngineLines(lines);
    return removed && written ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // A tool writes where its command line says, in folders the engine holds no descriptor of.
    os::AllowUnheldFolders(true);
    ConsoleCapture lines;
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    std::string open;
    int fileArg = 2;
    bool newIDs = false;
    const bool oneFile = command == "info" || command == "walk" || command == "dump" || command == "validate" ||
                         command == "export" || command == "purge-lines";
    if (command == "export" && argc == 5 && std::string(argv[2]) == "--open") {
        open = argv[3];
        fileArg = 4;
    } else if (command == "copy" && argc == 5 && std::string(argv[2]) == "--new-ids") {
        newIDs = true;
        fileArg = 3;
    } else if (!((oneFile && argc == 3) || ((command == "resave" || command == "copy") && argc == 4))) {
        return Usage();
    }

    std::error_code ec;
    const std::filesystem::path input = std::filesystem::absolute(argv[fileArg], ec);
    const bool purge = command == "purge-lines";
    if (ec || (purge ? !std::filesystem::is_directory(input) : !std::filesystem::is_regular_file(input))) {
        std::fprintf(stderr, "dlgtool: %s is not a %s\n", argv[fileArg], purge ? "folder" : "file");
        return 1;
    }

    InitMainThreadScratch();
    Meta::InitializeTypes();
    EngineServices::Install();
    int result = 1;
    {
        FileSysBase fileSystem;
        const std::filesystem::path inputPath = purge ? input : input.parent_path();
        DirectoryWin32 inputFolder(String(kInputFolder), String(inputPath.string().c_str()));
        fileSystem.AddDirectory(&inputFolder, false);
        fileSystem.SetSpecialDirectory(FileSysBase::kSpecialGameData, &inputFolder);
        DirectoryWin32* outputFolder = nullptr;
        {
            ObjCacheMgr cache;
            if (!open.empty()) {
                auto* prefs = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
                cache.AddCachedObject(String("prefs.prop"), prefs);
                LanguagePrefs::SetOpenLocalizations(SplitNames(open));
            }
            if (purge) {
                result = PurgeLines(input, outputFolder, fileSystem, lines);
            } else {
                Handle<Dlg> graph;
                graph.SetObjectByName(String(input.filename().string().c_str()), GetMetaClassDescription<Dlg>());
                Dlg* dlg = graph.GetObject();
                if (dlg == nullptr) {
                    std::fprintf(stderr, "dlgtool: %s does not load as a dialog graph\n", argv[fileArg]);
                    ShowEngineLines(lines);
                } else if (command == "info") {
                    PrintInfo(*dlg);
                    result = 0;
                } else if (command == "walk") {
                    PrintWalks(*dlg);
                    ShowEngineLines(lines);
                    result = 0;
                } else if (command == "dump") {
                    lines.Clear();
                    dlg->Dump();
                    PrintEngineLines(lines);
                    result = 0;
                } else if (command == "export") {
                    Export(*dlg);
                    result = 0;
                } else if (command == "validate") {
                    DlgPreferences::SetDebuggingMode(true);
                    lines.Clear();
                    result = dlg->Validate() ? 0 : 1;
                    PrintEngineLines(lines);
                } else if (command == "copy" ? Copy(*dlg, newIDs, argv[fileArg + 1], outputFolder, fileSystem)
                                             : Resave(*dlg, argv[3], outputFolder, fileSystem)) {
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
