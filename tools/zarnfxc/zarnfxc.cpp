// The effect compiler's command line.
//
//   zarnfxc <source.fx> <output.zarnfxb> [-D MACRO]...
//   zarnfxc --built-in <source-folder> <output-folder>
//
// The first form reads one effect source, compiles it with the macros and writes the compiled
// effect resource. The second compiles every effect of the engine's built-in table from its source
// under the source folder with the table's macros, each named as the table names it, into
// "<name>.zarnfxb" in the output folder. A source error names its file and line, and the effect
// with the error is not written.
#include "os/HeldFolder.h"
#include "os/TextForm.h"
#include "EffectCompiler.h"

#include "foundation/ConsoleCapture.h"
#include "foundation/ThreadScratch.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "render/effects/ZarnEffect.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"
#include "services/EngineWiring.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

int Usage()
{
    std::fprintf(stderr, "usage: zarnfxc <source.fx> <output.zarnfxb> [-D MACRO]...\n"
                         "       zarnfxc --built-in <source-folder> <output-folder>\n");
    return 2;
}

// An effect source in any form a text is saved in; false with why (after the file's name).
bool ReadSource(const fs::path& path, std::string& text, uint64_t& timestamp, std::string& why)
{
    // An effect's source is a few pages; this is far past any.
    constexpr size_t kMaxSourceBytes = size_t(16) << 20;
    if (!os::ReadTextFile(path.string(), kMaxSourceBytes, text, why))
        return false;
    std::error_code ec;
    const auto written = fs::last_write_time(path, ec);
    timestamp = ec ? 0 : uint64_t(written.time_since_epoch().count());
    return true;
}

// Writes the binary as the output file; nothing is left behind when it fails.
bool WriteBinary(ZarnEffectBinary& binary, const fs::path& outputPath, const ConsoleCapture& lines)
{
    std::error_code ec;
    const fs::path folder = outputPath.parent_path();
    if (!fs::is_directory(folder, ec)) {
        std::fprintf(stderr, "zarnfxc: %s is not a folder\n", folder.string().c_str());
        return false;
    }
    FileSysBase fileSystem;
    DirectoryWin32 output(String("c:\\zarnfxc\\"), String(folder.string().c_str()));
    fileSystem.AddDirectory(&output, false);
    MetaStream stream;
    const String name = String(("c:\\zarnfxc\\" + outputPath.filename().string()).c_str());
    bool ok = stream.Open(name, MetaStream::eMode_Write);
    // Effects hold nothing secret, and a plain body loads without keying the cipher for each one.
    stream.SetPlainBody();
    ok = ok && ZarnEffectBinary::MetaOperation_Serialize(&binary, GetMetaClassDescription<ZarnEffectBinary>(), nullptr,
                                                        &stream) == eMetaOp_Succeed;
    ok = stream.Close() && ok;
    fileSystem.RemoveDirectoryA(&output);
    if (!ok) {
        fs::remove(outputPath, ec);
        std::fprintf(stderr, "zarnfxc: cannot write %s\n", outputPath.string().c_str());
        for (const ConsoleCapture::Line& line : lines.Lines())
            std::fprintf(stderr, "  %s\n", line.text.c_str());
    }
    return ok;
}

int CompileBuiltIn(const fs::path& sources, const fs::path& output, const ConsoleCapture& lines)
{
    std::error_code ec;
    const fs::path folder = fs::absolute(output, ec);
    std::map<std::string, std::pair<std::string, uint64_t>> texts;
    int failures = 0, written = 0;
    ZarnEffect::ForEachBuiltInEffect(true, [&](const ZarnEffect::BuiltInEffect& entry) {
        std::string file = entry.mpSourceFile ? entry.mpSourceFile : "";
        std::replace(file.begin(), file.end(), '\\', '/');
        auto found = texts.find(file);
        if (found == texts.end()) {
            std::pair<std::string, uint64_t> text;
            std::string why;
            if (!ReadSource(sources / file, text.first, text.second, why)) {
                std::fprintf(stderr, "zarnfxc: %s %s\n", (sources / file).string().c_str(), why.c_str());
                ++failures;
                return;
            }
            found = texts.emplace(file, std::move(text)).first;
        }
        std::vector<std::string> macros;
        for (int i = 0; i < entry.mMacroCount; ++i)
            macros.push_back(entry.mpMacros[i].c_str());
        ZarnEffectBinary binary;
        std::string error;
        if (!EffectCompiler::CompileBinary(found->second.first, (sources / file).string(), macros,
                                          found->second.second, binary, error)) {
            std::fprintf(stderr, "%s (effect %s)\n", error.c_str(), entry.mName.c_str());
            ++failures;
            return;
        }
        // One source serves many effects; each carries the name it is registered under.
        binary.mEffectName = entry.mName;
        if (WriteBinary(binary, folder / (std::string(entry.mName.c_str()) + ".zarnfxb"), lines))
            ++written;
        else
            ++failures;
    });
    if (failures != 0) {
        std::fprintf(stderr, "zarnfxc: %d built-in effects failed, %d written\n", failures, written);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A tool writes where its command line says, in folders the engine holds no descriptor of.
    os::AllowUnheldFolders(true);
    ConsoleCapture lines;
    if (argc < 3)
        return Usage();
    JointWiring::Fill();
    InitMainThreadScratch();
    Meta::InitializeTypes();
    if (std::string(argv[1]) == "--built-in") {
        if (argc != 4)
            return Usage();
        return CompileBuiltIn(argv[2], argv[3], lines);
    }
    std::vector<std::string> macros;
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) != "-D" || i + 1 >= argc)
            return Usage();
        macros.push_back(argv[++i]);
    }
    std::error_code ec;
    const fs::path sourcePath = argv[1];
    const fs::path outputPath = fs::absolute(argv[2], ec);
    std::string text;
    uint64_t timestamp = 0;
    std::string why = "cannot be read";
    if (ec || !ReadSource(sourcePath, text, timestamp, why)) {
        std::fprintf(stderr, "zarnfxc: %s %s\n", argv[1], why.c_str());
        return 1;
    }
    ZarnEffectBinary binary;
    std::string error;
    if (!EffectCompiler::CompileBinary(text, sourcePath.string(), macros, timestamp, binary, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return WriteBinary(binary, outputPath, lines) ? 0 : 1;
}
