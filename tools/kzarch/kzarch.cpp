// Builds an archive from files, lists one, dumps one of its files, or changes one in place.
//
//   kzarch build [--chunked] [--chunk-kb N] [--encipher] [--duplicates] [--folder F] <archive> <file>...
//   kzarch list <archive>
//   kzarch dump <archive> <name> [<output>]
//   kzarch replace <archive> <file>...   each file replaces the entry of its name, or is added
//   kzarch remove <archive> <name>...
//   kzarch layout <archive>              the data layout: each offset with its size
#include "os/HeldFolder.h"
#include "foundation/DebugOutput.h"
#include "os/AtomicFile.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"
#include "meta/FileWin32.h"
#include "meta/KZArchive.h"
#include "meta/KZArchive_File.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: kzarch build [--chunked] [--chunk-kb N] [--encipher] [--duplicates] [--folder F] <archive> <file>...\n"
                 "       kzarch list <archive>\n"
                 "       kzarch dump <archive> <name> [<output>]\n"
                 "       kzarch replace <archive> <file>...\n"
                 "       kzarch remove <archive> <name>...\n"
                 "       kzarch layout <archive>\n");
    return 2;
}

int Build(int argc, char** argv)
{
    KZArchive archive;
    String folder;
    bool duplicates = false;
    int i = 0;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        const std::string option = argv[i];
        if (option == "--chunked") {
            archive.SetDataMode(KZArchive::kDataModeChunked);
        } else if (option == "--encipher") {
            archive.SetEnciphered(true);
        } else if (option == "--duplicates") {
            duplicates = true;
        } else if (option == "--chunk-kb" && i + 1 < argc) {
            if (!archive.SetChunkSizeKB(std::atoi(argv[++i]))) {
                std::fprintf(stderr, "kzarch: chunk size must be 1 to %d KB\n", KZArchive::kMaxChunkSizeKB);
                return 2;
            }
        } else if (option == "--folder" && i + 1 < argc) {
            folder = argv[++i];
        } else {
            return Usage();
        }
    }
    if (argc - i < 2)
        return Usage();
    archive.SetArchivePath(argv[i++]);
    for (; i < argc; ++i) {
        if (!archive.QueueFile(argv[i], folder, duplicates))
            std::fprintf(stderr, "kzarch: %s is queued already\n", argv[i]);
    }
    if (!archive.BuildArchive(nullptr)) {
        std::fprintf(stderr, "kzarch: the archive was not written\n");
        return 1;
    }
    return 0;
}

bool OpenArchive(KZArchive& archive, const char* path)
{
    archive.Open(path);
    if (!archive.IsOpen()) {
        std::fprintf(stderr, "kzarch: %s cannot be read\n", path);
        return false;
    }
    return true;
}

int List(const char* path)
{
    KZArchive archive;
    if (!OpenArchive(archive, path))
        return 1;
    std::printf("version %d, %s, %s, chunk size %d KB, %d chunks, data at %d (%d bytes)\n", archive.GetVersion(),
                archive.GetDataMode() == KZArchive::kDataModeChunked ? "chunked" : "plain",
                archive.IsEnciphered() ? "enciphered" : "not enciphered", archive.GetChunkSizeKB(),
                int(archive.GetChunkSizes().size()), archive.GetDataStart(), archive.GetDataSize());
    for (const String& folder : archive.GetFolders())
        std::printf("folder %s\n", folder.CStr());
    for (int i = 0; i < archive.GetEntryCount(); ++i) {
        const KZArchive::Entry& entry = archive.GetEntry(i);
        std::printf("%10d %10d %s\n", entry.mInfo.mOffset, entry.mInfo.mSize, entry.mpName);
    }
    return 0;
}

int Dump(const char* path, const char* name, const char* output)
{
    KZArchive archive;
    if (!OpenArchive(archive, path))
        return 1;
    FileInterface* file = archive.OpenFile(name, FileInterface::kModeRead);
    if (file == nullptr) {
        std::fprintf(stderr, "kzarch: %s holds no %s\n", path, name);
        return 1;
    }
    // A regular output file gets its contents only once they are whole, so a failed read or write
    // leaves it as it was; stdout, a device or a pipe is written as the data comes.
    struct stat info;
    const bool direct = output == nullptr || (::stat(output, &info) == 0 && !S_ISREG(info.st_mode));
    os::AtomicFile atomic;
    std::FILE* out = nullptr;
    bool ok;
    if (direct) {
        out = output != nullptr ? std::fopen(output, "wb") : stdout;
        ok = out != nullptr;
    } else {
        ok = atomic.Begin(output) == os::OsError::Ok;
    }
    std::vector<char> buffer(0x10000);
    int total = 0;
    while (ok) {
        const int n = file->Read(buffer.data(), int(buffer.size()));
        if (n <= 0)
            break;
        ok = (direct ? std::fwrite(buffer.data(), 1, size_t(n), out) : atomic.GetFile().Write(buffer.data(), size_t(n))) ==
             size_t(n);
        total += n;
    }
    ok = ok && total == file->GetSize();
    if (direct && out != nullptr)
        ok = (out == stdout ? std::fflush(out) : std::fclose(out)) == 0 && ok;
    else if (!direct && ok)
        ok = atomic.Commit() == os::OsError::Ok;
    archive.CloseAndDeleteFile(file);
    if (!ok)
        std::fprintf(stderr, "kzarch: %s was not dumped whole\n", name);
    return ok ? 0 : 1;
}

// What a rewrite needs around the archive: the sources' folders on the file system's chain (the
// archive finds sources by file name) and a private tool folder for its temporary files.
class RewriteSetup {
public:
    ~RewriteSetup()
    {
        for (auto& folder : mFolders)
            mFileSys.RemoveDirectoryA(folder.get());
        mFolders.clear();
        if (!mToolHost.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(mToolHost, ec);
        }
    }
    bool MakeToolFolder()
    {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec)
            return false;
        std::string pattern = (base / "kzarch-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return false;
        mToolHost = pattern;
        mTool = std::make_unique<DirectoryWin32>(String("c:\\kzarch\\tool\\"), String(mToolHost.c_str()));
        mFileSys.SetSpecialDirectory(FileSysBase::kSpecialTool, mTool.get());
        return true;
    }
    // Mounts the folder of each source once; false when two sources share a file name.
    bool AddSources(int count, char** paths)
    {
        std::set<std::string> names, folders;
        for (int i = 0; i < count; ++i) {
            const std::filesystem::path path = std::filesystem::absolute(paths[i]);
            if (!names.insert(String(path.filename().string().c_str()).ToLowerCopy().CStr()).second) {
                std::fprintf(stderr, "kzarch: two files are named %s\n", path.filename().string().c_str());
                return false;
            }
            const std::string folder = path.parent_path().string();
            if (!folders.insert(folder).second)
                continue;
            const String enginePath = String("c:\\kzarch\\") + String::ConstructFromInt(int(mFolders.size())) + "\\";
            mFolders.push_back(std::make_unique<DirectoryWin32>(enginePath, String(folder.c_str())));
            mFileSys.AddDirectory(mFolders.back().get(), false);
        }
        return true;
    }

private:
    FileSysBase mFileSys;
    std::string mToolHost;
    std::unique_ptr<DirectoryWin32> mTool;
    std::vector<std::unique_ptr<DirectoryWin32>> mFolders;
};

int Replace(int argc, char** argv)
{
    RewriteSetup setup;
    if (!setup.MakeToolFolder()) {
        std::fprintf(stderr, "kzarch: no folder for temporary files\n");
        return 1;
    }
    if (!setup.AddSources(argc - 1, argv + 1))
        return 2;
    KZArchive archive;
    if (!OpenArchive(archive, argv[0]))
        return 1;
    Map<String, String> files;
    for (int i = 1; i < argc; ++i)
        files.emplace(String(argv[i]), String(argv[i]).FileName());
    if (!archive.WriteArchive(files)) {
        std::fprintf(stderr, "kzarch: %s was left as it was\n", argv[0]);
        return 1;
    }
    return 0;
}

int Remove(int argc, char** argv)
{
    RewriteSetup setup;
    if (!setup.MakeToolFolder()) {
        std::fprintf(stderr, "kzarch: no folder for temporary files\n");
        return 1;
    }
    KZArchive archive;
    if (!OpenArchive(archive, argv[0]))
        return 1;
    for (int i = 1; i < argc; ++i) {
        if (!archive.RemoveFile(argv[i])) {
            std::fprintf(stderr, "kzarch: %s was not removed\n", argv[i]);
            return 1;
        }
    }
    return 0;
}

int Layout(const char* path)
{
    KZArchive archive;
    if (!OpenArchive(archive, path))
        return 1;
    std::fputs(archive.GetLayoutText().CStr(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // A tool writes where its command line says, in folders the engine holds no descriptor of.
    os::AllowUnheldFolders(true);
    // Engine lines (files added, damage found) go to stderr unless KZARCH_QUIET is set.
    DebugOutputSetEcho(std::getenv("KZARCH_QUIET") == nullptr);
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    if (command == "build")
        return Build(argc - 2, argv + 2);
    if (command == "list" && argc == 3)
        return List(argv[2]);
    if (command == "dump" && (argc == 4 || argc == 5))
        return Dump(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    if (command == "replace" && argc >= 4)
        return Replace(argc - 2, argv + 2);
    if (command == "remove" && argc >= 4)
        return Remove(argc - 2, argv + 2);
    if (command == "layout" && argc == 3)
        return Layout(argv[2]);
    return Usage();
}
